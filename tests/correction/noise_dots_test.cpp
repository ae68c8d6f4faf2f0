// Speckle removal on the simulator's weather chart with noise, and what it must keep.

#include "correction/noise_dots.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "correction/chart_support.h"
#include "sim/font.h"

namespace vivo {
namespace {

using test::imageOf;

TEST(Speckles, NoiseOnTheWeatherChartIsRemovedAndTheChartKept) {
  struct Case {
    double rate;
    int width;
    int height;
    int number;
    std::uint64_t seed;
  };
  const Case cases[] = {{0.005, 640, 800, 1, 1},
                        {0.005, 640, 800, 3, 2},
                        {0.005, 640, 2400, 1, 3},
                        {0.002, 640, 800, 2, 4},
                        {0.005, 1040, 1300, 1, 5}};
  for (const Case& c : cases) {
    sim::Bitmap chart = sim::weatherChart(c.width, c.height, c.number);
    sim::Bitmap noisy = sim::receivedAs(chart, {0, 0, c.rate}, c.seed);
    PictureImage cleaned = imageOf(noisy);
    std::size_t groups = removeSpeckles(cleaned);
    test::Tally t = test::tally(imageOf(chart), imageOf(noisy), cleaned);
    double removed = 1 - static_cast<double>(t.specklesLeft) / static_cast<double>(t.speckles);
    double lost = static_cast<double>(t.chartDotsLost) / static_cast<double>(t.chartDots);
    std::printf(
        "noise %.3f on %dx%d chart %d: %zu removed, %.2f%% of %ld speckles, %.3f%% of %ld "
        "chart dots lost; %ld noise dots touch the chart\n",
        c.rate, c.width, c.height, c.number, groups, 100 * removed, t.speckles, 100 * lost,
        t.chartDots, t.noiseTouchingTheChart);
    EXPECT_GE(removed, 0.95) << c.rate << " " << c.width;
    EXPECT_LE(lost, 0.001) << c.rate << " " << c.width;
  }
}

long darkDots(const PictureImage& image) {
  long n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) n += image.dark(x, y);
  return n;
}

TEST(Speckles, TheCleanChartThinLinesAndTextStay) {
  sim::Bitmap lines(200, 120);
  lines.line(5, 5, 190, 5);                 // along the line
  lines.line(5, 10, 5, 110);                // across
  lines.line(10, 10, 110, 110);             // a diagonal
  lines.line(20, 100, 190, 30);             // a shallow slope
  lines.dashedLine(20, 60, 190, 60, 1, 2);  // a dotted line
  lines.dashedLine(30, 20, 30, 110, 2, 4);  // a dashed one
  sim::drawText(lines, 40, 70, "VIVOGRAPH PK-232 1012 HPA: 21.12.", 1, 1);
  // The real chart, a test chart with its ruler ticks and dithered greys, thin lines and
  // text: every dot stays.
  for (const sim::Bitmap& b : {sim::weatherChart(640, 800, 1), sim::weatherChart(640, 800, 4),
                               sim::testChart(640, 800), lines}) {
    PictureImage image = imageOf(b);
    PictureImage cleaned = image;
    EXPECT_EQ(removeSpeckles(cleaned), 0u) << b.width();
    EXPECT_TRUE(cleaned.rows == image.rows) << b.width();
  }
  // Wider charts draw with thicker strokes; a stray piece of an isobar may go.
  for (int width : {1040, 1920}) {
    PictureImage image = imageOf(sim::weatherChart(width, width * 5 / 4, 1));
    PictureImage cleaned = image;
    removeSpeckles(cleaned);
    EXPECT_LE(darkDots(image) - darkDots(cleaned), darkDots(image) / 10000) << width;
  }
}

TEST(Speckles, LoneDotsAndShortBurstsOnPaperGo) {
  sim::Bitmap b(64, 32);
  b.set(10, 10);           // one dot
  b.fill(20, 10, 24, 11);  // a burst of four along the line
  b.fill(30, 20, 33, 21);  // a burst of three
  b.set(31, 21);           // with a dot below it
  b.fill(40, 5, 49, 6);    // nine in a row: a line, kept
  b.fill(50, 20, 52, 22);  // a full stop, kept
  b.set(10, 25);           // two dots touching at a corner
  b.set(11, 26);
  PictureImage image = imageOf(b);
  EXPECT_EQ(removeSpeckles(image), 4u);
  sim::Bitmap kept(64, 32);
  kept.fill(40, 5, 49, 6);
  kept.fill(50, 20, 52, 22);
  EXPECT_EQ(image.rows, imageOf(kept).rows);
}

}  // namespace
}  // namespace vivo
