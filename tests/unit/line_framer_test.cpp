#include "lines/line_framer.h"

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

// What a sequence of chunks produced, each appended and then cut into every whole line:
// the lines, and whether (and after which chunk) the picture ended.
struct Framed {
  std::vector<Bytes> lines;
  int endedAtPass = -1;
  Bytes buffer;
};

Framed frame(const std::vector<Bytes>& chunks, const Framing& f) {
  LineFramer framer;
  Framed r;
  Bytes line;
  for (std::size_t i = 0; i < chunks.size() && r.endedAtPass < 0; ++i) {
    framer.append(r.buffer, chunks[i], f);
    for (Outcome o = framer.next(r.buffer, f, line); o != Outcome::NoLine;
         o = framer.next(r.buffer, f, line)) {
      if (o == Outcome::Line) r.lines.push_back(line);
      if (o == Outcome::PictureEnd) {
        r.endedAtPass = static_cast<int>(i);
        EXPECT_TRUE(r.buffer.empty());
        EXPECT_TRUE(line.empty());
        break;
      }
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
  bool savedPicture = false;  // the framing of a saved picture's play
};

class FramingCases : public ::testing::TestWithParam<Case> {};

TEST_P(FramingCases, CutsTheExpectedLines) {
  const Case& c = GetParam();
  Framing f = c.savedPicture ? savedPictureFraming(c.marker, c.reset, c.marker.size() + c.dots)
                             : Framing{c.marker, c.reset, c.marker.size() + c.dots};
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
             {L1, L2},
             -1},
        Case{"EveryWholeLineOfAChunkIsCut", Marker, Reset, 6, {L1 + L2 + L3}, {L1, L2, L3}, -1},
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
        Case{"ResetCodesInTheMiddleOfAChunkEndThePictureAfterTheLinesBeforeThem",
             Marker,
             Reset,
             6,
             {L1, L2 + "zz" + Reset + L3},
             {L1, L2},
             1},
        Case{"ResetCodesSplitAcrossChunks", Marker, Reset, 6, {L1 + "\x1b", "@" + L2}, {L1}, 1},
        Case{"WholeLinesBeforeTheResetCodesAreCutFirst",
             Marker,
             Reset,
             6,
             {L1 + L2 + L3 + Reset},
             {L1, L2, L3},
             0},
        Case{"ALineReachingIntoTheResetCodesIsDropped",
             Marker,
             Reset,
             6,
             {L1 + L2.substr(0, 8) + Reset + L3},
             {L1},
             0},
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
        Case{"SavedResetCodesEndThePictureBeforeTheWholeLinesOfTheirChunk",
             Marker,
             Reset,
             6,
             {L1, L2 + L3 + Reset},
             {L1},
             1,
             true},
        Case{"SavedResetCodesSplitAcrossChunksEndItWhenComplete",
             Marker,
             Reset,
             6,
             {L1 + "\x1b", "@" + L2},
             {L1},
             1,
             true},
        Case{"SavedEmptyResetCodesEndThePictureAtItsFirstByte",
             Marker,
             "",
             6,
             {"", L1},
             {},
             1,
             true},
        Case{"SavedLinesKeepTheirByte26",
             "",
             Reset,
             5,
             {Bytes("\x1a\rx\x1a\x19", 5)},
             {Bytes("\x1a\rx\x1a\x19", 5)},
             -1,
             true},
        Case{"NoSecondMarkerIsLookedForInsideALine",
             Marker,
             Reset,
             6,
             {Marker + "a" + Marker.substr(0, 5) + L1},
             {Marker + "a" + Marker.substr(0, 5), L1},
             -1}),
    [](const auto& param) { return std::string(param.param.name); });

// The framing written plainly, searching the whole buffer every time.
struct LiteralFramer {
  Bytes buffer;
  std::size_t room(const Framing& f) {
    std::size_t bound = std::max(f.bound, f.lineLength);
    if (buffer.size() >= bound) buffer.erase(0, buffer.size() - bound / 2);
    return bound - buffer.size();
  }
  Outcome next(const Framing& f, Bytes& line) {
    std::size_t r = findBytes(buffer, f.resetCodes);
    std::size_t p = findBytes(buffer, f.lineMarker);
    std::size_t end = r == NotFound ? buffer.size() : r;
    if (p != NotFound && p + f.lineLength <= end) {
      line = buffer.substr(p, f.lineLength);
      buffer.erase(0, p + f.lineLength);
      for (char& c : line)
        if (c == '\x1a') c = '\x18';
      return Outcome::Line;
    }
    if (r != NotFound) {
      buffer.clear();
      line.clear();
      return Outcome::PictureEnd;
    }
    if (p != NotFound) buffer.erase(0, p);
    return Outcome::NoLine;
  }
};

