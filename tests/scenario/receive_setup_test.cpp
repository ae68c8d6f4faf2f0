#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scenario/receive_fixture.h"

namespace vivo::testing {
namespace {

class ReceiveSetup : public ReceiveTest {};

TEST_F(ReceiveSetup, ShowsTheDestinationMenu) {
  s.keys({"F2"});
  s.runProgram();
  EXPECT_EQ(s.row(1), bar(s.run.station.console.programTitle()));
  const std::vector<std::pair<int, std::string>> lines = {
      {4, "F1) RECEIVE TO DISK"},
      {6, "F2) RECEIVE TO PRINTER"},
      {8, "F3) RECEIVE TO SCREEN AND DISK"},
      {10, "F4) RECEIVE TO SCREEN AND PRINTER"},
      {12, "F5) RECEIVE TO DISK AND PRINTER"},
      {14, "F6) RECEIVE TO PRINTER,DISK,AND SCREEN"},
      {16, "F7) RECEIVE TO SCREEN "},
      {18, "F8) RETURN TO THE MAIN MENU"}};
  for (const auto& [row, text] : lines) {
    EXPECT_EQ(s.textAt(row, 1, 22), std::string(22, ' ')) << row;
    EXPECT_EQ(s.textAt(row, 23, text.size() + 1), text + " ") << row;
  }
  EXPECT_EQ(s.row(25), bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
}

TEST_F(ReceiveSetup, F8AndOtherKeysLeaveThePortClosed) {
  // F9, F10, letters, Enter and arrows are passed over; F8 returns.
  s.keys({"F2", "F9", "F10", "a", "Enter", "Up", "Shift+F1", "F8"});
  s.runProgram();
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.serial().opens(), 1);  // the wake-up only
  EXPECT_FALSE(s.run.receiver.choices.targets().disk || s.run.receiver.choices.targets().printer ||
               s.run.receiver.choices.targets().screen);
}

struct DestinationCase {
  const char* key;
  bool disk, printer, screen;
};

class Destinations : public ReceiveSetup, public ::testing::WithParamInterface<DestinationCase> {};

// Only the destinations with the disk ask for a name and about automatic logging: the
// keys are scripted for exactly the questions asked, so a question too many or too few
// leaves the program waiting for a key instead of receiving.
TEST_P(Destinations, SetTheTargetsAndAskOnlyTheirQuestions) {
  const auto& c = GetParam();
  startReception(c.key, "WX", "Y", "Y");
  s.runProgram();
  ASSERT_TRUE(inReception()) << s.stoppedWaiting();
  EXPECT_EQ(s.run.receiver.choices.targets().disk, c.disk);
  EXPECT_EQ(s.run.receiver.choices.targets().printer, c.printer);
  EXPECT_EQ(s.run.receiver.choices.targets().screen, c.screen);
  // The picture file is made, but takes its name only with its first line.
  EXPECT_EQ(s.run.station.channels.pictureFile() != nullptr, c.disk);
  EXPECT_FALSE(s.files().exists("WX.PCC"));
  EXPECT_EQ(s.printer().isOpen(), c.printer);
  EXPECT_EQ(s.screen().mode(), c.screen ? ScreenMode::Graphics640 : ScreenMode::Text80);
  EXPECT_EQ(s.run.receiver.choices.autoLog(), c.disk);
}

INSTANTIATE_TEST_SUITE_P(Keys, Destinations,
                         ::testing::Values(DestinationCase{"F1", true, false, false},
                                           DestinationCase{"F2", false, true, false},
                                           DestinationCase{"F3", true, false, true},
                                           DestinationCase{"F4", false, true, true},
                                           DestinationCase{"F5", true, true, false},
                                           DestinationCase{"F6", true, true, true},
                                           DestinationCase{"F7", false, false, true}),
                         [](const auto& param) { return std::string(param.param.key); });

TEST_F(ReceiveSetup, AsksForTheNameAtItsPlace) {
  s.keys({"F2", "F1"});
  s.runProgram();
  EXPECT_EQ(s.textAt(10, 14, 48), "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO");
  EXPECT_EQ(s.textAt(11, 10, 58), "THE PICTURE NAME SHOULD NOT HAVE MORE THEN FOUR CHARACTERS");
  EXPECT_EQ(s.textAt(13, 35, 3), "?  ");
  EXPECT_EQ(s.screen().cursorRow(), 13);
  EXPECT_EQ(s.screen().cursorColumn(), 37);
}

TEST_F(ReceiveSetup, AnEmptyNameReturnsBeforeThePortIsOpened) {
  s.keys({"F2", "F6", "Enter"});
  s.runProgram();
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.serial().opens(), 1);
  EXPECT_TRUE(s.files().list("*.PCC").empty());
}

// A refused name: the screen is cleared, a beep, "ERROR: BAD FILE NAME" at row 15,
// column 20, a pause of 2000 counts, and the prompt again.
TEST_F(ReceiveSetup, RefusedNamesAreAskedAgain) {
  struct Case {
    const char* name;
    const char* why;
  };
  const std::vector<Case> cases = {{"ABCDE", "more than four characters"},
                                   {"A/B", "a folder part"},
                                   {"DIR", "a folder of that name is there"},
                                   {"A*", "a character the disks pictures go to refuse"},
                                   {"A:B", "a character the disks pictures go to refuse"}};
  for (const auto& c : cases) {
    Scenario t;
    t.recorder().record({Cause::Pause});
    t.files().put("FAXCFG.DAT", encodeSettingsBlock(receivingSettings()));
    std::filesystem::create_directory(t.files().directory() + "/DIR.PCC");
    t.keys({"F2", "F1"});
    t.typeLine(c.name);
    t.typeLine("OKAY");
    t.keys({"N", "Y"});
    t.runProgram();
    EXPECT_EQ(t.run.receiver.names.fileName(), "OKAY.PCC") << c.why;
    EXPECT_EQ(t.sound().bells(), 1) << c.why;
    auto shots = t.recorder().of(Cause::Pause, 2000);
    ASSERT_EQ(shots.size(), 1u) << c.why;
    EXPECT_EQ(shots[0].row(15),
              std::string(19, ' ') + "ERROR: BAD FILE NAME" + std::string(41, ' '))
        << c.why;
    EXPECT_EQ(shots[0].row(13), std::string(80, ' ')) << c.why;  // the screen was cleared
    // Nothing was made under the refused names; OKAY.PCC appears with its first line.
    EXPECT_EQ(t.files().list("*.PCC"), (std::vector<std::string>{"DIR.PCC"})) << c.why;
  }
}

// The name is checked without making anything: a link of that name, even one that points
// nowhere yet outside the folder, is taken (the picture replaces it) and left as it is.
TEST_F(ReceiveSetup, TheNameCheckMakesNothing) {
  for (const char* name : {"WY", "WX"}) {
    SCOPED_TRACE(name);
    Scenario t;
    t.files().put("FAXCFG.DAT", encodeSettingsBlock(receivingSettings()));
    std::filesystem::create_directory(t.files().directory() + "/outside");
    std::filesystem::create_symlink(t.files().directory() + "/outside/made",
                                    t.files().directory() + "/WY.PCC");
    t.files().put("victim", "precious");
    std::filesystem::create_symlink("victim", t.files().directory() + "/WX.PCC");
    const auto names = t.files().names();
    t.keys({"F2", "F1"});
    t.typeLine(name);
    // The program stops at the next question, before any picture file is made.
    t.runProgram();
    EXPECT_EQ(t.run.receiver.names.fileName(), std::string(name) + ".PCC");
    EXPECT_EQ(t.sound().bells(), 0);
    EXPECT_EQ(t.files().names(), names);
    EXPECT_FALSE(std::filesystem::exists(t.files().directory() + "/outside/made"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.files().directory() + "/WY.PCC"));
    EXPECT_TRUE(std::filesystem::is_symlink(t.files().directory() + "/WX.PCC"));
    EXPECT_EQ(t.files().contents("victim"), "precious");
  }
}

// Typed "£¢" comes from the key decoder as the code page bytes 0x9C 0x9B; the file on the
// disk is named in UTF-8, as the user's other programs show it.
TEST_F(ReceiveSetup, ATypedNameIsUtf8OnTheDisk) {
  startReception("F1", "\x9C\x9B");
  deliver(4000, line(0));
  s.runProgram();
  ASSERT_TRUE(inReception());
  EXPECT_EQ(s.run.receiver.names.fileName(), "\x9C\x9B.PCC");
  EXPECT_TRUE(s.files().exists("\xC2\xA3\xC2\xA2.PCC"));
  EXPECT_FALSE(s.files().exists("\x9C\x9B.PCC"));
}

TEST_F(ReceiveSetup, AFourCharacterNameIsTakenAsTyped) {
  startReception("F1", "wx12");
  s.runProgram();
  ASSERT_TRUE(inReception());
  EXPECT_EQ(s.run.receiver.names.base(), "wx12");
  EXPECT_EQ(s.run.receiver.names.fileName(), "wx12.PCC");
  ASSERT_NE(s.run.station.channels.pictureFile(), nullptr);
}

// The set-up lines in their order: a lone carriage return and command mode at once, the
// rest after the 1500-count pause, no other pause, and the last lines after the answers.
TEST_F(ReceiveSetup, SendsTheSetUpLinesWithOnlyTheCommandModePause) {
  s.recorder().record({Cause::Pause});
  Settings settings = receivingSettings();
  settings.controllerParams = {12, .5f, -1, 0};
  useSettings(settings);
  s.keys({"F2", "F7"});
  s.keyboard().press("N", ReceptionStartMs + 4000);
  s.runProgram();
  ASSERT_TRUE(inReception());
  const std::vector<std::pair<std::int64_t, Bytes>> want = {{SetUpOpenMs, "\r"},
                                                            {SetUpOpenMs, "\x03\x03\x03"},
                                                            {ReceptionStartMs, "FAX\r"},
                                                            {ReceptionStartMs, "FULLDUP ON\r"},
                                                            {ReceptionStartMs, "ECHO OFF\r"},
                                                            {ReceptionStartMs, "WIDESHFT ON\r"},
                                                            {ReceptionStartMs, "PRTYPE 12\r"},
                                                            {ReceptionStartMs, "FSPEED .5\r"},
                                                            {ReceptionStartMs, "ASPECT-1\r"},
                                                            {ReceptionStartMs, "GRAPHICS 0\r"},
                                                            {ReceptionStartMs, "PRCON OFF\r"},
                                                            {ReceptionStartMs, "PRFAX OFF\r"},
                                                            {ReceptionStartMs, "PROUT OFF\r"},
                                                            {ReceptionStartMs, "VHF OFF\r"},
                                                            {ReceptionStartMs + 4000, "FAX\r"},
                                                            {ReceptionStartMs + 4000, "LOCK\r"},
                                                            {ReceptionStartMs + 4000, "TRANS\r"}};
  std::vector<std::pair<std::int64_t, Bytes>> got;
  for (const auto& sent : s.serial().sent())
    if (sent.atMs >= SetUpOpenMs) got.emplace_back(sent.atMs, sent.bytes);
  EXPECT_EQ(got, want);
  EXPECT_EQ(pausesFrom(SetUpOpenMs), std::vector<int>{1500});
  // During that pause the screen shows the wait message.
  auto shots = s.recorder().of(Cause::Pause, 1500);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].textAt(15, 1, 38), std::string(14, ' ') + "WAIT: SETTING PK - 232 " + " ");
  EXPECT_EQ(shots[0].row(1), std::string(80, ' '));
  EXPECT_EQ(s.serial().events().back().name, "COM1:1200,N,8,1,CS0,DS0,CD0");
}

