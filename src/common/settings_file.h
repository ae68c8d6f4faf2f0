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

// The values derived from the settings, all of them written here only: the line geometry
// (an unusable printer type is reported on the status bar), the COM open string, the
// printer name, the active reset codes and the line marker.
void deriveFromSettings(RunState& run);
// A saved picture's header replaces the settings for its play (and after it, as a
// reception set up next uses them).
void adoptPictureHeader(RunState& run, const Settings& header);
// After a saved picture's header replaced the settings: the line marker and dotsPerLine
// again; an unusable printer type is reported on the status bar and the caller goes on.
// The active reset codes, the COM open string and the printer name stay as the last
// deriveFromSettings left them.
void rebuildLineValues(RunState& run);

}  // namespace vivo
