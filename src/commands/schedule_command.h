#pragma once

// `vivograph schedule [--station CALL...] [--hours N] [--schedule FILE]`: what is on the
// air next, in UTC and local time, without the terminal UI.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/export_command.h"
#include "platform/platform.h"

namespace vivo {

struct ScheduleCommandClock {
  std::int64_t nowUtcSeconds = 0;
  // The local zone at a moment: its offset from UTC in seconds and its short name.
  std::function<std::pair<int, std::string>(std::int64_t)> localZone;
};

// Prints the slots of the chosen stations (every station without --station) that begin
// within the next N hours (default 6), one a line, on `out`; the schedule's bad entries go
// to `err` and the rest is used. Returns 0, 1 when no schedule could be read, 2 for a
// wrong command line or a station the schedule does not have. `installedSchedule` is the
// example schedule used when neither --schedule nor SCHEDULE.TOML gives one.
int scheduleCommand(const std::vector<std::string>& arguments, Files& files,
                    const ScheduleCommandClock& clock, const std::string& installedSchedule,
                    const CommandOutput& output);

}  // namespace vivo
