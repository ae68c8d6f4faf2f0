#include "platform/terminal/kitty_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "platform/terminal/dot_sampling.h"
#include "png/png_writer.h"
#include "png/whole_png_writer.h"

namespace vivo {

namespace {

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `size` bytes as base64, written at `out`, which has room for (size + 2) / 3 * 4 digits.
void writeBase64(char* out, const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
    *out++ = Base64Digits[(v >> 18) & 63];
    *out++ = Base64Digits[(v >> 12) & 63];
    *out++ = Base64Digits[(v >> 6) & 63];
    *out++ = Base64Digits[v & 63];
  }
  if (i < size) {
    unsigned v = unsigned{data[i]} << 16;
    if (i + 1 < size) v |= unsigned{data[i + 1]} << 8;
    *out++ = Base64Digits[(v >> 18) & 63];
    *out++ = Base64Digits[(v >> 12) & 63];
    *out++ = i + 1 < size ? Base64Digits[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
}

// The palette of an image with transparent cells: the transparent entry first, so that the
// tRNS chunk holds one byte.
enum StripColour : std::uint8_t { Clear = 0, Dark = 1, Paper = 2 };

// How a strip is packed. A strip is a text row of a few dozen pixel rows, most of them
// repeating the one above (each dot row is enlarged to two or three) and the rest close to
// it: as differences from the row above (the Up filter) they are nearly all zero bytes,
// which run lengths pack as well as a full search, in less time. A small match table
// keeps what deflate sets up for every strip small. bench/kitty_strip_bench measures the
// choices; on a row of 800 x 20 pixels of the weather chart, for instance, this one gave
// 332 bytes in 35 us, deflate's quickest level 370 bytes in 41 us, its default level 293
// bytes in 74 us, and the rows stored without packing 2,088 bytes.
PngCompression stripCompression() {
  PngCompression c;
  c.level = 6;
  c.windowBits = 15;
  c.memLevel = 4;
  c.strategy = PngStrategy::RunLengths;
  c.filter = PngRowFilter::Up;
  c.idatBytes = 8192;
  return c;
}

// One row of the raster (one byte a pixel, 0 or 1 white) packed as the PNG holds it: eight
// pixels a byte, the leftmost in the highest bit, or with `colours` (a palette index a
// column: Clear, or Dark to be made Paper where the pixel is white) four pixels a byte.
void packRow(const std::uint8_t* white, int width, const std::vector<std::uint8_t>& colours,
             std::uint8_t* row) {
  const auto w = static_cast<std::size_t>(width);
  if (colours.empty()) {
    std::size_t x = 0;
    // Eight pixels of 0 or 1 read as one word: the multiplication adds each byte's bit
    // into the top byte at its place, the first pixel highest, without carries.
    if constexpr (std::endian::native == std::endian::little) {
      for (; x + 8 <= w; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, white + x, 8);
        row[x / 8] = static_cast<std::uint8_t>((eight * 0x8040201008040201ull) >> 56);
      }
    }
    for (; x + 8 <= w; x += 8) {
      const std::uint8_t* p = white + x;
      row[x / 8] = static_cast<std::uint8_t>(p[0] << 7 | p[1] << 6 | p[2] << 5 | p[3] << 4 |
                                             p[4] << 3 | p[5] << 2 | p[6] << 1 | p[7]);
    }
    if (x < w) {
      unsigned byte = 0;
      for (std::size_t i = x; i < w; ++i) byte |= unsigned{white[i]} << (7 - (i - x));
      row[x / 8] = static_cast<std::uint8_t>(byte);
    }
    return;
  }
  // A clear column stays Clear; any other is Dark, plus one where the pixel is white.
  auto colour = [&](std::size_t x) -> unsigned {
    return colours[x] == Clear ? Clear : Dark + white[x];
  };
  std::size_t x = 0;
  for (; x + 4 <= w; x += 4)
    row[x / 4] = static_cast<std::uint8_t>(colour(x) << 6 | colour(x + 1) << 4 |
                                           colour(x + 2) << 2 | colour(x + 3));
  if (x < w) {
    unsigned byte = 0;
    for (std::size_t i = x; i < w; ++i) byte |= colour(i) << (6 - 2 * (i - x));
    row[x / 4] = static_cast<std::uint8_t>(byte);
  }
}

// The raster `white` (one byte a pixel, 1 white) as PNG: 1-bit gray, or with `clear` (one
// flag a pixel column) a 2-bit palette of black, white and a transparent colour for the
// flagged columns.
std::string stripPng(const std::vector<std::uint8_t>& white, int width, int height,
                     const std::vector<bool>& clear) {
  PngHeader header;
  header.width = width;
  header.height = height;
  std::vector<std::uint8_t> colours;
  if (!clear.empty()) {
    header.bitDepth = 2;
    header.palette = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    colours.resize(static_cast<std::size_t>(width));
    for (std::size_t x = 0; x < colours.size(); ++x) colours[x] = clear[x] ? Clear : Dark;
  }
  const int perByte = 8 / header.bitDepth;
  const auto stride = static_cast<std::size_t>((width + perByte - 1) / perByte);
  // A frame makes several strips: the packed rows and the deflate stream are kept from one
  // to the next.
  thread_local std::vector<std::uint8_t> rows;
  thread_local WholePngWriter writer(stripCompression());
  rows.resize(stride * static_cast<std::size_t>(height));
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = &white[static_cast<std::size_t>(y) * w];
    std::vector<std::uint8_t>::iterator row = rows.begin() + static_cast<long>(y * stride);
    // An enlarged dot row comes several times over: it is packed once.
    if (y > 0 && std::memcmp(in, in - w, w) == 0)
      std::copy_n(row - static_cast<long>(stride), stride, row);
    else
      packRow(in, width, colours, &*row);
  }
  std::string png;
  writer.write(header, rows.data(), stride, png);
  return png;
}

// `clear`, when not empty, holds one flag a pixel column: the pixels of a flagged column
// are transparent. `yOffset` places the image that many pixels down in the cursor's cell,
// `layer` is its z index (0: above the text, below the images of higher layers).
std::string encodeKitty(const std::vector<std::uint8_t>& white, int width, int height, int imageId,
                        const std::vector<bool>& clear = {}, int yOffset = 0, int layer = 0) {
  // A PNG of one or two bits a pixel: kitty takes 24-bit and 32-bit pixels or PNG, and
  // PNG is the one that holds a dot in less than three bytes.
  const std::string png = stripPng(white, width, height, clear);
  std::string out = "\x1b_Ga=T,f=100";
  // Without an id the terminal keeps the image as one of its own (the viewer's strips).
  if (imageId > 0) {
    out += ",i=";
    appendNumber(out, imageId);
    out += ",p=1";
  }
  if (yOffset > 0) {
    out += ",Y=";
    appendNumber(out, yOffset);
  }
  if (layer > 0) {
    out += ",z=";
    appendNumber(out, layer);
  }
  // No z key: the image lies above the text (z 0). Text goes into the cells an image
  // leaves transparent. Images under the text (z below 0) make kitty draw the text in
  // passes of its own, which some renderers (kitty 0.26 with software OpenGL) leave
  // uncleared, so that new text lands on top of the old.
  out += ",C=1,q=2";
  // Chunks of at most 4096 base64 digits (3072 bytes), as the protocol asks; the first one
  // carries the keys.
  constexpr std::size_t ChunkBytes = 3072;
  const auto* data = reinterpret_cast<const unsigned char*>(png.data());
  const std::size_t chunks = (png.size() + ChunkBytes - 1) / ChunkBytes;
  out.reserve(out.size() + (png.size() + 2) / 3 * 4 + chunks * 16);
  for (std::size_t pos = 0; pos < png.size(); pos += ChunkBytes) {
    const std::size_t n = std::min(ChunkBytes, png.size() - pos);
    const bool more = pos + n < png.size();
    if (pos > 0) out += "\x1b_Gq=2";
    if (more || pos > 0) out += more ? ",m=1" : ",m=0";
    out += ';';
    const std::size_t at = out.size();
    out.resize(at + (n + 2) / 3 * 4);
    writeBase64(&out[at], data + pos, n);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace

std::vector<std::string> kittyStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight) {
  return imageStrips(dots, width, height, stripHeight,
                     [&](const auto& part, int h) { return encodeKitty(part, width, h, 0); });
}

std::string kittyImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height, int imageId, const std::vector<bool>& clearCells) {
  // The raster is kept for the next image: a frame then neither allocates nor clears it.
  thread_local std::vector<std::uint8_t> white;
  sampleWhite(model, firstDotRow, endDotRow, width, height, Scaling::NearestUp, white);
  std::vector<bool> clear;
  if (std::find(clearCells.begin(), clearCells.end(), true) != clearCells.end()) {
    clear.resize(static_cast<std::size_t>(width));
    const auto cells = static_cast<int>(clearCells.size());
    for (int x = 0; x < width; ++x)
      clear[static_cast<std::size_t>(x)] = clearCells[static_cast<std::size_t>(x * cells / width)];
  }
  return encodeKitty(white, width, height, imageId, clear);
}

std::string kittyOverviewPiece(const std::vector<std::uint8_t>& white, int width, int height,
                               int imageId, int yOffset, int layer) {
  return encodeKitty(white, width, height, imageId, {}, yOffset, layer);
}

void KittyEncoder::composeRow(const ScreenModel&, const ScreenLayout& layout, int r,
                              CellRows target) const {
  // The images lie over blank cells, clear where the text stands (emitImages).
  for (int y = r * layout.blockHeight; y < (r + 1) * layout.blockHeight; ++y)
    for (int x = 0; x < layout.columns; ++x) target.at(y, x) = {U' ', ScreenCell};
}

void KittyEncoder::emitImages(PictureFrame& f) {
  const int ch = f.geometry.cellHeight;
  const int width = f.layout.columns * f.geometry.cellWidth;
  // One image a text row, each under its own id: a changed row replaces its image in
  // place, and a scroll of the window moves the images with the terminal's lines. The
  // images lie above the text: the cells that hold text, and the cursor's, are left
  // transparent, so that the text and the cursor show there.
  std::vector<bool> clear(static_cast<std::size_t>(f.layout.columns));
  for (int r = 0; r < PictureTextRows; ++r) {
    if (!f.dirty[static_cast<std::size_t>(r)]) continue;
    for (int x = 0; x < f.layout.columns; ++x)
      clear[static_cast<std::size_t>(x)] =
          f.target.at(r, x).ch != U' ' || (r == f.cursorRow && x == f.cursorColumn);
    cursorTo(f.out, r + 1, 1);
    f.out +=
        kittyImage(f.model, r * 8, r * 8 + 8, width, ch, ids_[static_cast<std::size_t>(r)], clear);
  }
}

void KittyEncoder::emitArea(PictureArea& a) {
  for (int y = a.row; y < a.row + a.rows; ++y)
    for (int x = a.column; x < a.column + a.columns; ++x) a.target.at(y, x) = {U' ', ScreenCell};
  cursorTo(a.out, a.row + 1, a.column + 1);
  a.out += encodeKitty(a.white, a.width, a.height, a.imageId);
}

void KittyEncoder::eraseAreaImage(int imageId, std::string& out) {
  out += "\x1b_Ga=d,d=I,i=";
  appendNumber(out, imageId);
  out += ",q=2\x1b\\";
}

void KittyEncoder::screenCleared() {
  ids_.resize(PictureTextRows);
  std::iota(ids_.begin(), ids_.end(), FirstImageId);
}

void KittyEncoder::windowScrolled(int rows) {
  // The image of a row that left the window at the top serves the new row at the bottom.
  std::rotate(ids_.begin(), ids_.begin() + rows, ids_.end());
}

}  // namespace vivo
