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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/overview.h"
#include "platform/terminal/picture_encoder.h"

namespace vivo {

ScreenLayout layoutFor(ScreenMode mode, PictureStyle style, const TerminalGeometry& geometry);

class Renderer {
 public:
  Renderer();

  void setGeometry(const TerminalGeometry& geometry);
  const TerminalGeometry& geometry() const { return geometry_; }
  void setPictureStyle(PictureStyle style);
  PictureStyle pictureStyle() const { return encoder_->style(); }
  // What removes the images the terminal shows of the current style, for a crash.
  const char* eraseImagesSequence() const { return encoder_->eraseImages(); }
  // The next frame redraws everything (after a resize, a suspend, a garbled screen).
  void invalidate() { full_ = true; }
  // The progress line outside the PC screen: the window title (OSC 2) and the first
  // terminal row below the screen, where there is one. Empty: the earlier title back.
  void setProgress(const std::string& text) { progress_ = text; }
  const std::string& progress() const { return progress_; }
  // While the title is held, frames leave the window title as it is and a title alone
  // that waits needs no frame; the row below the screen follows the progress still.
  void holdTitle(bool held) { titleHeld_ = held; }
  // Whether the window title shows other than the progress line.
  bool titlePending() const { return progress_ != shownTitle_; }

  // The picture the overview shows (Display::beginPicture, Display::pictureLine): drawn
  // in the room the terminal has beside or below the screen, while the screen is in a
  // graphics mode.
  void beginPicture(int dotsAcross, double dotAspect);
  void pictureLine(std::string_view graphics);
  const OverviewPlacement& overviewPlacement() const { return overviewPlaced_; }
  // Whether the terminal has left and right margins (it answered for mode 69, DECLRMM):
  // the picture window then scrolls in the screen's own columns, and a braille overview
  // beside it stays as it is instead of being written again after every scroll.
  void setLeftRightMargins(bool has) { leftRightMargins_ = has; }
  const OverviewPicture& overviewPicture() const { return overview_; }
  // The ids of the images of the overview, one a cell row (styles with ids).
  static constexpr int OverviewFirstImageId = 0x56472001;
  // A kitty overview is one image (OverviewFirstImageId) of all its rows, and after that a
  // piece a frame: an image of the target rows from the first one the frame changes, placed
  // at its pixel row and above the overview and the earlier pieces (kitty_encoder.h). Piece
  // `k` has id OverviewFirstPieceId + k and z index k + 1. At a new scale, or once there are
  // OverviewMostPieces, the overview is drawn as one image again and the pieces deleted.
  static constexpr int OverviewFirstPieceId = 0x56473001;
  static constexpr int OverviewMostPieces = 64;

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

 private:
  using Cell = TerminalCell;
  static constexpr std::uint8_t Plain = PlainCell;
  static constexpr std::uint8_t Screen = ScreenCell;

  void composeNotice(CellGrid& grid) const;
  // The progress line below the screen, composed into the target when it changed.
  void composeProgress(const ScreenLayout& layout);
  void emitTitle(std::string& out);
  // Composes text row `row` (0-based) of the model into the terminal rows of its block.
  void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row);
  void composeText(const ScreenModel& model, const ScreenLayout& layout, int row,
                   bool pictureUnderneath);
  // Draws what changed of the overview; all of it after a full redraw, a new scale or a
  // scroll of the lines it lies on.
  void emitOverview(const ScreenLayout& layout, bool wasFull, bool scrolled, std::string& out);
  // Takes the overview away (its cells blank, its images deleted), but for the first
  // `keepColumns` cells of its first `keepRows` rows, which a new drawing covers whole.
  void clearOverview(std::string& out, int keepRows = 0, int keepColumns = 0);
  // Deletes the pieces of a kitty overview.
  void erasePieces(std::string& out);
  // Whether the overview is one image with pieces above it (kitty).
  bool kittyPieces() const { return encoder_->style() == PictureStyle::Kitty; }
  // Draws the target rows [repaintFrom, targetRows) of a kitty overview: a piece, or all of
  // it as one image again when repaintFrom is 0 or the pieces are as many as they may be.
  void emitKittyOverview(const OverviewPlacement& place, int columns, int repaintFrom,
                         int targetRows, std::string& out);
  void emitScroll(const ScreenLayout& layout, int rows, std::string& out);
  // Writes the cells of the terminal rows [firstRow, endRow) that differ from what the
  // terminal shows, in the columns [firstColumn, endColumn) (endColumn < 0: to the last).
  void emitCells(int firstRow, int endRow, std::string& out, int firstColumn = 0,
                 int endColumn = -1);
  // The same in the fewest bytes, for the cells beside the screen, which a scroll of the
  // picture window moves where the terminal has no left and right margins: between two
  // changed cells it writes the cells between or moves the cursor, whichever is shorter;
  // the cursor goes down with line feeds and along the row where that is shorter than a
  // move to the cell (once a scroll has set the scroll region to the whole terminal, so
  // that they cannot scroll); a row that ends in default blanks is erased to its end.
  // Automatic wrap is off.
  void emitCellsTightly(int firstRow, int endRow, int firstColumn, int endColumn, std::string& out);
  void setStyle(std::uint8_t style, std::string& out);
  static Cell& at(CellGrid& grid, int row, int column) { return grid.at(row, column); }

  TerminalGeometry geometry_;
  std::unique_ptr<PictureEncoder> encoder_;
  bool full_ = true;
  std::uint64_t version_ = ~std::uint64_t{0};
  ScreenMode mode_ = ScreenMode::Text80;
  bool cursorShown_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  std::uint8_t currentStyle_ = Plain;
  std::string progress_;
  std::string shownTitle_;
  bool titleHeld_ = false;
  std::string composedProgress_;
  std::uint64_t scrolls_ = 0;
  bool leftRightMargins_ = false;
  bool scrolledInColumns_ = false;  // the last scroll kept to the screen's columns
  bool wholeScrollRegion_ = false;  // the terminal's scroll region set to all its rows
  // What the terminal shows, and what it is to show (kept between frames, so that only
  // changed rows are composed again).
  CellGrid shown_;
  CellGrid target_;
  OverviewPicture overview_;
  std::uint64_t overviewVersion_ = 0;
  OverviewPlacement overviewPlaced_;
  int overviewCellRows_ = 0;  // the cell rows of the area drawn
  int overviewDotRows_ = 0;   // the picture's dot rows drawn
  // The cells beside the screen's columns while a scroll keeps to those.
  std::vector<Cell> sideCells_;
  std::vector<Cell> overviewCells_;  // the cells of the area drawn, row by row
  int overviewPieces_ = 0;           // the pieces a kitty overview shows
  std::vector<std::uint8_t> white_;  // the dots of the rows being drawn (kept, not made anew)
  // What removes the images shown since the screen was last cleared (empty: nothing).
  std::string shownImagesErase_;
};

}  // namespace vivo
