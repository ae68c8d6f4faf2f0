// Playing a saved picture of 200 lines of 649 bytes (display and print):
//   1. how long the play takes on the in-memory machine;
//   2. the terminal bytes the display causes, from the real terminal renderer, in braille
//      (80 x 25 and 320 x 50 terminals) and in sixel (80 x 25 cells of 10 x 20 pixels):
//      a. TerminalFramePerLine: the in-memory play with a frame rendered at every key poll
//         and key wait that finds the screen changed, which is one frame for every line:
//         what a play too slow for the frame interval would cost (the worst case);
//      b. TerminalRealPlay: the play on the real terminal machine against a
//         pseudo-terminal whose other end is drained and counted. The machine sends at
//         most one frame per 33 ms, so a play faster than that sends only a few. Its
//         time is the play's own, from the first key poll to the final wait (the CPU
//         column is that of the benchmark's thread, which only waits).
// The terminal figures count from the first key poll of the play to the key of its final
// wait; the name prompt before it is not counted. Two pictures: SKY.PCC, the file the
// in-memory timing plays (noise-like bytes), and CHART.PCC, a weather chart of isobars, a
// grid and coast lines, which is what a fax picture looks like.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "pictures/saved_pictures.h"
#include "platform/memory/memory_machine.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_machine.h"
#include "settings/settings.h"
#include "shell/program.h"

namespace vivo {
namespace {

constexpr std::int64_t Later = 1'000'000'000;
constexpr int PictureLines = 200;
constexpr const char* EndOfFileMessage = " HIT ANY KEY TO CONTINUE ";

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

// The same layout with a weather chart in it: a byte a column of 8 dots, a set bit a
// printed dot. A byte 26 would end the data and a 27 could start a false marker, so both
// lose their second bit.
Bytes chartFile(int lines) {
  Settings s = pictureSettings();
  Bytes file = encodeSettingsBlock(s);
  for (int line = 0; line < lines; ++line) {
    file += s.newlineCodes + s.graphicsCodes[4];
    for (int x = 0; x < 640; ++x) {
      unsigned byte = 0;
      for (int k = 0; k < 8; ++k) {
        int y = line * 8 + (7 - k);
        double isobar = std::sin(x / 57.0) * 40 + std::cos(y / 31.0) * 35 + x * 0.2 + y * 0.5;
        bool dark = std::fmod(std::fabs(isobar), 23.0) < 1.0 || x % 80 == 0 || y % 60 == 0 ||
                    ((x * 7 + y * 13) % 97 == 0);
        if (dark) byte |= 1u << k;
      }
      if (byte == 26 || byte == 27) byte ^= 2;
      file.push_back(static_cast<char>(byte));
    }
  }
  return file;
}

// A run state on the in-memory machine with SKY.PCC in place and the settings applied.
struct Bench {
  explicit Bench(memory::MemoryMachine& m) : machine(m), run(m) {
    m.files_.put("FAXCFG.DAT", encodeSettingsBlock(pictureSettings()));
    m.files_.put("SKY.PCC", pictureFile(200));
    loadSettings(run.station.config, run.station.machine.files(), run.station.trap);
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
    benchmark::DoNotOptimize(displaySavedPicture(b.run.station));
    b.run.station.lines.clearBuffer();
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
    benchmark::DoNotOptimize(printSavedPicture(b.run.station));
    b.run.station.lines.clearBuffer();
    if (m.printer_.bytes().size() - printed != 129800)
      state.SkipWithError("not every line was printed");
  }
  state.SetBytesProcessed(state.iterations() * 129800);
}
BENCHMARK(BM_PrintSavedPicture200Lines)->Unit(benchmark::kMillisecond);

// ---- The terminal bytes of the display, from the real renderer.

struct TerminalCase {
  const char* name;
  PictureStyle style;
  TerminalGeometry geometry;
};
const TerminalCase TerminalCases[] = {
    {"braille_80x25", PictureStyle::Braille, {80, 25, 0, 0}},
    {"braille_320x50", PictureStyle::Braille, {320, 50, 0, 0}},
    {"sixel_80x25_cells_10x20", PictureStyle::Sixel, {80, 25, 10, 20}},
};

struct PictureCase {
  const char* name;
  Bytes (*file)(int lines);
};
const PictureCase PictureCases[] = {{"SKY.PCC", pictureFile}, {"CHART.PCC", chartFile}};

// A machine that lends out another one, with a keyboard whose calls `beforePoll` and
// `beforeWaitKey` see first: the play's key polls and its final wait are where the
// terminal machine draws its frames.
class HookedMachine : public Machine {
 public:
  HookedMachine(Machine& inner, std::function<void()> beforePoll,
                std::function<void()> beforeWaitKey)
      : inner_(inner),
        keyboard_(inner.keyboard(), std::move(beforePoll), std::move(beforeWaitKey)) {}
  Display& display() override { return inner_.display(); }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return inner_.serial(); }
  Printer& printer() override { return inner_.printer(); }
  Sound& sound() override { return inner_.sound(); }
  Files& files() override { return inner_.files(); }
  Clock& clock() override { return inner_.clock(); }
  void waitForInput(std::optional<std::int64_t> untilMs) override { inner_.waitForInput(untilMs); }
  void waitForInputAtMost(int ms) override { inner_.waitForInputAtMost(ms); }

