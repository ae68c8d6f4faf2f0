// The simulator's PBM reader: any bytes as a picture file.
//
// What must hold: a picture is read whole or refused with a reason (std::runtime_error);
// a picture read has a positive size that its data can hold, and fitting it to a line
// keeps the line's width.

#include <cstdint>
#include <stdexcept>

#include "fuzz_support.h"
#include "sim/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vivo::sim::Bitmap picture;
  try {
    picture = vivo::sim::parsePbm(bytes);
  } catch (const std::runtime_error&) {
    return 0;
  }
  FUZZ_CHECK(picture.width() > 0 && picture.height() > 0);
  // Every dot takes at least one bit of the data (raw) or one byte (plain).
  FUZZ_CHECK(static_cast<std::uint64_t>(picture.width()) * picture.height() <= 8 * size);
  if (static_cast<std::uint64_t>(picture.width()) * picture.height() <= 1u << 16) {
    vivo::sim::Bitmap fitted = vivo::sim::fitToWidth(picture, 64);
    FUZZ_CHECK(fitted.width() == 64);
    FUZZ_CHECK(fitted.lineBytes(0).size() == 64);
  }
  return 0;
}
