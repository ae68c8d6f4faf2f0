#include "platform/terminal/braille_encoder.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/dot_sampling.h"

namespace vivo {

namespace {

// Braille dot bits by position in the 2 x 4 cell: column-major for the first six dots,
// then the bottom row.
constexpr std::uint8_t BrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

char32_t brailleAt(const std::vector<std::uint8_t>& white, int width, int cx, int cy) {
  unsigned bits = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 2; ++i)
      if (white[static_cast<std::size_t>((4 * cy + j) * width + 2 * cx + i)])
        bits |= BrailleBit[j][i];
  return static_cast<char32_t>(0x2800 + bits);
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
  auto white = sampleWhite(model, r * 8, r * 8 + 8, width, 4 * bh);
  // A cell with no dot raised is written as a blank, not as the empty braille character:
  // both show dark paper, and text copied from the screen then reads as it was written.
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < layout.columns; ++x) {
      char32_t c = brailleAt(white, width, x, y);
      target.at(r * bh + y, x) = {c == 0x2800 ? U' ' : c, ScreenCell};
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
