#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "platform/mini_terminal.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/kitty_encoder.h"

namespace vivo {
namespace {

using testing::MiniTerminal;

// A picture like a fax chart: white paper with thin dark lines and some speckle, drawn
// into the picture window (dot rows 0..191) as the plotter would.
void drawChart(ScreenModel& m, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < m.dotColumns(); ++x) {
      bool line = x % 37 == 5 || y % 29 == 3 || (x + 2 * y) % 101 == 0;
      bool speck = random() % 53 == 0;
      if (!line && !speck) m.setDot(x, y);
    }
}

bool brailleDot(char32_t glyph, int i, int j) {
  static constexpr unsigned bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  if (glyph < 0x2800 || glyph > 0x28FF) return false;
  return ((glyph - 0x2800) & bit[j][i]) != 0;
}

struct ExactCase {
  ScreenMode mode;
  int columns;
  int rows;
  int dotsPerBrailleDot;  // 1: dot-exact; 2: each dot drawn as two braille dots across
};

class BrailleExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(BrailleExact, ShowsEveryDotOfThePlane) {
  const ExactCase& c = GetParam();
  ScreenModel model;
  model.setMode(c.mode);
  drawChart(model, 7);
  Renderer renderer;
  renderer.setGeometry({c.columns, c.rows, 0, 0});
  MiniTerminal term(c.columns, c.rows);
  term.feed(renderer.frame(model, false));
  ASSERT_TRUE(term.unknown().empty());
  int mismatches = 0;
  int across = c.dotsPerBrailleDot;
  for (int y = 0; y < 200; ++y)
    for (int bx = 0; bx < 2 * c.columns && bx / across < model.dotColumns(); ++bx) {
      bool shown = brailleDot(term.glyph(y / 4, bx / 2), bx % 2, y % 4);
      if (shown != model.dot(bx / across, y)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BrailleExact,
                         ::testing::Values(ExactCase{ScreenMode::Graphics640, 320, 50, 1},
                                           ExactCase{ScreenMode::Graphics640, 400, 60, 1},
                                           ExactCase{ScreenMode::Graphics320, 160, 50, 1},
                                           ExactCase{ScreenMode::Graphics320, 320, 50, 2}));

struct LineCase {
  int columns;
  int rows;
  bool vertical;
  int at;  // the dot column or row of the line
};

class ThinLines : public ::testing::TestWithParam<LineCase> {};

// Scaled down, a dark line one dot wide on white paper must stay visible, and paper that
// holds no line must stay white.
TEST_P(ThinLines, SurviveScalingDown) {
  const LineCase& c = GetParam();
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 640; ++x)
      if ((c.vertical ? x : y) != c.at) model.setDot(x, y);
  Renderer renderer;
  renderer.setGeometry({c.columns, c.rows, 0, 0});
  MiniTerminal term(c.columns, c.rows);
  term.feed(renderer.frame(model, false));
  ScreenLayout layout = layoutFor(model.mode(), PictureStyle::Braille, renderer.geometry());
  int width = 2 * layout.columns, height = 4 * layout.rows;
  // The braille dots of the picture window: those covering the line are dark, the rest white.
  for (int by = 0; by < height * 192 / 200; ++by)
    for (int bx = 0; bx < width; ++bx) {
      int x0 = bx * 640 / width, x1 = ((bx + 1) * 640 + width - 1) / width;
      int y0 = by * 200 / height, y1 = ((by + 1) * 200 + height - 1) / height;
      bool coversLine = c.vertical ? (c.at >= x0 && c.at < x1) : (c.at >= y0 && c.at < y1);
      bool white = brailleDot(term.glyph(by / 4, bx / 2), bx % 2, by % 4);
      ASSERT_EQ(white, !coversLine) << "braille dot " << bx << "," << by;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThinLines,
                         ::testing::Values(LineCase{80, 25, true, 333},
                                           LineCase{80, 25, false, 101}, LineCase{80, 25, true, 0},
                                           LineCase{80, 25, false, 190},
                                           LineCase{120, 40, true, 77},
                                           LineCase{120, 40, false, 55},
                                           LineCase{200, 30, false, 13}));

struct SixelCase {
  ScreenMode mode;
  int cellWidth;
  int cellHeight;
};

class SixelPicture : public ::testing::TestWithParam<SixelCase> {};

TEST_P(SixelPicture, DecodesBackToThePlane) {
  const SixelCase& c = GetParam();
  ScreenModel model;
  model.setMode(c.mode);
  drawChart(model, 11);
  Renderer renderer;
  renderer.setGeometry({80, 25, c.cellWidth, c.cellHeight});
  renderer.setPictureStyle(PictureStyle::Sixel);
  MiniTerminal term(80, 25, c.cellWidth, c.cellHeight);
  term.feed(renderer.frame(model, false));
  ASSERT_TRUE(term.unknown().empty());
  int width = 80 * c.cellWidth, height = 24 * c.cellHeight;
  int mismatches = 0;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      // Each pixel shows every dot it covers: white only when all of them are white.
      int x0 = px * model.dotColumns() / width;
      int x1 = std::max(x0 + 1, ((px + 1) * model.dotColumns() + width - 1) / width);
      int y0 = py * 192 / height, y1 = std::max(y0 + 1, ((py + 1) * 192 + height - 1) / height);
      bool white = true;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) white = white && model.dot(x, y);
      if (term.pixel(px, py) != (white ? 1 : 0)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  // Nothing is drawn into the status bar row.
  for (int px = 0; px < width; ++px) EXPECT_EQ(term.pixel(px, height), -1);
}

INSTANTIATE_TEST_SUITE_P(CellSizes, SixelPicture,
                         ::testing::Values(SixelCase{ScreenMode::Graphics640, 8, 8},
                                           SixelCase{ScreenMode::Graphics640, 10, 20},
                                           SixelCase{ScreenMode::Graphics640, 7, 17},
                                           SixelCase{ScreenMode::Graphics320, 8, 8},
                                           SixelCase{ScreenMode::Graphics320, 9, 18}));

TEST(SixelPicture, DotExactAtEightByEightCells) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 3);
  Renderer renderer;
  renderer.setGeometry({80, 25, 8, 8});
  renderer.setPictureStyle(PictureStyle::Sixel);
  MiniTerminal term(80, 25, 8, 8);
  term.feed(renderer.frame(model, false));
  int mismatches = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 640; ++x) mismatches += term.pixel(x, y) != (model.dot(x, y) ? 1 : 0);
  EXPECT_EQ(mismatches, 0);
}

