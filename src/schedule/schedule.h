#pragma once

// The broadcast schedule: stations, their areas and their chart slots, as read from a
// schedule file. Every time is UTC.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// A frequency in hertz. Assigned frequencies are kept exactly (12412.5 kHz is
// 12412500 Hz), so the dial frequency derived from them is exact too.
using Hertz = std::int64_t;

// Where an entry stands in its file, 1-based, for the messages about it.
struct SourcePlace {
  int line = 0;
  int column = 0;
};

// The bounds of an area in degrees: north and east positive. `west` may be greater than
// `east` for an area across the 180th meridian.
struct AreaBounds {
  double south = 0;
  double north = 0;
  double west = 0;
  double east = 0;
  // As written in the file: "28N", "52N", "85W", "45W".
  std::string lat1, lat2, lon1, lon2;
};

struct Area {
  std::string id;
  std::optional<AreaBounds> bounds;  // not published for every area
};

// The days a slot is sent on: bit 0 Monday ... bit 6 Sunday.
using Weekdays = unsigned;
inline constexpr Weekdays EveryDay = 0x7F;

struct Slot {
  int startMinute = 0;              // minutes after 00:00 UTC
  std::optional<int> minutes;       // the length, where published
  std::string contents;             // "SURFACE ANALYSIS (PART 1 NE ATLANTIC)"
  std::string valid;                // "00".."23", a word such as "LATEST", or empty
  std::optional<std::size_t> area;  // index into the station's areas
  Weekdays days = EveryDay;
  std::vector<Hertz> frequencies;  // the assigned frequencies it is sent on
  SourcePlace place;
};

struct FaxStation {
  std::string call;   // "NMF"
  std::string place;  // "Boston, Massachusetts, U.S.A."
  std::vector<Hertz> frequencies;
  std::vector<Area> areas;
  std::vector<Slot> slots;
};

// A chart the operator wants received unattended (--follow): a station's slot chosen by
// its time or by words of its contents, received on one of its frequencies.
struct Wanted {
  std::string call;
  std::optional<int> startMinute;  // the slot's time
  std::string contents;            // words the contents hold (letter case ignored)
  std::optional<Hertz> frequency;  // the assigned frequency; else the slot's first
  SourcePlace place;
};

struct Schedule {
  std::vector<FaxStation> stations;
  std::vector<Wanted> follow;  // a [[follow]] list of the schedule file
  const FaxStation* station(const std::string& call) const;
};

// The receiver is tuned this much below the assigned frequency, in USB, so that the
// 1900 Hz centre of the fax tones lands on the assigned frequency.
inline constexpr Hertz DialOffset = 1900;
inline Hertz dialFrequency(Hertz assigned) {
  return assigned - DialOffset;
}

}  // namespace vivo
