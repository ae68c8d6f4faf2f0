// The slant and left edge of the simulator's weather chart, sent with slants and
// offsets, measured and corrected.

#include "correction/slant.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "correction/chart_support.h"

namespace vivo {
namespace {

using test::imageOf;

struct Case {
  double ppm;
  int offset;
  int height;
};

TEST(Slant, TheWeatherChartComesOutStraightAtEverySlantAndOffset) {
  std::vector<Case> cases;
  for (double ppm :
       {-300.0, -200.0, -120.0, -48.0, -10.0, -3.0, 0.0, 3.0, 10.0, 48.0, 120.0, 200.0, 300.0})
    for (int offset : {0, 5, 212, 320, 633}) cases.push_back({ppm, offset, 800});
  for (double ppm : {-300.0, -48.0, 0.0, 77.0, 300.0}) cases.push_back({ppm, 212, 2400});
  for (const Case& c : cases) {
    sim::Bitmap chart = sim::weatherChart(640, c.height, 1);
    PictureImage received = imageOf(sim::receivedAs(chart, {c.ppm, c.offset, 0}, 1));
    SlantMeasurement m = measureSlant(received);
    std::optional<int> edge = measureLeftEdge(received, m.ppm);
    PictureImage corrected = straighten(received, m.ppm, edge.value_or(0));
    test::Straightness s = test::straightnessOf(chart, corrected);
    std::printf(
        "slant %6.1f ppm offset %3d height %4d: measured %8.2f ppm, edge %3d, strength %.2f,"
        " meridians %.1f..%.1f (%d), frame %d\n",
        c.ppm, c.offset, c.height, m.ppm, edge.value_or(-1), m.edgeStrength, s.lowest, s.highest,
        s.samples, s.frameWorst);
    EXPECT_TRUE(m.confident);
    ASSERT_TRUE(edge.has_value());
    EXPECT_GT(s.samples, 100);
    EXPECT_LE(s.spread(), 1.0) << c.ppm << " ppm, offset " << c.offset;
    EXPECT_LE(s.frameWorst, 2) << c.ppm << " ppm, offset " << c.offset;
  }
}

// The test chart has no margin: its heavy border runs round the line's ends, and the
// edge is in the border's middle.
TEST(Slant, TheTestChartsBorderGivesItsLeftEdge) {
  sim::Bitmap chart = sim::testChart(640, 800);
  for (double ppm : {-300.0, -48.0, 0.0, 120.0})
    for (int offset : {0, 212, 600}) {
      PictureImage received = imageOf(sim::receivedAs(chart, {ppm, offset, 0.005}, 2));
      SlantMeasurement m = measureSlant(received);
      EXPECT_TRUE(m.confident);
      EXPECT_NEAR(m.ppm, ppm, 1.0);
      std::optional<int> edge = measureLeftEdge(received, m.ppm);
      ASSERT_TRUE(edge.has_value()) << ppm << " ppm, offset " << offset;
      int error = (*edge - offset + 640) % 640;
      EXPECT_LE(std::min(error, 640 - error), 1)
          << ppm << " ppm, offset " << offset << ": " << *edge;
    }
}

// A picture with nothing upright has no edge to find, and is not moved.
TEST(Slant, APictureWithoutMarginOrBorderKeepsItsEdge) {
  sim::Bitmap b(640, 400);
  for (int y = 0; y < 400; y += 9) b.fill(0, y, 640, y + 1);
  EXPECT_FALSE(measureLeftEdge(imageOf(b), 0).has_value());
  EXPECT_FALSE(measureSlant(imageOf(b)).confident);
}

}  // namespace
}  // namespace vivo