class KittyPicture : public ::testing::TestWithParam<SixelCase> {};

// The source dots [first, end) that kitty pixel t of `targets` shows of `sources`: when
// enlarging the one the pixel's centre lies in, when shrinking every one it touches.
std::pair<int, int> kittySpan(int t, int targets, int sources) {
  if (targets >= sources) {
    int dot = (2 * t + 1) * sources / (2 * targets);
    return {dot, dot + 1};
  }
  int first = t * sources / targets;
  return {first, std::max(first + 1, ((t + 1) * sources + targets - 1) / targets)};
}

// The kitty images are sampled to the cell area's own pixels, so that the terminal has
// nothing to scale; where they shrink the dots, as the sixel image is (a pixel is white
// only when every dot it touches is), and where they enlarge them, each pixel shows the
// dot it lies in.
TEST_P(KittyPicture, DecodesBackToThePlane) {
  const SixelCase& c = GetParam();
  ScreenModel model;
  model.setMode(c.mode);
  drawChart(model, 13);
  model.locate(25, 1);
  model.write(std::string(80, '\xdb'), false);
  Renderer renderer;
  renderer.setGeometry({80, 25, c.cellWidth, c.cellHeight});
  renderer.setPictureStyle(PictureStyle::Kitty);
  MiniTerminal term(80, 25, c.cellWidth, c.cellHeight);
  term.feed(renderer.frame(model, false));
  ASSERT_TRUE(term.unknown().empty()) << term.unknown().front();
  int width = 80 * c.cellWidth, height = 24 * c.cellHeight;
  int mismatches = 0;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      auto [x0, x1] = kittySpan(px, width, model.dotColumns());
      // Each image is one text row: 8 dot rows onto the cell height.
      auto [y0, y1] = kittySpan(py % c.cellHeight, c.cellHeight, 8);
      bool white = true;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) white = white && model.dot(x, py / c.cellHeight * 8 + y);
      if (term.kittyPixel(px, py) != (white ? 1 : 0)) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  // One image a picture row, none over the status bar, which is text.
  EXPECT_EQ(term.kittyImages(), 24u);
  for (int px = 0; px < width; ++px) EXPECT_EQ(term.kittyPixel(px, height), -1);
  std::string bar;
  for (int i = 0; i < 80; ++i) bar += "\u2588";
  EXPECT_EQ(term.rowText(24), bar);
}

INSTANTIATE_TEST_SUITE_P(CellSizes, KittyPicture,
                         ::testing::Values(SixelCase{ScreenMode::Graphics640, 8, 8},
                                           SixelCase{ScreenMode::Graphics640, 10, 20},
                                           SixelCase{ScreenMode::Graphics640, 7, 17},
                                           SixelCase{ScreenMode::Graphics320, 9, 18}));

struct DotCentreCase {
  ScreenMode mode;
  int cellWidth;
  int cellHeight;
};

class KittyDotCentres : public ::testing::TestWithParam<DotCentreCase> {};

// At any cell size of 8 pixels or more the images enlarge the dots, and the pixel at the
// centre of every dot of the picture window shows that dot (a screenshot of a real kitty
// is checked the same way).
TEST_P(KittyDotCentres, ShowTheirOwnDot) {
  const DotCentreCase& c = GetParam();
  ScreenModel model;
  model.setMode(c.mode);
  drawChart(model, 17);
  Renderer renderer;
  renderer.setGeometry({80, 25, c.cellWidth, c.cellHeight});
  renderer.setPictureStyle(PictureStyle::Kitty);
  MiniTerminal term(80, 25, c.cellWidth, c.cellHeight);
  term.feed(renderer.frame(model, false));
  ASSERT_TRUE(term.unknown().empty());
  const int width = 80 * c.cellWidth, height = 24 * c.cellHeight, dots = model.dotColumns();
  int differ = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < dots; ++x) {
      int px = (2 * x + 1) * width / (2 * dots), py = (2 * y + 1) * height / (2 * 192);
      differ += term.kittyPixel(px, py) != (model.dot(x, y) ? 1 : 0);
    }
  double fraction = static_cast<double>(differ) / (192.0 * dots);
  RecordProperty("differing_dot_centres", differ);
  std::cout << c.cellWidth << " x " << c.cellHeight << " pixel cells, " << dots
            << " dots a row: " << differ << " of " << 192 * dots << " dot centres differ ("
            << 100 * fraction << "%)\n";
  EXPECT_LE(fraction, 0.005);
}

