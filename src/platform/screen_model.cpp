/*
 * Keeps a screen in memory as character cells and a bit plane, and records what changed. Text goes
 * through write() and putChar() to the cursor; when the window is full, newLine() scrolls it
 * through scrollWindow(), which moves the version stamps along with the rows. Visible changes
 * raise one shared version counter and stamp the rows concerned, so a stamp above a remembered
 * version marks a row to redraw.
 */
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
  ++version_;
  rowVersions_.fill(version_);
  dotRowVersions_.fill(version_);
}

void ScreenModel::locate(int row, int column) {
  row_ = std::clamp(row, 1, Rows);
  // The limit depends on the mode: column 60 is cut to 40 in Graphics320.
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
  // The wrap waits for the next character: 80 characters leave the column at 81, and a line end
  // then moves down one row, not two.
  if (column_ > columns()) newLine();
  cells_.at(cellRow(row_), cellColumn(column_)) = c;
  if (mode_ != ScreenMode::Text80) {
    // In a graphics mode a character is painted into the dot plane: its 8 x 8 cell
    // loses whatever dots were there before.
    int x0 = (column_ - 1) * 8;
    int y0 = (row_ - 1) * 8;
    for (int y = y0; y < y0 + 8; ++y)
      for (int x = x0; x < x0 + 8; ++x)
        dots_.at(static_cast<std::size_t>(y), static_cast<std::size_t>(x / 8)) &=
            static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    touchDotRows(y0, y0 + 8);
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
    // Row 25 itself does not scroll, so the cursor goes to row 24, which the scroll has just
    // freed.
    row_ = Rows - 1;
  }
}

void ScreenModel::scrollTextRows() {
  scrollWindow(mode_ != ScreenMode::Text80);
}

void ScreenModel::scrollWindow(bool dots) {
  cells_.scroll(NoChar);
  if (dots) dots_.scroll(0);
  ++version_;
  ++scrolls_;
  rowVersions_.scroll(version_);
  dotRowVersions_.scroll(version_);
}

void ScreenModel::setDot(int x, int y) {
  if (x < 0 || y < 0 || x >= DotWidth || y >= DotHeight) return;
  std::uint8_t& b = dots_.at(static_cast<std::size_t>(y), static_cast<std::size_t>(x / 8));
  // Bit 7 is leftmost: x = 10 falls in byte 1 with mask 0x20.
  auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  if (b & bit) return;
  b |= bit;
  dotRowVersions_.at(static_cast<std::size_t>(y), 0) = ++version_;
}

void ScreenModel::setDots(int y, const std::uint8_t* packed) {
  if (y < 0 || y >= DotHeight) return;
  std::uint8_t* row = dots_.row(static_cast<std::size_t>(y));
  // Collects the bits that were clear before, so painting dots already set leaves the version
  // alone: packed 0x0C over 0x04 adds 0x08.
  std::uint8_t added = 0;
  for (int b = 0; b < DotWidth / 8; ++b) {
    added |= static_cast<std::uint8_t>(packed[b] & ~row[b]);
    row[b] |= packed[b];
  }
  if (added) dotRowVersions_.at(static_cast<std::size_t>(y), 0) = ++version_;
}

void ScreenModel::scrollPictureWindow() {
  scrollWindow(true);
}

bool ScreenModel::dot(int x, int y) const {
  if (x < 0 || y < 0 || x >= DotWidth || y >= DotHeight) return false;
  return (dots_.at(static_cast<std::size_t>(y), static_cast<std::size_t>(x / 8)) &
          (0x80 >> (x % 8))) != 0;
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int c = 1; c <= columns(); ++c) {
    std::uint8_t ch = cell(row, c);
    text.push_back(static_cast<char>(ch == NoChar ? ' ' : ch));
  }
  return text;
}

}  // namespace vivo
