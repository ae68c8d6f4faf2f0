#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vivo {

// The dots of a picture as a 1-bit greyscale PNG stores them: rows of stride() bytes,
// bit 7 of a byte the leftmost dot, a 1 bit white paper and a 0 bit a dark mark. The
// bits of a row's last byte beyond the width mean nothing.
struct PictureImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;
  std::size_t stride() const { return (static_cast<std::size_t>(width) + 7) / 8; }
  bool dark(int x, int y) const {
    return (rows[static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) / 8] &
            (0x80 >> (x % 8))) == 0;
  }
};

}  // namespace vivo
