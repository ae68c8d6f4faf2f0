#include "screen/fax_row_plotter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace vivo {

void FaxRowPlotter::home() {
  dotRow_ = 7;
  bandTop_ = 0;
  dotColumn_ = 0;
}

void FaxRowPlotter::setWidth(std::uint16_t dots) {
  columnLimit_ = dots;
  home();
}

namespace {

// The 8 x 8 bit matrix of eight bytes turned over: row r of the result (its byte r from
// the top) holds bit 7 - r of each byte, the first byte in bit 7.
std::uint64_t transposed(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

}  // namespace

void FaxRowPlotter::drawBand(Display& display, std::string_view bytes) {
  if (bytes.empty()) return;
  // The band is gathered as its 8 dot rows, top first, a set bit a lit dot, and handed to
  // the display a row at a time. Bit k of byte i goes to dot row 7 - k of the band in
  // column i, and from the last column on every byte into that one.
  constexpr std::size_t RowBytes = ScreenModel::DotWidth / 8;
  std::array<std::array<std::uint8_t, RowBytes>, 8> rows{};
  const std::size_t last = columnLimit_ > 0 ? columnLimit_ - 1u : 0u;
  // Bytes up to the last column each light their own column, eight at a time.
  const std::size_t ownColumns =
      std::min({bytes.size(), last + 1, static_cast<std::size_t>(ScreenModel::DotWidth)});
  // Dot row r of the band gets a dot where `lit >> (56 - 8 * r)` has a bit in its low byte,
  // so that only those rows go to the display.
  std::uint64_t lit = 0;
  std::size_t i = 0;
  for (; i + 8 <= ownColumns; i += 8) {
    // The eight bytes with the first one on top, as one number.
    std::uint64_t group;
    std::memcpy(&group, bytes.data() + i, 8);
    if constexpr (std::endian::native == std::endian::little) group = __builtin_bswap64(group);
    group = transposed(~group);
    lit |= group;
    for (int r = 0; r < 8; ++r)
      rows[static_cast<std::size_t>(r)][i / 8] = static_cast<std::uint8_t>(group >> (56 - 8 * r));
  }
  for (; i < bytes.size(); ++i) {
    std::size_t column = std::min(i, last);
    if (column >= static_cast<std::size_t>(ScreenModel::DotWidth)) break;
    unsigned white = ~static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) & 0xffu;
    auto bit = static_cast<std::uint8_t>(0x80u >> (column % 8));
    for (int k = 0; k < 8; ++k)
      if (white & (1u << k)) rows[static_cast<std::size_t>(7 - k)][column / 8] |= bit;
    // Bit k of the byte is dot row 7 - k, whose byte of `lit` is byte k from the bottom.
    for (int k = 0; k < 8; ++k)
      if (white & (1u << k)) lit |= std::uint64_t{0xff} << (8 * k);
  }
  for (int r = 0; r < 8; ++r)
    if ((lit >> (56 - 8 * r)) & 0xffu)
      display.setDots(bandTop_ + r, rows[static_cast<std::size_t>(r)].data());
  if (bandTop_ < 182) {
    bandTop_ = static_cast<std::uint16_t>(bandTop_ + 8);
    dotRow_ = static_cast<std::uint16_t>(bandTop_ + 7);
    dotColumn_ = 0;
  } else {
    dotColumn_ = 0;
    bandTop_ = 182;
    dotRow_ = 189;
    display.scrollPictureWindow();
  }
}

}  // namespace vivo
