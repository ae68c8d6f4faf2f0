// The overview: the whole picture at its true shape in the room a large terminal has
// beside or below the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/mini_terminal.h"
#include "platform/terminal/renderer.h"
#include "support/kitty_commands.h"
#include "tools/overview_expectation.h"

namespace vivo {
namespace {

using testing::MiniTerminal;

constexpr int PictureWidth = 640;
// 120 dots an inch across, 72 down.
constexpr double DotAspect = 120.0 / 72.0;

// A chart: white paper with thin dark lines and a dark border at the top left.
bool whiteAt(int x, int y) {
  return !(x % 37 == 5 || y % 29 == 3 || (x + 2 * y) % 101 == 0 || (x < 40 && y < 24));
}

using Paper = bool (*)(int x, int y);

std::string graphicsOfLine(int line, Paper white = whiteAt) {
  std::string bytes(PictureWidth, '\0');
  for (int x = 0; x < PictureWidth; ++x) {
    unsigned byte = 0xFF;
    for (int k = 0; k < 8; ++k)
      if (white(x, 8 * line + k)) byte &= ~(0x80u >> k);
    bytes[static_cast<std::size_t>(x)] = static_cast<char>(byte);
  }
  return bytes;
}

// Draws line `line` on the screen as the plotter does: band under band, the picture window
// scrolling once full.
void drawOnScreen(ScreenModel& model, int line, Paper white = whiteAt) {
  int band = line < 24 ? line : 23;
  if (line >= 24) model.scrollPictureWindow();
  for (int k = 0; k < 8; ++k)
    for (int x = 0; x < PictureWidth; ++x)
      if (white(x, 8 * line + k)) model.setDot(x, 8 * band + k);
}

// What a target dot of the overview shows, from the rule the overview documents: white
// only if every picture dot its interval touches across, and every dot row
// overviewDotRows gives down, is white.
bool expectedWhite(const OverviewPlacement& p, int tx, int ty, int dotRows) {
  DotRowSpan rows = overviewDotRows(p, ty, dotRows);
  if (rows.begin >= rows.end) return false;
  int x0 = tx * PictureWidth / p.width;
  int x1 = std::max(x0 + 1, ((tx + 1) * PictureWidth + p.width - 1) / p.width);
  for (int y = rows.begin; y < rows.end; ++y)
    for (int x = x0; x < x1; ++x)
      if (!whiteAt(x, y)) return false;
  return true;
}

bool brailleDot(char32_t glyph, int i, int j) {
  static constexpr unsigned bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  if (glyph < 0x2800 || glyph > 0x28FF) return false;
  return ((glyph - 0x2800) & bit[j][i]) != 0;
}

// The overview's dot (tx, ty) as the terminal shows it: 1 white, 0 dark, -1 nothing.
int shownDot(const MiniTerminal& t, const std::vector<int>& kitty, PictureStyle style,
             const TerminalGeometry& g, const OverviewPlacement& p, int tx, int ty) {
  if (style == PictureStyle::Braille) {
    char32_t c = t.glyph(p.row + ty / 4, p.column + tx / 2);
    if (c == U' ') return 0;
    if (c < 0x2800 || c > 0x28FF) return -1;
    return brailleDot(c, tx % 2, ty % 4) ? 1 : 0;
  }
  int x = p.column * g.cellWidth + tx;
  int y = p.row * g.cellHeight + ty;
  return style == PictureStyle::Sixel
             ? t.pixel(x, y)
             : kitty[static_cast<std::size_t>(y * g.columns * g.cellWidth + x)];
}

struct OverviewCase {
  const char* name;
  PictureStyle style;
  TerminalGeometry geometry;
  int lines;
  double cellAspect;     // how much taller than wide a dot of the style shows
  bool margins = false;  // the terminal has left and right margins
};

class OverviewShapes : public ::testing::TestWithParam<OverviewCase> {};

// Line after line, the terminal shows the whole picture so far in the overview, a dot of
// it as tall as wide as on paper, and ends showing what one full frame shows.
TEST_P(OverviewShapes, ShowTheWholePictureAtItsTrueShape) {
  const OverviewCase& c = GetParam();
  const TerminalGeometry& g = c.geometry;
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  Renderer renderer;
  renderer.setGeometry(g);
  renderer.setPictureStyle(c.style);
  renderer.setLeftRightMargins(c.margins);
  MiniTerminal term(g.columns, g.rows, g.cellWidth, g.cellHeight);
  renderer.beginPicture(PictureWidth, DotAspect);
  term.feed(renderer.frame(model, false));
  for (int line = 0; line < c.lines; ++line) {
    drawOnScreen(model, line);
    renderer.pictureLine(graphicsOfLine(line));
    term.feed(renderer.frame(model, false));
  }
  EXPECT_TRUE(term.unknown().empty()) << term.unknown().front().substr(0, 80);
  // A kitty terminal holds the screen's images, the overview's and its pieces, no more.
  if (c.style == PictureStyle::Kitty) {
    EXPECT_LE(term.kittyImages(), std::size_t{PictureTextRows + 1 + Renderer::OverviewMostPieces});
  }
  const OverviewPlacement& p = renderer.overviewPlacement();
  ASSERT_TRUE(p.shown);
  const int dotRows = 8 * c.lines;
  // The true shape: the height in target dots the picture takes is what its width and
  // the two aspects give, and it fits the area.
  double height = dotRows * p.rowsPerDotRow;
  EXPECT_NEAR(height, dotRows * DotAspect * p.width / (PictureWidth * c.cellAspect), 1e-6);
  int across = c.style == PictureStyle::Braille ? 2 : g.cellWidth;
  int down = c.style == PictureStyle::Braille ? 4 : g.cellHeight;
  EXPECT_LE(height, p.rows * down);
  // xterm shows no sixel image wider than 1,000 pixels (unless its user raised the limit).
  int widest = p.columns * across;
  if (c.style == PictureStyle::Sixel) widest = std::min(widest, 1000);
  EXPECT_LE(p.width, widest);
  EXPECT_TRUE(p.width > widest - across || height >= 0.7 * p.rows * down)
      << "the picture is smaller than it need be: " << p.width << " x " << height << " in "
      << p.columns << " x " << p.rows << " cells at " << p.row << "," << p.column;
  int wrong = 0;
  std::vector<int> kitty = term.kittyRaster();
  auto targetRows = static_cast<int>(std::floor(height));
  for (int ty = 0; ty < targetRows; ++ty)
    for (int tx = 0; tx < p.width; ++tx)
      if (shownDot(term, kitty, c.style, g, p, tx, ty) !=
          (expectedWhite(p, tx, ty, dotRows) ? 1 : 0))
        ++wrong;
  EXPECT_EQ(wrong, 0) << "of " << targetRows * p.width << " dots";
  // Below the picture's end nothing is painted: no dark band where it has yet to come.
  if (c.style != PictureStyle::Braille) {
    int painted = 0;
    auto below = static_cast<int>(std::ceil(height)) + 1;
    for (int ty = below; ty < std::min(p.rows * down, below + 3 * down); ++ty)
      for (int tx = 0; tx < p.width; ++tx)
        if (shownDot(term, kitty, c.style, g, p, tx, ty) != -1) ++painted;
    EXPECT_EQ(painted, 0) << "dots painted below the picture";
  }
  // The screen itself is what it always was: its picture rows unchanged by the overview.
  Renderer fresh;
  fresh.setGeometry(g);
  fresh.setPictureStyle(c.style);
  fresh.beginPicture(PictureWidth, DotAspect);
  for (int line = 0; line < c.lines; ++line) fresh.pictureLine(graphicsOfLine(line));
  MiniTerminal whole(g.columns, g.rows, g.cellWidth, g.cellHeight);
  whole.feed(fresh.frame(model, false));
  // (The overview itself may stand at another scale in a fresh renderer: it keeps its
  // scale while the picture fits.)
  auto inArea = [&](int row, int column) {
    return row >= p.row && row < p.row + p.rows && column >= p.column - 1 &&
           column < p.column + p.columns;
  };
  for (int r = 0; r < g.rows; ++r)
    for (int col = 0; col < g.columns; ++col)
      if (!inArea(r, col)) {
        ASSERT_EQ(term.glyph(r, col), whole.glyph(r, col)) << r << "," << col;
      }
  std::vector<int> wholeKitty = whole.kittyRaster();
  for (int y = 0; y < g.rows * g.cellHeight; ++y)
    for (int x = 0; x < g.columns * g.cellWidth; ++x) {
      if (inArea(y / g.cellHeight, x / g.cellWidth)) continue;
      auto i = static_cast<std::size_t>(y * g.columns * g.cellWidth + x);
      ASSERT_EQ(term.pixel(x, y), whole.pixel(x, y)) << "pixel " << x << "," << y;
      ASSERT_EQ(kitty[i], wholeKitty[i]) << "pixel " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, OverviewShapes,
    ::testing::Values(
        // tmux at 200 x 60 tells no cell size: a braille dot is taken as square.
        OverviewCase{"braille_200x60", PictureStyle::Braille, {200, 60, 0, 0}, 40, 1.0},
        OverviewCase{"braille_200x60_long", PictureStyle::Braille, {200, 60, 0, 0}, 130, 1.0},
        OverviewCase{"braille_cells_9x18", PictureStyle::Braille, {200, 60, 9, 18}, 60, 1.0},
        OverviewCase{
            "braille_200x60_margins", PictureStyle::Braille, {200, 60, 0, 0}, 130, 1.0, true},
        // Windows of 1400 x 900 pixels.
        OverviewCase{"sixel_1400x900", PictureStyle::Sixel, {140, 45, 10, 20}, 60, 1.0},
        OverviewCase{"sixel_1400x900_long", PictureStyle::Sixel, {140, 45, 10, 20}, 200, 1.0},
        // A short picture as wide as xterm shows sixel images in a window of 1400 pixels.
        OverviewCase{"sixel_1400x896_short", PictureStyle::Sixel, {175, 56, 8, 16}, 20, 1.0},
        OverviewCase{"kitty_1400x900", PictureStyle::Kitty, {140, 45, 10, 20}, 60, 1.0},
        OverviewCase{"kitty_1400x900_long", PictureStyle::Kitty, {140, 45, 10, 20}, 200, 1.0},
        // Hundreds of lines at one scale: the pieces reach their most and the overview is
        // drawn as one image again.
        OverviewCase{"kitty_1400x900_pieces", PictureStyle::Kitty, {140, 45, 10, 20}, 640, 1.0}),
    [](const ::testing::TestParamInfo<OverviewCase>& param) { return param.param.name; });

struct LineCase {
  TerminalGeometry geometry;
  int lines;  // lines before the one measured
};

// Draws `c.lines` lines, then one more into a fresh terminal: the overview's pixels that
// frame paints must be the target rows from the first one whose dots reach into the new
// line (the picture's end cut it short before) to the picture's end, as the rule samples
// them, and nothing else.
void expectLinePaintsOnlyItsRows(PictureStyle style, const LineCase& c) {
  const TerminalGeometry& g = c.geometry;
  SCOPED_TRACE(std::to_string(g.columns) + " x " + std::to_string(g.rows) + ", line " +
               std::to_string(c.lines));
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  Renderer renderer;
  renderer.setGeometry(g);
  renderer.setPictureStyle(style);
  renderer.beginPicture(PictureWidth, DotAspect);
  renderer.frame(model, false);
  for (int line = 0; line < c.lines; ++line) {
    drawOnScreen(model, line);
    renderer.pictureLine(graphicsOfLine(line));
    renderer.frame(model, false);
  }
  const OverviewPlacement before = renderer.overviewPlacement();
  drawOnScreen(model, c.lines);
  renderer.pictureLine(graphicsOfLine(c.lines));
  // The frame alone, in a terminal that shows nothing yet: what it paints is what it sends.
  MiniTerminal term(g.columns, g.rows, g.cellWidth, g.cellHeight);
  const std::string frame = renderer.frame(model, false);
  term.feed(frame);
  EXPECT_TRUE(term.unknown().empty()) << term.unknown().front();
  if (style == PictureStyle::Kitty) {
    // One image of the overview's, whatever cell rows the line touches.
    int images = 0;
    for (const testing::KittyCommand& command : testing::kittyCommands(frame))
      if (command.keys.count("a") && command.keys.at("a") == "T" &&
          std::stoll(command.keys.at("i")) >= Renderer::OverviewFirstImageId)
        ++images;
    EXPECT_EQ(images, 1);
  }
  const OverviewPlacement& p = renderer.overviewPlacement();
  ASSERT_TRUE(p.shown);
  ASSERT_EQ(p.width, before.width) << "the picture was scaled anew: choose another line";
  const std::vector<int> kitty = term.kittyRaster();
  auto shown = [&](int tx, int ty) {
    int x = p.column * g.cellWidth + tx, y = p.row * g.cellHeight + ty;
    return style == PictureStyle::Sixel
               ? term.pixel(x, y)
               : kitty[static_cast<std::size_t>(y * g.columns * g.cellWidth + x)];
  };
  const int oldRows = 8 * c.lines;
  int firstChanged = 0;
  while (overviewDotRows(p, firstChanged, 1 << 30).end <= oldRows) ++firstChanged;
  auto endRow = static_cast<int>(std::ceil(8 * (c.lines + 1) * p.rowsPerDotRow - 1e-9));
  int paintedAbove = 0, paintedRows = 0;
  for (int ty = 0; ty < p.rows * g.cellHeight; ++ty) {
    bool painted = false;
    for (int tx = 0; tx < p.width && !painted; ++tx) painted = shown(tx, ty) != -1;
    if (!painted) continue;
    ++paintedRows;
    if (ty < firstChanged || ty >= endRow) ++paintedAbove;
    // What is painted is the picture as the rule samples it.
    for (int tx = 0; tx < p.width; ++tx)
      ASSERT_EQ(shown(tx, ty), expectedWhite(p, tx, ty, 8 * (c.lines + 1)) ? 1 : 0)
          << tx << "," << ty;
  }
  EXPECT_EQ(paintedAbove, 0) << "rows painted outside " << firstChanged << ".." << endRow;
  EXPECT_EQ(paintedRows, endRow - firstChanged);
}

// A sixel overview grows by the rows a line changes: the image a new line brings paints
// nothing above the first target row whose dots reach into that line (the picture's end
// cut it short before), so that a line costs a few pixel rows, not the bands or cell rows
// around them.
TEST(Overview, SixelLinePaintsOnlyTheRowsItChanges) {
  const LineCase cases[] = {{{140, 45, 10, 20}, 60},
                            {{140, 45, 10, 20}, 137},
                            {{175, 56, 8, 16}, 90},
                            {{120, 40, 9, 18}, 45}};
  for (const LineCase& c : cases) expectLinePaintsOnlyItsRows(PictureStyle::Sixel, c);
}

// So does a kitty overview, with one image a line (a piece at its pixel row, above the
// overview's image and the pieces before it), not the images of the cell rows it touches:
// a line inside a cell row, one that ends a cell row and begins the next, one at the top
// of a cell row, and a line that comes after dozens of pieces.
TEST(Overview, KittyLinePaintsOnlyTheRowsItChanges) {
  const LineCase cases[] = {{{140, 45, 10, 20}, 60},  {{140, 45, 10, 20}, 137},
                            {{140, 45, 10, 20}, 215}, {{175, 56, 8, 16}, 90},
                            {{120, 40, 9, 18}, 45},   {{155, 45, 9, 20}, 100}};
  for (const LineCase& c : cases) expectLinePaintsOnlyItsRows(PictureStyle::Kitty, c);
}

// In a terminal with left and right margins the picture window scrolls in the screen's
// columns alone: a braille overview beside it is not written again, a line's frame writes
// only the overview's rows that line changes.
TEST(Overview, BrailleBesideStaysPutWhereTheTerminalHasMargins) {
  const TerminalGeometry g{200, 60, 0, 0};
  for (int lines : {40, 97}) {
    SCOPED_TRACE("line " + std::to_string(lines));
    ScreenModel model;
    model.setMode(ScreenMode::Graphics640);
    Renderer renderer;
    renderer.setGeometry(g);
    renderer.setLeftRightMargins(true);
    renderer.beginPicture(PictureWidth, DotAspect);
    renderer.frame(model, false);
    for (int line = 0; line < lines; ++line) {
      drawOnScreen(model, line);
      renderer.pictureLine(graphicsOfLine(line));
      renderer.frame(model, false);
    }
    const OverviewPlacement before = renderer.overviewPlacement();
    drawOnScreen(model, lines);
    renderer.pictureLine(graphicsOfLine(lines));
    MiniTerminal term(g.columns, g.rows);
    term.feed(renderer.frame(model, false));
    const OverviewPlacement& p = renderer.overviewPlacement();
    ASSERT_TRUE(p.shown);
    ASSERT_GT(p.column, 80);
    ASSERT_EQ(p.width, before.width) << "the picture was scaled anew: choose another line";
    int firstChanged = 0;
    while (overviewDotRows(p, firstChanged, 1 << 30).end <= 8 * lines) ++firstChanged;
    auto endRow = static_cast<int>(std::ceil(8 * (lines + 1) * p.rowsPerDotRow - 1e-9));
    for (int r = 0; r < g.rows; ++r)
      for (int col = 160; col < g.columns; ++col) {
        bool lineRow = r >= p.row + firstChanged / 4 && r < p.row + (endRow + 3) / 4;
        if (!lineRow) {
          EXPECT_EQ(term.glyph(r, col), U' ') << "written: " << r << "," << col;
        }
      }
  }
}

// The chart with specks of noise, so that the overview's cell rows differ from those two
// rows below them in sparse, scattered cells (each scroll leaves gaps of every length).
bool speckledAt(int x, int y) {
  return whiteAt(x, y) && (x * 7 + y * 13) % 389 != 0 && (x * 3 + y * 5) % 211 != 0;
}

// Where the terminal has no left and right margins, the scroll of the picture window moves
// the braille overview beside it and the frame puts back what moved, in the fewest bytes
// (line feeds, moves along the row, erasing a row's end). After every frame the terminal
// shows cell for cell, and background for background, what a terminal with margins shows,
// whose overview never moves (the two renderers place and scale the overview alike); at the
// end the screen's own columns equal one full frame of the screen.
TEST(Overview, BrailleBesideIsPutBackExactlyWhereTheTerminalHasNoMargins) {
  struct Case {
    TerminalGeometry geometry;
    int lines;
    int linesPerFrame;
    Paper paper;
    int ahead = 0;  // lines the overview has before the first frame (a picture shown again)
  };
  const Case cases[] = {
      {{200, 60, 0, 0}, 140, 1, speckledAt},
      {{200, 60, 0, 0}, 140, 3, whiteAt},
      {{200, 60, 0, 0}, 40, 1, speckledAt, 200},
      // The overview reaching the terminal's last column, and a narrow one.
      {{239, 62, 0, 0}, 100, 1, speckledAt},
      {{185, 58, 0, 0}, 90, 2, speckledAt},
  };
  for (const Case& c : cases) {
    const TerminalGeometry& g = c.geometry;
    SCOPED_TRACE(std::to_string(g.columns) + " x " + std::to_string(g.rows) + ", " +
                 std::to_string(c.linesPerFrame) + " lines a frame, " + std::to_string(c.ahead) +
                 " ahead");
    ScreenModel model;
    model.setMode(ScreenMode::Graphics640);
    Renderer plain, margins;
    MiniTerminal plainTerm(g.columns, g.rows), marginsTerm(g.columns, g.rows);
    for (Renderer* r : {&plain, &margins}) {
      r->setGeometry(g);
      r->setLeftRightMargins(r == &margins);
      r->beginPicture(PictureWidth, DotAspect);
      for (int line = 0; line < c.ahead; ++line) r->pictureLine(graphicsOfLine(line, c.paper));
    }
    // The program before left a scroll region of its own, which the first scroll resets:
    // line feeds before it would scroll.
    plainTerm.feed("\x1b[3;30r");
    plainTerm.feed(plain.frame(model, false));
    marginsTerm.feed(margins.frame(model, false));
    bool beside = false;
    for (int line = 0; line < c.lines;) {
      for (int k = 0; k < c.linesPerFrame && line < c.lines; ++k, ++line) {
        drawOnScreen(model, line, c.paper);
        plain.pictureLine(graphicsOfLine(c.ahead + line, c.paper));
        margins.pictureLine(graphicsOfLine(c.ahead + line, c.paper));
      }
      plainTerm.feed(plain.frame(model, false));
      marginsTerm.feed(margins.frame(model, false));
      const OverviewPlacement& p = plain.overviewPlacement();
      ASSERT_TRUE(p.shown);
      beside = beside || (p.column >= 160 && p.row < 48);
      for (int r = 0; r < g.rows; ++r) {
        ASSERT_EQ(plainTerm.rowText(r), marginsTerm.rowText(r))
            << "row " << r << " after line " << line;
        for (int col = 0; col < g.columns; ++col)
          ASSERT_EQ(plainTerm.background(r, col), marginsTerm.background(r, col))
              << "background of " << r << "," << col << " after line " << line;
      }
    }
    EXPECT_TRUE(beside) << "the overview never lay beside the picture window";
    EXPECT_TRUE(plainTerm.unknown().empty()) << plainTerm.unknown().front();
    Renderer fresh;
    fresh.setGeometry(g);
    MiniTerminal whole(g.columns, g.rows);
    whole.feed(fresh.frame(model, false));
    for (int r = 0; r < g.rows; ++r)
      for (int col = 0; col < 160; ++col)
        ASSERT_EQ(plainTerm.glyph(r, col), whole.glyph(r, col)) << r << "," << col;
  }
}

// However many lines each frame brings, the renderer leaves one of the placements the
// end-to-end tests expect (tools/overview_expectation.h), and shows its dots exactly; an
// image overview paints nothing in the rows below the expected height.
TEST(Overview, FramesOfAnyLinesLeaveAnExpectedOverview) {
  struct Case {
    const char* name;
    PictureStyle style;
    TerminalGeometry geometry;
    int lines;
    int linesPerFrame;
  };
  // tmux of 200 x 60 (cells of 16 x 32 pixels, as tmux tells them), xterm and kitty
  // windows of 1400 x 900 pixels. 18 lines at once in braille take 64 dots across and
  // 24 target rows exactly: no row more.
  const Case cases[] = {
      {"braille, a line a frame", PictureStyle::Braille, {200, 60, 16, 32}, 30, 1},
      {"braille, 18 lines in one frame", PictureStyle::Braille, {200, 60, 16, 32}, 18, 18},
      {"braille, 7 lines a frame", PictureStyle::Braille, {200, 60, 16, 32}, 100, 7},
      {"sixel, a line a frame", PictureStyle::Sixel, {175, 56, 8, 16}, 40, 1},
      {"sixel, 20 lines in one frame", PictureStyle::Sixel, {175, 56, 8, 16}, 20, 20},
      {"sixel, 9 lines a frame", PictureStyle::Sixel, {175, 56, 8, 16}, 100, 9},
      {"kitty, 3 lines a frame", PictureStyle::Kitty, {155, 45, 9, 20}, 60, 3},
      {"kitty, 60 lines in one frame", PictureStyle::Kitty, {155, 45, 9, 20}, 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalGeometry& g = c.geometry;
    ScreenModel model;
    model.setMode(ScreenMode::Graphics640);
    Renderer renderer;
    renderer.setGeometry(g);
    renderer.setPictureStyle(c.style);
    MiniTerminal term(g.columns, g.rows, g.cellWidth, g.cellHeight);
    renderer.beginPicture(PictureWidth, DotAspect);
    term.feed(renderer.frame(model, false));
    std::vector<std::string> lines;
    for (int line = 0; line < c.lines; ++line) {
      drawOnScreen(model, line);
      lines.push_back(graphicsOfLine(line));
      renderer.pictureLine(lines.back());
      if ((line + 1) % c.linesPerFrame == 0 || line + 1 == c.lines)
        term.feed(renderer.frame(model, false));
    }
    const OverviewPlacement& p = renderer.overviewPlacement();
    ASSERT_TRUE(p.shown);
    std::vector<ExpectedOverview> expected =
        expectedOverviews(c.style, g, PictureWidth, DotAspect, lines);
    auto same = [&](const ExpectedOverview& e) {
      return e.placement.sameArea(p) && e.placement.width == p.width;
    };
    auto it = std::find_if(expected.begin(), expected.end(), same);
    ASSERT_NE(it, expected.end()) << "a placement of " << p.width << " dots across at " << p.row
                                  << "," << p.column << " that no sequence of frames leaves";
    std::vector<int> kitty = term.kittyRaster();
    int wrong = 0;
    for (int ty = 0; ty < it->height; ++ty)
      for (int tx = 0; tx < p.width; ++tx)
        if (shownDot(term, kitty, c.style, g, p, tx, ty) !=
            it->white[static_cast<std::size_t>(ty * p.width + tx)])
          ++wrong;
    EXPECT_EQ(wrong, 0) << "of " << it->height * p.width << " dots";
    if (c.style != PictureStyle::Braille) {
      int painted = 0;
      CellDots cell = overviewCellDots(c.style, g);
      // The rest of the cell row the picture ends in shows no picture dot either.
      int endOfCell = (it->height + cell.down - 1) / cell.down * cell.down;
      for (int ty = it->height; ty < std::min(p.rows * cell.down, endOfCell + cell.down); ++ty)
        for (int tx = 0; tx < p.width; ++tx)
          if (shownDot(term, kitty, c.style, g, p, tx, ty) != -1) ++painted;
      EXPECT_EQ(painted, 0) << "dots painted below the expected height of " << it->height;
    }
  }
}

// A terminal of exactly 80 x 25 has no room for an overview: the frames are byte for byte
// those of a renderer that never heard of the picture.
TEST(Overview, EightyByTwentyFiveFramesAreUnchanged) {
  struct Case {
    PictureStyle style;
    TerminalGeometry geometry;
  };
  const Case cases[] = {{PictureStyle::Braille, {80, 25, 0, 0}},
                        {PictureStyle::Sixel, {80, 25, 10, 20}},
                        {PictureStyle::Kitty, {80, 25, 10, 20}}};
  for (const Case& c : cases) {
    ScreenModel model;
    Renderer plain, told;
    for (Renderer* r : {&plain, &told}) {
      r->setGeometry(c.geometry);
      r->setPictureStyle(c.style);
    }
    model.setMode(ScreenMode::Graphics640);
    told.beginPicture(PictureWidth, DotAspect);
    ASSERT_EQ(plain.frame(model, false), told.frame(model, false));
    for (int line = 0; line < 40; ++line) {
      drawOnScreen(model, line);
      told.pictureLine(graphicsOfLine(line));
      ASSERT_EQ(plain.frame(model, false), told.frame(model, false)) << "line " << line;
    }
    EXPECT_FALSE(told.overviewPlacement().shown);
  }
}

// Text mode shows no overview, and a new picture starts it again.
TEST(Overview, GoesWithTheGraphicsScreenAndStartsAgainWithANewPicture) {
  TerminalGeometry g{200, 60, 0, 0};
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  Renderer renderer;
  renderer.setGeometry(g);
  MiniTerminal term(g.columns, g.rows);
  renderer.beginPicture(PictureWidth, DotAspect);
  for (int line = 0; line < 10; ++line) renderer.pictureLine(graphicsOfLine(line));
  term.feed(renderer.frame(model, false));
  OverviewPlacement p = renderer.overviewPlacement();
  ASSERT_TRUE(p.shown);
  EXPECT_NE(term.rowText(p.row + 3).find("\u28FF"), std::string::npos);
  model.setMode(ScreenMode::Text80);
  term.feed(renderer.frame(model, false));
  for (int r = 0; r < g.rows; ++r)
    EXPECT_EQ(term.rowText(r).find_first_not_of(' ', 80), std::string::npos) << r;
  model.setMode(ScreenMode::Graphics640);
  renderer.beginPicture(PictureWidth, DotAspect);
  term.feed(renderer.frame(model, false));
  for (int r = 0; r < g.rows; ++r)
    EXPECT_EQ(term.rowText(r).find_first_not_of(' ', 160), std::string::npos) << r;
}

// The picture keeps each line's dots as they came, bit for bit, whatever its width (whole
// groups of eight columns or not) and however many bytes the line has: the columns the
// line does not reach and the bits past the picture's width stay dark (0). The lines are
// packed when the dots are asked for, so the dots are asked once at the end and after
// every line, which packs each line on its own behind lines packed before.
void expectDotsOfLines(const OverviewPicture& picture, int width,
                       const std::vector<std::string>& lines) {
  PackedDots dots = picture.dots();
  ASSERT_EQ(dots.height, 8 * static_cast<int>(lines.size()));
  ASSERT_EQ(dots.stride, static_cast<std::size_t>((width + 7) / 8));
  for (int y = 0; y < dots.height; ++y)
    for (int x = 0; x < static_cast<int>(dots.stride) * 8; ++x) {
      const std::string& line = lines[static_cast<std::size_t>(y / 8)];
      bool white =
          x < width && x < static_cast<int>(line.size()) &&
          (static_cast<unsigned char>(line[static_cast<std::size_t>(x)]) & (0x80u >> (y % 8))) == 0;
      bool kept =
          (dots.rows[static_cast<std::size_t>(y) * dots.stride + static_cast<std::size_t>(x / 8)] &
           (0x80 >> (x % 8))) != 0;
      ASSERT_EQ(kept, white) << width << " dots, " << line.size() << " bytes: dot " << x << ", "
                             << y;
    }
}

TEST(OverviewPicture, KeepsEveryDotOfEachLine) {
  struct Case {
    int width;
    int lineBytes;
  };
  for (bool askedAfterEachLine : {false, true})
    for (Case c : {Case{640, 640}, Case{1728, 1728}, Case{13, 13}, Case{7, 7}, Case{61, 40},
                   Case{64, 70}, Case{100, 3}}) {
      SCOPED_TRACE(askedAfterEachLine ? "asked after each line" : "asked at the end");
      OverviewPicture picture;
      picture.begin(c.width, 1.0);
      std::vector<std::string> lines;
      std::uint32_t seed = static_cast<std::uint32_t>(c.width);
      for (int line = 0; line < 3; ++line) {
        // The lines differ in length too, so that a line's end is its own.
        std::string bytes(static_cast<std::size_t>(c.lineBytes - line), '\0');
        for (char& b : bytes) {
          seed = seed * 1664525u + 1013904223u;
          b = static_cast<char>(seed >> 24);
        }
        lines.push_back(bytes);
        picture.addLine(bytes);
        if (askedAfterEachLine) expectDotsOfLines(picture, c.width, lines);
      }
      expectDotsOfLines(picture, c.width, lines);
    }
}

}  // namespace
}  // namespace vivo
