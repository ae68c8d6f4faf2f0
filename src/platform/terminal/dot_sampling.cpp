#include "platform/terminal/dot_sampling.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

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

// The widest table entry: a byte standing for more targets than this (an enlargement of
// more than four times) is sampled span by span.
constexpr int MostPerByte = 32;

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

ColumnSampler::ColumnSampler(int targets, int sources, Scaling scaling)
    : targets_(std::max(targets, 0)),
      sources_(sources),
      scaling_(scaling),
      spans_(sourceSpans(targets, sources, scaling)) {
  // With m = 8 * targets / sources a whole number, target t + m * j covers the dots of
  // target t moved by 8 * j (both ends of its interval move by exactly 8 * j dots), and
  // the targets [0, m) cover dots of the first byte only: every whole source byte
  // stands for m targets that depend on its value alone.
  if (targets_ <= 0 || sources <= 0) return;
  const long m = 8L * targets_ / sources;
  if (8L * targets_ % sources != 0 || m > MostPerByte) {
    wordMasks();
    return;
  }
  perByte_ = static_cast<int>(m);
  entry_ = perByte_ <= 16 ? 16 : 32;
  bytes_ = static_cast<std::size_t>(sources / 8);
  table_.assign(256 * entry_, 0);
  for (int t = 0; t < perByte_; ++t) {
    const std::uint8_t mask = spans_[static_cast<std::size_t>(t)].head;
    for (unsigned b = 0; b < 256; ++b)
      table_[b * entry_ + static_cast<std::size_t>(t)] = (b & mask) == mask ? 1 : 0;
  }
}

void ColumnSampler::wordMasks() {
  // A target is tested as a word when its dots lie within the 64 bits from its first byte
  // on and all these bits lie within the row's bytes; the targets are in the order of
  // their dots, so those that qualify (all but the last few) come first.
  const auto rowBytes = static_cast<std::uint32_t>((sources_ + 7) / 8);
  words_.reserve(spans_.size());
  for (const DotSpan& s : spans_) {
    const int offset = s.begin - 8 * static_cast<int>(s.firstByte);
    const int end = offset + (s.end - s.begin);
    if (end > 64 || s.firstByte + 8 > rowBytes) break;
    const std::uint64_t after = end == 64 ? 0 : ~std::uint64_t{0} >> end;
    words_.push_back((~std::uint64_t{0} >> offset) & ~after);
  }
  wordTargets_ = words_.size();
}

void ColumnSampler::sampleSpans(const std::uint8_t* dots, std::size_t firstTarget,
                                std::uint8_t* out) const {
  // A span is tested a byte at a time: the bits it covers in its first and last bytes,
  // and every bit of the bytes between.
  const std::size_t n = spans_.size();
  for (std::size_t t = firstTarget; t < n; ++t) {
    const DotSpan& s = spans_[t];
    bool all = (dots[s.firstByte] & s.head) == s.head;
    if (s.lastByte != s.firstByte) {
      all = all && (dots[s.lastByte] & s.tail) == s.tail;
      for (std::uint32_t b = s.firstByte + 1; b < s.lastByte && all; ++b) all = dots[b] == 0xFF;
    }
    out[t] = all ? 1 : 0;
  }
}

