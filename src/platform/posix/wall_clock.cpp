/*
 * Reads the system clock and the local time zone, and picks the path of the installed schedule
 * relative to the running executable. A time that cannot be converted yields a default LocalZone.
 */
#include "platform/posix/wall_clock.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "platform/posix/simulator_process.h"

namespace vivo {

std::int64_t wallClockUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

LocalZone localZoneAt(std::int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  return {static_cast<int>(local.tm_gmtoff), local.tm_zone ? local.tm_zone : ""};
}

std::string installedSchedulePath() {
  try {
    // For a program in /usr/local/bin this leads to /usr/local/share/vivograph. The second
    // candidate, below the program's own folder, is returned without a check that it exists.
    std::string installed = besideThisProgram("../share/vivograph/SCHEDULE.TOML");
    struct stat st {};
    if (::stat(installed.c_str(), &st) == 0) return installed;
    return besideThisProgram("share/vivograph/SCHEDULE.TOML");
  } catch (const std::exception&) {
    // Without its own folder the program still names the file it looked for.
    return "/usr/local/share/vivograph/SCHEDULE.TOML";
  }
}

}  // namespace vivo
