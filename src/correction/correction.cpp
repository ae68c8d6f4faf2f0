/*
 * Picks the slant to apply, straightens a copy of the chart with it, removes the speckles and
 * words the result. correctChart fills one Correction step by step; correctionText reads only that
 * record.
 */
#include "correction/correction.h"

#include <cmath>

#include "correction/noise_dots.h"

namespace vivo {

namespace {

std::string withThousands(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: in 1340, before the 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string ppmText(double ppm) {
  long whole = std::lround(ppm);
  return std::to_string(whole == 0 ? 0 : whole) + " ppm";
}

void chooseSlant(Correction& c) {
  if (c.measured.confident) {
    c.slantFrom = Correction::Slant::Measured;
    c.slantPpm = c.measured.ppm;
    c.disagrees =
        c.rememberedPpm && std::fabs(c.measured.ppm - *c.rememberedPpm) > SlantDisagreementPpm;
  } else if (c.rememberedPpm) {
    c.slantFrom = Correction::Slant::Remembered;
    c.slantPpm = *c.rememberedPpm;
  }
}

}  // namespace

CorrectedChart correctChart(const PictureImage& received, std::optional<double> rememberedPpm) {
  CorrectedChart out;
  Correction& c = out.correction;
  c.rememberedPpm = rememberedPpm;
  c.measured = measureSlant(received);
  chooseSlant(c);
  // The edge is sought along the chosen slant, so chooseSlant must run first; no edge found means
  // offset 0.
  c.offsetDots = measureLeftEdge(received, c.slantPpm).value_or(0);
  out.image = straighten(received, c.slantPpm, c.offsetDots);
  // Runs on the straightened image, since dashed lines are recognised by their rows and columns.
  c.speckles = removeSpeckles(out.image);
  return out;
}

std::string correctionText(const Correction& c) {
  std::string slant = "slant " + ppmText(c.slantPpm);
  if (c.slantFrom == Correction::Slant::Remembered) slant += " (remembered)";
  // disagrees is set only when a remembered slant exists, so the dereference holds.
  if (c.disagrees) slant += " (" + ppmText(*c.rememberedPpm) + " remembered)";
  return slant + ", offset " + std::to_string(c.offsetDots) + " dots, " +
         withThousands(c.speckles) + " speckles removed";
}

}  // namespace vivo
