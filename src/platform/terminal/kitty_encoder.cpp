#include "platform/terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "platform/terminal/dot_sampling.h"

namespace vivo {

namespace {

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

}  // namespace

std::vector<std::string> kittyStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight) {
  return imageStrips(dots, width, height, stripHeight,
                     [&](const auto& part, int h) { return encodeKitty(part, width, h, 0); });
}

std::string kittyImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height, int imageId, const std::vector<bool>& clearCells) {
  auto white = sampleWhite(model, firstDotRow, endDotRow, width, height, Scaling::NearestUp);
  std::vector<bool> clear;
  if (std::find(clearCells.begin(), clearCells.end(), true) != clearCells.end()) {
    clear.resize(static_cast<std::size_t>(width));
    const auto cells = static_cast<int>(clearCells.size());
    for (int x = 0; x < width; ++x)
      clear[static_cast<std::size_t>(x)] = clearCells[static_cast<std::size_t>(x * cells / width)];
  }
  return encodeKitty(white, width, height, imageId, clear);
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
