// The gallery's grey thumbnails: each pixel the share of paper in the dots it covers, and
// whatever form the encoder picks for a grid of shades (grey levels of fewer bits, a palette
// of greys or 8-bit grey), a browser must see exactly the shades of the grid.

#include "gallery/thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gallery/gallery_fixture.h"
#include "gallery/growing_picture.h"
#include "platform/posix/posix_picture_folder.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

struct ShadeCase {
  const char* name;
  std::vector<std::uint8_t> shades;
  int width;
  int height;
  int bitDepth;  // what so few shades are held in
};

std::vector<std::uint8_t> everyShade() {
  std::vector<std::uint8_t> all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  return all;
}

std::vector<std::uint8_t> stepsOf(int step, int count) {
  std::vector<std::uint8_t> shades;
  for (int i = 0; i < count; ++i) shades.push_back(static_cast<std::uint8_t>(i * step));
  return shades;
}

// A grid that uses every shade of the case: mostly the first (paper), with the others in
// short runs and a pattern that repeats from far away, so that a shade packed into the
// wrong bits of a byte, a row cut short or a palette out of order shows.
std::vector<std::uint8_t> gridOf(const ShadeCase& c) {
  std::vector<std::uint8_t> grid(static_cast<std::size_t>(c.width) * c.height);
  const std::size_t n = c.shades.size();
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * c.width + x;
      std::size_t pick = ((x / 3) * 7 + y * 13 + (x * y) % 5) % (n + 3);
      if (pick >= n) pick = 0;
      grid[i] = c.shades[pick];
    }
  // Every shade at least once, also in the last pixel of a row.
  for (std::size_t s = 0; s < n && s < grid.size(); ++s) grid[s] = c.shades[s];
  grid[grid.size() - 1] = c.shades[n - 1];
  return grid;
}

