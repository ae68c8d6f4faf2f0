// The PNG files the program writes are no larger than netpbm's pnmtopng makes of the same
// bitmap at its best compression (-compression 9): a chart like a weather fax, a short
// and a long one, and dots with nothing to pack. The same image goes to pnmtopng as a PBM
// file, and every dot of the program's PNG is checked as well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "pictures/png_export.h"
#include "platform/temp_dir.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

// A picture `lines` lines of 640 dots high, drawn as a weather chart is: white paper
// with a frame, a dashed grid, isobars (rings), coast lines wandering across, and rows
// of small letters; or dots at random.
constexpr int Width = 640;

PictureImage chart(int lines, bool noise) {
  PictureImage image;
  image.width = Width;
  image.height = lines * 8;
  image.rows.assign(image.stride() * static_cast<std::size_t>(image.height), 0xFF);
  std::uint32_t state = 20261221;
  auto random = [&state](int below) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(below));
  };
  auto dot = [&image](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    image.rows[static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) / 8] &=
        static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
  };
  if (noise) {
    for (auto& byte : image.rows) byte = static_cast<std::uint8_t>(random(256));
    return image;
  }
  for (int x = 0; x < image.width; ++x)
    for (int t = 0; t < 3; ++t) dot(x, t), dot(x, image.height - 1 - t);
  for (int y = 0; y < image.height; ++y)
    for (int t = 0; t < 3; ++t) dot(t, y), dot(image.width - 1 - t, y);
  for (int g = 80; g < image.width; g += 80)
    for (int y = 0; y < image.height; ++y)
      if (y % 8 < 4) dot(g, y);
  for (int g = 80; g < image.height; g += 80)
    for (int x = 0; x < image.width; ++x)
      if (x % 8 < 4) dot(x, g);
  for (int ring = 0; ring < image.height / 40; ++ring) {
    int cx = random(image.width), cy = random(image.height), r = 10 + random(150);
    for (int a = 0; a < 8 * r; ++a) {
      double angle = a * 3.14159265358979 / (4.0 * r);
      dot(cx + static_cast<int>(std::lround(r * std::cos(angle))),
          cy + static_cast<int>(std::lround(r * std::sin(angle))));
    }
  }
  for (int coast = 0; coast < image.height / 400 + 1; ++coast) {
    for (int x = 0, y = random(image.height); x < Width; ++x) {
      for (int t = 0; t < 2; ++t) dot(x, y + t);
      y = std::clamp(y + random(3) - 1, 0, image.height - 1);
    }
  }
  for (int row = 0; row < image.height / 120; ++row) {
    int x0 = random(image.width - 200), y0 = random(image.height - 8);
    for (int letter = 0; letter < 20; ++letter) {
      std::uint64_t glyph = static_cast<std::uint64_t>(random(1 << 30)) << 5 | 31;
      for (int k = 0; k < 35; ++k)
        if (glyph >> k & 1) dot(x0 + letter * 7 + k % 5, y0 + k / 5);
    }
  }
  return image;
}

// The size of what `pnmtopng -compression 9` writes for the image; 0 when it failed.
std::size_t pnmtopngSize(const PictureImage& image, const std::string& folder) {
  const std::string pbm = folder + "/chart.pbm";
  {
    std::ofstream out(pbm, std::ios::binary);
    out << "P4\n" << image.width << " " << image.height << "\n";
    // A set bit is black in a PBM file, white in the PNG's rows.
    for (std::uint8_t byte : image.rows) out.put(static_cast<char>(~byte));
  }
  std::string command = "pnmtopng -compression 9 '" + pbm + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  std::size_t size = 0;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) size += n;
  return ::pclose(pipe) == 0 ? size : 0;
}

bool netpbmInstalled() {
  return std::system("command -v pnmtopng >/dev/null 2>&1") == 0;
}

TEST(PngSize, NoLargerThanPnmToPngAtItsBestCompression) {
  if (!netpbmInstalled())
    GTEST_SKIP() << "netpbm is not installed: pnmtopng, the reference, cannot run";
  testing::TempDir folder;
  struct Case {
    const char* what;
    int lines;
    bool noise;
  };
  for (const Case& c :
       {Case{"a chart of 700 lines", 700, false}, Case{"a chart of 3,000 lines", 3000, false},
        Case{"dots at random", 300, true}}) {
    SavedPictureImage picture;
    picture.dotsPerLine = 640;
    picture.lines = static_cast<std::size_t>(c.lines);
    picture.image = chart(c.lines, c.noise);
    std::optional<Bytes> png = encodePng(picture, PngTexts{"WX.PCC", 1766275200});
    ASSERT_TRUE(png) << c.what;
    std::size_t reference = pnmtopngSize(picture.image, folder.path);
    ASSERT_GT(reference, 0u) << c.what << ": pnmtopng failed";
    EXPECT_LE(png->size(), reference) << c.what;
    testing::DecodedPng decoded = testing::decodePng(*png);
    ASSERT_EQ(decoded.width, 640u) << c.what;
    ASSERT_EQ(decoded.height, static_cast<std::size_t>(c.lines) * 8) << c.what;
    bool same = true;
    for (int y = 0; y < picture.image.height && same; ++y)
      for (int x = 0; x < picture.image.width && same; ++x)
        same = decoded.pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] ==
               (picture.image.dark(x, y) ? 0 : 1);
    EXPECT_TRUE(same) << c.what << ": the PNG shows other dots";
  }
}

}  // namespace
}  // namespace vivo
