/*
 * Drives line entry and the two function key readers directly on a console, without running the
 * program. Each test queues its keys first, calls the reader, then checks what came back and, for
 * most, what stands on the screen.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "scenario/scenario.h"

namespace vivo::testing {
namespace {

TEST(LineEntry, EchoesTypedTextAfterTheQuestionMark) {
  Scenario s;
  s.run.station.machine.display().locate(13, 35);
  s.keys({"W", "X", "F1", "Up", "Enter"});
  EXPECT_EQ(readLine(s.run.station.console, true), "WX");
  EXPECT_EQ(s.textAt(13, 35, 5), "? WX ");
  EXPECT_EQ(s.screen().cursorRow(), 14);
  EXPECT_EQ(s.screen().cursorColumn(), 1);
}

TEST(LineEntry, BackspaceAndEscEraseWhatWasTyped) {
  Scenario s;
  s.run.station.machine.display().locate(15, 20);
  // Esc leaves the entry empty, so the Backspace after it has nothing to take; 4, 5, Backspace, 6
  // then give 46.
  s.keys({"1", "2", "Backspace", "3", "Esc", "Backspace", "4", "5", "Backspace", "6", "Enter"});
  EXPECT_EQ(readLine(s.run.station.console, false), "46");
  EXPECT_EQ(s.textAt(15, 20, 4), "46  ");
}

TEST(LineEntry, BackspaceCrossesBackOverAWrappedRow) {
  Scenario s;
  // From column 79, a and b fill the row and c wraps to row 11; two Backspaces take c and b, so x
  // lands in column 80.
  s.run.station.machine.display().locate(10, 79);
  s.keys({"a", "b", "c", "Backspace", "Backspace", "x", "Enter"});
  EXPECT_EQ(readLine(s.run.station.console, false), "ax");
  EXPECT_EQ(s.textAt(10, 79, 2), "ax");
  EXPECT_EQ(s.textAt(11, 1, 1), " ");
}

TEST(FunctionKeys, TheWaitingFormTakesOnlyFunctionKeysInItsRange) {
  Scenario s;
  s.keys({"a", "Enter", "F9", "Shift+F1", "Up", "Alt+A", "F11", "F8"});
  EXPECT_EQ(readFunctionKey(s.run.station.console, 1, 8), 8);
  EXPECT_TRUE(s.keyboard().empty());
  // Nothing was echoed.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row(r), std::string(80, ' '));
}

TEST(FunctionKeys, ThePollingFormGivesTheNumberOfAnyExtendedKey) {
  Scenario s;
  s.keys({"F1", "a", "Up", "Shift+F1", "Alt+Q", "F10"});
  EXPECT_EQ(pollFunctionKey(s.run.station.console), 1);
  EXPECT_EQ(pollFunctionKey(s.run.station.console), std::nullopt);
  EXPECT_EQ(pollFunctionKey(s.run.station.console), 14);
  EXPECT_EQ(pollFunctionKey(s.run.station.console), 26);
  // The number is the key's scan code less 58: F1 is 59 and gives 1, Alt+Q is 16 and gives -42.
  EXPECT_EQ(pollFunctionKey(s.run.station.console), 16 - 58);
  EXPECT_EQ(pollFunctionKey(s.run.station.console), 10);
  EXPECT_EQ(pollFunctionKey(s.run.station.console), std::nullopt);
}

}  // namespace
}  // namespace vivo::testing
