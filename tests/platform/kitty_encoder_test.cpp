#include "platform/terminal/kitty_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/kitty_commands.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

using testing::decodePngRgba;
using testing::KittyCommand;
using testing::kittyCommands;
using testing::RgbaPng;

// Paper with thin dark lines and speckle over the picture window's dot rows.
void drawChart(ScreenModel& m, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < m.dotColumns(); ++x) {
      bool line = x % 23 == 4 || y % 13 == 2 || (x + 3 * y) % 89 == 0;
      if (!line && random() % 41 != 0) m.setDot(x, y);
    }
}

// The dots [first, end) that pixel t of `targets` shows of `sources`: when enlarging the one
// its centre lies in, when shrinking every one it touches (white only if all are).
std::pair<int, int> span(int t, int targets, int sources) {
  if (targets >= sources) {
    int dot = (2 * t + 1) * sources / (2 * targets);
    return {dot, dot + 1};
  }
  int first = t * sources / targets;
  return {first, std::max(first + 1, ((t + 1) * sources + targets - 1) / targets)};
}

struct StripCase {
  const char* name;
  ScreenMode mode;
  int width;   // pixels of the image
  int height;  // pixels of the image (the cell height)
  int textRow;
  std::vector<int> textCells;  // the cells (of 80) left transparent
};

class KittyStrip : public ::testing::TestWithParam<StripCase> {};

// One text row of the picture window as a kitty image: a PNG (f=100) under its id, of one
// bit a pixel where no text stands on the row, of two bits with a palette of black, white
// and one transparent entry where some does, the transparent entry first so that the tRNS
// chunk holds that one alpha value. Every pixel shows its dots; the text cells, and only
// they, are transparent.
TEST_P(KittyStrip, IsAPaletteOrOneBitPngOfTheRowWithTheTextCellsClear) {
  const StripCase& c = GetParam();
  ScreenModel model;
  model.setMode(c.mode);
  drawChart(model, 11);
  std::vector<bool> clear(80, false);
  for (int cell : c.textCells) clear[static_cast<std::size_t>(cell)] = true;
  const int id = KittyEncoder::FirstImageId + c.textRow;
  std::string image =
      kittyImage(model, c.textRow * 8, c.textRow * 8 + 8, c.width, c.height, id, clear);
  std::vector<KittyCommand> commands = kittyCommands(image);
  ASSERT_EQ(commands.size(), 1u);
  const KittyCommand& k = commands[0];
  EXPECT_TRUE(k.base64Ok);
  std::map<std::string, std::string> keys = k.keys;
  EXPECT_EQ(keys["a"], "T");
  EXPECT_EQ(keys["f"], "100");
  EXPECT_EQ(keys["i"], std::to_string(id));
  EXPECT_EQ(keys["p"], "1");
  EXPECT_EQ(keys["C"], "1");
  EXPECT_EQ(keys["q"], "2");
  // A PNG is packed already and says its own size.
  EXPECT_EQ(keys.count("o"), 0u);
  EXPECT_EQ(keys.count("s"), 0u);
  EXPECT_EQ(keys.count("z"), 0u);
  RgbaPng png = decodePngRgba(k.data);
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.width, static_cast<std::uint32_t>(c.width));
  ASSERT_EQ(png.height, static_cast<std::uint32_t>(c.height));
  if (c.textCells.empty()) {
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png.bitDepth, 1);
    EXPECT_TRUE(png.transparency.empty());
  } else {
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bitDepth, 2);
    EXPECT_EQ(png.paletteSize, 3);
    EXPECT_EQ(png.transparency, std::vector<std::uint8_t>{0});
  }
  const int dots = model.dotColumns();
  int wrong = 0, wrongAlpha = 0;
  for (int py = 0; py < c.height; ++py)
    for (int px = 0; px < c.width; ++px) {
      const std::uint8_t* p =
          png.pixel(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
      const bool transparent = clear[static_cast<std::size_t>(px * 80 / c.width)];
      wrongAlpha += p[3] != (transparent ? 0 : 255);
      if (transparent) continue;
      auto [x0, x1] = span(px, c.width, dots);
      auto [y0, y1] = span(py, c.height, 8);
      bool white = true;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) white = white && model.dot(x, c.textRow * 8 + y);
      const int v = white ? 255 : 0;
      wrong += p[0] != v || p[1] != v || p[2] != v;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wrongAlpha, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KittyStrip,
    ::testing::Values(
        StripCase{"cells_10x20", ScreenMode::Graphics640, 800, 20, 0, {}},
        StripCase{"cells_10x20_text", ScreenMode::Graphics640, 800, 20, 9, {4, 5, 6, 7, 79}},
        StripCase{"cells_7x17_cursor", ScreenMode::Graphics640, 560, 17, 23, {0}},
        StripCase{"cells_9x18_320_dots", ScreenMode::Graphics320, 720, 18, 5, {}},
        StripCase{"cells_9x18_320_dots_text", ScreenMode::Graphics320, 720, 18, 5, {40, 41, 42}},
        // Smaller than the dots: a pixel is white only if all its dots are.
        StripCase{"cells_5x6_shrunk", ScreenMode::Graphics640, 400, 6, 12, {}},
        StripCase{"cells_5x6_shrunk_text", ScreenMode::Graphics640, 401, 6, 12, {1, 2}}),
    [](const auto& test) { return std::string(test.param.name); });

