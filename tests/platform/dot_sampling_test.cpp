#include "platform/terminal/dot_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vivo {
namespace {

struct SampleCase {
  int sourceWidth;
  int sourceRows;
  int width;
  int height;
  Scaling scaling;
};

// The dots target t of `targets` stands for among `sources`, by the rule the header gives.
std::pair<int, int> dotsOf(int t, int targets, int sources, Scaling scaling) {
  if (scaling == Scaling::NearestUp && targets >= sources) {
    int dot = static_cast<int>((2L * t + 1) * sources / (2L * targets));
    return {dot, dot + 1};
  }
  int begin = static_cast<int>(static_cast<long>(t) * sources / targets);
  int end = static_cast<int>((static_cast<long>(t + 1) * sources + targets - 1) / targets);
  return {begin, std::max(end, begin + 1)};
}

class DotSampling : public ::testing::TestWithParam<SampleCase> {};

// Every target pixel is white exactly when every source dot it stands for is, for planes
// of every shape the terminal styles and the overview sample: scaled down (a column of
// many dots, across byte boundaries), up, by whole and by odd ratios, widths that are no
// multiple of 8, from a plane with rows above and below the sampled ones.
TEST_P(DotSampling, WhiteOnlyWhereEveryDotItStandsForIsWhite) {
  const SampleCase& c = GetParam();
  const std::size_t stride = static_cast<std::size_t>(c.sourceWidth + 7) / 8 + 1;
  const int y0 = 3;
  std::vector<std::uint8_t> plane(stride * static_cast<std::size_t>(c.sourceRows + 6));
  std::uint32_t seed = static_cast<std::uint32_t>(c.sourceWidth * 31 + c.width);
  for (std::size_t i = 0; i < plane.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Mostly white paper with dark specks and a few dark bytes, as charts are.
    std::uint32_t kind = (seed >> 8) % 16;
    auto byte = std::uint8_t{0xFF};
    if (kind == 0) byte = static_cast<std::uint8_t>(seed >> 16);
    if (kind == 1) byte = static_cast<std::uint8_t>(0xFF & ~(1u << (seed >> 29)));
    plane[i] = byte;
  }
  auto white = sampleWhite(plane.data(), stride, c.sourceWidth, y0, y0 + c.sourceRows, c.width,
                           c.height, c.scaling);
  ASSERT_EQ(white.size(), static_cast<std::size_t>(c.width) * c.height);
  int whites = 0;
  for (int ty = 0; ty < c.height; ++ty)
    for (int tx = 0; tx < c.width; ++tx) {
      auto [xb, xe] = dotsOf(tx, c.width, c.sourceWidth, c.scaling);
      auto [yb, ye] = dotsOf(ty, c.height, c.sourceRows, c.scaling);
      bool all = true;
      for (int y = y0 + yb; y < y0 + ye; ++y)
        for (int x = xb; x < xe; ++x)
          all = all &&
                (plane[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] &
                 (0x80 >> (x % 8)));
      ASSERT_EQ(white[static_cast<std::size_t>(ty * c.width + tx)], all ? 1 : 0)
          << c.sourceWidth << " x " << c.sourceRows << " onto " << c.width << " x " << c.height
          << ": pixel " << tx << ", " << ty;
      whites += all;
    }
  // The plane gives both colours in every case, so the comparison means something.
  EXPECT_GT(whites, 0);
  EXPECT_LT(whites, c.width * c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DotSampling,
    ::testing::Values(
        SampleCase{640, 8, 160, 4, Scaling::DarkWins},    // braille 80 x 25
        SampleCase{640, 8, 640, 8, Scaling::DarkWins},    // braille dot-exact
        SampleCase{320, 8, 640, 8, Scaling::DarkWins},    // 320 dots, doubled
        SampleCase{640, 8, 800, 20, Scaling::DarkWins},   // sixel 10 x 20 cells
        SampleCase{640, 8, 800, 20, Scaling::NearestUp},  // kitty enlarging
        SampleCase{640, 16, 720, 36, Scaling::NearestUp},
        SampleCase{1728, 40, 100, 7, Scaling::DarkWins},  // an overview
        SampleCase{1728, 9, 61, 3, Scaling::NearestUp},   // shrinking, NearestUp
        SampleCase{37, 12, 9, 4, Scaling::DarkWins}, SampleCase{100, 3, 7, 9, Scaling::DarkWins},
        // Scales where each source byte stands for a whole number of
        // targets (the table's): 2:1 (spans that end on a byte's edge), 8:1,
        // 3 and 4 times enlarged, a byte's targets more than the row holds,
        // and rows whose last byte holds fewer than 8 dots.
        SampleCase{640, 8, 320, 4, Scaling::DarkWins},
        SampleCase{640, 8, 320, 4, Scaling::NearestUp},
        SampleCase{640, 16, 80, 2, Scaling::DarkWins},
        SampleCase{200, 4, 600, 12, Scaling::NearestUp},
        SampleCase{160, 4, 640, 16, Scaling::DarkWins}, SampleCase{16, 6, 10, 5, Scaling::DarkWins},
        SampleCase{36, 5, 45, 13, Scaling::NearestUp}, SampleCase{100, 6, 25, 3, Scaling::DarkWins},
        SampleCase{100, 6, 50, 3, Scaling::NearestUp},
        // Enlarged more than the table goes, shrunk more than a word holds, and odd ratios:
        // 7:5, 5:7.
        SampleCase{100, 2, 500, 10, Scaling::NearestUp},
        SampleCase{1728, 5, 20, 2, Scaling::DarkWins},
        SampleCase{700, 10, 500, 7, Scaling::DarkWins},
        SampleCase{500, 7, 700, 10, Scaling::DarkWins},
        SampleCase{500, 7, 700, 10, Scaling::NearestUp}));

}  // namespace
}  // namespace vivo
