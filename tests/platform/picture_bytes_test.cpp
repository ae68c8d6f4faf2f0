// The pictures' bytes are those of the plain encoders they were first written as: each
// encoder is kept here in its simple form, one pixel at a time, as the reference the
// program's table-driven and word-at-a-time paths must equal byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/braille_encoder.h"
#include "platform/terminal/sixel_encoder.h"

namespace vivo {
namespace {

// A raster of one byte a pixel, mostly white with dark specks, lines and dark stretches,
// as a chart is; `seed` varies it.
std::vector<std::uint8_t> chartRaster(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * height, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint32_t kind = (seed >> 8) % 64;
      bool dark = kind == 0 || x % 37 == y % 11 || (y % 9 == 4 && x > width / 3) ||
                  (x > width - 13 && y % 2 == 0);
      white[static_cast<std::size_t>(y * width + x)] = dark ? 0 : 1;
    }
  return white;
}

// The sixel image as it was first encoded: pixel by pixel, a run at a time.
std::string plainSixel(const std::vector<std::uint8_t>& white, int width, int height,
                       int firstRow) {
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height) +
                    "#0;2;0;0;0#1;2;100;100;100";
  auto pass = [&](const std::vector<int>& masks) {
    std::size_t end = masks.size();
    while (end > 0 && masks[end - 1] == 0) --end;
    for (std::size_t i = 0; i < end;) {
      std::size_t j = i;
      while (j < end && masks[j] == masks[i]) ++j;
      char c = static_cast<char>(63 + masks[i]);
      if (j - i >= 4)
        out += "!" + std::to_string(j - i) + c;
      else
        out += std::string(j - i, c);
      i = j;
    }
  };
  for (int top = 0; top < height; top += 6) {
    std::vector<int> light(static_cast<std::size_t>(width)), dark(light);
    for (int k = 0; k < 6 && top + k < height; ++k) {
      if (top + k < firstRow) continue;
      for (int x = 0; x < width; ++x)
        (white[static_cast<std::size_t>((top + k) * width + x)]
             ? light
             : dark)[static_cast<std::size_t>(x)] |= 1 << k;
    }
    auto any = [](const std::vector<int>& m) {
      return std::any_of(m.begin(), m.end(), [](int v) { return v != 0; });
    };
    if (any(light)) {
      out += "#1";
      pass(light);
    }
    if (any(light) && any(dark)) out += '$';
    if (any(dark)) {
      out += "#0";
      pass(dark);
    }
    if (top + 6 < height) out += '-';
  }
  return out + "\x1b\\";
}

struct RasterCase {
  int width;
  int height;
  int unchangedRows;
  std::uint32_t seed;
};

class SixelBytes : public ::testing::TestWithParam<RasterCase> {};

// The program's sixel image of a raster (through the encoder's area, which takes any
// raster and leaves its first rows out) is the plain encoder's, byte for byte: heights
// that end inside a band, bands left out wholly and in part, runs of every length
// (eight-column words that match and those that do not, a run ending at the right edge),
// an all-white and an all-dark raster.
TEST_P(SixelBytes, EqualThePlainEncoders) {
  const RasterCase& c = GetParam();
  std::vector<std::uint8_t> white = chartRaster(c.width, c.height, c.seed);
  if (c.seed == 1) std::fill(white.begin(), white.end(), 1);
  if (c.seed == 2) std::fill(white.begin(), white.end(), 0);
  std::vector<TerminalCell> cells(4);
  std::vector<TerminalCell> shown(4);
  std::string out;
  std::uint8_t style = 0;
  SixelEncoder encoder;
  PictureArea area{white, c.width, c.height, 0, 0, 1, 1, 0, {cells, 1}, {shown, 1}, out, style};
  area.unchangedRows = c.unchangedRows;
  encoder.emitArea(area);
  const std::size_t image = out.find("\x1bP");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(out.substr(image), plainSixel(white, c.width, c.height, c.unchangedRows));
}

INSTANTIATE_TEST_SUITE_P(Rasters, SixelBytes,
                         ::testing::Values(RasterCase{800, 60, 0, 7}, RasterCase{800, 20, 0, 9},
                                           RasterCase{797, 23, 0, 5}, RasterCase{61, 13, 4, 3},
                                           RasterCase{640, 37, 12, 8}, RasterCase{9, 1, 0, 4},
                                           RasterCase{300, 17, 17, 6}, RasterCase{100, 12, 0, 1},
                                           RasterCase{100, 12, 3, 2}, RasterCase{1000, 7, 5, 11}));

}  // namespace
}  // namespace vivo
