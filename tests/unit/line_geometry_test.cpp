#include "settings/line_geometry.h"

#include <gtest/gtest.h>

namespace vivo {
namespace {

struct GeometryCase {
  float prtype;
  float graphics;
  bool usable;
  float lineWidth;
  float dotsPerLine;
};

class LineGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(LineGeometryTable, DerivesWidthDensityAndDotsPerLine) {
  const GeometryCase& c = GetParam();
  LineGeometry g;
  EXPECT_EQ(computeLineGeometry(c.prtype, c.graphics, g), c.usable);
  EXPECT_EQ(g.lineWidth, c.lineWidth);
  EXPECT_EQ(g.dotsPerLine, c.dotsPerLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineGeometryTable,
    ::testing::Values(GeometryCase{2, 4, true, 8, 640},        // the defaults
                      GeometryCase{3, 4, true, 13, 1040},      // odd type: 13 inches
                      GeometryCase{12, 0, true, 8, 1088},      // group 22 starts with 136
                      GeometryCase{36, 0, true, 8, 480},       // group 57: 60 in every mode
                      GeometryCase{36, 6, true, 8, 480},       //
                      GeometryCase{51, 1, true, 13, 2080},     // last group
                      GeometryCase{9, 3, true, 13, 2600},      //
                      GeometryCase{28, 2, false, 8, 0},        // zero entry
                      GeometryCase{25, 6, false, 13, 0},       //
                      GeometryCase{0, 4, true, 8, 640},        // 0 is in group 1, even
                      GeometryCase{-3, 4, true, 13, 1040},     // below 4: group 1, odd
                      GeometryCase{-2, 0, true, 8, 480},       // negative even: width 8
                      GeometryCase{3.5f, 4, true, 13, 1040},   // tests 1 and 2 hold: group 8
                      GeometryCase{11.5f, 0, true, 13, 1768},  // tests 4 and 5: group 22
                      GeometryCase{19.5f, 0, true, 13, 780},   // tests 5 and 6: group 29
                      GeometryCase{2, 4.5f, false, 8, 0},      // a mode that is no whole number
                      GeometryCase{2, 7, false, 8, 0},         // beyond mode 6
                      GeometryCase{2, -1, false, 8, 0}));

TEST(LineGeometry, APrinterTypeInNoGroupKeepsTheOldDensity) {
  struct Case {
    float prtype;
  } noGroup[] = {{10}, {11}, {22}, {23}, {30}, {31}, {37}, {38}, {39}, {52}, {36.5f}, {1000}};
  for (const auto& c : noGroup) {
    LineGeometry g;
    ASSERT_TRUE(computeLineGeometry(2, 4, g));
    EXPECT_FALSE(computeLineGeometry(c.prtype, 4, g)) << c.prtype;
    EXPECT_EQ(g.dotDensity, 80) << c.prtype;
    EXPECT_EQ(g.dotsPerLine, 80 * g.lineWidth) << c.prtype;
  }
  // A first start with PRTYPE 10 has no density yet.
  LineGeometry fresh;
  EXPECT_FALSE(computeLineGeometry(10, 4, fresh));
  EXPECT_EQ(fresh.dotsPerLine, 0);
}

TEST(LineGeometry, EveryWholePrinterTypeFindsTheDensityOfItsGroup) {
  // The group of each whole PRTYPE from 0 to 51, by the first entry of its row.
  struct Range {
    int from, to, group;
  } ranges[] = {{0, 3, 1},    {4, 7, 8},    {8, 9, 15},   {12, 19, 22}, {20, 21, 29}, {24, 27, 36},
                {28, 29, 43}, {32, 35, 50}, {36, 36, 57}, {40, 43, 64}, {44, 47, 71}, {48, 51, 78}};
  for (const auto& r : ranges)
    for (int prtype = r.from; prtype <= r.to; ++prtype)
      for (int mode = 0; mode <= 6; ++mode) {
        LineGeometry g;
        int density = densityTableEntry(r.group + mode);
        EXPECT_EQ(computeLineGeometry(static_cast<float>(prtype), static_cast<float>(mode), g),
                  density != 0);
        EXPECT_EQ(g.dotDensity, static_cast<float>(density)) << prtype << " mode " << mode;
      }
  EXPECT_EQ(densityTableEntry(22), 136);
  EXPECT_EQ(densityTableEntry(84), 80);
  EXPECT_EQ(densityTableEntry(85), 0);
}

}  // namespace
}  // namespace vivo
