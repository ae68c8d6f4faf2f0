#include <gtest/gtest.h>

#include <cfloat>

#include "scenario/saved_picture_fixture.h"

namespace vivo::testing::saved_pictures {
namespace {

using Bars = std::vector<std::string>;

// The picture window after drawing lines first..first+count-1 of a standard picture.
ReferenceWindow standardWindow(int count) {
  ReferenceWindow w;
  for (int i = 0; i < count; ++i) w.draw(pictureLine(standardMarker(), StandardDots, i).substr(9));
  return w;
}

// A run that shows SKY.PCC, a standard picture of `lines` lines, and stops at the final
// wait (the script holds no key for it), where the picture is still on the screen.
struct DisplayRun {
  explicit DisplayRun(int lines) {
    p.putSettingsFile(standardSettings());
    file = p.putPicture("SKY.PCC", standardSettings(),
                        pictureBody(standardMarker(), StandardDots, lines));
    p.s.keys({"F5"});
    p.s.typeLine("SKY.PCC");
  }
  PictureScenario p;
  Bytes file;
};

class SavedPictureLineCount : public ::testing::TestWithParam<int> {};

// From the 25th line on every line is drawn at the bottom of the window, which scrolls
// after each: the 24th draw is the first that scrolls.
TEST_P(SavedPictureLineCount, DrawsEveryLineAndScrollsFromTheTwentyFifth) {
  const int lines = GetParam();
  DisplayRun r(lines);
  EXPECT_FALSE(r.p.runProgram());
  EXPECT_EQ(r.p.stoppedWaiting(), "waiting for a key");

  ReferenceWindow expected = standardWindow(lines);
  EXPECT_EQ(r.p.s.machine.display_.scrolls(), std::max(0, lines - 23));
  EXPECT_EQ(expected.scrolls(), std::max(0, lines - 23));
  EXPECT_TRUE(windowMatches(r.p.s.screen(), expected));
  EXPECT_EQ(r.p.s.screen().mode(), ScreenMode::Graphics640);
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt), (Bars{DisplayPrompt, Displaying, HitAnyKeyToContinue}));
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr)
      << "the file is closed before the final wait";
}

INSTANTIATE_TEST_SUITE_P(Lines, SavedPictureLineCount, ::testing::Values(1, 23, 24, 25, 26, 200));

