#include "lines/line_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vivo {
namespace {

const Bytes Marker = "\r\x1bK";
const Bytes Reset = "\x1b@";

Bytes lineOf(char fill) {
  return Marker + Bytes(5, fill);
}

// Everything a play did, in order: "read:N" for a read of N bytes, "end" for the end of
// the data, "before" and "after" for the two key checks, "line:X" for a line whose first
// graphics byte is X.
using Log = std::vector<std::string>;

class LoggedSource : public ChunkSource {
 public:
  LoggedSource(Bytes data, Log& log) : data_(std::move(data)), log_(log) {}
  bool read(std::size_t count, Bytes& into) override {
    if (data_.empty()) {
      log_.push_back("end");
      return false;
    }
    into = data_.substr(0, count);
    data_.erase(0, into.size());
    log_.push_back("read:" + std::to_string(into.size()));
    return true;
  }

 private:
  Bytes data_;
  Log& log_;
};

// Keys that stop the play at the check numbered `stopAt` (counted over both kinds).
class LoggedKeys : public PlayKeys {
 public:
  LoggedKeys(int stopAt, Log& log) : stopAt_(stopAt), log_(log) {}
  bool stopBeforeCut(std::size_t) override { return check("before"); }
  bool stopAfterCut() override { return check("after"); }

 private:
  bool check(const char* what) {
    log_.push_back(what);
    return checks_++ == stopAt_;
  }
  int stopAt_;
  int checks_ = 0;
  Log& log_;
};

class LoggedSink : public LineSink {
 public:
  explicit LoggedSink(Log& log) : log_(log) {}
  void take(const Bytes& line) override { log_.push_back("line:" + line.substr(Marker.size(), 1)); }

 private:
  Log& log_;
};

struct Play {
  const char* name;
  Bytes data;
  std::size_t chunk;
  bool keys;
  int keyAt;  // the key check that finds a key, -1 for none
  PlayEnd end;
  Log log;
};

void PrintTo(const Play& p, std::ostream* os) {
  *os << p.name;
}

class LinePump : public ::testing::TestWithParam<Play> {};

TEST_P(LinePump, ReadsChecksCutsAndHandsOnInItsOrder) {
  const Play& p = GetParam();
  Log log;
  LoggedSource source(p.data, log);
  LoggedKeys keys(p.keyAt, log);
  LoggedSink sink(log);
  LineBuffers lines;
  Framing framing = savedPictureFraming(Marker, Reset, Marker.size() + 5);
  EXPECT_EQ(playLines(lines, framing, p.chunk, source, p.keys ? &keys : nullptr, sink), p.end);
  EXPECT_EQ(log, p.log);
}

INSTANTIATE_TEST_SUITE_P(
    Plays, LinePump,
    ::testing::Values(Play{"OneLineAPassThenTheEnd",
                           lineOf('a') + lineOf('b'),
                           8,
                           true,
                           -1,
                           PlayEnd::DataEnded,
                           {"read:8", "before", "after", "line:a", "read:8", "before", "after",
                            "line:b", "end"}},
                      // The chunk leaves a line to wait for the next read before it is cut.
                      Play{"APartLineWaitsForTheNextRead",
                           "xx" + lineOf('a'),
                           6,
                           true,
                           -1,
                           PlayEnd::DataEnded,
                           {"read:6", "before", "read:4", "before", "after", "line:a", "end"}},
                      Play{"AKeyBeforeTheCutStopsWithTheLineUncut",
                           lineOf('a') + lineOf('b'),
                           8,
                           true,
                           2,
                           PlayEnd::KeyPressed,
                           {"read:8", "before", "after", "line:a", "read:8", "before"}},
                      Play{"AKeyAfterTheCutKeepsTheLineFromTheSink",
                           lineOf('a') + lineOf('b'),
                           8,
                           true,
                           3,
                           PlayEnd::KeyPressed,
                           {"read:8", "before", "after", "line:a", "read:8", "before", "after"}},
                      Play{"ResetCodesEndThePlayBeforeAWholeLineReadWithThem",
                           lineOf('a') + Reset + lineOf('b'),
                           10,
                           true,
                           -1,
                           PlayEnd::ResetCodes,
                           {"read:10", "before"}},
                      Play{"WithoutKeysTheLinesGoStraightToTheSink",
                           lineOf('a') + lineOf('b'),
                           8,
                           false,
                           -1,
                           PlayEnd::DataEnded,
                           {"read:8", "line:a", "read:8", "line:b", "end"}},
                      // Reads of no bytes change nothing: with keys the check waits for one...
                      Play{"ReadsOfNothingWaitForAKey",
                           lineOf('a'),
                           0,
                           true,
                           0,
                           PlayEnd::KeyPressed,
                           {"read:0", "before"}},
                      // ... and without keys nothing is read at all.
                      Play{"ReadsOfNothingWithoutKeysEndAtOnce",
                           lineOf('a'),
                           0,
                           false,
                           -1,
                           PlayEnd::DataEnded,
                           {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vivo
