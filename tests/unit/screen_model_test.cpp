/*
 * Checks the screen model's text, dots, cursor and version stamps after writes, line ends, scrolls
 * and mode changes. Short tests fix single rules with values worked out by hand. The long one
 * sends the same calls to ScreenModel and to PlainScreenModel, a simple version that moves its
 * memory at each scroll, and expectSameScreen compares the two after every step. The stamps are
 * compared too, so both must receive the same changes in the same order, and a change to how often
 * either one counts has to be made in both.
 */
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace vivo {
namespace {

TEST(ScreenModel, WritesWrapAtTheRightEdgeAndLineEndsMoveDown) {
  ScreenModel m;
  // Row 3 has room for three characters from column 78, so \"abc\" ends it and \"de\" goes to row
  // 4. Rows and columns count from 1, positions in rowText from 0.
  m.locate(3, 78);
  m.write("abcde", false);
  EXPECT_EQ(m.rowText(3).substr(77), "abc");
  EXPECT_EQ(m.rowText(4).substr(0, 2), "de");
  m.write("", true);
  EXPECT_EQ(m.cursorRow(), 5);
  EXPECT_EQ(m.cursorColumn(), 1);
  // A write that ends in the last column leaves the cursor waiting to wrap; a line end
  // then moves just one row down.
  m.locate(7, 1);
  // The 80th character does not wrap by itself. If it did, the line end would move a second time
  // and the cursor would be on row 9.
  m.write(std::string(80, '-'), true);
  EXPECT_EQ(m.cursorRow(), 8);
}

TEST(ScreenModel, ALineEndOnTheLastRowsScrollsTheTextWindowOnly) {
  ScreenModel m;
  for (int r = 1; r <= 25; ++r) {
    m.locate(r, 1);
    m.write(std::string(1, static_cast<char>('A' + r - 1)), false);
  }
  // Row 24 is the last of the window that scrolls, so a line end here moves the text and leaves
  // the cursor where it is.
  m.locate(24, 5);
  m.write("", true);
  // Rows 2..24 moved up one row, row 24 is empty, row 25 kept its text.
  EXPECT_EQ(m.rowText(1)[0], 'B');
  EXPECT_EQ(m.rowText(23)[0], 'X');
  EXPECT_EQ(m.rowText(24), std::string(80, ' '));
  EXPECT_EQ(m.rowText(25)[0], 'Y');
  EXPECT_EQ(m.cursorRow(), 24);
}

TEST(ScreenModel, ScrollingThePictureWindowMovesDotsAndTextOfRowsOneTo24) {
  ScreenModel m;
  m.setMode(ScreenMode::Graphics640);
  m.locate(25, 1);
  m.write("status", false);
  m.locate(2, 1);
  m.write("row2", false);
  // One dot in each row, each a column further right, so a row that lands in the wrong place
  // shows. After a scroll by 8 rows, row y holds what was in row y + 8, whose dot is at y + 48.
  for (int y = 0; y < 200; ++y) m.setDot(y + 40, y);
  m.scrollPictureWindow();
  for (int y = 0; y < 184; ++y) EXPECT_TRUE(m.dot(y + 48, y)) << y;
  for (int y = 184; y < 192; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_FALSE(m.dot(x, y)) << x << "," << y;
  // The status row is not touched.
  for (int y = 192; y < 200; ++y) EXPECT_TRUE(m.dot(y + 40, y)) << y;
  EXPECT_EQ(m.rowText(25).substr(0, 6), "status");
  EXPECT_EQ(m.rowText(1).substr(0, 4), "row2");
}

// The screen model as it first was, one array a plane and every scroll moving the rows
// of the window: the reference the model, which keeps its rows in longer stores and
// moves where they begin, must equal after any sequence of changes.
class PlainScreenModel {
 public:
  static constexpr int Rows = 25;
  static constexpr int MaxColumns = 80;
  static constexpr int DotWidth = 640;
  static constexpr int DotHeight = 200;

  PlainScreenModel() { clear(); }
  void setMode(ScreenMode mode) {
    mode_ = mode;
    clear();
  }
  // Stamps every row with a new version, so that all of them count as changed. The version and the
  // count of scrolls run on and are not set back.
  void clear() {
    cells_.fill(0);
    dots_.fill(0);
    row_ = 1;
    column_ = 1;
    ++version_;
    rowVersions_.fill(version_);
    dotRowVersions_.fill(version_);
  }
  // Positions outside the screen are moved to the nearest edge; column 60 becomes 40 in the narrow
  // mode.
  void locate(int row, int column) {
    row_ = std::clamp(row, 1, Rows);
    column_ = std::clamp(column, 1, mode_ == ScreenMode::Graphics320 ? 40 : 80);
  }
  // Byte 7 leaves no mark and does not move the cursor, and byte 13 is a line end. `lineEnd` adds
  // one more, so \"end\\r\" written with it moves down twice.
  void write(std::string_view text, bool lineEnd) {
    for (char ch : text) {
      auto c = static_cast<std::uint8_t>(ch);
      if (c == 7) continue;
      if (c == 13) {
        newLine();
        continue;
      }
      putChar(c);
    }
    if (lineEnd) newLine();
  }
  // Eight dots share a byte, the leftmost in the highest bit: x = 10 is byte 1 of its row, mask
  // 0x20. A dot outside the screen or already lit changes no version.
  void setDot(int x, int y) {
    if (x < 0 || y < 0 || x >= DotWidth || y >= DotHeight) return;
    std::uint8_t& b = dots_[static_cast<std::size_t>((y * DotWidth + x) / 8)];
    auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (b & bit) return;
    b |= bit;
    dotRowVersions_[static_cast<std::size_t>(y)] = ++version_;
  }
  // Adds dots to a row and never clears one. `added` gathers the bits that were dark before, so
  // the row gets a single new version however many dots are lit, and none when nothing changes.
  void setDots(int y, const std::uint8_t* packed) {
    if (y < 0 || y >= DotHeight) return;
    std::uint8_t* row = &dots_[static_cast<std::size_t>(y) * (DotWidth / 8)];
    std::uint8_t added = 0;
    for (int b = 0; b < DotWidth / 8; ++b) {
      added |= static_cast<std::uint8_t>(packed[b] & ~row[b]);
      row[b] |= packed[b];
    }
    if (added) dotRowVersions_[static_cast<std::size_t>(y)] = ++version_;
  }
  void scrollPictureWindow() { scrollWindow(true); }

  std::uint8_t cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(index(row, column))];
  }
  const std::uint8_t* dotRow(int y) const { return &dots_[static_cast<std::size_t>(y) * 80]; }
  std::uint64_t version() const { return version_; }
  std::uint64_t rowVersion(int row) const {
    return rowVersions_[static_cast<std::size_t>(row - 1)];
  }
  std::uint64_t dotRowVersion(int y) const { return dotRowVersions_[static_cast<std::size_t>(y)]; }
  std::uint64_t scrolls() const { return scrolls_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

 private:
  static int index(int row, int column) { return (row - 1) * MaxColumns + (column - 1); }
  // Wraps before writing, not after, so column_ may stand one past the last column until the next
  // character comes.
  void putChar(std::uint8_t c) {
    if (column_ > (mode_ == ScreenMode::Graphics320 ? 40 : 80)) newLine();
    cells_[static_cast<std::size_t>(index(row_, column_))] = c;
    // In the graphics modes a character also clears the dots of its 8 by 8 cell. That takes a
    // version of its own, so a character counts two versions there and one in text mode.
    if (mode_ != ScreenMode::Text80) {
      int x0 = (column_ - 1) * 8;
      int y0 = (row_ - 1) * 8;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x)
          dots_[static_cast<std::size_t>((y * DotWidth + x) / 8)] &=
              static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
      ++version_;
      for (int y = y0; y < y0 + 8; ++y) dotRowVersions_[static_cast<std::size_t>(y)] = version_;
    }
    rowVersions_[static_cast<std::size_t>(row_ - 1)] = ++version_;
    ++column_;
  }
  // Above row 24 the cursor just moves down. On row 24 the window scrolls and the cursor stays; on
  // row 25 the window scrolls as well and the cursor goes back to row 24, so the status row is not
  // scrolled away.
  void newLine() {
    column_ = 1;
    if (row_ < Rows - 1) {
      ++row_;
    } else if (row_ == Rows - 1) {
      scrollWindow(mode_ != ScreenMode::Text80);
    } else {
      scrollWindow(mode_ != ScreenMode::Text80);
      row_ = Rows - 1;
    }
  }
  // Moves rows 1 to 24 up by one and empties row 24; row 25 and its 8 rows of dots stay. `dots` is
  // false for a line end in text mode, where the dots are left as they are.
  void scrollWindow(bool dots) {
    constexpr int rowBytes = DotWidth / 8;
    constexpr int windowRows = Rows - 1;
    std::memmove(&cells_[0], &cells_[MaxColumns], (windowRows - 1) * MaxColumns);
    std::fill_n(&cells_[static_cast<std::size_t>(index(windowRows, 1))], MaxColumns, 0);
    if (dots) {
      std::memmove(&dots_[0], &dots_[8 * rowBytes], (windowRows - 1) * 8 * rowBytes);
      std::fill_n(&dots_[(windowRows - 1) * 8 * rowBytes], 8 * rowBytes, std::uint8_t{0});
    }
    ++version_;
    ++scrolls_;
    // The stamps move with their rows, so a row that only changed place keeps its old version; the
    // count of scrolls tells that it moved. Row 24 takes the new version.
    std::move(rowVersions_.begin() + 1, rowVersions_.begin() + windowRows, rowVersions_.begin());
    rowVersions_[windowRows - 1] = version_;
    // Done even when the dots themselves did not move, so the stamps of the dot rows follow the
    // text window in text mode too.
    std::move(dotRowVersions_.begin() + 8, dotRowVersions_.begin() + 8 * windowRows,
              dotRowVersions_.begin());
    std::fill(dotRowVersions_.begin() + 8 * (windowRows - 1),
              dotRowVersions_.begin() + 8 * windowRows, version_);
  }

  ScreenMode mode_ = ScreenMode::Text80;
  int row_ = 1;
  int column_ = 1;
  std::array<std::uint8_t, Rows * MaxColumns> cells_{};
  std::array<std::uint8_t, DotHeight * DotWidth / 8> dots_{};
  std::uint64_t version_ = 0;
  std::uint64_t scrolls_ = 0;
  std::array<std::uint64_t, Rows> rowVersions_{};
  std::array<std::uint64_t, DotHeight> dotRowVersions_{};
};

// A failed ASSERT leaves only this function, not the test that called it. The version comes first,
// as a missed or extra change shows there before any cell is compared.
void expectSameScreen(const ScreenModel& m, const PlainScreenModel& plain, int step) {
  ASSERT_EQ(m.version(), plain.version()) << "step " << step;
  ASSERT_EQ(m.scrolls(), plain.scrolls()) << "step " << step;
  ASSERT_EQ(m.cursorRow(), plain.cursorRow()) << "step " << step;
  ASSERT_EQ(m.cursorColumn(), plain.cursorColumn()) << "step " << step;
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    ASSERT_EQ(m.rowVersion(r), plain.rowVersion(r)) << "step " << step << ", row " << r;
    for (int c = 1; c <= ScreenModel::MaxColumns; ++c)
      ASSERT_EQ(m.cell(r, c), plain.cell(r, c)) << "step " << step << ", cell " << r << "," << c;
  }
  for (int y = 0; y < ScreenModel::DotHeight; ++y) {
    ASSERT_EQ(m.dotRowVersion(y), plain.dotRowVersion(y)) << "step " << step << ", dot row " << y;
    // The plane's rows follow each other, as the encoders that sample it read them.
    ASSERT_EQ(m.dotRow(y), m.dotRow(0) + 80 * y) << "step " << step << ", dot row " << y;
    ASSERT_EQ(std::memcmp(m.dotRow(y), plain.dotRow(y), 80), 0)
        << "step " << step << ", dot row " << y;
  }
}

