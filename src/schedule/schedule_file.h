#pragma once

// Which schedule file the program reads, and reading it through the platform.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "schedule/schedule_reader.h"

namespace vivo {

// The schedule file in the working folder that is used when present.
inline constexpr const char* ScheduleFileName = "SCHEDULE.TOML";

struct LoadedSchedule {
  std::string file;  // the file read, as named
  ScheduleRead read;
  std::string failure;  // why no file could be read; empty when one was
  bool ok() const { return failure.empty(); }
};

// Reads `given` (--schedule FILE) when there is one; else SCHEDULE.TOML in the working
// folder when present; else `installed`, the example schedule installed with the program.
LoadedSchedule loadSchedule(Files& files, const std::optional<std::string>& given,
                            const std::string& installed);

}  // namespace vivo
