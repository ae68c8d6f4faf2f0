#include "platform/screen_model.h"

#include <algorithm>
#include <cstring>

namespace vivo {

ScreenModel::ScreenModel() {
  clear();
}

void ScreenModel::setMode(ScreenMode mode) {
  mode_ = mode;
  clear();
}

void ScreenModel::clear() {
  cells_.fill(NoChar);
  dots_.fill(0);
  row_ = 1;
  column_ = 1;
  dirtyRows_ = (1u << Rows) - 1;
  dotsDirty_ = true;
  ++version_;
}

void ScreenModel::locate(int row, int column) {
  row_ = std::clamp(row, 1, Rows);
  column_ = std::clamp(column, 1, columns());
}

void ScreenModel::write(std::string_view cp437, bool lineEnd) {
  for (char ch : cp437) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c == 7) continue;
    if (c == 13) {
      newLine();
      continue;
    }
    putChar(c);
  }
  if (lineEnd) newLine();
}

void ScreenModel::putChar(std::uint8_t c) {
  if (column_ > columns()) newLine();
  cells_[index(row_, column_)] = c;
  if (mode_ != ScreenMode::Text80) {
    // In a graphics mode a character is painted into the dot plane: its 8 x 8 cell
    // loses whatever dots were there before.
    int x0 = (column_ - 1) * 8;
    int y0 = (row_ - 1) * 8;
    for (int y = y0; y < y0 + 8; ++y)
      for (int x = x0; x < x0 + 8; ++x)
        dots_[(y * DotWidth + x) / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    dotsDirty_ = true;
  }
  touchRow(row_);
  ++column_;
}

void ScreenModel::newLine() {
  column_ = 1;
  if (row_ < Rows - 1) {
    ++row_;
  } else if (row_ == Rows - 1) {
    scrollTextRows();
  } else {
    // A line end on the last row scrolls the text window as one on row 24 does.
    scrollTextRows();
    row_ = Rows - 1;
  }
}

void ScreenModel::scrollTextRows() {
  std::memmove(&cells_[index(1, 1)], &cells_[index(2, 1)], (Rows - 2) * MaxColumns);
  std::fill_n(&cells_[index(Rows - 1, 1)], MaxColumns, NoChar);
  dirtyRows_ |= (1u << (Rows - 1)) - 1;
  if (mode_ != ScreenMode::Text80) {
    constexpr int rowBytes = DotWidth / 8;
    std::memmove(&dots_[0], &dots_[8 * rowBytes], (Rows - 2) * 8 * rowBytes);
    std::fill_n(&dots_[(Rows - 2) * 8 * rowBytes], 8 * rowBytes, std::uint8_t{0});
    dotsDirty_ = true;
  }
  ++version_;
}

void ScreenModel::setDot(int x, int y) {
  if (x < 0 || y < 0 || x >= DotWidth || y >= DotHeight) return;
  std::uint8_t& b = dots_[(y * DotWidth + x) / 8];
  auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  if (b & bit) return;
  b |= bit;
  dotsDirty_ = true;
  ++version_;
}

void ScreenModel::scrollPictureWindow() {
  constexpr int rowBytes = DotWidth / 8;
  std::memmove(&dots_[0], &dots_[8 * rowBytes], 184 * rowBytes);
  std::fill_n(&dots_[184 * rowBytes], 8 * rowBytes, std::uint8_t{0});
  std::memmove(&cells_[index(1, 1)], &cells_[index(2, 1)], 23 * MaxColumns);
  std::fill_n(&cells_[index(24, 1)], MaxColumns, NoChar);
  dirtyRows_ |= (1u << 24) - 1;
  dotsDirty_ = true;
  ++version_;
}

bool ScreenModel::dot(int x, int y) const {
  if (x < 0 || y < 0 || x >= DotWidth || y >= DotHeight) return false;
  return (dots_[(y * DotWidth + x) / 8] & (0x80 >> (x % 8))) != 0;
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int c = 1; c <= columns(); ++c) {
    std::uint8_t ch = cell(row, c);
    text.push_back(static_cast<char>(ch == NoChar ? ' ' : ch));
  }
  return text;
}

std::uint32_t ScreenModel::takeDirtyRows() {
  std::uint32_t rows = dirtyRows_;
  dirtyRows_ = 0;
  return rows;
}

bool ScreenModel::takeDotsDirty() {
  bool dirty = dotsDirty_;
  dotsDirty_ = false;
  return dirty;
}

}  // namespace vivo
