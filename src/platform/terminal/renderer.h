#pragma once

// Draws a ScreenModel in a terminal: the bytes that bring the terminal from what it shows
// to what the model holds, and nothing more. Text cells become Unicode characters; the
// dot plane of the graphics modes becomes a sixel image, images of the kitty graphics
// protocol or braille characters. Only the rows that changed since the last frame are
// sampled and sent; when the picture window has scrolled, the terminal scrolls its own
// lines (images included) and gets only the new rows. The renderer does no input or
// output of its own, so its frames can be checked byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_style.h"
#include "platform/screen_model.h"

namespace vivo {

struct TerminalGeometry {
  int columns = 80;
  int rows = 25;
  // The size of one character cell in pixels; 0 when the terminal does not say.
  int cellWidth = 0;
  int cellHeight = 0;
  bool operator==(const TerminalGeometry&) const = default;
};

// Where the PC screen lies in the terminal: its text cells are blocks of
// blockWidth x blockHeight terminal cells, from the top left corner.
struct ScreenLayout {
  bool fits = true;  // false: the terminal is smaller than 80 x 25
  int blockWidth = 1;
  int blockHeight = 1;
  int columns = 80;  // terminal columns the screen covers
  int rows = 25;     // terminal rows the screen covers
};

ScreenLayout layoutFor(ScreenMode mode, PictureStyle style, const TerminalGeometry& geometry);

// The braille character (U+2800..U+28FF) for one terminal cell of a picture drawn over
// `areaColumns` x `areaRows` cells. A braille dot is raised (white paper) only when every
// dot of the plane it stands for is white, so a thin dark line survives any scaling down.
char32_t brailleCell(const ScreenModel& model, int cellColumn, int cellRow, int areaColumns,
                     int areaRows);

// A sixel image of dot rows [firstDotRow, endDotRow) of the plane, `width` x `height`
// pixels, two colours (0 black, 1 white), scaled with the same rule as braille.
std::string sixelImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height);

// A picture of any size as packed dots: `stride` bytes a row, bit 7 of a byte the leftmost
// dot, a set bit white paper (the layout of the screen's dot plane and of a 1-bit PNG).
struct PackedDots {
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
};

// The whole of `dots` as one sixel image of width x height pixels, scaled with the rule of
// the screen's pictures.
std::string sixelImage(const PackedDots& dots, int width, int height);
// The same, cut into sixel images of `stripHeight` pixel rows (the last one shorter), to be
// shown one below the other: terminals refuse images beyond a size of their own.
std::vector<std::string> sixelStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight);
// The same as kitty graphics protocol images without ids, which the terminal keeps as its
// own (in its history too), the cursor left where each one starts.
std::vector<std::string> kittyStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight);
// The whole of `dots` as `cellRows` lines of `columns` braille characters in UTF-8, each
// line ended by a line feed, scaled with the same rule.
std::string brailleText(const PackedDots& dots, int columns, int cellRows);

// One kitty graphics protocol image of dot rows [firstDotRow, endDotRow), `width` x
// `height` pixels, compressed with zlib, transmitted and shown at the cursor under image
// `imageId` and placement 1, above the text, the cursor left where it stands. It is
// sampled as sixel does when it shrinks the dots; where it enlarges them, a pixel shows
// the dot it lies in. The pixels of the cells flagged in `clearCells` (one flag a cell of
// the image's width) are transparent, so that text written there stays readable (RGBA
// then; RGB when no cell is flagged).
std::string kittyImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height, int imageId, const std::vector<bool>& clearCells = {});

// Deletes every image shown on the screen and frees its data (kitty graphics protocol).
inline constexpr const char* KittyDeleteImages = "\x1b_Ga=d,d=A,q=2\x1b\\";

class Renderer {
 public:
  Renderer();

  void setGeometry(const TerminalGeometry& geometry);
  const TerminalGeometry& geometry() const { return geometry_; }
  void setPictureStyle(PictureStyle style);
  PictureStyle pictureStyle() const { return style_; }
  // The next frame redraws everything (after a resize, a suspend, a garbled screen).
  void invalidate() { full_ = true; }
  // The progress line outside the PC screen: the window title (OSC 2) and the first
  // terminal row below the screen, where there is one. Empty: the earlier title back.
  void setProgress(const std::string& text) { progress_ = text; }
  const std::string& progress() const { return progress_; }

  // Whether frame() would send anything.
  bool needsFrame(const ScreenModel& model, bool cursorVisible) const;
  // The bytes for one frame; empty when the terminal already shows the model. The cursor
  // is shown at the model's cursor when `cursorVisible` and it stands inside the screen.
  std::string frame(const ScreenModel& model, bool cursorVisible);

  // What to send when the program ends: images of the kitty protocol deleted, colours
  // and modes back to normal and the cursor on the line below what the screen shows, so
  // the shell's prompt comes out there.
  std::string leaveSequence(const ScreenModel& model) const;
  // What to send when the program is stopped by a signal: the picture and every text
  // cleared, colours and modes back to normal, the cursor at the top left for the shell.
  std::string clearAndLeaveSequence() const;

  // The ids of the kitty images the picture window uses, one a text row.
  static constexpr int KittyFirstImageId = 0x56470001;

 private:
  struct Cell {
    char32_t ch = U' ';
    std::uint8_t style = 0;
    bool operator==(const Cell&) const = default;
  };
  static constexpr char32_t ImageCell = 0x110000;
  static constexpr char32_t UnknownCell = 0x110001;
  enum Style : std::uint8_t { Plain = 0, Screen = 1 };

  void composeNotice(std::vector<Cell>& grid) const;
  // The progress line below the screen, composed into the target when it changed.
  void composeProgress(const ScreenLayout& layout);
  void emitTitle(std::string& out);
  // Composes text row `row` (0-based) of the model into the terminal rows of its block.
  void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row);
  void composeText(const ScreenModel& model, const ScreenLayout& layout, int row,
                   bool pictureUnderneath);
  void emitSixel(const ScreenModel& model, const ScreenLayout& layout,
                 const std::vector<bool>& dirty, std::string& out);
  // Sends the images of the dirty picture rows; the cursor's cell (-1: none) is left
  // transparent.
  void emitKitty(const ScreenModel& model, const ScreenLayout& layout,
                 const std::vector<bool>& dirty, int cursorRow, int cursorColumn, std::string& out);
  void emitScroll(const ScreenLayout& layout, int rows, std::string& out);
  // Writes the cells of the terminal rows [firstRow, endRow) that differ from what the
  // terminal shows.
  void emitCells(int firstRow, int endRow, std::string& out);
  void setStyle(std::uint8_t style, std::string& out);
  Cell& at(std::vector<Cell>& grid, int row, int column) const {
    return grid[static_cast<std::size_t>(row * geometry_.columns + column)];
  }

  TerminalGeometry geometry_;
  PictureStyle style_ = PictureStyle::Braille;
  bool full_ = true;
  std::uint64_t version_ = ~std::uint64_t{0};
  ScreenMode mode_ = ScreenMode::Text80;
  bool cursorShown_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  std::uint8_t currentStyle_ = Plain;
  std::string progress_;
  std::string shownTitle_;
  std::string composedProgress_;
  std::uint64_t scrolls_ = 0;
  // What the terminal shows, and what it is to show (kept between frames, so that only
  // changed rows are composed again).
  std::vector<Cell> shown_;
  std::vector<Cell> target_;
  // The kitty image id shown in each text row of the picture window.
  std::vector<int> kittyIds_;
  bool kittyShown_ = false;
};

}  // namespace vivo
