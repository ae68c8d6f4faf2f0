#include <gtest/gtest.h>

#include "scenario/scenario.h"

namespace vivo::testing {
namespace {

const char* const Prompt = " ENTER THE FUNCTION OF YOUR CHOICE ";

void expectMainMenu(const Scenario& s) {
  EXPECT_EQ(s.screen().mode(), ScreenMode::Text80);
  EXPECT_EQ(s.row(1), bar(s.run.station.console.programTitle()));
  struct Line {
    int row, column;
    const char* text;
  } lines[] = {{8, 22, "F1) SET PAKRATT 232 PARAMETERS"},
               {10, 22, "F2) RECEIVE VIVOGRAPH PICTURES"},
               {12, 22, "F3) PRINT SAVED FAX PICTURES"},
               {14, 22, "F4) EXPORT SAVED PICTURES"},
               {16, 22, "F5) DISPLAY SAVED PICTURES TO THE SCREEN"},
               {18, 22, "F6) SET PRINTER PARAMETERS"},
               {20, 21, "F10) RETURN TO DOS "}};
  for (const auto& l : lines) {
    std::string text = l.text;
    std::string expected = std::string(static_cast<std::size_t>(l.column - 1), ' ') + text;
    expected.resize(80, ' ');
    EXPECT_EQ(s.row(l.row), expected) << "row " << l.row;
    EXPECT_EQ(s.row(l.row)[23], ')') << "row " << l.row;
  }
  for (int r : {2, 3, 4, 5, 6, 7, 9, 11, 13, 15, 17, 19, 21, 22, 23, 24})
    EXPECT_EQ(s.row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(s.row(25), bar(Prompt));
}

TEST(StartUp, ShowsTheTitleScreenForThreeThousandCounts) {
  Scenario s;
  // No key: the run stops at the main menu's wait; the title screen came first.
  s.runProgram();
  ASSERT_FALSE(s.clock().pauses().empty());
  EXPECT_EQ(s.clock().pauses()[0].ms, 3000);
  EXPECT_EQ(s.clock().pauses()[0].atMs, 0);
  EXPECT_EQ(s.run.station.console.programTitle().rfind(" VIVOGRAPH", 0), 0u);
  EXPECT_EQ(s.run.station.console.programTitle().back(), ' ');
  EXPECT_EQ(s.run.station.console.liveKeyLegend().size(), 70u);
}

TEST(StartUp, TitleScreenHoldsTheVersionLine) {
  Scenario s;
  // A display fault after the version line would show it; stop at the first pause
  // instead by running the start-up alone.
  startUp(s.run);
  EXPECT_EQ(s.row(1), bar(s.run.station.console.programTitle()));
  EXPECT_EQ(s.textAt(10, 28, 22), "VERSION 1.1  08/08/90 ");
  EXPECT_EQ(s.screen().cursorRow(), 21);
  EXPECT_EQ(s.screen().cursorColumn(), 1);
}

TEST(MainMenu, IsDrawnAtItsRowsAndColumns) {
  Scenario s;
  s.runProgram();
  expectMainMenu(s);
}

TEST(MainMenu, IgnoredKeysLeaveItUnchangedAndWaiting) {
  Scenario s;
  s.keys({"F7", "F8", "F9", "Up", "Down", "Home", "PgDn", "Alt+A", "Alt+Q", "Shift+F1", "Ctrl+F10",
          "Alt+F1", "F11", "F12", "Shift+Tab", "a", "Enter", "Esc", "7"});
  EXPECT_FALSE(s.runProgram());
  EXPECT_TRUE(s.keyboard().empty());
  expectMainMenu(s);
  EXPECT_EQ(s.sound().events().size(), 0u);
}

TEST(MainMenu, F4LeadsToTheExportOfASavedPictureAndBack) {
  Scenario s;
  s.keys({"F4", "Enter"});
  s.runProgram();
  // An empty entry at the export prompt: the menu is drawn again from its start.
  expectMainMenu(s);
  EXPECT_EQ(s.sound().bells(), 0);
}

TEST(MainMenu, F10LeavesTheFarewellOnAClearedTextScreen) {
  Scenario s;
  s.keys({"F10", "F1"});
  EXPECT_TRUE(s.runProgram());
  EXPECT_EQ(s.screen().mode(), ScreenMode::Text80);
  for (int r = 1; r <= 25; ++r) {
    std::string expected(80, ' ');
    if (r == 15) expected.replace(19, 17, " HAVE A GOOD DAY!");
    EXPECT_EQ(s.row(r), expected) << r;
  }
  EXPECT_EQ(s.screen().cursorRow(), 16);
  // The key after F10 was never read: the program had ended.
  EXPECT_FALSE(s.keyboard().empty());
}

}  // namespace
}  // namespace vivo::testing
