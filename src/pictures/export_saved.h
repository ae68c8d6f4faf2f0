#pragma once

// Saved pictures as PNG images: main menu F4, and the PNG written beside every picture
// file a reception closes when the launcher asks for it.

#include <string>

#include "shell/run_state.h"

namespace vivo {

namespace location {
inline constexpr int ExportRead = 70;      // reading the chosen picture file
inline constexpr int ExportWrite = 71;     // writing the PNG of the chosen picture
inline constexpr int ExportFileTime = 72;  // the picture file's modification time
inline constexpr int BesideRead = 73;      // reading a received picture file again
inline constexpr int BesideWrite = 74;     // writing the PNG beside it
}  // namespace location

// Writes the PNG of the closed picture file `pictureName` beside it, with the run's
// active reset codes. A failure is reported once through the error trap and the
// reception goes on; the picture file itself is only read. A picture without a whole line
// gets no PNG.
void writePngBeside(RunState& run, const std::string& pictureName);

}  // namespace vivo