// Markers and reset codes for the random streams below: overlapping, empty, one the
// start of the other.
const std::vector<std::pair<Bytes, Bytes>> RandomStreamCodes = {
    {"ab", "ba"}, {"abc", "cc"}, {"a", "ccc"}, {"", "cab"}, {"abca", ""}, {"ab", "abab"}};

// Random streams over a small alphabet, so that markers and reset codes turn up by
// chance and across chunk borders, taken in random chunks no larger than the room in
// the buffer, each followed by cutting every whole line.
TEST(Framer, AgreesWithTheLiteralFramingOnRandomStreams) {
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    const auto& [marker, reset] = RandomStreamCodes[random() % RandomStreamCodes.size()];
    Framing f{marker, reset, marker.size() + 1 + random() % 6, 4 + random() % 40};
    LineFramer framer;
    LiteralFramer reference;
    Bytes buffer, pending, line, referenceLine;
    bool ended = false;
    for (int pass = 0; pass < 60 && !ended; ++pass) {
      std::size_t n = random() % 12;
      for (std::size_t i = 0; i < n; ++i) pending.push_back("abcd\x1a"[random() % 5]);
      std::size_t room = framer.room(buffer, f);
      ASSERT_EQ(room, reference.room(f)) << "round " << round << " pass " << pass;
      ASSERT_EQ(buffer, reference.buffer) << "round " << round << " pass " << pass;
      Bytes chunk = pending.substr(0, room);
      pending.erase(0, chunk.size());
      framer.append(buffer, chunk, f);
      reference.buffer += chunk;
      for (;;) {
        Outcome got = framer.next(buffer, f, line);
        Outcome want = reference.next(f, referenceLine);
        ASSERT_EQ(got, want) << "round " << round << " pass " << pass;
        ASSERT_EQ(buffer, reference.buffer) << "round " << round << " pass " << pass;
        if (got == Outcome::Line) {
          ASSERT_EQ(line, referenceLine);
        }
        ASSERT_GE(framer.bytesToNextLine(buffer, f), 1u);
        if (got == Outcome::PictureEnd) ended = true;
        if (got != Outcome::Line) break;
      }
      if (!ended) {
        // No fewer bytes than the count can make a line: adding one byte less never does.
        std::size_t need = framer.bytesToNextLine(buffer, f);
        LiteralFramer probe{buffer + Bytes(need - 1, 'a')};
        Bytes ignored;
        ASSERT_NE(probe.next(f, ignored), Outcome::Line) << "round " << round << " pass " << pass;
      }
    }
  }
}

// The play of a saved picture written plainly: the bytes read are appended and only the
// newest `bound` kept; reset codes anywhere in the buffer end the picture; then the bytes
// before the first marker go and a whole line is cut as it stands.
struct LiteralSavedPlay {
  Bytes buffer;
  void append(const Framing& f, const Bytes& chunk) {
    buffer += chunk;
    if (buffer.size() > f.bound) buffer.erase(0, buffer.size() - f.bound);
  }
  Outcome next(const Framing& f, Bytes& line) {
    if (findBytes(buffer, f.resetCodes) != NotFound) {
      buffer.clear();
      line.clear();
      return Outcome::PictureEnd;
    }
    std::size_t p = findBytes(buffer, f.lineMarker);
    if (p == NotFound) return Outcome::NoLine;
    buffer.erase(0, p);
    if (buffer.size() < f.lineLength) return Outcome::NoLine;
    line = buffer.substr(0, f.lineLength);
    buffer.erase(0, f.lineLength);
    return Outcome::Line;
  }
};

