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

// How the columns of a packed row are sampled onto `targets` positions. Where each source
// byte stands for the same number of targets (a whole number of targets for 8 dots: 1:1,
// 2:1, 1:2, 4:5 ...) a byte's targets come from a table of its 256 values; the targets
// past the last whole byte, and every target of other scales, are tested span by span.
// Of other scales, a target whose dots lie within 64 bits is tested as one masked word.
// All give the same result; a sampler holds its tables, so it is made once for a scale.
class ColumnSampler {
 public:
  ColumnSampler(int targets, int sources, Scaling scaling = Scaling::DarkWins);
  bool hasScale(int targets, int sources, Scaling scaling) const {
    return targets == targets_ && sources == sources_ && scaling == scaling_;
  }
  int targets() const { return targets_; }
  // out[t] for t < targets: 1 where every dot of `dots` (a packed row) that target t stands
  // for is white, else 0. Only the bits of the row's `sources` dots are read.
  void sample(const std::uint8_t* dots, std::uint8_t* out) const;

 private:
  void wordMasks();
  void sampleSpans(const std::uint8_t* dots, std::size_t firstTarget, std::uint8_t* out) const;

  int targets_;
  int sources_;
  Scaling scaling_;
  std::vector<DotSpan> spans_;
  int perByte_ = 0;        // targets a source byte stands for; 0: no table
  std::size_t entry_ = 0;  // bytes a table entry takes (perByte_ rounded up to 16 or 32)
  std::size_t bytes_ = 0;  // the source bytes the table serves
  std::vector<std::uint8_t> table_;
  // Without a table: the targets [0, wordTargets_) are tested a word at a time, target t
  // white where the 64 dots from byte spans_[t].firstByte on hold every bit of words_[t].
  std::size_t wordTargets_ = 0;
  std::vector<std::uint64_t> words_;
};

// The sampler of a scale, kept for the thread that asks (the last few scales it used), so
// that a frame does not build tables again. The reference holds until the next call.
const ColumnSampler& columnSampler(int targets, int sources, Scaling scaling = Scaling::DarkWins);

// One target row: out[t] is 1 where every dot of rows [y0, y1) in target t's columns is
// white. `scratch` is a buffer the caller keeps, so that rows are sampled without
// allocating.
void sampleRow(const std::uint8_t* packed, std::size_t stride, int y0, int y1,
               const ColumnSampler& columns, std::vector<std::uint8_t>& scratch, std::uint8_t* out);

// Samples dot rows [y0, y1) and dot columns [0, sourceWidth) of a plane of packed rows
// (`stride` bytes a row, bit 7 the leftmost dot, a set bit white) onto a width x height
// raster, each direction by `scaling`: one byte a target pixel, 1 white, 0 dark.
std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling = Scaling::DarkWins);
// The same of dot rows [y0, y1) of the screen's plane, all its columns.
std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling = Scaling::DarkWins);
// The same into `white`, made width x height, which the caller keeps so that a frame
// neither allocates nor clears a raster it writes whole.
void sampleWhite(const std::uint8_t* packed, std::size_t stride, int sourceWidth, int y0, int y1,
                 int width, int height, Scaling scaling, std::vector<std::uint8_t>& white);
void sampleWhite(const ScreenModel& model, int y0, int y1, int width, int height, Scaling scaling,
                 std::vector<std::uint8_t>& white);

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
