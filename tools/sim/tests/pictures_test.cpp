// Pictures: PBM files read and fitted to the line, and the built-in pictures at the sizes
// the printer types give.

#include "sim/pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vivo::sim {
namespace {

// The dots of a picture as rows of '#' and '.'.
std::vector<std::string> rows(const Bitmap& b) {
  std::vector<std::string> out;
  for (int y = 0; y < b.height(); ++y) {
    std::string row;
    for (int x = 0; x < b.width(); ++x) row.push_back(b.black(x, y) ? '#' : '.');
    out.push_back(row);
  }
  return out;
}

TEST(Pbm, ReadsPlainPicturesWithCommentsAndRunTogetherDots) {
  Bitmap b = parsePbm("P1\n# a comment\n5 3 # width and height\n1 0 0 0 1\n01010\n0 0\n1 0 0\n");
  EXPECT_EQ(rows(b), (std::vector<std::string>{"#...#", ".#.#.", "..#.."}));
}

TEST(Pbm, ReadsRawPicturesWithTheirRowsPaddedToWholeBytes) {
  // Ten dots a row: two bytes, the last six bits of the second unused.
  std::string data = "P4\n10 2\n";
  data += static_cast<char>(0x81);
  data += static_cast<char>(0xFF);  // dots 8 and 9 set, and the six padding bits
  data += static_cast<char>(0x00);
  data += static_cast<char>(0x40);
  Bitmap b = parsePbm(data);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"#......###", ".........#"}));
}

TEST(Pbm, RefusesWhatIsNotACompletePicture) {
  struct Case {
    std::string data;
    std::string reason;
  };
  const Case cases[] = {
      {"P2\n2 2\n255\n", "P1 or P4"},
      {"", "P1 or P4"},
      {"P1\n", "no width"},
      {"P1 3", "no height"},
      {"P1 0 3\n", "empty"},
      {"P1 2 2\n1 0 1\n", "ends before its last row"},
      {"P1 2 1\n1 2\n", "not 0 or 1"},
      {std::string("P4\n8 2\n") + '\xff', "ends before its last row"},
      {"P4 8 2", "no rows"},
      {"P1 999999 2\n", "too large"},
  };
  for (const Case& c : cases) {
    try {
      parsePbm(c.data);
      ADD_FAILURE() << "accepted: " << c.data;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.data << " gave: " << e.what();
    }
  }
}

TEST(Pbm, AFileThatCannotBeReadIsNamedInTheError) {
  try {
    readPbmFile("/nonexistent/chart.pbm");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/chart.pbm"), std::string::npos);
  }
}

TEST(FitToWidth, EnlargesDotByDotKeepingTheProportions) {
  Bitmap b = parsePbm("P1 3 2\n1 0 1\n0 1 0\n");
  EXPECT_EQ(rows(fitToWidth(b, 6)),
            (std::vector<std::string>{"##..##", "##..##", "..##..", "..##.."}));
}

TEST(FitToWidth, ReducesWithoutLosingThinLines) {
  // A one-dot line down the middle and one across, in a picture of 12 by 6.
  Bitmap b(12, 6);
  b.line(7, 0, 7, 5);
  b.line(0, 3, 11, 3);
  Bitmap fitted = fitToWidth(b, 4);
  ASSERT_EQ(fitted.width(), 4);
  ASSERT_EQ(fitted.height(), 2);
  EXPECT_EQ(rows(fitted), (std::vector<std::string>{"..#.", "####"}));
  EXPECT_EQ(fittedHeight(b, 4), 2);
  EXPECT_EQ(fittedHeight(b, 640), 320);
}

TEST(PictureBook, FitsAFileToTheLineAndKnowsItsHeightBeforeDrawingIt) {
  std::string path = ::testing::TempDir() + "/vivograph_sim_chart.pbm";
  {
    std::ofstream out(path, std::ios::binary);
    out << "P1 4 6\n1111\n1001\n1001\n1001\n1001\n1111\n";
  }
  PictureBook book({pictureSpec(path), pictureSpec("weather")}, 7);
  // 4 by 6 at 640 dots a line is 960 dot rows: 120 lines.
  EXPECT_EQ(book.lines(0, 640), 120);
  EXPECT_EQ(book.picture(0, 640).lines(), 120);
  EXPECT_EQ(book.lines(1, 640), 7);
  EXPECT_EQ(book.lines(2, 640), 120);  // the sequence starts over
  EXPECT_EQ(book.describe(1), "weather chart 2");
  std::remove(path.c_str());
}

TEST(BuiltInPictures, FillTheLineAtEveryPrinterWidthWithThinDarkMarks) {
  for (int width : {480, 576, 640, 720, 960, 1040, 1920, 3120}) {
    for (const Bitmap& b : {weatherChart(width, 800, 1), testChart(width, 800)}) {
      ASSERT_EQ(b.width(), width);
      ASSERT_EQ(b.lines(), 100);
      // Lines on white paper: some black, mostly white.
      EXPECT_GT(b.blackShare(), 0.03) << width;
      EXPECT_LT(b.blackShare(), 0.30) << width;
      // Every line holds some black: the border runs down both sides.
      for (int i = 0; i < b.lines(); ++i) ASSERT_NE(b.lineBytes(i), std::string(width, '\0')) << i;
    }
  }
}

TEST(BuiltInPictures, SuccessiveWeatherChartsShowTheWeatherMovingOn) {
  EXPECT_NE(weatherChart(640, 800, 1), weatherChart(640, 800, 2));
  EXPECT_EQ(testChart(640, 800), testChart(640, 800));
}

TEST(BuiltInPictures, TheTestChartRulerMarksEveryLine) {
  Bitmap b = testChart(640, 800);
  // A tick on the top dot row of every line, so that a lost line shows as a gap.
  for (int line = 0; line < 100; ++line) {
    EXPECT_TRUE(b.black(9, line * 8)) << line;
    EXPECT_FALSE(b.black(9, line * 8 + 4)) << line;
  }
}

TEST(BuiltInPictures, SmallSizesDrawWithoutTrouble) {
  for (int width : {1, 8, 50}) {
    for (int height : {1, 8, 24}) {
      EXPECT_EQ(weatherChart(width, height, 1).width(), width);
      EXPECT_EQ(testChart(width, height).height(), height);
    }
  }
}

TEST(Bitmap, LineBytesPutTheTopDotInTheMostSignificantBit) {
  Bitmap b(3, 12);
  b.set(0, 0);   // line 0, top dot
  b.set(1, 7);   // line 0, bottom dot
  b.set(2, 8);   // line 1, top dot
  b.set(2, 11);  // line 1, fourth dot; rows 12 to 15 lie below the picture
  EXPECT_EQ(b.lineBytes(0), std::string("\x80\x01\x00", 3));
  EXPECT_EQ(b.lineBytes(1), std::string("\x00\x00\x90", 3));
  EXPECT_EQ(b.lines(), 2);
}

}  // namespace
}  // namespace vivo::sim
