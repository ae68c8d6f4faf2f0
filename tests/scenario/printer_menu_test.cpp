/*
 * Runs the whole program with scripted keys through the printer menu behind F6 and checks its
 * screens, the settings in memory and the bytes of FAXCFG.DAT. A scenario gets its settings file
 * first, then its keys, and then runs until the program ends or waits with no keys left;
 * runProgram returns true for the first and false for the second. Screen checks therefore show the
 * place where the script ran out. Tests on saving feed the written file to a second scenario,
 * which stands for the next start of the program.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/numbers.h"
#include "printer/code_editors.h"
#include "scenario/scenario.h"
#include "settings/settings.h"

namespace vivo::testing {
namespace {

const std::string Title = " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ";
const std::string MenuPrompt = " ENTER THE FUNCTION OF YOUR CHOICE ";
const std::string Hint = " HITTING THE ENTER KEY WITHOUT AN ENTRY WILL RETURN TO MENU ";
const std::string CodePrompt = " ENTER THE ASCII NUMBER FOR THE CHARACTER THEN HIT THE ENTER KEY ";
const std::string ModePrompt = " ENTER THE GRAPHICS MODE TO CHANGE OR ENTER KEY FOR MENU ";
const std::string RangeError = "ENTRY ERROR:NUMBER GREATER THEN 255 OR LESS THEN ZERO ";
const Bytes Epson = "\x1b*\x04\x80\x02";  // ESC * 4, then 640 as n1 = 128, n2 = 2

// The settings most tests start from, as FAXCFG.DAT.
Settings startSettings() {
  Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  s.graphicsCodes[0] = "\x1bK";
  // Mode 4 is the current mode under the default settings, so this code also becomes the end of
  // the line marker. Modes 0 and 6 fill the two ends of the list, and the modes left empty show
  // how a missing code is drawn.
  s.graphicsCodes[4] = Epson;
  s.graphicsCodes[6] = "\x1bZ";
  return s;
}

// Call it before runProgram, because the program takes its settings from the file as it starts.
// Without it a scenario runs on the default settings.
void startFrom(Scenario& s, const Settings& settings) {
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(settings));
}

// An empty string is the Enter key alone, which ends a visit to a code editor.
void typeEach(Scenario& s, const std::vector<std::string>& entries) {
  for (const auto& e : entries) s.typeLine(e);
}

// The row of mode m in the graphics code editor, its codes from column 36 on.
std::string modeLine(int m, const std::string& codes) {
  // The blanks are sized for a one-digit mode, so that the bar lands in column 35 and the codes
  // begin in column 36.
  return lineAt(
      1, "          " + numberText(static_cast<float>(m)) + "                     |" + codes);
}

// Every notice (a tone) was followed by the pause of 2000 counts, and showed these texts.
void expectNotices(const Scenario& s, const std::vector<std::string>& texts) {
  // The texts are read from the screens recorded at the tones, so a caller that expects notices
  // must have set the recorder to Cause::Tone before the run.
  auto tones = s.machine.recorder.of(Cause::Tone, 100);
  // A wrong count ends this helper before the loop below can index past the recorded screens; the
  // calling test itself goes on.
  ASSERT_EQ(tones.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(tones[i].row(25), bar(texts[i])) << i;
  const auto& events = s.machine.sound_.events();
  const auto& pauses = s.machine.clock_.pauses();
  // This goes through all the sound events and not just the tones matched above, so a tone of
  // another pitch or length fails here.
  for (const auto& e : events) {
    EXPECT_EQ(e.hertz, 100);
    EXPECT_EQ(e.ticks, 10);
    bool paused = false;
    // Tone and pause are paired by clock time: the pause has to begin at the very count at which
    // the tone sounded.
    for (const auto& p : pauses) paused = paused || (p.atMs == e.atMs && p.ms == 2000);
    EXPECT_TRUE(paused) << "no pause after the tone at " << e.atMs;
  }
}

// --- The menu ----------------------------------------------------------------------------

TEST(PrinterMenu, EveryLineStandsAtItsRowAndColumn) {
  for (const char* port : {"1", "2"}) {
    SCOPED_TRACE(port);
    Settings settings;
    settings.printerPort = port;
    Scenario s;
    startFrom(s, settings);
    s.keys({"F6"});
    ASSERT_FALSE(s.runProgram());
    // There are 26 entries so that the index is the screen row; entry 0 is unused. A row that is
    // not set below must be blank, which also catches stray output between the menu lines.
    std::vector<std::string> expected(26, blankRow());
    expected[1] = bar(Title);
    expected[8] = lineAt(16, "F1) SET NEWLINE CODES");
    expected[10] = lineAt(16, "F2) SET PRINTER RESET CODE");
    expected[12] = lineAt(16, "F3) SET PRINTER GRAPHICS CODES");
    expected[14] = lineAt(16, std::string("F4) SET PRINTER PORT # (NOW LPT:") + port + " )");
    expected[16] = lineAt(16, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)");
    // This line starts one column further left than the others, so that the bracket after the
    // two-digit key number stays in column 18 with the rest.
    expected[18] = lineAt(15, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES");
    expected[25] = bar(MenuPrompt);
    for (int r = 1; r <= 25; ++r)
      EXPECT_EQ(s.row(r), expected[static_cast<std::size_t>(r)]) << "row " << r;
  }
}

TEST(PrinterMenu, KeysOutsideTheMenuDoNothing) {
  const std::vector<std::string> ignored = {"F5", "F7",    "F8",       "F9",  "Up",    "a",
                                            "4",  "Enter", "Shift+F1", "Esc", "Alt+F6"};
  // This run without the ignored keys is the reference that the second run must match row by row.
  Scenario plain;
  plain.keys({"F6"});
  ASSERT_FALSE(plain.runProgram());

  Scenario s;
  s.keys({"F6"});
  for (const auto& k : ignored) s.keys({k});
  ASSERT_FALSE(s.runProgram());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), plain.row(r)) << "row " << r;

  // An equal screen does not prove that nothing changed underneath. The third run therefore goes
  // on to set the port, leaves both menus, and compares the whole settings: the port must be the
  // one difference from the defaults.
  Scenario after;
  after.keys({"F6"});
  for (const auto& k : ignored) after.keys({k});
  after.keys({"F4"});
  after.typeLine("2");
  after.keys({"F6", "F10"});
  ASSERT_TRUE(after.runProgram());
  Settings expected;
  expected.printerPort = "2";
  EXPECT_EQ(after.run.station.config.settings(), expected);
}

// --- The newline and reset code editor ---------------------------------------------------

struct EditorScreenCase {
  // One row for each of the two code strings that share this editor. The list holds the codes as
  // decimal numbers, with a comma after the last one too.
  const char* key;
  const char* heading;
  const char* list;
  const char* label;
};

TEST(CodeStringEditor, ShowsTheCurrentCodesAndAsksBehindAQuestionMark) {
  const EditorScreenCase cases[] = {
      {"F1", "NEWLINE ASCII CODES ARE NOW ", " 13 , 10 ,", "ENTER NEWLINE ASCII CODES "},
      {"F2", "RESET ASCII CODES ARE NOW ", " 27 , 64 ,", "ENTER RESET ASCII CODES "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario s;
    startFrom(s, startSettings());
    s.keys({"F6", c.key});
    ASSERT_FALSE(s.runProgram());
    std::vector<std::string> expected(26, blankRow());
    expected[1] = bar(Title);
    expected[5] = lineAt(10, Hint);
    expected[10] = lineAt(20, c.heading);
    expected[11] = lineAt(20, c.list);
    expected[13] = lineAt(20, c.label);
    expected[14] = lineAt(20, "? ");
    expected[25] = bar(CodePrompt);
    for (int r = 1; r <= 25; ++r)
      EXPECT_EQ(s.row(r), expected[static_cast<std::size_t>(r)]) << "row " << r;
    EXPECT_EQ(s.screen().cursorRow(), 14);
    // The question mark and its blank take columns 20 and 21, so typing starts in column 22.
    EXPECT_EQ(s.screen().cursorColumn(), 22);
  }
}

// Each case is run once for the newline codes and once for the reset codes, so the expected bytes
// apply to either string.
struct CodeEditCase {
  const char* name;
  std::vector<std::string> entries;  // the last one ends the visit
  std::optional<Bytes> codes;        // nothing: the old codes stay
  std::vector<std::string> notices;
};

class CodeStringEditorEntries : public ::testing::TestWithParam<CodeEditCase> {};

TEST_P(CodeStringEditorEntries, EachAcceptedEntryAppendsOneCode) {
  const CodeEditCase& c = GetParam();
  // Both strings start out filled and with different codes, so an entry that went to the wrong one
  // shows up in the comparison of the whole settings.
  for (const char* key : {"F1", "F2"}) {
    SCOPED_TRACE(key);
    Scenario s;
    s.recorder().record({Cause::Tone});
    startFrom(s, startSettings());
    s.keys({"F6", key});
    typeEach(s, c.entries);
    ASSERT_FALSE(s.runProgram());
    Settings expected = startSettings();
    // Without expected codes the comparison value stays as the start settings: a visit with no
    // accepted entry must not empty the string.
    if (c.codes)
      (std::string(key) == "F1" ? expected.newlineCodes : expected.resetCodes) = *c.codes;
    EXPECT_EQ(s.run.station.config.settings(), expected);
    expectNotices(s, c.notices);
    // The empty entry went back to the menu.
    EXPECT_EQ(s.row(8), lineAt(16, "F1) SET NEWLINE CODES"));
    EXPECT_EQ(s.row(25), bar(MenuPrompt));
  }
}

// Halves round to the even neighbour: 64.5 gives 64, which is @, and 65.5 gives 66, which is B.
// Letters read as 0, which is accepted with a warning. The last case puts 1, 25, 33 and 35 beside
// 0, 26 and 34 to show that the neighbours of a warned code pass silently; 34 is the quote that
// encloses strings in the file. Byte strings holding a 0 are built with a length, since a plain
// literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeStringEditorEntries,
    ::testing::Values(
        CodeEditCase{"TwoCodesReplaceTheOld", {"27", "64", ""}, "\x1b@", {}},
        CodeEditCase{"EmptyAtOnceKeepsTheOld", {""}, std::nullopt, {}},
        CodeEditCase{"BlanksAloneAreEmpty", {"   "}, std::nullopt, {}},
        CodeEditCase{"BlanksAroundAreDropped", {"  12  ", ""}, "\x0c", {}},
        CodeEditCase{
            "OutOfRangeIsRefused", {"256", "-1", "255", ""}, "\xff", {RangeError, RangeError}},
        CodeEditCase{"RefusedOnlyKeepsTheOld", {"255.5", ""}, std::nullopt, {RangeError}},
        CodeEditCase{"HalvesGoToEven", {"64.5", "65.5", ""}, "@B", {}},
        CodeEditCase{"LettersAreZero", {"abc", ""}, Bytes(1, '\0'), {lostCodeWarning(0)}},
        CodeEditCase{"CodesTheFileCannotHoldAreKeptWithAWarning",
                     {"27", "0", "26", "34", "1", "25", "33", "35", ""},
                     Bytes("\x1b\0\x1a\x22\x01\x19\x21\x23", 8),
                     {lostCodeWarning(0), lostCodeWarning(26), lostCodeWarning(34)}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CodeStringEditor, TheListIsRedrawnAfterEachEntryAndARefusedEntryIsAskedAgain) {
  struct Step {
    std::vector<std::string> entries;
    std::string list;
  };
  // No step ends with an empty entry, so the program stops inside the editor with the list on the
  // screen. The last step is a number far too large for a code, which must be refused like 300 and
  // not wrap around into the range.
  const Step steps[] = {
      {{"27"}, " 27 ,"},  // the first entry replaces " 13 , 10 ,"
      {{"27", "64"}, " 27 , 64 ,"},
      {{"27", "300"}, " 27 ,"},
      {{"27", "1000000000000000000"}, " 27 ,"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entries.back());
    Scenario s;
    startFrom(s, startSettings());
    s.keys({"F6", "F1"});
    typeEach(s, step.entries);
    ASSERT_FALSE(s.runProgram());
    EXPECT_EQ(s.row(11), lineAt(20, step.list));
    EXPECT_EQ(s.row(12), blankRow());
    // The entry row is asked afresh, nothing of the last entry left on it.
    EXPECT_EQ(s.row(14), lineAt(20, "? "));
    EXPECT_EQ(s.row(15), blankRow());
    EXPECT_EQ(s.row(25), bar(CodePrompt));
  }
}

TEST(CodeStringEditor, ALongListKeepsToItsRowShowingItsLastCodes) {
  Scenario s;
  s.keys({"F6", "F1"});
  // Twelve codes of six characters need 72 columns, but from column 20 to the edge there are 61.
  // Nine codes and the three dots take 57; a tenth would make it 63.
  typeEach(s, std::vector<std::string>(12, "255"));
  ASSERT_FALSE(s.runProgram());
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += " 255 ,";
  EXPECT_EQ(s.row(11), lineAt(20, "..." + nine));
  EXPECT_EQ(s.row(12), blankRow());
  EXPECT_EQ(s.row(13), lineAt(20, "ENTER NEWLINE ASCII CODES "));
  // The shortening concerns the display alone: all twelve codes are stored.
  EXPECT_EQ(s.run.station.config.settings().newlineCodes, Bytes(12, '\xff'));
}

// --- The graphics code editor ------------------------------------------------------------

TEST(GraphicsCodeEditor, ListsTheSevenModesWithTheirCodesFromColumn36) {
  Scenario s;
  startFrom(s, startSettings());
  s.keys({"F6", "F3"});
  ASSERT_FALSE(s.runProgram());
  std::vector<std::string> expected(26, blankRow());
  expected[1] = bar(Title);
  expected[3] = lineAt(10, Hint);
  expected[5] = lineAt(2, "     GRAPHICS MODE               |     ASCII CODES ARE NOW ");
  // The index is the mode. Modes stand on every second row from row 7, so mode 4 is on row 15 and
  // mode 6 on row 19.
  const char* lists[] = {" 27 , 75 ,", "", "", "", " 27 , 42 , 4 , 128 , 2 ,", "", " 27 , 90 ,"};
  for (int m = 0; m <= 6; ++m)
    expected[static_cast<std::size_t>(7 + 2 * m)] = modeLine(m, lists[m]);
  expected[25] = bar(ModePrompt);
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(s.row(r), expected[static_cast<std::size_t>(r)]) << "row " << r;
  // The columns are checked once more against a literal, because a wrong width in modeLine would
  // otherwise have to be found in the helper itself.
  EXPECT_EQ(s.textAt(15, 35, 25), "| 27 , 42 , 4 , 128 , 2 ,");
}

TEST(GraphicsCodeEditor, OnlyADigitFromZeroToSixOrEnterIsTaken) {
  // The mode is taken from a single key without Enter, so a wrong key must neither be echoed nor
  // move the cursor on to a code entry. Esc is among them: it does not leave this editor.
  const std::vector<std::string> ignored = {"7",  "8",  "9",   "a",   " ",         "F1",
                                            "F3", "Up", "Esc", "Tab", "Backspace", "Alt+4"};
  Scenario plain;
  startFrom(plain, startSettings());
  plain.keys({"F6", "F3"});
  ASSERT_FALSE(plain.runProgram());

  Scenario s;
  startFrom(s, startSettings());
  s.keys({"F6", "F3"});
  for (const auto& k : ignored) s.keys({k});
  ASSERT_FALSE(s.runProgram());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), plain.row(r)) << "row " << r;

  // Enter goes back to the menu with every code as it was.
  Scenario back;
  startFrom(back, startSettings());
  back.keys({"F6", "F3"});
  for (const auto& k : ignored) back.keys({k});
  back.keys({"Enter"});
  ASSERT_FALSE(back.runProgram());
  EXPECT_EQ(back.row(8), lineAt(16, "F1) SET NEWLINE CODES"));
  EXPECT_EQ(back.run.station.config.settings(), startSettings());
}

TEST(GraphicsCodeEditor, ChoosingAModeEmptiesItsCodeAtOnce) {
  Scenario s;
  startFrom(s, startSettings());
  s.keys({"F6", "F3", "4"});
  ASSERT_FALSE(s.runProgram());
  // This differs from the newline and reset editor, where the old codes stay until the first
  // accepted entry. Here the old code is gone before anything has been typed.
  EXPECT_EQ(s.run.station.config.settings().graphicsCodes[4], "");
  EXPECT_EQ(s.row(15), modeLine(4, "? "));
  EXPECT_EQ(s.row(16), blankRow());
  EXPECT_EQ(s.row(25), bar(CodePrompt));
  EXPECT_EQ(s.screen().cursorRow(), 15);
  // The question mark stands in column 36, where the list was, and typing starts two columns on.
  EXPECT_EQ(s.screen().cursorColumn(), 38);

  // An empty entry now leaves the mode empty; the other modes keep their codes.
  Scenario empty;
  startFrom(empty, startSettings());
  empty.keys({"F6", "F3", "4"});
  // Enter at this point does not bring the old code back, unlike Enter at the choice of the mode.
  empty.typeLine("");
  ASSERT_FALSE(empty.runProgram());
  Settings expected = startSettings();
  expected.graphicsCodes[4] = "";
  EXPECT_EQ(empty.run.station.config.settings(), expected);
  EXPECT_EQ(empty.row(8), lineAt(16, "F1) SET NEWLINE CODES"));
}

// The mode is kept as the character of its key; its digit value gives both the screen row and the
// index into the graphics codes.
struct GraphicsEditCase {
  const char* name;
  char mode;
  std::vector<std::string> entries;  // without the empty entry that ends the visit
  Bytes codes;
  std::string row;  // the mode's row from column 36 while it waits for the next entry
  std::vector<std::string> notices;
};

class GraphicsCodeEditorEntries : public ::testing::TestWithParam<GraphicsEditCase> {};

TEST_P(GraphicsCodeEditorEntries, EachAcceptedEntryAppendsOneCodeBehindTheList) {
  const GraphicsEditCase& c = GetParam();
  int row = 7 + 2 * (c.mode - '0');
  // Two runs share this script because the mode's row can be seen only while the editor waits; the
  // empty entry that ends the visit brings the menu back over it.
  auto script = [&](Scenario& s) {
    startFrom(s, startSettings());
    s.keys({"F6", "F3", std::string(1, c.mode)});
    typeEach(s, c.entries);
  };
  {
    SCOPED_TRACE("waiting for the next entry");
    Scenario s;
    s.recorder().record({Cause::Tone});
    script(s);
    ASSERT_FALSE(s.runProgram());
    // The 45 columns from 36 to the right edge are compared, trailing blanks included, so remains
    // of a refused entry would be noticed. The substr drops the 35 blanks that lineAt puts in
    // front.
    EXPECT_EQ(s.textAt(row, 36, 45), lineAt(36, c.row).substr(35));
    EXPECT_EQ(s.row(row + 1), blankRow());
    EXPECT_EQ(s.row(25), bar(CodePrompt));
    expectNotices(s, c.notices);
  }
  {
    SCOPED_TRACE("after the empty entry");
    Scenario s;
    script(s);
    s.typeLine("");
    ASSERT_FALSE(s.runProgram());
    Settings expected = startSettings();
    expected.graphicsCodes[static_cast<std::size_t>(c.mode - '0')] = c.codes;
    EXPECT_EQ(s.run.station.config.settings(), expected);
    EXPECT_EQ(s.row(8), lineAt(16, "F1) SET NEWLINE CODES"));
  }
}

// In the Epson code the last two numbers are the dot count, low byte first: 128 + 2 * 256 is 640.
// For 1280 dots they are 0 and 5, so a useful code can contain the 0 that draws a warning. Eight
// codes of 200 would take 48 columns, more than the 45 there are, and the row shows the last five.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsCodeEditorEntries,
    ::testing::Values(GraphicsEditCase{"EpsonMode4",
                                       '4',
                                       {"27", "42", "4", "128", "2"},
                                       Epson,
                                       " 27 , 42 , 4 , 128 , 2 ,? ",
                                       {}},
                      GraphicsEditCase{"RefusedAndAskedAgain",
                                       '0',
                                       {"27", "300", "-5", "75"},
                                       "\x1bK",
                                       " 27 , 75 ,? ",
                                       {RangeError, RangeError}},
                      GraphicsEditCase{
                          "HalvesGoToEven", '6', {"64.5", "65.5"}, "@B", " 64 , 66 ,? ", {}},
                      GraphicsEditCase{"ZeroForTwelveEightyDotsWarns",
                                       '1',
                                       {"27", "42", "4", "0", "5"},
                                       Bytes("\x1b*\x04\0\x05", 5),
                                       " 27 , 42 , 4 , 0 , 5 ,? ",
                                       {lostCodeWarning(0)}},
                      GraphicsEditCase{"ALongListShowsItsLastCodes",
                                       '2',
                                       std::vector<std::string>(8, "200"),
                                       Bytes(8, '\xc8'),
                                       "... 200 , 200 , 200 , 200 , 200 ,? ",
                                       {}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- The printer port --------------------------------------------------------------------

TEST(PrinterPortEntry, AsksAgainUntilOneOrTwoIsTyped) {
  struct Case {
    std::vector<std::string> entries;
    std::string port;
  };
  // Fractions are refused here and not rounded as in the code editors: 1.5 does not become 2. An
  // empty entry asks again instead of returning to the menu, and blanks around a valid number are
  // dropped.
  const Case cases[] = {{{"2"}, "2"},
                        {{"3", "0", "2"}, "2"},
                        {{"1.5", "1"}, "1"},
                        {{"", "-1", "abc", "2.5", " 2 "}, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.front());
    // While asking again: the prompt alone on a clean screen, no message, no sound.
    for (std::size_t typed = 1; typed < c.entries.size(); ++typed) {
      Scenario s;
      s.keys({"F6", "F4"});
      typeEach(s, std::vector<std::string>(c.entries.begin(), c.entries.begin() + typed));
      ASSERT_FALSE(s.runProgram());
      for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(s.row(r), r == 15 ? lineAt(20, "ENTER NEW PRINTER PORT # ") : blankRow())
            << "row " << r;
      EXPECT_EQ(s.run.station.config.settings().printerPort, "1");
      EXPECT_TRUE(s.sound().events().empty());
    }
    Scenario s;
    s.keys({"F6", "F4"});
    typeEach(s, c.entries);
    ASSERT_FALSE(s.runProgram());
    EXPECT_EQ(s.row(14), lineAt(16, "F4) SET PRINTER PORT # (NOW LPT:" + c.port + " )"));
    EXPECT_EQ(s.run.station.config.settings().printerPort, c.port);
  }
  // Leaving by F6 does not write the file, yet the new port is already in force for the running
  // program.
  Scenario s;
  s.keys({"F6", "F4"});
  s.typeLine("2");
  s.keys({"F6"});
  ASSERT_FALSE(s.runProgram());
  EXPECT_EQ(s.run.station.config.printerDeviceName(), "LPT2:");
}

// --- Leaving -----------------------------------------------------------------------------

TEST(PrinterMenuLeaving, F6PutsNewCodesIntoTheLineMarkerAndLeavesTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after F6 at the main menu; entries as "=text"
    Bytes lineMarker;
    Bytes resetCodes;
  };
  // Editing mode 4 changes the end of the marker and editing the newline codes its beginning. Mode
  // 3 is not current and the reset codes are no part of the marker, so those two cases leave it as
  // it was.
  const Case cases[] = {
      {"CurrentMode", {"F3", "4", "=27", "=76", "=128", "=2", "="}, "\r\n\x1bL\x80\x02", "\x1b@"},
      {"OtherMode", {"F3", "3", "=27", "=76", "="}, "\r\n" + Epson, "\x1b@"},
      {"Newline", {"F1", "=13", "="}, "\r" + Epson, "\x1b@"},
      {"Reset", {"F2", "=12", "="}, "\r\n" + Epson, "\x0c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const Bytes file = encodeSettingsBlock(startSettings());
    s.files().put("FAXCFG.DAT", file);
    s.keys({"F6"});
    for (const auto& k : c.keys) {
      // The equals sign tells a typed line from a key name; on its own it is the empty entry that
      // ends the editor.
      if (k[0] == '=') {
        s.typeLine(k.substr(1));
      } else {
        s.keys({k});
      }
    }
    s.keys({"F6"});
    ASSERT_FALSE(s.runProgram());
    EXPECT_EQ(s.row(8), lineAt(22, "F1) SET PAKRATT 232 PARAMETERS"));
    EXPECT_EQ(s.run.station.config.lineMarker(), c.lineMarker);
    EXPECT_EQ(s.run.station.config.activeResetCodes(), c.resetCodes);
    // The file must still be the same byte for byte, although the settings in memory have changed.
    EXPECT_EQ(s.files().contents("FAXCFG.DAT"), file);
    EXPECT_EQ(s.run.station.config.dotsPerLine(), 640u);
  }
}

TEST(PrinterMenuLeaving, F10SavesWithoutAMessageAndTheNextStartReadsTheCodes) {
  Scenario s;
  // Recording at Cause::Create keeps the screen as it stood when the file was created, which the
  // main menu has replaced by the end of the run.
  s.recorder().record({Cause::Create, Cause::Tone});
  s.keys({"F6", "F1"});
  typeEach(s, {"13", "10", ""});
  s.keys({"F2"});
  typeEach(s, {"27", "64", ""});
  s.keys({"F3", "4"});
  typeEach(s, {"27", "42", "4", "128", "2", ""});
  s.keys({"F4"});
  s.typeLine("2");
  s.keys({"F10"});
  ASSERT_FALSE(s.runProgram());

  // The menu stood unchanged on the screen while the file was written.
  // The settings are written beside the old file and renamed over it.
  auto saves = s.recorder().of(Cause::Create, "FAXCFG.DAT");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].row(8), lineAt(16, "F1) SET NEWLINE CODES"));
  EXPECT_EQ(saves[0].row(14), lineAt(16, "F4) SET PRINTER PORT # (NOW LPT:2 )"));
  EXPECT_EQ(saves[0].row(15), blankRow());
  EXPECT_EQ(saves[0].row(25), bar(MenuPrompt));
  EXPECT_TRUE(s.recorder().of(Cause::Tone).empty());

  Bytes saved = s.files().contents("FAXCFG.DAT");
  // Four bare numbers come first, then the quoted strings: newline codes, reset codes, the seven
  // graphics codes from mode 0 to mode 6, and two more, the last being the printer port. The
  // newline codes put a line end inside their quotes, so the string runs over two lines of the
  // file.
  const Bytes expectedFile = Bytes("2\r\n2\r\n2\r\n4\r\n") + "\"\r\n\"\r\n" + "\"\x1b@\"\r\n" +
                             "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n" + "\"\x1b*\x04\x80\x02\"\r\n" +
                             "\"\"\r\n\"\"\r\n" + "\"1\"\r\n\"2\"\r\n";
  EXPECT_EQ(saved, expectedFile);
  EXPECT_EQ(s.row(8), lineAt(22, "F1) SET PAKRATT 232 PARAMETERS"));
  EXPECT_EQ(s.run.station.config.lineMarker(), "\r\n" + Epson);
  EXPECT_EQ(s.run.station.config.printerDeviceName(), "LPT2:");

  // A fresh scenario shares nothing with the first but these bytes, so equal settings prove that
  // the file carries all of them.
  Scenario next;
  next.files().put("FAXCFG.DAT", saved);
  next.keys({"F6", "F3"});
  ASSERT_FALSE(next.runProgram());
  EXPECT_EQ(next.row(15), modeLine(4, " 27 , 42 , 4 , 128 , 2 ,"));
  EXPECT_EQ(next.run.station.config.settings(), s.run.station.config.settings());
  EXPECT_EQ(next.run.station.config.lineMarker(), "\r\n" + Epson);
}

TEST(PrinterMenuLeaving, ACodeTheFileCannotHoldIsWrittenRawAndWarnedAbout) {
  // The warning tells the truth: the file keeps its format, so the 0 is written between the
  // quotes as it is and the next start reads the code without it.
  Scenario s;
  s.recorder().record({Cause::Tone});
  s.keys({"F6", "F3", "1"});
  typeEach(s, {"27", "42", "4", "0", "5", ""});
  s.keys({"F10"});
  ASSERT_FALSE(s.runProgram());
  expectNotices(s, {lostCodeWarning(0)});
  Bytes saved = s.files().contents("FAXCFG.DAT");
  // The explicit length keeps the 0 in the searched pattern, which would otherwise stop right
  // before the byte in question.
  EXPECT_NE(saved.find(Bytes("\r\n\"\x1b*\x04\0\x05\"\r\n", 10)), Bytes::npos);

  Scenario next;
  next.files().put("FAXCFG.DAT", saved);
  // F10 at the main menu ends the program at once, so the settings compared below are just what
  // was read from the file.
  next.keys({"F10"});
  ASSERT_TRUE(next.runProgram());
  EXPECT_EQ(next.run.station.config.settings().graphicsCodes[1], "\x1b*\x04\x05");
  // The loss happens on reading: the run that saved the file still holds all five codes.
  EXPECT_EQ(s.run.station.config.settings().graphicsCodes[1], Bytes("\x1b*\x04\0\x05", 5));
}

}  // namespace
}  // namespace vivo::testing
