/*
 * Draws one printer line of known graphics bytes on the in-memory display and reads the dots back.
 * Each case names a line length, a screen width and the step at which bytes are taken, and the
 * test works out for itself which byte belongs in which column.
 */
#include "screen/screen_line.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"
#include "screen/fax_row_plotter.h"

namespace vivo {
namespace {

// A recognisable graphics byte for every position of a line, counted from 1.
unsigned char byteAt(std::size_t position) {
  // 37 is odd, so the values repeat only after 256 positions and a byte from a neighbouring
  // position is noticed.
  return static_cast<unsigned char>((position * 37 + 11) & 0xff);
}

struct Case {
  std::size_t dotsPerLine;
  int screenWidth;
  std::size_t step;  // every step-th byte from the first is drawn
};

class ScreenLineFit : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenLineFit, DrawsEveryStepthByteFromTheFirstLeftToRight) {
  const Case& c = GetParam();
  memory::MemoryMachine machine;
  FaxRowPlotter plotter;
  machine.display_.setMode(c.screenWidth == 320 ? ScreenMode::Graphics320
                                                : ScreenMode::Graphics640);
  plotter.setWidth(c.screenWidth == 320 ? 320 : 640);

  Bytes line = "\x1b*\x05";  // the marker is never drawn
  for (std::size_t i = 1; i <= c.dotsPerLine; ++i) line.push_back(static_cast<char>(byteAt(i)));
  drawScreenLine(plotter, machine.display_, c.screenWidth, c.dotsPerLine, line);

  const ScreenModel& screen = machine.display_.model();
  // Rounded up, since the first byte is always drawn: 2080 bytes at step 6 keep 347, more than the
  // 320 columns, and 100 at step 2 keep 50.
  std::size_t kept = (c.dotsPerLine + c.step - 1) / c.step;
  auto width = static_cast<std::size_t>(c.screenWidth);
  // Columns before the last hold one byte each; the last may hold the piled-up tail.
  std::size_t plain = std::min(kept, width - 1);
  for (std::size_t column = 0; column < plain; ++column) {
    unsigned char expected = byteAt(1 + column * c.step);
    for (int bit = 0; bit < 8; ++bit) {
      // A dot is lit where the bit is 0, and the highest bit is the top row of the band.
      bool lit = (expected & (1u << bit)) == 0;
      ASSERT_EQ(screen.dot(static_cast<int>(column), 7 - bit), lit)
          << "column " << column << " bit " << bit;
    }
  }
  // Columns to the right of a short line must stay dark.
  for (std::size_t column = kept; column < 640; ++column)
    for (int y = 0; y < 8; ++y) ASSERT_FALSE(screen.dot(static_cast<int>(column), y)) << column;
  // Each drawn line moves the band down by its 8 rows.
  EXPECT_EQ(plotter.bandTop(), 8);
}

INSTANTIATE_TEST_SUITE_P(Fits, ScreenLineFit,
                         ::testing::Values(Case{1920, 640, 3}, Case{640, 320, 2}, Case{480, 640, 1},
                                           Case{480, 320, 1}, Case{640, 640, 1}, Case{1040, 640, 1},
                                           Case{2080, 320, 6}, Case{100, 320, 2}));

TEST(ScreenLine, WithNoGraphicsBytesNothingIsDrawnAndTheBandStays) {
  memory::MemoryMachine machine;
  FaxRowPlotter plotter;
  plotter.setWidth(640);
  drawScreenLine(plotter, machine.display_, 640, 0, "\x1b*\x05");
  EXPECT_EQ(plotter.bandTop(), 0);
}

}  // namespace
}  // namespace vivo
