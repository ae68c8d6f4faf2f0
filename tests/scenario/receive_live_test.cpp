/*
 * Checks what the function keys do while picture lines are coming in, and what the controller,
 * screen, picture file and printer have received afterwards. A test first schedules its menu keys,
 * its timed keys and its controller bytes, then runs the program once, and only then looks at the
 * results. Key times and byte times count from the same opening of the port, so the gaps between
 * them decide which picture line a key falls before or after. Tests that loop over cases build a
 * Scenario for each, so no toggle, file or screen content carries over.
 */
#include <gtest/gtest.h>

#include "scenario/receive_fixture.h"

namespace vivo::testing {
namespace {

// Goes out as a write of its own ahead of a command, so the expected lists hold it as a separate
// element.
const Bytes CommandMode = "\x03\x03\x03";

class LiveKeys : public ReceiveTest {
 protected:
  // A key pressed `offsetMs` after the first reception opened the port.
  void liveKey(const std::string& name, std::int64_t offsetMs) {
    // The keyboard takes times on the machine's clock: an offset of 2700 is pressed at 8700, just
    // as deliver() counts from the opening at 6000.
    s.keyboard().press(name, SetUpOpenMs + offsetMs);
  }
  // What went to the controller after the set-up's last line.
  std::vector<Bytes> sentAfterTrans() {
    std::vector<Bytes> out;
    bool after = false;
    for (const auto& sent : s.serial().sent()) {
      if (after) out.push_back(sent.bytes);
      // Set only after the push above, so the set-up's own TRANS is left out while the TRANS that
      // ends a later command is kept.
      if (sent.bytes == "TRANS\r" && !after) after = true;
    }
    return out;
  }
};

TEST_F(LiveKeys, OtherKeysDoNothingAndReceptionGoesOn) {
  startReception("F7");
  deliver(2000, line(0));
  // All fall between the two picture lines, so a key that cleared the screen or moved the band
  // would show in the dots checked below.
  for (const char* key : {"Up", "Shift+F1", "Alt+A", "F4", "F5", "F11", "Ctrl+F10", "Enter", "a"})
    liveKey(key, 2200);
  deliver(3000, line(1));
  s.runProgram();
  ASSERT_TRUE(inReception());
  EXPECT_TRUE(s.keyboard().empty());
  EXPECT_EQ(sentAfterTrans(), std::vector<Bytes>{});
  EXPECT_TRUE(whiteColumn(0, 0));
  EXPECT_TRUE(whiteColumn(1, 8));
  // Two lines of one white column each, 8 dot rows high: 2 * 8 = 16, so nothing else is lit.
  EXPECT_EQ(litDots(0, 199), 16);
  EXPECT_EQ(s.row(25), bar(s.run.station.console.liveKeyLegend()));
}

TEST_F(LiveKeys, F1StartsThePictureAgainAtTheTopOfAClearedScreen) {
  startReception("F7");
  deliverEach(2000, {line(0), line(1)});
  liveKey("F1", 2700);
  deliver(3000, line(2));
  s.runProgram();
  EXPECT_TRUE(whiteColumn(2, 0));
  // Only the third line's 8 dots remain; the two lines drawn before F1 are gone.
  EXPECT_EQ(litDots(0, 199), 8);
  EXPECT_EQ(s.row(25), std::string(80, ' '));  // the clear takes the legend too
  EXPECT_EQ(s.screen().mode(), ScreenMode::Graphics640);
}

TEST_F(LiveKeys, F2AndF3SwitchTheScreenWidth) {
  struct Case {
    std::vector<std::string> keys;
    ScreenMode mode;
    int width;
    int column;  // where the white byte of line(2) lands: every second byte at 320
  };
  // The last case presses F3 at a width that is already 640, and the picture still starts again on
  // a cleared screen.
  for (const Case& c : {Case{{"F2"}, ScreenMode::Graphics320, 320, 1},
                        Case{{"F2", "F3"}, ScreenMode::Graphics640, 640, 2},
                        Case{{"F3"}, ScreenMode::Graphics640, 640, 2}}) {
    Scenario h;
    h.files().put("FAXCFG.DAT", header());
    h.keys({"F2", "F7", "Y"});
    h.serial().deliverAfterOpen(2, 2000, line(0));
    for (const auto& key : c.keys) h.keyboard().press(key, SetUpOpenMs + 2500);
    h.serial().deliverAfterOpen(2, 3000, line(2));
    h.runProgram();
    EXPECT_EQ(h.screen().mode(), c.mode) << c.keys.size();
    EXPECT_EQ(h.run.station.screen.width(), c.width);
    EXPECT_EQ(h.run.station.screen.plotter().columnLimit(), c.width);
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 640; ++x) lit += h.screen().dot(x, y);
    // The dots of line(0), drawn before the keys, would make this 16 had the switch not cleared
    // them.
    EXPECT_EQ(lit, 8) << c.keys.size();
    for (int y = 0; y < 8; ++y) EXPECT_TRUE(h.screen().dot(c.column, y)) << c.keys.size();
    // At 320 dots the status bar is not drawn.
    EXPECT_EQ(h.row(25), std::string(static_cast<std::size_t>(c.width / 8), ' '));
  }
}

TEST_F(LiveKeys, TogglesSendTheOppositeOfWhatTheyLastSent) {
  startReception("F7");
  deliver(2000, line(0));
  liveKey("F6", 2100);
  liveKey("F7", 2200);
  liveKey("F7", 2300);
  liveKey("F8", 2400);
  // Four toggles from 2100 on pause 1500 counts each, which lasts to about 8100, so this line
  // comes after the last of them.
  deliver(9000, line(1));
  s.runProgram();
  ASSERT_TRUE(inReception());
  // The set-up's "WIDESHFT ON" does not count: the first F6 sends ON again.
  EXPECT_EQ(sentAfterTrans(),
            (std::vector<Bytes>{CommandMode, "WIDESHFT ON\r", "TRANS\r", CommandMode,
                                "LEFTRITE ON\r", "TRANS\r", CommandMode, "LEFTRITE OFF\r",
                                "TRANS\r", CommandMode, "FAXNEG ON\r", "TRANS\r"}));
  // The + 1 leaves out pauses up to the moment the set-up ends; what remains is one pause for each
  // toggle.
  EXPECT_EQ(pausesFrom(ReceptionStartMs + 1), (std::vector<int>{1500, 1500, 1500, 1500}));
  EXPECT_TRUE(s.run.receiver.link.isOn(LinkOption::Wideshft));
  EXPECT_FALSE(s.run.receiver.link.isOn(LinkOption::Leftrite));
  EXPECT_TRUE(s.run.receiver.link.isOn(LinkOption::Faxneg));
  // Nothing is shown; the picture goes on in the next band.
  EXPECT_TRUE(whiteColumn(0, 0));
  EXPECT_TRUE(whiteColumn(1, 8));
  EXPECT_EQ(s.row(25), bar(s.run.station.console.liveKeyLegend()));
}

TEST_F(LiveKeys, ToggleStatesLastAcrossReceptions) {
  startReception("F7");
  liveKey("F7", 2000);
  liveKey("F10", 3000);
  startReception("F7");
  // On the machine's clock, long after F10 at 9000 has ended the first reception. The second press
  // sends OFF because the ON of the first reception is remembered.
  s.keyboard().press("F7", 60000);
  s.runProgram();
  ASSERT_TRUE(inReception());
  std::vector<Bytes> toggles;
  for (const auto& sent : s.serial().sent())
    if (sent.bytes.rfind("LEFTRITE", 0) == 0) toggles.push_back(sent.bytes);
  EXPECT_EQ(toggles, (std::vector<Bytes>{"LEFTRITE ON\r", "LEFTRITE OFF\r"}));
  EXPECT_EQ(s.serial().opens(), 3);
}

TEST_F(LiveKeys, JustifySendsTheTextAsTyped) {
  struct Case {
    std::vector<std::string> entries;  // refused ones first
    Bytes line;
  };
  // Text without a number passes as well as 0 to 25, and what was typed goes out unchanged: the
  // blank before the 3 gives two blanks in the command.
  const std::vector<Case> cases = {
      {{"0"}, "JUSTIFY 0\r"},
      {{"25"}, "JUSTIFY 25\r"},
      {{"3.5"}, "JUSTIFY 3.5\r"},
      {{"7X"}, "JUSTIFY 7X\r"},
      {{""}, "JUSTIFY \r"},
      {{"abc"}, "JUSTIFY abc\r"},
      {{"26", "-1", "12"}, "JUSTIFY 12\r"},
      {{"25.5", " 3"}, "JUSTIFY  3\r"},
  };
  for (const auto& c : cases) {
    Scenario h;
    h.recorder().record({Cause::Pause});
    h.files().put("FAXCFG.DAT", header());
    h.keys({"F2", "F7", "Y"});
    h.keyboard().press("F9", SetUpOpenMs + 2000);
    for (const auto& entry : c.entries) h.typeLine(entry);
    h.runProgram();
    std::string what = c.entries.back();
    ASSERT_TRUE(h.stoppedWaiting() == "waiting for a key or serial bytes") << what;
    std::vector<Bytes> expected;
    // Each try enters command mode anew, even after a refusal, but only the accepted one sends a
    // command: 26, -1, 12 gives three of these, then JUSTIFY 12 and TRANS.
    for (std::size_t i = 0; i < c.entries.size(); ++i) expected.push_back(CommandMode);
    expected.push_back(c.line);
    expected.push_back("TRANS\r");
    std::vector<Bytes> sent;
    for (const auto& x : h.serial().sent())
      if (x.atMs >= SetUpOpenMs + 2000) sent.push_back(x.bytes);
    EXPECT_EQ(sent, expected) << what;
    // Each try shows the prompt (with a beep) during nothing but the entry; each refusal
    // shows its message during a pause of 1000 counts, with a beep.
    auto refusals = h.recorder().of(Cause::Pause, 1000);
    // Pauses of the same length taken before the reception; they come first in the record and are
    // skipped.
    std::size_t wakeUps = 3;
    ASSERT_EQ(refusals.size(), wakeUps + c.entries.size() - 1) << what;
    for (std::size_t i = wakeUps; i < refusals.size(); ++i)
      EXPECT_EQ(refusals[i].row(25), bar(" ERROR : NUMBER MUST BE BETWEEN 0 AND 25 ")) << what;
    // One beep for each prompt and one for each refusal: three entries with two refused give 3 + 2
    // = 5.
    EXPECT_EQ(h.sound().bells(), static_cast<int>(2 * c.entries.size() - 1)) << what;
    EXPECT_EQ(h.row(25), bar(h.run.station.console.liveKeyLegend())) << what;
    EXPECT_EQ(h.textAt(1, 1, 2 + c.entries.back().size()), "? " + c.entries.back()) << what;
  }
}

TEST_F(LiveKeys, TheJustifyPromptStandsOnTheStatusBar) {
  startReception("F7");
  liveKey("F9", 2000);
  s.runProgram();
  // No entry is typed, so the program stops inside the prompt, not in the reception's own wait.
  EXPECT_EQ(s.stoppedWaiting(), "waiting for a key");
  EXPECT_EQ(s.row(25), bar(" ENTER NEW JUSTIFY NUMBER "));
  EXPECT_EQ(s.textAt(1, 1, 2), "? ");
  EXPECT_EQ(s.screen().cursorRow(), 1);
  EXPECT_EQ(s.screen().cursorColumn(), 3);
}

TEST_F(LiveKeys, F10ResetsTheControllerAndKeepsTheLoggedLines) {
  s.recorder().record({Cause::Pause});
  startReception("F6", "WX", "Y", "Y");
  Bytes l0 = line(0), l1 = line(1), l2 = line(2);
  // The third line is cut at 100 bytes and its rest is due only after F10, so neither the file nor
  // the printer may hold any of it.
  deliverEach(2000, {l0, l1, l2.substr(0, 100)});
  liveKey("F10", 3200);
  deliver(4000, l2.substr(100));
  s.runProgram();
  EXPECT_EQ(sentAfterTrans(), (std::vector<Bytes>{CommandMode, "RCVE\r"}));
  auto shots = s.recorder().of(Cause::Pause, 1500);
  ASSERT_EQ(shots.size(), 2u);  // the set-up, then the reset
  EXPECT_EQ(shots[1].row(25), bar(" WAIT - RESETTING PK232 "));
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + l0 + l1);
  EXPECT_EQ(s.printer().bytes(), l0 + l1);
  EXPECT_EQ(s.run.station.channels.pictureFile(), nullptr);
  EXPECT_FALSE(s.printer().isOpen());
  EXPECT_FALSE(s.serial().isOpen());
  EXPECT_TRUE(s.run.station.lines.buffer().empty());
  EXPECT_TRUE(atMainMenu());
}

