#include "printer/printer_backlog.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"

namespace vivo {
namespace {

// Bytes that differ from position to position, so that a byte out of order shows.
Bytes numbered(std::size_t from, std::size_t count) {
  Bytes out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>((from + i) * 7 % 251);
  return out;
}

// The backlog gives back what it was given, in order, however pushes and pops interleave
// with the spill file: below the memory bound nothing is written to disk, past it the rest
// waits in a file beside the picture, which is gone once it has been read.
TEST(PrinterBacklog, KeepsTheOrderAcrossMemoryAndTheSpillFile) {
  struct Case {
    const char* why;
    std::size_t pushes;  // of `piece` bytes each
    std::size_t piece;
    std::size_t popEvery;  // pop what front() gives after every n pushes (0: only at the end)
    bool spills;
  };
  const std::vector<Case> cases = {
      {"within memory", 100, 649, 0, false},
      {"three times the memory bound, drained at the end", 3 * 1700, 649, 0, true},
      {"pushes and pops interleaved past the bound", 4000, 649, 3, true},
  };
  for (const auto& c : cases) {
    memory::Faults faults;
    memory::Recorder recorder;
    memory::TempDirFiles files(faults, recorder);
    Bytes given, taken;
    bool sawSpill = false;
    {
      PrinterBacklog backlog(files, [] { return std::string("WX.PCC.printing"); });
      for (std::size_t k = 0; k < c.pushes; ++k) {
        Bytes piece = numbered(given.size(), c.piece);
        given += piece;
        backlog.push(piece);
        sawSpill = sawSpill || files.names().size() > 0;
        if (c.popEvery && k % c.popEvery == 0) {
          std::string_view front = backlog.front();
          // A slow printer: a quarter of a piece each time, so the backlog grows.
          std::size_t n = std::min(front.size(), c.piece / 4);
          taken += Bytes(front.substr(0, n));
          backlog.pop(n);
        }
      }
      while (!backlog.empty()) {
        std::string_view front = backlog.front();
        ASSERT_FALSE(front.empty()) << c.why;
        taken += Bytes(front);
        backlog.pop(front.size());
      }
      EXPECT_TRUE(files.names().empty()) << c.why << ": the spill file is removed once read";
    }
    EXPECT_EQ(taken.size(), given.size()) << c.why;
    EXPECT_TRUE(taken == given) << c.why;
    EXPECT_EQ(sawSpill, c.spills) << c.why;
  }
}

// A backlog dropped with bytes still in its file removes the file.
TEST(PrinterBacklog, ClearingRemovesTheSpillFile) {
  memory::Faults faults;
  memory::Recorder recorder;
  memory::TempDirFiles files(faults, recorder);
  PrinterBacklog backlog(files, [] { return std::string("LPT.printing"); });
  for (int k = 0; k < 2000; ++k) backlog.push(numbered(0, 1000));
  ASSERT_EQ(files.names().size(), 1u);
  EXPECT_EQ(files.names()[0].rfind("LPT.printing.", 0), 0u);
  backlog.clear();
  EXPECT_TRUE(backlog.empty());
  EXPECT_TRUE(files.names().empty());
}

}  // namespace
}  // namespace vivo
