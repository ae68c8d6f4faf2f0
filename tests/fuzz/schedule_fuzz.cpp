// The schedule reader, on anything as a schedule file or a list of wanted charts.
//
// What must hold: the reader never throws; every error names the file and a line and
// column within the text; every slot it keeps begins within the day, lasts 1 to 120
// minutes where a length is given, is sent on some day and on some frequency, and names
// an area the station has; no two slots of a station clash; every wanted chart names a
// station of the schedule; the next-slot line and the caption of every slot can be made.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "schedule/schedule_match.h"
#include "schedule/schedule_reader.h"

namespace vivo {
namespace {

void checkErrors(const std::vector<ScheduleError>& errors, const std::string& text) {
  long lines = 1;
  for (char c : text) lines += c == '\n';
  for (const ScheduleError& e : errors) {
    FUZZ_CHECK(e.file == "F.TOML");
    FUZZ_CHECK(e.place.line >= 1 && e.place.line <= lines);
    FUZZ_CHECK(e.place.column >= 1);
    FUZZ_CHECK(!e.message.empty());
  }
}

void checkSlots(const FaxStation& station) {
  for (std::size_t i = 0; i < station.slots.size(); ++i) {
    const Slot& slot = station.slots[i];
    FUZZ_CHECK(slot.startMinute >= 0 && slot.startMinute < 24 * 60);
    FUZZ_CHECK(!slot.minutes || (*slot.minutes >= 1 && *slot.minutes <= 120));
    FUZZ_CHECK(slot.days != 0 && (slot.days & ~EveryDay) == 0);
    FUZZ_CHECK(!slot.frequencies.empty());
    FUZZ_CHECK(!slot.area || *slot.area < station.areas.size());
    for (std::size_t j = 0; j < i; ++j) {
      const Slot& other = station.slots[j];
      if (other.startMinute != slot.startMinute || !(other.days & slot.days)) continue;
      for (Hertz f : slot.frequencies)
        for (Hertz g : other.frequencies) FUZZ_CHECK(f != g);
    }
    Occurrence o{&station, &slot, slot.startMinute * 60};
    FUZZ_CHECK(caption(o).rfind(station.call + " ", 0) == 0);
    FUZZ_CHECK(nextSlotLine(o, 0, 80).size() <= 80);
  }
}

}  // namespace
}  // namespace vivo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  std::string text(reinterpret_cast<const char*>(data), size);
  ScheduleRead read = parseSchedule(text, "F.TOML");
  checkErrors(read.errors, text);
  for (const FaxStation& station : read.schedule.stations) {
    FUZZ_CHECK(!station.call.empty());
    checkSlots(station);
  }
  std::vector<ScheduleError> errors;
  std::vector<Wanted> wanted = parseFollow(text, "F.TOML", read.schedule, errors);
  checkErrors(errors, text);
  for (const Wanted& w : wanted) FUZZ_CHECK(read.schedule.station(w.call) != nullptr);
  return 0;
}
