#pragma once

// Schedule arithmetic, all of it in UTC: the days a slot is sent on, the moments it
// begins, what comes next after a moment, across midnight and across the end of the day
// of a slot that is not sent daily.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "schedule/schedule.h"

namespace vivo {

// Seconds since 1970-01-01 00:00 UTC.
using UtcSeconds = std::int64_t;

struct UtcDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// The day number of a moment (days since 1970-01-01), also before 1970.
std::int64_t dayOf(UtcSeconds t);
UtcDate dateOfDay(std::int64_t day);
std::int64_t dayOfDate(const UtcDate& date);
// 0 Monday ... 6 Sunday.
int weekdayOfDay(std::int64_t day);
UtcSeconds utcSeconds(const UtcDate& date, int hour, int minute, int second = 0);
// "0325" for 205 minutes after midnight.
std::string hhmm(int minuteOfDay);
// "2026-12-21T03:25:50Z"
std::string isoUtc(UtcSeconds t);

// One broadcast of a slot: the slot and the moment it begins.
struct Occurrence {
  const FaxStation* station = nullptr;
  const Slot* slot = nullptr;
  UtcSeconds start = 0;
};

// The stations whose slots count: `calls`, or every station when `calls` is empty.
std::vector<const FaxStation*> chosenStations(const Schedule& schedule,
                                              const std::vector<std::string>& calls);

// Every broadcast of the chosen stations that begins at or after `from` and before `to`,
// in time order (in the order of the file for the same moment).
std::vector<Occurrence> occurrencesBetween(const std::vector<const FaxStation*>& stations,
                                           UtcSeconds from, UtcSeconds to);

// The first broadcast beginning at or after `from`, within a week, if any.
std::optional<Occurrence> nextOccurrence(const std::vector<const FaxStation*>& stations,
                                         UtcSeconds from);

// How long until `to` from `now`, in whole minutes rounded up: "12 min", "2 h 05 min",
// "now" (lower case; callers that write capitals change the case).
std::string timeUntil(UtcSeconds now, UtcSeconds to);

}  // namespace vivo
