#include "platform/terminal/renderer.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "platform/terminal/cp437.h"

namespace vivo {

namespace {

constexpr int PlaneBytesPerRow = ScreenModel::DotWidth / 8;
// The text rows of the picture window; row 25 holds the status bar.
constexpr int PictureRows = 24;

// The packed dot rows of the plane, as the model keeps them.
struct Plane {
  const ScreenModel& model;
  const std::uint8_t* row(int y) const { return model.dotRow(y); }
};

struct Span {
  int begin;
  int end;
};

// How a target point is made of the source dots along one direction.
enum class Scaling {
  // White only if every dot the target's interval touches is white, so that a thin dark
  // line survives any scaling down.
  DarkWins,
  // The same when scaling down; when scaling up (at least as many targets as dots) the
  // dot the target's centre lies in, so that every dot keeps its own colour at its centre.
  NearestUp,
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

// Samples dot rows [y0, y1) and dot columns [0, sourceWidth) of a plane of packed rows
// (`stride` bytes a row, bit 7 the leftmost dot, a set bit white) onto a width x height
// raster, each direction by `scaling`.
std::vector<std::uint8_t> sampleWhite(const std::uint8_t* packed, std::size_t stride,
                                      int sourceWidth, int y0, int y1, int width, int height,
                                      Scaling scaling = Scaling::DarkWins) {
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

std::vector<std::uint8_t> sampleWhite(const Plane& plane, int sourceWidth, int y0, int y1,
                                      int width, int height, Scaling scaling = Scaling::DarkWins) {
  return sampleWhite(plane.row(0), PlaneBytesPerRow, sourceWidth, y0, y1, width, height, scaling);
}

// Braille dot bits by position in the 2 x 4 cell: column-major for the first six dots,
// then the bottom row.
constexpr std::uint8_t BrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

char32_t brailleAt(const std::vector<std::uint8_t>& white, int width, int cx, int cy) {
  unsigned bits = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 2; ++i)
      if (white[static_cast<std::size_t>((4 * cy + j) * width + 2 * cx + i)])
        bits |= BrailleBit[j][i];
  return static_cast<char32_t>(0x2800 + bits);
}

void appendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void cursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

void sixelRun(std::string& out, int count, std::uint8_t mask) {
  char c = static_cast<char>(63 + mask);
  if (count >= 4) {
    out += '!';
    appendNumber(out, count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

// One colour of one six-row band: the runs of its masks, trailing empty columns left out.
void sixelPass(std::string& out, const std::vector<std::uint8_t>& masks) {
  std::size_t end = masks.size();
  while (end > 0 && masks[end - 1] == 0) --end;
  std::size_t i = 0;
  while (i < end) {
    std::size_t j = i;
    while (j < end && masks[j] == masks[i]) ++j;
    sixelRun(out, static_cast<int>(j - i), masks[i]);
    i = j;
  }
}

std::string encodeSixel(const std::vector<std::uint8_t>& white, int width, int height) {
  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);
  out += "#0;2;0;0;0#1;2;100;100;100";
  std::vector<std::uint8_t> light(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> dark(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    std::fill(light.begin(), light.end(), 0);
    std::fill(dark.begin(), dark.end(), 0);
    for (int k = 0; k < 6 && top + k < height; ++k) {
      const std::uint8_t* row = &white[static_cast<std::size_t>(top + k) * width];
      auto bit = static_cast<std::uint8_t>(1 << k);
      for (int x = 0; x < width; ++x) (row[x] ? light : dark)[static_cast<std::size_t>(x)] |= bit;
    }
    bool anyLight = std::any_of(light.begin(), light.end(), [](std::uint8_t m) { return m != 0; });
    bool anyDark = std::any_of(dark.begin(), dark.end(), [](std::uint8_t m) { return m != 0; });
    if (anyLight) {
      out += "#1";
      sixelPass(out, light);
    }
    if (anyLight && anyDark) out += '$';
    if (anyDark) {
      out += "#0";
      sixelPass(out, dark);
    }
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

void appendBase64(std::string& out, const unsigned char* data, std::size_t size) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  if (i < size) {
    unsigned v = unsigned{data[i]} << 16;
    if (i + 1 < size) v |= unsigned{data[i + 1]} << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < size ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// `clear`, when not empty, holds one flag a pixel column: the pixels of a flagged column
// are transparent.
std::string encodeKitty(const std::vector<std::uint8_t>& white, int width, int height, int imageId,
                        const std::vector<bool>& clear = {}) {
  // RGB pixels (RGBA where some are transparent): the protocol has no two-colour format,
  // and deflate makes the long runs of equal bytes cost next to nothing.
  const bool alpha = !clear.empty();
  const std::size_t channels = alpha ? 4 : 3;
  std::vector<unsigned char> rgb(white.size() * channels);
  for (std::size_t i = 0; i < white.size(); ++i) {
    unsigned char v = white[i] ? 255 : 0;
    unsigned char* pixel = &rgb[channels * i];
    pixel[0] = pixel[1] = pixel[2] = v;
    if (alpha) pixel[3] = clear[i % static_cast<std::size_t>(width)] ? 0 : 255;
  }
  // Every RGB pixel is three equal bytes, so a run of pixels is a run of equal bytes:
  // run-length matches compress it as well as a full search, several times faster. An
  // opaque dark RGBA pixel is not four equal bytes: those few images get the full search.
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15, 8, alpha ? Z_DEFAULT_STRATEGY : Z_RLE) != Z_OK)
    throw std::runtime_error("zlib cannot compress a picture row");
  std::vector<unsigned char> packed(deflateBound(&z, static_cast<uLong>(rgb.size())));
  z.next_in = rgb.data();
  z.avail_in = static_cast<uInt>(rgb.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  int status = deflate(&z, Z_FINISH);
  std::size_t packedSize = z.total_out;
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib cannot compress a picture row");
  std::string payload;
  payload.reserve((packedSize + 2) / 3 * 4);
  appendBase64(payload, packed.data(), packedSize);
  // Chunks of at most 4096 bytes, as the protocol asks; the first one carries the keys.
  constexpr std::size_t Chunk = 4096;
  std::string out = alpha ? "\x1b_Ga=T,f=32,o=z,s=" : "\x1b_Ga=T,f=24,o=z,s=";
  appendNumber(out, width);
  out += ",v=";
  appendNumber(out, height);
  // Without an id the terminal keeps the image as one of its own (the viewer's strips).
  if (imageId > 0) {
    out += ",i=";
    appendNumber(out, imageId);
    out += ",p=1";
  }
  // No z key: the image lies above the text (z 0). Text goes into the cells an image
  // leaves transparent. Images under the text (z below 0) make kitty draw the text in
  // passes of its own, which some renderers (kitty 0.26 with software OpenGL) leave
  // uncleared, so that new text lands on top of the old.
  out += ",C=1,q=2";
  std::size_t pos = 0;
  do {
    std::size_t n = std::min(Chunk, payload.size() - pos);
    bool more = pos + n < payload.size();
    if (pos > 0) out += "\x1b_Gq=2";
    if (more || pos > 0) out += more ? ",m=1" : ",m=0";
    out += ';';
    out.append(payload, pos, n);
    out += "\x1b\\";
    pos += n;
  } while (pos < payload.size());
  return out;
}

// Dark paper: an empty braille cell and a blank look alike in the screen's colours.
bool blank(char32_t c) {
  return c == U' ' || c == 0x2800;
}

bool stretches(std::uint8_t c) {
  return c == 219 || c == 176 || c == 177 || c == 178;
}

}  // namespace

ScreenLayout layoutFor(ScreenMode mode, PictureStyle style, const TerminalGeometry& g) {
  ScreenLayout l;
  l.fits = g.columns >= 80 && g.rows >= 25;
  if (!l.fits) return l;
  bool narrow = mode == ScreenMode::Graphics320;
  if (mode == ScreenMode::Text80 || style != PictureStyle::Braille) {
    l.blockWidth = narrow ? 2 : 1;
    return l;
  }
  // Braille pictures grow with the terminal, up to one braille dot a dot at 320 x 50.
  int m = std::clamp(g.columns / 80, 1, 4);
  int k = std::clamp(g.rows / 25, 1, 2);
  l.blockWidth = narrow ? 2 * m : m;
  l.blockHeight = k;
  l.columns = 80 * m;
  l.rows = 25 * k;
  return l;
}

char32_t brailleCell(const ScreenModel& model, int cellColumn, int cellRow, int areaColumns,
                     int areaRows) {
  auto white = sampleWhite(Plane{model}, model.dotColumns(), 0, ScreenModel::DotHeight,
                           2 * areaColumns, 4 * areaRows);
  return brailleAt(white, 2 * areaColumns, cellColumn, cellRow);
}

std::string sixelImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height) {
  auto white = sampleWhite(Plane{model}, model.dotColumns(), firstDotRow, endDotRow, width, height);
  return encodeSixel(white, width, height);
}

std::string sixelImage(const PackedDots& dots, int width, int height) {
  auto white = sampleWhite(dots.rows, dots.stride, dots.width, 0, dots.height, width, height);
  return encodeSixel(white, width, height);
}

namespace {

// The picture sampled to width x height, cut into strips of stripHeight pixel rows, each
// strip encoded on its own.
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

}  // namespace

std::vector<std::string> sixelStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight) {
  return imageStrips(dots, width, height, stripHeight,
                     [&](const auto& part, int h) { return encodeSixel(part, width, h); });
}

std::vector<std::string> kittyStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight) {
  return imageStrips(dots, width, height, stripHeight,
                     [&](const auto& part, int h) { return encodeKitty(part, width, h, 0); });
}

std::string brailleText(const PackedDots& dots, int columns, int cellRows) {
  int width = 2 * columns;
  auto white = sampleWhite(dots.rows, dots.stride, dots.width, 0, dots.height, width, 4 * cellRows);
  std::string out;
  for (int cy = 0; cy < cellRows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) appendUtf8(out, brailleAt(white, width, cx, cy));
    out += '\n';
  }
  return out;
}

std::string kittyImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height, int imageId, const std::vector<bool>& clearCells) {
  auto white = sampleWhite(Plane{model}, model.dotColumns(), firstDotRow, endDotRow, width, height,
                           Scaling::NearestUp);
  std::vector<bool> clear;
  if (std::find(clearCells.begin(), clearCells.end(), true) != clearCells.end()) {
    clear.resize(static_cast<std::size_t>(width));
    const auto cells = static_cast<int>(clearCells.size());
    for (int x = 0; x < width; ++x)
      clear[static_cast<std::size_t>(x)] = clearCells[static_cast<std::size_t>(x * cells / width)];
  }
  return encodeKitty(white, width, height, imageId, clear);
}

Renderer::Renderer() {
  setGeometry(geometry_);
}

void Renderer::setGeometry(const TerminalGeometry& geometry) {
  geometry_ = geometry;
  geometry_.columns = std::max(geometry_.columns, 1);
  geometry_.rows = std::max(geometry_.rows, 1);
  full_ = true;
}

void Renderer::setPictureStyle(PictureStyle style) {
  if (style != style_) full_ = true;
  style_ = style;
}

void Renderer::composeNotice(std::vector<Cell>& grid) const {
  const std::string lines[] = {"VIVOGRAPH needs a terminal of at least 80 x 25.",
                               "This one is " + std::to_string(geometry_.columns) + " x " +
                                   std::to_string(geometry_.rows) + ": please enlarge it.",
                               "The program goes on working meanwhile."};
  int top = std::max(0, (geometry_.rows - 3) / 2);
  for (int i = 0; i < 3 && top + i < geometry_.rows; ++i) {
    const std::string& line = lines[i];
    int length = static_cast<int>(line.size());
    int left = std::max(0, (geometry_.columns - length) / 2);
    for (int j = 0; j < length && left + j < geometry_.columns; ++j)
      at(grid, top + i, left + j) = {
          static_cast<char32_t>(static_cast<unsigned char>(line[static_cast<std::size_t>(j)])),
          Plain};
  }
}

void Renderer::composeText(const ScreenModel& model, const ScreenLayout& layout, int r0,
                           bool pictureUnderneath) {
  std::vector<Cell>& grid = target_;
  const int bw = layout.blockWidth;
  const int bh = layout.blockHeight;
  const int r = r0 + 1;
  const int row = r0 * bh;
  int next = -1;  // where the next character of a run of text goes
  for (int c = 1; c <= model.columns(); ++c) {
    std::uint8_t ch = model.cell(r, c);
    int column = (c - 1) * bw;
    if (!pictureUnderneath) {
      at(grid, row, column) = {cp437ToUnicode(ch), Screen};
      continue;
    }
    // Over a picture, an empty cell or a blank lets the picture show; any other
    // character is text. Bars stretch over their whole block; in a picture drawn
    // larger, the letters of a word stand side by side from the block of its first
    // letter, so they stay readable however large the picture is.
    if (ch == ScreenModel::NoChar || ch == ' ') {
      next = -1;
      continue;
    }
    char32_t glyph = cp437ToUnicode(ch);
    if (stretches(ch)) {
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) at(grid, row + y, column + x) = {glyph, Screen};
      next = -1;
      continue;
    }
    // Up to two cells a block (the 40-column mode in an 80-column terminal) a letter
    // stays in its own block, under the cursor as typed; wider blocks would spread a
    // word too thin to read.
    if (bw <= 2) {
      at(grid, row, column) = {glyph, Screen};
      continue;
    }
    if (next < 0) next = column;
    at(grid, row, next) = {glyph, Screen};
    ++next;
  }
}

void Renderer::composeRow(const ScreenModel& model, const ScreenLayout& layout, int r) {
  const int cols = geometry_.columns;
  const int bh = layout.blockHeight;
  std::fill(target_.begin() + static_cast<long>(r * bh * cols),
            target_.begin() + static_cast<long>((r + 1) * bh * cols), Cell{U' ', Plain});
  if (model.mode() == ScreenMode::Text80) {
    composeText(model, layout, r, false);
    return;
  }
  if (style_ == PictureStyle::Braille) {
    // The braille rows of a text row come from its own 8 dot rows only: the screen's
    // 200 dot rows map onto the 25 text rows exactly.
    int width = 2 * layout.columns;
    auto white = sampleWhite(Plane{model}, model.dotColumns(), r * 8, r * 8 + 8, width, 4 * bh);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < layout.columns; ++x)
        at(target_, r * bh + y, x) = {brailleAt(white, width, x, y), Screen};
  } else {
    // Sixel images cover their cells; kitty images lie over blank cells, clear where the
    // text stands (emitKitty).
    char32_t picture = style_ == PictureStyle::Sixel && r < PictureRows ? ImageCell : U' ';
    for (int y = r * bh; y < (r + 1) * bh; ++y)
      for (int x = 0; x < layout.columns; ++x) at(target_, y, x) = {picture, Screen};
  }
  composeText(model, layout, r, true);
}

