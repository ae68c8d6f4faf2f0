// The whole-image PNG writer against libpng's row at a time: the same bytes for the same
// rows and settings, through one deflate stream reused from image to image.

#include "png/whole_png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "png/png_writer.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

struct Image {
  PngHeader header;
  std::vector<std::uint8_t> rows;  // packed, rowBytes apart
  std::size_t rowBytes = 0;
};

// Rows like the terminal's strips: runs of repeated rows (dot rows enlarged), sparse dark
// pixels, and the bits past the width left zero as the packers leave them.
Image image(int width, int height, int bitDepth, bool palette, unsigned seed) {
  Image im;
  im.header.width = width;
  im.header.height = height;
  im.header.bitDepth = bitDepth;
  if (palette) im.header.palette = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}};
  im.rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitDepth) + 7) / 8;
  im.rows.assign(im.rowBytes * static_cast<std::size_t>(height), 0);
  std::minstd_rand random(seed);
  const unsigned top = palette ? 2 : (1u << bitDepth) - 1;
  std::vector<unsigned> pixels(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    if (y % 3 == 0)
      for (auto& p : pixels)
        p = random() % 7 == 0 ? static_cast<unsigned>(random() % (top + 1)) : top;
    std::uint8_t* row = &im.rows[static_cast<std::size_t>(y) * im.rowBytes];
    for (int x = 0; x < width; ++x) {
      const auto bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitDepth);
      row[bit / 8] |= static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(x)]
                                                << (8 - bitDepth - static_cast<int>(bit % 8)));
    }
  }
  return im;
}

std::string byLibpng(const Image& im, const PngCompression& c) {
  std::string png;
  PngString out(png);
  PngRowWriter writer(out);
  bool ok = writer.begin(im.header, c);
  for (int y = 0; ok && y < im.header.height; ++y)
    ok = writer.writeRow(&im.rows[static_cast<std::size_t>(y) * im.rowBytes]);
  EXPECT_TRUE(ok && writer.finish());
  return png;
}

PngCompression settings(int level, int windowBits, int memLevel, PngStrategy strategy,
                        PngRowFilter filter, std::size_t idatBytes) {
  PngCompression c;
  c.level = level;
  c.windowBits = windowBits;
  c.memLevel = memLevel;
  c.strategy = strategy;
  c.filter = filter;
  c.idatBytes = idatBytes;
  return c;
}

struct Case {
  const char* name;
  int width, height, bitDepth;
  bool palette;
  PngCompression compression;
  std::uint32_t perMetre;
};

class WholePng : public ::testing::TestWithParam<Case> {};

TEST_P(WholePng, IsTheSameBytesAsLibpngMakesRowByRow) {
  const Case& k = GetParam();
  Image im = image(k.width, k.height, k.bitDepth, k.palette, 7);
  im.header.xPerMetre = im.header.yPerMetre = k.perMetre;
  WholePngWriter writer(k.compression);
  std::string png = "kept";
  writer.write(im.header, im.rows.data(), im.rowBytes, png);
  ASSERT_EQ(png.substr(0, 4), "kept") << "the PNG is appended";
  const std::string expected = byLibpng(im, k.compression);
  EXPECT_EQ(png.substr(4), expected);
  // The stream is reset, not set up again, for the next image of the same size; an image
  // of another size between them takes a window of its own.
  Image other = image(k.width + 13, k.height * 3 + 1, k.bitDepth, k.palette, 8);
  std::string second;
  writer.write(other.header, other.rows.data(), other.rowBytes, second);
  EXPECT_EQ(second, byLibpng(other, k.compression));
  Image again = image(k.width, k.height, k.bitDepth, k.palette, 9);
  again.header.xPerMetre = again.header.yPerMetre = k.perMetre;
  std::string third;
  writer.write(again.header, again.rows.data(), again.rowBytes, third);
  EXPECT_EQ(third, byLibpng(again, k.compression));
}

const PngCompression StripLike =
    settings(6, 15, 4, PngStrategy::RunLengths, PngRowFilter::Up, 8192);

INSTANTIATE_TEST_SUITE_P(
    Settings, WholePng,
    ::testing::Values(
        // The terminal's strip of a text row: 800 x 20, 1-bit, and with transparent cells.
        Case{"Strip", 800, 20, 1, false, StripLike, 0},
        Case{"StripWithText", 803, 20, 2, true, StripLike, 0},
        // One pixel; a window that libpng makes as small as it goes.
        Case{"OnePixel", 1, 1, 1, false, StripLike, 0},
        // Larger than 16 KB of rows: the window stays as asked, and IDAT comes in pieces.
        Case{"ManyIdatPieces", 1728, 200, 1, false,
             settings(9, 10, 8, PngStrategy::Filtered, PngRowFilter::None, 1000), 3780},
        Case{"GreyLevels", 97, 31, 4, false,
             settings(1, 15, 8, PngStrategy::Default, PngRowFilter::Up, 8192), 0},
        Case{"EightBit", 64, 64, 8, false,
             settings(3, 9, 1, PngStrategy::HuffmanOnly, PngRowFilter::None, 64), 2835}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(WholePng, RepeatsOneRowWithStrideZeroAndDecodesToThePixels) {
  Image im = image(640, 1, 1, false, 3);
  im.header.height = 24;
  WholePngWriter writer(StripLike);
  std::string png;
  writer.write(im.header, im.rows.data(), 0, png);
  const testing::DecodedPng d = testing::decodePng(png);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, 640u);
  ASSERT_EQ(d.height, 24u);
  for (std::uint32_t y = 0; y < d.height; ++y)
    for (std::uint32_t x = 0; x < d.width; ++x)
      ASSERT_EQ(d.white(x, y), ((im.rows[x / 8] >> (7 - x % 8)) & 1) != 0) << x << "," << y;
}

TEST(WholePng, RefusesWhatItCannotWriteAndLeavesTheOutputAsItWas) {
  EXPECT_THROW(
      WholePngWriter(settings(6, 15, 8, PngStrategy::Default, PngRowFilter::Adaptive, 8192)),
      std::invalid_argument);
  EXPECT_THROW(WholePngWriter(settings(0, 15, 8, PngStrategy::Default, PngRowFilter::None, 8192)),
               std::invalid_argument);
  WholePngWriter writer(StripLike);
  Image im = image(16, 2, 1, false, 1);
  struct Bad {
    const char* what;
    void (*spoil)(PngHeader&);
  };
  const Bad bad[] = {
      {"no width", [](PngHeader& h) { h.width = 0; }},
      {"no height", [](PngHeader& h) { h.height = -1; }},
      {"three bits", [](PngHeader& h) { h.bitDepth = 3; }},
      {"sixteen bits", [](PngHeader& h) { h.bitDepth = 16; }},
      {"palette too long", [](PngHeader& h) { h.palette.resize(3); }},
      {"text",
       [](PngHeader& h) {
         h.texts = {{"Title", "chart"}};
       }},
  };
  for (const Bad& b : bad) {
    PngHeader header = im.header;
    b.spoil(header);
    std::string png = "before";
    EXPECT_THROW(writer.write(header, im.rows.data(), im.rowBytes, png), std::invalid_argument)
        << b.what;
    EXPECT_EQ(png, "before") << b.what;
  }
  // The writer goes on after a refusal.
  std::string png;
  writer.write(im.header, im.rows.data(), im.rowBytes, png);
  EXPECT_EQ(png, byLibpng(im, StripLike));
}

}  // namespace
}  // namespace vivo
