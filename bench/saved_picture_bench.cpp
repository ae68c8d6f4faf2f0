// How long playing a saved picture of 200 lines of 649 bytes takes on the in-memory
// machine (display and print), and how many terminal bytes the display would cause if
// the screen were sent as a dot-exact braille picture that is diffed at every key poll.
//
// The terminal figures come from a model, not from the terminal display itself: one
// braille cell (2 x 4 dots, 3 bytes of UTF-8) for every changed cell of the picture window
// (320 x 48 cells), and one cursor move for every run of changed cells in a cell row. The
// scroll-aware figure lets a scroll of the picture window cost one terminal scroll of the
// region instead of a repaint.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/memory/memory_machine.h"
#include "shell/activities.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace vivo {
namespace {

constexpr std::int64_t Later = 1'000'000'000;

Settings pictureSettings() {
  Settings s;
  s.newlineCodes = "\x1b\x4a\x18\x0d";
  s.resetCodes = "\x1b\x40";
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);
  return s;
}

// A picture of `lines` lines of 640 graphics bytes behind a 9-byte marker; the data
// holds no byte 26 or 27.
Bytes pictureFile(int lines) {
  Settings s = pictureSettings();
  Bytes file = encodeSettingsBlock(s);
  for (int i = 0; i < lines; ++i) {
    file += s.newlineCodes + s.graphicsCodes[4];
    for (int j = 0; j < 640; ++j) {
      auto b = static_cast<unsigned char>((i * 37 + j * 11 + j / 7) % 251);
      if (b == 26 || b == 27) b = 0x5a;
      file.push_back(static_cast<char>(b));
    }
  }
  return file;
}

// A run state on the in-memory machine with SKY.PCC in place and the settings applied.
struct Bench {
  explicit Bench(memory::MemoryMachine& m) : machine(m), run(m) {
    m.files_.put("FAXCFG.DAT", encodeSettingsBlock(pictureSettings()));
    m.files_.put("SKY.PCC", pictureFile(200));
    loadSettings(run);
    applySettings(run);
  }
  // The name, then the key of the final wait (long after: the loop never lets time pass).
  void script() {
    for (char c : std::string("SKY.PCC\r")) machine.keyboard_.pressBytes(Bytes(1, c));
    machine.keyboard_.press("x", machine.clock_.nowMs() + Later);
  }
  memory::MemoryMachine& machine;
  RunState run;
};

