#pragma once

// How the dots of a picture are sampled onto a raster of another size, the rule every
// terminal picture style shares: a thin dark line survives any scaling down.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.h"

namespace vivo {

// How a target point is made of the source dots along one direction.
enum class Scaling {
  // White only if every dot the target's interval touches is white, so that a thin dark
  // line survives any scaling down.
  DarkWins,
  // The same when scaling down; when scaling up (at least as many targets as dots) the
  // dot the target's centre lies in, so that every dot keeps its own colour at its centre.
  NearestUp,
};

// The source dots [begin, end) one target position covers, with the bytes and bits of a
// packed row they are (so that a row is tested a byte at a time).
struct DotSpan {
  int begin;
  int end;
  std::uint32_t firstByte = 0;
  std::uint32_t lastByte = 0;
  std::uint8_t head = 0;  // the span's bits in its first byte (in its only one: head & tail)
  std::uint8_t tail = 0;  // and in its last byte
};
// The spans of each of `targets` positions over `sources` dots, by `scaling`.
std::vector<DotSpan> sourceSpans(int targets, int sources, Scaling scaling = Scaling::DarkWins);
// One target row: out[t] is 1 where every dot of rows [y0, y1) in `columns[t]` is white.
// `scratch` is a buffer the caller keeps, so that rows are sampled without allocating.
void sampleRow(const std::uint8_t* packed, std::size_t stride, int y0, int y1,
               const std::vector<DotSpan>& columns, std::vector<std::uint8_t>& scratch,
               std::uint8_t* out);

// Samples dot rows [y0, y1) and dot columns [0, sourceWidth) of a plane of packed rows
// (`stride` bytes a row, bit 7 the leftmost dot, a set bit white) onto a width x height
// raster, each direction by `scaling`: one byte a target pixel, 1 white, 0 dark.
std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling = Scaling::DarkWins);
// The same of dot rows [y0, y1) of the screen's plane, all its columns.
std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling = Scaling::DarkWins);

// The picture sampled to width x height, cut into strips of stripHeight pixel rows, each
// strip encoded on its own by `encode(raster, stripHeight)`.
template <typename Encode>
std::vector<std::string> imageStrips(const PackedDots& dots, int width, int height, int stripHeight,
                                     Encode encode) {
  auto white = sampleWhite(dots.rows, dots.stride, dots.width, 0, dots.height, width, height);
  std::vector<std::string> strips;
  for (int top = 0; top < height; top += stripHeight) {
    int h = std::min(stripHeight, height - top);
    std::vector<std::uint8_t> part(white.begin() + static_cast<std::ptrdiff_t>(top) * width,
                                   white.begin() + static_cast<std::ptrdiff_t>(top + h) * width);
    strips.push_back(encode(part, h));
  }
  return strips;
}

}  // namespace vivo