// Pictures drawn band by band, status rows and text written, the window scrolled by the
// picture and by line ends, in every mode, over far more scrolls than the model's stores
// hold before they move their rows back: every cell, dot and version stamp equals the
// reference's after every step.
TEST(ScreenModel, ScrollsEqualTheModelThatMovesEveryRow) {
  struct Case {
    const char* what;
    ScreenMode mode;
    int scrollEvery;  // picture bands between the scrolls of the window, 0: line ends only
  };
  for (Case c : {Case{"a picture scrolling with every band", ScreenMode::Graphics640, 1},
                 Case{"a picture in the narrow mode", ScreenMode::Graphics320, 1},
                 Case{"a picture scrolling every third band", ScreenMode::Graphics640, 3},
                 Case{"text scrolled by line ends", ScreenMode::Text80, 0},
                 Case{"graphics text scrolled by line ends", ScreenMode::Graphics640, 0}}) {
    SCOPED_TRACE(c.what);
    ScreenModel m;
    PlainScreenModel plain;
    m.setMode(c.mode);
    plain.setMode(c.mode);
    // The fixed seed gives the same steps on every run, so a failure at a given step can be
    // repeated. The product wraps at 32 bits, and the shift drops the lowest bits, which vary
    // least in a generator of this kind.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int step = 0; step < 400; ++step) {
      std::array<std::uint8_t, 80> packed{};
      for (auto& b : packed) b = static_cast<std::uint8_t>(next() % 3 == 0 ? next() : 0);
      // The top of one of 24 bands, 0 to 184, so the band lies within the window and never touches
      // the status row.
      int band = static_cast<int>(next() % 24) * 8;
      for (int r = 0; r < 8; ++r) {
        m.setDots(band + r, packed.data());
        plain.setDots(band + r, packed.data());
      }
      int x = static_cast<int>(next() % 640), y = static_cast<int>(next() % 200);
      m.setDot(x, y);
      plain.setDot(x, y);
      if (step % 7 == 0) {
        // The status row and a row of the window.
        std::string text = "LINE " + std::to_string(step);
        // Even multiples of 7 write to the status row and odd ones to rows 1 to 24. Columns up to
        // 80 are asked for in every mode, so the narrow one also tests the limit at 40, and text
        // near the edge wraps.
        int row = step % 14 == 0 ? 25 : 1 + static_cast<int>(next() % 24);
        int column = 1 + static_cast<int>(next() % 80);
        m.locate(row, column);
        plain.locate(row, column);
        m.write(text, false);
        plain.write(text, false);
      }
      if (c.scrollEvery > 0 && step % c.scrollEvery == 0) {
        m.scrollPictureWindow();
        plain.scrollPictureWindow();
      }
      if (c.scrollEvery == 0) {
        m.locate(24, 1);
        plain.locate(24, 1);
        // On row 24 the byte 13 scrolls once and the line end of even steps once more, which mixes
        // single and double scrolls.
        m.write("end\r", step % 2 == 0);
        plain.write("end\r", step % 2 == 0);
      }
      expectSameScreen(m, plain, step);
      // Clears once in the middle of the run, after many scrolls, so the steps that follow start
      // from wherever the model's rows then lie.
      if (step == 250) {
        m.clear();
        plain.clear();
      }
    }
  }
}

TEST(ScreenModel, TheNarrowModeHasFortyColumnsAndModeSwitchesClear) {
  ScreenModel m;
  m.write("text", false);
  m.setMode(ScreenMode::Graphics320);
  EXPECT_EQ(m.columns(), 40);
  EXPECT_EQ(m.dotColumns(), 320);
  EXPECT_EQ(m.rowText(1), std::string(40, ' '));
  m.locate(1, 39);
  // Columns 39 and 40 take \"ab\", and \"c\" wraps to row 2, although the model stores 80 columns
  // a row.
  m.write("abc", false);
  EXPECT_EQ(m.rowText(1).substr(38), "ab");
  EXPECT_EQ(m.rowText(2).substr(0, 1), "c");
}

}  // namespace
}  // namespace vivo
