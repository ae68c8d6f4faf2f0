#include "screen/fax_row_plotter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/memory/memory_machine.h"

namespace vivo {
namespace {

// A plotter on a 640-dot graphics screen of the in-memory display.
class PlotterTest : public ::testing::Test {
 protected:
  PlotterTest() : display(faults, recorder) { display.setMode(ScreenMode::Graphics640); }

  // The plotter's modes as one call: an empty string does nothing in any mode; mode 1 is
  // home(), 2 the 320-dot width, 3 the 640-dot width, every other mode draws a band.
  static constexpr std::int16_t Draw = 0;
  static constexpr std::int16_t Home = 1;
  static constexpr std::int16_t Narrow = 2;
  static constexpr std::int16_t Wide = 3;
  void call(std::int16_t mode, const std::string& bytes) {
    if (bytes.empty()) return;
    if (mode == Home)
      plotter.home();
    else if (mode == Narrow)
      plotter.setWidth(320);
    else if (mode == Wide)
      plotter.setWidth(640);
    else
      plotter.drawBand(display, bytes);
  }
  // Draws `n` bands of white (bytes 0) `width` columns wide.
  void drawBands(int n, std::size_t width = 640) {
    for (int i = 0; i < n; ++i) call(Draw, std::string(width, '\0'));
  }
  int litInRow(int y) const {
    int n = 0;
    for (int x = 0; x < 640; ++x) n += display.model().dot(x, y);
    return n;
  }
  bool anyDot() const {
    for (int y = 0; y < 200; ++y)
      if (litInRow(y)) return true;
    return false;
  }
  struct State {
    std::uint16_t bandTop, dotRow, dotColumn, columnLimit;
    bool operator==(const State&) const = default;
  };
  State state() const {
    return {plotter.bandTop(), plotter.dotRow(), plotter.dotColumn(), plotter.columnLimit()};
  }

