#include "screen/fax_row_plotter.h"

#include <bit>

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

void FaxRowPlotter::drawBand(Display& display, std::string_view bytes) {
  if (bytes.empty()) return;
  const int bottom = bandTop_ + 7;
  for (char ch : bytes) {
    // Bit k goes to dot row bottom - k, bit 0 first; only the 0 bits light a dot, so
    // only they are visited (lowest first, the order the bits are taken in).
    unsigned white = ~static_cast<unsigned>(static_cast<unsigned char>(ch)) & 0xffu;
    for (; white != 0; white &= white - 1)
      display.setDot(dotColumn_, bottom - std::countr_zero(white));
    dotRow_ = static_cast<std::uint16_t>(bottom);
    if (static_cast<unsigned>(dotColumn_) + 1u < columnLimit_) ++dotColumn_;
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