void Renderer::emitSixel(const ScreenModel& model, const ScreenLayout& layout,
                         const std::vector<bool>& dirty, std::string& out) {
  const int ch = geometry_.cellHeight;
  const int width = layout.columns * geometry_.cellWidth;
  // A sixel band is six pixels high: an image that starts on a text row must cover a
  // whole number of bands, so dirty rows are drawn in groups of g rows (24 is always a
  // multiple of g, so no image reaches past row 24). The divisor is taken of unsigned
  // values: for a signed one std::gcd takes its absolute value, and g++ 12.2 at -O2
  // compiles that absolute value here into the negated cell height on both ways (an
  // x86-64 peephole optimisation of the copy before the negation), which made g 3
  // instead of 1 for 18-pixel cells and every update three rows high.
  const int g = 6 / static_cast<int>(std::gcd(static_cast<unsigned>(ch), 6u));
  int r = 0;
  while (r < PictureRows) {
    if (!dirty[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    int first = r / g * g;
    int end = r;
    while (end < PictureRows && (dirty[static_cast<std::size_t>(end)] || end % g != 0)) ++end;
    setStyle(Screen, out);
    cursorTo(out, first + 1, 1);
    auto white = sampleWhite(Plane{model}, model.dotColumns(), first * 8, end * 8, width,
                             (end - first) * ch);
    out += encodeSixel(white, width, (end - first) * ch);
    for (int y = first; y < end; ++y)
      for (int x = 0; x < layout.columns; ++x) at(shown_, y, x) = {ImageCell, Screen};
    r = end;
  }
}

void Renderer::emitKitty(const ScreenModel& model, const ScreenLayout& layout,
                         const std::vector<bool>& dirty, int cursorRow, int cursorColumn,
                         std::string& out) {
  const int ch = geometry_.cellHeight;
  const int width = layout.columns * geometry_.cellWidth;
  // One image a text row, each under its own id: a changed row replaces its image in
  // place, and a scroll of the window moves the images with the terminal's lines. The
  // images lie above the text: the cells that hold text, and the cursor's, are left
  // transparent, so that the text and the cursor show there.
  std::vector<bool> clear(static_cast<std::size_t>(layout.columns));
  for (int r = 0; r < PictureRows; ++r) {
    if (!dirty[static_cast<std::size_t>(r)]) continue;
    for (int x = 0; x < layout.columns; ++x)
      clear[static_cast<std::size_t>(x)] =
          at(target_, r, x).ch != U' ' || (r == cursorRow && x == cursorColumn);
    cursorTo(out, r + 1, 1);
    out += kittyImage(model, r * 8, r * 8 + 8, width, ch, kittyIds_[static_cast<std::size_t>(r)],
                      clear);
    kittyShown_ = true;
  }
}

void Renderer::emitScroll(const ScreenLayout& layout, int rows, std::string& out) {
  const int cols = geometry_.columns;
  const int window = PictureRows * layout.blockHeight;
  const int step = rows * layout.blockHeight;
  // The lines that come in take the colours in force: the screen's own dark paper.
  setStyle(Screen, out);
  out += "\x1b[1;";
  appendNumber(out, window);
  out += 'r';
  cursorTo(out, window, 1);
  out.append(static_cast<std::size_t>(step), '\n');
  out += "\x1b[r";
  std::move(shown_.begin() + static_cast<long>(step * cols),
            shown_.begin() + static_cast<long>(window * cols), shown_.begin());
  std::fill(shown_.begin() + static_cast<long>((window - step) * cols),
            shown_.begin() + static_cast<long>(window * cols), Cell{U' ', Screen});
  // The image of a row that left the window at the top serves the new row at the bottom.
  std::rotate(kittyIds_.begin(), kittyIds_.begin() + rows, kittyIds_.end());
}

void Renderer::setStyle(std::uint8_t style, std::string& out) {
  if (style == currentStyle_) return;
  out += style == Screen ? "\x1b[0;37;40m" : "\x1b[0m";
  currentStyle_ = style;
}

void Renderer::emitCells(int firstRow, int endRow, std::string& out) {
  const std::vector<Cell>& grid = target_;
  const int cols = geometry_.columns;
  constexpr int MaxGap = 4;
  for (int y = firstRow; y < endRow && y < geometry_.rows; ++y) {
    auto idx = [&](int x) { return static_cast<std::size_t>(y * cols + x); };
    auto changed = [&](int x) {
      const Cell& want = grid[idx(x)];
      const Cell& have = shown_[idx(x)];
      if (want.ch == ImageCell || want == have) return false;
      return !(want.style == Screen && have.style == Screen && blank(want.ch) && blank(have.ch));
    };
    int x = 0;
    int rowEnd = -1;  // where the cursor stands after the last span written in this row
    while (x < cols) {
      if (!changed(x)) {
        ++x;
        continue;
      }
      // A span of changed cells; short stretches of unchanged text between them are
      // written again, which is cheaper than moving the cursor over them.
      int end = x + 1;
      int probe = end;
      while (probe < cols && grid[idx(probe)].ch != ImageCell && probe - end <= MaxGap) {
        if (changed(probe)) end = probe + 1;
        ++probe;
      }
      // Further along the same row a move forward is shorter than a move to the cell.
      if (rowEnd >= 0) {
        out += "\x1b[";
        if (x - rowEnd > 1) appendNumber(out, x - rowEnd);
        out += 'C';
      } else {
        cursorTo(out, y + 1, x + 1);
      }
      for (int i = x; i < end; ++i) {
        const Cell& c = grid[idx(i)];
        setStyle(c.style, out);
        appendUtf8(out, c.ch);
        shown_[idx(i)] = c;
      }
      x = end;
      rowEnd = end;
    }
  }
}

void Renderer::composeProgress(const ScreenLayout& layout) {
  composedProgress_ = progress_;
  if (layout.rows >= geometry_.rows) return;
  std::vector<Cell>& grid = target_;
  std::fill(grid.begin() + static_cast<long>(layout.rows * geometry_.columns),
            grid.begin() + static_cast<long>((layout.rows + 1) * geometry_.columns),
            Cell{U' ', Plain});
  int columns = std::min<int>(geometry_.columns, static_cast<int>(progress_.size()));
  for (int x = 0; x < columns; ++x) {
    auto c = static_cast<unsigned char>(progress_[static_cast<std::size_t>(x)]);
    at(grid, layout.rows, x) = {c >= 32 && c < 127 ? static_cast<char32_t>(c) : U' ', Plain};
  }
}

namespace {

// A code page 437 byte of the progress line as the window title shows it: the control
// codes below 32 and 127 as spaces, the rest as the screen shows them.
char32_t titleCharacter(unsigned char c) {
  return c < 32 || c == 127 ? U' ' : cp437ToUnicode(c);
}

}  // namespace

void Renderer::emitTitle(std::string& out) {
  if (progress_ == shownTitle_) return;
  if (progress_.empty()) {
    // Back to the title the window had: take it from the stack and keep a copy there.
    out += "\x1b[23;0t\x1b[22;0t";
  } else {
    out += "\x1b]2;";
    // In UTF-8, as the screen's cells: a code page byte of 128 or more sent as it is would
    // be a C1 control to the terminal (0x9C ends the title, 0x9B begins a sequence).
    for (char c : progress_) appendUtf8(out, titleCharacter(static_cast<unsigned char>(c)));
    out += '\a';
  }
  shownTitle_ = progress_;
}

bool Renderer::needsFrame(const ScreenModel& model, bool cursorVisible) const {
  if (full_ || model.version() != version_ || model.mode() != mode_) return true;
  if (progress_ != shownTitle_) return true;
  ScreenLayout layout = layoutFor(model.mode(), style_, geometry_);
  bool show = cursorVisible && layout.fits && model.cursorColumn() <= model.columns();
  if (show != cursorShown_) return true;
  return show && ((model.cursorRow() - 1) * layout.blockHeight != cursorRow_ ||
                  (model.cursorColumn() - 1) * layout.blockWidth != cursorColumn_);
}

std::string Renderer::frame(const ScreenModel& model, bool cursorVisible) {
  ScreenLayout layout = layoutFor(model.mode(), style_, geometry_);
  const bool graphics = model.mode() != ScreenMode::Text80;
  // A mode switch clears the PC screen; clearing the terminal also removes any image.
  if (model.mode() != mode_) full_ = true;
  bool wasFull = full_;
  bool show = cursorVisible && layout.fits && model.cursorColumn() <= model.columns();
  int row = (model.cursorRow() - 1) * layout.blockHeight;
  int column = (model.cursorColumn() - 1) * layout.blockWidth;
  std::string body;
  std::vector<bool> dirty(ScreenModel::Rows, true);
  int scrolled = 0;
  const std::size_t cells = static_cast<std::size_t>(geometry_.columns) * geometry_.rows;
  if (full_) {
    if (kittyShown_ || style_ == PictureStyle::Kitty) body += KittyDeleteImages;
    kittyShown_ = false;
    body += "\x1b[0m\x1b[H\x1b[2J";
    currentStyle_ = Plain;
    shown_.assign(cells, Cell{U' ', Plain});
    target_.assign(cells, Cell{U' ', Plain});
    kittyIds_.resize(PictureRows);
    std::iota(kittyIds_.begin(), kittyIds_.end(), KittyFirstImageId);
  } else {
    // Only the rows stamped after the last frame changed; the stamps have moved with
    // the rows when the window scrolled.
    for (int r = 0; r < ScreenModel::Rows; ++r) {
      bool changed = model.rowVersion(r + 1) > version_;
      for (int y = r * 8; graphics && !changed && y < r * 8 + 8; ++y)
        changed = model.dotRowVersion(y) > version_;
      dirty[static_cast<std::size_t>(r)] = changed;
    }
    std::uint64_t n = model.scrolls() - scrolls_;
    if (n >= PictureRows)
      std::fill(dirty.begin(), dirty.end(), true);
    else
      scrolled = static_cast<int>(n);
    // A kitty image leaves the cursor's cell transparent: where the cursor was (the
    // row has moved with a scroll) and where it is now, the image is sent again.
    if (graphics && style_ == PictureStyle::Kitty &&
        (show != cursorShown_ || (show && (row != cursorRow_ || column != cursorColumn_)))) {
      auto mark = [&](int r) {
        if (r >= 0 && r < PictureRows) dirty[static_cast<std::size_t>(r)] = true;
      };
      if (cursorShown_) mark(cursorRow_ - scrolled);
      if (show) mark(row);
    }
  }
  if (!layout.fits) {
    // The notice is small and rare: composed whole.
    std::fill(target_.begin(), target_.end(), Cell{U' ', Plain});
    composeNotice(target_);
    emitCells(0, geometry_.rows, body);
  } else {
    const int cols = geometry_.columns;
    const int bh = layout.blockHeight;
    if (scrolled > 0 &&
        std::count(dirty.begin(), dirty.begin() + PictureRows, true) < PictureRows) {
      std::move(target_.begin() + static_cast<long>(scrolled * bh * cols),
                target_.begin() + static_cast<long>(PictureRows * bh * cols), target_.begin());
      emitScroll(layout, scrolled, body);
    }
    for (int r = 0; r < ScreenModel::Rows; ++r)
      if (dirty[static_cast<std::size_t>(r)]) composeRow(model, layout, r);
    if (graphics && style_ == PictureStyle::Sixel) emitSixel(model, layout, dirty, body);
    if (graphics && style_ == PictureStyle::Kitty)
      emitKitty(model, layout, dirty, show ? row : -1, column, body);
    for (int r = 0; r < ScreenModel::Rows; ++r)
      if (dirty[static_cast<std::size_t>(r)]) emitCells(r * bh, (r + 1) * bh, body);
  }
  if (layout.fits && (wasFull || progress_ != composedProgress_)) {
    composeProgress(layout);
    emitCells(layout.rows, layout.rows + 1, body);
  }
  emitTitle(body);

  std::string out;
  if (!body.empty() || show != cursorShown_ ||
      (show && (row != cursorRow_ || column != cursorColumn_))) {
    // Synchronized output: terminals that know it show the frame at once, whole.
    out = "\x1b[?2026h";
    if (cursorShown_ || wasFull) out += "\x1b[?25l";
    out += body;
    if (show) {
      cursorTo(out, row + 1, column + 1);
      out += "\x1b[?25h";
    }
    out += "\x1b[?2026l";
  }
  cursorShown_ = show;
  cursorRow_ = row;
  cursorColumn_ = column;
  full_ = false;
  version_ = model.version();
  scrolls_ = model.scrolls();
  mode_ = model.mode();
  return out;
}

std::string Renderer::clearAndLeaveSequence() const {
  std::string out = kittyShown_ ? KittyDeleteImages : "";
  return out + "\x1b[0m\x1b[r\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
}

std::string Renderer::leaveSequence(const ScreenModel& model) const {
  std::string out = kittyShown_ ? KittyDeleteImages : "";
  out += "\x1b[0m\x1b[r\x1b[?25h\x1b[?7h";
  ScreenLayout layout = layoutFor(model.mode(), style_, geometry_);
  if (!layout.fits) return out + "\x1b[H\x1b[2J";
  int last = layout.rows;
  if (model.mode() == ScreenMode::Text80) {
    last = 0;
    for (int r = ScreenModel::Rows; r >= 1 && last == 0; --r)
      if (model.rowText(r).find_first_not_of(' ') != std::string::npos) last = r;
  }
  if (last >= geometry_.rows) {
    cursorTo(out, geometry_.rows, 1);
    out += "\r\n";
  } else {
    cursorTo(out, last + 1, 1);
  }
  return out;
}

}  // namespace vivo