// As above, with the framing of a saved picture: chunks of any size appended without
// asking for room, at most one line cut a pass, and a bound small enough that the
// oldest bytes (reset codes and markers among them) are often dropped, at times with
// two appends before a cut.
TEST(Framer, TheSavedPictureFramingAgreesWithTheLiteralPlayOnRandomStreams) {
  std::mt19937 random(4321);
  for (int round = 0; round < 3000; ++round) {
    const auto& [marker, reset] = RandomStreamCodes[random() % RandomStreamCodes.size()];
    Framing f = savedPictureFraming(marker, reset, marker.size() + 1 + random() % 6);
    f.bound = 4 + random() % 20;
    LineFramer framer;
    LiteralSavedPlay reference;
    Bytes buffer, line, referenceLine;
    for (int pass = 0; pass < 60; ++pass) {
      Bytes chunk;
      for (std::size_t i = random() % 12; i > 0; --i) chunk.push_back("abcd\x1a"[random() % 5]);
      framer.append(buffer, chunk, f);
      reference.append(f, chunk);
      ASSERT_EQ(buffer, reference.buffer) << "round " << round << " pass " << pass;
      // Now and then two chunks come before the next cut.
      if (random() % 4 == 0) continue;
      Outcome got = framer.next(buffer, f, line);
      ASSERT_EQ(got, reference.next(f, referenceLine)) << "round " << round << " pass " << pass;
      ASSERT_EQ(buffer, reference.buffer) << "round " << round << " pass " << pass;
      if (got == Outcome::Line) {
        ASSERT_EQ(line, referenceLine) << "round " << round << " pass " << pass;
      }
      if (got == Outcome::PictureEnd) break;
    }
  }
}

TEST(Framer, AFullBufferOfGarbageMakesRoomAndAMarkerAcrossTheCutIsStillFound) {
  Framing f{Marker, Reset, Marker.size() + 6};
  LineFramer framer;
  Bytes buffer, line;
  Bytes garbage(MaxStringLength - 7, 'g');
  framer.append(buffer, garbage + "hhhh" + Marker.substr(0, 3), f);
  ASSERT_EQ(framer.next(buffer, f, line), Outcome::NoLine);
  ASSERT_EQ(buffer.size(), MaxStringLength);
  // The oldest half goes; the newest bytes stay.
  EXPECT_EQ(framer.room(buffer, f), MaxStringLength - MaxStringLength / 2);
  EXPECT_EQ(buffer.size(), MaxStringLength / 2);
  EXPECT_EQ(buffer.substr(buffer.size() - 7), "hhhh" + Marker.substr(0, 3));
  framer.append(buffer, Marker.substr(3) + "123456", f);
  ASSERT_EQ(framer.next(buffer, f, line), Outcome::Line);
  EXPECT_EQ(line, Marker + "123456");
  EXPECT_TRUE(buffer.empty());
}

// The count of bytes the receive loop waits for before it looks again.
TEST(Framer, BytesToTheNextLine) {
  const std::size_t length = Marker.size() + 6;
  struct NeedCase {
    Bytes marker;
    Bytes buffer;
    std::size_t need;
  };
  for (const NeedCase& c :
       {NeedCase{Marker, "", length}, NeedCase{Marker, Marker + "abc", 3},
        NeedCase{Marker, Marker + "abcde", 1},
        NeedCase{Marker, "xx" + Marker.substr(0, 2), length - 4},
        NeedCase{Marker, Bytes(100, 'g'), length - (Marker.size() - 1)}, NeedCase{"", "abc", 3}}) {
    Framing f{c.marker, Reset, c.marker.size() + 6};
    LineFramer framer;
    Bytes buffer, line;
    framer.append(buffer, c.buffer, f);
    if (c.buffer.size() < c.marker.size() + 6) {
      ASSERT_EQ(framer.next(buffer, f, line), Outcome::NoLine);
    }
    EXPECT_EQ(framer.bytesToNextLine(buffer, f), c.need) << c.buffer;
  }
}

TEST(Framer, AHugeChunkIsSearchedWholeForTheResetCodesBeforeItIsBounded) {
  Framing f{Marker, Reset, Marker.size() + 6};
  LineFramer framer;
  Bytes buffer, line;
  Bytes chunk = "x" + Reset + Bytes(2 * MaxStringLength, 'g');
  framer.append(buffer, chunk, f);
  EXPECT_EQ(framer.next(buffer, f, line), Outcome::PictureEnd);
}

TEST(Framer, ABoundBelowOneLineStillLetsTheLineComplete) {
  Framing f{Marker, Reset, Marker.size() + 100, 20};
  LineFramer framer;
  Bytes buffer, line;
  Bytes l = lineOf(Marker, 100, 'q');
  std::size_t taken = 0;
  while (taken < l.size()) {
    std::size_t room = framer.room(buffer, f);
    ASSERT_GT(room, 0u) << taken;
    Bytes chunk = l.substr(taken, std::min<std::size_t>(10, room));
    taken += chunk.size();
    ASSERT_EQ(framer.pass(buffer, chunk, f, line),
              taken < l.size() ? Outcome::NoLine : Outcome::Line)
        << taken;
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
