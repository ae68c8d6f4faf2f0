/*
 * Checks the rounding of doubles to whole numbers and the conversion of single-precision numbers
 * to text and back. Most tests walk a table or list and compare results exactly, naming the input
 * when a case fails. The tests share no state, so their order does not matter. One test joins the
 * two directions by feeding the text of shortestDecimal to leadingNumber.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace vivo {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    long expected;
  } cases[] = {{64.5, 64},  {65.5, 66},  {22.5, 22}, {30.5, 30}, {-2.5, -2}, {-3.5, -4},
               {4.4999, 4}, {4.5001, 5}, {0.5, 0},   {1.5, 2},   {-0.5, 0},  {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
}

// A picture file's header may hold any number, the largest single-precision ones and
// those beyond a whole number's range included (found by the saved-picture fuzz target:
// GRAPHICS 3E+22 in a header).
TEST(RoundHalfEven, NumbersBeyondTheRangeOfAWholeNumberStopAtItsEnds) {
  constexpr long Most = std::numeric_limits<long>::max();
  constexpr long Least = std::numeric_limits<long>::min();
  // The table needs a 64-bit long: 1e18 fits and must come back exactly, while 9.3e18 lies just
  // past the largest value, about 9.22e18, and stops there.
  struct Case {
    double value;
    long expected;
  } cases[] = {
      {3e22, Most},       {FLT_MAX, Most}, {-FLT_MAX, Least}, {HUGE_VAL, Most},
      {-HUGE_VAL, Least}, {9.3e18, Most},  {-9.3e18, Least},  {1e18, 1000000000000000000L}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
  // NaN fails every ordered comparison, so limits alone do not catch it, and converting it to a
  // whole number is undefined in C++.
  EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

// Whole numbers below 10^7 are plain digits on the screens and in the settings file, however
// few significant digits they have; the exponent form starts at 10^7.
TEST(ShortestDecimal, WritesTheFormsTheFileAndScreensUse) {
  struct Case {
    float value;
    const char* expected;
  } cases[] = {{2, "2"},
               {-1, "-1"},
               {0.5f, ".5"},
               {-0.25f, "-.25"},
               {0, "0"},
               {12, "12"},
               {3.5f, "3.5"},
               {2.5f, "2.5"},
               {0.1f, ".1"},
               {1.1f, "1.1"},
               {10, "10"},
               {20, "20"},
               {-30, "-30"},
               {100, "100"},
               {1200, "1200"},
               {1000000, "1000000"},
               {1234567, "1234567"},
               {9999999, "9999999"},
               {10000000, "1E+07"},
               {12345678, "1.234568E+07"},
               {1e-5f, "1E-05"},
               {2.5e10f, "2.5E+10"},
               {1.0f / 3.0f, ".3333333"}};
  for (const auto& c : cases) EXPECT_EQ(shortestDecimal(c.value), c.expected) << c.value;
}

// Equality holds for these values but not for every float: 12345678 is written as 1.234568E+07,
// which stands for 12345680.
TEST(ShortestDecimal, ReadsBackAsTheSameNumber) {
  for (float v : {0.1f, 1.1f, 3.14159f, -7.25f, 1e-5f, 1234567.0f, 1e30f, 123.456f, 0.3f})
    EXPECT_EQ(leadingNumber(shortestDecimal(v)), v) << shortestDecimal(v);
}

TEST(NumberText, PutsABlankOrMinusBeforeAndABlankAfter) {
  EXPECT_EQ(numberText(2), " 2 ");
  EXPECT_EQ(numberText(10), " 10 ");
  EXPECT_EQ(numberText(-20), "-20 ");
  EXPECT_EQ(numberText(0), " 0 ");
  EXPECT_EQ(numberText(-1), "-1 ");
  EXPECT_EQ(numberText(0.5f), " .5 ");
  EXPECT_EQ(numberText(-0.5f), "-.5 ");
}

// Reading stops where the number can no longer continue, so "5E+" gives 5 without its unfinished
// exponent. D marks an exponent as E does, blanks may precede the sign but not follow it, and 1e99
// stops at the largest float instead of becoming infinite.
TEST(LeadingNumber, TakesTheNumberAtTheStartOfTheText) {
  struct Case {
    const char* text;
    float expected;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"12abc", 12},
               {"  7", 7},
               {"-1", -1},
               {"+3", 3},
               {".5", 0.5f},
               {"-.5", -0.5f},
               {"3.5", 3.5f},
               {"7X", 7},
               {"1E3", 1000},
               {"2.5e-1", 0.25f},
               {"1D2", 100},
               {"5E", 5},
               {"5E+", 5},
               {"-", 0},
               {".", 0},
               {"64.5", 64.5f},
               {"1e99", 3.4028235e38f},
               {"- 3", 0}};
  for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vivo
