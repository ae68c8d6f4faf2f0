#pragma once

// A small terminal for tests: it understands exactly the output the renderer may send
// (cursor moves, clearing, the scroll region with line feeds, colours, modes, UTF-8 text
// and sixel images) and keeps the cells and the pixels they show. A test sends frames
// into it and reads the screen back, so it checks what a user would see, not bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::testing {

class MiniTerminal {
 public:
  MiniTerminal(int columns, int rows, int cellWidth = 0, int cellHeight = 0);
  void feed(std::string_view bytes);

  char32_t glyph(int row, int column) const { return cells_[index(row, column)]; }
  // Row `row` (0-based) as UTF-8.
  std::string rowText(int row) const;
  // A sixel pixel: -1 never painted (or erased by text), 0 black, 1 white.
  int pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * pixelWidth_ + x)]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  // The window title (OSC 2), and how many titles the title stack keeps.
  const std::string& title() const { return title_; }
  std::size_t keptTitles() const { return titles_.size(); }
  // Sequences the terminal did not understand; a test expects none.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row * columns_ + column);
  }
  void put(char32_t c);
  void lineFeed();
  void csi(std::string_view params, char final);
  std::size_t sixel(std::string_view data, std::size_t pos);
  void eraseCellPixels(int row, int column);

  int columns_, rows_, cellWidth_, cellHeight_, pixelWidth_, pixelHeight_;
  std::vector<char32_t> cells_;
  std::vector<int> pixels_;
  int row_ = 0, column_ = 0;
  int top_ = 0, bottom_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::string title_ = "shell";
  std::vector<std::string> titles_;
  std::vector<std::string> unknown_;
  std::string pendingUtf8_;
};

}  // namespace vivo::testing