// A picture too large for one chunk goes in chunks of at most 4096 base64 digits, each whole
// base64: the keys with the first, m=1 on all but the last, m=0 on that. The viewer's strips
// have no id: the terminal keeps them as its own.
TEST(KittyStrips, GoInChunksOfWholeBase64AndJoinToThePicture) {
  const int width = 640, height = 480;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width / 8 * height));
  std::mt19937 random(3);
  for (auto& b : rows) b = static_cast<std::uint8_t>(random());
  PackedDots dots{rows.data(), static_cast<std::size_t>(width / 8), width, height};
  std::vector<std::string> strips = kittyStrips(dots, width, height, 200);
  ASSERT_EQ(strips.size(), 3u);
  for (std::size_t s = 0; s < strips.size(); ++s) {
    SCOPED_TRACE("strip " + std::to_string(s));
    std::vector<KittyCommand> commands = kittyCommands(strips[s]);
    ASSERT_EQ(commands.size(), 1u);
    const KittyCommand& k = commands[0];
    EXPECT_TRUE(k.base64Ok);
    ASSERT_GT(k.chunks.size(), 1u);
    for (std::size_t n : k.chunks) EXPECT_LE(n, 4096u);
    EXPECT_EQ(k.keys.count("i"), 0u);
    EXPECT_EQ(k.keys.count("p"), 0u);
    EXPECT_EQ(k.keys.at("f"), "100");
    // The chunks after the first say only q and m.
    EXPECT_EQ(std::count(strips[s].begin(), strips[s].end(), '\x1b'),
              static_cast<std::ptrdiff_t>(2 * k.chunks.size()));
    const std::string lastKeys = "\x1b_Gq=2,m=0;";
    EXPECT_EQ(strips[s].substr(strips[s].rfind("\x1b_G"), lastKeys.size()), lastKeys);
    EXPECT_EQ(strips[s].find(",m=1;"), strips[s].find(";") - 4);
    RgbaPng png = decodePngRgba(k.data);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, static_cast<std::uint32_t>(width));
    const int top = static_cast<int>(s) * 200;
    ASSERT_EQ(png.height, static_cast<std::uint32_t>(std::min(200, height - top)));
    int wrong = 0;
    for (std::uint32_t y = 0; y < png.height; ++y)
      for (std::uint32_t x = 0; x < png.width; ++x) {
        bool white = rows[(top + y) * (width / 8) + x / 8] & (0x80 >> (x % 8));
        wrong += png.pixel(x, y)[0] != (white ? 255 : 0) || png.pixel(x, y)[3] != 255;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace vivo