TEST(SavedPictureDisplay, TwoHundredLinesOfSixHundredFortyNineBytesReadTwoHundredAPass) {
  DisplayRun r(200);
  EXPECT_EQ(r.file.size() / StandardLineLength, 200u) << "chunkSize of the 200-line file";
  EXPECT_FALSE(r.p.runProgram());
  EXPECT_EQ(r.p.run.station.config.lineMarker().size(), 9u);
  EXPECT_EQ(r.p.run.station.config.dotsPerLine(), StandardDots);
  EXPECT_EQ(r.p.s.machine.display_.scrolls(), 177);
  // The last line has scrolled up to dot rows 174..181; rows 182..191 are black.
  for (int y = 182; y < 192; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_FALSE(r.p.s.screen().dot(x, y)) << x << "," << y;
}

TEST(SavedPictureDisplay, TheFinalKeyLeadsToTheMainMenuInTextMode) {
  DisplayRun r(3);
  r.p.keysLater({"Enter", "F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(Displaying), (Bars{Displaying, HitAnyKeyToContinue, MainMenuPrompt}));
  auto modes = r.p.s.machine.display_.modeSwitches();
  ASSERT_GE(modes.size(), 2u);
  EXPECT_EQ(modes[modes.size() - 2], ScreenMode::Graphics640);
  EXPECT_EQ(modes.back(), ScreenMode::Text80);
  EXPECT_TRUE(r.p.s.keyboard().empty());
}

class SavedPictureDisplayKeyStop : public ::testing::TestWithParam<int> {};

TEST_P(SavedPictureDisplayKeyStop, AKeyStopsTheDisplayAtOnce) {
  const int polls = GetParam();
  DisplayRun r(200);
  r.p.s.keyboard().press("x", 0, polls);
  EXPECT_FALSE(r.p.runProgram());

  int drawn = linesBeforePoll(polls, r.file.size() / StandardLineLength, StandardLineLength, 200);
  ASSERT_LT(drawn, 200);
  EXPECT_EQ(r.p.s.keyboard().polls(), polls + 1) << "no poll after the key";
  EXPECT_TRUE(windowMatches(r.p.s.screen(), standardWindow(drawn))) << drawn << " lines";
  EXPECT_EQ(r.p.barsFrom(Displaying), (Bars{Displaying, HitAnyKeyForMainMenu}));
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
}

// Polls 5, 9, 43 and 119 are the checks just before lines 1, 2, 10 and 28 are drawn; the
// others come first in a pass. By poll 119 the window has scrolled.
INSTANTIATE_TEST_SUITE_P(Polls, SavedPictureDisplayKeyStop,
                         ::testing::Values(0, 4, 5, 8, 40, 42, 118, 120));

TEST(SavedPictureDisplay, AFileShorterThanOneLineShowsItsStartMessageUntilAKey) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  p.putPicture("SKY.PCC", standardSettings(),
               pictureLine(standardMarker(), StandardDots, 0).substr(0, 300));
  p.s.keys({"F5"});
  p.s.typeLine("SKY.PCC");
  p.s.keyboard().press("x", 60000);
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.barsFrom(Displaying), (Bars{Displaying, HitAnyKeyForMainMenu}));
  EXPECT_EQ(p.s.keyboard().polls(), 0) << "the loop waits for the key instead of polling";
  EXPECT_GE(p.s.clock().nowMs(), 60000);
}

// A picture logged with PRTYPE 3 and GRAPHICS 4 has 1040 graphics bytes a line: all are
// kept (1040 / 640 has the whole part 1), the first 640 across the screen and the last
// 400 piled into the rightmost column.
TEST(SavedPictureDisplay, WiderLinesPileIntoTheLastColumn) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Settings wide = standardSettings();
  wide.controllerParams = {3, 2, 2, 4};
  wide.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x10\x04", 5);
  Bytes marker = wide.newlineCodes + wide.graphicsCodes[4];
  p.putPicture("WIDE.PCC", wide, pictureBody(marker, 1040, 3));
  p.s.keys({"F5"});
  p.s.typeLine("WIDE.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.run.station.config.dotsPerLine(), 1040u);
  ReferenceWindow expected;
  for (int i = 0; i < 3; ++i) expected.draw(pictureLine(marker, 1040, i).substr(marker.size()));
  EXPECT_TRUE(windowMatches(p.s.screen(), expected));
}

// The header's settings replace the run's settings and rebuild the line marker and
// dotsPerLine; the active reset codes, the COM open string and the printer name stay
// those of the last applySettings, and the settings file is not written.
TEST(SavedPictureDisplay, APictureLoggedUnderOtherSettingsSetsTheNextReceptionUp) {
  PictureScenario p;
  Settings config = standardSettings();
  p.putSettingsFile(config);
  Settings logged;
  logged.controllerParams = {3, 1, 4, 4};
  logged.newlineCodes = "\x1b\x33\x18\x0a";
  logged.resetCodes = "\x0c";
  logged.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x10\x04", 5);
  logged.graphicsCodes[2] = "\x1b\x59";
  logged.comPort = "2";
  logged.printerPort = "2";
  Bytes marker = logged.newlineCodes + logged.graphicsCodes[4];
  p.putPicture("OTHER.PCC", logged, pictureBody(marker, 1040, 2));
  p.s.keys({"F5"});
  p.s.typeLine("OTHER.PCC");
  p.keysLater({"Enter", "F10"});
  ASSERT_TRUE(p.runProgram()) << p.stoppedWaiting();

  EXPECT_EQ(p.run.station.config.settings(), logged);
  EXPECT_EQ(p.run.station.config.lineMarker(), marker);
  EXPECT_EQ(p.run.station.config.dotsPerLine(), 1040u);
  EXPECT_EQ(p.run.station.config.activeResetCodes(), config.resetCodes);
  EXPECT_EQ(p.run.station.config.comOpenString(), "COM1:1200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(p.run.station.config.printerDeviceName(), "LPT1:");
  EXPECT_EQ(p.s.files().contents("FAXCFG.DAT"), encodeSettingsBlock(config));
  // The data holds byte 12, the logged reset codes, everywhere; only the active ones end
  // a picture, so both lines are drawn.
  EXPECT_EQ(p.barsFrom(Displaying), (Bars{Displaying, HitAnyKeyToContinue, MainMenuPrompt}));
}

TEST(SavedPictureDisplay, AnUnusablePrinterTypeIsReportedAndTheDisplayGoesOn) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Settings odd = standardSettings();
  odd.controllerParams[0] = 10;
  p.putPicture("ODD.PCC", odd, pictureBody(standardMarker(), StandardDots, 2));
  p.s.keys({"F5"});
  p.s.typeLine("ODD.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.barsFrom(DisplayPrompt),
            (Bars{DisplayPrompt, " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ",
                  Displaying, HitAnyKeyToContinue}));
  // PRTYPE 10 has no density group: the density of the last geometry stays, and with the
  // 8-inch width of an even type the lines are still 640 bytes.
  EXPECT_EQ(p.run.station.config.dotsPerLine(), StandardDots);
  EXPECT_TRUE(windowMatches(p.s.screen(), standardWindow(2)));
}

// A picture logged with no newline or graphics codes has no marker: the empty marker is
// found at the front of any data, so the body is cut into plain 640-byte lines.
TEST(SavedPictureDisplay, APictureWithoutALineMarkerIsCutIntoPlainLines) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Settings plain;  // PRTYPE 2, GRAPHICS 4, no codes
  p.putPicture("PLAIN.PCC", plain, pictureBody("", StandardDots, 3));
  p.s.keys({"F5"});
  p.s.typeLine("PLAIN.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_TRUE(p.run.station.config.lineMarker().empty());
  ReferenceWindow expected;
  for (int i = 0; i < 3; ++i) expected.draw(pictureLine("", StandardDots, i));
  EXPECT_TRUE(windowMatches(p.s.screen(), expected));
  EXPECT_EQ(p.bars().back(), HitAnyKeyToContinue);
}

// A file with more lines than a line holds bytes: every pass reads at most one line's
// worth, so the buffer never piles up and every line is drawn, the last one included.
TEST(SavedPictureDisplay, AFileOfMoreLinesThanALineHoldsBytesIsDrawnToItsLastLine) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Settings narrow = standardSettings();
  narrow.controllerParams = {2, 2, 2, 0};
  narrow.graphicsCodes[0] = "\x1b\x4b\xe0\x01";  // ESC K, 480 columns
  Bytes marker = narrow.newlineCodes + narrow.graphicsCodes[0];
  const int lines = 600;
  Bytes file = p.putPicture("LONG.PCC", narrow, pictureBody(marker, 480, lines));
  ASSERT_GT(file.size() / (marker.size() + 480), marker.size() + 480);
  p.s.keys({"F5"});
  p.s.typeLine("LONG.PCC");
  EXPECT_FALSE(p.runProgram());
  ReferenceWindow expected;
  for (int i = 0; i < lines; ++i) expected.draw(pictureLine(marker, 480, i).substr(marker.size()));
  EXPECT_EQ(p.s.machine.display_.scrolls(), lines - 23);
  EXPECT_TRUE(windowMatches(p.s.screen(), expected));
  EXPECT_EQ(p.bars().back(), HitAnyKeyToContinue);
}

