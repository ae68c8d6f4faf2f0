#include "png/whole_png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>

namespace vivo {

namespace {

void appendUint32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// One chunk: its length, type, data and the CRC of type and data.
void appendChunk(std::string& out, const char (&type)[5], const void* data, std::size_t size) {
  appendUint32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.append(type, 4);
  out.append(static_cast<const char*>(data), size);
  const auto* typeAndData = reinterpret_cast<const Bytef*>(out.data() + at);
  appendUint32(out, static_cast<std::uint32_t>(crc32_z(0, typeAndData, size + 4)));
}

// libpng's deflate window for an image of `dataSize` filtered bytes: the window asked for,
// halved while half of it still holds the whole image and deflate's 262 bytes of lookahead.
int imageWindowBits(int windowBits, std::size_t dataSize) {
  if (dataSize <= 16384) {
    unsigned half = 1u << (windowBits - 1);
    while (dataSize + 262 <= half) {
      half >>= 1;
      --windowBits;
    }
  }
  return windowBits;
}

// libpng rewrites the zlib header of a small image to name the smallest window that holds
// all of it, which a reader may allocate instead of deflate's.
void shrinkZlibHeader(std::uint8_t* data, std::size_t dataSize) {
  if (dataSize > 16384) return;
  unsigned cmf = data[0];
  if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) return;
  unsigned cinfo = cmf >> 4;
  unsigned half = 1u << (cinfo + 7);
  if (dataSize > half) return;
  do {
    half >>= 1;
    --cinfo;
  } while (cinfo > 0 && dataSize <= half);
  cmf = (cmf & 0x0f) | (cinfo << 4);
  data[0] = static_cast<std::uint8_t>(cmf);
  unsigned flags = data[1] & 0xe0u;
  flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
  data[1] = static_cast<std::uint8_t>(flags);
}

}  // namespace

WholePngWriter::WholePngWriter(const PngCompression& compression) : compression_(compression) {
  if (compression.filter == PngRowFilter::Adaptive)
    throw std::invalid_argument("a whole PNG is filtered with None or Up, not adaptively");
  if (compression.level < 1 || compression.level > 9)
    throw std::invalid_argument("a whole PNG is deflated at a level from 1 to 9");
  if (compression.memLevel < 1 || compression.memLevel > 9)
    throw std::invalid_argument("deflate's memLevel is 1 to 9");
  // libpng's own bounds on the window: at least 512 bytes, at most 32 KB.
  compression_.windowBits = std::clamp(compression.windowBits, 9, 15);
  if (compression_.idatBytes < 6) compression_.idatBytes = 8192;
}

WholePngWriter::~WholePngWriter() {
  if (stream_) {
    deflateEnd(stream_);
    delete stream_;
  }
}

void WholePngWriter::useWindow(int windowBits) {
  if (stream_ && streamWindowBits_ == windowBits) {
    if (deflateReset(stream_) == Z_OK) return;
    streamWindowBits_ = 0;
    throw std::runtime_error("deflate cannot start again");
  }
  if (!stream_) {
    stream_ = new z_stream{};
  } else {
    deflateEnd(stream_);
    *stream_ = z_stream{};
  }
  streamWindowBits_ = 0;
  const int result = deflateInit2(stream_, compression_.level, Z_DEFLATED, windowBits,
                                  compression_.memLevel, zlibStrategy(compression_.strategy));
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK) throw std::runtime_error("deflate cannot start");
  streamWindowBits_ = windowBits;
}

