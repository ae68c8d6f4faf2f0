/*
 * Turns TOML text into stations, slots and wanted charts, collecting errors instead of stopping at
 * the first one. The small read functions throw BadEntry with the place at fault, and
 * Reader::entry catches it around one list item, so only that item is dropped. Entries nest: a bad
 * area or slot goes alone, while a bad field of the station itself takes the whole station with
 * it. Stations are read before wanted charts, and a station's areas before its slots, because the
 * later ones are checked against the earlier.
 */
#include "schedule/schedule_reader.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace vivo {

// The pointer leads into `stations` and is good only until that vector changes; an unknown call
// gives null.
const FaxStation* Schedule::station(const std::string& call) const {
  for (const FaxStation& s : stations)
    if (s.call == call) return &s;
  return nullptr;
}

std::string ScheduleError::text() const {
  return file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
         message;
}

std::string readWholeFile(Files& files, const std::string& name) {
  std::unique_ptr<InputFile> file = files.openRead(name);
  std::string text;
  while (!file->atEnd()) {
    Bytes chunk = file->read(65536);
    // A read that yields nothing also ends the loop, which would otherwise spin if atEnd() stayed
    // false.
    if (chunk.empty()) break;
    text += chunk;
  }
  file->close();
  return text;
}

namespace {

SourcePlace placeOf(const toml::source_region& region) {
  return {static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

// An entry with something wrong: thrown inside the reading of one entry, caught where
// the entry is left out.
struct BadEntry {
  // The file name is not carried here; Reader::entry adds it when it records the error.
  SourcePlace place;
  std::string message;
};

// Never returns, so callers may use a node as the checked type straight after the test.
[[noreturn]] void bad(const toml::node& node, std::string message) {
  throw BadEntry{placeOf(node.source()), std::move(message)};
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Every key of `table` must be one of `known`.
void onlyKeys(const toml::table& table, std::initializer_list<std::string_view> known,
              std::string_view what) {
  for (auto&& [key, node] : table) {
    // The place is that of the key, not of its value. The first unknown key ends the check, so an
    // entry with two of them reports one.
    if (std::find(known.begin(), known.end(), key.str()) == known.end())
      throw BadEntry{placeOf(key.source()),
                     "unknown key " + quoted(key.str()) + " in " + std::string(what)};
  }
}

const toml::node* field(const toml::table& table, std::string_view key) {
  return table.get(key);
}

// An optional key that is absent gives an empty string, the same as one written as "". A value of
// another type is an error even when the key is optional. `what` serves only the message about a
// missing key.
std::string stringField(const toml::table& table, std::string_view key, std::string_view what,
                        bool required) {
  const toml::node* node = field(table, key);
  if (!node) {
    if (required) bad(table, std::string(what) + " without " + std::string(key));
    return {};
  }
  if (!node->is_string()) bad(*node, std::string(key) + " must be a string in quotes");
  return node->as_string()->get();
}

// "0325": four digits, hours 00-23 and minutes 00-59.
int readTime(const toml::node& node) {
  if (!node.is_string()) bad(node, "time must be a string \"HHMM\"");
  const std::string& text = node.as_string()->get();
  // This check comes before std::stoi, which would throw its own exception on text without digits,
  // and entry() would not catch that.
  if (text.size() != 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    bad(node, "time " + quoted(text) + " is not four digits HHMM");
  int hours = std::stoi(text.substr(0, 2));
  int minutes = std::stoi(text.substr(2));
  if (hours > 23 || minutes > 59) bad(node, "time " + quoted(text) + " is past 2359");
  // "0325" gives 3 * 60 + 25 = 205.
  return hours * 60 + minutes;
}

Hertz readKhz(const toml::node& node) {
  double khz = 0;
  if (node.is_integer())
    khz = static_cast<double>(node.as_integer()->get());
  else if (node.is_floating_point())
    khz = node.as_floating_point()->get();
  else
    bad(node, "a frequency must be a number of kHz");
  // Written as a negated range so that a NaN, which TOML allows as a number, is refused too: each
  // comparison with it is false.
  if (!(khz > 0 && khz <= 30000)) bad(node, "a frequency must be above 0 and at most 30000 kHz");
  // Rounded, not truncated, because the product of a binary fraction may fall just under the whole
  // hertz. Frequencies are later compared for exact equality, so 6340.5 must come out as 6340500
  // wherever it is written.
  return static_cast<Hertz>(std::llround(khz * 1000));
}

// One bad number rejects the whole list, and with it the slot or station being read. The order of
// the file is kept.
std::vector<Hertz> readFrequencies(const toml::node& node) {
  const toml::array* list = node.as_array();
  if (!list || list->empty())
    bad(node, "frequencies_khz must be a list of kHz such as [4235, 6340.5]");
  std::vector<Hertz> hertz;
  for (const toml::node& item : *list) hertz.push_back(readKhz(item));
  return hertz;
}

// "28N" for a latitude, "85W" for a longitude: north and east positive.
double readDegrees(const toml::node& node, bool latitude) {
  const char* what = latitude ? "latitude" : "longitude";
  if (!node.is_string()) bad(node, std::string(what) + " must be a string such as \"28N\"");
  const std::string& text = node.as_string()->get();
  // Empty text gets a '\0' as its letter, which is neither hemisphere and so ends in the error
  // below.
  char hemisphere = text.empty() ? '\0' : text.back();
  std::string number = text.empty() ? "" : text.substr(0, text.size() - 1);
  bool positive = latitude ? hemisphere == 'N' : hemisphere == 'E';
  bool negative = latitude ? hemisphere == 'S' : hemisphere == 'W';
  bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    // No sign is admitted, since the letter alone decides it: "10S" becomes -10.
    return (c >= '0' && c <= '9') || c == '.';
  });
  // The -1 is never returned, because text that fails the digit test is reported just below.
  double value = digits ? std::atof(number.c_str()) : -1;
  if ((!positive && !negative) || !digits || value > (latitude ? 90 : 180))
    bad(node, std::string(what) + " " + quoted(text) + " is not like " +
                  (latitude ? "\"28N\" or \"10S\"" : "\"85W\" or \"135E\""));
  return negative ? -value : value;
}

// The two nodes still belong to the parsed table. With the size checked first, neither pointer is
// null.
std::pair<const toml::node*, const toml::node*> pairOf(const toml::node& node,
                                                       std::string_view key) {
  const toml::array* list = node.as_array();
  if (!list || list->size() != 2) bad(node, std::string(key) + " must be a pair [from, to]");
  return {list->get(0), list->get(1)};
}

Area readArea(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table) bad(node, "an area must be a table { id = \"1\", lat = [...], lon = [...] }");
  onlyKeys(*table, {"id", "lat", "lon"}, "an area");
  Area area;
  area.id = stringField(*table, "id", "area", true);
  const toml::node* lat = field(*table, "lat");
  const toml::node* lon = field(*table, "lon");
  // The two negations turn the pointers into booleans, so this holds when exactly one of the keys
  // is present.
  if (!lat != !lon) bad(*table, "area " + quoted(area.id) + " needs both lat and lon, or neither");
  if (lat) {
    auto [s, n] = pairOf(*lat, "lat");
    auto [w, e] = pairOf(*lon, "lon");
    AreaBounds b;
    b.south = readDegrees(*s, true);
    b.north = readDegrees(*n, true);
    b.west = readDegrees(*w, false);
    b.east = readDegrees(*e, false);
    // as_string() cannot give null here: readDegrees has already refused a node that is no string.
    // These lines must therefore stay after the four conversions.
    b.lat1 = s->as_string()->get();
    b.lat2 = n->as_string()->get();
    b.lon1 = w->as_string()->get();
    b.lon2 = e->as_string()->get();
    area.bounds = b;
  }
  return area;
}

Weekdays readDays(const toml::node& node) {
  static const std::array<std::string_view, 7> names{"MON", "TUE", "WED", "THU",
                                                     "FRI", "SAT", "SUN"};
  const toml::array* list = node.as_array();
  if (!list || list->empty()) bad(node, "days must be a list such as [\"MON\", \"THU\"]");
  Weekdays days = 0;
  for (const toml::node& item : *list) {
    const std::string* text = item.is_string() ? &item.as_string()->get() : nullptr;
    // An item that is no string takes the same path as an unknown name. Names match in capitals
    // only.
    auto found = text ? std::find(names.begin(), names.end(), *text) : names.end();
    if (found == names.end())
      bad(item, "days: " + (text ? quoted(*text) : std::string("that")) +
                    " is no day (MON TUE WED THU FRI SAT SUN)");
    // The position in `names` is the bit number, so the array must start with Monday, as
    // weekdayOfDay does. ["MON", "THU"] sets bits 0 and 3, giving 0x09; a day named twice changes
    // nothing.
    days |= 1u << static_cast<unsigned>(found - names.begin());
  }
  return days;
}

std::string readValid(const toml::node& node) {
  if (!node.is_string()) bad(node, "valid must be a string: an hour \"00\"..\"23\" or a word");
  const std::string& text = node.as_string()->get();
  bool digits = !text.empty() &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Only text made wholly of digits is held to be an hour: "6" and "24" are refused, while
  // "LATEST" and an empty string pass. Testing the size first keeps std::stoi to two digits.
  if (digits && (text.size() != 2 || std::stoi(text) > 23))
    bad(node, "valid " + quoted(text) + " is no hour \"00\"..\"23\"");
  return text;
}

// The range is tested on the 64-bit value before it is narrowed to int. A number written with a
// fraction, even 10.0, is refused.
int readMinutes(const toml::node& node) {
  if (!node.is_integer() || node.as_integer()->get() < 1 || node.as_integer()->get() > 120)
    bad(node, "minutes must be a whole number from 1 to 120");
  return static_cast<int>(node.as_integer()->get());
}

// `station` must already have its call, frequencies and areas, since the slot takes its defaults
// from them and looks up its area there.
Slot readSlot(const toml::node& node, const FaxStation& station) {
  const toml::table* table = node.as_table();
  if (!table) bad(node, "a slot must be a table { time = \"0325\", contents = \"...\" }");
  onlyKeys(*table, {"time", "minutes", "contents", "valid", "area", "days", "frequencies_khz"},
           "a slot");
  Slot slot;
  slot.place = placeOf(table->source());
  const toml::node* time = field(*table, "time");
  if (!time) bad(*table, "slot of " + station.call + " without time");
  slot.startMinute = readTime(*time);
  slot.contents = stringField(*table, "contents",
                              "slot of " + station.call + " at " + hhmm(slot.startMinute), true);
  if (const toml::node* n = field(*table, "minutes")) slot.minutes = readMinutes(*n);
  if (const toml::node* n = field(*table, "valid")) slot.valid = readValid(*n);
  if (const toml::node* n = field(*table, "days")) slot.days = readDays(*n);
  // The station's list is only the default; a list of the slot's own replaces it and is not added
  // to it.
  slot.frequencies = station.frequencies;
  if (const toml::node* n = field(*table, "frequencies_khz"))
    slot.frequencies = readFrequencies(*n);
  if (const toml::node* n = field(*table, "area")) {
    if (!n->is_string()) bad(*n, "area must be a string, the id of one of the station's areas");
    const std::string& id = n->as_string()->get();
    // An area that was left out as bad is not found here, so a slot naming it is reported and left
    // out as well.
    auto found = std::find_if(station.areas.begin(), station.areas.end(),
                              [&](const Area& a) { return a.id == id; });
    if (found == station.areas.end()) bad(*n, "unknown area " + quoted(id) + " of " + station.call);
    // An index, unlike a pointer, still holds when the station is copied or moved into the
    // schedule.
    slot.area = static_cast<std::size_t>(found - station.areas.begin());
  }
  return slot;
}

// Two slots of a station clash when they begin at the same time on a common day and on
// a common frequency: a second broadcast of a station on other frequencies may send
// another chart at the same time.
const Slot* clashing(const FaxStation& station, const Slot& slot) {
  for (const Slot& other : station.slots) {
    // Only equal start times count, not overlap: a slot at 0325 lasting 20 minutes does not clash
    // with one at 0335.
    if (other.startMinute != slot.startMinute || (other.days & slot.days) == 0) continue;
    for (Hertz f : slot.frequencies)
      if (std::find(other.frequencies.begin(), other.frequencies.end(), f) !=
          other.frequencies.end())
        return &other;
  }
  return nullptr;
}

// Reads entries for one file and appends what is wrong to the caller's error list, which is held
// by reference and must outlive the reader. station() and wanted() let BadEntry escape, so they
// have to be called from within entry() or eachOf().
class Reader {
 public:
  Reader(std::string fileName, std::vector<ScheduleError>& errors)
      : file_(std::move(fileName)), errors_(errors) {}

  // Runs `read` on one entry; a bad entry is reported and left out.
  template <typename Read>
  void entry(Read&& read) {
    try {
      // `read` should store its result as its last step, so that a throw leaves nothing half read
      // behind. Exceptions other than BadEntry pass through.
      read();
    } catch (const BadEntry& e) {
      errors_.push_back({file_, e.place, e.message});
    }
  }

  void report(const toml::node& node, std::string message) {
    errors_.push_back({file_, placeOf(node.source()), std::move(message)});
  }

  template <typename Each>
  void eachOf(const toml::table& table, std::string_view key, std::string_view what, Each&& each) {
    const toml::node* node = table.get(key);
    // An absent list is no error: a station may have no areas or slots, and a file no wanted
    // charts.
    if (!node) return;
    const toml::array* list = node->as_array();
    if (!list) {
      // Reported directly and not thrown, so the enclosing entry survives: a station whose `areas`
      // is no list is kept without areas.
      report(*node, std::string(key) + " must be a list of " + std::string(what));
      return;
    }
    // Each item has its own entry(), so the items after a bad one are still read.
    for (const toml::node& item : *list) entry([&] { each(item); });
  }

  void station(const toml::node& node, Schedule& schedule) {
    const toml::table* table = node.as_table();
    if (!table) bad(node, "a station must be a table [[station]]");
    onlyKeys(*table, {"call", "place", "frequencies_khz", "areas", "slots"}, "a station");
    FaxStation s;
    s.call = stringField(*table, "call", "station", true);
    // The key is known to exist here, because stringField has just required it.
    if (s.call.empty()) bad(*table->get("call"), "a station's call must not be empty");
    // Only stations already accepted are compared, so a station left out as bad does not block a
    // later one with the same call.
    if (schedule.station(s.call)) bad(*table, "a second station " + s.call);
    s.place = stringField(*table, "place", "station " + s.call, false);
    const toml::node* freqs = table->get("frequencies_khz");
    if (!freqs) bad(*table, "station " + s.call + " without frequencies_khz");
    s.frequencies = readFrequencies(*freqs);
    // Areas come before slots whatever their order in the file, since readSlot looks them up in
    // `s`. A bad() in these two lambdas is caught by eachOf and costs one item, not the station.
    eachOf(*table, "areas", "areas", [&](const toml::node& item) {
      Area area = readArea(item);
      for (const Area& a : s.areas)
        if (a.id == area.id) bad(item, "a second area " + quoted(area.id) + " of " + s.call);
      s.areas.push_back(std::move(area));
    });
    eachOf(*table, "slots", "slots", [&](const toml::node& item) {
      Slot slot = readSlot(item, s);
      // The first of two clashing slots stays and the later one is left out.
      if (const Slot* first = clashing(s, slot))
        bad(item, "a second slot of " + s.call + " at " + hhmm(slot.startMinute) +
                      " on the same frequencies (the first is on line " +
                      std::to_string(first->place.line) + ")");
      s.slots.push_back(std::move(slot));
    });
    // Added only now, so a station that failed above never reaches the schedule.
    schedule.stations.push_back(std::move(s));
  }

  Wanted wanted(const toml::node& node, const Schedule& schedule) {
    const toml::table* table = node.as_table();
    if (!table) bad(node, "a wanted chart must be a table { station = \"NMF\", time = \"0325\" }");
    onlyKeys(*table, {"station", "time", "contents", "frequency_khz"}, "a wanted chart");
    Wanted w;
    w.place = placeOf(table->source());
    w.call = stringField(*table, "station", "wanted chart", true);
    const FaxStation* station = schedule.station(w.call);
    if (!station) bad(*table->get("station"), "unknown station " + quoted(w.call));
    if (const toml::node* n = table->get("time")) w.startMinute = readTime(*n);
    w.contents = stringField(*table, "contents", "wanted chart", false);
    // Either one is enough, and both may be given. Whether a slot of the station fits them is not
    // checked here.
    if (!w.startMinute && w.contents.empty())
      bad(*table, "wanted chart of " + w.call + " without time or contents");
    if (const toml::node* n = table->get("frequency_khz")) {
      w.frequency = readKhz(*n);
      // Exact comparison works because both sides went through the same rounding in readKhz.
      if (std::find(station->frequencies.begin(), station->frequencies.end(), *w.frequency) ==
          station->frequencies.end())
        bad(*n, "frequency is not one of " + w.call + "'s frequencies");
    }
    return w;
  }

  // Gives nothing after a syntax error, which has then been recorded with its place.
  std::optional<toml::table> parse(std::string_view text) {
    try {
      return toml::parse(text, file_);
    } catch (const toml::parse_error& e) {
      errors_.push_back({file_, placeOf(e.source()), std::string(e.description())});
      return std::nullopt;
    }
  }

 private:
  std::string file_;
  std::vector<ScheduleError>& errors_;
};

}  // namespace

ScheduleRead parseSchedule(std::string_view text, const std::string& fileName) {
  ScheduleRead result;
  Reader reader(fileName, result.errors);
  // Owns all the nodes that the readers point into, so it must live until the lists are read. What
  // goes into the result is copied out of it.
  std::optional<toml::table> root = reader.parse(text);
  if (!root) return result;
  // The entry wraps only this check, so an unknown key at the top is reported and the lists below
  // are still read.
  reader.entry([&] { onlyKeys(*root, {"station", "follow"}, "a schedule file"); });
  reader.eachOf(*root, "station", "stations [[station]]",
                [&](const toml::node& item) { reader.station(item, result.schedule); });
  // Must follow the stations, because wanted() looks up its station in the schedule filled above,
  // even if the file puts [[follow]] first.
  reader.eachOf(*root, "follow", "wanted charts [[follow]]", [&](const toml::node& item) {
    result.schedule.follow.push_back(reader.wanted(item, result.schedule));
  });
  return result;
}

// Errors are appended to those already in `errors`; the charts that passed are returned, none
// after a syntax error.
std::vector<Wanted> parseFollow(std::string_view text, const std::string& fileName,
                                const Schedule& schedule, std::vector<ScheduleError>& errors) {
  std::vector<Wanted> follow;
  Reader reader(fileName, errors);
  std::optional<toml::table> root = reader.parse(text);
  if (!root) return follow;
  reader.entry([&] { onlyKeys(*root, {"follow"}, "a list of wanted charts"); });
  reader.eachOf(*root, "follow", "wanted charts [[follow]]",
                [&](const toml::node& item) { follow.push_back(reader.wanted(item, schedule)); });
  return follow;
}

}  // namespace vivo
