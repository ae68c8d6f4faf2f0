/*
 * Finds the broadcast a received picture belongs to, and words slots and frequencies for display.
 * Midnight and weekdays are settled by the occurrence list, so matching here only compares
 * moments. The text functions follow the pointers in an Occurrence, so the stations must still be
 * there.
 */
#include "schedule/schedule_match.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vivo {

std::optional<Occurrence> matchPicture(const std::vector<const FaxStation*>& stations,
                                       UtcSeconds begin, std::optional<Hertz> frequency) {
  std::optional<Occurrence> best;
  std::int64_t bestDistance = 0;
  // The window seen from the picture: a slot may begin up to 300 s before `begin` or 120 s after
  // it. The upper bound is exclusive, hence the + 1.
  for (const Occurrence& o :
       occurrencesBetween(stations, begin - MatchLateSeconds, begin + MatchEarlySeconds + 1)) {
    const std::vector<Hertz>& sent = o.slot->frequencies;
    if (frequency && std::find(sent.begin(), sent.end(), *frequency) == sent.end()) continue;
    std::int64_t distance = std::llabs(begin - (o.start + PhasingSeconds));
    // On a tie the earlier occurrence stays.
    if (!best || distance < bestDistance) {
      best = o;
      bestDistance = distance;
    }
  }
  return best;
}

std::string caption(const Occurrence& occurrence) {
  const Slot& slot = *occurrence.slot;
  std::string text = occurrence.station->call + " " + hhmm(slot.startMinute) + " " + slot.contents;
  if (!slot.valid.empty()) {
    bool hour = std::isdigit(static_cast<unsigned char>(slot.valid[0])) != 0;
    text += ", VALID " + slot.valid + (hour ? "Z" : "");
  }
  return text;
}

std::string nextSlotLine(const Occurrence& next, UtcSeconds now, std::size_t width) {
  std::string head = "NEXT " + hhmm(next.slot->startMinute) + "Z " + next.station->call + " ";
  std::string tail = " IN " + timeUntil(now, next.start);
  if (next.start <= now) tail = " NOW";
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string contents = next.slot->contents;
  if (head.size() + contents.size() + tail.size() > width) {
    // Compared before subtracting, because the sizes are unsigned and would wrap.
    std::size_t room = width > head.size() + tail.size() ? width - head.size() - tail.size() : 0;
    contents = contents.substr(0, room);
  }
  return (head + contents + tail).substr(0, width);
}

std::string khz(Hertz frequency) {
  std::string text = std::to_string(frequency / 1000);
  Hertz rest = frequency % 1000;
  if (rest != 0) {
    // Adding 1000 keeps leading zeros: a rest of 50 Hz gives "1050", "050", then "05".
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

std::string khzList(const std::vector<Hertz>& frequencies) {
  std::string text;
  for (Hertz f : frequencies) text += (text.empty() ? "" : " ") + khz(f);
  return text;
}

}  // namespace vivo
