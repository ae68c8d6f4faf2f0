/*
 * Converts between UTC seconds, day numbers and calendar dates in integer arithmetic, and expands
 * weekly slots into dated broadcasts. occurrencesBetween does the expanding, and nextOccurrence
 * searches with it one day at a time. The stations and occurrences returned point into the
 * schedule, which must stay unchanged while they are in use.
 */
#include "schedule/schedule_time.h"

#include <algorithm>

namespace vivo {

namespace {
constexpr std::int64_t SecondsPerDay = 86400;

// Plain division rounds toward zero and would put second -1 on day 0; this gives -1, the day
// before.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string twoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}
}  // namespace

std::int64_t dayOf(UtcSeconds t) {
  return floorDiv(t, SecondsPerDay);
}

// The civil calendar from a day number and back, by eras of 400 years.
UtcDate dateOfDay(std::int64_t day) {
  // Days are counted from 0000-03-01, so that the leap day ends the year. Day 0 gives era 4, year
  // 369 of it, day 306 and month index 10: 1 January, and the year goes up by one to 1970.
  std::int64_t z = day + 719468;
  std::int64_t era = floorDiv(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  UtcDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

std::int64_t dayOfDate(const UtcDate& date) {
  // January and February belong to the year before, as in dateOfDay, which this reverses.
  std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  std::int64_t era = floorDiv(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t m = date.month;
  std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Floor division keeps the result in 0..6 before 1970 too: day -4 gives 6, a Sunday.
int weekdayOfDay(std::int64_t day) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(day + 3 - floorDiv(day + 3, 7) * 7);
}

UtcSeconds utcSeconds(const UtcDate& date, int hour, int minute, int second) {
  return dayOfDate(date) * SecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::string hhmm(int minuteOfDay) {
  return twoDigits(minuteOfDay / 60) + twoDigits(minuteOfDay % 60);
}

std::string isoUtc(UtcSeconds t) {
  UtcDate d = dateOfDay(dayOf(t));
  std::int64_t s = t - dayOf(t) * SecondsPerDay;
  int hour = static_cast<int>(s / 3600);
  int minute = static_cast<int>(s / 60 % 60);
  int second = static_cast<int>(s % 60);
  return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + "T" +
         twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second) + "Z";
}

std::vector<const FaxStation*> chosenStations(const Schedule& schedule,
                                              const std::vector<std::string>& calls) {
  std::vector<const FaxStation*> chosen;
  for (const FaxStation& s : schedule.stations)
    if (calls.empty() || std::find(calls.begin(), calls.end(), s.call) != calls.end())
      chosen.push_back(&s);
  return chosen;
}

std::vector<Occurrence> occurrencesBetween(const std::vector<const FaxStation*>& stations,
                                           UtcSeconds from, UtcSeconds to) {
  std::vector<Occurrence> found;
  // The day of `to` is included because `to` may fall in the middle of it; the test on `start`
  // drops what is too late.
  for (std::int64_t day = dayOf(from); day <= dayOf(to); ++day) {
    unsigned bit = 1u << static_cast<unsigned>(weekdayOfDay(day));
    for (const FaxStation* station : stations)
      for (const Slot& slot : station->slots) {
        UtcSeconds start = day * SecondsPerDay + slot.startMinute * 60;
        if ((slot.days & bit) && start >= from && start < to)
          found.push_back({station, &slot, start});
      }
  }
  // Stable, so broadcasts at the same moment keep the order of the stations and their slots.
  std::stable_sort(found.begin(), found.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
  return found;
}

std::optional<Occurrence> nextOccurrence(const std::vector<const FaxStation*>& stations,
                                         UtcSeconds from) {
  // The windows of 24 hours follow one another from `from`, so the first that is not empty has the
  // earliest broadcast at its front. A weekly slot falls within seven of them.
  for (int day = 0; day < 8; ++day) {
    std::vector<Occurrence> found =
        occurrencesBetween(stations, from + day * SecondsPerDay, from + (day + 1) * SecondsPerDay);
    if (!found.empty()) return found.front();
  }
  return std::nullopt;
}

std::string timeUntil(UtcSeconds now, UtcSeconds to) {
  // Adding 59 rounds up: 61 s gives 2 min, and 3541 s gives 60, shown as "1 h 00 min".
  std::int64_t minutes = (to - now + 59) / 60;
  if (to <= now) return "now";
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " h " + twoDigits(static_cast<int>(minutes % 60)) + " min";
}

}  // namespace vivo
