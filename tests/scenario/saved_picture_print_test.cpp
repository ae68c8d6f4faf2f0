#include <gtest/gtest.h>

#include "scenario/saved_picture_fixture.h"

namespace vivo::testing::saved_pictures {
namespace {

using Bars = std::vector<std::string>;

// A standard picture of `lines` lines, logged under printer port 2, chosen with F3.
struct PrintRun {
  explicit PrintRun(int lines) {
    p.putSettingsFile(standardSettings());
    Settings logged = standardSettings();
    logged.printerPort = "2";
    body = pictureBody(standardMarker(), StandardDots, lines);
    file = p.putPicture("SKY.PCC", logged, body);
    p.s.keys({"F3"});
    p.s.typeLine("SKY.PCC");
  }
  PictureScenario p;
  Bytes body;
  Bytes file;
};

TEST(SavedPicturePrint, SendsExactlyTheBodyBytesToThePrinterOfTheRun) {
  PrintRun r(200);
  r.p.keysLater({"Enter", "F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.body.size(), 129800u);
  EXPECT_EQ(r.p.s.printer().bytes().size(), 129800u);
  EXPECT_TRUE(r.p.s.printer().bytes() == r.body) << "the printer gets the body, in order";
  EXPECT_EQ(r.p.s.printer().opened(), (std::vector<std::string>{"LPT1:"}));
  EXPECT_FALSE(r.p.s.printer().isOpen());
  EXPECT_EQ(r.p.barsFrom(PrintPrompt), (Bars{PrintPrompt, Printing, PrintEnd, MainMenuPrompt}));
  for (ScreenMode m : r.p.s.machine.display_.modeSwitches()) EXPECT_EQ(m, ScreenMode::Text80);
  EXPECT_EQ(r.p.run.station.config.settings().printerPort, "2");
  EXPECT_EQ(r.p.run.station.config.printerDeviceName(), "LPT1:");
}

class SavedPicturePrintKeyStop : public ::testing::TestWithParam<int> {};

// A key during the print returns to the main menu at once, with no message and no wait:
// the F10 right behind it reaches the main menu. The printer has whole lines only.
TEST_P(SavedPicturePrintKeyStop, AKeyStopsThePrintAfterAWholeLine) {
  const int polls = GetParam();
  PrintRun r(200);
  r.p.s.keyboard().press("x", 0, polls);
  r.p.keysLater({"F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();

  int printed = linesBeforePoll(polls, r.file.size() / StandardLineLength, StandardLineLength, 200);
  ASSERT_LT(printed, 200);
  EXPECT_EQ(r.p.s.keyboard().polls(), polls + 1);
  EXPECT_TRUE(r.p.s.printer().bytes() == r.body.substr(0, printed * StandardLineLength))
      << r.p.s.printer().bytes().size() << " bytes, expected " << printed << " lines";
  EXPECT_EQ(r.p.barsFrom(Printing), (Bars{Printing, MainMenuPrompt}));
  EXPECT_FALSE(r.p.s.printer().isOpen());
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
}

// Polls 5, 9, 43 and 119 are the checks just before lines 1, 2, 10 and 28 are sent; the
// others come first in a pass.
INSTANTIATE_TEST_SUITE_P(Polls, SavedPicturePrintKeyStop,
                         ::testing::Values(0, 3, 4, 5, 8, 42, 118, 131));

TEST(SavedPicturePrint, AFileOfMoreLinesThanALineHoldsBytesIsPrintedToItsLastLine) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  Settings narrow = standardSettings();
  narrow.controllerParams = {2, 2, 2, 0};
  narrow.graphicsCodes[0] = "\x1b\x4b\xe0\x01";  // ESC K, 480 columns
  Bytes marker = narrow.newlineCodes + narrow.graphicsCodes[0];
  Bytes body = pictureBody(marker, 480, 700);
  p.putPicture("LONG.PCC", narrow, body);
  p.s.keys({"F3"});
  p.s.typeLine("LONG.PCC");
  EXPECT_FALSE(p.runProgram());
  EXPECT_EQ(p.bars().back(), PrintEnd);
  EXPECT_EQ(p.s.printer().bytes().size(), body.size());
  EXPECT_TRUE(p.s.printer().bytes() == body);
}

// A printer that is not ready is reported and tried again until it is; the whole print
// then follows.
TEST(SavedPicturePrint, APrinterThatIsNotReadyIsRetriedUntilItIs) {
  PrintRun r(3);
  r.p.s.machine.faults.failNext(memory::Device::Printer, 2, failure::OutOfPaper);
  EXPECT_FALSE(r.p.runProgram());
  // The report: the location from column 1, the code from the next print zone; the
  // retry writes them in the same place.
  const std::string report = " 57 " + std::string(10, ' ') + " 27 ";
  EXPECT_EQ(r.p.s.textAt(16, 1, 18), report);
  EXPECT_EQ(r.p.s.textAt(17, 1, 18), std::string(18, ' '));
  EXPECT_EQ(r.p.s.sound().bells(), 4);
  EXPECT_TRUE(r.p.s.printer().bytes() == r.body);
  EXPECT_EQ(r.p.bars().back(), PrintEnd);
}

// Esc during the report gives the print up: the main menu comes back with the picture
// file and the printer closed.
TEST(SavedPicturePrint, EscDuringAPrinterReportLeavesForTheMainMenu) {
  PrintRun r(3);
  r.p.s.machine.faults.failNext(memory::Device::Printer, 1000, failure::DeviceTimeout);
  r.p.s.keys({"Esc"});
  r.p.keysLater({"F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
  EXPECT_TRUE(r.p.s.printer().bytes().empty());
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
  EXPECT_EQ(r.p.barsFrom(PrintPrompt), (Bars{PrintPrompt, MainMenuPrompt}));
}

TEST(SavedPicturePrint, AFileShorterThanOneLineWaitsForTheKeyThatStopsIt) {
  PictureScenario p;
  p.putSettingsFile(standardSettings());
  p.putPicture("SKY.PCC", standardSettings(),
               pictureLine(standardMarker(), StandardDots, 0).substr(0, 300));
  p.s.keys({"F3"});
  p.s.typeLine("SKY.PCC");
  p.s.keyboard().press("x", 60000);
  p.keysLater({"F10"});
  ASSERT_TRUE(p.runProgram()) << p.stoppedWaiting();
  EXPECT_EQ(p.barsFrom(Printing), (Bars{Printing, MainMenuPrompt}));
  EXPECT_EQ(p.s.keyboard().polls(), 0);
  EXPECT_TRUE(p.s.printer().bytes().empty());
}

}  // namespace
}  // namespace vivo::testing::saved_pictures
