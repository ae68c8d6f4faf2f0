#pragma once

#include <cstdint>
#include <string>

#include "sim/controller.h"

namespace vivo::sim {

// Puts the controller's bytes on the line at its speed. Each byte of a burst has its own
// deadline counted from the start of the burst, so the pace does not drift however late
// the caller wakes; after an idle spell the next byte goes when it is ready, without
// catching up on the time the line was idle.
class Pacer {
 public:
  explicit Pacer(double bytesPerSecond);

  // Takes every byte whose time on the line has come by `now`.
  std::string take(Controller& controller, Micros now);
  // When the next byte's time comes, or Never when the controller has nothing to send
  // until it receives something.
  Micros next(Controller& controller);
  // Forgets the burst in progress, as after a spell in which nothing was sent.
  void restart() { inBurst_ = false; }
  double bytesPerSecond() const { return bytesPerSecond_; }

 private:
  Micros slot(std::int64_t index) const;
  Micros due(Micros ready) const;

  double bytesPerSecond_;
  bool inBurst_ = false;
  Micros burstStart_ = 0;
  std::int64_t burstCount_ = 0;
};

}  // namespace vivo::sim
