#include <gtest/gtest.h>

#include "shell/numbers.h"

namespace vivo {
namespace {

// Whole numbers below 10^7 are plain digits on the screens and in the settings file, however
// few significant digits they have; the exponent form starts at 10^7.
TEST(ShortestDecimal, WholeNumbersStayPlainDigitsBelowTenToTheSeventh) {
  const std::pair<float, const char*> cases[] = {{10, "10"},
                                                 {20, "20"},
                                                 {-30, "-30"},
                                                 {100, "100"},
                                                 {1200, "1200"},
                                                 {1000000, "1000000"},
                                                 {9999999, "9999999"},
                                                 {1234567, "1234567"},
                                                 {10000000, "1E+07"},
                                                 {12345678, "1.234568E+07"},
                                                 {.5f, ".5"},
                                                 {2.5f, "2.5"},
                                                 {0, "0"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(shortestDecimal(value), text) << value;
  EXPECT_EQ(numberText(10), " 10 ");
  EXPECT_EQ(numberText(-20), "-20 ");
}

}  // namespace
}  // namespace vivo