INSTANTIATE_TEST_SUITE_P(CellSizes, KittyDotCentres,
                         ::testing::Values(DotCentreCase{ScreenMode::Graphics640, 8, 8},
                                           DotCentreCase{ScreenMode::Graphics640, 8, 16},
                                           DotCentreCase{ScreenMode::Graphics640, 9, 18},
                                           DotCentreCase{ScreenMode::Graphics640, 9, 19},
                                           DotCentreCase{ScreenMode::Graphics640, 10, 20},
                                           DotCentreCase{ScreenMode::Graphics640, 10, 22},
                                           DotCentreCase{ScreenMode::Graphics640, 11, 23},
                                           DotCentreCase{ScreenMode::Graphics640, 12, 25},
                                           DotCentreCase{ScreenMode::Graphics640, 13, 27},
                                           DotCentreCase{ScreenMode::Graphics640, 17, 35},
                                           DotCentreCase{ScreenMode::Graphics320, 8, 16},
                                           DotCentreCase{ScreenMode::Graphics320, 10, 22}));

// What a fresh terminal shows after one full frame of `model`.
MiniTerminal freshView(const ScreenModel& model, const TerminalGeometry& g, PictureStyle style) {
  Renderer r;
  r.setGeometry(g);
  r.setPictureStyle(style);
  MiniTerminal term(g.columns, g.rows, g.cellWidth, g.cellHeight);
  term.feed(r.frame(model, false));
  return term;
}

// A row as the user sees it: an empty braille cell (dark paper) looks like a blank.
std::string seenRow(const MiniTerminal& t, int row) {
  std::string text = t.rowText(row);
  const std::string emptyBraille = "\u2800";
  for (std::size_t at = text.find(emptyBraille); at != std::string::npos;
       at = text.find(emptyBraille, at + 1))
    text.replace(at, emptyBraille.size(), " ");
  return text;
}

void expectSameView(const MiniTerminal& a, const MiniTerminal& b, const TerminalGeometry& g,
                    const std::string& when) {
  for (int r = 0; r < g.rows; ++r) ASSERT_EQ(seenRow(a, r), seenRow(b, r)) << when << ", row " << r;
  for (int y = 0; y < g.rows * g.cellHeight; ++y)
    for (int x = 0; x < g.columns * g.cellWidth; ++x)
      ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << when << ", pixel " << x << "," << y;
  std::vector<int> ka = a.kittyRaster(), kb = b.kittyRaster();
  for (std::size_t i = 0; i < ka.size(); ++i)
    ASSERT_EQ(ka[i], kb[i]) << when << ", kitty pixel " << i % (g.columns * g.cellWidth) << ","
                            << i / (g.columns * g.cellWidth);
  std::vector<bool> ca = a.kittyCoverRaster(), cb = b.kittyCoverRaster();
  for (std::size_t i = 0; i < ca.size(); ++i)
    ASSERT_EQ(ca[i], cb[i]) << when << ", text under kitty pixel " << i % (g.columns * g.cellWidth)
                            << "," << i / (g.columns * g.cellWidth);
}

struct UpdateCase {
  TerminalGeometry geometry;
  PictureStyle style;
};

class IncrementalFrames : public ::testing::TestWithParam<UpdateCase> {};

// Frame after frame, only changes are sent; the terminal must still end up showing
// exactly what one full frame of the same screen shows.
TEST_P(IncrementalFrames, ShowWhatAFullFrameShows) {
  const UpdateCase& c = GetParam();
  ScreenModel model;
  Renderer renderer;
  renderer.setGeometry(c.geometry);
  renderer.setPictureStyle(c.style);
  MiniTerminal term(c.geometry.columns, c.geometry.rows, c.geometry.cellWidth,
                    c.geometry.cellHeight);
  std::mt19937 random(5);
  auto step = [&](const std::string& what) {
    term.feed(renderer.frame(model, false));
    ASSERT_TRUE(term.unknown().empty()) << what;
    expectSameView(term, freshView(model, c.geometry, c.style), c.geometry, what);
  };
  model.locate(3, 10);
  model.write("MAIN MENU \xdb\xdb", true);
  step("text");
  model.setMode(ScreenMode::Graphics640);
  model.locate(25, 1);
  model.write(std::string(80, '\xdb'), false);
  step("graphics with a bar");
  // Bands as the plotter draws them, then the picture window scrolling line by line.
  for (int band = 0; band < 30; ++band) {
    int top = band < 24 ? band * 8 : 182;
    for (int x = 0; x < 640; ++x)
      for (int k = 0; k < 8; ++k)
        if (random() % 5 != 0) model.setDot(x, top + k);
    if (band >= 23) model.scrollPictureWindow();
    step("band " + std::to_string(band));
  }
  model.locate(1, 1);
  model.write("? 12", false);
  step("typed over the picture");
  model.setMode(ScreenMode::Graphics320);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; x += 2) model.setDot(x, y);
  model.locate(5, 3);
  model.write("WIDE", false);
  step("320 dots");
  model.setMode(ScreenMode::Text80);
  model.locate(15, 20);
  model.write(" HAVE A GOOD DAY!", true);
  step("back to text");
  // A listing longer than the screen scrolls the text rows.
  for (int i = 0; i < 30; ++i) {
    model.write("FILE" + std::to_string(i) + ".PCC", true);
    if (i % 7 == 0) step("listing, line " + std::to_string(i));
  }
  step("listing");
}

