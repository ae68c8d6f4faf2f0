// How the serial reader wakes the receive loop on a real pseudo-terminal while a
// controller streams picture lines without a pause at a steady rate: the time from the
// last byte of a line to the wake that hands it over, and how often the reader and the
// loop woke per line. The loop is played as the receive loop does it: a hint for a whole
// line with the reset codes, the short latency for a line's first bytes and the line
// length, then, after each take, a hint for the bytes still missing. With ownReads 1 the
// loop waits as the terminal machine does: it asks the port when to read, sleeps until
// then (or until the reader wakes it) and reads the line itself; with 0 it leaves the
// reading to the reader thread, as a program that never asks.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/posix_serial.h"
#include "platform/pty_pair.h"

namespace vivo {
namespace {

using testing::PtyPair;

constexpr std::size_t LineBytes = 647;

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WakeAtTheEndOfEachLine(benchmark::State& state) {
  const auto bytesPerSecond = static_cast<double>(state.range(0));
  const auto lines = static_cast<std::size_t>(state.range(1));
  const bool ownReads = state.range(2) != 0;
  // The first lines let the reader learn the rate; they are not counted.
  constexpr std::size_t WarmLines = 2;
  for (auto _ : state) {
    PtyPair line;
    DeviceMap devices;
    devices.com1 = line.path;
    PosixSerialPort port(devices);
    port.open("COM1:1200,N,8,1,CS0,DS0,CD0");
    const std::size_t total = (WarmLines + lines) * LineBytes;
    std::vector<std::atomic<std::int64_t>> lineEndUs(WarmLines + lines);
    // The writer sends in batches of what is due, as a driver or a program hands bytes
    // over: at most every 2 ms, each byte on its deadline from the start.
    std::thread writer([&] {
      std::int64_t start = nowUs();
      std::size_t sent = 0;
      while (sent < total) {
        auto due =
            static_cast<std::size_t>(static_cast<double>(nowUs() - start) * bytesPerSecond / 1e6) +
            1;
        due = std::min(due, total);
        if (due > sent) {
          for (std::size_t b = sent; b < due; ++b)
            if ((b + 1) % LineBytes == 0) lineEndUs[b / LineBytes] = nowUs();
          line.writeAll(std::string(due - sent, 'a'));
          sent = due;
        }
        auto next =
            start + static_cast<std::int64_t>(static_cast<double>(sent) * 1e6 / bytesPerSecond);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::max<std::int64_t>(next - nowUs(), 2000)));
      }
    });
    std::uint64_t loopWakes = 0, readerBefore = 0;
    std::vector<double> latencyMs;
    std::size_t have = 0, done = 0;
    while (done < WarmLines + lines) {
      if (done == WarmLines && have == 0) {
        loopWakes = 0;
        readerBefore = port.readerWakeups();
      }
      port.setWakeHint(LineBytes - have, "\x1b@", have == 0 ? 20 : 0, LineBytes);
      while (!port.hasNews()) {
        pollfd p{port.wakeUpFd(), POLLIN, 0};
        std::optional<std::int64_t> readAt = ownReads ? port.nextReadUs() : std::nullopt;
        std::int64_t timeoutUs = readAt ? std::max<std::int64_t>(*readAt - nowUs(), 0) : 10000000;
        timespec timeout{timeoutUs / 1000000, timeoutUs % 1000000 * 1000};
        if (::ppoll(&p, 1, &timeout, nullptr) > 0) port.clearWakeUp();
        if (readAt && nowUs() >= *readAt) port.readNow();
      }
      ++loopWakes;
      have += port.takeAll().size();
      std::int64_t woke = nowUs();
      while (have >= LineBytes) {
        if (done >= WarmLines)
          latencyMs.push_back(static_cast<double>(woke - lineEndUs[done].load()) / 1000.0);
        have -= LineBytes;
        ++done;
      }
    }
    writer.join();
    std::uint64_t readerWakes = port.readerWakeups() - readerBefore;
    port.close();
    std::sort(latencyMs.begin(), latencyMs.end());
    auto perLine = [&](double v) { return v / static_cast<double>(lines); };
    state.counters["medianLatencyMs"] = latencyMs[latencyMs.size() / 2];
    state.counters["worstLatencyMs"] = latencyMs.back();
    // Lines read two at a time wait either a line's time or none: the median then says
    // little, the mean what a line waits on the whole.
    double sum = 0;
    for (double ms : latencyMs) sum += ms;
    state.counters["meanLatencyMs"] = sum / static_cast<double>(latencyMs.size());
    state.counters["loopWakesPerLine"] = perLine(static_cast<double>(loopWakes));
    state.counters["readerWakesPerLine"] = perLine(static_cast<double>(readerWakes));
    state.counters["largestBacklog"] = static_cast<double>(port.largestLineBacklog());
    state.counters["largestPlannedBacklog"] = static_cast<double>(port.largestPlannedBacklog());
  }
}
BENCHMARK(WakeAtTheEndOfEachLine)
    ->ArgNames({"bytesPerSecond", "lines", "ownReads"})
    ->Args({120, 8, 0})
    ->Args({120, 8, 1})
    ->Args({1200, 10, 0})
    ->Args({1200, 10, 1})
    ->Args({20000, 100, 0})
    ->Args({20000, 100, 1})
    ->Args({100000, 400, 0})
    ->Args({100000, 400, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
