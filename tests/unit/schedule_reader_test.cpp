/*
 * Feeds schedule texts to parseSchedule, and a list of wanted charts to parseFollow, then compares
 * both what was kept and what was reported. Most cases go through withEntry, which puts one entry
 * at a known line and column of an otherwise good station, so the place in each error can be
 * checked exactly. slotTimes and errorTexts turn the result into plain strings for that
 * comparison. The rule under test is that a bad entry costs only itself, while a text that is not
 * TOML costs the whole file. The follow list is read against a schedule parsed beforehand, since
 * its stations and frequencies are looked up there.
 */
#include "schedule/schedule_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vivo {
namespace {

// A station with one slot before the entry under test (line 8) and one after it, so each
// case shows that the entries around a bad one are still used.
std::string withEntry(const std::string& entry) {
  return "[[station]]\n"
         "call = \"NMF\"\n"
         "place = \"Boston, Massachusetts, U.S.A.\"\n"
         "frequencies_khz = [4235, 6340.5, 9110]\n"
         "areas = [ { id = \"1\", lat = [\"28N\", \"52N\"], lon = [\"85W\", \"45W\"] } ]\n"
         "slots = [\n"
         "  { time = \"0325\", contents = \"SURFACE ANALYSIS\", valid = \"00\", area = \"1\" },\n"
         "  " +
         entry +
         ",\n"
         "  { time = \"0500\", contents = \"LAST\" },\n"
         "]\n";
}

// Lists the start times in the order the slots are held. An entry for 2355 comes out between 0325
// and 0500, which shows that the reader keeps the order of the file and does not sort.
std::string slotTimes(const Schedule& schedule) {
  std::string times;
  for (const FaxStation& s : schedule.stations)
    for (const Slot& slot : s.slots) times += (times.empty() ? "" : " ") + hhmm(slot.startMinute);
  return times;
}

// Joins the errors with line ends and gives an empty string when there are none, so one comparison
// checks their number, order and wording.
std::string errorTexts(const ScheduleRead& read) {
  std::string text;
  for (const ScheduleError& e : read.errors) text += (text.empty() ? "" : "\n") + e.text();
  return text;
}

// The column tells what is at fault: the value when it is bad, the key when it is unknown, the
// opening brace when something is lacking or the slot is a repeat. In a list it is the bad
// element, as with \"MONDAY\" in column 51. Two slots may share a time if their frequencies
// differ, so the second 0325 on 12750 kHz is kept and the one without its own frequencies is
// refused.
TEST(ScheduleReader, EachEntryIsUsedOrReportedWithItsPlace) {
  struct Case {
    const char* entry;
    const char* error;  // empty: the entry is good
    const char* times;  // the slots kept
  } cases[] = {
      {R"({ time = "2355", minutes = 10, contents = "ACROSS MIDNIGHT" })", "", "0325 2355 0500"},
      {R"({ time = "0000", contents = "MIDNIGHT", days = ["MON", "THU"] })", "", "0325 0000 0500"},
      {R"({ time = "0325", contents = "OTHER BROADCAST", frequencies_khz = [12750] })", "",
       "0325 0325 0500"},
      {R"({ time = "2400", contents = "X" })", "s.toml:8:12: time \"2400\" is past 2359",
       "0325 0500"},
      {R"({ time = "0360", contents = "X" })", "s.toml:8:12: time \"0360\" is past 2359",
       "0325 0500"},
      {R"({ time = "325", contents = "X" })", "s.toml:8:12: time \"325\" is not four digits HHMM",
       "0325 0500"},
      {R"({ time = 325, contents = "X" })", "s.toml:8:12: time must be a string \"HHMM\"",
       "0325 0500"},
      {R"({ time = "0325", contents = "AGAIN" })",
       "s.toml:8:3: a second slot of NMF at 0325 on the same frequencies (the first is on line 7)",
       "0325 0500"},
      {R"({ time = "0400", contents = "X", area = "9" })", "s.toml:8:43: unknown area \"9\" of NMF",
       "0325 0500"},
      {R"({ time = "0400" })", "s.toml:8:3: slot of NMF at 0400 without contents", "0325 0500"},
      {R"({ contents = "X" })", "s.toml:8:3: slot of NMF without time", "0325 0500"},
      {R"({ time = "0400", contnets = "X" })", "s.toml:8:20: unknown key \"contnets\" in a slot",
       "0325 0500"},
      {R"({ time = "0400", contents = "X", valid = "25" })",
       "s.toml:8:44: valid \"25\" is no hour \"00\"..\"23\"", "0325 0500"},
      {R"({ time = "0400", contents = "X", minutes = 0 })",
       "s.toml:8:46: minutes must be a whole number from 1 to 120", "0325 0500"},
      {R"({ time = "0400", contents = "X", days = ["MON", "MONDAY"] })",
       "s.toml:8:51: days: \"MONDAY\" is no day (MON TUE WED THU FRI SAT SUN)", "0325 0500"},
      {R"({ time = "0400", contents = "X", frequencies_khz = [-5] })",
       "s.toml:8:55: a frequency must be above 0 and at most 30000 kHz", "0325 0500"},
  };
  // Both halves are checked for every entry: a refused one must leave 0325 and 0500 in place, and
  // a good one must add no error.
  for (const Case& c : cases) {
    ScheduleRead read = parseSchedule(withEntry(c.entry), "s.toml");
    EXPECT_EQ(errorTexts(read), c.error) << c.entry;
    EXPECT_EQ(slotTimes(read.schedule), c.times) << c.entry;
  }
}

// A file that is no TOML at all gives no entries, and says where reading stopped.
TEST(ScheduleReader, AFileThatIsNoTomlSaysWhereItStops) {
  struct Case {
    std::string entry;
    const char* error;
  } cases[] = {
      {"{ time = \"0400\", contents = \"CAF\xff\" }",
       "s.toml:8:34: Encountered invalid utf-8 sequence"},
      {"{ time = \"0400\", contents = \"NO END }", "s.toml:8:"},
      {"{ time = \"0400\" contents = \"X\" }", "s.toml:8:"},
  };
  for (const Case& c : cases) {
    ScheduleRead read = parseSchedule(withEntry(c.entry), "s.toml");
    // A syntax error is reported once, and the next line reads errors[0], so the test stops here
    // if there is none.
    ASSERT_EQ(read.errors.size(), 1u) << c.entry;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the expected place. For two of the cases the wording after the line number
    // is left open.
    EXPECT_EQ(read.errors[0].text().rfind(c.error, 0), 0u) << read.errors[0].text();
    EXPECT_TRUE(read.schedule.stations.empty());
  }
}

// Faults outside the slots cost as little as possible. A station without a call and a second NMG
// are dropped whole, but a bad latitude drops just that area and leaves its station in use.
TEST(ScheduleReader, StationsAndAreasAreCheckedToo) {
  std::string text =
      "[[station]]\n"
      "place = \"Nowhere\"\n"
      "frequencies_khz = [4235]\n"
      "[[station]]\n"
      "call = \"NMG\"\n"
      "frequencies_khz = [4317.9, 8503.9]\n"
      "areas = [ { id = \"1\", lat = [\"28X\", \"52N\"], lon = [\"85W\", \"45W\"] },\n"
      "          { id = \"2\", lat = [\"10S\", \"5N\"], lon = [\"135E\", \"115W\"] } ]\n"
      "slots = [ { time = \"0000\", contents = \"A\", area = \"2\" } ]\n"
      "[[station]]\n"
      "call = \"NMG\"\n"
      "frequencies_khz = [4317.9]\n";
  ScheduleRead read = parseSchedule(text, "s.toml");
  EXPECT_EQ(errorTexts(read),
            "s.toml:1:1: station without call\n"
            "s.toml:7:30: latitude \"28X\" is not like \"28N\" or \"10S\"\n"
            "s.toml:10:1: a second station NMG");
  ASSERT_EQ(read.schedule.stations.size(), 1u);
  const FaxStation& nmg = read.schedule.stations[0];
  // Frequencies are written in kHz and held in whole Hz: 4317.9 becomes 4317900.
  EXPECT_EQ(nmg.frequencies, (std::vector<Hertz>{4317900, 8503900}));
  ASSERT_EQ(nmg.areas.size(), 1u);
  // South and west are negative, so 10S is -10 and 115W is -115. This area crosses the 180th
  // meridian, and its west edge of 135 stays greater than its east edge of -115; code that uses
  // the bounds cannot assume west is the smaller.
  const AreaBounds& b = *nmg.areas[0].bounds;
  EXPECT_EQ(b.south, -10);
  EXPECT_EQ(b.north, 5);
  EXPECT_EQ(b.west, 135);
  EXPECT_EQ(b.east, -115);
  // A slot holds the position of its area among the areas kept, not the id. Area \"2\" is at 0
  // here because area \"1\" was refused.
  EXPECT_EQ(nmg.slots.at(0).area, 0u);
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// that.
std::string readSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example schedule the project installs reads without a single error, with every
// station and the slots of the published facts it was made from.
TEST(ScheduleReader, TheShippedScheduleReadsWhole) {
  std::string text = readSource(VIVOGRAPH_SOURCE_DIR "/data/SCHEDULE.TOML");
  ASSERT_FALSE(text.empty());
  ScheduleRead read = parseSchedule(text, "SCHEDULE.TOML");
  EXPECT_EQ(errorTexts(read), "");
  std::string calls;
  std::size_t slots = 0;
  for (const FaxStation& s : read.schedule.stations) {
    calls += s.call + " ";
    slots += s.slots.size();
  }
  // The calls come in the order of the file, each followed by a blank, hence the blank at the end.
  EXPECT_EQ(calls, "NOJ NMG NMF KVM70 DDH GYA ");
  EXPECT_EQ(slots, 474u);  // 481 published, 7 of them a second slot at the same time
  const FaxStation* nmf = read.schedule.station("NMF");
  ASSERT_NE(nmf, nullptr);
  EXPECT_EQ(nmf->place, "Boston, Massachusetts, U.S.A.");
  EXPECT_EQ(nmf->frequencies, (std::vector<Hertz>{4235000, 6340500, 9110000, 12750000}));
}

// Entries that fail are left out of the result and their errors added to the vector passed in. The
// frequency must be one of the station's: withEntry gives NMF 4235, 6340.5 and 9110 kHz, so 12750
// is refused here.
TEST(FollowReader, WantedChartsNameAStationAndATimeOrContents) {
  ScheduleRead read = parseSchedule(withEntry(R"({ time = "0400", contents = "X" })"), "s.toml");
  std::vector<ScheduleError> errors;
  std::vector<Wanted> wanted = parseFollow(
      "follow = [\n"
      "  { station = \"NMF\", time = \"0325\", frequency_khz = 6340.5 },\n"
      "  { station = \"NMF\", contents = \"surface\" },\n"
      "  { station = \"XXX\", time = \"0325\" },\n"
      "  { station = \"NMF\" },\n"
      "  { station = \"NMF\", time = \"0325\", frequency_khz = 12750 },\n"
      "]\n",
      "f.toml", read.schedule, errors);
  ASSERT_EQ(wanted.size(), 2u);
  // 0325 is held as minutes after midnight: 3 * 60 + 25 = 205.
  EXPECT_EQ(wanted[0].startMinute, 205);
  EXPECT_EQ(wanted[0].frequency, 6340500);
  EXPECT_EQ(wanted[1].contents, "surface");
  std::string text;
  for (const ScheduleError& e : errors) text += e.text() + "\n";
  EXPECT_EQ(text,
            "f.toml:4:15: unknown station \"XXX\"\n"
            "f.toml:5:3: wanted chart of NMF without time or contents\n"
            "f.toml:6:53: frequency is not one of NMF's frequencies\n");
}

}  // namespace
}  // namespace vivo
