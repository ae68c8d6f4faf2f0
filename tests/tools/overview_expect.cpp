// What the overview of a picture must show in a terminal, for the end-to-end tests that
// compare it with a real terminal's screen: the placements it can have once the first
// LINES lines of a picture file are shown, and the target dots of each, from the rule of
// the overview (placeOverview, overviewRaster).
//
// The renderer draws a frame at most every few milliseconds, so the lines a frame brings
// depend on timing, and the scale the overview keeps depends on the frames it had: the
// placement is kept while the picture fits it and chosen afresh when it outgrows it. So
// every placement that some sequence of frames could leave is given, each with its dots;
// a screen must equal one of them.
//
// Usage: vivograph-overview-expect STYLE COLUMNS ROWS CELL_WIDTH CELL_HEIGHT PICTURE [LINES]
//   STYLE braille, sixel or kitty; the terminal's size in cells and one cell's size in
//   pixels as the program knows it (0 0 when the terminal does not say); the picture file
//   (its own header gives the line layout and the graphics mode); LINES the lines shown
//   (default: all).
// Prints "PICTURE lines dotsAcross dotAspect", "CELL across down aspect", then for each
// placement "PLACEMENT row column rows columns width height" (0-based cells; the target
// dots across and the target rows to compare) followed by `height` rows of `width`
// characters, 1 a white target dot and 0 a dark one. Nothing after "PICTURE" when the
// overview is not shown.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "pictures/png_export.h"
#include "platform/picture_style.h"
#include "platform/terminal/overview.h"
#include "platform/terminal/picture_encoder.h"

namespace {

using namespace vivo;

int usage() {
  std::cerr << "usage: vivograph-overview-expect braille|sixel|kitty COLUMNS ROWS CELL_WIDTH "
               "CELL_HEIGHT PICTURE.PCC [LINES]\n";
  return 2;
}

// Line `line` of the picture as the screen sink hands it on: a byte a column of 8 dots,
// bit 7 the top one, a 0 bit white paper.
std::string graphicsOfLine(const PictureImage& image, int line) {
  std::string bytes(static_cast<std::size_t>(image.width), '\0');
  for (int x = 0; x < image.width; ++x) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k)
      if (image.dark(x, 8 * line + k)) byte |= 0x80u >> k;
    bytes[static_cast<std::size_t>(x)] = static_cast<char>(byte);
  }
  return bytes;
}

using PlacementKey = std::tuple<int, int, int, int, int>;
PlacementKey keyOf(const OverviewPlacement& p) {
  return {p.row, p.column, p.rows, p.columns, p.width};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) return usage();
  StyleChoice choice;
  if (!readStyleChoice(argv[1], choice) || !choice) return usage();
  TerminalGeometry geometry{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                            std::atoi(argv[5])};
  std::ifstream in(argv[6], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[6] << "\n";
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SavedPictureImage picture = readPictureImage(bytes, std::nullopt);
  if (picture.problem != PictureProblem::None) {
    std::cerr << argv[6] << ": " << problemText(picture.problem) << "\n";
    return 1;
  }
  int lines = static_cast<int>(picture.lines);
  if (argc == 8) {
    int wanted = std::atoi(argv[7]);
    if (wanted < 1 || wanted > lines) {
      std::cerr << argv[6] << " holds " << lines << " lines, not " << argv[7] << "\n";
      return 1;
    }
    lines = wanted;
  }
  const double dotAspect = graphicsDotAspect(picture.header.graphics());
  std::unique_ptr<PictureEncoder> encoder = makePictureEncoder(*choice);
  const ScreenLayout layout = encoder->layout(ScreenMode::Graphics640, geometry);
  CellDots cell;
  encoder->cellDots(geometry, cell.across, cell.down, cell.aspect);
  cell.mostAcross = encoder->mostAreaWidth();
  // The renderer keeps the terminal's last row free, and puts an image overview only
  // below the screen (out of the rows the picture window scrolls).
  const bool spareLastRow = true;
  const bool besideAllowed = encoder->drawsWithCharacters();

  std::printf("PICTURE %d %d %.6f\n", lines, picture.image.width, dotAspect);
  std::printf("CELL %d %d %.6f\n", cell.across, cell.down, cell.aspect);
  // The placements a frame after line n can leave: the first frame's (nothing placed
  // before), or the one the placement of any earlier frame becomes.
  OverviewPicture overview;
  overview.begin(picture.image.width, dotAspect);
  std::map<PlacementKey, OverviewPlacement> earlier;
  std::map<PlacementKey, OverviewPlacement> now;
  for (int n = 1; n <= lines; ++n) {
    overview.addLine(graphicsOfLine(picture.image, n - 1));
    now.clear();
    OverviewPlacement first =
        placeOverview(layout, geometry, cell, spareLastRow, besideAllowed, overview, {});
    now[keyOf(first)] = first;
    for (const auto& [key, before] : earlier) {
      OverviewPlacement p =
          placeOverview(layout, geometry, cell, spareLastRow, besideAllowed, overview, before);
      now[keyOf(p)] = p;
    }
    for (const auto& [key, p] : now) earlier[key] = p;
  }
  const int dotRows = overview.dotRows();
  for (const auto& [key, p] : now) {
    if (!p.shown) continue;
    // The target rows the picture takes, its dot rows times the scale, rounded up (a
    // product that is a whole number in exact arithmetic stays that number); characters
    // fill their last cell whole (no dot raised past the picture's end), an image ends
    // with the picture.
    int height =
        std::min(p.rows * cell.down, static_cast<int>(std::ceil(dotRows * p.rowsPerDotRow - 1e-9)));
    if (encoder->drawsWithCharacters())
      height = std::min(p.rows * cell.down, (height + cell.down - 1) / cell.down * cell.down);
    std::vector<std::uint8_t> white = overviewRaster(overview, p, 0, height);
    std::printf("PLACEMENT %d %d %d %d %d %d\n", p.row, p.column, p.rows, p.columns, p.width,
                height);
    std::string row(static_cast<std::size_t>(p.width), '0');
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < p.width; ++x)
        row[static_cast<std::size_t>(x)] =
            white[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                  static_cast<std::size_t>(x)]
                ? '1'
                : '0';
      std::fwrite(row.data(), 1, row.size(), stdout);
      std::fputc('\n', stdout);
    }
  }
  return 0;
}