void BM_DisplaySavedPicture200Lines(benchmark::State& state) {
  memory::MemoryMachine m;
  Bench b(m);
  for (auto _ : state) {
    b.script();
    int scrolls = m.display_.scrolls();
    benchmark::DoNotOptimize(displaySavedPicture(b.run));
    b.run.receiveBuffer.clear();
    if (m.display_.scrolls() - scrolls != 177) state.SkipWithError("not every line was drawn");
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.counters["lines"] = 200;
}
BENCHMARK(BM_DisplaySavedPicture200Lines)->Unit(benchmark::kMillisecond);

void BM_PrintSavedPicture200Lines(benchmark::State& state) {
  memory::MemoryMachine m;
  Bench b(m);
  for (auto _ : state) {
    b.script();
    std::size_t printed = m.printer_.bytes().size();
    benchmark::DoNotOptimize(printSavedPicture(b.run));
    b.run.receiveBuffer.clear();
    if (m.printer_.bytes().size() - printed != 129800)
      state.SkipWithError("not every line was printed");
  }
  state.SetBytesProcessed(state.iterations() * 129800);
}
BENCHMARK(BM_PrintSavedPicture200Lines)->Unit(benchmark::kMillisecond);

// The braille-diff model of a terminal renderer, run at every key poll and key wait. Only
// the dots of the picture window count: the text of the prompt and the status bar costs
// the same whatever renders the picture.
class BrailleDiff {
 public:
  static constexpr int CellColumns = 320;
  static constexpr int CellRows = 48;  // dot rows 0..191, the picture window
  using Cells = std::array<std::uint8_t, CellColumns * CellRows>;

  BrailleDiff(const ScreenModel& screen, const memory::MemoryDisplay& display)
      : screen_(screen), display_(display) {}

  void frame() {
    if (screen_.version() == version_) return;
    version_ = screen_.version();
    Cells now = cellsOf(screen_);
    if (now == naivePrevious_) return;
    naiveBytes += diffBytes(naivePrevious_, now);
    naivePrevious_ = now;
    int scrolls = display_.scrolls() - scrolls_;
    scrolls_ = display_.scrolls();
    if (scrolls > 0) {
      // Set the scroll region (ESC [ 1 ; 48 r), scroll it by two cell rows a band
      // (ESC [ n S), reset the region (ESC [ r).
      scrollAwareBytes += static_cast<long>(7 + 3 + std::to_string(2 * scrolls).size() + 3);
      shiftUp(scrollPrevious_, 2 * scrolls);
    }
    scrollAwareBytes += diffBytes(scrollPrevious_, now);
    scrollPrevious_ = now;
    ++frames;
  }

  long naiveBytes = 0;
  long scrollAwareBytes = 0;
  long frames = 0;

 private:
  static Cells cellsOf(const ScreenModel& s) {
    Cells cells{};
    for (int cy = 0; cy < CellRows; ++cy)
      for (int cx = 0; cx < CellColumns; ++cx) {
        std::uint8_t bits = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            if (s.dot(cx * 2 + dx, cy * 4 + dy))
              bits |= static_cast<std::uint8_t>(1 << (dy * 2 + dx));
        cells[static_cast<std::size_t>(cy * CellColumns + cx)] = bits;
      }
    return cells;
  }
  static void shiftUp(Cells& cells, int rows) {
    for (int cy = 0; cy < CellRows; ++cy)
      for (int cx = 0; cx < CellColumns; ++cx) {
        int from = cy + rows;
        cells[static_cast<std::size_t>(cy * CellColumns + cx)] =
            from < CellRows ? cells[static_cast<std::size_t>(from * CellColumns + cx)] : 0;
      }
  }
  // A cursor move "ESC [ row ; column H" for every run of changed cells, 3 bytes a cell.
  static long diffBytes(const Cells& before, const Cells& after) {
    long bytes = 0;
    for (int cy = 0; cy < CellRows; ++cy) {
      bool inRun = false;
      for (int cx = 0; cx < CellColumns; ++cx) {
        auto i = static_cast<std::size_t>(cy * CellColumns + cx);
        bool changed = before[i] != after[i];
        if (changed && !inRun)
          bytes +=
              static_cast<long>(4 + std::to_string(cy + 1).size() + std::to_string(cx + 1).size());
        if (changed) bytes += 3;
        inRun = changed;
      }
    }
    return bytes;
  }

  const ScreenModel& screen_;
  const memory::MemoryDisplay& display_;
  std::uint64_t version_ = 0;
  int scrolls_ = 0;
  Cells naivePrevious_{};
  Cells scrollPrevious_{};
};

// The in-memory machine with a keyboard that lets the braille model take a frame first.
class FramedMachine : public Machine {
 public:
  FramedMachine(memory::MemoryMachine& m, BrailleDiff& diff)
      : m_(m), keyboard_(m.keyboard_, diff) {}
  Display& display() override { return m_.display(); }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return m_.serial(); }
  Printer& printer() override { return m_.printer(); }
  Sound& sound() override { return m_.sound(); }
  Files& files() override { return m_.files(); }
  Clock& clock() override { return m_.clock(); }
  void waitForInput() override { m_.waitForInput(); }

 private:
  class FramedKeyboard : public Keyboard {
   public:
    FramedKeyboard(Keyboard& inner, BrailleDiff& diff) : inner_(inner), diff_(diff) {}
    Bytes poll() override {
      diff_.frame();
      return inner_.poll();
    }
    Bytes waitKey() override {
      diff_.frame();
      return inner_.waitKey();
    }

   private:
    Keyboard& inner_;
    BrailleDiff& diff_;
  };
  memory::MemoryMachine& m_;
  FramedKeyboard keyboard_;
};

void BM_DisplayTerminalBytesModel(benchmark::State& state) {
  for (auto _ : state) {
    memory::MemoryMachine m;
    m.files_.put("FAXCFG.DAT", encodeSettingsBlock(pictureSettings()));
    m.files_.put("SKY.PCC", pictureFile(200));
    BrailleDiff diff(m.display_.model(), m.display_);
    FramedMachine framed(m, diff);
    RunState run(framed);
    loadSettings(run);
    applySettings(run);
    for (char c : std::string("SKY.PCC\r")) m.keyboard_.pressBytes(Bytes(1, c));
    m.keyboard_.press("x", Later);
    displaySavedPicture(run);
    if (m.display_.scrolls() != 177) state.SkipWithError("not every line was drawn");
    state.counters["frames"] = static_cast<double>(diff.frames);
    state.counters["naive_bytes"] = static_cast<double>(diff.naiveBytes);
    state.counters["scroll_aware_bytes"] = static_cast<double>(diff.scrollAwareBytes);
  }
}
BENCHMARK(BM_DisplayTerminalBytesModel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