TEST_F(ReceiveSetup, TheAnswersDecideLockAndTheStartMessage) {
  struct Case {
    std::vector<std::string> keys;  // ignored keys first, then the answer
    std::vector<Bytes> lines;
    int row;
    int column;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"Y"}, {"FAX\r", "TRANS\r"}, 17, 1, "WAITING FOR A NEW PICTURE"},
      {{"x", "Enter", "F1", "y"}, {"FAX\r", "TRANS\r"}, 17, 1, "WAITING FOR A NEW PICTURE"},
      {{"N"}, {"FAX\r", "LOCK\r", "TRANS\r"}, 10, 15, " WAITING FOR A NEW LINE TO BEGIN."},
      {{"1", "Esc", "n"},
       {"FAX\r", "LOCK\r", "TRANS\r"},
       10,
       15,
       " WAITING FOR A NEW LINE TO BEGIN."},
  };
  for (const auto& c : cases) {
    Scenario t;
    t.files().put("FAXCFG.DAT", encodeSettingsBlock(receivingSettings()));
    t.keys({"F2", "F2"});
    for (const auto& k : c.keys) t.keys({k});
    t.runProgram();
    std::vector<Bytes> last;
    const auto& sent = t.serial().sent();
    for (std::size_t i = sent.size() - c.lines.size(); i < sent.size(); ++i)
      last.push_back(sent[i].bytes);
    EXPECT_EQ(last, c.lines) << c.keys.back();
    EXPECT_EQ(sent[sent.size() - c.lines.size() - 1].bytes, "VHF OFF\r") << c.keys.back();
    EXPECT_EQ(t.textAt(c.row, c.column, c.message.size()), c.message) << c.keys.back();
    EXPECT_EQ(t.run.receiver.choices.startMessage(), StartMessage::None) << c.keys.back();
  }
}

