#include "platform/screen_model.h"

#include <gtest/gtest.h>

namespace vivo {
namespace {

TEST(ScreenModel, WritesWrapAtTheRightEdgeAndLineEndsMoveDown) {
  ScreenModel m;
  m.locate(3, 78);
  m.write("abcde", false);
  EXPECT_EQ(m.rowText(3).substr(77), "abc");
  EXPECT_EQ(m.rowText(4).substr(0, 2), "de");
  m.write("", true);
  EXPECT_EQ(m.cursorRow(), 5);
  EXPECT_EQ(m.cursorColumn(), 1);
  // A write that ends in the last column leaves the cursor waiting to wrap; a line end
  // then moves just one row down.
  m.locate(7, 1);
  m.write(std::string(80, '-'), true);
  EXPECT_EQ(m.cursorRow(), 8);
}

TEST(ScreenModel, ALineEndOnTheLastRowsScrollsTheTextWindowOnly) {
  ScreenModel m;
  for (int r = 1; r <= 25; ++r) {
    m.locate(r, 1);
    m.write(std::string(1, static_cast<char>('A' + r - 1)), false);
  }
  m.locate(24, 5);
  m.write("", true);
  // Rows 2..24 moved up one row, row 24 is empty, row 25 kept its text.
  EXPECT_EQ(m.rowText(1)[0], 'B');
  EXPECT_EQ(m.rowText(23)[0], 'X');
  EXPECT_EQ(m.rowText(24), std::string(80, ' '));
  EXPECT_EQ(m.rowText(25)[0], 'Y');
  EXPECT_EQ(m.cursorRow(), 24);
}

TEST(ScreenModel, ScrollingThePictureWindowMovesDotsAndTextOfRowsOneTo24) {
  ScreenModel m;
  m.setMode(ScreenMode::Graphics640);
  m.locate(25, 1);
  m.write("status", false);
  m.locate(2, 1);
  m.write("row2", false);
  for (int y = 0; y < 200; ++y) m.setDot(y + 40, y);
  m.scrollPictureWindow();
  for (int y = 0; y < 184; ++y) EXPECT_TRUE(m.dot(y + 48, y)) << y;
  for (int y = 184; y < 192; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_FALSE(m.dot(x, y)) << x << "," << y;
  // The status row is not touched.
  for (int y = 192; y < 200; ++y) EXPECT_TRUE(m.dot(y + 40, y)) << y;
  EXPECT_EQ(m.rowText(25).substr(0, 6), "status");
  EXPECT_EQ(m.rowText(1).substr(0, 4), "row2");
}

TEST(ScreenModel, TheNarrowModeHasFortyColumnsAndModeSwitchesClear) {
  ScreenModel m;
  m.write("text", false);
  m.setMode(ScreenMode::Graphics320);
  EXPECT_EQ(m.columns(), 40);
  EXPECT_EQ(m.dotColumns(), 320);
  EXPECT_EQ(m.rowText(1), std::string(40, ' '));
  m.locate(1, 39);
  m.write("abc", false);
  EXPECT_EQ(m.rowText(1).substr(38), "ab");
  EXPECT_EQ(m.rowText(2).substr(0, 1), "c");
}

}  // namespace
}  // namespace vivo