INSTANTIATE_TEST_SUITE_P(Terminals, IncrementalFrames,
                         ::testing::Values(UpdateCase{{80, 25, 0, 0}, PictureStyle::Braille},
                                           UpdateCase{{320, 50, 0, 0}, PictureStyle::Braille},
                                           UpdateCase{{100, 30, 0, 0}, PictureStyle::Braille},
                                           UpdateCase{{80, 25, 8, 16}, PictureStyle::Sixel},
                                           UpdateCase{{80, 25, 7, 17}, PictureStyle::Sixel},
                                           UpdateCase{{80, 25, 9, 19}, PictureStyle::Kitty},
                                           UpdateCase{{100, 30, 8, 8}, PictureStyle::Kitty}));

std::string utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

TEST(TextScreen, ShowsCodePage437AsUnicode) {
  ScreenModel model;
  model.locate(1, 1);
  model.write("\xdb\xdb VIVOGRAPH \xb0\xb1\xb2 \x82t\x82 \xc9\xcd\xbb", false);
  MiniTerminal term = freshView(model, {80, 25, 0, 0}, PictureStyle::Braille);
  EXPECT_EQ(term.rowText(0), "██ VIVOGRAPH ░▒▓ été ╔═╗" + std::string(56, ' '));
}

TEST(TextScreen, LargerTerminalShowsTheScreenAtTheTopLeft) {
  ScreenModel model;
  model.locate(25, 80);
  model.write("X", false);
  MiniTerminal term = freshView(model, {132, 43, 0, 0}, PictureStyle::Braille);
  EXPECT_EQ(term.glyph(24, 79), U'X');
}

TEST(TextScreen, UnchangedScreenSendsNothingAndOneCharacterLittle) {
  ScreenModel model;
  model.locate(8, 22);
  model.write("F1) SET PAKRATT 232 PARAMETERS", true);
  Renderer renderer;
  std::string first = renderer.frame(model, false);
  EXPECT_GT(first.size(), 30u);
  EXPECT_FALSE(renderer.needsFrame(model, false));
  EXPECT_EQ(renderer.frame(model, false), "");
  model.locate(10, 40);
  model.write("Z", false);
  std::string second = renderer.frame(model, false);
  EXPECT_LT(second.size(), 40u);
  EXPECT_NE(second.find('Z'), std::string::npos);
}

TEST(TextScreen, CursorShowsWhereTheNextCharacterGoes) {
  ScreenModel model;
  model.locate(12, 30);
  model.write("? ", false);
  Renderer renderer;
  MiniTerminal term(80, 25);
  term.feed(renderer.frame(model, true));
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorRow(), 11);
  EXPECT_EQ(term.cursorColumn(), 31);
  // Not waiting for a key: the cursor is hidden.
  term.feed(renderer.frame(model, false));
  EXPECT_FALSE(term.cursorVisible());
}

TEST(SmallTerminal, GetsANoticeAndTheScreenBackWhenEnlarged) {
  ScreenModel model;
  model.locate(1, 1);
  model.write("TITLE", false);
  Renderer renderer;
  renderer.setGeometry({70, 20, 0, 0});
  MiniTerminal small(70, 20);
  small.feed(renderer.frame(model, false));
  std::string all;
  for (int r = 0; r < 20; ++r) all += small.rowText(r);
  EXPECT_NE(all.find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(all.find("70 x 20"), std::string::npos);
  EXPECT_EQ(all.find("TITLE"), std::string::npos);
  // The program went on meanwhile; after the resize the screen is whole again.
  model.locate(2, 1);
  model.write("MORE", false);
  renderer.setGeometry({80, 25, 0, 0});
  MiniTerminal big(80, 25);
  big.feed(renderer.frame(model, false));
  EXPECT_EQ(big.rowText(0).substr(0, 5), "TITLE");
  EXPECT_EQ(big.rowText(1).substr(0, 4), "MORE");
}

TEST(GraphicsText, StaysReadableOverThePicture) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 1);
  model.locate(1, 1);
  model.write("? 7X", false);
  model.locate(25, 1);
  model.write(utf8("") + std::string(5, '\xdb') + " 1)CLS 2)320 " + std::string(62, '\xdb'), false);
  model.locate(10, 1);
  model.write(" 17 ", false);
  MiniTerminal term = freshView(model, {80, 25, 0, 0}, PictureStyle::Braille);
  EXPECT_EQ(term.glyph(0, 0), U'?');
  EXPECT_EQ(term.glyph(0, 2), U'7');
  EXPECT_EQ(term.glyph(0, 3), U'X');
  EXPECT_EQ(term.rowText(24).substr(0, 3 * 5), "█████");
  EXPECT_EQ(term.glyph(24, 6), U'1');
  EXPECT_EQ(term.glyph(24, 8), U'C');
  EXPECT_EQ(term.glyph(9, 1), U'1');
  EXPECT_EQ(term.glyph(9, 2), U'7');
  // A blank written over the picture is dark paper, written as a blank.
  EXPECT_EQ(term.glyph(9, 0), U' ');
}

