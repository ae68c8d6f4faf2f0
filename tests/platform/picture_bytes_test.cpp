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
  CellGrid cells, shown;
  cells.assign(4, 1, TerminalCell{});
  shown.assign(4, 1, TerminalCell{});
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

// A plane of packed rows (a set bit white): paper with dark specks, lines and dark bytes.
std::vector<std::uint8_t> chartPlane(int width, int rows, std::size_t stride, std::uint32_t seed) {
  std::vector<std::uint8_t> plane(stride * static_cast<std::size_t>(rows), 0xFF);
  for (int y = 0; y < rows; ++y)
    for (std::size_t b = 0; b < stride; ++b) {
      seed = seed * 1664525u + 1013904223u;
      std::uint32_t kind = (seed >> 8) % 12;
      auto& byte = plane[static_cast<std::size_t>(y) * stride + b];
      // The left third is clean paper, the rest speckled, with a dark stretch every
      // sixteen rows and a slanting line.
      if (3 * b < stride) continue;
      if (kind == 0) byte = static_cast<std::uint8_t>(seed >> 16);
      if (kind == 1) byte = static_cast<std::uint8_t>(0xFF & ~(1u << (seed >> 29)));
      if (y % 16 < 5 && b % 7 < 2) byte = 0;
      if (static_cast<int>(b) == (y * 3) % static_cast<int>(stride)) byte = 0;
    }
  // The dots past the plane's width in the last byte of each row are set at random.
  if (width % 8 != 0)
    for (int y = 0; y < rows; ++y) {
      seed = seed * 1664525u + 1013904223u;
      auto& last = plane[static_cast<std::size_t>(y + 1) * stride - 1];
      last = static_cast<std::uint8_t>(last ^ ((seed >> 20) & (0xFF >> (width % 8))));
    }
  return plane;
}

// Whether every dot of the plane a target pixel stands for is white: the rule every
// style samples by, dot by dot.
bool plainWhite(const std::vector<std::uint8_t>& plane, std::size_t stride, int sourceWidth,
                int sourceRows, int width, int height, int tx, int ty) {
  auto span = [](int t, int targets, int sources) {
    int begin = static_cast<int>(static_cast<long>(t) * sources / targets);
    int end = static_cast<int>((static_cast<long>(t + 1) * sources + targets - 1) / targets);
    return std::pair{begin, std::max(end, begin + 1)};
  };
  auto [x0, x1] = span(tx, width, sourceWidth);
  auto [y0, y1] = span(ty, height, sourceRows);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!(plane[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] &
            (0x80 >> (x % 8))))
        return false;
  return true;
}

// Braille text as it was first made: each cell's eight dots sampled one by one.
std::string plainBraille(const std::vector<std::uint8_t>& plane, std::size_t stride,
                         int sourceWidth, int sourceRows, int columns, int cellRows) {
  constexpr unsigned Bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  std::string out;
  for (int cy = 0; cy < cellRows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      unsigned bits = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i)
          if (plainWhite(plane, stride, sourceWidth, sourceRows, 2 * columns, 4 * cellRows,
                         2 * cx + i, 4 * cy + j))
            bits |= Bit[j][i];
      // U+2800 + bits in UTF-8: three bytes.
      unsigned c = 0x2800 + bits;
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    out += '\n';
  }
  return out;
}

struct PlaneCase {
  int sourceWidth;
  int sourceRows;
  int columns;
  int cellRows;
};

class BrailleBytes : public ::testing::TestWithParam<PlaneCase> {};

// Braille text of a plane equals the plain, dot-by-dot text byte for byte, scaled down,
// dot-exact, enlarged, at widths that are no multiple of 8.
TEST_P(BrailleBytes, EqualThePlainEncoders) {
  const PlaneCase& c = GetParam();
  const std::size_t stride = static_cast<std::size_t>(c.sourceWidth + 7) / 8;
  std::vector<std::uint8_t> plane =
      chartPlane(c.sourceWidth, c.sourceRows, stride, static_cast<std::uint32_t>(c.columns));
  PackedDots dots{plane.data(), stride, c.sourceWidth, c.sourceRows};
  std::string text = brailleText(dots, c.columns, c.cellRows);
  EXPECT_EQ(text, plainBraille(plane, stride, c.sourceWidth, c.sourceRows, c.columns, c.cellRows));
  // Both dot colours show, so the comparison means something.
  EXPECT_NE(text.find("\xe2\xa3\xbf"), std::string::npos);  // all eight dots white
  EXPECT_NE(text.find("\xe2\xa0\x80"), std::string::npos);  // none
}

INSTANTIATE_TEST_SUITE_P(Planes, BrailleBytes,
                         ::testing::Values(PlaneCase{640, 200, 320, 50},
                                           PlaneCase{640, 200, 80, 25}, PlaneCase{320, 64, 320, 32},
                                           PlaneCase{1728, 90, 61, 7}, PlaneCase{100, 40, 35, 9},
                                           PlaneCase{37, 12, 40, 8}));

}  // namespace
}  // namespace vivo