 private:
  class HookedKeyboard : public Keyboard {
   public:
    HookedKeyboard(Keyboard& inner, std::function<void()> beforePoll,
                   std::function<void()> beforeWaitKey)
        : inner_(inner),
          beforePoll_(std::move(beforePoll)),
          beforeWaitKey_(std::move(beforeWaitKey)) {}
    Bytes poll() override {
      beforePoll_();
      return inner_.poll();
    }
    Bytes waitKey() override {
      beforeWaitKey_();
      return inner_.waitKey();
    }
    bool waitForEscape(int ms) override { return inner_.waitForEscape(ms); }

   private:
    Keyboard& inner_;
    std::function<void()> beforePoll_;
    std::function<void()> beforeWaitKey_;
  };
  Machine& inner_;
  HookedKeyboard keyboard_;
};

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point t0) {
  return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// (a) The play on the in-memory machine, the renderer drawing a frame at every key poll
// (without the cursor) and key wait (with it) that finds the screen changed, as the
// terminal machine does when its frame interval has passed.
void BM_TerminalFramePerLine(benchmark::State& state, TerminalCase tc, PictureCase pc) {
  Bytes file = pc.file(PictureLines);
  double frames = 0, bytes = 0, renderSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memory::MemoryMachine m;
    m.files_.put("FAXCFG.DAT", encodeSettingsBlock(pictureSettings()));
    m.files_.put(pc.name, file);
    Renderer renderer;
    renderer.setGeometry(tc.geometry);
    renderer.setPictureStyle(tc.style);
    bool playing = false;
    auto render = [&](bool cursor) {
      const ScreenModel& model = m.display_.model();
      if (!renderer.needsFrame(model, cursor)) return;
      auto t0 = SteadyClock::now();
      std::string out = renderer.frame(model, cursor);
      if (!playing || out.empty()) return;
      renderSeconds += secondsSince(t0);
      frames += 1;
      bytes += static_cast<double>(out.size());
    };
    HookedMachine hooked(
        m,
        [&] {
          playing = true;
          render(false);
        },
        [&] { render(true); });
    RunState run(hooked);
    run.markWokenUp();
    loadSettings(run.station.config, run.station.machine.files(), run.station.trap);
    applySettings(run);
    for (char c : std::string(pc.name) + "\r") m.keyboard_.pressBytes(Bytes(1, c));
    m.keyboard_.press("x", Later);
    state.ResumeTiming();
    displaySavedPicture(run.station);
    if (m.display_.scrolls() != PictureLines - 23) state.SkipWithError("not every line was drawn");
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["frames"] = frames / n;
  state.counters["bytes"] = bytes / n;
  state.counters["bytes_per_line"] = bytes / n / PictureLines;
  state.counters["render_ms"] = renderSeconds * 1e3 / n;
}

// A pseudo-terminal whose other end is read and counted by a thread of its own, as fast
// as the program writes.
class DrainedTerminal {
 public:
  explicit DrainedTerminal(const TerminalGeometry& g) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(g.columns);
    ws.ws_row = static_cast<unsigned short>(g.rows);
    ws.ws_xpixel = static_cast<unsigned short>(g.columns * g.cellWidth);
    ws.ws_ypixel = static_cast<unsigned short>(g.rows * g.cellHeight);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    drain_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        drained_ += static_cast<std::uint64_t>(n);
      }
    });
  }
  ~DrainedTerminal() {
    stop_ = true;
    drain_.join();
    ::close(master_);
    ::close(slave_);
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  int slave() const { return slave_; }
  // Types keys on the terminal's keyboard.
  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type on the pseudo-terminal");
  }
  std::uint64_t drained() const { return drained_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> drained_{0};
  std::thread drain_;
};