void WholePngWriter::write(const PngHeader& header, const std::uint8_t* rows, std::size_t stride,
                           std::string& png) {
  const int depth = header.bitDepth;
  if (header.width <= 0 || header.height <= 0)
    throw std::invalid_argument("a PNG has at least one pixel");
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
    throw std::invalid_argument("a PNG here has 1, 2, 4 or 8 bits a pixel");
  if (header.palette.size() > (std::size_t{1} << depth))
    throw std::invalid_argument("the palette has more colours than the pixels can name");
  if (!header.texts.empty()) throw std::invalid_argument("a whole PNG carries no text chunks");
  const auto height = static_cast<std::size_t>(header.height);
  const std::size_t rowBytes = (static_cast<std::size_t>(header.width) * depth + 7) / 8;
  // libpng's measure of the image (its filtered rows), also where it is too large to say.
  const std::size_t dataSize =
      rowBytes < 32768 && height < 32768 ? (rowBytes + 1) * height : 0xffffffffu;

  // One call of deflate takes at most 4 GB.
  if ((rowBytes + 1) * height > std::numeric_limits<uInt>::max())
    throw std::invalid_argument("a whole PNG holds at most 4 GB of rows");
  // The rows as PNG filters them: a filter byte, then each row as it is or as its
  // difference from the row above (the first row's is a row of zeros).
  filtered_.resize((rowBytes + 1) * height);
  // Like libpng, an image of one row has no row above to take differences from.
  const std::uint8_t filterType = compression_.filter == PngRowFilter::Up && height > 1 ? 2 : 0;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* out = &filtered_[y * (rowBytes + 1)];
    const std::uint8_t* in = rows + y * stride;
    *out++ = filterType;
    if (filterType == 0 || y == 0) {
      std::copy_n(in, rowBytes, out);
    } else {
      const std::uint8_t* above = in - stride;
      for (std::size_t i = 0; i < rowBytes; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] - above[i]);
    }
  }

  useWindow(imageWindowBits(compression_.windowBits, dataSize));
  deflated_.resize(deflateBound(stream_, static_cast<uLong>(filtered_.size())));
  stream_->next_in = filtered_.data();
  stream_->avail_in = static_cast<uInt>(filtered_.size());
  stream_->next_out = reinterpret_cast<Bytef*>(deflated_.data());
  stream_->avail_out = static_cast<uInt>(deflated_.size());
  const int result = deflate(stream_, Z_FINISH);
  if (result != Z_STREAM_END) {
    // The stream is in no state to go on: the next image sets up a new one.
    streamWindowBits_ = 0;
    throw std::runtime_error("deflate cannot pack a PNG's rows");
  }
  const std::size_t deflatedSize = deflated_.size() - stream_->avail_out;
  shrinkZlibHeader(reinterpret_cast<std::uint8_t*>(deflated_.data()), dataSize);

  const std::size_t start = png.size();
  try {
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    png.append(Signature, 8);
    std::array<std::uint8_t, 13> ihdr{};
    const auto w = static_cast<std::uint32_t>(header.width);
    const auto h = static_cast<std::uint32_t>(header.height);
    for (int i = 0; i < 4; ++i) {
      ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
      ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    ihdr[8] = static_cast<std::uint8_t>(depth);
    ihdr[9] = header.palette.empty() ? 0 : 3;  // gray levels, or palette indexes
    appendChunk(png, "IHDR", ihdr.data(), ihdr.size());
    if (!header.palette.empty()) {
      std::array<std::uint8_t, 3 * 256> colours{};
      std::array<std::uint8_t, 256> alpha{};
      std::size_t translucent = 0;
      for (std::size_t i = 0; i < header.palette.size(); ++i) {
        const PngColour& c = header.palette[i];
        colours[3 * i] = c.red;
        colours[3 * i + 1] = c.green;
        colours[3 * i + 2] = c.blue;
        alpha[i] = c.alpha;
        if (c.alpha != 255) translucent = i + 1;
      }
      appendChunk(png, "PLTE", colours.data(), 3 * header.palette.size());
      if (translucent > 0) appendChunk(png, "tRNS", alpha.data(), translucent);
    }
    if (header.xPerMetre > 0 && header.yPerMetre > 0) {
      std::array<std::uint8_t, 9> phys{};
      for (int i = 0; i < 4; ++i) {
        phys[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(header.xPerMetre >> (24 - 8 * i));
        phys[static_cast<std::size_t>(4 + i)] =
            static_cast<std::uint8_t>(header.yPerMetre >> (24 - 8 * i));
      }
      phys[8] = 1;  // the unit is the metre
      appendChunk(png, "pHYs", phys.data(), phys.size());
    }
    // IDAT chunks as libpng fills its buffer: whole buffers, then what is left.
    for (std::size_t at = 0; at < deflatedSize; at += compression_.idatBytes)
      appendChunk(png, "IDAT", deflated_.data() + at,
                  std::min(compression_.idatBytes, deflatedSize - at));
    appendChunk(png, "IEND", "", 0);
  } catch (...) {
    png.resize(start);
    throw;
  }
}

}  // namespace vivo
