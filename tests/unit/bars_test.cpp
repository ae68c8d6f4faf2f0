/*
 * Checks that barText centres a text in a bar of exactly 80 characters filled with the byte 0xDB,
 * rounding a half column to the even one.
 */
#include <gtest/gtest.h>

#include "console/console.h"

namespace vivo {
namespace {

TEST(Bar, CentresItsTextWithHalvesGoingToTheEvenColumn) {
  struct Case {
    std::string text;
    std::size_t startColumn;
  } cases[] = {
      {" ENTER THE FUNCTION OF YOUR CHOICE ", 22},  // 35 characters: 22.5 -> 22
      {" SORRY NOT INSTALLED AT THIS TIME ", 23},   // 34: 23
      {" ENTER YOUR CHOICE ", 30},                  // 19: 30.5 -> 30
      {" 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ", 5},
      {"X", 40},  // 39.5 -> 40
      {std::string(78, 'x'), 1},
  };
  for (const auto& c : cases) {
    std::string bar = barText(c.text);
    ASSERT_EQ(bar.size(), 80u);
    EXPECT_EQ(bar.substr(c.startColumn - 1, c.text.size()), c.text) << c.text;
    // startColumn counts from 1, so "X" at column 40 has 39 fill bytes before it and 40 after.
    EXPECT_EQ(bar.substr(0, c.startColumn - 1), std::string(c.startColumn - 1, '\xdb')) << c.text;
    std::size_t after = c.startColumn - 1 + c.text.size();
    EXPECT_EQ(bar.substr(after), std::string(80 - after, '\xdb')) << c.text;
  }
  // With no text the fill takes the whole width.
  EXPECT_EQ(barText(""), std::string(80, '\xdb'));
}

}  // namespace
}  // namespace vivo
