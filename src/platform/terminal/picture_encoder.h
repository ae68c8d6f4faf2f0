#pragma once

// What the renderer asks of the way a terminal shows the dots of a picture (sixel images,
// kitty images, braille characters): one PictureEncoder a style, each in its own file pair,
// all made in one place (makePictureEncoder). The renderer keeps the text, the cells and the
// scrolling; an encoder says where the PC screen lies in the terminal, what the cells under
// the text of a picture row hold, and sends the images of the rows that changed.

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The layout of any style in text mode, and of the styles whose pictures keep to the
// 80 x 25 cells: the 40-column mode's letters two cells wide.
ScreenLayout cellLayout(ScreenMode mode, const TerminalGeometry& geometry);

// The text rows of the picture window; row 25 holds the status bar.
inline constexpr int PictureTextRows = 24;

// A picture of any size as packed dots: `stride` bytes a row, bit 7 of a byte the leftmost
// dot, a set bit white paper (the layout of the screen's dot plane and of a 1-bit PNG).
struct PackedDots {
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
};

// One terminal cell as the renderer keeps it.
struct TerminalCell {
  char32_t ch = U' ';
  std::uint8_t style = 0;  // CellStyle
  bool operator==(const TerminalCell&) const = default;
};
enum CellStyle : std::uint8_t { PlainCell = 0, ScreenCell = 1 };
// A cell an image covers: nothing is written there.
inline constexpr char32_t ImageCell = 0x110000;

// The cells of the whole terminal, row by row. A scroll of the picture window at the top
// moves where its rows lie instead of their cells: a big window holds a hundred thousand
// cells, which a frame would otherwise copy twice.
class CellGrid {
 public:
  void assign(int rows, int columns, TerminalCell cell);
  void fill(TerminalCell cell) { cells_.assign(cells_.size(), cell); }
  int columns() const { return columns_; }
  TerminalCell* row(int y) { return cells_.data() + rowStart_[static_cast<std::size_t>(y)]; }
  const TerminalCell* row(int y) const {
    return cells_.data() + rowStart_[static_cast<std::size_t>(y)];
  }
  TerminalCell& at(int y, int x) { return row(y)[x]; }
  const TerminalCell& at(int y, int x) const { return row(y)[x]; }
  // The first `windowRows` rows move up by `step`: row y holds what row y + step held, and
  // the rows that come in at the bottom hold what those that left at the top held.
  void rotateUp(int windowRows, int step);

 private:
  std::vector<TerminalCell> cells_;
  std::vector<std::size_t> rowStart_;
  int columns_ = 0;
};

// The cells of the whole terminal, as an encoder reaches them.
struct CellRows {
  CellGrid& cells;
  int columns;
  TerminalCell& at(int row, int column) const { return cells.at(row, column); }
};

// Escape sequences every encoder writes.
void appendNumber(std::string& out, int n);
// Moves the cursor to 1-based `row` and `column`.
void cursorTo(std::string& out, int row, int column);
// The colours of the screen's cells (CellStyle) into force, unless they are already.
void useCellStyle(std::uint8_t style, std::uint8_t& inForce, std::string& out);

// One frame as an encoder sees it, after the renderer has composed the dirty rows.
struct PictureFrame {
  const ScreenModel& model;
  const ScreenLayout& layout;
  const TerminalGeometry& geometry;
  const std::vector<bool>& dirty;  // a flag a text row (0-based) of the model
  // The terminal cell of the visible cursor; row -1 when it is not shown.
  int cursorRow;
  int cursorColumn;
  CellRows target;  // what the terminal is to show
  CellRows shown;   // what it shows; an encoder marks the cells its images cover
  std::string& out;
  std::uint8_t& styleInForce;
};

// A rectangle of whole cells to be drawn as a picture, for the overview: `white` holds
// columns x rows cells of dots (CellDots), one byte a dot, 1 white, row by row (an image
// may be fewer rows high: it ends with the picture).
struct PictureArea {
  const std::vector<std::uint8_t>& white;
  int width;  // the dots of `white` across and down
  int height;
  int row;  // 0-based terminal row and column of the top left cell
  int column;
  int rows;
  int columns;
  int imageId;  // the id an image of this rectangle goes under, where the style has ids
  CellRows target;
  CellRows shown;
  std::string& out;
  std::uint8_t& styleInForce;
  // The first rows of `white` the terminal already shows as they are: an image that can
  // leave pixels as they were (transparent) need not paint them again.
  int unchangedRows = 0;
};

class PictureEncoder {
 public:
  virtual ~PictureEncoder() = default;
  virtual PictureStyle style() const = 0;
  // Where the PC screen lies in a terminal of `geometry` in `mode`.
  virtual ScreenLayout layout(ScreenMode mode, const TerminalGeometry& geometry) const {
    return cellLayout(mode, geometry);
  }
  // Fills the terminal rows of text row `row` (0-based) with what lies under its text in a
  // graphics mode; the renderer writes the text over it afterwards.
  virtual void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row,
                          CellRows target) const = 0;
  // Sends the images of the dirty rows of the frame, if the style has images.
  virtual void emitImages(PictureFrame& /*frame*/) {}
  // Whether the picture is drawn again around the cursor: where it was and where it is,
  // the rows are dirty when it moves.
  virtual bool drawsAroundCursor() const { return false; }
  // What removes the images of this style from the terminal; empty when clearing the
  // screen removes them.
  virtual const char* eraseImages() const { return ""; }
  // The dots of one terminal cell in this style's pictures, and how much taller than wide
  // one of them shows.
  virtual void cellDots(const TerminalGeometry& geometry, int& across, int& down,
                        double& aspect) const {
    across = geometry.cellWidth;
    down = geometry.cellHeight;
    aspect = 1.0;
  }
  // The most dots across an area's image may have (0: no limit): xterm shows no sixel
  // image wider than 1,000 pixels unless its user raised the limit.
  virtual int mostAreaWidth() const { return 0; }
  // Draws `area`: its cells in `area.target` (characters, or covered by an image), and the
  // images, if any, into `area.out`.
  virtual void emitArea(PictureArea& area) = 0;
  // Whether the style's pictures are characters only: an area the picture window's scroll
  // moved is put back by writing the cells that differ. Images would have to be sent
  // again whole, line after line: their overview keeps out of the scrolled rows.
  virtual bool drawsWithCharacters() const { return false; }
  // Removes the image drawn under `imageId` by emitArea (styles with ids).
  virtual void eraseAreaImage(int /*imageId*/, std::string& /*out*/) {}
  // The terminal was cleared / the picture window scrolled up by `rows` text rows.
  virtual void screenCleared() {}
  virtual void windowScrolled(int /*rows*/) {}
};

// The one place where a style becomes its encoder.
std::unique_ptr<PictureEncoder> makePictureEncoder(PictureStyle style);

}  // namespace vivo
