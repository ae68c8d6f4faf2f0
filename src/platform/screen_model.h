#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vivo {

enum class ScreenMode { Text80, Graphics640, Graphics320 };

// Rows of `RowLength` values, `Rows` of them, whose last `Band` rows stay put while the
// rows above scroll up by `Band`. They lie in a longer store, so that a scroll moves only
// where the rows begin, copies the rows that stay put one band further and fills the
// band freed; once the store's end is reached, the rows are moved back to its start. The
// rows are always one after the other, as if in an array of their own.
template <typename T, std::size_t RowLength, std::size_t Rows, std::size_t Band>
class ScrollingRows {
 public:
  // Room for this many scrolls before the rows are moved back.
  static constexpr std::size_t SpareBands = 40;

  T* row(std::size_t r) { return &store_[(first_ + r) * RowLength]; }
  const T* row(std::size_t r) const { return &store_[(first_ + r) * RowLength]; }
  T& at(std::size_t r, std::size_t i) { return row(r)[i]; }
  const T& at(std::size_t r, std::size_t i) const { return row(r)[i]; }
  // Every row `value`, from the store's start.
  void fill(T value) {
    first_ = 0;
    std::fill_n(store_.begin(), Rows * RowLength, value);
  }
  // Rows Band..Rows-Band-1 move up by Band; the band they leave is `value`; the last
  // band does not move.
  void scroll(T value) {
    if (first_ + Rows + Band > StoreRows) {
      std::copy_n(row(0), Rows * RowLength, store_.begin());
      first_ = 0;
    }
    first_ += Band;
    // The band that stays put was where the freed band now is.
    std::copy_n(row(Rows - 2 * Band), Band * RowLength, row(Rows - Band));
    std::fill_n(row(Rows - 2 * Band), Band * RowLength, value);
  }

 private:
  static constexpr std::size_t StoreRows = Rows + SpareBands * Band;
  std::array<T, StoreRows * RowLength> store_{};
  std::size_t first_ = 0;
};

// What a PC screen holds: the mode, the text cells, the cursor and the 640 x 200 dot
// plane. Both the in-memory display and the terminal display are built on it, so a
// test of the model is a test of what the terminal shows.
//
// Rows and columns are 1-based (row 1..25, column 1..80, or 1..40 in the 320-dot mode).
// Dots are 0-based: x 0..639 (0..319 in the 320-dot mode), y 0..199.
class ScreenModel {
 public:
  static constexpr int Rows = 25;
  static constexpr int MaxColumns = 80;
  static constexpr int DotWidth = 640;
  static constexpr int DotHeight = 200;
  // A cell that holds no character. In text mode it shows as a blank; in the graphics
  // modes the dots beneath it show through.
  static constexpr std::uint8_t NoChar = 0;

  ScreenModel();

  ScreenMode mode() const { return mode_; }
  int columns() const { return mode_ == ScreenMode::Graphics320 ? 40 : 80; }
  int dotColumns() const { return mode_ == ScreenMode::Graphics320 ? 320 : 640; }
  int cursorRow() const { return row_; }
  // The cursor column; after a write into the last column it is columns() + 1 until the
  // next character wraps to the following row.
  int cursorColumn() const { return column_; }

  // Switches the mode; every mode switch clears the screen.
  void setMode(ScreenMode mode);
  // Clears text and dots and puts the cursor at row 1, column 1.
  void clear();
  void locate(int row, int column);
  // Writes code page 437 bytes at the cursor, wrapping at the right edge. A line end
  // moves to column 1 of the next row; past the last row the text rows 1..24 scroll
  // up, as the PC's text window does. Byte 7 is not stored (the caller sounds it).
  void write(std::string_view cp437, bool lineEnd);
  // Sets one dot to colour 3 (white). Dots outside the plane are ignored.
  void setDot(int x, int y);
  // Sets to colour 3 every dot of row y whose bit is set in `packed` (80 bytes, the layout
  // of dotRow); a row outside the plane is ignored.
  void setDots(int y, const std::uint8_t* packed);
  // Moves text rows 1..24 (dot rows 0..191) up by one text row and fills the freed
  // bottom band (dot rows 184..191) with colour 0; row 25 is untouched.
  void scrollPictureWindow();

  std::uint8_t cell(int row, int column) const {
    return cells_.at(cellRow(row), cellColumn(column));
  }
  bool dot(int x, int y) const;
  // Row text with empty cells as blanks, in code page 437 bytes, columns() wide.
  std::string rowText(int row) const;
  // The 80 bytes of dot row y, bit 7 of the first byte dot 0. The rows follow each other:
  // dotRow(y) is dotRow(0) + 80 * y, until the next change of the model.
  const std::uint8_t* dotRow(int y) const { return dots_.row(static_cast<std::size_t>(y)); }
  // Increments whenever anything visible changes; renderers compare it.
  std::uint64_t version() const { return version_; }
  // The version at which text row `row` (1..25) or dot row y (0..199) last changed. When
  // rows 1..24 scroll, the stamps move with their rows, so a renderer that remembers the
  // version it drew and scrolls the terminal by the same number of rows needs to redraw
  // only the rows stamped later.
  std::uint64_t rowVersion(int row) const { return rowVersions_.at(cellRow(row), 0); }
  std::uint64_t dotRowVersion(int y) const {
    return dotRowVersions_.at(static_cast<std::size_t>(y), 0);
  }
  // How many times rows 1..24 have scrolled up by one text row since the model was made.
  std::uint64_t scrolls() const { return scrolls_; }

 private:
  static std::size_t cellRow(int row) { return static_cast<std::size_t>(row - 1); }
  static std::size_t cellColumn(int column) { return static_cast<std::size_t>(column - 1); }
  void putChar(std::uint8_t c);
  void newLine();
  void scrollTextRows();
  void touchRow(int row) { rowVersions_.at(cellRow(row), 0) = ++version_; }
  void touchDotRows(int y0, int y1) {
    ++version_;
    for (int y = y0; y < y1; ++y) dotRowVersions_.at(static_cast<std::size_t>(y), 0) = version_;
  }
  // Moves rows 1..24 and dot rows 0..191 up by one text row, with their version stamps.
  void scrollWindow(bool dots);

  ScreenMode mode_ = ScreenMode::Text80;
  int row_ = 1;
  int column_ = 1;
  // A scroll of the picture window moves text rows 1..24 by one row and dot rows 0..191 by
  // eight; row 25 and dot rows 192..199 stay.
  ScrollingRows<std::uint8_t, MaxColumns, Rows, 1> cells_;
  // One bit a dot, a row of 640 dots as 80 bytes, bit 7 of a byte the leftmost dot.
  ScrollingRows<std::uint8_t, DotWidth / 8, DotHeight, 8> dots_;
  std::uint64_t version_ = 0;
  std::uint64_t scrolls_ = 0;
  ScrollingRows<std::uint64_t, 1, Rows, 1> rowVersions_;
  ScrollingRows<std::uint64_t, 1, DotHeight, 8> dotRowVersions_;
};

}  // namespace vivo
