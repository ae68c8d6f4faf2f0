#include "platform/terminal/sixel_encoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "platform/terminal/dot_sampling.h"

namespace vivo {

namespace {

// A run of `count` columns of one sixel at `out`; returns where it ends.
char* sixelRun(char* out, std::size_t count, std::uint8_t mask) {
  char c = static_cast<char>(63 + mask);
  if (count >= 4) {
    char digits[20];
    char* last = std::to_chars(digits, digits + sizeof digits, count).ptr;
    *out++ = '!';
    for (char* d = digits; d < last; ++d) *out++ = *d;
    *out++ = c;
  } else {
    for (std::size_t i = 0; i < count; ++i) *out++ = c;
  }
  return out;
}

// One colour of one six-row band: the runs of its masks, trailing empty columns left out.
// No run takes more characters than it has columns (one of four or more is "!", its count
// and the sixel), so `out` needs room for masks.size() characters.
char* sixelPass(char* out, const std::vector<std::uint8_t>& masks) {
  const std::uint8_t* m = masks.data();
  std::size_t end = masks.size();
  while (end > 0 && m[end - 1] == 0) --end;
  std::size_t i = 0;
  while (i < end) {
    const std::uint8_t v = m[i];
    // A run is followed eight columns at a time (paper and empty columns make long runs):
    // the first column of a word that differs is the lowest nonzero byte of the word's
    // difference from eight of the run's sixel; the last few columns go one by one.
    const std::uint64_t eight = v * std::uint64_t{0x0101010101010101};
    std::size_t j = i + 1;
    bool ended = false;
    if constexpr (std::endian::native == std::endian::little) {
      for (std::uint64_t word; j + 8 <= end; j += 8) {
        std::memcpy(&word, m + j, 8);
        if (word != eight) {
          j += static_cast<std::size_t>(std::countr_zero(word ^ eight) / 8);
          ended = true;
          break;
        }
      }
    }
    while (!ended && j < end && m[j] == v) ++j;
    out = sixelRun(out, j - i, v);
    i = j;
  }
  return out;
}

// Rows before `firstRow` are left out of both colours: the terminal keeps what it shows
// there (the image's background is transparent).
std::string encodeSixel(const std::vector<std::uint8_t>& white, int width, int height,
                        int firstRow = 0) {
  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);
  out += "#0;2;0;0;0#1;2;100;100;100";
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  std::vector<std::uint8_t> light(w);
  std::vector<std::uint8_t> dark(w);
  std::vector<char> band(2 * w + 8);
  for (int top = 0; top < height; top += 6) {
    // A column's sixel of each colour: bit k for the band's row k, in the light colour
    // where the pixel is white, in the dark one where it is not, in neither for rows left
    // out or past the image.
    const int k0 = std::max(0, firstRow - top);
    const int k1 = std::min(6, height - top);
    std::fill(light.begin(), light.end(), 0);
    unsigned rows = 0;
    for (int k = k0; k < k1; ++k) {
      const std::uint8_t* row = &white[static_cast<std::size_t>(top + k) * w];
      const auto bit = static_cast<std::uint8_t>(1u << k);
      for (std::size_t x = 0; x < w; ++x)
        light[x] = static_cast<std::uint8_t>(light[x] | (row[x] != 0 ? bit : 0));
      rows |= 1u << k;
    }
    unsigned lit = 0;
    unsigned unlit = 0;
    for (std::size_t x = 0; x < w; ++x) {
      dark[x] = static_cast<std::uint8_t>(rows ^ light[x]);
      lit |= light[x];
      unlit |= dark[x];
    }
    // The band is written into `band`, which has room for both colours' runs.
    char* p = band.data();
    if (lit != 0) {
      *p++ = '#';
      *p++ = '1';
      p = sixelPass(p, light);
    }
    if (lit != 0 && unlit != 0) *p++ = '$';
    if (unlit != 0) {
      *p++ = '#';
      *p++ = '0';
      p = sixelPass(p, dark);
    }
    if (top + 6 < height) *p++ = '-';
    out.append(band.data(), static_cast<std::size_t>(p - band.data()));
  }
  out += "\x1b\\";
  return out;
}

}  // namespace

std::string sixelImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height) {
  auto white = sampleWhite(model, firstDotRow, endDotRow, width, height);
  return encodeSixel(white, width, height);
}

std::string sixelImage(const PackedDots& dots, int width, int height) {
  auto white = sampleWhite(dots.rows, dots.stride, dots.width, 0, dots.height, width, height);
  return encodeSixel(white, width, height);
}

std::vector<std::string> sixelStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight) {
  return imageStrips(dots, width, height, stripHeight,
                     [&](const auto& part, int h) { return encodeSixel(part, width, h); });
}

void SixelEncoder::composeRow(const ScreenModel&, const ScreenLayout& layout, int r,
                              CellRows target) const {
  // Sixel images cover their cells.
  char32_t picture = r < PictureTextRows ? ImageCell : U' ';
  for (int y = r * layout.blockHeight; y < (r + 1) * layout.blockHeight; ++y)
    for (int x = 0; x < layout.columns; ++x) target.at(y, x) = {picture, ScreenCell};
}

int SixelEncoder::rowGroup(const TerminalGeometry& geometry) {
  return 6 / static_cast<int>(std::gcd(static_cast<unsigned>(geometry.cellHeight), 6u));
}

void SixelEncoder::emitArea(PictureArea& a) {
  useCellStyle(ScreenCell, a.styleInForce, a.out);
  cursorTo(a.out, a.row + 1, a.column + 1);
  a.out += encodeSixel(a.white, a.width, a.height, a.unchangedRows);
  for (int y = a.row; y < a.row + a.rows; ++y)
    for (int x = a.column; x < a.column + a.columns; ++x)
      a.target.at(y, x) = a.shown.at(y, x) = {ImageCell, ScreenCell};
}

void SixelEncoder::emitImages(PictureFrame& f) {
  const int ch = f.geometry.cellHeight;
  const int width = f.layout.columns * f.geometry.cellWidth;
  // A sixel band is six pixels high: an image that starts on a text row must cover a
  // whole number of bands, so dirty rows are drawn in groups of g rows (24 is always a
  // multiple of g, so no image reaches past row 24). The divisor is taken of unsigned
  // values: for a signed one std::gcd takes its absolute value, and g++ 12.2 at -O2
  // compiles that absolute value here into the negated cell height on both ways (an
  // x86-64 peephole optimisation of the copy before the negation), which made g 3
  // instead of 1 for 18-pixel cells and every update three rows high.
  const int g = rowGroup(f.geometry);
  int r = 0;
  while (r < PictureTextRows) {
    if (!f.dirty[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    int first = r / g * g;
    int end = r;
    while (end < PictureTextRows && (f.dirty[static_cast<std::size_t>(end)] || end % g != 0)) ++end;
    useCellStyle(ScreenCell, f.styleInForce, f.out);
    cursorTo(f.out, first + 1, 1);
    sampleWhite(f.model, first * 8, end * 8, width, (end - first) * ch, Scaling::DarkWins, white_);
    f.out += encodeSixel(white_, width, (end - first) * ch);
    for (int y = first; y < end; ++y)
      for (int x = 0; x < f.layout.columns; ++x) f.shown.at(y, x) = {ImageCell, ScreenCell};
    r = end;
  }
}

}  // namespace vivo
