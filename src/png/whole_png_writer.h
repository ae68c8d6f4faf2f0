#pragma once

// A whole PNG made in one call from its packed rows, for small images made many times a
// second: the terminal's kitty images, a text row of the picture window each. For such an
// image libpng's own set-up costs as much as the packing: it allocates and clears a deflate
// stream for every image and filters each row a byte at a time. This writer keeps one
// deflate stream from image to image (reset between them), filters the rows itself and hands
// deflate the whole image at once. The bytes are those PngRowWriter makes of the same rows
// with the same settings: the same chunks in the same order, the same IDAT pieces and the
// same deflate stream, libpng's smaller window for a small image included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "png/png_writer.h"

struct z_stream_s;

namespace vivo {

class WholePngWriter {
 public:
  // `compression` with the row filter None or Up (std::invalid_argument otherwise) and a
  // level from 1 to 9: deflate's stored blocks (level 0) fall where its input does, which
  // this writer cannot match with libpng's row at a time.
  explicit WholePngWriter(const PngCompression& compression);
  ~WholePngWriter();
  WholePngWriter(const WholePngWriter&) = delete;
  WholePngWriter& operator=(const WholePngWriter&) = delete;

  // Appends to `png` the PNG of `header` whose header.height rows, each packed as the header
  // says (header.bitDepth bits a pixel, the leftmost in the highest bits; the bits past the
  // width are written as they are, and readers pass over them), start at `rows`, `stride`
  // bytes apart; a row that is the same as the one above it may be the same memory (stride 0
  // repeats one row). Throws std::invalid_argument for a header libpng would refuse, for one
  // with texts (this writer writes no tEXt chunk) and for more than 4 GB of rows,
  // std::bad_alloc when memory runs out and std::runtime_error when deflate fails
  // otherwise; `png` then holds what it held before.
  void write(const PngHeader& header, const std::uint8_t* rows, std::size_t stride,
             std::string& png);

 private:
  void useWindow(int windowBits);

  PngCompression compression_;
  z_stream_s* stream_ = nullptr;
  int streamWindowBits_ = 0;
  // The filtered rows, each after its filter byte, kept from image to image.
  std::vector<std::uint8_t> filtered_;
  std::string deflated_;
};

}  // namespace vivo
