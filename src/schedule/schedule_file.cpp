/*
 * Picks one schedule file by precedence, reads and parses it, and turns a platform failure into a
 * message in the result instead of an exception.
 */
#include "schedule/schedule_file.h"

namespace vivo {

LoadedSchedule loadSchedule(Files& files, const std::optional<std::string>& given,
                            const std::string& installed) {
  LoadedSchedule loaded;
  if (given)
    loaded.file = *given;
  else if (files.length(ScheduleFileName))
    loaded.file = ScheduleFileName;
  else
    loaded.file = installed;
  try {
    loaded.read = parseSchedule(readWholeFile(files, loaded.file), loaded.file);
  } catch (const DeviceFailure& e) {
    std::string detail = e.what();
    // Only the text after the last ": " is kept, since the message below names the file itself.
    std::size_t colon = detail.rfind(": ");
    if (e.code == failure::FileNotFound)
      detail = "no such file";
    else if (colon != std::string::npos)
      detail = detail.substr(colon + 2);
    loaded.failure = "cannot read the schedule " + loaded.file + ": " + detail;
  }
  return loaded;
}

}  // namespace vivo
