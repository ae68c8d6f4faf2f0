#pragma once

// The launcher's schedule options made into what the run works with: the schedule read,
// the stations checked, the wanted charts and the radio.

#include <memory>
#include <string>

#include "commands/export_command.h"
#include "platform/posix/launcher.h"
#include "platform/rig.h"
#include "schedule/on_the_air.h"

namespace vivo {

struct OnTheAirSetUp {
  std::unique_ptr<OnTheAir> air;  // nothing when no schedule option was given
  std::unique_ptr<Rig> rig;
  std::string error;  // a reason to stop before the program starts (exit status 2)
};

// Reads the schedule when --station, --rig or --follow asks for it. Its bad entries are
// told on `err` and the rest is used; a station the schedule does not have, a schedule or
// follow file that cannot be read, or --rig without a wanted chart stops the launcher.
OnTheAirSetUp setUpOnTheAir(const LauncherOptions& options, Files& files,
                            const std::string& installedSchedule, const CommandOutput& output);

}  // namespace vivo
