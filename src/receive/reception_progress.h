#pragma once

#include <cstdint>
#include <string>

#include "common/run_state.h"

namespace vivo {

// The progress of a reception outside the 80 x 25 screen (the window title, and the row
// below the screen where the terminal has one): the file, the lines so far and the time
// since the picture began, "VIVOGRAPH - receiving WX.PCC - line 41 - 3:42".

// The text for a picture `elapsedMs` old with `lines` lines. `fileName` is empty when the
// disk is not a destination; `finished` notes the picture before it.
std::string progressText(const std::string& fileName, long lines, std::int64_t elapsedMs,
                         const std::string& finished);

// A picture begins: no lines yet, the time from now.
void progressPictureBegun(RunState& run);
// One more line has been sent out.
void progressLineReceived(RunState& run);
// Automatic logging moves on from the picture just closed to the next file.
void progressMovingOn(RunState& run);

}  // namespace vivo
