#pragma once

#include <string>

#include "settings/settings_file.h"
#include "shell/run_state.h"

namespace vivo {

// What the launcher asks of the run.
struct ProgramOptions {
  // Every picture file a reception closes also gets its PNG image beside it.
  bool pngBesidePictures = false;
  // The address of the web gallery beside the program, for the title screen.
  std::string galleryAddress;
  // Every PNG has the dots as received, not the chart straightened.
  bool pngAsReceived = false;
  // The schedule, the chosen stations, the wanted charts and the radio (--schedule,
  // --station, --follow, --rig); nothing without them.
  OnTheAir* air = nullptr;
};

// The file the unattended station tells what it did in: every tuning, every slot passed
// over and every failure of the radio, one a line.
inline constexpr const char* FollowLogName = "FOLLOW.LOG";
// Runs the whole program on `machine`, from the title screen to the farewell. Returns
// when the user leaves with F10 or the platform asks the program to end.
void runProgram(Machine& machine, const ProgramOptions& options = {});

// The shell entry points, each returning where the program continues.
Next startUp(RunState& run);
Next applySettings(RunState& run);
Next enterMainMenu(RunState& run);

// Runs entry points from `first` until one says Quit. Activities return the entry point
// to continue into, so the program never recurses however long it runs.
void runFrom(RunState& run, Next first);

}  // namespace vivo
