// What the overview of a picture must show in a terminal, for the end-to-end tests that
// compare it with a real terminal's screen: the placements it can have once the first
// LINES lines of a picture file are shown, and the target dots of each, from the rule of
// the overview (see overview_expectation.h).
//
// Usage: vivograph-overview-expect STYLE COLUMNS ROWS CELL_WIDTH CELL_HEIGHT PICTURE [LINES]
//   STYLE braille, sixel or kitty; the terminal's size in cells and one cell's size in
//   pixels as the program knows it (0 0 when the terminal does not say); the picture file
//   (its own header gives the line layout and the graphics mode); LINES the lines shown
//   (default: all).
// Prints "PICTURE lines dotsAcross dotAspect", "CELL across down aspect", then for each
// placement "PLACEMENT row column rows columns width height" (0-based cells; the target
// dots across and the target rows to compare) followed by `height` rows of `width`
// characters, 1 a white target dot and 0 a dark one. No placement when the overview is
// not shown.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "overview_expectation.h"
#include "pictures/png_export.h"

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
  std::vector<std::string> graphics;
  for (int n = 0; n < lines; ++n) graphics.push_back(graphicsOfLine(picture.image, n));
  std::vector<ExpectedOverview> expected =
      expectedOverviews(*choice, geometry, picture.image.width, dotAspect, graphics);
  CellDots cell = overviewCellDots(*choice, geometry);
  std::printf("PICTURE %d %d %.6f\n", lines, picture.image.width, dotAspect);
  std::printf("CELL %d %d %.6f\n", cell.across, cell.down, cell.aspect);
  for (const ExpectedOverview& e : expected) {
    const OverviewPlacement& p = e.placement;
    std::printf("PLACEMENT %d %d %d %d %d %d\n", p.row, p.column, p.rows, p.columns, p.width,
                e.height);
    std::string row(static_cast<std::size_t>(p.width), '0');
    for (int y = 0; y < e.height; ++y) {
      for (int x = 0; x < p.width; ++x)
        row[static_cast<std::size_t>(x)] =
            e.white[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)]
                ? '1'
                : '0';
      std::fwrite(row.data(), 1, row.size(), stdout);
      std::fputc('\n', stdout);
    }
  }
  return 0;
}
