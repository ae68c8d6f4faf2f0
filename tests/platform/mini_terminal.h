#pragma once

// A small terminal for tests: it understands exactly the output the renderer may send
// (cursor moves, clearing, erasing to a row's end, the scroll region with line
// feeds and left and right margins, colours, modes, UTF-8 text, sixel images and images of
// the kitty graphics protocol) and keeps the cells and the pixels they show. A test sends
// frames into it and reads the screen back, so it checks what a user would see, not bytes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::testing {

class MiniTerminal {
 public:
  MiniTerminal(int columns, int rows, int cellWidth = 0, int cellHeight = 0);
  void feed(std::string_view bytes);

  char32_t glyph(int row, int column) const { return cells_[index(row, column)]; }
  // The background a cell was written, erased or scrolled in with (the colours in force
  // then, as terminals that erase with the background colour do): 1 black, 0 the default.
  int background(int row, int column) const { return backgrounds_[index(row, column)]; }
  // Row `row` (0-based) as UTF-8.
  std::string rowText(int row) const;
  // A sixel pixel: -1 never painted (or erased by text), 0 black, 1 white.
  int pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * pixelWidth_ + x)]; }
  // A pixel of the kitty images: -1 where no image is, 0 black, 1 white (its colour, also
  // where it is transparent: black for the program's transparent entry), 2 another colour
  // or where images of the same z index overlap with different colours (a terminal may show
  // either). Images of a higher z index lie above those of a lower one.
  int kittyPixel(int x, int y) const;
  // Every kitty pixel of the screen, row by row (faster than kittyPixel for a whole screen).
  std::vector<int> kittyRaster() const;
  // Whether the kitty images hide the text cells' pixels, row by row: an opaque pixel of
  // an image above the text (z 0 or more) does.
  std::vector<bool> kittyCoverRaster() const;
  // The kitty images placed under the text (z below 0).
  std::size_t kittyImagesUnderText() const;
  // The kitty images the terminal holds, and how many were ever sent.
  std::size_t kittyImages() const { return images_.size(); }
  int kittyTransmissions() const { return transmissions_; }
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
  std::size_t apc(std::string_view data, std::size_t pos);

  struct Image {
    int row, column;       // the cell of its top left corner
    int xOffset, yOffset;  // and its pixel offset in that cell
    int width, height;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> alpha;  // one byte a pixel, 255 opaque
    int z;
  };
  // The images in the order the terminal draws them (by z index), and the colour of a
  // pixel of one: 0 black, 1 white, 2 another.
  std::vector<const Image*> kittyOrder() const;
  static int kittyColour(const Image& im, int ix, int iy);
  std::map<int, Image> images_;
  std::string kittyKeys_;
  std::string kittyPayload_;
  int transmissions_ = 0;

  int columns_, rows_, cellWidth_, cellHeight_, pixelWidth_, pixelHeight_;
  std::vector<char32_t> cells_;
  std::vector<std::uint8_t> backgrounds_;
  std::uint8_t background_ = 0;
  std::vector<int> pixels_;
  int row_ = 0, column_ = 0;
  int top_ = 0, bottom_;
  // Left and right margins (mode 69 and CSI Pl;Pr s), which limit what a scroll moves.
  bool marginsMode_ = false;
  int left_ = 0, right_ = 0;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::string title_ = "shell";
  std::vector<std::string> titles_;
  std::vector<std::string> unknown_;
  std::string pendingUtf8_;
};

}  // namespace vivo::testing
