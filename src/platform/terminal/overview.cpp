#include "platform/terminal/overview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/terminal/dot_sampling.h"

namespace vivo {

void OverviewPicture::begin(int dotsAcross, double dotAspect) {
  width_ = std::max(dotsAcross, 0);
  stride_ = static_cast<std::size_t>((width_ + 7) / 8);
  dotRows_ = 0;
  dotAspect_ = dotAspect > 0 ? dotAspect : 1.0;
  rows_.clear();
  packedBands_ = 0;
  ++version_;
}

namespace {

// Eight graphics bytes (eight columns of eight dots, bit 7 the top dot, a set bit printed)
// as the eight packed rows of their dots (bit 7 the leftmost column, a set bit white): the
// 8 x 8 bit matrix transposed, in three swaps of ever larger blocks, and inverted.
std::uint64_t columnsToRows(const char* graphics) {
  std::uint64_t x = 0;
  for (int i = 0; i < 8; ++i) x = x << 8 | static_cast<std::uint8_t>(graphics[i]);
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  return ~x;
}

}  // namespace

void OverviewPicture::addLine(std::string_view graphics) {
  if (width_ <= 0) return;
  std::size_t first = rows_.size();
  rows_.resize(first + 8 * stride_, 0xff);
  std::size_t n = std::min(graphics.size(), static_cast<std::size_t>(width_));
  std::memcpy(rows_.data() + first, graphics.data(), n);
  dotRows_ += 8;
  ++version_;
}

PackedDots OverviewPicture::dots() const {
  packPending();
  return {rows_.data(), stride_, width_, dotRows_};
}

void OverviewPicture::packPending() const {
  const std::size_t bandBytes = 8 * stride_;
  if (bandBytes == 0) return;
  const auto width = static_cast<std::size_t>(width_);
  for (; packedBands_ * bandBytes < rows_.size(); ++packedBands_) {
    std::uint8_t* band = rows_.data() + packedBands_ * bandBytes;
    scratch_.assign(band, band + width);
    const auto* graphics = reinterpret_cast<const char*>(scratch_.data());
    std::memset(band, 0, bandBytes);
    // Whole groups of eight columns make one byte of each dot row at once; the columns of
    // a last group of fewer than eight go dot by dot.
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t rows = columnsToRows(graphics + x);
      for (std::size_t k = 0; k < 8; ++k)
        band[k * stride_ + x / 8] = static_cast<std::uint8_t>(rows >> (56 - 8 * k));
    }
    for (; x < width; ++x) {
      auto column = static_cast<std::uint8_t>(graphics[x]);
      auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      for (int k = 0; k < 8; ++k)
        if ((column & (0x80 >> k)) == 0) band[static_cast<std::size_t>(k) * stride_ + x / 8] |= bit;
    }
  }
}

namespace {

// The widest picture (a whole number of cells) that fits `columns` x `rows` cells with
// `heightShare` of the height.
int fitWidth(const CellDots& cell, int columns, int rows, const OverviewPicture& picture,
             double heightShare) {
  double areaWidth = columns * cell.across;
  if (cell.mostAcross > 0) areaWidth = std::min(areaWidth, static_cast<double>(cell.mostAcross));
  double areaHeight = rows * cell.down * heightShare;
  // Target rows a target dot across gives: a picture dot is dotAspect times as tall as
  // wide, a target dot cell.aspect times.
  double rowsPerWidth = picture.dotRows() * picture.dotAspect() / (picture.width() * cell.aspect);
  double width = std::min(areaWidth, std::floor(areaHeight / rowsPerWidth));
  int cells = static_cast<int>(width) / cell.across;
  return std::max(cells, 0) * cell.across;
}

}  // namespace

OverviewPlacement placeOverview(const ScreenLayout& layout, const TerminalGeometry& g,
                                const CellDots& cell, bool spareLastRow, bool besideAllowed,
                                const OverviewPicture& picture, const OverviewPlacement& current) {
  OverviewPlacement none;
  if (!layout.fits || picture.empty()) return none;
  int lastRow = g.rows - (spareLastRow ? 1 : 0);
  OverviewPlacement beside;
  beside.row = 0;
  beside.column = layout.columns + 1;
  beside.rows = std::min(layout.rows, lastRow);
  beside.columns = g.columns - beside.column;
  OverviewPlacement below;
  below.row = layout.rows + 1;  // the progress row lies between
  below.column = 0;
  below.rows = lastRow - below.row;
  below.columns = g.columns;
  constexpr int MinColumns = 8;
  constexpr int MinRows = 4;
  int best = 0;
  OverviewPlacement chosen;
  for (OverviewPlacement* p : {&beside, &below}) {
    if (p->columns < MinColumns || p->rows < MinRows || (p == &beside && !besideAllowed)) continue;
    int w = fitWidth(cell, p->columns, p->rows, picture, 1.0);
    if (w > best) {
      best = w;
      chosen = *p;
    }
  }
  if (best <= 0) return none;
  chosen.shown = true;
  auto rowsPerDotRow = [&](int width) {
    return width * picture.dotAspect() / (picture.width() * cell.aspect);
  };
  if (current.sameArea(chosen) && current.width > 0 &&
      picture.dotRows() * rowsPerDotRow(current.width) <= chosen.rows * cell.down) {
    chosen.width = current.width;
  } else {
    chosen.width = fitWidth(cell, chosen.columns, chosen.rows, picture, 0.75);
    if (chosen.width <= 0) chosen.width = best;
  }
  chosen.rowsPerDotRow = rowsPerDotRow(chosen.width);
  return chosen;
}

DotRowSpan overviewDotRows(const OverviewPlacement& p, int targetRow, int pictureRows) {
  auto begin = static_cast<int>(std::floor(targetRow / p.rowsPerDotRow));
  auto end = static_cast<int>(std::ceil((targetRow + 1) / p.rowsPerDotRow));
  begin = std::min(begin, pictureRows);
  end = std::min(std::max(end, begin + 1), pictureRows);
  return {begin, end};
}

void overviewRaster(const OverviewPicture& picture, const OverviewPlacement& p, int firstRow,
                    int endRow, std::vector<std::uint8_t>& white) {
  const int width = p.width;
  white.assign(static_cast<std::size_t>(width) * std::max(endRow - firstRow, 0), 0);
  if (width <= 0) return;
  PackedDots dots = picture.dots();
  const ColumnSampler& columns = columnSampler(width, dots.width);
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> scratch;
  DotRowSpan previous{-1, -1};
  for (int ty = firstRow; ty < endRow; ++ty) {
    DotRowSpan span = overviewDotRows(p, ty, picture.dotRows());
    if (span.begin >= span.end) {
      previous = {-1, -1};  // the row stays dark, and no row is copied from it
      continue;
    }
    std::uint8_t* out = white.data() + static_cast<std::size_t>(ty - firstRow) * w;
    // A picture row enlarged to several target rows is sampled once.
    if (span.begin == previous.begin && span.end == previous.end)
      std::memcpy(out, out - w, w);
    else
      sampleRow(dots.rows, dots.stride, span.begin, span.end, columns, scratch, out);
    previous = span;
  }
}

std::vector<std::uint8_t> overviewRaster(const OverviewPicture& picture, const OverviewPlacement& p,
                                         int firstRow, int endRow) {
  std::vector<std::uint8_t> white;
  overviewRaster(picture, p, firstRow, endRow, white);
  return white;
}

}  // namespace vivo
