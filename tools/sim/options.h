#pragma once

#include <string>
#include <vector>

#include "sim/simulator.h"

namespace vivo::sim {

// The simulator's command line.
struct CommandLine {
  enum class Action { Run, Demo, Help, Version, WriteSettings, Error };
  Action action = Action::Run;
  SimulatorOptions options;
  std::string settingsPath;  // --write-settings
  std::string demoFolder;    // --demo
  std::string error;         // what is wrong, for Action::Error
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText();

}  // namespace vivo::sim