TEST_F(ReceiveSetup, TheLoggingQuestionTakesYesOrNoOnly) {
  s.keys({"F2", "F1"});
  s.typeLine("WX");
  s.keys({"q", "F3", "Enter"});
  s.runProgram();
  EXPECT_EQ(s.textAt(15, 2, 36), "AUTOMATICALLY LOG PICTURES <Y OR NO>");
  EXPECT_EQ(s.screen().cursorRow(), 16);
  EXPECT_EQ(s.textAt(16, 1, 5), "     ");
  EXPECT_EQ(s.stoppedWaiting(), "waiting for a key");
}

TEST_F(ReceiveSetup, APortThatFailsToOpenIsReportedAndTriedAgain) {
  s.recorder().record({Cause::Pause});
  // Keys typed while a failure is reported are dropped, so the answer comes later.
  s.keys({"F2", "F2"});
  s.keyboard().press("Y", 10000);
  s.run.markWokenUp();  // no wake-up: the set-up opens the port first
  s.run.station.config.replaceSettings(receivingSettings());
  s.machine.faults.failNext(memory::Device::Serial, 2, failure::DeviceUnavailable);
  s.runFrom(Next::ApplySettings);
  ASSERT_TRUE(inReception());
  EXPECT_EQ(s.sound().bells(), 4);  // two reports of two beeps
  // The report stands under the wait message: the step number, then the code at the
  // next print zone; the retry writes them again in the same place.
  auto shots = s.recorder().of(Cause::Pause, 2000);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].textAt(15, 15, 23), "WAIT: SETTING PK - 232 ");
  EXPECT_EQ(shots[0].textAt(16, 1, 18), " 10 " + std::string(10, ' ') + " 68 ");
  EXPECT_EQ(shots[1].textAt(16, 1, 18), " 10 " + std::string(10, ' ') + " 68 ");
  EXPECT_EQ(shots[1].textAt(17, 1, 18), std::string(18, ' '));
  EXPECT_EQ(s.serial().opens(), 1);
  EXPECT_EQ(sentFrom(0).back(), "TRANS\r");
}

