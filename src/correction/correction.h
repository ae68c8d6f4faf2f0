#pragma once

// A received chart made straight and clean for a PNG: the slant measured (or, for a
// chart too short or too empty to measure, the one remembered for its controller), the
// lines shifted back, the chart's left edge brought to the left of the image, and the
// speckles removed. The received dots themselves (the picture file, the screen) are
// never changed: this works on a copy.

#include <cstddef>
#include <optional>
#include <string>

#include "base/picture_image.h"
#include "correction/slant.h"

namespace vivo {

// A measured slant further than this from the remembered one is reported.
inline constexpr double SlantDisagreementPpm = 30;

struct Correction {
  enum class Slant {
    Measured,    // from the chart itself
    Remembered,  // the chart could not be measured; the remembered slant was used
    None,        // neither: the chart's lines are left as they came
  };
  Slant slantFrom = Slant::None;
  double slantPpm = 0;  // the slant the lines were shifted back by
  int offsetDots = 0;   // how far into the line the chart's left edge was
  std::size_t speckles = 0;
  SlantMeasurement measured;  // what the chart itself showed
  // The slant remembered when the chart was corrected, if any.
  std::optional<double> rememberedPpm;
  // A confident measurement that differs from the remembered slant by more than
  // SlantDisagreementPpm: applied, and said so.
  bool disagrees = false;
};

struct CorrectedChart {
  PictureImage image;
  Correction correction;
};

// The corrections in turn: the slant and the left edge are measured, the chart is
// redrawn straight from the stream with them, and the speckles are removed from it. A
// straight, clean chart comes back dot for dot.
CorrectedChart correctChart(const PictureImage& received, std::optional<double> rememberedPpm);

// What was done, for the PNG's text and the messages: "slant -48 ppm, offset 212 dots,
// 1,340 speckles removed"; a remembered slant is "slant -48 ppm (remembered)", one that
// disagrees with the remembered "slant 120 ppm (-48 ppm remembered)".
std::string correctionText(const Correction& correction);

}  // namespace vivo
