/*
 * Writes what is known of a received picture as JSON and names the file it goes into. sidecarJson
 * puts the text together by hand from small helpers, each returning a finished JSON value. Text
 * from the schedule or the file name goes through jsonString, while numbers, true, false and null
 * are set in bare.
 */
#include "schedule/picture_caption.h"

#include <cstdio>

namespace vivo {

std::string sidecarNameFor(const std::string& pictureFile) {
  std::size_t slash = pictureFile.rfind('/');
  std::size_t dot = pictureFile.rfind('.');
  // A dot before the last slash belongs to a folder, not to an ending: "out.d/WX" gives
  // "out.d/WX.json", while "WX.PCC" gives "WX.json".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return pictureFile + ".json";
  return pictureFile.substr(0, dot) + ".json";
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // As a plain char, a byte from 0x80 up may be negative and would pass for a control character
    // below. Such bytes go out unchanged, so the result is UTF-8 only if the text was.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

std::string number(double value) {
  char text[32];
  // Up to six significant digits without trailing zeros: 47.5 stays "47.5" and 30.0 becomes "30".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string khzArray(const std::vector<Hertz>& frequencies) {
  std::string text = "[";
  // More than the opening bracket in the text means an entry came before, so a comma is due.
  for (Hertz f : frequencies) text += (text.size() > 1 ? ", " : "") + khz(f);
  return text + "]";
}

std::string daysArray(Weekdays days) {
  static const char* const names[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  std::string text = "[";
  // Bit 0 is Monday and bit 6 Sunday: the value 33, bits 0 and 5, gives ["MON", "SAT"].
  for (unsigned d = 0; d < 7; ++d)
    if (days & (1u << d)) text += std::string(text.size() > 1 ? ", " : "") + "\"" + names[d] + "\"";
  return text + "]";
}

// The slot holds an index into the areas of its own station, so both must come from the same
// occurrence. No area gives null; an area without bounds keeps its id and has null bounds.
std::string areaJson(const FaxStation& station, const Slot& slot) {
  if (!slot.area) return "null";
  const Area& area = station.areas[*slot.area];
  std::string text = "{\"id\": " + jsonString(area.id) + ", \"bounds\": ";
  if (!area.bounds) return text + "null}";
  const AreaBounds& b = *area.bounds;
  return text + "{\"south\": " + number(b.south) + ", \"north\": " + number(b.north) +
         ", \"west\": " + number(b.west) + ", \"east\": " + number(b.east) + ", \"as_written\": [" +
         jsonString(b.lat1) + ", " + jsonString(b.lat2) + ", " + jsonString(b.lon1) + ", " +
         jsonString(b.lon2) + "]}}";
}

// The date comes from the occurrence, since the slot itself holds only a time and weekdays.
std::string slotJson(const Occurrence& o) {
  const Slot& slot = *o.slot;
  return "{\"time\": \"" + hhmm(slot.startMinute) + "\", \"date\": \"" +
         isoUtc(o.start).substr(0, 10) +
         "\", \"minutes\": " + (slot.minutes ? std::to_string(*slot.minutes) : "null") +
         ", \"contents\": " + jsonString(slot.contents) +
         ", \"valid\": " + (slot.valid.empty() ? "null" : jsonString(slot.valid)) +
         ", \"days\": " + daysArray(slot.days) +
         ", \"frequencies_khz\": " + khzArray(slot.frequencies) + "}";
}

}  // namespace

std::string sidecarJson(const PictureRecord& r) {
  // These stay null when no slot matched, so the sidecar has the same top-level keys either way.
  std::string station = "null", slot = "null", area = "null";
  if (r.slot) {
    station = "{\"call\": " + jsonString(r.slot->station->call) +
              ", \"place\": " + jsonString(r.slot->station->place) + "}";
    slot = slotJson(*r.slot);
    area = areaJson(*r.slot->station, *r.slot->slot);
  }
  return "{\n  \"caption\": " + jsonString(r.caption()) + ",\n  \"station\": " + station +
         ",\n  \"slot\": " + slot +
         ",\n  \"frequency_khz\": " + (r.frequency ? khz(*r.frequency) : "null") +
         ",\n  \"area\": " + area + ",\n  \"start_utc\": \"" + isoUtc(r.start) +
         "\",\n  \"end_utc\": \"" + isoUtc(r.end) + "\",\n  \"lines\": " + std::to_string(r.lines) +
         ",\n  \"complete\": " + (r.complete ? "true" : "false") +
         ",\n  \"source\": " + jsonString(r.pictureFile) + "\n}\n";
}

}  // namespace vivo