// Data in which no line marker turns up is kept only up to the longest byte string, the
// newest bytes.
TEST(SavedPictureDisplay, DataWithoutMarkersKeepsTheBufferToItsLimit) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Bytes data = pictureLine("", 40000, 3);
  p.putPicture("NOISE.PCC", standardSettings(), data);
  p.s.keys({"F5"});
  p.s.typeLine("NOISE.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.bars().back(), HitAnyKeyToContinue);
  EXPECT_EQ(p.run.station.lines.buffer(), data.substr(data.size() - 32767));
  EXPECT_TRUE(windowMatches(p.s.screen(), ReferenceWindow{}));
}

// A header whose GRAPHICS is far beyond any mode (found by the saved-picture fuzz target)
// selects no graphics code: the marker is the newline codes alone, and the display goes on.
TEST(SavedPictureDisplay, AGraphicsModeBeyondAnyNumberSelectsNoGraphicsCode) {
  for (float graphics : {3e22f, -3e22f, FLT_MAX}) {
    SCOPED_TRACE(graphics);
    PictureScenario p;
    p.putSettingsFile(standardSettings());
    Settings odd = standardSettings();
    odd.controllerParams[3] = graphics;
    p.putPicture("ODD.PCC", odd, pictureBody(standardMarker(), StandardDots, 2));
    p.s.keys({"F5"});
    p.s.typeLine("ODD.PCC");
    EXPECT_FALSE(p.runProgram());
    EXPECT_EQ(p.run.station.config.lineMarker(), odd.newlineCodes);
  }
}

}  // namespace
}  // namespace vivo::testing::saved_pictures
