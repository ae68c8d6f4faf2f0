#pragma once

// The simulator's weather chart as the corrections see it, and the measures of how
// straight and where a corrected chart stands.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/picture_image.h"
#include "sim/air.h"
#include "sim/pictures.h"

namespace vivo::test {

inline PictureImage imageOf(const sim::Bitmap& b) {
  PictureImage image;
  image.width = b.width();
  image.height = b.height();
  image.rows.assign(image.stride() * static_cast<std::size_t>(b.height()), 0xff);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.black(x, y))
        image
            .rows[static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x / 8)] &=
            static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
  return image;
}

inline bool darkAt(const PictureImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height && image.dark(x, y);
}

// Where the weather chart of `width` x `height` draws its frame's left edge and its
// meridians (every 10 degrees from 80 W to 10 E), as the chart itself lays them out.
struct ChartLayout {
  int frameLeft;
  std::vector<int> meridians;
};

inline ChartLayout layoutOf(int width, int height) {
  int marginX = std::max(4, width / 40);
  (void)height;
  ChartLayout layout{marginX, {}};
  double x0 = marginX, x1 = width - marginX;
  for (int lon = -80; lon <= 10; lon += 10)
    layout.meridians.push_back(static_cast<int>(x0 + (lon + 85) / 100.0 * (x1 - x0)));
  return layout;
}

// How far the meridians and the frame of a corrected chart stand from where the
// straight chart has them: for every row where the straight chart shows a meridian's
// dash alone (nothing else within 6 dots), the middle of the dark run the corrected
// row has near it; the spread of those (0 or 1 for straight lines) and how far the
// frame's left edge is from the chart's, at its worst.
struct Straightness {
  int samples = 0;
  double lowest = 1e9, highest = -1e9;  // meridian position minus the chart's
  int frameWorst = 0;                   // |frame left edge - chart's| at its worst row
  double spread() const { return highest - lowest; }
};

// The corrected chart may begin a dot row earlier or later (where the reception joined
// the chart across a line): the rows are matched up first.
inline int rowShiftOf(const sim::Bitmap& chart, const PictureImage& corrected) {
  int best = 0;
  long bestScore = -1;
  for (int r = -1; r <= 1; ++r) {
    long score = 0;
    for (int y = 1; y + 1 < std::min(chart.height(), corrected.height); y += 3)
      for (int x = 0; x < chart.width(); ++x)
        score += chart.black(x, y) && darkAt(corrected, x, y + r);
    if (score > bestScore) bestScore = score, best = r;
  }
  return best;
}

inline Straightness straightnessOf(const sim::Bitmap& chart, const PictureImage& picture) {
  Straightness s;
  int rowShift = rowShiftOf(chart, picture);
  auto darkIn = [&](int x, int y) { return darkAt(picture, x, y + rowShift); };
  const PictureImage& corrected = picture;
  ChartLayout layout = layoutOf(chart.width(), chart.height());
  int marginY = std::max(4, chart.height() / 50);
  for (int y = marginY + 8; y < std::min(chart.height(), corrected.height) - marginY - 8; ++y) {
    // The frame's left edge: the first dark dot from the left, in the rows where the
    // chart has nothing left of its frame (a coast or two runs past it).
    int straight = 0;
    while (straight < chart.width() && !chart.black(straight, y)) ++straight;
    if (straight == layout.frameLeft) {
      int first = 0;
      while (first < corrected.width / 4 && !darkIn(first, y)) ++first;
      s.frameWorst = std::max(s.frameWorst, std::abs(first - layout.frameLeft));
    }
    for (int m : layout.meridians) {
      if (!chart.black(m, y)) continue;
      bool alone = true;
      for (int x = m - 6; x <= m + 6 && alone; ++x)
        if (x != m && chart.black(x, y)) alone = false;
      if (!alone) continue;
      std::vector<int> dark;
      for (int x = m - 8; x <= m + 8; ++x)
        if (darkIn(x, y)) dark.push_back(x);
      if (dark.empty() || dark.back() - dark.front() > 2) continue;
      double middle = (dark.front() + dark.back()) / 2.0 - m;
      s.lowest = std::min(s.lowest, middle);
      s.highest = std::max(s.highest, middle);
      ++s.samples;
    }
  }
  return s;
}

// Speckles: what the filter removed of the noise and of the chart.
// A speckle is a group of touching noise dots (8 neighbours) on the chart's paper that
// touches nothing of the chart: noise that lands on or beside a line becomes part of
// the line, and no filter can tell it from the line.
struct Tally {
  long speckles = 0;
  long specklesLeft = 0;           // with a dot still dark
  long noiseTouchingTheChart = 0;  // noise dots beside a dark dot of the chart
  long chartDots = 0;
  long chartDotsLost = 0;
};

inline Tally tally(const PictureImage& chart, const PictureImage& noisy,
                   const PictureImage& cleaned) {
  Tally t;
  int w = chart.width, h = chart.height;
  std::vector<char> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto noise = [&](int x, int y) { return darkAt(noisy, x, y) && !darkAt(chart, x, y); };
  auto besideChart = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (darkAt(chart, x + dx, y + dy)) return true;
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (darkAt(chart, x, y)) {
        ++t.chartDots;
        if (!darkAt(cleaned, x, y)) ++t.chartDotsLost;
        continue;
      }
      if (!noise(x, y) || seen[static_cast<std::size_t>(y * w + x)]) continue;
      std::vector<std::pair<int, int>> stack{{x, y}}, group;
      seen[static_cast<std::size_t>(y * w + x)] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        group.push_back({px, py});
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !noise(nx, ny)) continue;
            if (seen[static_cast<std::size_t>(ny * w + nx)]) continue;
            seen[static_cast<std::size_t>(ny * w + nx)] = 1;
            stack.push_back({nx, ny});
          }
      }
      bool touches = false, left = false;
      for (auto [gx, gy] : group) {
        touches = touches || besideChart(gx, gy);
        left = left || darkAt(cleaned, gx, gy);
      }
      if (touches) {
        t.noiseTouchingTheChart += static_cast<long>(group.size());
        continue;
      }
      ++t.speckles;
      if (left) ++t.specklesLeft;
    }
  return t;
}

}  // namespace vivo::test
