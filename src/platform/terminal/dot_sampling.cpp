#include "platform/terminal/dot_sampling.h"

#include <algorithm>

namespace vivo {

namespace {

// The source dots that target position t of `targets` covers in `sources`: every dot the
// target's interval touches, at least one, or with NearestUp and targets >= sources the one
// dot that holds the target's centre.
DotSpan sourceSpan(int t, int targets, int sources, Scaling scaling) {
  if (scaling == Scaling::NearestUp && targets >= sources) {
    int dot = static_cast<int>((2L * t + 1) * sources / (2L * targets));
    return {dot, dot + 1};
  }
  int begin = static_cast<int>(static_cast<long>(t) * sources / targets);
  int end = static_cast<int>((static_cast<long>(t + 1) * sources + targets - 1) / targets);
  return {begin, std::max(end, begin + 1)};
}

}  // namespace

std::vector<DotSpan> sourceSpans(int targets, int sources, Scaling scaling) {
  std::vector<DotSpan> spans(static_cast<std::size_t>(std::max(targets, 0)));
  for (int t = 0; t < targets; ++t) {
    DotSpan s = sourceSpan(t, targets, sources, scaling);
    s.firstByte = static_cast<std::uint32_t>(s.begin / 8);
    s.lastByte = static_cast<std::uint32_t>((s.end - 1) / 8);
    s.head = static_cast<std::uint8_t>(0xFF >> (s.begin % 8));
    s.tail = static_cast<std::uint8_t>(0xFF << (7 - (s.end - 1) % 8));
    if (s.firstByte == s.lastByte) s.head = s.tail = static_cast<std::uint8_t>(s.head & s.tail);
    spans[static_cast<std::size_t>(t)] = s;
  }
  return spans;
}

void sampleRow(const std::uint8_t* packed, std::size_t stride, int y0, int y1,
               const std::vector<DotSpan>& columns, std::vector<std::uint8_t>& row,
               std::uint8_t* out) {
  // One source row is tested as it is; several are first made one, white where all are.
  const std::uint8_t* dots = packed + static_cast<std::size_t>(y0) * stride;
  if (y1 - y0 != 1) {
    row.assign(stride, 0xFF);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* source = packed + static_cast<std::size_t>(y) * stride;
      for (std::size_t b = 0; b < stride; ++b) row[b] &= source[b];
    }
    dots = row.data();
  }
  // A span is tested a byte at a time: the bits it covers in its first and last bytes,
  // and every bit of the bytes between.
  const std::size_t n = columns.size();
  for (std::size_t t = 0; t < n; ++t) {
    const DotSpan& s = columns[t];
    bool all = (dots[s.firstByte] & s.head) == s.head;
    if (s.lastByte != s.firstByte) {
      all = all && (dots[s.lastByte] & s.tail) == s.tail;
      for (std::uint32_t b = s.firstByte + 1; b < s.lastByte && all; ++b) all = dots[b] == 0xFF;
    }
    out[t] = all ? 1 : 0;
  }
}

std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling) {
  std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * height, 0);
  std::vector<DotSpan> xs = sourceSpans(width, sourceWidth, scaling);
  std::vector<std::uint8_t> row;
  for (int ty = 0; ty < height; ++ty) {
    DotSpan ys = sourceSpan(ty, height, y1 - y0, scaling);
    sampleRow(packed, stride, y0 + ys.begin, y0 + ys.end, xs, row,
              &white[static_cast<std::size_t>(ty) * width]);
  }
  return white;
}

std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling) {
  return sampleWhite(model.dotRow(0), ScreenModel::DotWidth / 8, model.dotColumns(), y0, y1, width,
                     height, scaling);
}

}  // namespace vivo
