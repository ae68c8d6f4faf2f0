/*
 * Makes the encoder for a picture style and holds what encoders and renderer share: the 80 x 25
 * layout, the cell grid reached through row offsets, and escape sequences appended to a string.
 */
#include "platform/terminal/picture_encoder.h"

#include <algorithm>

#include "platform/terminal/braille_encoder.h"
#include "platform/terminal/kitty_encoder.h"
#include "platform/terminal/sixel_encoder.h"

namespace vivo {

std::unique_ptr<PictureEncoder> makePictureEncoder(PictureStyle style) {
  switch (style) {
    case PictureStyle::Sixel:
      return std::make_unique<SixelEncoder>();
    case PictureStyle::Kitty:
      return std::make_unique<KittyEncoder>();
    case PictureStyle::Braille:
      break;
  }
  // Braille and any value outside the enum end here, so the result is never null.
  return std::make_unique<BrailleEncoder>();
}

ScreenLayout cellLayout(ScreenMode mode, const TerminalGeometry& g) {
  ScreenLayout l;
  l.fits = g.columns >= 80 && g.rows >= 25;
  if (!l.fits) return l;
  l.blockWidth = mode == ScreenMode::Graphics320 ? 2 : 1;
  return l;
}

void CellGrid::assign(int rows, int columns, TerminalCell cell) {
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), cell);
  rowStart_.resize(static_cast<std::size_t>(rows));
  for (std::size_t y = 0; y < rowStart_.size(); ++y)
    rowStart_[y] = y * static_cast<std::size_t>(columns);
}

// Only offsets move: with windowRows 4, step 1 and 80 columns, 0, 80, 160, 240 become 80, 160,
// 240, 0. Needs 0 <= step <= windowRows <= the grid's rows; nothing checks it.
void CellGrid::rotateUp(int windowRows, int step) {
  std::rotate(rowStart_.begin(), rowStart_.begin() + step, rowStart_.begin() + windowRows);
}

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void cursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

void useCellStyle(std::uint8_t style, std::uint8_t& inForce, std::string& out) {
  if (style == inForce) return;
  // Both sequences start with a reset (0), so nothing of the former style lingers.
  out += style == ScreenCell ? "\x1b[0;37;40m" : "\x1b[0m";
  inForce = style;
}

}  // namespace vivo
