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

namespace {

// The bits a target column covers in a packed row: bytes [first, last], the bits of the
// first and the last byte it covers (one byte: both masks the same), every bit of the
// bytes between.
struct Cover {
  std::size_t first;
  std::size_t last;
  std::uint8_t firstMask;
  std::uint8_t lastMask;
};

Cover coverOf(Span s) {
  auto first = static_cast<std::size_t>(s.begin / 8);
  auto last = static_cast<std::size_t>((s.end - 1) / 8);
  auto from = static_cast<std::uint8_t>(0xFFu >> (s.begin % 8));
  auto to = static_cast<std::uint8_t>(0xFFu << (7 - (s.end - 1) % 8));
  if (first == last) return {first, last, static_cast<std::uint8_t>(from & to), 0};
  return {first, last, from, to};
}

bool allWhite(const std::uint8_t* row, const Cover& c) {
  if ((row[c.first] & c.firstMask) != c.firstMask) return false;
  if (c.first == c.last) return true;
  for (std::size_t b = c.first + 1; b < c.last; ++b)
    if (row[b] != 0xFF) return false;
  return (row[c.last] & c.lastMask) == c.lastMask;
}

}  // namespace

std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling) {
  std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * height, 0);
  // The columns are the same for every target row: what each covers is found once.
  std::vector<Cover> covers(static_cast<std::size_t>(width));
  for (int tx = 0; tx < width; ++tx)
    covers[static_cast<std::size_t>(tx)] = coverOf(sourceSpan(tx, width, sourceWidth, scaling));
  std::vector<std::uint8_t> row(stride);
  for (int ty = 0; ty < height; ++ty) {
    Span ys = sourceSpan(ty, height, y1 - y0, scaling);
    // A dot of the target row is white only where every source row it covers is.
    const std::uint8_t* source = packed + static_cast<std::size_t>(y0 + ys.begin) * stride;
    if (ys.end - ys.begin > 1) {
      std::copy(source, source + stride, row.begin());
      for (int y = y0 + ys.begin + 1; y < y0 + ys.end; ++y) {
        const std::uint8_t* next = packed + static_cast<std::size_t>(y) * stride;
        for (std::size_t b = 0; b < stride; ++b) row[b] &= next[b];
      }
      source = row.data();
    }
    std::uint8_t* out = &white[static_cast<std::size_t>(ty) * width];
    for (int tx = 0; tx < width; ++tx)
      out[tx] = allWhite(source, covers[static_cast<std::size_t>(tx)]) ? 1 : 0;
  }
  return white;
}

std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling) {
  return sampleWhite(model.dotRow(0), ScreenModel::DotWidth / 8, model.dotColumns(), y0, y1, width,
                     height, scaling);
}

}  // namespace vivo
