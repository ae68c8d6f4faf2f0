#include "platform/terminal/braille_encoder.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/dot_sampling.h"

namespace vivo {

namespace {

// The braille character of cell column cx whose four dot rows start at `row` in a raster
// `width` pixels across (one byte a pixel, nonzero white): the first six dots are numbered
// down the columns, the last two along the bottom row.
char32_t brailleAt(const std::uint8_t* row, std::size_t width, std::size_t cx) {
  const std::uint8_t* p = row + 2 * cx;
  auto dot = [&](std::size_t j, std::size_t i, unsigned bit) {
    return p[j * width + i] != 0 ? bit : 0u;
  };
  unsigned bits = dot(0, 0, 0x01) | dot(1, 0, 0x02) | dot(2, 0, 0x04) | dot(0, 1, 0x08) |
                  dot(1, 1, 0x10) | dot(2, 1, 0x20) | dot(3, 0, 0x40) | dot(3, 1, 0x80);
  return static_cast<char32_t>(0x2800 + bits);
}

char32_t brailleAt(const std::vector<std::uint8_t>& white, int width, int cx, int cy) {
  const auto w = static_cast<std::size_t>(width);
  return brailleAt(white.data() + 4 * static_cast<std::size_t>(cy) * w, w,
                   static_cast<std::size_t>(cx));
}

}  // namespace

ScreenLayout BrailleEncoder::layout(ScreenMode mode, const TerminalGeometry& g) const {
  ScreenLayout l = cellLayout(mode, g);
  if (!l.fits || mode == ScreenMode::Text80) return l;
  // Braille pictures grow with the terminal, up to one braille dot a dot at 320 x 50.
  bool narrow = mode == ScreenMode::Graphics320;
  int m = std::clamp(g.columns / 80, 1, 4);
  int k = std::clamp(g.rows / 25, 1, 2);
  l.blockWidth = narrow ? 2 * m : m;
  l.blockHeight = k;
  l.columns = 80 * m;
  l.rows = 25 * k;
  return l;
}

void BrailleEncoder::composeRow(const ScreenModel& model, const ScreenLayout& layout, int r,
                                CellRows target) const {
  // The braille rows of a text row come from its own 8 dot rows only: the screen's
  // 200 dot rows map onto the 25 text rows exactly.
  const int bh = layout.blockHeight;
  int width = 2 * layout.columns;
  // The dots are sampled into a buffer kept for the next row: a frame neither allocates
  // nor clears it.
  thread_local std::vector<std::uint8_t> white;
  sampleWhite(model, r * 8, r * 8 + 8, width, 4 * bh, Scaling::DarkWins, white);
  // A cell with no dot raised is written as a blank, not as the empty braille character:
  // both show dark paper, and text copied from the screen then reads as it was written.
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < bh; ++y) {
    const std::uint8_t* dots = white.data() + 4 * static_cast<std::size_t>(y) * w;
    TerminalCell* cells = &target.at(r * bh + y, 0);
    for (int x = 0; x < layout.columns; ++x) {
      char32_t c = brailleAt(dots, w, static_cast<std::size_t>(x));
      cells[x] = {c == 0x2800 ? U' ' : c, ScreenCell};
    }
  }
}

void BrailleEncoder::cellDots(const TerminalGeometry& g, int& across, int& down,
                              double& aspect) const {
  across = 2;
  down = 4;
  // A braille dot is half a cell wide and a quarter of it high; a cell of unknown size is
  // taken as twice as high as wide.
  aspect = g.cellWidth > 0 && g.cellHeight > 0 ? (g.cellHeight / 4.0) / (g.cellWidth / 2.0) : 1.0;
}

void BrailleEncoder::emitArea(PictureArea& a) {
  const int width = a.width;
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.columns; ++x) {
      char32_t c = brailleAt(a.white, width, x, y);
      a.target.at(a.row + y, a.column + x) = {c == 0x2800 ? U' ' : c, ScreenCell};
    }
}

char32_t brailleCell(const ScreenModel& model, int cellColumn, int cellRow, int areaColumns,
                     int areaRows) {
  auto white = sampleWhite(model, 0, ScreenModel::DotHeight, 2 * areaColumns, 4 * areaRows);
  return brailleAt(white, 2 * areaColumns, cellColumn, cellRow);
}

std::string brailleText(const PackedDots& dots, int columns, int cellRows) {
  int width = 2 * columns;
  auto white = sampleWhite(dots.rows, dots.stride, dots.width, 0, dots.height, width, 4 * cellRows);
  std::string out;
  for (int cy = 0; cy < cellRows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) appendUtf8(out, brailleAt(white, width, cx, cy));
    out += '\n';
  }
  return out;
}

}  // namespace vivo