void ColumnSampler::sample(const std::uint8_t* dots, std::uint8_t* out) const {
  if (perByte_ == 0) {
    // Eight bytes read from a target's first byte on, the first byte highest.
    for (std::size_t t = 0; t < wordTargets_; ++t) {
      std::uint64_t word;
      std::memcpy(&word, dots + spans_[t].firstByte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      out[t] = (word & words_[t]) == words_[t] ? 1 : 0;
    }
    sampleSpans(dots, wordTargets_, out);
    return;
  }
  const auto m = static_cast<std::size_t>(perByte_);
  const auto targets = static_cast<std::size_t>(targets_);
  const std::uint8_t* table = table_.data();
  std::size_t b = 0;
  // Whole entries are copied (a fixed size, so a copy of one or two vector registers)
  // while they end inside the row; the bytes an entry has past m are overwritten by the
  // next one.
  if (entry_ == 16) {
    for (; b < bytes_ && b * m + 16 <= targets; ++b)
      std::memcpy(out + b * m, table + dots[b] * std::size_t{16}, 16);
  } else {
    for (; b < bytes_ && b * m + 32 <= targets; ++b)
      std::memcpy(out + b * m, table + dots[b] * std::size_t{32}, 32);
  }
  for (; b < bytes_; ++b) std::memcpy(out + b * m, table + dots[b] * entry_, m);
  // The targets of a last byte that holds fewer than 8 of the row's dots.
  if (bytes_ * m < targets) sampleSpans(dots, bytes_ * m, out);
}

const ColumnSampler& columnSampler(int targets, int sources, Scaling scaling) {
  // A frame samples at two or three scales (the picture window's, an overview's); a few
  // more are kept for a window that changes its size back and forth.
  constexpr std::size_t Kept = 6;
  thread_local std::vector<std::unique_ptr<ColumnSampler>> kept;
  for (auto& s : kept)
    if (s->hasScale(targets, sources, scaling)) return *s;
  if (kept.size() == Kept) kept.erase(kept.begin());
  kept.push_back(std::make_unique<ColumnSampler>(targets, sources, scaling));
  return *kept.back();
}

void sampleRow(const std::uint8_t* packed, std::size_t stride, int y0, int y1,
               const ColumnSampler& columns, std::vector<std::uint8_t>& row, std::uint8_t* out) {
  // One source row is tested as it is; several are first made one, white where all are.
  const std::uint8_t* dots = packed + static_cast<std::size_t>(y0) * stride;
  if (y1 - y0 != 1) {
    row.assign(dots, dots + stride);
    for (int y = y0 + 1; y < y1; ++y) {
      const std::uint8_t* source = packed + static_cast<std::size_t>(y) * stride;
      for (std::size_t b = 0; b < stride; ++b) row[b] &= source[b];
    }
    dots = row.data();
  }
  columns.sample(dots, out);
}

void sampleWhite(const std::uint8_t* packed, std::size_t stride, int sourceWidth, int y0, int y1,
                 int width, int height, Scaling scaling, std::vector<std::uint8_t>& white) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  white.resize(w * static_cast<std::size_t>(std::max(height, 0)));
  if (w == 0) return;
  const ColumnSampler& columns = columnSampler(width, sourceWidth, scaling);
  // The source rows a target row combines, kept so that a frame allocates nothing.
  thread_local std::vector<std::uint8_t> row;
  DotSpan previous{-1, -1};
  for (int ty = 0; ty < height; ++ty) {
    std::uint8_t* out = &white[static_cast<std::size_t>(ty) * w];
    DotSpan ys = sourceSpan(ty, height, y1 - y0, scaling);
    // An enlarged dot row comes several times over: it is sampled once and copied.
    if (ys.begin == previous.begin && ys.end == previous.end)
      std::memcpy(out, out - w, w);
    else
      sampleRow(packed, stride, y0 + ys.begin, y0 + ys.end, columns, row, out);
    previous = ys;
  }
}

void sampleWhite(const ScreenModel& model, int y0, int y1, int width, int height, Scaling scaling,
                 std::vector<std::uint8_t>& white) {
  sampleWhite(model.dotRow(0), ScreenModel::DotWidth / 8, model.dotColumns(), y0, y1, width, height,
              scaling, white);
}

std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling) {
  std::vector<std::uint8_t> white;
  sampleWhite(packed, stride, sourceWidth, y0, y1, width, height, scaling, white);
  return white;
}

std::vector<std::uint8_t> sampleWhite(const ScreenModel& model, int y0, int y1, int width,
                                      int height, Scaling scaling) {
  std::vector<std::uint8_t> white;
  sampleWhite(model, y0, y1, width, height, scaling, white);
  return white;
}

}  // namespace vivo
