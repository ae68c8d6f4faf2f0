#include "platform/terminal/dot_sampling.h"

#include <algorithm>

namespace vivo {

namespace {

struct Span {
  int begin;
  int end;
};

// The source dots that target position t of `targets` covers in `sources`: every dot the
// target's interval touches, at least one, or with NearestUp and targets >= sources the one
// dot that holds the target's centre.
Span sourceSpan(int t, int targets, int sources, Scaling scaling) {
  if (scaling == Scaling::NearestUp && targets >= sources) {
    int dot = static_cast<int>((2L * t + 1) * sources / (2L * targets));
    return {dot, dot + 1};
  }
  int begin = static_cast<int>(static_cast<long>(t) * sources / targets);
  int end = static_cast<int>((static_cast<long>(t + 1) * sources + targets - 1) / targets);
  return {begin, std::max(end, begin + 1)};
}

}  // namespace

std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling) {
  std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * height, 0);
  std::vector<Span> xs(static_cast<std::size_t>(width));
  for (int tx = 0; tx < width; ++tx)
    xs[static_cast<std::size_t>(tx)] = sourceSpan(tx, width, sourceWidth, scaling);
  std::vector<std::uint8_t> row(stride);
  for (int ty = 0; ty < height; ++ty) {
    Span ys = sourceSpan(ty, height, y1 - y0, scaling);
    std::fill(row.begin(), row.end(), 0xFF);
    for (int y = y0 + ys.begin; y < y0 + ys.end; ++y) {
      const std::uint8_t* source = packed + static_cast<std::size_t>(y) * stride;
      for (std::size_t b = 0; b < stride; ++b) row[b] &= source[b];
    }
    std::uint8_t* out = &white[static_cast<std::size_t>(ty) * width];
    for (int tx = 0; tx < width; ++tx) {
      const Span& s = xs[static_cast<std::size_t>(tx)];
      bool all = true;
      for (int x = s.begin; x < s.end && all; ++x)
        all = (row[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
      out[tx] = all ? 1 : 0;
    }
  }
  return white;
}

std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling) {
  return sampleWhite(model.dotRow(0), ScreenModel::DotWidth / 8, model.dotColumns(), y0, y1, width,
                     height, scaling);
}

}  // namespace vivo