struct RealPlay {
  double playSeconds = 0;  // from the first key poll to the final wait
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  std::string failure;
};

// (b) One play on the real terminal machine, the picture read from a file in a folder of
// its own. The final key is typed 150 ms after the play has reached its final wait, long
// enough for the last frame to go out.
RealPlay playOnTerminal(const TerminalCase& tc, const PictureCase& pc, const Bytes& file) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "vivograph-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
  auto put = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  put("FAXCFG.DAT", encodeSettingsBlock(pictureSettings()));
  put(pc.name, file);

  RealPlay result;
  {
    DrainedTerminal terminal(tc.geometry);
    TerminalMachine::Options options;
    options.inputFd = options.outputFd = terminal.slave();
    options.devices.com1 = folder + "/no-such-port";
    options.devices.lpt1 = folder + "/PRINTER.PRN";
    options.graphics = tc.style;
    options.filesDirectory = folder;
    // The pseudo-terminal answers no query; the cell size comes with the window size.
    options.queryTimeoutMs = 0;
    options.installSignals = false;
    TerminalMachine machine(options);
    terminal.type(std::string(pc.name) + "\r");

    std::promise<void> waiting;
    std::future<void> atFinalWait = waiting.get_future();
    std::thread program([&] {
      bool playing = false, ended = false;
      std::uint64_t bytes0 = 0, frames0 = 0;
      SteadyClock::time_point t0;
      HookedMachine hooked(
          machine,
          [&] {
            if (playing) return;
            playing = true;
            bytes0 = machine.bytesWritten();
            frames0 = machine.framesWritten();
            t0 = SteadyClock::now();
          },
          [&] {
            if (!playing || ended) return;
            ended = true;
            result.playSeconds = secondsSince(t0);
            if (machine.display().model().rowText(25).find(EndOfFileMessage) == std::string::npos)
              result.failure = "the play did not reach the end of the file";
            waiting.set_value();
          });
      try {
        RunState run(hooked);
        run.markWokenUp();
        loadSettings(run.station.config, run.station.machine.files(), run.station.trap);
        applySettings(run);
        displaySavedPicture(run.station);
      } catch (...) {
        result.failure = "the play stopped on a failure";
      }
      if (!ended) waiting.set_value();
      result.bytes = machine.bytesWritten() - bytes0;
      result.frames = machine.framesWritten() - frames0;
    });
    if (atFinalWait.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "the play took more than a minute\n");
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal.type(" ");
    program.join();
    machine.shutdown();
    // Every byte the machine counts as written has reached the other end.
    auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (terminal.drained() < machine.bytesWritten() && SteadyClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (terminal.drained() != machine.bytesWritten() && result.failure.empty())
      result.failure = "the terminal did not get what the machine wrote";
  }
  fs::remove_all(folder);
  return result;
}

void BM_TerminalRealPlay(benchmark::State& state, TerminalCase tc, PictureCase pc) {
  Bytes file = pc.file(PictureLines);
  double frames = 0, bytes = 0;
  for (auto _ : state) {
    RealPlay play = playOnTerminal(tc, pc, file);
    if (!play.failure.empty()) {
      state.SkipWithError(play.failure.c_str());
      break;
    }
    state.SetIterationTime(play.playSeconds);
    frames += static_cast<double>(play.frames);
    bytes += static_cast<double>(play.bytes);
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["frames"] = frames / n;
  state.counters["bytes"] = bytes / n;
}

void registerTerminalBenchmarks() {
  for (const TerminalCase& tc : TerminalCases)
    for (const PictureCase& pc : PictureCases) {
      std::string suffix = std::string("/") + tc.name + "/" + pc.name;
      benchmark::RegisterBenchmark(("BM_TerminalFramePerLine" + suffix).c_str(),
                                   BM_TerminalFramePerLine, tc, pc)
          ->Unit(benchmark::kMillisecond);
    }
  for (const TerminalCase& tc : TerminalCases)
    for (const PictureCase& pc : PictureCases) {
      std::string suffix = std::string("/") + tc.name + "/" + pc.name;
      // The time is that of the play alone, without the set-up of the machine.
      benchmark::RegisterBenchmark(("BM_TerminalRealPlay" + suffix).c_str(), BM_TerminalRealPlay,
                                   tc, pc)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace vivo

int main(int argc, char** argv) {
  vivo::registerTerminalBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
