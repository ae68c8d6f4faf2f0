#pragma once

// The machine's wall clock and its time zone.

#include <cstdint>
#include <string>

namespace vivo {

// Milliseconds since 1970-01-01 00:00 UTC.
std::int64_t wallClockUtcMs();

// The local time zone at a moment: how far local time is ahead of UTC, and its short
// name ("EST", "CET"), as the TZ variable or /etc/localtime say.
struct LocalZone {
  int offsetSeconds = 0;
  std::string name;
};
LocalZone localZoneAt(std::int64_t utcSeconds);

// The example schedule installed with the program: share/vivograph/SCHEDULE.TOML beside
// the program's bin folder, or in the build folder the program was built in.
std::string installedSchedulePath();

}  // namespace vivo
