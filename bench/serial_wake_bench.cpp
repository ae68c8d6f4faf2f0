// How the serial reader wakes the receive loop on a real pseudo-terminal when the bytes
// come at 1200 baud, one every 8.3 ms: the time from the last byte of a line to the wake
// that hands it over, and how often the reader and the loop woke per line. The loop is
// played as the receive loop does it: a hint for a whole line with the reset codes and
// the short latency for a line's first bytes, then, after each take, a hint for the
// bytes still missing.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/posix/posix_serial.h"
#include "platform/pty_pair.h"

namespace vivo {
namespace {

using testing::PtyPair;
using testing::steadyMs;

void WakeAtTheEndOfALine1200Baud(benchmark::State& state) {
  const auto lineBytes = static_cast<std::size_t>(state.range(0));
  PtyPair line;
  DeviceMap devices;
  devices.com1 = line.path;
  PosixSerialPort port(devices);
  port.open("COM1:1200,N,8,1,CS0,DS0,CD0");
  double worstMs = 0, totalMs = 0;
  std::uint64_t loopWakes = 0, lines = 0;
  std::uint64_t readerBefore = port.readerWakeups();
  for (auto _ : state) {
    std::atomic<std::int64_t> lastByteMs{0};
    std::thread writer([&] {
      for (std::size_t i = 0; i < lineBytes; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(8333));
        if (i + 1 == lineBytes) lastByteMs = steadyMs();
        line.writeAll(i + 1 == lineBytes ? "L" : "a");
      }
    });
    std::size_t have = 0;
    std::int64_t wokeMs = 0;
    while (have < lineBytes) {
      port.setWakeHint(lineBytes - have, "\x1b@", have == 0 ? 20 : 0);
      while (!port.hasNews()) {
        pollfd p{port.wakeUpFd(), POLLIN, 0};
        ::poll(&p, 1, 1000);
        port.clearWakeUp();
      }
      ++loopWakes;
      have += port.takeAll().size();
      wokeMs = steadyMs();
    }
    writer.join();
    double ms = static_cast<double>(wokeMs - lastByteMs.load());
    worstMs = std::max(worstMs, ms);
    totalMs += ms;
    ++lines;
  }
  port.close();
  state.counters["lastByteToWakeMs"] = totalMs / static_cast<double>(lines);
  state.counters["worstMs"] = worstMs;
  state.counters["loopWakesPerLine"] = static_cast<double>(loopWakes) / static_cast<double>(lines);
  state.counters["readerWakesPerLine"] =
      static_cast<double>(port.readerWakeups() - readerBefore) / static_cast<double>(lines);
}
BENCHMARK(WakeAtTheEndOfALine1200Baud)
    ->ArgName("lineBytes")
    ->Arg(647)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