// Text copied from the screen reads as it was written: the cells between words, and any
// cell of the picture with no dot, are blanks, never the empty braille character.
TEST(GraphicsText, CopiedTextHasBlanksNotEmptyBraille) {
  struct Case {
    ScreenMode mode;
    TerminalGeometry geometry;
    std::string expected;  // the start of terminal row 12
  };
  const Case cases[] = {
      {ScreenMode::Graphics640, {80, 25, 0, 0}, "HIT ANY KEY "},
      // Four terminal columns a text cell: a word from the block of its first letter.
      {ScreenMode::Graphics640,
       {330, 55, 0, 0},
       "HIT" + std::string(13, ' ') + "ANY" + std::string(13, ' ') + "KEY "},
      {ScreenMode::Graphics320, {80, 25, 0, 0}, "H I T   A N Y   K E Y "},
  };
  for (const Case& c : cases) {
    ScreenModel model;
    model.setMode(c.mode);
    // Dark paper, with one white band elsewhere so that the picture has dots.
    for (int x = 0; x < model.dotColumns(); ++x) model.setDot(x, 3);
    model.locate(7, 1);
    model.write("HIT ANY KEY", false);
    MiniTerminal term = freshView(model, c.geometry, PictureStyle::Braille);
    int row = 6 * layoutFor(c.mode, PictureStyle::Braille, c.geometry).blockHeight;
    std::string text = term.rowText(row);
    EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.geometry.columns;
    EXPECT_EQ(text.find("\u2800"), std::string::npos) << c.geometry.columns << ": " << text;
    EXPECT_EQ(term.rowText(row + 1).find("\u2800"), std::string::npos) << c.geometry.columns;
  }
}

TEST(GraphicsText, FortyColumnsAreLegibleInAnEightyColumnTerminal) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics320);
  model.locate(1, 1);
  model.write("WAIT - RESETTING", false);
  model.locate(3, 40);
  model.write("Z", false);
  MiniTerminal term = freshView(model, {80, 25, 0, 0}, PictureStyle::Braille);
  // Each of the 40 columns takes two terminal columns, its letter in the first.
  EXPECT_EQ(term.glyph(0, 0), U'W');
  EXPECT_EQ(term.glyph(0, 2), U'A');
  EXPECT_EQ(term.glyph(0, 6), U'T');
  EXPECT_EQ(term.glyph(0, 10), U'-');
  EXPECT_EQ(term.glyph(2, 78), U'Z');
}

TEST(GraphicsText, WordsStayTogetherInABigPicture) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  model.locate(25, 23);
  model.write("ENTER CHOICE", false);
  MiniTerminal term = freshView(model, {320, 50, 0, 0}, PictureStyle::Braille);
  // Row 25 is terminal rows 48 and 49; column 23 starts at terminal column 88.
  auto text = [&](int column, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) appendUtf8(s, term.glyph(48, column + i));
    return s;
  };
  EXPECT_EQ(text(88, 5), "ENTER");
  EXPECT_EQ(text(88 + 6 * 4, 6), "CHOICE");
}

TEST(SixelText, IsWrittenOverTheImage) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 2);
  model.locate(1, 1);
  model.write("? 5", false);
  MiniTerminal term = freshView(model, {80, 25, 8, 16}, PictureStyle::Sixel);
  EXPECT_EQ(term.glyph(0, 0), U'?');
  EXPECT_EQ(term.glyph(0, 2), U'5');
  // The image shows around the text.
  EXPECT_NE(term.pixel(8 * 10, 3), -1);
}

TEST(SixelUpdate, OneNewBandSendsOneBandNotTheScreen) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 4);
  Renderer renderer;
  renderer.setGeometry({80, 25, 10, 18});
  renderer.setPictureStyle(PictureStyle::Sixel);
  std::string full = renderer.frame(model, false);
  model.setDot(0, 100);
  model.setDot(1, 100);
  model.setDot(5, 100);
  std::string update = renderer.frame(model, false);
  EXPECT_GT(update.size(), 0u);
  EXPECT_LT(update.size() * 10, full.size());
}

// A changed text row goes out as the fewest text rows whose image is a whole number of
// six-pixel sixel bands high, from the first row of its group: for 18-pixel cells the row
// alone, for 17-pixel cells six rows.
TEST(SixelUpdate, OneChangedRowSendsTheFewestWholeBands) {
  struct Case {
    int cellHeight;
    int rows;
  } cases[] = {{18, 1}, {12, 1}, {9, 2}, {15, 2}, {16, 3}, {20, 3}, {17, 6}, {7, 6}};
  for (const Case& c : cases) {
    ScreenModel model;
    model.setMode(ScreenMode::Graphics640);
    drawChart(model, 4);
    Renderer renderer;
    renderer.setGeometry({80, 25, 10, c.cellHeight});
    renderer.setPictureStyle(PictureStyle::Sixel);
    renderer.frame(model, false);
    // Dot row 100 lies in text row 13, which starts a group of any size; dot 5 of it
    // is on a dark line of the chart.
    model.setDot(5, 100);
    std::string update = renderer.frame(model, false);
    std::string image =
        "\x1b[13;1H\x1bP0;1;0q\"1;1;800;" + std::to_string(c.rows * c.cellHeight) + "#";
    EXPECT_NE(update.find(image), std::string::npos) << c.cellHeight << " pixel cells";
    EXPECT_EQ(update.find("\x1bP", update.find("\x1bP") + 1), std::string::npos)
        << c.cellHeight << " pixel cells";
  }
}

