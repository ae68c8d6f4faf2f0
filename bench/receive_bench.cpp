// The cost of receiving on the in-memory machine: one pass of the receive loop that cuts
// a 647-byte line and sends it to the picture file, the printer and the screen; a whole
// picture of 200 lines from its first byte to its reset codes; and the framing alone when
// the receive buffer is full of bytes that never become a line.

#include <benchmark/benchmark.h>

#include <random>

#include "lines/line_framer.h"
#include "platform/memory/memory_machine.h"
#include "receive/reception.h"
#include "settings/line_geometry.h"
#include "shell/program.h"

namespace vivo {
namespace {

// A printer that only counts, so that a long run measures the program and not the growth
// of a capture buffer.
class CountingPrinter : public Printer {
 public:
  void open(const std::string&) override { open_ = true; }
  bool isOpen() const override { return open_; }
  void send(std::string_view bytes) override { count += bytes.size(); }
  std::size_t offer(std::string_view bytes) override {
    count += bytes.size();
    return bytes.size();
  }
  void close() override { open_ = false; }
  std::size_t count = 0;

 private:
  bool open_ = false;
};

class BenchMachine : public memory::MemoryMachine {
 public:
  Printer& printer() override { return counting; }
  CountingPrinter counting;
};

Settings epsonSettings() {
  Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  s.graphicsCodes[4] = Bytes("\x1b*\x04\x80\x02", 5);
  return s;
}

// A fax line: mostly white paper (byte 0, eight lit dots) with dark marks, or all white,
// which is the most dots the plotter can be asked to set.
Bytes faxLine(const Bytes& marker, bool allWhite, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data(640, '\0');
  if (!allWhite)
    for (char& c : data)
      if (random() % 4 == 0) c = static_cast<char>(random() & 0xff);
  return marker + data;
}

// A reception to screen, disk and printer, set up as the receive set-up leaves it.
struct Receiving {
  Receiving() {
    // The line marker, reset codes, geometry, "LPT1:" and "COM1:..." as applySettings
    // derives them.
    run.station.config.replaceSettings(epsonSettings());
    run.station.config.derive();
    run.station.console.setProgramTexts(
        "", " 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ");
    run.receiver.choices.setTargets({true, true, true});
    run.receiver.names.name("BENCH", "BENCH.PCC");
    run.station.trap.setPictureFileName("BENCH.PCC");
  }
  BenchMachine machine;
  RunState run{machine};
};

void ReceivePassOneLine(benchmark::State& state) {
  Receiving r;
  Reception reception(r.run.receiver);
  r.run.station.machine.serial().open(r.run.station.config.comOpenString());
  beginPicture(r.run.receiver, reception);
  const Bytes line = faxLine(r.run.station.config.lineMarker(), state.range(0) == 1, 7);
  for (auto _ : state) {
    r.machine.serial_.deliverAt(r.machine.clock_.nowMs(), line);
    PassEnd end = receivePass(r.run.receiver, reception);
    if (end != PassEnd::Continue || !r.run.station.lines.buffer().empty())
      state.SkipWithError("no line cut");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["scrolls"] = r.machine.display_.scrolls();
}
BENCHMARK(ReceivePassOneLine)->ArgName("allWhite")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 200 lines, one every 50 ms of virtual time, then the reset codes: beginPicture, every
// pass (the idle ones that wait included), endPicture with every channel closed.
void Picture200Lines(benchmark::State& state) {
  Receiving r;
  std::vector<Bytes> lines;
  for (unsigned k = 0; k < 200; ++k)
    lines.push_back(faxLine(r.run.station.config.lineMarker(), false, k));
  for (auto _ : state) {
    state.PauseTiming();
    r.run.station.machine.serial().open(r.run.station.config.comOpenString());
    std::int64_t t = r.machine.clock_.nowMs();
    for (const auto& l : lines) r.machine.serial_.deliverAt(t += 50, l);
    r.machine.serial_.deliverAt(t + 50, r.run.station.config.activeResetCodes());
    state.ResumeTiming();
    if (receivePictures(r.run.receiver) != Next::MainMenu)
      state.SkipWithError("picture did not end");
  }
  auto expected = static_cast<std::size_t>(state.iterations()) * 200 * lines[0].size();
  if (r.machine.counting.count != expected) state.SkipWithError("lines lost");
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(Picture200Lines)->Unit(benchmark::kMillisecond);

// The framing alone with the buffer full of bytes that hold no marker: each pass brings
// up to 100 more, as many as there is room for; a full buffer drops its oldest half.
void FramerGarbageAtBound(benchmark::State& state) {
  const Bytes marker = "\r\n\x1b*\x04\x80\x02";
  Framing framing{marker, "\x1b@", marker.size() + 640, static_cast<std::size_t>(state.range(0))};
  LineFramer framer;
  Bytes buffer, line;
  const Bytes chunk(100, 'g');
  while (buffer.size() < framing.bound) framer.pass(buffer, chunk, framing, line);
  for (auto _ : state) {
    std::size_t room = framer.room(buffer, framing);
    if (framer.pass(buffer, std::string_view(chunk).substr(0, room), framing, line) !=
        LineFramer::Outcome::NoLine)
      state.SkipWithError("unexpected line");
  }
  state.counters["buffer"] = static_cast<double>(buffer.size());
}
BENCHMARK(FramerGarbageAtBound)->ArgName("bound")->Arg(1024)->Arg(8192)->Arg(32767);

// The framing alone with a backlog of about 49 complete lines waiting: each pass brings a
// line and cuts one.
void FramerBacklog(benchmark::State& state) {
  const Bytes marker = "\r\n\x1b*\x04\x80\x02";
  Framing framing{marker, "\x1b@", marker.size() + 640};
  const Bytes line = faxLine(marker, false, 3);
  LineFramer framer;
  Bytes buffer, cut;
  framer.pass(
      buffer,
      [&] {
        Bytes backlog;
        for (int i = 0; i < state.range(0); ++i) backlog += line;
        return backlog;
      }(),
      framing, cut);
  for (auto _ : state) {
    if (framer.pass(buffer, line, framing, cut) != LineFramer::Outcome::Line)
      state.SkipWithError("no line cut");
  }
  state.counters["buffer"] = static_cast<double>(buffer.size());
}
BENCHMARK(FramerBacklog)->ArgName("lines")->Arg(1)->Arg(10)->Arg(49);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