TEST(ThumbnailPng, ABrowserSeesExactlyTheShadesOfTheGrid) {
  const std::vector<ShadeCase> cases = {
      {"all paper", {255}, 49, 480, 1},
      {"all one grey", {0xE0}, 64, 48, 1},
      {"black and white", {255, 0}, 7, 33, 1},
      {"two greys", {200, 64}, 13, 20, 1},
      {"three levels of two bits", {255, 170, 85}, 5, 9, 2},
      {"three greys beside those levels", {255, 171, 86}, 11, 7, 2},
      {"five greys", {255, 128, 191, 0, 64}, 320, 444, 4},
      {"sixteen levels of four bits", stepsOf(17, 16), 49, 100, 4},
      {"17 shades", stepsOf(15, 17), 115, 60, 8},
      {"every shade", everyShade(), 321, 40, 8},
      {"one pixel", {77}, 1, 1, 1},
  };
  for (const ShadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> grid = gridOf(c);
    std::optional<Bytes> png = encodeGreyPng(grid, c.width, c.height);
    ASSERT_TRUE(png.has_value());
    testing::RgbaPng decoded = testing::decodePngRgba(*png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.width, static_cast<std::uint32_t>(c.width));
    ASSERT_EQ(decoded.height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(decoded.bitDepth, c.bitDepth);
    EXPECT_TRUE(decoded.transparency.empty());
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* p =
            decoded.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        const std::uint8_t want = grid[static_cast<std::size_t>(y) * c.width + x];
        if (p[0] == want && p[1] == want && p[2] == want && p[3] == 255) continue;
        if (wrong++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                  "): " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                  std::to_string(p[2]) + "," + std::to_string(p[3]) + " instead of " +
                  std::to_string(want);
      }
    EXPECT_EQ(wrong, 0u) << "first wrong pixel " << first;
  }
}

// The thumbnail's shades worked out the plain way, dot by dot, from the lines of 640 dots:
// the cell of a column is its share of the thumbnail's width, the cell of a dot row its
// share of the height, and a pixel is 255 times the paper among the dots of its cell.
std::vector<std::uint8_t> shadesOf(const std::vector<Bytes>& lines, int width, int height) {
  const double rows = static_cast<double>(lines.size() * 8);
  const double rowScale = static_cast<double>(height) / rows;
  std::vector<std::uint32_t> dark(static_cast<std::size_t>(width) * height, 0);
  std::vector<std::uint32_t> dots(dark.size(), 0);
  for (std::size_t line = 0; line < lines.size(); ++line)
    for (int k = 0; k < 8; ++k) {
      const auto y =
          static_cast<int>(static_cast<double>(line * 8 + static_cast<std::size_t>(k)) * rowScale);
      if (y >= height) continue;
      for (int x = 0; x < 640; ++x) {
        const int cell =
            std::min(width - 1, static_cast<int>(static_cast<double>(x) * width / 640.0));
        const std::size_t i = static_cast<std::size_t>(y) * width + cell;
        ++dots[i];
        if (static_cast<unsigned char>(lines[line][static_cast<std::size_t>(x)]) & (0x80u >> k))
          ++dark[i];
      }
    }
  std::vector<std::uint8_t> shades(dark.size());
  for (std::size_t i = 0; i < shades.size(); ++i)
    shades[i] = static_cast<std::uint8_t>(
        std::lround(255.0 * (dots[i] > 0 ? 1.0 - static_cast<double>(dark[i]) / dots[i] : 1.0)));
  return shades;
}

TEST(Thumbnail, EachPixelIsTheShareOfPaperInTheDotsItCovers) {
  struct Picture {
    const char* name;
    int lines;
    std::function<Bytes(int)> dots;
  };
  const std::vector<Picture> pictures = {
      // Taller than the thumbnail: a line's eight dot rows fall into one or two rows.
      {"pattern, 100 lines", 100, [](int line) { return testing::lineGraphics(line); }},
      {"pattern, 700 lines", 700, [](int line) { return testing::lineGraphics(line); }},
      // Short: the width sets the scale (40 rows for 72 dot rows), and a line's eight dot
      // rows fall into four or five rows.
      {"pattern, 9 lines", 9, [](int line) { return testing::lineGraphics(line); }},
      {"paper with a few dots, 300 lines", 300,
       [](int line) {
         Bytes dots(640, '\0');
         if (line % 37 == 0) dots[static_cast<std::size_t>(line % 640)] = '\x81';
         dots[639] = line == 299 ? '\xff' : '\0';
         return dots;
       }},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    std::vector<Bytes> lines;
    Bytes file = encodeSettingsBlock(testing::epsonSettings());
    for (int i = 0; i < p.lines; ++i) {
      lines.push_back(p.dots(i));
      file += testing::epsonMarker() + lines.back();
    }
    testing::TempDir dir;
    dir.put("WX.PCC", file);
    PosixPictureFolder folder(dir.path);
    GrowingPicture reader(folder.openRead("WX.PCC"));
    ASSERT_EQ(reader.readHeader(), HeaderRead::Read);
    std::optional<Bytes> png = makeThumbnail(reader, folder.entry("WX.PCC")->length);
    ASSERT_TRUE(png.has_value());
    testing::RgbaPng decoded = testing::decodePngRgba(*png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const auto width = static_cast<int>(decoded.width);
    const auto height = static_cast<int>(decoded.height);
    const std::vector<std::uint8_t> want = shadesOf(lines, width, height);
    std::size_t wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t got =
            decoded.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0];
        const std::uint8_t expected = want[static_cast<std::size_t>(y) * width + x];
        if (got != expected && wrong++ == 0)
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                  " instead of " + std::to_string(expected);
      }
    EXPECT_EQ(wrong, 0u) << "first wrong pixel " << first;
  }
}

TEST(ThumbnailPng, NoPngOfAnEmptyOrShortGrid) {
  EXPECT_FALSE(encodeGreyPng({}, 0, 0).has_value());
  EXPECT_FALSE(encodeGreyPng(std::vector<std::uint8_t>(10, 0), 4, 3).has_value());
  EXPECT_FALSE(encodeGreyPng(std::vector<std::uint8_t>(10, 0), -1, 3).has_value());
}

}  // namespace
}  // namespace vivo