TEST(Leaving, PutsTheCursorBelowTheFarewell) {
  ScreenModel model;
  model.locate(15, 20);
  model.write(" HAVE A GOOD DAY!", true);
  Renderer renderer;
  MiniTerminal term(80, 25);
  term.feed(renderer.frame(model, false));
  term.feed(renderer.leaveSequence(model));
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorRow(), 15);
  EXPECT_EQ(term.cursorColumn(), 0);
  EXPECT_EQ(term.rowText(14).substr(19, 17), " HAVE A GOOD DAY!");
}

}  // namespace
}  // namespace vivo

namespace vivo {
namespace {

TEST(BrailleUpdate, AScrolledPictureMovesTheTerminalLinesInsteadOfRepaintingThem) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 9);
  Renderer renderer;
  renderer.setGeometry({80, 25, 0, 0});
  MiniTerminal term(80, 25);
  term.feed(renderer.frame(model, false));
  model.scrollPictureWindow();
  for (int x = 0; x < 640; x += 3)
    for (int y = 182; y < 190; ++y) model.setDot(x, y);
  std::string update = renderer.frame(model, false);
  term.feed(update);
  EXPECT_NE(update.find("\x1b[1;24r"), std::string::npos);
  // A repaint of the 24 picture rows would take about 80 x 24 x 3 bytes.
  EXPECT_LT(update.size(), 80u * 3 * 4);
  expectSameView(term, freshView(model, {80, 25, 0, 0}, PictureStyle::Braille), {80, 25, 0, 0},
                 "scrolled");
}

// The progress line: the window title, and the first terminal row below the screen where
// there is one; clearing it brings the window's own title back from the title stack.
TEST(Progress, GoesToTheTitleAndTheRowBelowTheScreen) {
  struct Case {
    int rows;
    bool rowBelow;
  } cases[] = {{25, false}, {30, true}};
  for (const Case& c : cases) {
    ScreenModel model;
    model.locate(25, 1);
    model.write("LAST ROW", false);
    Renderer renderer;
    renderer.setGeometry({80, c.rows, 0, 0});
    MiniTerminal term(80, c.rows);
    term.feed("\x1b[22;0t");  // as the machine keeps the title at start-up
    term.feed(renderer.frame(model, false));
    EXPECT_FALSE(renderer.needsFrame(model, false));
    renderer.setProgress("VIVOGRAPH - receiving WX.PCC - line 41 - 3:42");
    EXPECT_TRUE(renderer.needsFrame(model, false)) << c.rows;
    term.feed(renderer.frame(model, false));
    EXPECT_EQ(term.title(), "VIVOGRAPH - receiving WX.PCC - line 41 - 3:42") << c.rows;
    std::string below = c.rowBelow ? "VIVOGRAPH - receiving WX.PCC - line 41 - 3:42" : "";
    below.resize(80, ' ');
    if (c.rowBelow) {
      EXPECT_EQ(term.rowText(25), below);
    }
    // The PC screen itself is untouched: its last row is row 25 of the terminal.
    EXPECT_EQ(term.rowText(24).substr(0, 9), "LAST ROW ") << c.rows;
    renderer.setProgress("");
    term.feed(renderer.frame(model, false));
    EXPECT_EQ(term.title(), "shell") << c.rows;
    EXPECT_EQ(term.keptTitles(), 1u) << c.rows;
    if (c.rowBelow) {
      EXPECT_EQ(term.rowText(25), std::string(80, ' '));
    }
    EXPECT_TRUE(term.unknown().empty()) << c.rows;
  }
}

// A held title stays as the terminal shows it, and a progress that changes the title
// alone needs no frame then; the row below the screen follows every change still. Let go,
// the title shows the last progress.
TEST(Progress, AHeldTitleWaitsAndTheRowBelowDoesNot) {
  struct Case {
    int rows;
    bool rowBelow;
  } cases[] = {{25, false}, {30, true}};
  for (const Case& c : cases) {
    ScreenModel model;
    Renderer renderer;
    renderer.setGeometry({80, c.rows, 0, 0});
    MiniTerminal term(80, c.rows);
    term.feed("\x1b[22;0t");
    renderer.setProgress("VIVOGRAPH - receiving WX.PCC - line 1 - 0:00");
    term.feed(renderer.frame(model, false));
    renderer.holdTitle(true);
    renderer.setProgress("VIVOGRAPH - receiving WX.PCC - line 2 - 0:00");
    EXPECT_TRUE(renderer.titlePending());
    EXPECT_EQ(renderer.needsFrame(model, false), c.rowBelow) << c.rows;
    term.feed(renderer.frame(model, false));
    EXPECT_EQ(term.title(), "VIVOGRAPH - receiving WX.PCC - line 1 - 0:00") << c.rows;
    if (c.rowBelow) {
      EXPECT_EQ(term.rowText(25).substr(0, 44), "VIVOGRAPH - receiving WX.PCC - line 2 - 0:00");
    }
    EXPECT_FALSE(renderer.needsFrame(model, false)) << c.rows;
    renderer.holdTitle(false);
    EXPECT_TRUE(renderer.needsFrame(model, false)) << c.rows;
    term.feed(renderer.frame(model, false));
    EXPECT_EQ(term.title(), "VIVOGRAPH - receiving WX.PCC - line 2 - 0:00") << c.rows;
    EXPECT_FALSE(renderer.titlePending());
    EXPECT_FALSE(renderer.needsFrame(model, false)) << c.rows;
  }
}

