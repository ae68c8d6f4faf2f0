/*
 * Drives the file name prompt reached with F5 through its outcomes: an empty entry, a refused
 * extension, a missing file, a directory listing and a failing disk or header. PromptRun prepares
 * the files and queues F5, each test queues its own entry and keys, and finish() adds the closing
 * keys and runs the program, so it has to come last. Tests that inspect a screen in mid-dialogue
 * leave finish() out and expect the run to end while waiting for a key. Most outcomes are judged
 * by the sequence of status bars from the first prompt on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "base/numbers.h"
#include "platform/temp_dir.h"
#include "scenario/saved_picture_fixture.h"

namespace vivo::testing::saved_pictures {
namespace {

using Bars = std::vector<std::string>;

// A prompt scenario: the settings file, a three-line SKY.PCC, main menu F5.
struct PromptRun {
  PromptRun() {
    p.putSettingsFile(standardSettings());
    // Three lines are enough for a display that runs to its end and then waits for a key.
    p.putPicture("SKY.PCC", standardSettings(), pictureBody(standardMarker(), StandardDots, 3));
    p.s.keys({"F5"});
  }
  // Ends the script: an empty entry (or the final key of a display), then F10.
  bool finish(Next from = Next::StartUp) {
    // Enter is taken by whichever wait is open, the prompt or the end of a display; both lead to
    // the main menu, where F10 ends the program and makes runFrom() return true.
    p.keysLater({"Enter", "F10"});
    return p.runFrom(from);
  }
  PictureScenario p;
};

TEST(SavedPicturePrompt, TheEntryStandsAtRowFifteenColumnFortyBehindAQuestionMark) {
  PromptRun r;
  r.p.s.keys({"S", "K"});
  // No key follows the K, so the run stops inside the entry and the screen stays as it was at that
  // moment.
  EXPECT_FALSE(r.p.runProgram());
  // The question mark is at column 40, a blank at 41, and the typed text starts at 42.
  EXPECT_EQ(r.p.s.textAt(15, 40, 4), "? SK");
  EXPECT_EQ(r.p.s.row(1), bar(r.p.run.station.console.programTitle()));
  EXPECT_EQ(r.p.s.row(25), bar(DisplayPrompt));
}

TEST(SavedPicturePrompt, AnEmptyEntryLeavesForTheMainMenu) {
  PromptRun r;
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  // No message bar stands between the two prompts, so the empty entry is not treated as a wrong
  // name.
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt), (Bars{DisplayPrompt, MainMenuPrompt}));
}

struct Extension {
  const char* entry;
  bool accepted;
};

class SavedPictureExtension : public ::testing::TestWithParam<Extension> {};

// Only the last four characters ".PCC" or ".pcc" pass; any other mixture of case, and
// entries shorter than four characters, get the 400 Hz tone and the message.
TEST_P(SavedPictureExtension, OnlyPccInOneCaseIsAccepted) {
  const Extension& e = GetParam();
  PromptRun r;
  r.p.s.typeLine(e.entry);
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  if (e.accepted) {
    // The display's closing wait uses up the Enter from finish(), so the prompt does not appear a
    // second time.
    EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
              (Bars{DisplayPrompt, Displaying, HitAnyKeyToContinue, MainMenuPrompt}));
    EXPECT_EQ(r.p.tones(400, 10), 0);
  } else {
    // After the message the prompt returns, and there the Enter from finish() counts as an empty
    // entry.
    EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
              (Bars{DisplayPrompt, NeedsExtension, DisplayPrompt, MainMenuPrompt}));
    EXPECT_EQ(r.p.tones(400, 10), 1);
    EXPECT_EQ(r.p.pauses(2000), 1);
  }
}

// The last entry ends in a blank, so its last four characters are "PCC " and it is refused.
INSTANTIATE_TEST_SUITE_P(Entries, SavedPictureExtension,
                         ::testing::Values(Extension{"SKY.pcc", true}, Extension{"SKY.PCC", true},
                                           Extension{"SKY.Pcc", false}, Extension{"SKY", false},
                                           Extension{"PCC", false}, Extension{"SKY.PCC ", false}));

// What stands under the typed name; none of it is a picture, and all of it stays.
enum class Standing { Nothing, EmptyFile, Folder, NamedPipe, EmptyFileElsewhere, Device };

struct Missing {
  const char* name;
  Standing standing;
};

class SavedPictureNotFound : public ::testing::TestWithParam<Missing> {};

TEST_P(SavedPictureNotFound, IsReportedAndNothingIsDeletedOrOpened) {
  const Missing& m = GetParam();
  PromptRun r;
  std::string typed = m.name;
  // The name is typed without a folder except in the EmptyFileElsewhere case, while `path` names
  // the real place for the check after the run.
  std::string path = r.p.s.files().directory() + "/" + m.name;
  TempDir elsewhere;
  switch (m.standing) {
    case Standing::Nothing:
      break;
    case Standing::EmptyFile:
      r.p.s.files().put(m.name, "");
      break;
    case Standing::Folder:
      std::filesystem::create_directory(path);
      break;
    case Standing::NamedPipe:
      // Opening a pipe that nobody writes would wait for ever.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Standing::EmptyFileElsewhere:
      elsewhere.put(m.name, "");
      // A full path is typed here, so the entry reaches a file outside the scenario's own
      // directory; `path` follows it so that the right file is checked.
      path = typed = elsewhere.file(m.name);
      break;
    case Standing::Device:
      std::filesystem::create_symlink("/dev/null", path);
      break;
  }
  // symlink_status does not follow links, so for NULL.PCC it is the link itself that must survive.
  // With Standing::Nothing the type is not_found, and the later comparison then shows that no file
  // was created.
  auto before = std::filesystem::symlink_status(path).type();
  r.p.s.typeLine(typed);
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
            (Bars{DisplayPrompt, NotFoundMessage, DisplayPrompt, MainMenuPrompt}));
  EXPECT_EQ(r.p.tones(100, 10), 1);
  EXPECT_EQ(r.p.pauses(2000), 1);
  EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
}

INSTANTIATE_TEST_SUITE_P(Names, SavedPictureNotFound,
                         ::testing::Values(Missing{"NONE.PCC", Standing::Nothing},
                                           Missing{"EMPTY.PCC", Standing::EmptyFile},
                                           Missing{"X.PCC", Standing::Folder},
                                           Missing{"FIFO.PCC", Standing::NamedPipe},
                                           Missing{"AWAY.PCC", Standing::EmptyFileElsewhere},
                                           Missing{"NULL.PCC", Standing::Device}));

TEST(SavedPictureListing, ListsThePictureFilesBelowTheEntryAndWaitsForAKey) {
  // PromptRun has already stored SKY.PCC, which is why the expected listing holds a name not added
  // below.
  PromptRun r;
  r.p.s.files().put("b.pcc", "x");
  r.p.s.files().put("C.TXT", "x");
  r.p.s.files().put("WX12.PCC", "x");
  r.p.s.files().put("BELL\x07.PCC", "x");
  r.p.s.typeLine("*");
  EXPECT_FALSE(r.p.runProgram());
  EXPECT_EQ(r.p.stoppedWaiting(), "waiting for a key");
  EXPECT_EQ(r.p.s.textAt(15, 40, 3), "? *");
  // Sorted, in columns of 14, a control byte shown as a question mark.
  std::string expected(80, ' ');
  // Upper case sorts before lower case, so b.pcc comes last, and C.TXT is left out for its
  // extension. The offsets 0, 14, 28 and 42 are the starts of the 14-wide columns.
  expected.replace(0, 9, "BELL?.PCC");
  expected.replace(14, 7, "SKY.PCC");
  expected.replace(28, 8, "WX12.PCC");
  expected.replace(42, 5, "b.pcc");
  EXPECT_EQ(r.p.s.row(17), expected);
  for (int row = 18; row <= 24; ++row) EXPECT_EQ(r.p.s.row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(r.p.s.row(25), bar(HitAnyKeyToContinue));
}

TEST(SavedPictureListing, TheKeyAfterTheListingBringsThePromptBack) {
  PromptRun r;
  r.p.s.typeLine("*");
  r.p.s.keys({"x"});
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
            (Bars{DisplayPrompt, HitAnyKeyToContinue, DisplayPrompt, MainMenuPrompt}));
}

TEST(SavedPictureListing, ManyFilesAreShownAPageAtATime) {
  PromptRun r;
  // Without this the listing would hold 96 names instead of the 95 counted on below.
  r.p.s.files().remove("SKY.PCC");
  for (int i = 0; i < 95; ++i) {
    char name[16];
    // Three digits with leading zeros make the sorted order the same as the numeric one.
    std::snprintf(name, sizeof name, "P%03d.PCC", i);
    r.p.s.files().put(name, "x");
  }
  r.p.s.typeLine("*");
  // Each key turns one page: 40 names, 40 more, then the remaining 15. The third page stays on
  // screen because no further key comes.
  r.p.s.keys({"x", "x"});
  EXPECT_FALSE(r.p.runProgram());
  // Five names a row, eight rows a page: the third page holds P080 to P094.
  EXPECT_EQ(r.p.s.textAt(17, 1, 8), "P080.PCC");
  // P094 is the 15th name of its page, so it stands in the third row (17 + 2) and the fifth column
  // (4 * 14 + 1 = 57).
  EXPECT_EQ(r.p.s.textAt(19, 57, 8), "P094.PCC");
  // The second page filled this row, so blanks here show that the old page was cleared.
  EXPECT_EQ(r.p.s.row(20), std::string(80, ' '));
  EXPECT_EQ(r.p.timesShown(HitAnyKeyToContinue), 3);
}

TEST(SavedPictureListing, AnEmptyListingSaysSoAndWaitsForAKey) {
  PromptRun r;
  r.p.s.files().remove("SKY.PCC");
  r.p.s.typeLine("*");
  r.p.s.keys({"x"});
  ASSERT_TRUE(r.finish()) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
            (Bars{DisplayPrompt, " NO PICTURE FILES FOUND .. HIT ANY KEY TO CONTINUE ",
                  DisplayPrompt, MainMenuPrompt}));
}

// Failures that no retry would cure: reported once by the error handler (location and
// code, two beeps), then a message and the prompt again.
struct Refusal {
  const char* name;
  // Runs after PromptRun has stored its files and the settings are in place, but before the entry
  // is typed.
  std::function<void(PictureScenario&)> setUp;
  const char* entry;
  int location;
  int code;
  std::string message;
};

// GoogleTest finds this overload through the namespace of Refusal and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class SavedPictureRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SavedPictureRefusal, IsReportedOnceAndThePromptComesBack) {
  const Refusal& c = GetParam();
  PromptRun r;
  // Injected faults would strike the settings file at start-up: start behind it.
  r.p.run.station.config.replaceSettings(standardSettings());
  c.setUp(r.p);
  r.p.s.typeLine(c.entry);
  ASSERT_TRUE(r.finish(Next::ApplySettings)) << r.p.stoppedWaiting();
  // wrote() compares whole writes, so location and code must each appear as a write of their own,
  // formatted as numberText does it.
  EXPECT_TRUE(r.p.wrote(numberText(static_cast<float>(c.location))));
  EXPECT_TRUE(r.p.wrote(numberText(static_cast<float>(c.code))));
  EXPECT_EQ(r.p.s.sound().bells(), 2);
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt),
            (Bars{DisplayPrompt, c.message, DisplayPrompt, MainMenuPrompt}));
  EXPECT_EQ(r.p.run.station.channels.savedPicture(), nullptr);
  // The ShortHeader case carries other controllerParams, so settings taken over from a header that
  // was only partly read would show up here.
  EXPECT_EQ(r.p.run.station.config.settings(), standardSettings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPictureRefusal,
    ::testing::Values(
        Refusal{"DiskNeverReady",
                [](PictureScenario& p) {
                  // With 1000 failures queued, a retry would meet the same error again; the test
                  // still expects a single report.
                  p.s.machine.faults.failNext(memory::Device::Files, 1000, failure::DiskNotReady);
                },
                "SKY.PCC", 51, failure::DiskNotReady, " ERROR CANNOT OPEN THAT FILE "},
        Refusal{"ListingFails",
                [](PictureScenario& p) {
                  p.s.machine.faults.failNext(memory::Device::Files, 1000, failure::DeviceIoError);
                },
                "*", 50, failure::DeviceIoError, " ERROR CANNOT LIST THE PICTURE FILES "},
        Refusal{"ShortHeader",
                [](PictureScenario& p) {
                  Settings odd = standardSettings();
                  odd.controllerParams = {9, 9, 9, 9};
                  // Cut to 40 bytes, the file is not empty, so it gets past the not-found check
                  // and fails while its header is being read.
                  p.s.files().put("BAD.PCC", encodeSettingsBlock(odd).substr(0, 40));
                },
                "BAD.PCC", 54, failure::ReadPastEnd,
                " ERROR CANNOT READ THE PICTURE FILE HEADER "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SavedPicturePrompt, EscDuringAFailureReportLeavesForTheMainMenu) {
  PromptRun r;
  // A disk that never gets ready; injected faults would strike the settings file at
  // start-up, so the run starts behind it.
  r.p.run.station.config.replaceSettings(standardSettings());
  r.p.s.machine.faults.failNext(memory::Device::Files, 1000, failure::DiskNotReady);
  r.p.s.typeLine("SKY.PCC");
  r.p.s.keys({"Esc"});
  // finish() is not used because Esc leads straight to the main menu, with no prompt left to take
  // an Enter.
  r.p.keysLater({"F10"});
  ASSERT_TRUE(r.p.runFrom(Next::ApplySettings)) << r.p.stoppedWaiting();
  EXPECT_EQ(r.p.barsFrom(DisplayPrompt), (Bars{DisplayPrompt, MainMenuPrompt}));
}

}  // namespace
}  // namespace vivo::testing::saved_pictures
