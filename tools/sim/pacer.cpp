#include "sim/pacer.h"

#include <cmath>

namespace vivo::sim {

Pacer::Pacer(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

Micros Pacer::slot(std::int64_t index) const {
  return burstStart_ +
         static_cast<Micros>(std::llround(static_cast<double>(index) * 1e6 / bytesPerSecond_));
}

Micros Pacer::due(Micros ready) const {
  if (!inBurst_) return ready;
  Micros next = slot(burstCount_);
  // A byte that becomes ready only after its slot in the burst has passed starts a new
  // burst: the line was idle in between.
  return ready > next ? ready : next;
}

std::string Pacer::take(Controller& controller, Micros now) {
  std::string out;
  for (;;) {
    Micros ready = controller.readyAt();
    if (ready == Never) break;
    Micros when = due(ready);
    if (when > now) break;
    if (!inBurst_ || ready > slot(burstCount_)) {
      burstStart_ = ready;
      burstCount_ = 0;
      inBurst_ = true;
    }
    out.push_back(controller.takeByte(when));
    ++burstCount_;
  }
  return out;
}

Micros Pacer::next(Controller& controller) {
  Micros ready = controller.readyAt();
  if (ready == Never) return Never;
  return due(ready);
}

}  // namespace vivo::sim