// The progress line holds a typed name in code page 437: the title goes out in UTF-8, as
// the screen's cells, with no control character in it (8-bit ones included: 0x9C alone
// would end the title and 0x9B begin a control sequence).
TEST(Progress, TheTitleIsUtf8WithoutAControlCharacter) {
  struct Case {
    std::string progress;
    std::string title;
  } cases[] = {
      {"receiving \x9C\x9B.PCC", "receiving \xC2\xA3\xC2\xA2.PCC"},
      {"\x90\x9D\x9E\x9F\x80", "\xC3\x89\xC2\xA5\xE2\x82\xA7\xC6\x92\xC3\x87"},
      {"A\x1B]0;X\x07\x7F\x01Z", "A ]0;X   Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScreenModel model;
    Renderer renderer;
    renderer.setGeometry({80, 25, 0, 0});
    renderer.frame(model, false);
    renderer.setProgress(c.progress);
    std::string out = renderer.frame(model, false);
    auto start = out.find("\x1b]2;");
    ASSERT_NE(start, std::string::npos);
    start += 4;
    auto end = out.find('\a', start);
    ASSERT_NE(end, std::string::npos);
    std::string title = out.substr(start, end - start);
    EXPECT_EQ(title, c.title);
    for (std::size_t i = 0; i < title.size(); ++i) {
      auto b = static_cast<unsigned char>(title[i]);
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << i;
      // A C1 control in UTF-8 is 0xC2 followed by 0x80 to 0x9F.
      if (b == 0xC2 && i + 1 < title.size()) {
        EXPECT_GE(static_cast<unsigned char>(title[i + 1]), 0xA0) << "byte " << i;
      }
    }
  }
}

// Leaving by a signal leaves nothing of the picture behind the shell's prompt.
TEST(Leaving, AfterASignalTheScreenIsCleared) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 3);
  model.locate(25, 1);
  model.write(" 1)CLS 2)320 ", false);
  Renderer renderer;
  MiniTerminal term(80, 25);
  term.feed(renderer.frame(model, false));
  ASSERT_NE(term.rowText(0), std::string(80, ' '));
  term.feed(renderer.clearAndLeaveSequence());
  for (int r = 0; r < 25; ++r) EXPECT_EQ(term.rowText(r), std::string(80, ' ')) << r;
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorRow(), 0);
  EXPECT_TRUE(term.unknown().empty());
}

}  // namespace
}  // namespace vivo

namespace vivo {
namespace {

struct ScrollCase {
  TerminalGeometry geometry;
  PictureStyle style;
  std::size_t maxBytes;  // what one line may cost once the window scrolls
};

class ScrollingWindow : public ::testing::TestWithParam<ScrollCase> {};

// Line after line as the plotter draws them at the bottom of a full window: the terminal
// scrolls its own lines (images included) and gets only the new rows, and still shows
// what a full frame shows.
TEST_P(ScrollingWindow, SendsOnlyTheNewRows) {
  const ScrollCase& c = GetParam();
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 21);
  model.locate(25, 1);
  model.write(std::string(30, '\xdb') + " DISPLAYING " + std::string(38, '\xdb'), false);
  Renderer renderer;
  renderer.setGeometry(c.geometry);
  renderer.setPictureStyle(c.style);
  MiniTerminal term(c.geometry.columns, c.geometry.rows, c.geometry.cellWidth,
                    c.geometry.cellHeight);
  std::string first = renderer.frame(model, false);
  term.feed(first);
  std::mt19937 random(8);
  std::size_t most = 0;
  for (int line = 0; line < 40; ++line) {
    // A chart line: white paper with a few dark dots, drawn at 182..189, then the scroll.
    for (int x = 0; x < 640; ++x)
      for (int y = 182; y < 190; ++y)
        if (random() % 17 != 0) model.setDot(x, y);
    model.scrollPictureWindow();
    std::string update = renderer.frame(model, false);
    EXPECT_NE(update.find(
                  "\x1b[1;" +
                  std::to_string(
                      24 * (c.geometry.rows / 25 > 1 && c.style == PictureStyle::Braille ? 2 : 1)) +
                  "r"),
              std::string::npos)
        << "line " << line;
    most = std::max(most, update.size());
    term.feed(update);
    ASSERT_TRUE(term.unknown().empty()) << term.unknown().front();
  }
  EXPECT_LE(most, c.maxBytes);
  EXPECT_LT(most * 4, first.size());
  expectSameView(term, freshView(model, c.geometry, c.style), c.geometry, "after 40 lines");
  if (c.style == PictureStyle::Kitty) {
    // The images of rows that left the window serve the new rows: no image piles up.
    EXPECT_LE(term.kittyImages(), 24u);
    EXPECT_EQ(term.kittyTransmissions(), 24 + 40 * 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, ScrollingWindow,
                         ::testing::Values(ScrollCase{{80, 25, 0, 0}, PictureStyle::Braille, 1000},
                                           ScrollCase{{330, 55, 0, 0}, PictureStyle::Braille, 3200},
                                           ScrollCase{{80, 25, 10, 20}, PictureStyle::Sixel, 9000},
                                           ScrollCase{
                                               {80, 25, 10, 20}, PictureStyle::Kitty, 9000}));

TEST(KittyImages, AreDeletedOnAFullRedrawAndWhenLeaving) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 5);
  Renderer renderer;
  renderer.setGeometry({80, 25, 8, 16});
  renderer.setPictureStyle(PictureStyle::Kitty);
  MiniTerminal term(80, 25, 8, 16);
  term.feed(renderer.frame(model, false));
  EXPECT_EQ(term.kittyImages(), 24u);
  // Back to the text screen: the images go before the screen is cleared.
  model.setMode(ScreenMode::Text80);
  std::string toText = renderer.frame(model, false);
  EXPECT_EQ(toText.find(KittyDeleteImages), toText.find("\x1b_G"));
  term.feed(toText);
  EXPECT_EQ(term.kittyImages(), 0u);
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 6);
  term.feed(renderer.frame(model, false));
  EXPECT_EQ(term.kittyImages(), 24u);
  term.feed(renderer.leaveSequence(model));
  EXPECT_EQ(term.kittyImages(), 0u);
  EXPECT_TRUE(term.unknown().empty());
  // A renderer that never showed an image sends no kitty bytes when leaving.
  Renderer braille;
  EXPECT_EQ(braille.leaveSequence(model).find("\x1b_G"), std::string::npos);
}

