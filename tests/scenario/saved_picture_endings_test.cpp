#include <gtest/gtest.h>

#include <functional>

#include "scenario/saved_picture_fixture.h"

namespace vivo::testing::saved_pictures {
namespace {

using Bars = std::vector<std::string>;

Bytes tenLines() {
  return pictureBody(standardMarker(), StandardDots, 10);
}

// Ten lines with the reset codes ESC @ inside the data of the sixth.
Bytes resetCodesInSixthLine() {
  Bytes body = tenLines();
  body.replace(5 * StandardLineLength + 9 + 100, 2, "\x1b\x40");
  return body;
}

// Ten lines with the reset codes ESC @ in place of the sixth line's first bytes, right
// behind the fifth: a whole line stands before them in the buffer when they turn up.
Bytes resetCodesRightAfterFifthLine() {
  Bytes body = tenLines();
  body.replace(5 * StandardLineLength, 2, "\x1b\x40");
  return body;
}

// Five lines with a byte 26 inside the data of the third.
Bytes byte26InThirdLine() {
  Bytes body = pictureBody(standardMarker(), StandardDots, 5);
  body[2 * StandardLineLength + 9 + 50] = '\x1a';
  return body;
}

Settings formFeedResetCodes() {
  Settings s = standardSettings();
  s.resetCodes = "\x0c";
  return s;
}

struct Ending {
  const char* name;
  bool print;             // F3, otherwise F5
  bool activeResetCodes;  // ESC @ from FAXCFG.DAT, otherwise none (no settings file)
  std::function<Settings()> header;
  std::function<Bytes()> body;
  std::string message;
  int linesPlayed;
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

class SavedPictureEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(SavedPictureEnding, EndsWithItsMessageAfterTheLinesBeforeIt) {
  const Ending& e = GetParam();
  PictureScenario p;
  if (e.activeResetCodes) p.putSettingsFile(standardSettings());
  Bytes body = e.body();
  p.putPicture("SKY.PCC", e.header(), body);
  p.s.keys({e.print ? "F3" : "F5"});
  p.s.typeLine("SKY.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.stoppedWaiting(), "waiting for a key");

  EXPECT_EQ(
      p.barsFrom(e.print ? PrintPrompt : DisplayPrompt),
      (Bars{e.print ? PrintPrompt : DisplayPrompt, e.print ? Printing : Displaying, e.message}));
  EXPECT_EQ(p.run.station.channels.savedPicture(), nullptr);
  if (e.print) {
    EXPECT_EQ(p.s.printer().bytes(), body.substr(0, e.linesPlayed * StandardLineLength));
    // The reset codes close the printer before the wait; the end of the data after it.
    EXPECT_EQ(p.s.printer().isOpen(), e.message == PrintEnd);
    EXPECT_EQ(p.s.screen().mode(), ScreenMode::Text80);
  } else {
    EXPECT_EQ(p.run.station.screen.plotter().bandTop(), 8 * e.linesPlayed);
    ReferenceWindow expected;
    for (int i = 0; i < e.linesPlayed; ++i)
      expected.draw(pictureLine(standardMarker(), StandardDots, i).substr(9));
    EXPECT_TRUE(windowMatches(p.s.screen(), expected));
    if (e.message == DisplayResetEnd) {
      EXPECT_TRUE(p.run.station.lines.buffer().empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPictureEnding,
    ::testing::Values(
        Ending{"DisplayResetCodes", false, true, standardSettings, resetCodesInSixthLine,
               DisplayResetEnd, 5},
        Ending{"PrintResetCodes", true, true, standardSettings, resetCodesInSixthLine,
               PrintResetEnd, 5},
        // The reset codes end the play as soon as they are read, before the whole fifth line
        // read with them is cut.
        Ending{"DisplayResetCodesBehindAWholeLine", false, true, standardSettings,
               resetCodesRightAfterFifthLine, DisplayResetEnd, 4},
        Ending{"PrintResetCodesBehindAWholeLine", true, true, standardSettings,
               resetCodesRightAfterFifthLine, PrintResetEnd, 4},
        Ending{"DisplayNoResetCodes", false, false, standardSettings, tenLines, DisplayResetEnd, 0},
        Ending{"PrintNoResetCodes", true, false, standardSettings, tenLines, PrintResetEnd, 0},
        Ending{"DisplayHeaderOnly", false, true, standardSettings, [] { return Bytes(); },
               HitAnyKeyToContinue, 0},
        Ending{"PrintHeaderOnly", true, true, standardSettings, [] { return Bytes(); }, PrintEnd,
               0},
        Ending{"DisplayByte26", false, true, standardSettings, byte26InThirdLine,
               HitAnyKeyToContinue, 2},
        Ending{"PrintByte26", true, true, standardSettings, byte26InThirdLine, PrintEnd, 2},
        // The header's own reset codes (byte 12, all over the data) end nothing.
        Ending{"DisplayHeaderResetCodes", false, true, formFeedResetCodes, tenLines,
               HitAnyKeyToContinue, 10},
        Ending{"PrintHeaderResetCodes", true, true, formFeedResetCodes, tenLines, PrintEnd, 10}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vivo::testing::saved_pictures
