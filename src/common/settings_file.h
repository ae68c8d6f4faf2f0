#pragma once

#include "common/run_state.h"

namespace vivo {

// The settings file. loadSettings fills the settings from FAXCFG.DAT or keeps the
// defaults (deleting a file of 0 or 1 byte); saveSettings writes the whole record.
void loadSettings(RunState& run);
void saveSettings(RunState& run);

// The line marker: the newline codes, then the graphics code of GRAPHICS rounded half to
// even; the newline codes alone when that is not a mode 0 to 6.
Bytes buildLineMarker(const Settings& settings);

}  // namespace vivo