  memory::Faults faults;
  memory::Recorder recorder;
  memory::MemoryDisplay display;
  FaxRowPlotter plotter;
};

TEST_F(PlotterTest, StartsAtTheTopLeftWithNoWidth) {
  EXPECT_EQ(state(), (State{0, 7, 0, 0}));
}

TEST_F(PlotterTest, EmptyStringChangesNothingInAnyMode) {
  call(Wide, " ");
  drawBands(3);
  State before = state();
  int scrolls = display.scrolls();
  for (std::int16_t mode : std::vector<std::int16_t>{0, 1, 2, 3, 7, -1}) {
    call(mode, "");
    EXPECT_EQ(state(), before) << "mode " << mode;
  }
  EXPECT_EQ(display.scrolls(), scrolls);
}

TEST_F(PlotterTest, HomeNarrowAndWideMoveToTheTopLeftAndDrawNothing) {
  struct Case {
    std::int16_t mode;
    std::uint16_t limitAfter;
  };
  for (Case c : {Case{Narrow, 320}, Case{Home, 320}, Case{Wide, 640}, Case{Home, 640}}) {
    drawBands(2);
    display.clear();
    call(c.mode, std::string(1, '\0'));  // the byte itself is never drawn
    EXPECT_EQ(state(), (State{0, 7, 0, c.limitAfter})) << "mode " << c.mode;
    EXPECT_FALSE(anyDot()) << "mode " << c.mode;
  }
}

TEST_F(PlotterTest, ZeroBitsLightTheirDotsBitSevenOnTop) {
  struct Case {
    unsigned char byte;
    std::vector<int> litRows;  // rows of the first band, 0 = top
  };
  const std::vector<Case> cases = {
      {0x00, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0xFF, {}},
      {0xFE, {7}},  // bit 0 clear: the bottom dot
      {0x7F, {0}},  // bit 7 clear: the top dot
      {0xAA, {1, 3, 5, 7}},
      {0x0F, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    call(Wide, " ");
    display.clear();
    call(Draw, std::string{'\xff', static_cast<char>(c.byte)});
    for (int y = 0; y < 8; ++y) {
      bool expected = std::find(c.litRows.begin(), c.litRows.end(), y) != c.litRows.end();
      EXPECT_EQ(display.model().dot(1, y), expected) << "byte " << int(c.byte) << " row " << y;
      EXPECT_FALSE(display.model().dot(0, y));  // 0xFF takes a column and lights nothing
    }
    EXPECT_EQ(state(), (State{8, 15, 0, 640}));
  }
}

TEST_F(PlotterTest, EveryModeButOneTwoThreeDraws) {
  for (std::int16_t mode : std::vector<std::int16_t>{0, 4, 7, -1, 32767, -32768}) {
    call(Wide, " ");
    display.clear();
    call(mode, std::string(1, '\0'));
    EXPECT_EQ(litInRow(0), 1) << "mode " << mode;
    EXPECT_EQ(plotter.bandTop(), 8) << "mode " << mode;
  }
}

TEST_F(PlotterTest, TailOfAnOverlongStringPilesIntoTheLastColumn) {
  struct Case {
    std::int16_t widthMode;
    int width;
  };
  for (Case c : {Case{Wide, 640}, Case{Narrow, 320}}) {
    call(c.widthMode, " ");
    display.clear();
    // Columns 0..width-1 get 0xFF (dark); bytes beyond add their dots into the last column:
    // 0x7F lights the top dot, 0xFE the bottom one.
    std::string line(static_cast<std::size_t>(c.width), '\xff');
    line += std::string(30, '\x7f') + std::string(30, '\xfe');
    call(Draw, line);
    int last = c.width - 1;
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(display.model().dot(last, y), y == 0 || y == 7)
          << "width " << c.width << " row " << y;
    EXPECT_EQ(litInRow(0), 1);
    EXPECT_FALSE(display.model().dot(c.width, 0));
  }
}

TEST_F(PlotterTest, WithoutAWidthEveryByteGoesIntoColumnZero) {
  call(Draw, std::string("\x7f\xfe", 2));
  EXPECT_TRUE(display.model().dot(0, 0));
  EXPECT_TRUE(display.model().dot(0, 7));
  EXPECT_EQ(litInRow(0) + litInRow(7), 2);
}

TEST_F(PlotterTest, BandsRunDownToOneEightyFourThenScrollAndStayAtOneEightyTwo) {
  call(Wide, " ");
  for (int band = 0; band < 23; ++band) {
    EXPECT_EQ(plotter.bandTop(), band * 8);
    call(Draw, std::string(4, '\xff'));
  }
  EXPECT_EQ(display.scrolls(), 0);
  EXPECT_EQ(plotter.bandTop(), 184);
  // The 24th band fills dot rows 184..191 and scrolls it up to 176..183.
  call(Draw, std::string(1, '\0'));
  EXPECT_EQ(display.scrolls(), 1);
  EXPECT_EQ(state(), (State{182, 189, 0, 640}));
  for (int y = 176; y < 184; ++y) EXPECT_TRUE(display.model().dot(0, y)) << y;
  EXPECT_FALSE(display.model().dot(0, 184));
  // The 25th band is drawn at 182..189, overlapping rows 182 and 183 of the last band,
  // and scrolls again; every band after it does the same.
  call(Draw, std::string("\xff\x00", 2));
  EXPECT_EQ(display.scrolls(), 2);
  for (int y = 174; y < 182; ++y) EXPECT_TRUE(display.model().dot(1, y)) << y;
  for (int y = 168; y < 176; ++y) EXPECT_TRUE(display.model().dot(0, y)) << y;
  call(Draw, std::string(1, '\0'));
  EXPECT_EQ(display.scrolls(), 3);
  EXPECT_EQ(plotter.bandTop(), 182);
  for (int y = 174; y < 182; ++y) EXPECT_TRUE(display.model().dot(0, y)) << y;
  // Once scrolling has begun, rows 190 and 191 stay dark.
  EXPECT_EQ(litInRow(190) + litInRow(191), 0);
}

TEST_F(PlotterTest, TheFirstBandAfterTheScrollAddsItsDotsToTheBandBefore) {
  call(Wide, " ");
  drawBands(23, 1);
  // Band 24 lights only its top dot (row 184 -> 176 after the scroll) and its bottom dot.
  call(Draw, std::string(1, '\x7e'));
  // Band 25 at 182..189 lights only its top two dots, rows 182 and 183: before its own
  // scroll they are the rows of band 24's last two dots.
  call(Draw, std::string(1, '\x3f'));
  // After the second scroll: band 24 at 168..175, band 25 at 174..181.
  for (int y = 168; y < 176; ++y)
    EXPECT_EQ(display.model().dot(0, y), y == 168 || y == 174 || y == 175) << y;
}

TEST_F(PlotterTest, NeverTouchesTheStatusRow) {
  display.locate(25, 1);
  display.write(std::string(80, '\xdb'), false);
  call(Wide, " ");
  drawBands(30);
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(display.model().cell(25, c), 0xdb);
  for (int y = 192; y < 200; ++y) EXPECT_EQ(litInRow(y), 0) << y;
}

// The band's dots, eight columns at a time, are exactly those of its bytes taken one by
// one: the dots a 0 bit lights (bit 7 on top), column i for byte i, the last column for
// every byte from there on, nothing past the 640 dots of the plane, and the dots already
// lit kept; the rows stamped are the rows that gained a dot.
TEST_F(PlotterTest, ABandLightsTheDotsOfItsBytesOneByOne) {
  struct Case {
    std::uint16_t width;
    std::size_t bytes;
  };
  const Case cases[] = {{640, 640}, {640, 100}, {640, 9},   {640, 1000}, {320, 640}, {320, 7},
                        {1, 20},    {700, 700}, {641, 645}, {8, 8},      {9, 17}};
  std::uint32_t seed = 2026;
  auto random = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<char>(seed >> 24);
  };
  for (const Case& c : cases) {
    display.clear();
    plotter.setWidth(c.width);
    // A band already on the screen where the new one goes, to be kept.
    for (int x = 0; x < 640; x += 37) display.setDot(x, 3);
    std::string line;
    for (std::size_t i = 0; i < c.bytes; ++i) line.push_back(random());
    // Bits 7 and 2 set in every byte: rows 0 and 5 gain no dot and keep their stamps.
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>(line[i] | 0x84);
    bool wanted[8][640] = {};
    for (int x = 0; x < 640; x += 37) wanted[3][x] = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
      std::size_t column = std::min<std::size_t>(i, c.width - 1u);
      for (int k = 0; k < 8; ++k)
        if (column < 640 && !(static_cast<unsigned char>(line[i]) & (1u << k)))
          wanted[7 - k][column] = true;
    }
    auto before = display.model().version();
    plotter.drawBand(display, line);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(display.model().dot(x, y), wanted[y][x])
            << "width " << c.width << ", " << c.bytes << " bytes: dot " << x << ", " << y;
    EXPECT_LE(display.model().dotRowVersion(0), before) << "width " << c.width;
    EXPECT_LE(display.model().dotRowVersion(5), before) << "width " << c.width;
    EXPECT_GT(display.model().dotRowVersion(1), before) << "width " << c.width;
    EXPECT_EQ(plotter.bandTop(), 8);
  }
}

TEST_F(PlotterTest, ModesNeverTouchTheScreen) {
  display.clear();
  auto version = display.model().version();
  for (std::int16_t mode : {Home, Narrow, Wide}) call(mode, " ");
  EXPECT_EQ(display.model().version(), version);
  EXPECT_EQ(display.scrolls(), 0);
}

}  // namespace
}  // namespace vivo
