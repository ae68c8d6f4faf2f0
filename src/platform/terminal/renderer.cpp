#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "platform/terminal/cp437.h"
#include "platform/terminal/kitty_encoder.h"

namespace vivo {

namespace {

// Dark paper: an empty braille cell and a blank look alike in the screen's colours.
bool blank(char32_t c) {
  return c == U' ' || c == 0x2800;
}

// Whether a cell the terminal shows must be written again to show the one wanted: not for
// an image's cell (the image is sent apart), and not between the screen's two blanks.
bool differs(const TerminalCell& want, const TerminalCell& have) {
  if (want.ch == ImageCell || want == have) return false;
  return !(want.style == ScreenCell && have.style == ScreenCell && blank(want.ch) &&
           blank(have.ch));
}

std::size_t digits(int n) {
  std::size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

std::size_t utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The bytes of CSI n C (or D), which move the cursor n cells along its row.
std::size_t forwardMoveLength(int n) {
  return 3 + (n > 1 ? digits(n) : 0);
}

// Moves the cursor from (atRow, atColumn), 0-based (-1: not known), to (row, column) in
// the fewest bytes: a move to the cell, or line feeds down (where `lineFeeds`: the scroll
// region is known to be the whole terminal, so that they cannot scroll) and a move along
// the row.
void moveCursor(std::string& out, int atRow, int atColumn, int row, int column, bool lineFeeds) {
  const std::size_t absolute = 4 + digits(row + 1) + digits(column + 1);
  if (atRow < 0 || atColumn < 0 || row < atRow || (row > atRow && !lineFeeds)) {
    cursorTo(out, row + 1, column + 1);
    return;
  }
  const int back = atColumn - column;
  const std::size_t along = back == 0 ? 0 : forwardMoveLength(std::abs(back));
  const auto down = static_cast<std::size_t>(row - atRow);
  if (down + along >= absolute) {
    cursorTo(out, row + 1, column + 1);
    return;
  }
  out.append(down, '\n');
  if (back != 0) {
    out += "\x1b[";
    if (std::abs(back) > 1) appendNumber(out, std::abs(back));
    out += back > 0 ? 'D' : 'C';
  }
}

bool stretches(std::uint8_t c) {
  return c == 219 || c == 176 || c == 177 || c == 178;
}

}  // namespace

ScreenLayout layoutFor(ScreenMode mode, PictureStyle style, const TerminalGeometry& g) {
  return makePictureEncoder(style)->layout(mode, g);
}

Renderer::Renderer() : encoder_(makePictureEncoder(PictureStyle::Braille)) {
  setGeometry(geometry_);
}

void Renderer::setGeometry(const TerminalGeometry& geometry) {
  geometry_ = geometry;
  geometry_.columns = std::max(geometry_.columns, 1);
  geometry_.rows = std::max(geometry_.rows, 1);
  full_ = true;
}

void Renderer::setPictureStyle(PictureStyle style) {
  if (style == encoder_->style()) return;
  encoder_ = makePictureEncoder(style);
  full_ = true;
}

void Renderer::composeNotice(CellGrid& grid) const {
  const std::string lines[] = {"VIVOGRAPH needs a terminal of at least 80 x 25.",
                               "This one is " + std::to_string(geometry_.columns) + " x " +
                                   std::to_string(geometry_.rows) + ": please enlarge it.",
                               "The program goes on working meanwhile."};
  int top = std::max(0, (geometry_.rows - 3) / 2);
  for (int i = 0; i < 3 && top + i < geometry_.rows; ++i) {
    const std::string& line = lines[i];
    int length = static_cast<int>(line.size());
    int left = std::max(0, (geometry_.columns - length) / 2);
    for (int j = 0; j < length && left + j < geometry_.columns; ++j)
      at(grid, top + i, left + j) = {
          static_cast<char32_t>(static_cast<unsigned char>(line[static_cast<std::size_t>(j)])),
          Plain};
  }
}

void Renderer::composeText(const ScreenModel& model, const ScreenLayout& layout, int r0,
                           bool pictureUnderneath) {
  CellGrid& grid = target_;
  const int bw = layout.blockWidth;
  const int bh = layout.blockHeight;
  const int r = r0 + 1;
  const int row = r0 * bh;
  int next = -1;  // where the next character of a run of text goes
  for (int c = 1; c <= model.columns(); ++c) {
    std::uint8_t ch = model.cell(r, c);
    int column = (c - 1) * bw;
    if (!pictureUnderneath) {
      at(grid, row, column) = {cp437ToUnicode(ch), Screen};
      continue;
    }
    // Over a picture, an empty cell or a blank lets the picture show; any other
    // character is text. Bars stretch over their whole block; in a picture drawn
    // larger, the letters of a word stand side by side from the block of its first
    // letter, so they stay readable however large the picture is.
    if (ch == ScreenModel::NoChar || ch == ' ') {
      next = -1;
      continue;
    }
    char32_t glyph = cp437ToUnicode(ch);
    if (stretches(ch)) {
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) at(grid, row + y, column + x) = {glyph, Screen};
      next = -1;
      continue;
    }
    // Up to two cells a block (the 40-column mode in an 80-column terminal) a letter
    // stays in its own block, under the cursor as typed; wider blocks would spread a
    // word too thin to read.
    if (bw <= 2) {
      at(grid, row, column) = {glyph, Screen};
      continue;
    }
    if (next < 0) next = column;
    at(grid, row, next) = {glyph, Screen};
    ++next;
  }
}

void Renderer::composeRow(const ScreenModel& model, const ScreenLayout& layout, int r) {
  const int cols = geometry_.columns;
  const int bh = layout.blockHeight;
  // Only the screen's own columns: beside them the overview keeps its cells.
  const int screenColumns = std::min(cols, layout.columns);
  for (int y = r * bh; y < (r + 1) * bh; ++y)
    std::fill_n(target_.row(y), screenColumns, Cell{U' ', Plain});
  if (model.mode() == ScreenMode::Text80) {
    composeText(model, layout, r, false);
    return;
  }
  encoder_->composeRow(model, layout, r, CellRows{target_, geometry_.columns});
  composeText(model, layout, r, true);
}

void Renderer::beginPicture(int dotsAcross, double dotAspect) {
  overview_.begin(dotsAcross, dotAspect);
}

void Renderer::pictureLine(std::string_view graphics) {
  overview_.addLine(graphics);
}

void Renderer::clearOverview(std::string& out, int keepRows, int keepColumns) {
  const OverviewPlacement& p = overviewPlaced_;
  for (int r = 0; r < overviewCellRows_; ++r) {
    const int kept = r < keepRows ? keepColumns : 0;
    if (kept == 0 && (r == 0 || !kittyPieces()))
      encoder_->eraseAreaImage(OverviewFirstImageId + r, out);
    for (int x = p.column + kept; x < p.column + p.columns; ++x)
      at(target_, p.row + r, x) = {U' ', Plain};
  }
  // A piece would lie above a new drawing.
  erasePieces(out);
  emitCells(p.row, p.row + overviewCellRows_, out);
  overviewCellRows_ = 0;
  overviewDotRows_ = 0;
}

void Renderer::erasePieces(std::string& out) {
  for (int k = 0; k < overviewPieces_; ++k) encoder_->eraseAreaImage(OverviewFirstPieceId + k, out);
  overviewPieces_ = 0;
}

void Renderer::emitOverview(const ScreenLayout& layout, bool wasFull, bool scrolled,
                            std::string& out) {
  if (wasFull) {
    overviewPlaced_ = {};
    overviewCellRows_ = 0;
    overviewDotRows_ = 0;
    // The full redraw deleted every image.
    overviewPieces_ = 0;
  }
  if (overview_.version() == overviewVersion_ && !wasFull && !scrolled) return;
  overviewVersion_ = overview_.version();
  CellDots cell;
  encoder_->cellDots(geometry_, cell.across, cell.down, cell.aspect);
  cell.mostAcross = encoder_->mostAreaWidth();
  if (cell.across <= 0 || cell.down <= 0) return;
  // The terminal's last row stays free: a sixel image that reaches it makes the terminal
  // scroll.
  const bool spareLastRow = true;
  OverviewPlacement place =
      placeOverview(layout, geometry_, cell, spareLastRow, encoder_->drawsWithCharacters(),
                    overview_, overviewPlaced_);
  bool again = !(place.sameArea(overviewPlaced_) && place.width == overviewPlaced_.width) ||
               overview_.dotRows() < overviewDotRows_;
  if (again && overviewCellRows_ > 0) {
    // The cells the new drawing covers whole are not blanked first: it paints over them.
    int keepRows = 0, keepColumns = 0;
    if (place.shown && place.sameArea(overviewPlaced_)) {
      keepColumns = place.width / cell.across;
      keepRows = std::min(
          place.rows,
          static_cast<int>(std::floor(overview_.dotRows() * place.rowsPerDotRow)) / cell.down);
    }
    clearOverview(out, keepRows, keepColumns);
  }
  if (again) overviewDotRows_ = 0;
  overviewPlaced_ = place;
  if (!place.shown) return;
  const int columns = place.width / cell.across;
  // The picture window's scroll moved the cells beside it too: they are put back as they
  // were (only the cells that differ are written). A scroll in the screen's columns left
  // the terminal's as they were: only the cells to be shown are put back.
  const int window = PictureTextRows * layout.blockHeight;
  if (scrolled && !again && place.row < window) {
    for (int r = 0; r < overviewCellRows_; ++r)
      std::copy_n(overviewCells_.begin() + static_cast<long>(r * columns), columns,
                  target_.row(place.row + r) + place.column);
    if (!scrolledInColumns_)
      emitCellsTightly(place.row, std::min(place.row + overviewCellRows_, window), place.column,
                       place.column + columns, out);
  }
  // The target rows that show the dot rows already drawn in full stay as they are: a new
  // line changes the few rows its dots fall into, and the one before them that the
  // picture's end cut short.
  auto targetRows = static_cast<int>(std::ceil(overview_.dotRows() * place.rowsPerDotRow - 1e-9));
  int repaintFrom =
      std::max(0, static_cast<int>(std::floor(overviewDotRows_ * place.rowsPerDotRow)) - 2);
  while (repaintFrom < targetRows &&
         overviewDotRows(place, repaintFrom, std::numeric_limits<int>::max()).end <=
             overviewDotRows_)
    ++repaintFrom;
  const int firstCellRow = repaintFrom / cell.down;
  int endCellRow = std::min(place.rows, (targetRows + cell.down - 1) / cell.down);
  // A kitty overview draws itself (one image and pieces), the other styles a cell row at a time.
  const bool byRows = !kittyPieces();
  if (!byRows) emitKittyOverview(place, columns, repaintFrom, targetRows, out);
  for (int r = firstCellRow; byRows && r < endCellRow; ++r) {
    const int rows = 1;
    // An image ends with the picture, so that nothing is painted below it; characters
    // fill their cells whole (no dot raised is a blank).
    int height = rows * cell.down;
    if (!encoder_->drawsWithCharacters()) height = std::min(height, targetRows - r * cell.down);
    overviewRaster(overview_, place, r * cell.down, r * cell.down + height, white_);
    const std::vector<std::uint8_t>& white = white_;
    PictureArea area{white,
                     place.width,
                     height,
                     place.row + r,
                     place.column,
                     rows,
                     columns,
                     OverviewFirstImageId + r,
                     CellRows{target_, geometry_.columns},
                     CellRows{shown_, geometry_.columns},
                     out,
                     currentStyle_,
                     std::max(0, repaintFrom - r * cell.down)};
    encoder_->emitArea(area);
    if (!encoder_->drawsWithCharacters()) emitCells(place.row + r, place.row + r + rows, out);
  }
  // Characters are written once all their rows are composed, so that the cursor goes from
  // one row to the next by the shortest way.
  if (encoder_->drawsWithCharacters())
    emitCellsTightly(place.row + firstCellRow, place.row + endCellRow, place.column,
                     place.column + columns, out);
  overviewCellRows_ = std::max(overviewCellRows_, endCellRow);
  overviewDotRows_ = overview_.dotRows();
  // What the area's cells hold, to put them back after a scroll.
  overviewCells_.resize(static_cast<std::size_t>(place.rows * columns));
  for (int r = firstCellRow; r < endCellRow; ++r)
    std::copy_n(target_.row(place.row + r) + place.column, columns,
                overviewCells_.begin() + static_cast<long>(r * columns));
}

void Renderer::emitKittyOverview(const OverviewPlacement& place, int columns, int repaintFrom,
                                 int targetRows, std::string& out) {
  const int down = geometry_.cellHeight;
  const int endCellRow = std::min(place.rows, (targetRows + down - 1) / down);
  if (repaintFrom >= targetRows) return;  // every row final and shown (a scroll above)
  if (repaintFrom > 0 && overviewPieces_ < OverviewMostPieces) {
    // A piece: the target rows from repaintFrom to the picture's end, from the pixel row
    // of its cell where the first lies.
    const int cellRow = repaintFrom / down;
    overviewRaster(overview_, place, repaintFrom, targetRows, white_);
    for (int r = cellRow; r < endCellRow; ++r)
      for (int x = place.column; x < place.column + columns; ++x)
        at(target_, place.row + r, x) = {U' ', Screen};
    cursorTo(out, place.row + cellRow + 1, place.column + 1);
    out += kittyOverviewPiece(white_, place.width, targetRows - repaintFrom,
                              OverviewFirstPieceId + overviewPieces_, repaintFrom - cellRow * down,
                              overviewPieces_ + 1);
    ++overviewPieces_;
    emitCells(place.row + cellRow, place.row + endCellRow, out);
    return;
  }
  // The whole overview as one image, ending with the picture; the pieces it covers go.
  erasePieces(out);
  overviewRaster(overview_, place, 0, targetRows, white_);
  PictureArea area{white_,
                   place.width,
                   targetRows,
                   place.row,
                   place.column,
                   endCellRow,
                   columns,
                   OverviewFirstImageId,
                   CellRows{target_, geometry_.columns},
                   CellRows{shown_, geometry_.columns},
                   out,
                   currentStyle_};
  encoder_->emitArea(area);
  emitCells(place.row, place.row + endCellRow, out);
}

void Renderer::emitScroll(const ScreenLayout& layout, int rows, std::string& out) {
  const int cols = geometry_.columns;
  const int window = PictureTextRows * layout.blockHeight;
  const int step = rows * layout.blockHeight;
  // The lines that come in take the colours in force: the screen's own dark paper.
  setStyle(Screen, out);
  // A braille overview beside the window stays where it is if the terminal can limit the
  // scroll to the screen's columns.
  const bool margins = leftRightMargins_ && encoder_->drawsWithCharacters() &&
                       overviewCellRows_ > 0 && overviewPlaced_.column >= layout.columns;
  const int moved = margins ? layout.columns : cols;
  scrolledInColumns_ = margins;
  if (margins) {
    out += "\x1b[?69h\x1b[1;";
    appendNumber(out, layout.columns);
    out += 's';
  }
  out += "\x1b[1;";
  appendNumber(out, window);
  out += 'r';
  cursorTo(out, window, 1);
  out.append(static_cast<std::size_t>(step), '\n');
  out += "\x1b[r";
  wholeScrollRegion_ = true;
  if (margins) out += "\x1b[s\x1b[?69l";
  // The rows move up whole; where the scroll kept to the screen's columns, the cells
  // beside them are put back where they were.
  const int kept = cols - moved;
  if (kept > 0) {
    sideCells_.resize(static_cast<std::size_t>(window * kept));
    for (int y = 0; y < window; ++y)
      std::copy_n(shown_.row(y) + moved, kept, sideCells_.begin() + static_cast<long>(y * kept));
  }
  shown_.rotateUp(window, step);
  for (int y = 0; y < window; ++y) {
    if (kept > 0)
      std::copy_n(sideCells_.begin() + static_cast<long>(y * kept), kept, shown_.row(y) + moved);
    if (y + step >= window) std::fill_n(shown_.row(y), moved, Cell{U' ', Screen});
  }
  encoder_->windowScrolled(rows);
}

void Renderer::setStyle(std::uint8_t style, std::string& out) {
  useCellStyle(style, currentStyle_, out);
}

void Renderer::emitCells(int firstRow, int endRow, std::string& out, int firstColumn,
                         int endColumn) {
  const int cols = geometry_.columns;
  if (endColumn < 0 || endColumn > cols) endColumn = cols;
  constexpr int MaxGap = 4;
  for (int y = firstRow; y < endRow && y < geometry_.rows; ++y) {
    const Cell* want = target_.row(y);
    Cell* have = shown_.row(y);
    auto changed = [&](int x) { return differs(want[x], have[x]); };
    int x = firstColumn;
    int rowEnd = -1;  // where the cursor stands after the last span written in this row
    while (x < endColumn) {
      if (!changed(x)) {
        ++x;
        continue;
      }
      // A span of changed cells; short stretches of unchanged text between them are
      // written again, which is cheaper than moving the cursor over them.
      int end = x + 1;
      int probe = end;
      while (probe < endColumn && want[probe].ch != ImageCell && probe - end <= MaxGap) {
        if (changed(probe)) end = probe + 1;
        ++probe;
      }
      // Further along the same row a move forward is shorter than a move to the cell.
      if (rowEnd >= 0) {
        out += "\x1b[";
        if (x - rowEnd > 1) appendNumber(out, x - rowEnd);
        out += 'C';
      } else {
        cursorTo(out, y + 1, x + 1);
      }
      for (int i = x; i < end; ++i) {
        const Cell& c = want[i];
        setStyle(c.style, out);
        appendUtf8(out, c.ch);
        have[i] = c;
      }
      x = end;
      rowEnd = end;
    }
  }
}

void Renderer::emitCellsTightly(int firstRow, int endRow, int firstColumn, int endColumn,
                                std::string& out) {
  const int cols = geometry_.columns;
  firstColumn = std::max(firstColumn, 0);
  endColumn = std::min(endColumn, cols);
  endRow = std::min(endRow, geometry_.rows);
  // Where the cursor stands (-1: not known, so the first move is absolute). After a cell
  // written in the last column it is not known either: terminals differ on where a
  // backspace or a line feed takes it from there.
  int atRow = -1, atColumn = -1;
  for (int y = firstRow; y < endRow; ++y) {
    const Cell* want = target_.row(y);
    Cell* have = shown_.row(y);
    // From where on the row holds only default blanks, which an erase to the row's end
    // writes in three bytes.
    int plainFrom = cols;
    while (plainFrom > 0 && want[plainFrom - 1] == Cell{U' ', Plain}) --plainFrom;
    int x = firstColumn;
    while (x < endColumn) {
      if (!differs(want[x], have[x])) {
        ++x;
        continue;
      }
      const bool erase = endColumn == cols && x >= plainFrom && cols - x > 3;
      // A span of changed cells, which takes in the unchanged ones up to the next changed
      // cell where writing them is shorter than moving over them.
      int end = x + 1;
      while (!erase) {
        int next = end;
        while (next < endColumn && want[next].ch != ImageCell && !differs(want[next], have[next]))
          ++next;
        if (next >= endColumn || want[next].ch == ImageCell) break;
        std::size_t rewrite = 0;
        for (int i = end; i < next && rewrite < 16; ++i)
          rewrite += want[i].style == want[end - 1].style ? utf8Length(want[i].ch) : 16;
        if (next > end && rewrite > forwardMoveLength(next - end)) break;
        end = next + 1;
      }
      moveCursor(out, atRow, atColumn, y, x, wholeScrollRegion_);
      if (erase) {
        setStyle(Plain, out);
        out += "\x1b[K";
        std::fill(have + x, have + cols, Cell{U' ', Plain});
        atRow = y;
        atColumn = x;
        break;
      }
      for (int i = x; i < end; ++i) {
        setStyle(want[i].style, out);
        appendUtf8(out, want[i].ch);
        have[i] = want[i];
      }
      atRow = y;
      atColumn = end < cols ? end : -1;
      if (atColumn < 0) atRow = -1;
      x = end;
    }
  }
}

void Renderer::composeProgress(const ScreenLayout& layout) {
  composedProgress_ = progress_;
  if (layout.rows >= geometry_.rows) return;
  CellGrid& grid = target_;
  std::fill_n(grid.row(layout.rows), geometry_.columns, Cell{U' ', Plain});
  int columns = std::min<int>(geometry_.columns, static_cast<int>(progress_.size()));
  for (int x = 0; x < columns; ++x) {
    auto c = static_cast<unsigned char>(progress_[static_cast<std::size_t>(x)]);
    at(grid, layout.rows, x) = {c >= 32 && c < 127 ? static_cast<char32_t>(c) : U' ', Plain};
  }
}

namespace {

// A code page 437 byte of the progress line as the window title shows it: the control
// codes below 32 and 127 as spaces, the rest as the screen shows them.
char32_t titleCharacter(unsigned char c) {
  return c < 32 || c == 127 ? U' ' : cp437ToUnicode(c);
}

}  // namespace

void Renderer::emitTitle(std::string& out) {
  if (progress_ == shownTitle_ || titleHeld_) return;
  if (progress_.empty()) {
    // Back to the title the window had: take it from the stack and keep a copy there.
    out += "\x1b[23;0t\x1b[22;0t";
  } else {
    out += "\x1b]2;";
    // In UTF-8, as the screen's cells: a code page byte of 128 or more sent as it is would
    // be a C1 control to the terminal (0x9C ends the title, 0x9B begins a sequence).
    for (char c : progress_) appendUtf8(out, titleCharacter(static_cast<unsigned char>(c)));
    out += '\a';
  }
  shownTitle_ = progress_;
}

bool Renderer::needsFrame(const ScreenModel& model, bool cursorVisible) const {
  if (full_ || model.version() != version_ || model.mode() != mode_) return true;
  if (model.mode() != ScreenMode::Text80 && overview_.version() != overviewVersion_ &&
      !overview_.empty())
    return true;
  if (progress_ != shownTitle_ && !titleHeld_) return true;
  ScreenLayout layout = encoder_->layout(model.mode(), geometry_);
  if (progress_ != composedProgress_ && layout.fits && layout.rows < geometry_.rows) return true;
  bool show = cursorVisible && layout.fits && model.cursorColumn() <= model.columns();
  if (show != cursorShown_) return true;
  return show && ((model.cursorRow() - 1) * layout.blockHeight != cursorRow_ ||
                  (model.cursorColumn() - 1) * layout.blockWidth != cursorColumn_);
}

std::string Renderer::frame(const ScreenModel& model, bool cursorVisible) {
  ScreenLayout layout = encoder_->layout(model.mode(), geometry_);
  const bool graphics = model.mode() != ScreenMode::Text80;
  // A mode switch clears the PC screen; clearing the terminal also removes any image.
  if (model.mode() != mode_) full_ = true;
  bool wasFull = full_;
  bool show = cursorVisible && layout.fits && model.cursorColumn() <= model.columns();
  int row = (model.cursorRow() - 1) * layout.blockHeight;
  int column = (model.cursorColumn() - 1) * layout.blockWidth;
  std::string body;
  std::vector<bool> dirty(ScreenModel::Rows, true);
  int scrolled = 0;
  if (full_) {
    body += shownImagesErase_.empty() ? encoder_->eraseImages() : shownImagesErase_;
    shownImagesErase_.clear();
    body += "\x1b[0m\x1b[H\x1b[2J";
    currentStyle_ = Plain;
    shown_.assign(geometry_.rows, geometry_.columns, Cell{U' ', Plain});
    // The terminal may come from another program (a suspend, a shell) with a scroll region
    // of its own: line feeds wait for the next scroll, which sets the region.
    wholeScrollRegion_ = false;
    target_.assign(geometry_.rows, geometry_.columns, Cell{U' ', Plain});
    encoder_->screenCleared();
  } else {
    // Only the rows stamped after the last frame changed; the stamps have moved with
    // the rows when the window scrolled.
    for (int r = 0; r < ScreenModel::Rows; ++r) {
      bool changed = model.rowVersion(r + 1) > version_;
      for (int y = r * 8; graphics && !changed && y < r * 8 + 8; ++y)
        changed = model.dotRowVersion(y) > version_;
      dirty[static_cast<std::size_t>(r)] = changed;
    }
    std::uint64_t n = model.scrolls() - scrolls_;
    if (n >= PictureTextRows)
      std::fill(dirty.begin(), dirty.end(), true);
    else
      scrolled = static_cast<int>(n);
    // A picture drawn around the cursor (a kitty image leaves the cursor's cell
    // transparent): where the cursor was (the row has moved with a scroll) and where it
    // is now, the picture is drawn again.
    if (graphics && encoder_->drawsAroundCursor() &&
        (show != cursorShown_ || (show && (row != cursorRow_ || column != cursorColumn_)))) {
      auto mark = [&](int r) {
        if (r >= 0 && r < PictureTextRows) dirty[static_cast<std::size_t>(r)] = true;
      };
      if (cursorShown_) mark(cursorRow_ - scrolled);
      if (show) mark(row);
    }
  }
  bool scrolledTerminal = false;
  if (!layout.fits) {
    // The notice is small and rare: composed whole.
    target_.fill(Cell{U' ', Plain});
    composeNotice(target_);
    emitCells(0, geometry_.rows, body);
  } else {
    const int cols = geometry_.columns;
    const int bh = layout.blockHeight;
    if (scrolled > 0 &&
        std::count(dirty.begin(), dirty.begin() + PictureTextRows, true) < PictureTextRows) {
      // The rows move up; those that come in at the bottom keep what they held.
      const int window = PictureTextRows * bh, step = scrolled * bh;
      target_.rotateUp(window, step);
      for (int y = window - step; y < window; ++y)
        std::copy_n(target_.row(y - step), cols, target_.row(y));
      emitScroll(layout, scrolled, body);
      scrolledTerminal = true;
    }
    for (int r = 0; r < ScreenModel::Rows; ++r)
      if (dirty[static_cast<std::size_t>(r)]) composeRow(model, layout, r);
    if (graphics) {
      std::size_t before = body.size();
      PictureFrame picture{model,
                           layout,
                           geometry_,
                           dirty,
                           show ? row : -1,
                           column,
                           CellRows{target_, geometry_.columns},
                           CellRows{shown_, geometry_.columns},
                           body,
                           currentStyle_};
      encoder_->emitImages(picture);
      if (body.size() > before && *encoder_->eraseImages())
        shownImagesErase_ = encoder_->eraseImages();
    }
    // Beside the screen a braille picture's cells (the overview, or the blanks a scroll
    // brought in) are written in the fewest bytes; the screen's own columns as they
    // always were.
    const int screenColumns = std::min(cols, layout.columns);
    const bool side = graphics && encoder_->drawsWithCharacters() && screenColumns < cols;
    for (int r = 0; r < ScreenModel::Rows; ++r)
      if (dirty[static_cast<std::size_t>(r)]) {
        emitCells(r * bh, (r + 1) * bh, body, 0, side ? screenColumns : cols);
        if (side) emitCellsTightly(r * bh, (r + 1) * bh, screenColumns, cols, body);
      }
    if (graphics) emitOverview(layout, wasFull, scrolledTerminal, body);
  }
  if (layout.fits && (wasFull || progress_ != composedProgress_)) {
    composeProgress(layout);
    emitCells(layout.rows, layout.rows + 1, body);
  }
  emitTitle(body);

  std::string out;
  if (!body.empty() || show != cursorShown_ ||
      (show && (row != cursorRow_ || column != cursorColumn_))) {
    // Synchronized output: terminals that know it show the frame at once, whole.
    out = "\x1b[?2026h";
    if (cursorShown_ || wasFull) out += "\x1b[?25l";
    out += body;
    if (show) {
      cursorTo(out, row + 1, column + 1);
      out += "\x1b[?25h";
    }
    out += "\x1b[?2026l";
  }
  cursorShown_ = show;
  cursorRow_ = row;
  cursorColumn_ = column;
  full_ = false;
  version_ = model.version();
  scrolls_ = model.scrolls();
  mode_ = model.mode();
  return out;
}

std::string Renderer::clearAndLeaveSequence() const {
  std::string out = shownImagesErase_;
  return out + "\x1b[0m\x1b[r\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
}

std::string Renderer::leaveSequence(const ScreenModel& model) const {
  std::string out = shownImagesErase_;
  out += "\x1b[0m\x1b[r\x1b[?25h\x1b[?7h";
  ScreenLayout layout = encoder_->layout(model.mode(), geometry_);
  if (!layout.fits) return out + "\x1b[H\x1b[2J";
  int last = layout.rows;
  if (model.mode() == ScreenMode::Text80) {
    last = 0;
    for (int r = ScreenModel::Rows; r >= 1 && last == 0; --r)
      if (model.rowText(r).find_first_not_of(' ') != std::string::npos) last = r;
  }
  if (last >= geometry_.rows) {
    cursorTo(out, geometry_.rows, 1);
    out += "\r\n";
  } else {
    cursorTo(out, last + 1, 1);
  }
  return out;
}

}  // namespace vivo
