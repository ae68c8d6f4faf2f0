#pragma once

#include "shell/run_state.h"

namespace vivo {

// Runs the whole program on `machine`, from the title screen to the farewell. Returns
// when the user leaves with F10 or the platform asks the program to end.
// What the launcher asks of the run.
struct ProgramOptions {
  // Every picture file a reception closes also gets its PNG image beside it.
  bool pngBesidePictures = false;
};
void runProgram(Machine& machine, const ProgramOptions& options = {});

// The shell entry points, each returning where the program continues.
Next startUp(RunState& run);
Next applySettings(RunState& run);
Next enterMainMenu(RunState& run);

// Runs entry points from `first` until one says Quit. Activities return the entry point
// to continue into, so the program never recurses however long it runs.
void runFrom(RunState& run, Next first);

// The settings file. loadSettings fills the settings from FAXCFG.DAT or keeps the
// defaults (deleting a file of 0 or 1 byte); saveSettings writes the whole record.
void loadSettings(RunState& run);
void saveSettings(RunState& run);

// The line marker: the newline codes, then the graphics code of GRAPHICS rounded half to
// even; the newline codes alone when that is not a mode 0 to 6.
Bytes buildLineMarker(const Settings& settings);

}  // namespace vivo
