#pragma once

// Reading a schedule file (TOML). A bad entry is reported with its file, line and column
// and left out; everything else in the file is still used. Only a file that is no TOML
// at all (a syntax error, bytes that are no UTF-8) gives no entries.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "schedule/schedule.h"
#include "schedule/schedule_time.h"

namespace vivo {

struct ScheduleError {
  std::string file;
  SourcePlace place;
  std::string message;
  // "SCHEDULE.TOML:12:5: slot time \"2400\" is past 2359"
  std::string text() const;
};

struct ScheduleRead {
  Schedule schedule;
  std::vector<ScheduleError> errors;
};

// Reads the text of a schedule file named `fileName` (the name goes into the errors).
ScheduleRead parseSchedule(std::string_view text, const std::string& fileName);

// Reads a list of wanted charts (--follow FILE): a file with a [[follow]] list of its own,
// checked against the stations of `schedule`.
std::vector<Wanted> parseFollow(std::string_view text, const std::string& fileName,
                                const Schedule& schedule, std::vector<ScheduleError>& errors);

// The whole file through the platform; throws DeviceFailure when it cannot be read.
std::string readWholeFile(Files& files, const std::string& name);

}  // namespace vivo
