#include "png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace vivo {

int zlibStrategy(PngStrategy strategy) {
  switch (strategy) {
    case PngStrategy::Filtered:
      return Z_FILTERED;
    case PngStrategy::HuffmanOnly:
      return Z_HUFFMAN_ONLY;
    case PngStrategy::RunLengths:
      return Z_RLE;
    case PngStrategy::Default:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

namespace {

int libpngFilters(PngRowFilter filter) {
  switch (filter) {
    case PngRowFilter::Up:
      return PNG_FILTER_UP;
    case PngRowFilter::Adaptive:
      return PNG_ALL_FILTERS;
    case PngRowFilter::None:
      break;
  }
  return PNG_FILTER_NONE;
}

}  // namespace

PngCompression chartCompression() {
  PngCompression c;
  c.level = 9;
  c.windowBits = 10;
  c.memLevel = 8;
  c.strategy = PngStrategy::Filtered;
  c.filter = PngRowFilter::None;
  c.idatBytes = std::size_t{1} << 18;
  return c;
}

PngRowWriter::PngRowWriter(PngOutput& out) : out_(out) {}

PngRowWriter::~PngRowWriter() {
  if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

bool PngRowWriter::begin(const PngHeader& header, const PngCompression& compression) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, quietError, ignoreWarning);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (!info_) {
    // Neither can fail but for memory.
    outOfMemory_ = true;
    return false;
  }
  textChunks_.assign(header.texts.size(), png_text{});
  for (std::size_t i = 0; i < header.texts.size(); ++i) {
    const PngText& text = header.texts[i];
    png_text& c = textChunks_[i];
    c.compression = PNG_TEXT_COMPRESSION_NONE;
    c.key = const_cast<char*>(text.key.c_str());
    c.text = const_cast<char*>(text.text.c_str());
    c.text_length = text.text.size();
  }
  return writeInfo(header, compression);
}

bool PngRowWriter::writeInfo(const PngHeader& header, const PngCompression& compression) {
  // Room for the palette and its alpha values, with nothing that needs a destructor.
  png_color colours[256];
  png_byte alpha[256];
  if (setjmp(png_jmpbuf(png_))) return false;
  png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
  png_set_write_fn(png_, this, append, flushNothing);
  png_set_compression_level(png_, compression.level);
  png_set_compression_window_bits(png_, compression.windowBits);
  png_set_compression_mem_level(png_, compression.memLevel);
  png_set_compression_strategy(png_, zlibStrategy(compression.strategy));
  png_set_filter(png_, PNG_FILTER_TYPE_BASE, libpngFilters(compression.filter));
  png_set_compression_buffer_size(png_, compression.idatBytes);
  const bool palette = !header.palette.empty();
  png_set_IHDR(png_, info_, static_cast<png_uint_32>(header.width),
               static_cast<png_uint_32>(header.height), header.bitDepth,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    const int n = std::min(static_cast<int>(header.palette.size()), 256);
    int translucent = 0;
    for (int i = 0; i < n; ++i) {
      const PngColour& c = header.palette[static_cast<std::size_t>(i)];
      colours[i] = {c.red, c.green, c.blue};
      alpha[i] = c.alpha;
      if (c.alpha != 255) translucent = i + 1;
    }
    png_set_PLTE(png_, info_, colours, n);
    if (translucent > 0) png_set_tRNS(png_, info_, alpha, translucent, nullptr);
  }
  if (header.xPerMetre > 0 && header.yPerMetre > 0)
    png_set_pHYs(png_, info_, header.xPerMetre, header.yPerMetre, PNG_RESOLUTION_METER);
  if (!textChunks_.empty())
    png_set_text(png_, info_, textChunks_.data(), static_cast<int>(textChunks_.size()));
  png_write_info(png_, info_);
  return true;
}

bool PngRowWriter::writeRow(const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_write_row(png_, row);
  return true;
}

bool PngRowWriter::finish() {
  if (!writeEnd()) return false;
  flush();
  return true;
}

void PngRowWriter::rethrow() {
  if (outputFailure_) std::rethrow_exception(outputFailure_);
  if (outOfMemory_) throw std::bad_alloc();
}

bool PngRowWriter::writeEnd() {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_write_end(png_, info_);
  return true;
}

void PngRowWriter::flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_);
  buffer_.clear();
}

// libpng's errors jump back without a word on the standard error: the caller says what
// failed. Memory that ran out is told apart, to be reported as such.
void PngRowWriter::quietError(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngRowWriter*>(png_get_error_ptr(png));
  std::string_view text = message ? message : "";
  if (self && (text.find("memory") != std::string_view::npos ||
               text.find("Memory") != std::string_view::npos))
    self->outOfMemory_ = true;
  png_longjmp(png, 1);
}

// Quiet warnings: the caller learns of a failure from the result.
void PngRowWriter::ignoreWarning(png_structp, png_const_charp) {}

// Every piece goes to `out` when the buffer is full and the rest at the end.
void PngRowWriter::flushNothing(png_structp) {}

// libpng's output: kept in the buffer, handed to `out` when it is full. A failure of `out`
// (or of memory) is kept, and libpng is told after the handler has ended.
void PngRowWriter::append(png_structp png, png_bytep data, std::size_t length) {
  auto* self = static_cast<PngRowWriter*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    self->buffer_.append(reinterpret_cast<const char*>(data), length);
    if (self->buffer_.size() >= BufferLimit) self->flush();
  } catch (...) {
    self->outputFailure_ = std::current_exception();
    failed = true;
  }
  if (failed) png_error(png, "the output failed");
}

}  // namespace vivo