TEST_F(ReceiveSetup, EscDuringTheReportOfAPortThatNeverOpensReturnsToTheMainMenu) {
  s.keys({"F2", "F4", "Esc"});
  s.run.markWokenUp();
  s.run.station.config.replaceSettings(receivingSettings());
  s.machine.faults.failNext(memory::Device::Serial, 1000, failure::DeviceUnavailable);
  s.runFrom(Next::ApplySettings);
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.sound().bells(), 2);
  EXPECT_FALSE(s.serial().isOpen());
  EXPECT_FALSE(s.printer().isOpen());
}

// Printer codes that cannot frame a reception: without a line marker every byte would be
// picture data, without reset codes a picture never ends (and an empty search would end
// every automatically logged picture at once). The set-up refuses before it sends or
// creates anything, and says what is missing and where to set it.
struct MissingCodesCase {
  const char* name;
  bool marker, reset;
  const char* destination;
  const char* message;
};

class MissingCodes : public ReceiveSetup, public ::testing::WithParamInterface<MissingCodesCase> {};

TEST_P(MissingCodes, AreRefusedBeforeAnythingIsSentOrCreated) {
  const auto& c = GetParam();
  Settings settings = receivingSettings();
  if (!c.marker) {
    settings.newlineCodes.clear();
    settings.graphicsCodes[4].clear();
  }
  if (!c.reset) settings.resetCodes.clear();
  useSettings(settings);
  s.recorder().record({Cause::Tone});
  // Were the set-up to go on, these keys would name a picture and log it automatically.
  s.keys({"F2", c.destination});
  s.typeLine("WX");
  s.keys({"Y", "Y"});
  s.runProgram();
  auto tones = s.recorder().of(Cause::Tone, 100);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].row(25), bar(c.message));
  EXPECT_EQ(tones[0].row(24),
            lineAt(1, "WITH THE SIMULATOR: vivograph-sim --write-settings FAXCFG.DAT WRITES ITS "
                      "CODES"));
  // The destination menu stands behind the notice; the main menu follows.
  EXPECT_EQ(tones[0].textAt(4, 23, 19), "F1) RECEIVE TO DISK");
  EXPECT_EQ(s.clock().pauses().back().ms, 2000);
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.serial().sentBytes(), "***");  // the wake-up only
  EXPECT_EQ(s.serial().opens(), 1);
  EXPECT_FALSE(s.files().exists("WX.PCC"));
  EXPECT_FALSE(s.printer().isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MissingCodes,
    ::testing::Values(
        MissingCodesCase{"NoMarker", false, true, "F1",
                         " NO NEWLINE OR GRAPHICS CODE SET: MAIN MENU F6 SETS THE PRINTER CODES "},
        MissingCodesCase{"NoReset", true, false, "F3",
                         " NO RESET CODES SET: MAIN MENU F6 SETS THE PRINTER CODES "},
        MissingCodesCase{"NeitherToAll", false, false, "F6",
                         " NO PRINTER CODES SET: MAIN MENU F6 SETS NEWLINE, GRAPHICS AND RESET CODES "},
        MissingCodesCase{"NeitherToScreen", false, false, "F7",
                         " NO PRINTER CODES SET: MAIN MENU F6 SETS NEWLINE, GRAPHICS AND RESET CODES "}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vivo::testing
