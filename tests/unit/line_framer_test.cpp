#include "receive/line_framer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vivo {
namespace {

using Outcome = LineFramer::Outcome;

const Bytes Marker = "\r\n\x1b*\x04";
const Bytes Reset = "\x1b@";

Bytes lineOf(const Bytes& marker, std::size_t dots, char fill) {
  return marker + Bytes(dots, fill);
}

// What a sequence of passes produced: the lines cut, and whether (and after which
// pass) the picture ended.
struct Framed {
  std::vector<Bytes> lines;
  int endedAtPass = -1;
  Bytes buffer;
};

Framed frame(const std::vector<Bytes>& chunks, const Framing& f) {
  LineFramer framer;
  Framed r;
  Bytes line;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Outcome o = framer.pass(r.buffer, chunks[i], f, line);
    if (o == Outcome::Line) r.lines.push_back(line);
    if (o == Outcome::PictureEnd) {
      r.endedAtPass = static_cast<int>(i);
      EXPECT_TRUE(r.buffer.empty());
      EXPECT_TRUE(line.empty());
      break;
    }
  }
  return r;
}

struct Case {
  const char* name;
  Bytes marker;
  Bytes reset;
  std::size_t dots;
  std::vector<Bytes> chunks;
  std::vector<Bytes> lines;
  int endedAtPass;
};

class FramingCases : public ::testing::TestWithParam<Case> {};

TEST_P(FramingCases, CutsTheExpectedLines) {
  const Case& c = GetParam();
  Framing f{c.marker, c.reset, c.marker.size() + c.dots};
  Framed r = frame(c.chunks, f);
  EXPECT_EQ(r.lines, c.lines);
  EXPECT_EQ(r.endedAtPass, c.endedAtPass);
}

const Bytes L1 = lineOf(Marker, 6, 'a');
const Bytes L2 = lineOf(Marker, 6, 'b');
const Bytes L3 = lineOf(Marker, 6, 'c');

INSTANTIATE_TEST_SUITE_P(
    Framer, FramingCases,
    ::testing::Values(
        Case{"PromptsBeforeTheFirstMarkerAreDropped",
             Marker,
             Reset,
             6,
             {"cmd:\r\nFAX\r\n" + L1.substr(0, 3), L1.substr(3) + L2},
             {L1},
             -1},
        Case{"OneLineAPassEvenWhenMoreAreWaiting",
             Marker,
             Reset,
             6,
             {L1 + L2 + L3, "", ""},
             {L1, L2, L3},
             -1},
        Case{"MarkerSplitAcrossChunks",
             Marker,
             Reset,
             6,
             {"xx" + L1.substr(0, 2), L1.substr(2, 2), L1.substr(4) + "yy"},
             {L1},
             -1},
        Case{"DamagedLineIsCutAtItsLengthAndTheNextPartialLost",
             Marker,
             Reset,
             6,
             // L1 lost two bytes: it takes the first bytes of L2 to fill up; what is left
             // of L2 stands before the next marker and is dropped.
             {L1.substr(0, 9) + L2, L3, ""},
             {L1.substr(0, 9) + L2.substr(0, 2), L3},
             -1},
        Case{"ResetCodesInTheMiddleOfAChunkEndThePicture",
             Marker,
             Reset,
             6,
             {L1, L2 + "zz" + Reset + L3},
             {L1},
             1},
        Case{"ResetCodesSplitAcrossChunks", Marker, Reset, 6, {L1 + "\x1b", "@" + L2}, {L1}, 1},
        Case{"CompleteLinesWaitingWhenTheResetComesAreNotSent",
             Marker,
             Reset,
             6,
             {L1 + L2 + L3, Reset},
             {L1},
             1},
        Case{"ResetCodesInsidePictureDataEndThePicture",
             Marker,
             Reset,
             6,
             {lineOf(Marker, 6, '\x1b').substr(0, 8) + "@@@@"},
             {},
             0},
        Case{"EmptyMarkerCutsFromTheFirstByte",
             "",
             Reset,
             4,
             {"abcdefg", "hi", ""},
             {"abcd", "efgh"},
             -1},
        Case{"EmptyResetCodesEndAtTheFirstBytes", Marker, "", 6, {L1}, {}, 0},
        Case{"ByteTwentySixBecomesTwentyFourEverywhere",
             "\x1a\r",
             Reset,
             3,
             {Bytes("\x1a\rx\x1a\x19", 5)},
             {Bytes("\x18\rx\x18\x19", 5)},
             -1},
        Case{"NoSecondMarkerIsLookedForInsideALine",
             Marker,
             Reset,
             6,
             {Marker + "a" + Marker.substr(0, 5) + L1},
             {Marker + "a" + Marker.substr(0, 5)},
             -1}),
    [](const auto& param) { return std::string(param.param.name); });