TEST_F(LiveKeys, F10DuringTheScreenLineLeavesBeforeTheLineIsDrawn) {
  startReception("F6", "WX", "N", "Y");
  deliver(2000, line(0));
  // The key comes after the pass's own poll, so it is the screen line's poll that finds it.
  s.keyboard().press("F10", SetUpOpenMs + 2000, 1);
  s.runProgram();
  // The file and the printer get the line before the screen does, so leaving at the screen's turn
  // still keeps it whole in both.
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + line(0));
  EXPECT_EQ(s.printer().bytes(), line(0));
  EXPECT_EQ(sentAfterTrans(), (std::vector<Bytes>{CommandMode, "RCVE\r"}));
  EXPECT_TRUE(atMainMenu());
}

TEST_F(LiveKeys, AfterF2TheNextLoggedPictureStartsAtSixHundredFortyDots) {
  startReception("F3", "WX", "Y", "Y");
  deliver(2000, line(0));
  liveKey("F2", 2200);
  deliverEach(3000, {line(2), ResetCodes, line(4)});
  s.runProgram();
  ASSERT_TRUE(inReception());
  EXPECT_EQ(s.screen().mode(), ScreenMode::Graphics640);
  EXPECT_EQ(s.run.station.screen.width(), 640);
  // At 320 dots the white byte would land at column 1 of 2, here 4 / 2 = 2; column 4 shows that
  // the new picture is drawn at full width.
  EXPECT_TRUE(whiteColumn(4, 0));
  EXPECT_EQ(litDots(0, 199), 8);
  EXPECT_EQ(s.row(25), bar(s.run.station.console.liveKeyLegend()));
  EXPECT_EQ(s.files().contents("WX1.PCC"), header() + line(4));
}

}  // namespace
}  // namespace vivo::testing
