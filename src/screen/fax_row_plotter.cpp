#include "screen/fax_row_plotter.h"

#include <algorithm>
#include <array>
#include <cstddef>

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
  const std::size_t ownColumns =
      std::min({bytes.size(), last, static_cast<std::size_t>(ScreenModel::DotWidth)});
  std::size_t i = 0;
  for (; i + 8 <= ownColumns; i += 8) {
    std::uint64_t group = 0;
    for (std::size_t j = 0; j < 8; ++j)
      group = group << 8 | (~static_cast<unsigned char>(bytes[i + j]) & 0xffu);
    group = transposed(group);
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
  }
  for (int r = 0; r < 8; ++r) {
    const auto& row = rows[static_cast<std::size_t>(r)];
    if (std::any_of(row.begin(), row.end(), [](std::uint8_t b) { return b != 0; }))
      display.setDots(bandTop_ + r, row.data());
  }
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
