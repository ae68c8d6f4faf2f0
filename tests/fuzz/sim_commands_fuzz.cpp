// The simulator's command parser: any bytes from the program, in pieces at any times,
// and the controller's answers and picture stream read back.
//
// What must hold: no crash, no endless stream from a station with a limit on its
// pictures, and the times at which bytes go on the line never go back.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "sim/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo::sim;
  FuzzedDataProvider in(data, size);
  ControllerConfig config;
  config.awake = in.ConsumeBool();
  config.bytesPerSecond = 1e6;
  config.gapSeconds = 0;
  config.pictureLimit = 1;
  config.lostByteRate = in.ConsumeBool() ? 0.01 : 0;
  PictureBook book({PictureSpec{}}, in.ConsumeIntegralInRange<int>(1, 3));
  Controller controller(config, std::move(book));
  Micros now = 0;
  Micros last = 0;
  auto take = [&](Micros at) {
    FUZZ_CHECK(at >= last);
    controller.takeByte(at);
    last = at;
  };
  while (in.remaining_bytes() > 0) {
    std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 32));
    now += in.ConsumeIntegralInRange<Micros>(0, 1000000);
    controller.receive(bytes, now);
    // Read what is due by now, but no more than a bounded amount per piece.
    for (int i = 0; i < 4096; ++i) {
      Micros at = controller.readyAt();
      if (at == Never || at > now) break;
      take(at);
    }
    now = std::max(now, last);
  }
  // A station with a limit on its pictures sends a limited stream: three lines of 1,920
  // dots at most, and the answers.
  int left = 1 << 16;
  while (controller.readyAt() != Never) {
    FUZZ_CHECK(--left > 0);
    take(controller.readyAt());
  }
  return 0;
}
