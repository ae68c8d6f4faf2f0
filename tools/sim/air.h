#pragma once

#include <cstdint>

#include "sim/bitmap.h"

namespace vivo::sim {

// What happens to a chart between the station's drum and the controller's dots.
struct AirEffects {
  // The station's clock against the controller's: each line of the chart starts this
  // many millionths of a line later (positive) or earlier (negative) than the one before
  // it would on the controller's clock, so the chart leans.
  double slantPpm = 0;
  // Where across the first received line the chart begins: the reception joined the
  // chart this many dots into a line.
  int offsetDots = 0;
  // The share of dots darkened by noise: single dots and short bursts along the line.
  double noiseRate = 0;

  bool none() const { return slantPpm == 0 && offsetDots == 0 && noiseRate == 0; }
};

// The chart as the controller samples it: the dots of the chart are one stream, line
// after line, of which each received line of chart.width() dots takes the next part;
// chart line k starts offsetDots + k * width * (1 + slantPpm / 1e6) dots into the
// stream. Dots before the chart or between its lines are white paper. Then the noise,
// drawn from `seed`. The result has the chart's size.
Bitmap receivedAs(const Bitmap& chart, const AirEffects& effects, std::uint64_t seed);

}  // namespace vivo::sim
