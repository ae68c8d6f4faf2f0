// Main menu F4: a saved picture exported as a PNG beside it, through the chooser of F3 and
// F5, without touching the run's settings, with failures through the error handler.

#include <gtest/gtest.h>

#include "base/numbers.h"
#include "pictures/png_export.h"
#include "scenario/saved_picture_fixture.h"
#include "support/png_reader.h"

namespace vivo::testing::saved_pictures {
namespace {

using Bars = std::vector<std::string>;

const std::string ExportPrompt =
    " ENTER THE FILE NAME YOU WISH TO EXPORT OR ENTER `*' FOR DIRECTORY ";

std::string countBar(int lines) {
  return " EXPORTING PICTURE .. LINE " + std::to_string(lines) + " ";
}

std::string exportedBar(const std::string& name) {
  return " PICTURE EXPORTED TO " + name + " ..  HIT ANY KEY TO CONTINUE ";
}

// The graphics bytes of lines first..first+count-1 of pictureBody.
std::vector<Bytes> graphicsOf(const Bytes& marker, std::size_t dots, int count, int first = 0) {
  std::vector<Bytes> lines;
  for (int i = first; i < first + count; ++i)
    lines.push_back(pictureLine(marker, dots, i).substr(marker.size()));
  return lines;
}

::testing::AssertionResult pngShows(const Bytes& png, const std::vector<Bytes>& lines,
                                    std::size_t width) {
  DecodedPng d = decodePng(png);
  if (!d.ok) return ::testing::AssertionFailure() << "unreadable PNG: " << d.error;
  if (d.width != width || d.height != 8 * lines.size())
    return ::testing::AssertionFailure() << d.width << " x " << d.height;
  if (d.pixels != expectedPixels(lines, width))
    return ::testing::AssertionFailure() << "the pixels differ";
  return ::testing::AssertionSuccess();
}

// The settings file of the run, SKY.PCC of 30 lines, main menu F4.
struct ExportRun {
  ExportRun() {
    p.putSettingsFile(standardSettings());
    p.putPicture("SKY.PCC", standardSettings(), pictureBody(standardMarker(), StandardDots, 30));
    p.s.keys({"F4"});
  }
  bool finish(Next from = Next::StartUp) {
    p.keysLater({"Enter", "F10"});
    return p.runFrom(from);
  }
  PictureScenario p;
};

TEST(SavedPictureExport, F4AsksForTheNameWithItsOwnPrompt) {
  ExportRun r;
  r.p.s.keys({"S"});
  EXPECT_FALSE(r.p.runProgram());
  EXPECT_EQ(r.p.s.row(25), bar(ExportPrompt));
  EXPECT_EQ(r.p.s.row(1), bar(r.p.run.station.console.programTitle()));
  EXPECT_EQ(r.p.s.textAt(15, 40, 3), "? S");
  // The main menu is the same as ever.
  EXPECT_TRUE(r.p.wrote("F4) EXPORT SAVED PICTURES"));
}

TEST(SavedPictureExport, AnEmptyEntryReturnsToTheMainMenu) {
  ExportRun r;
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(ExportPrompt), (Bars{ExportPrompt, MainMenuPrompt}));
  EXPECT_FALSE(r.p.s.files().exists("SKY.PNG"));
}

TEST(SavedPictureExport, WritesThePngCountingTheLinesAndWaitsForAKey) {
  ExportRun r;
  r.p.s.typeLine("SKY.PCC");
  EXPECT_FALSE(r.p.runProgram());
  EXPECT_EQ(r.p.stoppedWaiting(), "waiting for a key");
  EXPECT_EQ(r.p.s.row(25), bar(exportedBar("SKY.PNG")));
  Bars expected{ExportPrompt};
  for (int i = 0; i <= 30; ++i) expected.push_back(countBar(i));
  expected.push_back(exportedBar("SKY.PNG"));
  EXPECT_EQ(r.p.barsFrom(ExportPrompt), expected);
  EXPECT_TRUE(pngShows(r.p.s.files().contents("SKY.PNG"),
                       graphicsOf(standardMarker(), StandardDots, 30), StandardDots));
  EXPECT_EQ(r.p.s.files().names(), (std::vector<std::string>{"FAXCFG.DAT", "SKY.PCC", "SKY.PNG"}));

  // A key returns to the main menu.
  ExportRun again;
  again.p.s.typeLine("sky.pcc");
  again.p.keysLater({"x", "F10"});
  ASSERT_TRUE(again.p.runProgram()) << again.p.stoppedWaiting();
  EXPECT_TRUE(again.p.s.files().exists("sky.png"));
  EXPECT_EQ(again.p.barsFrom(exportedBar("sky.png")),
            (Bars{exportedBar("sky.png"), MainMenuPrompt}));
}

TEST(SavedPictureExport, AFileUnderOtherSettingsIsReadWithItsOwnAndTheRunKeepsItsSettings) {
  ExportRun r;
  Settings logged = standardSettings();
  logged.controllerParams = {3, 1, 1, 4};  // 13-inch paper: 1040 graphics bytes
  logged.newlineCodes = "\r";
  logged.graphicsCodes[4] = "\x1bL\x10\x04";
  logged.printerPort = "2";
  Bytes marker = logged.newlineCodes + logged.graphicsCodes[4];
  r.p.putPicture("WIDE.PCC", logged, pictureBody(marker, 1040, 12));
  r.p.s.typeLine("WIDE.PCC");
  r.p.keysLater({"x", "F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
  EXPECT_TRUE(pngShows(r.p.s.files().contents("WIDE.PNG"), graphicsOf(marker, 1040, 12), 1040));
  EXPECT_EQ(r.p.run.station.config.settings(), standardSettings());
  EXPECT_EQ(r.p.run.station.config.lineMarker(), standardMarker());
  EXPECT_EQ(r.p.run.station.config.dotsPerLine(), StandardDots);
}

TEST(SavedPictureExport, TheRunsResetCodesEndThePictureAsOnTheScreen) {
  ExportRun r;
  // Lines 0..7, filler longer than one read, the run's reset codes, lines 8..11.
  Bytes body = pictureBody(standardMarker(), StandardDots, 8) + Bytes(700, '\x33') + "\x1b\x40" +
               pictureBody(standardMarker(), StandardDots, 4, 8);
  r.p.putPicture("RST.PCC", standardSettings(), body);
  r.p.s.typeLine("RST.PCC");
  r.p.keysLater({"x", "F10"});
  ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
  EXPECT_TRUE(pngShows(r.p.s.files().contents("RST.PNG"),
                       graphicsOf(standardMarker(), StandardDots, 8), StandardDots));
}

struct Refused {
  const char* name;
  const char* entry;
  Bytes contents;  // put as the file named by the entry unless empty
  std::string message;
  int hertz;  // of the tone
};

void PrintTo(const Refused& r, std::ostream* os) {
  *os << r.name;
}

class SavedPictureExportRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(SavedPictureExportRefusal, IsAnsweredOnTheStatusBarAndThePromptComesBack) {
  const Refused& c = GetParam();
  ExportRun r;
  if (!c.contents.empty()) r.p.s.files().put(c.entry, c.contents);
  r.p.s.typeLine(c.entry);
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  Bars bars = r.p.barsFrom(ExportPrompt);
  ASSERT_GE(bars.size(), 3u);
  EXPECT_EQ(bars[bars.size() - 3], c.message);
  EXPECT_EQ(bars[bars.size() - 2], ExportPrompt);
  EXPECT_EQ(bars.back(), MainMenuPrompt);
  EXPECT_EQ(r.p.tones(c.hertz, 10), 1);
  EXPECT_EQ(r.p.pauses(2000), 1);
  for (const std::string& name : r.p.s.files().names())
    EXPECT_EQ(name.find(".PNG"), std::string::npos) << name;
  EXPECT_EQ(r.p.run.station.config.settings(), standardSettings());
}

Settings unusableType() {
  Settings s = standardSettings();
  s.controllerParams[0] = 10;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPictureExportRefusal,
    ::testing::Values(
        Refused{"NoExtension", "SKY", "", " I MUST HAVE THE EXTENSION ` .PCC ' ON THE FILE ", 400},
        Refused{"Missing", "NONE.PCC", "", " ERROR FILE NAME NOT FOUND ", 100},
        Refused{"HeaderAlone", "HEAD.PCC", encodeSettingsBlock(standardSettings()),
                " ERROR NO WHOLE PICTURE LINE IN THAT FILE ", 100},
        Refused{"ShortHeader", "BAD.PCC", encodeSettingsBlock(standardSettings()).substr(0, 30),
                " ERROR CANNOT READ THE PICTURE FILE HEADER ", 100},
        Refused{
            "UnusablePrinterType", "ODD.PCC",
            encodeSettingsBlock(unusableType()) + pictureBody(standardMarker(), StandardDots, 3),
            " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ", 100}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SavedPictureExport, AFailedWriteIsReportedAndRetriedAndLeavesNoPartialFile) {
  ExportRun r;
  r.p.run.station.config.replaceSettings(standardSettings());
  r.p.s.files().put("SKY.PNG", "an older picture");
  // The first attempt fails in its write, the second succeeds.
  r.p.s.machine.faults.failNext(memory::Device::FileWrites, 1, failure::DiskFull);
  r.p.s.typeLine("SKY.PCC");
  r.p.keysLater({"x", "F10"});
  ASSERT_TRUE(r.p.runFrom(Next::ApplySettings)) << r.p.stoppedWaiting();
  EXPECT_TRUE(r.p.wrote(numberText(71)));
  EXPECT_TRUE(r.p.wrote(numberText(static_cast<float>(failure::DiskFull))));
  EXPECT_TRUE(pngShows(r.p.s.files().contents("SKY.PNG"),
                       graphicsOf(standardMarker(), StandardDots, 30), StandardDots));
  EXPECT_FALSE(r.p.s.files().exists("SKY.PNG.tmp"));
  EXPECT_TRUE(r.p.showed(exportedBar("SKY.PNG")));
}

TEST(SavedPictureExport, EscDuringAFailureReportGivesUpAndLeavesTheOldPngAlone) {
  ExportRun r;
  r.p.run.station.config.replaceSettings(standardSettings());
  r.p.s.files().put("SKY.PNG", "an older picture");
  r.p.s.machine.faults.failNext(memory::Device::FileWrites, 1000, failure::DiskFull);
  r.p.s.typeLine("SKY.PCC");
  r.p.s.keys({"Esc"});
  r.p.keysLater({"F10"});
  ASSERT_TRUE(r.p.runFrom(Next::ApplySettings)) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.s.files().contents("SKY.PNG"), "an older picture");
  EXPECT_FALSE(r.p.s.files().exists("SKY.PNG.tmp"));
  EXPECT_FALSE(r.p.showed(exportedBar("SKY.PNG")));
  Bars bars = r.p.bars();
  EXPECT_EQ(bars.back(), MainMenuPrompt);
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
}

}  // namespace
}  // namespace vivo::testing::saved_pictures

namespace vivo::testing::saved_pictures {
namespace {

// A signal during F4 (the machine's keepUp throwing the termination request) ends the
// program between two reads of the file, in the count or in the writing of the rows;
// the PNG of an earlier export stays as it was and no part of a new one is left.
TEST(SavedPictureExport, TheProgramsEndStopsTheExportAndLeavesNoPartOfAPng) {
  struct {
    const char* name;
    int keepUp;  // the check that finds the request
    bool rowsWritten;
  } cases[] = {{"while counting", 10, false}, {"while writing the rows", 1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun r;
    r.p.s.files().put("SKY.PNG", "an older picture");
    r.p.s.machine.terminateAtKeepUp = c.keepUp;
    r.p.s.typeLine("SKY.PCC");
    ASSERT_TRUE(r.p.runProgram()) << r.p.stoppedWaiting();
    EXPECT_EQ(r.p.s.machine.keepUps, c.keepUp);
    EXPECT_EQ(r.p.showed(countBar(1)), c.rowsWritten);
    EXPECT_FALSE(r.p.showed(exportedBar("SKY.PNG")));
    EXPECT_EQ(r.p.s.files().contents("SKY.PNG"), "an older picture");
    EXPECT_EQ(r.p.s.files().names(),
              (std::vector<std::string>{"FAXCFG.DAT", "SKY.PCC", "SKY.PNG"}));
    EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
  }
}

// Memory that runs out in a step of the export is reported like a failing device, with
// the step's number and failure 7, and the step can be retried.
TEST(SavedPictureExport, MemoryRunningOutIsAFailureReportOfTheStep) {
  ExportRun r;
  r.p.run.station.config.replaceSettings(standardSettings());
  // The operations of the files: the length and the open at the prompt, the modification
  // time, then the new file of the PNG.
  r.p.s.machine.faults.failAfter(memory::Device::Files, 3, 1, failure::OutOfMemory);
  r.p.s.typeLine("SKY.PCC");
  r.p.keysLater({"x", "F10"});
  ASSERT_TRUE(r.p.runFrom(Next::ApplySettings)) << r.p.stoppedWaiting();
  EXPECT_TRUE(r.p.wrote(numberText(71)));
  EXPECT_TRUE(r.p.wrote(numberText(static_cast<float>(failure::OutOfMemory))));
  EXPECT_TRUE(pngShows(r.p.s.files().contents("SKY.PNG"),
                       graphicsOf(standardMarker(), StandardDots, 30), StandardDots));
  EXPECT_TRUE(r.p.showed(exportedBar("SKY.PNG")));
}

}  // namespace
}  // namespace vivo::testing::saved_pictures
