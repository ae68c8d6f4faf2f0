// Naming a received picture by the slot it was sent in, against the shipped schedule.

#include "schedule/schedule_match.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "schedule/picture_caption.h"
#include "schedule/schedule_reader.h"

namespace vivo {
namespace {

// Reads and parses the schedule kept in the source tree. The check is an EXPECT because a gtest
// ASSERT can stand only in a function that returns nothing, so a schedule with errors is reported
// and the test goes on with the entries that were read.
Schedule shipped() {
  std::ifstream in(VIVOGRAPH_SOURCE_DIR "/data/SCHEDULE.TOML", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ScheduleRead read = parseSchedule(text.str(), "SCHEDULE.TOML");
  EXPECT_TRUE(read.errors.empty());
  return read.schedule;
}

// Monday 2026-12-21, at a time of day.
UtcSeconds monday(int hour, int minute, int second) {
  return utcSeconds({2026, 12, 21}, hour, minute, second);
}

// Matches a picture against the stations called and joins the slot's caption to the slot's start
// time, or gives Unscheduled when no slot fits. The start is needed because a caption holds just
// the time of day: a picture begun at 23:59:20 on the 21st must get the 0000 slot of the 22nd, and
// only the date shows that.
std::string captionAt(const Schedule& schedule, const std::vector<std::string>& calls,
                      UtcSeconds begin, std::optional<Hertz> frequency = std::nullopt) {
  std::optional<Occurrence> slot = matchPicture(chosenStations(schedule, calls), begin, frequency);
  return slot ? caption(*slot) + " " + isoUtc(slot->start) : Unscheduled;
}

// The cases pin the window around a slot. A start 300 s after the slot's time still belongs to it
// (03:30:00 for 0325), and one 90 s before does too (03:36:30 for 0338). 03:31:30 lies 390 s from
// both slots and belongs to neither, so widening either side of the window can break that case.
TEST(PictureMatch, APictureIsNamedByTheSlotItBeganIn) {
  Schedule schedule = shipped();
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    UtcSeconds begin;
    // When set, the slot itself must be sent on this frequency. NMF's 0325 slot is sent on 4235,
    // 6340.5 and 9110 kHz, so 12750000 Hz finds nothing although the station has that frequency
    // for other slots.
    std::optional<Hertz> frequency;
    const char* expected;
  } cases[] = {
      {"on the slot, after the phasing",
       {"NMF"},
       monday(3, 25, 50),
       {},
       "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z 2026-12-21T03:25:00Z"},
      {"50 s before the slot's time",
       {"NMF"},
       monday(3, 24, 10),
       {},
       "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z 2026-12-21T03:25:00Z"},
      {"3 min late",
       {"NMF"},
       monday(3, 28, 0),
       {},
       "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z 2026-12-21T03:25:00Z"},
      {"5 min late, the last moment",
       {"NMF"},
       monday(3, 30, 0),
       {},
       "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z 2026-12-21T03:25:00Z"},
      {"between two slots", {"NMF"}, monday(3, 31, 30), {}, "unscheduled"},
      {"early for the next slot",
       {"NMF"},
       monday(3, 36, 30),
       {},
       "NMF 0338 SURFACE ANALYSIS (PART 2 NW ATLANTIC), VALID 00Z 2026-12-21T03:38:00Z"},
      {"a slot without a valid time",
       {"NMF"},
       monday(2, 44, 0),
       {},
       "NMF 0243 BROADCAST SCHEDULE (PART 1) 2026-12-21T02:43:00Z"},
      {"a word for the valid time",
       {"NMF"},
       monday(4, 39, 0),
       {},
       "NMF 0438 ICE CHARTS, VALID LATEST 2026-12-21T04:38:00Z"},
      {"another station's slot", {"NMG"}, monday(3, 25, 50), {}, "unscheduled"},
      {"the nearest of two stations",
       {"NMG", "NMF"},
       monday(3, 25, 50),
       {},
       "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z 2026-12-21T03:25:00Z"},
      {"across midnight: early for the next day's first slot",
       {"GYA"},
       monday(23, 59, 20),
       {},
       "GYA 0000 SFC ANALYSIS, VALID 18Z 2026-12-22T00:00:00Z"},
      {"across midnight: late for it",
       {"GYA"},
       monday(0, 3, 0),
       {},
       "GYA 0000 SFC ANALYSIS, VALID 18Z 2026-12-21T00:00:00Z"},
      {"late for the day's last slot, after midnight",
       {"NMF"},
       utcSeconds({2026, 12, 22}, 0, 0, 0),
       {},
       "unscheduled"},
      {"two broadcasts at one time: the frequency decides",
       {"GYA"},
       monday(21, 36, 50),
       Hertz{4610000},
       "GYA 2136 ANPS PROGNOSIS T+120, VALID 00Z 2026-12-21T21:36:00Z"},
      {"two broadcasts at one time: the other frequency",
       {"GYA"},
       monday(21, 36, 50),
       Hertz{2618500},
       "GYA 2136 ANPS PROGNOSIS T+24, VALID 18Z 2026-12-21T21:36:00Z"},
      {"a frequency the slot is not sent on",
       {"NMF"},
       monday(3, 25, 50),
       Hertz{12750000},
       "unscheduled"},
  };
  // Each case is reported by its `what` and does not stop the loop, so one run shows every case
  // that differs.
  for (const Case& c : cases)
    EXPECT_EQ(captionAt(schedule, c.calls, c.begin, c.frequency), c.expected) << c.what;
}

// A slot sent on Sundays only, at 2358: a picture that begins after midnight belongs to
// it on Monday morning (the slot began on Sunday), and to nothing on Tuesday morning.
TEST(PictureMatch, ASlotOfSomeDaysOnlyReachesAcrossTheEndOfItsDay) {
  // The slot's day is the day it starts on, not the day the picture begins. The text has one
  // station and one slot, so a wrong match cannot come from a neighbouring entry.
  ScheduleRead read = parseSchedule(
      "[[station]]\ncall = \"DDH\"\nfrequencies_khz = [3855]\n"
      "slots = [ { time = \"2358\", contents = \"SUNDAY CHART\", days = [\"SUN\"] } ]\n",
      "s.toml");
  ASSERT_TRUE(read.errors.empty());
  // The 20th and 27th of December 2026 are Sundays. 00:00:30 on Monday is 150 s after Sunday's
  // 2358 and matches. 00:00:30 on Tuesday is just as close to a 2358 on Monday, but the slot is
  // not sent that day.
  struct Case {
    UtcSeconds begin;
    const char* expected;
  } cases[] = {
      {monday(0, 0, 30), "DDH 2358 SUNDAY CHART 2026-12-20T23:58:00Z"},
      {utcSeconds({2026, 12, 20}, 23, 58, 50), "DDH 2358 SUNDAY CHART 2026-12-20T23:58:00Z"},
      {utcSeconds({2026, 12, 22}, 0, 0, 30), "unscheduled"},
      {utcSeconds({2026, 12, 27}, 23, 57, 0), "DDH 2358 SUNDAY CHART 2026-12-27T23:58:00Z"},
  };
  // The list of calls is empty, and the schedule's one station is still matched: naming no station
  // does not mean choosing none.
  for (const Case& c : cases)
    EXPECT_EQ(captionAt(read.schedule, {}, c.begin), c.expected) << isoUtc(c.begin);
}

// The dates sit where calendar arithmetic tends to slip: the epoch, the day before it, a leap day,
// the day after February in 2000 (a leap year) and in 2100 (not one).
TEST(ScheduleTime, TheCalendarHoldsAcrossYearsAndLeapDays) {
  struct Case {
    UtcDate date;
    int weekday;  // 0 Monday
    const char* iso;
  } cases[] = {
      {{1970, 1, 1}, 3, "1970-01-01T00:00:00Z"},   {{2024, 2, 29}, 3, "2024-02-29T00:00:00Z"},
      {{2026, 12, 21}, 0, "2026-12-21T00:00:00Z"}, {{2000, 3, 1}, 2, "2000-03-01T00:00:00Z"},
      {{1969, 12, 31}, 2, "1969-12-31T00:00:00Z"}, {{2100, 3, 1}, 0, "2100-03-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    UtcSeconds t = utcSeconds(c.date, 0, 0);
    EXPECT_EQ(isoUtc(t), c.iso);
    EXPECT_EQ(weekdayOfDay(dayOf(t)), c.weekday) << c.iso;
    // The last second of a day must still fall on that day. For 1969-12-31 this compares -1 with
    // -86400, so the division by 86400 has to round down; rounding towards zero would put -1 on
    // the day of the epoch.
    EXPECT_EQ(dayOf(t + 86399), dayOf(t)) << c.iso;
  }
}

// The wait is given in whole minutes: from 03:33:10 to 03:38:00 is 4 min 50 s, shown as 5. From an
// hour up, hours are split off, and the search runs on into the next day, as from 22:40 to 0233, 3
// h 53 min later.
TEST(NextSlot, TheLineSaysWhatComesAndWhen) {
  Schedule schedule = shipped();
  std::vector<const FaxStation*> nmf = chosenStations(schedule, {"NMF"});
  struct Case {
    UtcSeconds now;
    // The room for the line in characters. The full 0338 line has 61, so at 40 the part in
    // brackets is left out, and what remains is exactly 40 long.
    std::size_t width;
    const char* expected;
  } cases[] = {
      {monday(3, 33, 10), 80, "NEXT 0338Z NMF SURFACE ANALYSIS (PART 2 NW ATLANTIC) IN 5 MIN"},
      {monday(3, 34, 0), 80, "NEXT 0338Z NMF SURFACE ANALYSIS (PART 2 NW ATLANTIC) IN 4 MIN"},
      {monday(3, 34, 0), 40, "NEXT 0338Z NMF SURFACE ANALYSIS IN 4 MIN"},
      {monday(10, 40, 0), 80, "NEXT 1405Z NMF BROADCAST SCHEDULE (PART 1) IN 3 H 25 MIN"},
      {monday(22, 40, 0), 80, "NEXT 0233Z NMF PRELIMINARY SURFACE ANALYSIS IN 3 H 53 MIN"},
  };
  for (const Case& c : cases) {
    std::optional<Occurrence> next = nextOccurrence(nmf, c.now);
    // The optional is dereferenced on the next line, so the test has to stop here when no slot was
    // found.
    ASSERT_TRUE(next);
    EXPECT_EQ(nextSlotLine(*next, c.now, c.width), c.expected);
  }
}

// The whole text is compared, so the order of the keys, the spacing and the form of the numbers
// all count for whoever reads these files. Frequencies are held in Hz and written in kHz, with a
// fraction only where there is one: 6340500 becomes 6340.5 and 9110000 becomes 9110.
TEST(Sidecar, HoldsTheSlotTheAreaAndHowThePictureEnded) {
  Schedule schedule = shipped();
  PictureRecord record;
  record.pictureFile = "WX1.PCC";
  record.slot = matchPicture(chosenStations(schedule, {"NMF"}), monday(3, 25, 50));
  record.frequency = 9110000;
  record.start = monday(3, 25, 50);
  record.end = monday(3, 35, 2);
  record.lines = 1104;
  record.complete = true;
  EXPECT_EQ(sidecarJson(record),
            "{\n"
            "  \"caption\": \"NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z\",\n"
            "  \"station\": {\"call\": \"NMF\", \"place\": \"Boston, Massachusetts, U.S.A.\"},\n"
            "  \"slot\": {\"time\": \"0325\", \"date\": \"2026-12-21\", \"minutes\": null, "
            "\"contents\": \"SURFACE ANALYSIS (PART 1 NE ATLANTIC)\", \"valid\": \"00\", "
            "\"days\": [\"MON\", \"TUE\", \"WED\", \"THU\", \"FRI\", \"SAT\", \"SUN\"], "
            "\"frequencies_khz\": [4235, 6340.5, 9110]},\n"
            "  \"frequency_khz\": 9110,\n"
            "  \"area\": {\"id\": \"2\", \"bounds\": {\"south\": 18, \"north\": 65, \"west\": -45, "
            "\"east\": 10, \"as_written\": [\"18N\", \"65N\", \"45W\", \"10E\"]}},\n"
            "  \"start_utc\": \"2026-12-21T03:25:50Z\",\n"
            "  \"end_utc\": \"2026-12-21T03:35:02Z\",\n"
            "  \"lines\": 1104,\n"
            "  \"complete\": true,\n"
            "  \"source\": \"WX1.PCC\"\n"
            "}\n");
  // Only the file name is set, so this record shows what is written when the slot and the
  // frequency are unknown: null under each key, with no key left out.
  PictureRecord unscheduled;
  unscheduled.pictureFile = "dir/A\"B.PCC";
  // The ending is replaced and the folder kept; a name without an ending gets one added.
  EXPECT_EQ(sidecarNameFor(unscheduled.pictureFile), "dir/A\"B.json");
  EXPECT_EQ(sidecarNameFor("WX"), "WX.json");
  std::string json = sidecarJson(unscheduled);
  EXPECT_NE(json.find("\"caption\": \"unscheduled\",\n  \"station\": null,\n  \"slot\": null,\n"
                      "  \"frequency_khz\": null,\n  \"area\": null,"),
            std::string::npos)
      << json;
  // The quote in the file name is escaped inside the JSON text, while the sidecar's own name above
  // keeps it as it is.
  EXPECT_NE(json.find("\"complete\": false,\n  \"source\": \"dir/A\\\"B.PCC\"\n}"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace vivo
