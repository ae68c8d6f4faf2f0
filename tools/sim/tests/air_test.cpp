// The chart as the controller receives it: slant, offset and noise.

#include "sim/air.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/pictures.h"

namespace vivo::sim {
namespace {

// Where the dark dots of received row y lie, for a chart of one vertical line.
std::vector<int> darkColumns(const Bitmap& b, int y) {
  std::vector<int> columns;
  for (int x = 0; x < b.width(); ++x)
    if (b.black(x, y)) columns.push_back(x);
  return columns;
}

TEST(Air, TheChartLeansByItsSlantAndBeginsAtItsOffset) {
  struct Case {
    double ppm;
    int offset;
  };
  const Case cases[] = {{0, 0}, {50, 0}, {-50, 0}, {300, 212}, {-300, 212}, {0, 639}, {1000, 5}};
  constexpr int Width = 640, Height = 1000, Column = 100;
  Bitmap chart(Width, Height);
  chart.fill(Column, 0, Column + 1, Height);
  for (const Case& c : cases) {
    Bitmap received = receivedAs(chart, {c.ppm, c.offset, 0}, 1);
    ASSERT_EQ(received.width(), Width);
    ASSERT_EQ(received.height(), Height);
    // Chart line k starts offset + k * 640 * (1 + ppm / 1e6) dots into the stream, so
    // its dot at column 100 covers that position plus 100 and one dot on: the received
    // dot whose middle falls in it shows it, in received line position / 640.
    int checked = 0;
    for (int k = 0; k < Height; ++k) {
      double at = c.offset + k * Width * (1 + c.ppm / 1e6) + Column;
      auto position = static_cast<long long>(std::ceil(at - 0.5));
      auto y = static_cast<int>(position / Width);
      auto x = static_cast<int>(position % Width);
      if (y >= Height) break;
      ASSERT_EQ(darkColumns(received, y), std::vector<int>{x})
          << c.ppm << " ppm, offset " << c.offset << ", chart line " << k;
      ++checked;
    }
    EXPECT_GT(checked, Height * 9 / 10);
  }
  // 50 ppm over 1,000 lines of 640 dots: the line has moved 32 dots.
  Bitmap leaning = receivedAs(chart, {50, 0, 0}, 1);
  EXPECT_EQ(darkColumns(leaning, 999), std::vector<int>{Column + 32});
}

TEST(Air, TheStreamBeforeTheChartIsWhitePaper) {
  Bitmap chart(640, 16);
  chart.fill(0, 0, 640, 16);
  Bitmap received = receivedAs(chart, {0, 212, 0}, 1);
  EXPECT_EQ(darkColumns(received, 0).front(), 212);
  EXPECT_EQ(darkColumns(received, 1).size(), 640u);
}

TEST(Air, NoiseDarkensItsShareOfDotsWithSingleDotsAndShortBursts) {
  Bitmap paper(640, 800);
  for (double rate : {0.001, 0.005, 0.02}) {
    Bitmap noisy = receivedAs(paper, {0, 0, rate}, 7);
    EXPECT_NEAR(noisy.blackShare(), rate, rate * 0.1) << rate;
    // Runs along the line: most single, some of 2 to 4 dots, none longer.
    int runs[6] = {};
    for (int y = 0; y < noisy.height(); ++y)
      for (int x = 0; x < noisy.width();) {
        int length = 0;
        while (x + length < noisy.width() && noisy.black(x + length, y)) ++length;
        if (length > 0) ++runs[std::min(length, 5)];
        x += std::max(length, 1);
      }
    EXPECT_GT(runs[1], 2 * (runs[2] + runs[3] + runs[4])) << rate;
    EXPECT_GT(runs[3] + runs[4], 0) << rate;
    if (rate < 0.01) {
      EXPECT_LT(runs[5], runs[1] / 500 + 2) << rate;
    }
  }
  EXPECT_EQ(receivedAs(paper, {0, 0, 0.005}, 7), receivedAs(paper, {0, 0, 0.005}, 7));
  EXPECT_NE(receivedAs(paper, {0, 0, 0.005}, 7), receivedAs(paper, {0, 0, 0.005}, 8));
}

TEST(Air, ThePictureBookSendsEveryPictureAsTheAirMakesIt) {
  Bitmap chart = weatherChart(640, 800, 1);
  PictureBook straight({pictureSpec("weather")}, 100);
  PictureBook leaning({pictureSpec("weather")}, 100, {-48, 212, 0.005}, 3);
  EXPECT_EQ(straight.picture(0, 640), chart);
  EXPECT_EQ(leaning.lines(0, 640), 100);
  EXPECT_EQ(leaning.picture(0, 640), receivedAs(chart, {-48, 212, 0.005}, 3));
}

}  // namespace
}  // namespace vivo::sim
