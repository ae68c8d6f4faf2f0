// Receptions that know the schedule (--station) and follow it with a radio (--rig,
// --follow), on the in-memory machine with its wall clock set to the broadcasts' times.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/memory/memory_rig.h"
#include "scenario/receive_fixture.h"
#include "schedule/follower.h"
#include "schedule/schedule_reader.h"
#include "support/png_reader.h"

namespace vivo::testing {
namespace {

Schedule shippedSchedule() {
  std::ifstream in(VIVOGRAPH_SOURCE_DIR "/data/SCHEDULE.TOML", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return parseSchedule(text.str(), "SCHEDULE.TOML").schedule;
}

std::int64_t utcMs(int hour, int minute, int second) {
  return utcSeconds({2026, 12, 21}, hour, minute, second) * 1000;
}

class ReceiveSchedule : public ReceiveTest {
 public:
  ReceiveSchedule() {
    air.schedule = shippedSchedule();
    s.run.receiver.air = &air;
  }
  // The wall clock such that the virtual time `atMs` is the UTC moment `utc`.
  void clockAt(std::int64_t atMs, std::int64_t utc) { s.machine.clock_.setUtcMs(utc - atMs); }

  OnTheAir air;
};

// One more run of the program inside a test, for a table of cases.
struct OneRun : ReceiveSchedule {
  void TestBody() override {}
  using ReceiveTest::deliverEach;
  using ReceiveTest::line;
  using ReceiveTest::s;
  using ReceiveTest::startReception;
};

// The first line of a picture comes 50 s after the slot's time 0325: the picture is NMF's
// 0325 chart, in its sidecar, its PNG's text and the progress line; the next picture, in
// no slot, is unscheduled.
TEST_F(ReceiveSchedule, EveryPictureIsNamedInItsSidecarPngAndProgress) {
  air.calls = {"NMF"};
  s.run.receiver.choices.setPngBesidePictures(true);
  startReception("F3", "WX", "Y", "Y");
  // The reception's port opens at 6000; its first line comes 2000 later.
  clockAt(SetUpOpenMs + 2000, utcMs(3, 25, 50));
  Bytes a = line(10), b = line(11), c = line(12);
  deliverEach(2000, {a, b, ResetCodes});
  // 0331:30, between the slots 0325 and 0338.
  deliverEach(2000 + 340000, {c});
  s.keyboard().press("F10", SetUpOpenMs + 2000 + 341000);
  s.runProgram();

  const char* caption = "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z";
  std::string json = s.files().contents("WX.json");
  EXPECT_NE(json.find(std::string("\"caption\": \"") + caption + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"start_utc\": \"2026-12-21T03:25:50Z\",\n  \"end_utc\": "
                      "\"2026-12-21T03:25:50Z\",\n  \"lines\": 2,\n  \"complete\": true,\n"
                      "  \"source\": \"WX.PCC\""),
            std::string::npos)
      << json;
  DecodedPng png = decodePng(s.files().contents("WX.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.texts["Title"], caption);
  EXPECT_EQ(png.texts["Description"],
            std::string(caption) +
                ". NMF, Boston, Massachusetts, U.S.A., slot 0325 UTC of 2026-12-21, area 2 "
                "(18N-65N, 45W-10E).");
  std::string second = s.files().contents("WX1.json");
  EXPECT_NE(second.find("\"caption\": \"unscheduled\""), std::string::npos) << second;
  EXPECT_NE(second.find("\"complete\": false"), std::string::npos) << second;
  // The picture file itself is what it always was.
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + a + b);

  bool named = false, next = false;
  for (const std::string& p : s.machine.display_.progressHistory()) {
    if (p == std::string("VIVOGRAPH - receiving WX.PCC - line 2 - 0:01 - ") + caption) named = true;
    if (p.find("receiving WX1.PCC - waiting for a picture - nothing received for 5:09 - NEXT "
               "0338Z NMF SURFACE ANALYSIS (PART 2 NW ATLANTIC) IN 7 MIN") != std::string::npos)
      next = true;
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(next);
  if (!named || !next)
    for (const std::string& p : s.machine.display_.progressHistory()) ADD_FAILURE() << p;
}

// Without --station nothing new is written: the files and the progress are as before.
TEST_F(ReceiveSchedule, WithoutStationsNothingIsNamed) {
  startReception("F1", "WX", "N", "Y");
  clockAt(SetUpOpenMs + 2000, utcMs(3, 25, 50));
  deliverEach(2000, {line(1), ResetCodes});
  s.runProgram();
  EXPECT_EQ(s.files().names(), (std::vector<std::string>{"FAXCFG.DAT", "WX.PCC"}));
  for (const std::string& p : s.machine.display_.progressHistory())
    EXPECT_EQ(p.find("NMF"), std::string::npos) << p;
}

// Two wanted slots, 0325 on 9110 kHz and 0338 on 6340.5 kHz: the radio is tuned a minute
// before each, to the frequency minus 1.9 kHz; a radio that fails at the first is
// reported and tried again at the second, while the reception goes on.
TEST_F(ReceiveSchedule, TheRadioIsTunedAMinuteBeforeEachWantedSlot) {
  struct Case {
    int failures;
    std::vector<std::int64_t> tunedAt;
    std::vector<std::int64_t> dials;
    const char* firstReport;
  } cases[] = {
      {0,
       {utcMs(3, 24, 0), utcMs(3, 37, 0)},
       {9108100, 6338600},
       "0324Z TUNED TO 9108.1 KHZ USB FOR NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), "
       "VALID 00Z ON 9110 KHZ"},
      {1,
       {utcMs(3, 37, 0)},
       {6338600},
       "CANNOT TUNE THE RADIO 1 TO 9108.1 KHZ USB: NO ANSWER IN TIME. TRIED AGAIN AT THE NEXT "
       "SLOT"},
  };
  for (const Case& c : cases) {
    OneRun t;
    t.air.calls = {"NMF"};
    t.air.follow = {{"NMF", 205, "", 9110000, {}}, {"NMF", {}, "PART 2", 6340500, {}}};
    memory::MemoryRig rig(t.s.machine.clock());
    rig.failNext(c.failures);
    t.air.rig = &rig;
    std::vector<std::string> reports;
    Follower follower(t.air, [&](const std::string& line) { reports.push_back(line); });
    t.s.run.receiver.follower = &follower;
    t.startReception("F1", "WX", "Y", "Y");
    // The reception starts at 0320 and waits; a picture comes at 0338:50 on 6340.5 kHz.
    t.clockAt(SetUpOpenMs, utcMs(3, 20, 0));
    std::int64_t picture = utcMs(3, 38, 50) - utcMs(3, 20, 0);
    t.deliverEach(picture, {t.line(1), ResetCodes});
    t.s.keyboard().press("F10", SetUpOpenMs + picture + 2000);
    t.s.runProgram();

    std::vector<std::int64_t> at, dials;
    for (const auto& tuning : rig.tunings()) {
      at.push_back(tuning.atUtcMs);
      dials.push_back(tuning.dialHertz);
    }
    EXPECT_EQ(at, c.tunedAt) << c.failures;
    EXPECT_EQ(dials, c.dials) << c.failures;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], c.firstReport);
    EXPECT_EQ(t.s.files().contents("WX.json").find("\"caption\": \"NMF 0338 SURFACE ANALYSIS "
                                                   "(PART 2 NW ATLANTIC), VALID 00Z\""),
              4u);
    EXPECT_NE(t.s.files().contents("WX.json").find("\"frequency_khz\": 6340.5"), std::string::npos);
  }
}

// A wanted slot on another frequency that comes while a picture is still coming in is
// passed over and said; the picture goes on undisturbed.
TEST_F(ReceiveSchedule, AWantedSlotDuringAPictureOnAnotherFrequencyIsPassedOver) {
  air.calls = {"NMF"};
  air.follow = {{"NMF", 205, "", 9110000, {}}, {"NMF", 218, "", 6340500, {}}};
  memory::MemoryRig rig(s.machine.clock());
  air.rig = &rig;
  std::vector<std::string> reports;
  Follower follower(air, [&](const std::string& line) { reports.push_back(line); });
  s.run.receiver.follower = &follower;
  startReception("F1", "WX", "Y", "Y");
  clockAt(SetUpOpenMs, utcMs(3, 20, 0));
  // A long picture from 0325:50 to past 0337: a line every 30 s.
  std::int64_t first = utcMs(3, 25, 50) - utcMs(3, 20, 0);
  for (int i = 0; i < 26; ++i) deliver(first + i * 30000, line(static_cast<std::size_t>(i)));
  deliver(first + 26 * 30000, ResetCodes);
  s.keyboard().press("F10", SetUpOpenMs + first + 26 * 30000 + 1000);
  s.runProgram();
  ASSERT_EQ(rig.tunings().size(), 1u);
  EXPECT_EQ(rig.tunings()[0].dialHertz, 9108100);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1],
            "SKIPPED NMF 0338 SURFACE ANALYSIS (PART 2 NW ATLANTIC), VALID 00Z ON 6340.5 KHZ: A "
            "PICTURE IS STILL COMING IN");
  EXPECT_EQ(s.files().contents("WX.PCC").size(), header().size() + 26 * line(0).size());
}

}  // namespace
}  // namespace vivo::testing
