// `vivograph schedule`: what is on the air next, across midnight and the end of the day of
// a slot sent on some days only, with the schedule file it finds.

#include "commands/schedule_command.h"

#include <gtest/gtest.h>

#include "commands/on_the_air_setup.h"
#include "platform/posix/posix_files.h"
#include "platform/temp_dir.h"
#include "schedule/schedule_time.h"

namespace vivo::testing {
namespace {

// Runs the schedule command and the on-the-air set-up on small TOML files in a temporary folder,
// and compares status, text and the resulting calls with what is expected. The command tests go
// through run(), which hands scheduleCommand a fixed time and a fixed local offset, so the
// machine's clock plays no part. The set-up test calls setUpOnTheAir directly with launcher
// options. All three tests share this schedule, whose 2400 slot is refused while the slots around
// it still count.
const char* const TestSchedule =
    "[[station]]\n"
    "call = \"NMF\"\n"
    "frequencies_khz = [4235, 6340.5]\n"
    "slots = [\n"
    "  { time = \"2350\", contents = \"SURFACE ANALYSIS\", valid = \"18\" },\n"
    "  { time = \"0005\", contents = \"MONDAY CHART\", days = [\"MON\"], frequencies_khz = [4235] "
    "},\n"
    "  { time = \"0010\", contents = \"ICE CHARTS\", valid = \"LATEST\" },\n"
    "  { time = \"2400\", contents = \"BAD\" },\n"
    "]\n"
    "[[station]]\n"
    "call = \"GYA\"\n"
    "frequencies_khz = [2618.5]\n"
    "slots = [ { time = \"0000\", contents = \"SFC ANALYSIS\", valid = \"18\" } ]\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A call builds its own files, clock and output, so the runs of one test share only the folder.
// The installed schedule's path is passed whether or not INSTALLED.TOML is there; the first test
// never puts it.
Outcome run(const TempDir& dir, const std::vector<std::string>& args, UtcSeconds now) {
  PosixFiles files(dir.path);
  Outcome r;
  // Both sinks append to r by reference, so text written in several pieces is gathered whole, and
  // r must outlive output.
  CommandOutput output{[&](std::string_view t) { r.out += t; },
                       [&](std::string_view t) { r.err += t; }};
  // Local time five hours behind UTC.
  ScheduleCommandClock clock{now, [](std::int64_t) { return std::make_pair(-5 * 3600, "EST"); }};
  r.status = scheduleCommand(args, files, clock, dir.file("INSTALLED.TOML"), output);
  return r;
}

// Sunday 2026-12-20 23:45 UTC: the Monday slot at 0005 comes (Monday in UTC), on a
// Saturday evening it does not.
TEST(ScheduleCommand, ListsWhatComesNextAcrossMidnightInUtcAndLocalTime) {
  TempDir dir;
  dir.put("SCHEDULE.TOML", TestSchedule);
  // The 30 seconds count: the 2350 slot is 4 min 30 s away and is listed as 5 min, while the
  // heading shows 23:45 without them.
  UtcSeconds sunday = utcSeconds({2026, 12, 20}, 23, 45, 30);
  Outcome r = run(dir, {"--hours", "1"}, sunday);
  EXPECT_EQ(r.status, 0);
  // Rows are ordered by time, not by station: GYA at 0000 stands between NMF's slots. 0005Z on
  // Monday is still Sunday 19:05 five hours behind, so the slot's day must be judged in UTC for it
  // to appear. That slot's own frequency list replaces the station's two.
  EXPECT_EQ(
      r.out,
      "On the air in the next 1 h, from 2026-12-20T23:45Z (SCHEDULE.TOML):\n"
      "UTC    LOCAL EST  CALL   STARTS        CONTENTS\n"
      "2350Z  Sun 18:50  NMF    in 5 min      SURFACE ANALYSIS, VALID 18Z  (4235 6340.5 kHz)\n"
      "0000Z  Sun 19:00  GYA    in 15 min     SFC ANALYSIS, VALID 18Z  (2618.5 kHz)\n"
      "0005Z  Sun 19:05  NMF    in 20 min     MONDAY CHART  (4235 kHz)\n"
      "0010Z  Sun 19:10  NMF    in 25 min     ICE CHARTS, VALID LATEST  (4235 6340.5 kHz)\n");
  // The refused slot is the eighth line of the TOML text, and column 12 is the opening quote of
  // its time.
  EXPECT_EQ(r.err, "vivograph: SCHEDULE.TOML:8:12: time \"2400\" is past 2359\n");

  // Taking off 86400 s keeps the time of day, so the hour runs into Sunday and only the day rule
  // drops the Monday slot. --hours=1 tries the joined form of the option as well.
  Outcome saturday = run(dir, {"--station", "NMF", "--hours=1"}, sunday - 86400);
  EXPECT_EQ(saturday.out.find("MONDAY"), std::string::npos) << saturday.out;
  EXPECT_NE(saturday.out.find("ICE CHARTS"), std::string::npos) << saturday.out;
  EXPECT_EQ(saturday.out.find("GYA"), std::string::npos) << saturday.out;
}

TEST(ScheduleCommand, FindsItsScheduleAndRefusesWhatItCannotUse) {
  TempDir dir;
  dir.put("INSTALLED.TOML", TestSchedule);
  dir.put("OTHER.TOML", "[[station]]\ncall = \"DDH\"\nfrequencies_khz = [3855]\n");
  UtcSeconds now = utcSeconds({2026, 12, 21}, 23, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // in standard error
  } cases[] = {
      {{"--station", "NMF"}, 0, "On the air in the next 6 h, from 2026-12-21T23:00Z (", ""},
      {{"--schedule", "OTHER.TOML"},
       0,
       "On the air in the next 6 h, from 2026-12-21T23:00Z (OTHER.TOML)",
       ""},
      {{"--schedule", "NONE.TOML"},
       1,
       "",
       "vivograph schedule: cannot read the schedule NONE.TOML: no such file\n"},
      {{"--station", "XYZ"}, 2, "", "vivograph schedule: no station XYZ in "},
      {{"--hours", "0"},
       2,
       "",
       "vivograph schedule: option '--hours' takes a whole number of hours from 1 to 168, not "
       "'0'\n"},
      {{"--hours"}, 2, "", "vivograph schedule: option '--hours' needs a value\n"},
      {{"--stations", "NMF"}, 2, "", "vivograph schedule: unknown option '--stations'\n"},
  };
  for (const Case& c : cases) {
    Outcome r = run(dir, c.args, now);
    // The message prints args[0], so a case needs at least one argument; the runs without
    // arguments stand after the loop.
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Without SCHEDULE.TOML in the folder the installed schedule is used, with it that one.
  EXPECT_NE(run(dir, {}, now).out.find("INSTALLED.TOML"), std::string::npos);
  // This has to come after the runs above: SCHEDULE.TOML goes before the installed file, and the
  // cases without --schedule would have read it.
  dir.put("SCHEDULE.TOML", "[[station]]\ncall = \"KVM70\"\nfrequencies_khz = [9982.5]\n");
  EXPECT_NE(run(dir, {}, now).out.find("(SCHEDULE.TOML)"), std::string::npos);
}

// The launcher's --station, --rig and --follow: what the run gets, and what stops it.
TEST(OnTheAirSetUp, TheScheduleOptionsBecomeTheRunsSchedule) {
  TempDir dir;
  dir.put("SCHEDULE.TOML", TestSchedule);
  dir.put("WANTED.TOML", "follow = [ { station = \"GYA\", time = \"0000\" } ]\n");
  PosixFiles files(dir.path);
  std::string err;
  CommandOutput output{[](std::string_view) {}, [&](std::string_view t) { err += t; }};
  auto setUp = [&](std::vector<std::string> stations, std::string rig,
                   std::optional<std::string> follow) {
    LauncherOptions o;
    o.stations = std::move(stations);
    o.rig = std::move(rig);
    o.followFile = std::move(follow);
    return setUpOnTheAir(o, files, dir.file("NONE.TOML"), output);
  };
  EXPECT_FALSE(setUp({}, "", {}).air);  // no schedule option: nothing read
  OnTheAirSetUp named = setUp({"NMF"}, "", {});
  ASSERT_TRUE(named.air);
  EXPECT_EQ(named.air->calls, (std::vector<std::string>{"NMF"}));
  EXPECT_FALSE(named.air->rig);
  // err gathers the text of every setUp call, so it is compared before further calls can add to
  // it. One message after two calls also shows that the call without options read no schedule.
  EXPECT_EQ(err, "vivograph: SCHEDULE.TOML:8:12: time \"2400\" is past 2359\n");
  EXPECT_EQ(setUp({"XYZ"}, "", {}).error, "no station XYZ in SCHEDULE.TOML");
  // TestSchedule has no follow list and no follow file is given, so the rig would have nothing to
  // work from.
  EXPECT_EQ(setUp({}, "1", {}).error,
            "'--rig' needs wanted charts: --follow FILE or a [[follow]] list in SCHEDULE.TOML");
  EXPECT_EQ(setUp({}, "1", "NONE.TOML").error, "cannot read the wanted charts NONE.TOML");
  // The followed station's pictures are named too.
  OnTheAirSetUp following = setUp({"NMF"}, "1", "WANTED.TOML");
  ASSERT_TRUE(following.air) << following.error;
  EXPECT_EQ(following.air->calls, (std::vector<std::string>{"NMF", "GYA"}));
  // The set-up owns the rig and air holds a plain pointer to it, so the set-up must live as long
  // as air is used.
  EXPECT_EQ(following.air->rig, following.rig.get());
  EXPECT_EQ(following.air->follow.size(), 1u);
}

}  // namespace
}  // namespace vivo::testing
