/*
 * Runs the whole program from scripted keys and checks the menu that edits the four controller
 * parameters and the COM port. A test puts a settings file in place if it needs one, queues keys
 * and typed lines, calls runProgram, then reads the screen, settings, files, sound or serial
 * traffic. Everything has to be queued before runProgram. The tests expect true from it only where
 * the script ends with F10 on the main menu; otherwise the script runs out while the program still
 * waits for input. A second Scenario stands for a restart and gets the saved file handed to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "scenario/scenario.h"
#include "settings/settings.h"

namespace vivo::testing {
namespace {

// The blanks at both ends belong to the text passed to bar(), so the row comparison covers them
// too.
const std::string Title = " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ";
const std::string PrtypeError = " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ";

// The argument order is the order of controllerParams, index 0 to 3, which is also the order of
// menu keys F1 to F4. Fields not named here keep their defaults.
Settings withParams(float prtype, float fspeed, float aspect, float graphics,
                    const std::string& com) {
  Settings s;
  s.controllerParams = {prtype, fspeed, aspect, graphics};
  s.comPort = com;
  return s;
}

// --- Drawing -----------------------------------------------------------------------------

struct DrawingCase {
  const char* name;
  Settings settings;
  std::vector<std::string> valueLines;  // rows 8, 10, 12, 14, 16 from column 20
};

class ControllerMenuDrawing : public ::testing::TestWithParam<DrawingCase> {};

// The settings reach the menu through FAXCFG.DAT, so reading the file is exercised along with the
// drawing. The expected screen is built whole and compared row by row, so stray text on a row that
// should be blank fails as well.
TEST_P(ControllerMenuDrawing, EveryLineStandsAtItsRowAndColumn) {
  const DrawingCase& c = GetParam();
  Scenario s;
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(c.settings));
  s.keys({"F1"});
  ASSERT_FALSE(s.runProgram());

  // There are 26 entries for 25 rows, so the index equals the row number; entry 0 is never
  // compared.
  std::vector<std::string> expected(26, blankRow());
  expected[1] = bar(Title);
  // Values stand on every second row: i = 0 gives row 8 and i = 4 gives row 16.
  for (std::size_t i = 0; i < c.valueLines.size(); ++i)
    expected[8 + 2 * i] = lineAt(20, c.valueLines[i]);
  expected[18] = lineAt(20, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)");
  expected[20] = lineAt(20, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES");
  expected[25] = bar(" ENTER YOUR CHOICE ");
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(s.row(r), expected[static_cast<std::size_t>(r)]) << "row " << r;
}

// A number is drawn with a sign place before it and a blank after it: 2 becomes " 2 ", -1 becomes
// "-1 ", and .5 has no leading zero. The COM port is a string, so it gets neither. The last
// argument turns the case name into the test name, which must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, ControllerMenuDrawing,
                         ::testing::Values(DrawingCase{"Defaults",
                                                       Settings{},
                                                       {"F1) PRTYPE =  2 ", "F2) FSPEED =  2 ",
                                                        "F3) ASPECT =  2 ", "F4) GRAPHICS =  4 ",
                                                        "F5) COM PORT = 1"}},
                                           DrawingCase{"NegativeFractionalAndLarge",
                                                       withParams(-1, .5f, 1234567, 0, "2"),
                                                       {"F1) PRTYPE = -1 ", "F2) FSPEED =  .5 ",
                                                        "F3) ASPECT =  1234567 ",
                                                        "F4) GRAPHICS =  0 ", "F5) COM PORT = 2"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- The entry screens -------------------------------------------------------------------

struct PromptCase {
  // The menu key that opens the entry, pressed after the F1 that opens the menu itself.
  const char* key;
  const char* prompt;
};

TEST(ControllerMenuEntry, EachKeyAsksOnACleanScreenWithoutAQuestionMark) {
  const PromptCase cases[] = {{"F1", "ENTER NEW PRTYPE # "},
                              {"F2", "ENTER NEW FSPEED # "},
                              {"F3", "ENTER NEW ASPECT # "},
                              {"F4", "ENTER NEW GRAPHICS # "},
                              {"F5", "ENTER NEW COM PORT # "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario s;
    // The script ends in the middle of the entry, which freezes the prompt screen for checking.
    s.keys({"F1", c.key, "12"});  // typed, Enter not yet pressed
    ASSERT_FALSE(s.runProgram());
    for (int r = 1; r <= 25; ++r)
      EXPECT_EQ(s.row(r), r == 15 ? lineAt(20, std::string(c.prompt) + "12") : blankRow())
          << "row " << r;
    EXPECT_EQ(s.screen().cursorRow(), 15);
    // The cursor stands just after the typed text. "ENTER NEW PRTYPE # " has 19 characters and
    // fills columns 20 to 38, "12" takes 39 and 40, so the cursor is at 41.
    EXPECT_EQ(s.screen().cursorColumn(), 20 + static_cast<int>(std::string(c.prompt).size()) + 2);
  }
}

struct ValueCase {
  const char* key;
  const char* typed;
  std::size_t index;  // controller parameter 0..3
  float value;
  const char* menuLine;  // the redrawn line of that parameter
};

// Typed text is read as a number from its start: leading blanks are skipped, "12abc" gives 12, and
// text with no number, or none at all, gives 0 instead of keeping the old value. There is no range
// check, so 99 is accepted for GRAPHICS.
TEST(ControllerMenuEntry, TheTypedNumberReplacesTheParameterWhateverItIs) {
  const ValueCase cases[] = {
      {"F1", "", 0, 0, "F1) PRTYPE =  0 "},
      {"F1", " 7", 0, 7, "F1) PRTYPE =  7 "},
      {"F1", "1e1", 0, 10, "F1) PRTYPE =  10 "},
      {"F2", "12abc", 1, 12, "F2) FSPEED =  12 "},
      {"F2", "abc", 1, 0, "F2) FSPEED =  0 "},
      {"F3", "-2.5", 2, -2.5f, "F3) ASPECT = -2.5 "},
      {"F4", "4.5", 3, 4.5f, "F4) GRAPHICS =  4.5 "},
      {"F4", "99", 3, 99, "F4) GRAPHICS =  99 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " '" + c.typed + "'");
    Scenario s;
    // No F6 or F10 follows, so this shows that an entry changes the settings in memory at once,
    // before the menu is left.
    s.keys({"F1", c.key});
    s.typeLine(c.typed);
    ASSERT_FALSE(s.runProgram());
    // With no settings file the defaults apply, and one entry may change only its own parameter.
    std::array<float, 4> expected{2, 2, 2, 4};
    expected[c.index] = c.value;
    EXPECT_EQ(s.run.station.config.settings().controllerParams, expected);
    EXPECT_EQ(s.row(8 + 2 * static_cast<int>(c.index)), lineAt(20, c.menuLine));
    EXPECT_EQ(s.row(25), bar(" ENTER YOUR CHOICE "));
    // Nothing is refused here, so no notice sounded.
    EXPECT_TRUE(s.sound().events().empty());
  }
}

struct PortCase {
  std::vector<std::string> entries;
  std::string port;
};

// An entry counts only if its value is exactly 1 or 2; otherwise the port in force stays, without
// a notice. "1.5" leaving port 1 rules out rounding up to 2, and "1.999" leaving port 2 rules out
// cutting down to 1. "2.0" equals 2 and is stored as plain "2".
TEST(ControllerMenuEntry, TheComPortTakesOnlyOneOrTwo) {
  const PortCase cases[] = {
      {{"2"}, "2"},          {{" 2 "}, "2"}, {{"2.0"}, "2"},      {{"2", "1"}, "1"},
      {{"3"}, "1"},          {{"0"}, "1"},   {{"-1"}, "1"},       {{""}, "1"},
      {{"abc"}, "1"},        {{"1.5"}, "1"}, {{"2", "2.5"}, "2"}, {{"2", ".5"}, "2"},
      {{"2", "1.999"}, "2"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& e : c.entries) trace += "'" + e + "' ";
    SCOPED_TRACE(trace);
    Scenario s;
    s.keys({"F1"});
    // Entries are made one after another in the same menu, so a refused second entry must leave
    // the first one's result, not the default.
    for (const auto& e : c.entries) {
      s.keys({"F5"});
      s.typeLine(e);
    }
    s.keys({"F6"});
    ASSERT_FALSE(s.runProgram());
    EXPECT_EQ(s.run.station.config.settings().comPort, c.port);
    // The open string is derived from the port, so it must agree with the setting after the menu
    // is left.
    EXPECT_EQ(s.run.station.config.comOpenString(), "COM" + c.port + ":1200,N,8,1,CS0,DS0,CD0");
    EXPECT_TRUE(s.sound().events().empty());
  }
}

// The row is checked while the menu is still open, so the redraw after the entry must already use
// the new port.
TEST(ControllerMenuEntry, TheMenuShowsTheNewComPort) {
  Scenario s;
  s.keys({"F1", "F5"});
  s.typeLine("2");
  ASSERT_FALSE(s.runProgram());
  EXPECT_EQ(s.row(16), lineAt(20, "F5) COM PORT = 2"));
}

// An untouched menu serves as the reference picture, and a second run with all the ignored keys
// must match it on every row. Shift+F1, Ctrl+F5 and Alt+F2 are in the list because a menu key with
// a modifier must not count as the plain key.
TEST(ControllerMenuKeys, KeysOutsideTheMenuDoNothing) {
  const std::vector<std::string> ignored = {"F7",    "F8",      "F9",     "Up",  "Left",
                                            "a",     "Enter",   "Esc",    "7",   "Shift+F1",
                                            "Alt+A", "Ctrl+F5", "Alt+F2", "F11", "Backspace"};
  Scenario plain;
  plain.keys({"F1"});
  ASSERT_FALSE(plain.runProgram());

  Scenario s;
  s.keys({"F1"});
  for (const auto& k : ignored) s.keys({k});
  ASSERT_FALSE(s.runProgram());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), plain.row(r)) << "row " << r;

  // The menu still waits for its own keys: the next F2 edits FSPEED and nothing else.
  Scenario after;
  after.keys({"F1"});
  for (const auto& k : ignored) after.keys({k});
  after.keys({"F2"});
  after.typeLine("7");
  // F6 returns to the main menu and F10 there ends the program, hence the true result.
  after.keys({"F6", "F10"});
  ASSERT_TRUE(after.runProgram());
  // The extra parentheses keep the preprocessor from splitting the array type and its braces at
  // their commas.
  EXPECT_EQ(after.run.station.config.settings().controllerParams,
            (std::array<float, 4>{2, 7, 2, 4}));
}

// --- Leaving: F6 and F10 -----------------------------------------------------------------

TEST(ControllerMenuLeaving, F6KeepsTheChangesForThisRunOnly) {
  // FSPEED and the newline codes differ from the defaults, so a file rewritten from defaults would
  // not pass the byte comparison below.
  Settings before = withParams(2, 1, 2, 4, "1");
  before.newlineCodes = "\r\n";
  const Bytes file = encodeSettingsBlock(before);

  Scenario s;
  s.files().put("FAXCFG.DAT", file);
  // The first F1 opens this menu from the main menu; the second, now inside it, asks for PRTYPE.
  s.keys({"F1", "F1"});
  s.typeLine("3");
  s.keys({"F6"});
  ASSERT_FALSE(s.runProgram());
  EXPECT_EQ(s.row(8), lineAt(22, "F1) SET PAKRATT 232 PARAMETERS"));
  EXPECT_EQ(s.row(25), bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
  EXPECT_EQ(s.files().contents("FAXCFG.DAT"), file);
  EXPECT_EQ(s.run.station.config.settings().prtype(), 3);
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 1040u);  // 80 dots an inch on 13 inches

  // The next start reads the old value.
  Scenario next;
  next.files().put("FAXCFG.DAT", s.files().contents("FAXCFG.DAT"));
  next.keys({"F1"});
  ASSERT_FALSE(next.runProgram());
  EXPECT_EQ(next.row(8), lineAt(20, "F1) PRTYPE =  2 "));
}

// Neither F6 here nor F10 on the main menu may create a settings file; the new ASPECT lives only
// in memory.
TEST(ControllerMenuLeaving, F6WithoutAFileWritesNone) {
  Scenario s;
  s.keys({"F1", "F3"});
  s.typeLine("1");
  s.keys({"F6", "F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_FALSE(s.files().exists("FAXCFG.DAT"));
  EXPECT_EQ(s.run.station.config.settings().controllerParams[2], 1);
}

TEST(ControllerMenuLeaving, F10ShowsSavingDataWritesEverythingAndTheNextStartReadsIt) {
  Settings before;
  // These four fields cannot be edited on this menu. They are set so that a save which dropped or
  // reset them would show.
  before.newlineCodes = "\r\n";
  before.resetCodes = "\x1b@";
  before.graphicsCodes[4] = "\x1b*\x04\x80\x02";
  before.printerPort = "2";

  Scenario s;
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(before));
  // Recording must be on before the run; it keeps the screen as it stood when each file was
  // created.
  s.recorder().record({Cause::Create});
  s.keys({"F1", "F1"});
  s.typeLine("3");
  s.keys({"F2"});
  s.typeLine("1");
  s.keys({"F3"});
  s.typeLine(".5");
  s.keys({"F4"});
  s.typeLine("2");
  s.keys({"F5"});
  s.typeLine("2");
  s.keys({"F10"});
  ASSERT_FALSE(s.runProgram());

  // While the file was written the screen held the notice alone.
  // The settings are written beside the old file and renamed over it.
  auto saves = s.recorder().of(Cause::Create, "FAXCFG.DAT");
  ASSERT_EQ(saves.size(), 1u);
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(saves[0].row(r), r == 15 ? lineAt(20, "SAVING DATA ") : blankRow()) << "row " << r;

  // The printer codes and ports are written with the new parameters.
  Settings expected = before;
  expected.controllerParams = {3, 1, .5f, 2};
  expected.comPort = "2";
  Bytes saved = s.files().contents("FAXCFG.DAT");
  EXPECT_EQ(saved, encodeSettingsBlock(expected));
  // The first 16 bytes are the four parameters, one to a line, then the quote that opens the
  // newline codes. Those codes are themselves CR LF and stand raw inside the quotes.
  EXPECT_EQ(saved.substr(0, 16), Bytes("3\r\n1\r\n.5\r\n2\r\n\"\r\n"));
  EXPECT_EQ(s.run.station.config.settings(), expected);
  // Then the main menu, through the derived values: 120 dots an inch in mode 2, 13 inches.
  EXPECT_EQ(s.row(25), bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 1560u);
  EXPECT_EQ(s.run.station.config.comOpenString(), "COM2:1200,N,8,1,CS0,DS0,CD0");

  Scenario next;
  next.files().put("FAXCFG.DAT", saved);
  next.keys({"F1"});
  ASSERT_FALSE(next.runProgram());
  EXPECT_EQ(next.row(8), lineAt(20, "F1) PRTYPE =  3 "));
  EXPECT_EQ(next.row(10), lineAt(20, "F2) FSPEED =  1 "));
  EXPECT_EQ(next.row(12), lineAt(20, "F3) ASPECT =  .5 "));
  EXPECT_EQ(next.row(14), lineAt(20, "F4) GRAPHICS =  2 "));
  EXPECT_EQ(next.row(16), lineAt(20, "F5) COM PORT = 2"));
  EXPECT_EQ(next.run.station.config.settings(), expected);
}

// Saving settings that were just loaded must reproduce the file byte for byte, so writing and
// reading have to be exact inverses, here also for the fraction 5.5.
TEST(ControllerMenuLeaving, SavingTwiceGivesTheSameFile) {
  Scenario s;
  s.keys({"F1", "F4"});
  s.typeLine("5.5");
  s.keys({"F10"});
  ASSERT_FALSE(s.runProgram());
  Bytes first = s.files().contents("FAXCFG.DAT");

  Scenario again;
  again.files().put("FAXCFG.DAT", first);
  again.keys({"F1", "F10"});
  ASSERT_FALSE(again.runProgram());
  EXPECT_EQ(again.files().contents("FAXCFG.DAT"), first);
}

// A settings file the user made a link keeps working and stays a link; a link put under
// the name an earlier version wrote the settings to first is left alone.
TEST(ControllerMenuLeaving, TheSaveFollowsTheUsersLinkAndNoOther) {
  Scenario s;
  const std::string folder = s.files().directory();
  std::filesystem::create_directory(folder + "/kept");
  Settings before;
  s.files().put("kept/faxcfg.dat", encodeSettingsBlock(before));
  // The link target is relative, so it is resolved from the folder that holds the link.
  std::filesystem::create_symlink("kept/faxcfg.dat", folder + "/FAXCFG.DAT");
  s.files().put("victim2", "precious");
  // A save that wrote through this name would overwrite victim2.
  std::filesystem::create_symlink("victim2", folder + "/FAXCFG.DAT.tmp");
  s.keys({"F1", "F1"});
  s.typeLine("3");
  s.keys({"F10"});
  ASSERT_FALSE(s.runProgram());
  EXPECT_EQ(s.files().contents("victim2"), "precious");
  EXPECT_EQ(std::filesystem::read_symlink(folder + "/FAXCFG.DAT"), "kept/faxcfg.dat");
  EXPECT_EQ(std::filesystem::read_symlink(folder + "/FAXCFG.DAT.tmp"), "victim2");
  Settings expected = before;
  expected.controllerParams[0] = 3;
  EXPECT_EQ(s.files().contents("kept/faxcfg.dat"), encodeSettingsBlock(expected));
  // The exact list also proves that the save leaves no temporary file behind.
  EXPECT_EQ(s.files().names(),
            (std::vector<std::string>{"FAXCFG.DAT", "FAXCFG.DAT.tmp", "kept", "victim2"}));
}

// A single failure is overcome without another key, as the first script ends at F10. A lasting
// failure is ended with Esc, which returns to the main menu with no file written but the new
// values in force.
TEST(ControllerMenuLeaving, AFailedSaveIsRetriedAndAGivenUpSaveStillAppliesTheChanges) {
  {
    SCOPED_TRACE("retried");
    Scenario s;
    s.recorder().record({Cause::Create});
    // Start-up looks once for the settings file and the save whether it is a link; the
    // first file made for the save fails.
    s.machine.faults.failAfter(memory::Device::Files, 2, 1, failure::DiskFull);
    s.keys({"F1", "F1"});
    s.typeLine("3");
    s.keys({"F10"});
    ASSERT_FALSE(s.runProgram());
    // Two creations are recorded, the failed one and its repeat.
    EXPECT_EQ(s.recorder().of(Cause::Create).size(), 2u);
    EXPECT_EQ(s.files().contents("FAXCFG.DAT").substr(0, 3), "3\r\n");
    EXPECT_EQ(s.run.station.config.dotsPerLine(), 1040u);
  }
  {
    SCOPED_TRACE("given up with Esc");
    Scenario s;
    // Only the first file operation succeeds; the 100 failures that follow outlast the save
    // attempt until Esc is read.
    s.machine.faults.failAfter(memory::Device::Files, 1, 100, failure::PermissionDenied);
    s.keys({"F1", "F1"});
    s.typeLine("3");
    s.keys({"F10", "Esc"});
    ASSERT_FALSE(s.runProgram());
    EXPECT_FALSE(s.files().exists("FAXCFG.DAT"));
    EXPECT_EQ(s.row(8), lineAt(22, "F1) SET PAKRATT 232 PARAMETERS"));
    // The changes stay in memory and the line geometry follows them.
    EXPECT_EQ(s.run.station.config.settings().prtype(), 3);
    EXPECT_EQ(s.run.station.config.dotsPerLine(), 1040u);
  }
}

// --- Leaving: the derived values ---------------------------------------------------------

struct DerivedCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> entries;  // key, typed
  const char* exitKey;
  std::size_t dotsPerLine;
  // Whether leaving the menu shows the PRTYPE error and sounds its tone.
  bool reported;
};

class ControllerMenuDerived : public ::testing::TestWithParam<DerivedCase> {};

// The geometry is derived on leaving, by either exit key. A combination without a valid result is
// reported but does not hold the user in the menu: the main menu still follows.
TEST_P(ControllerMenuDerived, LeavingRecomputesTheLineGeometry) {
  const DerivedCase& c = GetParam();
  Scenario s;
  s.recorder().record({Cause::Tone});
  s.keys({"F1"});
  for (const auto& [key, typed] : c.entries) {
    s.keys({key});
    s.typeLine(typed);
  }
  s.keys({c.exitKey});
  ASSERT_FALSE(s.runProgram());
  EXPECT_EQ(s.run.station.config.dotsPerLine(), c.dotsPerLine);
  auto tones = s.recorder().of(Cause::Tone, 100);
  if (c.reported) {
    // Reported once, on leaving, before the main menu is drawn.
    ASSERT_EQ(tones.size(), 1u);
    // The recorded screen shows the error already on row 25 while the tone sounds; the final
    // screen no longer has it.
    EXPECT_EQ(tones[0].row(25), bar(PrtypeError));
    EXPECT_EQ(s.clock().pauses().back().ms, 2000);
  } else {
    EXPECT_TRUE(tones.empty());
  }
  EXPECT_EQ(s.row(25), bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
  EXPECT_EQ(s.row(8), lineAt(22, "F1) SET PAKRATT 232 PARAMETERS"));
}

// Entries not listed keep the defaults, PRTYPE 2 and GRAPHICS 4. PRTYPE 3 changes the width only:
// 80 dots on 13 inches is 1040. An unusable PRTYPE 10 keeps 640, whereas a density that cannot be
// found gives 0; both are reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerMenuDerived,
    ::testing::Values(
        DerivedCase{"Prtype3", {{"F1", "3"}}, "F6", 1040, false},
        DerivedCase{"Prtype12Mode0", {{"F1", "12"}, {"F4", "0"}}, "F6", 1088, false},
        DerivedCase{"EmptyPrtypeIsZeroWithWidth8", {{"F1", ""}, {"F4", "0"}}, "F6", 480, false},
        DerivedCase{"Graphics3", {{"F4", "3"}}, "F6", 1920, false},
        // The density of the last good lookup stays: 80 dots an inch on 8 inches.
        DerivedCase{"Prtype10OnF6", {{"F1", "10"}}, "F6", 640, true},
        DerivedCase{"Prtype10OnF10", {{"F1", "10"}}, "F10", 640, true},
        DerivedCase{"Prtype28Mode2", {{"F1", "28"}, {"F4", "2"}}, "F6", 0, true},
        DerivedCase{"GraphicsWithoutACode", {{"F4", "12"}}, "F6", 0, true}),
    [](const auto& param) { return std::string(param.param.name); });

// The line marker is the newline codes followed by the graphics code at the index given by
// GRAPHICS. The first run takes entry 4 by default; the second must switch to entry 3 on leaving
// the menu, without a restart.
TEST(ControllerMenuLeaving, ANewGraphicsModeReachesTheLineMarker) {
  Settings before;
  before.newlineCodes = "\r\n";
  before.graphicsCodes[3] = "\x1bZ\x80\x07";
  before.graphicsCodes[4] = "\x1b*\x04\x80\x02";
  Scenario s;
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(before));
  s.keys({"F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_EQ(s.run.station.config.lineMarker(), "\r\n\x1b*\x04\x80\x02");

  Scenario changed;
  changed.files().put("FAXCFG.DAT", encodeSettingsBlock(before));
  changed.keys({"F1", "F4"});
  changed.typeLine("3");
  changed.keys({"F6"});
  ASSERT_FALSE(changed.runProgram());
  EXPECT_EQ(changed.run.station.config.lineMarker(), "\r\n\x1bZ\x80\x07");
}

TEST(ControllerMenuLeaving, AFailedWakeUpIsRepeatedAfterTheComPortIsCorrected) {
  Scenario s;
  // The fault hits the first serial operation, so the wake-up at start-up fails before the menu is
  // opened.
  s.machine.faults.failNext(memory::Device::Serial, 1, failure::DeviceTimeout);
  s.keys({"F1", "F5"});
  s.typeLine("2");
  // The menu is left twice: the first F6 repeats the wake-up, and the second must not, since it
  // has succeeded by then.
  s.keys({"F6", "F1", "F6"});
  ASSERT_FALSE(s.runProgram());
  EXPECT_TRUE(s.run.wakeUpDone());
  // The wake-up went to the corrected port, once: leaving the menu again sends nothing.
  ASSERT_FALSE(s.serial().events().empty());
  EXPECT_EQ(s.serial().sentBytes(), "***");
  // Without this flag the loop would also pass if no port had been opened at all.
  bool openedCom2 = false;
  for (const auto& e : s.serial().events())
    if (e.opened) {
      EXPECT_EQ(e.name, "COM2:1200,N,8,1,CS0,DS0,CD0");
      openedCom2 = true;
    }
  EXPECT_TRUE(openedCom2);
}

}  // namespace
}  // namespace vivo::testing
