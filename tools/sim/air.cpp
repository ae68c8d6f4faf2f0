/*
 * Makes the chart a receiver would record when its clock differs from the sender's. receivedAs
 * resamples the chart through slanted if there is a slant or an offset, then addNoise darkens dots
 * of that result. The noise comes last so that its bursts lie along the received lines and do not
 * lean with the chart.
 */
#include "sim/air.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vivo::sim {

namespace {

Bitmap slanted(const Bitmap& chart, const AirEffects& effects) {
  int width = chart.width();
  int height = chart.height();
  Bitmap out(width, height);
  // With a width of 1000 and 1000 ppm the period is 1001 dots, so each line lands one dot further
  // right than the line above.
  double period = width * (1 + effects.slantPpm / 1e6);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each received dot samples the stream at its middle.
      double along = static_cast<double>(y) * width + x + 0.5 - effects.offsetDots;
      if (along < 0) continue;
      auto line = static_cast<long long>(std::floor(along / period));
      auto column = static_cast<long long>(std::floor(along - static_cast<double>(line) * period));
      // A column past the width falls in the gap that a period longer than the line leaves, and
      // stays white.
      if (line >= height || column >= width) continue;
      if (chart.black(static_cast<int>(column), static_cast<int>(line))) out.set(x, y);
    }
  return out;
}

// Noise on a radio fax: mostly single dots, a quarter of them bursts of 2 to 4 dots
// along the line.
void addNoise(Bitmap& b, double rate, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  double total = rate * b.width() * b.height();
  std::uniform_int_distribution<int> column(0, b.width() - 1);
  std::uniform_int_distribution<int> row(0, b.height() - 1);
  std::uniform_int_distribution<int> kind(0, 11);
  for (double placed = 0; placed < total;) {
    int x = column(rng);
    int y = row(rng);
    int k = kind(rng);
    // 0 to 8 give a single dot; 9, 10 and 11 give 2, 3 and 4.
    int length = k < 9 ? 1 : k - 7;
    for (int i = 0; i < length; ++i) b.set(std::min(x + i, b.width() - 1), y);
    // Counts dots drawn, including those already black or pushed back to the right edge, so the
    // share really darkened can be lower than the rate.
    placed += length;
  }
}

}  // namespace

Bitmap receivedAs(const Bitmap& chart, const AirEffects& effects, std::uint64_t seed) {
  if (chart.width() <= 0 || chart.height() <= 0) return chart;
  Bitmap out = effects.slantPpm == 0 && effects.offsetDots == 0 ? chart : slanted(chart, effects);
  if (effects.noiseRate > 0) addNoise(out, effects.noiseRate, seed);
  return out;
}

}  // namespace vivo::sim