// The pass as the receive loop describes it, searching the whole buffer every time.
Outcome literalPass(Bytes& buffer, const Bytes& chunk, const Framing& f, Bytes& line) {
  buffer += chunk;
  if (findBytes(buffer, f.resetCodes) != NotFound) {
    buffer.clear();
    line.clear();
    return Outcome::PictureEnd;
  }
  Outcome o = Outcome::NoLine;
  std::size_t p = findBytes(buffer, f.lineMarker);
  if (p != NotFound) {
    buffer.erase(0, p);
    if (buffer.size() >= f.lineLength) {
      line = buffer.substr(0, f.lineLength);
      buffer.erase(0, f.lineLength);
      for (char& c : line)
        if (c == '\x1a') c = '\x18';
      o = Outcome::Line;
    }
  }
  std::size_t bound = std::max(f.bound, f.lineLength);
  if (buffer.size() > bound) buffer.erase(0, buffer.size() - bound);
  return o;
}

// Random streams over a small alphabet, so that markers and reset codes turn up by
// chance and across chunk borders, cut into random chunks.
TEST(Framer, AgreesWithTheLiteralPassOnRandomStreams) {
  std::mt19937 random(1234);
  const std::vector<std::pair<Bytes, Bytes>> codes = {{"ab", "ba"}, {"abc", "cc"}, {"a", "ccc"},
                                                      {"", "cab"},  {"abca", ""},  {"ab", "abab"}};
  for (int round = 0; round < 3000; ++round) {
    const auto& [marker, reset] = codes[random() % codes.size()];
    Framing f{marker, reset, marker.size() + random() % 6, 4 + random() % 40};
    LineFramer framer;
    Bytes buffer, reference, line, referenceLine;
    for (int pass = 0; pass < 60; ++pass) {
      Bytes chunk;
      std::size_t n = random() % 9;
      for (std::size_t i = 0; i < n; ++i) chunk.push_back("abcd\x1a"[random() % 5]);
      Outcome got = framer.pass(buffer, chunk, f, line);
      Outcome want = literalPass(reference, chunk, f, referenceLine);
      ASSERT_EQ(got, want) << "round " << round << " pass " << pass;
      ASSERT_EQ(buffer, reference) << "round " << round << " pass " << pass;
      if (got == Outcome::Line) {
        ASSERT_EQ(line, referenceLine);
      }
      if (got == Outcome::PictureEnd) break;
    }
  }
}

TEST(Framer, GarbageKeepsOnlyTheNewestBytesAndAMarkerAcrossTheCutIsStillFound) {
  Framing f{Marker, Reset, Marker.size() + 6};
  LineFramer framer;
  Bytes buffer, line;
  Bytes garbage(MaxStringLength - 2, 'g');
  ASSERT_EQ(framer.pass(buffer, garbage, f, line), Outcome::NoLine);
  ASSERT_EQ(buffer.size(), garbage.size());
  // The chunk that passes the bound ends with the first bytes of a marker.
  ASSERT_EQ(framer.pass(buffer, "hhhh" + Marker.substr(0, 3), f, line), Outcome::NoLine);
  EXPECT_EQ(buffer.size(), MaxStringLength);
  EXPECT_EQ(buffer.substr(buffer.size() - 7), "hhhh" + Marker.substr(0, 3));
  ASSERT_EQ(framer.pass(buffer, Marker.substr(3) + "123456", f, line), Outcome::Line);
  EXPECT_EQ(line, Marker + "123456");
  EXPECT_TRUE(buffer.empty());
}

TEST(Framer, AHugeChunkIsSearchedWholeForTheResetCodesBeforeItIsBounded) {
  Framing f{Marker, Reset, Marker.size() + 6};
  LineFramer framer;
  Bytes buffer, line;
  Bytes chunk = "x" + Reset + Bytes(2 * MaxStringLength, 'g');
  EXPECT_EQ(framer.pass(buffer, chunk, f, line), Outcome::PictureEnd);
}

TEST(Framer, ABoundBelowOneLineStillLetsTheLineComplete) {
  Framing f{Marker, Reset, Marker.size() + 100, 20};
  LineFramer framer;
  Bytes buffer, line;
  Bytes l = lineOf(Marker, 100, 'q');
  for (std::size_t i = 0; i < l.size(); i += 10) {
    Outcome o = framer.pass(buffer, l.substr(i, 10), f, line);
    ASSERT_EQ(o, i + 10 < l.size() ? Outcome::NoLine : Outcome::Line) << i;
  }
  EXPECT_EQ(line, l);
}

TEST(Framer, ABufferChangedElsewhereIsSearchedAgainFromItsStart) {
  Framing f{Marker, Reset, Marker.size() + 6};
  LineFramer framer;
  Bytes buffer, line;
  ASSERT_EQ(framer.pass(buffer, "garbage", f, line), Outcome::NoLine);
  // Someone replaced the buffer with bytes the framer has never seen.
  buffer = "\x1b@" + L1;
  EXPECT_EQ(framer.pass(buffer, "", f, line), Outcome::PictureEnd);
}

}  // namespace
}  // namespace vivo