TEST(KittyImages, TextOverThePictureIsWrittenAsCells) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 2);
  model.locate(10, 5);
  model.write(" 17 ", false);
  Renderer renderer;
  renderer.setGeometry({80, 25, 8, 16});
  renderer.setPictureStyle(PictureStyle::Kitty);
  MiniTerminal term(80, 25, 8, 16);
  term.feed(renderer.frame(model, false));
  EXPECT_EQ(term.glyph(9, 5), U'1');
  EXPECT_EQ(term.glyph(9, 6), U'7');
  // The picture is dark where the text stands (the model clears it), the image there
  // transparent, so that the text shows.
  EXPECT_EQ(term.kittyPixel(5 * 8 + 3, 9 * 16 + 5), 0);
  // The text goes again: the picture shows there once more, the cells are blank.
  model.locate(10, 5);
  model.write("    ", false);
  for (int x = 32; x < 64; ++x)
    for (int y = 72; y < 80; ++y) model.setDot(x, y);
  term.feed(renderer.frame(model, false));
  EXPECT_EQ(term.glyph(9, 5), U' ');
  EXPECT_EQ(term.kittyPixel(5 * 8 + 3, 9 * 16 + 5), 1);
}

}  // namespace
}  // namespace vivo

namespace vivo {
namespace {

// Whether every picture cell of the terminal is hidden by the kitty images exactly where
// it holds neither text nor the cursor: text and cursor show, the picture everywhere else.
void expectTextCellsClear(const MiniTerminal& term, int cellWidth, int cellHeight,
                          const std::string& when) {
  std::vector<bool> cover = term.kittyCoverRaster();
  const int width = 80 * cellWidth;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 80; ++c) {
      bool clear = term.glyph(r, c) != U' ' ||
                   (term.cursorVisible() && term.cursorRow() == r && term.cursorColumn() == c);
      int covered = 0;
      for (int y = r * cellHeight; y < (r + 1) * cellHeight; ++y)
        for (int x = c * cellWidth; x < (c + 1) * cellWidth; ++x)
          covered += cover[static_cast<std::size_t>(y * width + x)] ? 1 : 0;
      ASSERT_EQ(covered, clear ? 0 : cellWidth * cellHeight)
          << when << ": cell " << r << "," << c << (clear ? " holds text" : " is picture");
    }
}

// kitty draws text under images (z below 0) in passes of its own, which some renderers
// leave uncleared, so that new text lands on the old. The images lie above the text
// instead, with the cells that hold text, and the cursor's, transparent.
TEST(KittyImages, LieAboveTheTextWithTheTextCellsLeftClear) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  drawChart(model, 2);
  model.locate(10, 5);
  model.write(" 17 ", false);
  model.locate(25, 1);
  model.write(" ENTER THE FILE NAME ", false);
  model.locate(1, 1);
  model.write("? 7X", false);
  Renderer renderer;
  renderer.setGeometry({80, 25, 8, 16});
  renderer.setPictureStyle(PictureStyle::Kitty);
  MiniTerminal term(80, 25, 8, 16);
  term.feed(renderer.frame(model, true));
  ASSERT_TRUE(term.unknown().empty()) << term.unknown().front();
  EXPECT_EQ(term.kittyImagesUnderText(), 0u);
  ASSERT_EQ(term.glyph(0, 3), U'X');
  ASSERT_TRUE(term.cursorVisible());
  ASSERT_EQ(term.cursorColumn(), 4);
  expectTextCellsClear(term, 8, 16, "text over the picture");
  // The text goes, the cursor moves on: the picture covers those cells again.
  model.locate(10, 5);
  model.write("    ", false);
  model.locate(3, 20);
  term.feed(renderer.frame(model, true));
  ASSERT_EQ(term.cursorRow(), 2);
  expectTextCellsClear(term, 8, 16, "text gone, cursor moved");
  // The cursor hidden: its cell is picture again.
  term.feed(renderer.frame(model, false));
  expectTextCellsClear(term, 8, 16, "cursor hidden");
  // The window scrolls with the cursor in it; the rows that moved keep their clear cells.
  model.locate(2, 30);
  term.feed(renderer.frame(model, true));
  model.scrollPictureWindow();
  model.locate(12, 2);
  term.feed(renderer.frame(model, true));
  EXPECT_TRUE(term.unknown().empty());
  expectTextCellsClear(term, 8, 16, "scrolled");
}

}  // namespace
}  // namespace vivo
