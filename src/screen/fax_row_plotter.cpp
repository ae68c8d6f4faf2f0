#include "screen/fax_row_plotter.h"

namespace vivo {

void FaxRowPlotter::home() {
  dotRow_ = 7;
  bandTop_ = 0;
  dotColumn_ = 0;
}

void FaxRowPlotter::call(Display& display, std::int16_t mode, std::string_view bytes) {
  if (bytes.empty()) return;
  switch (mode) {
    case Home:
      home();
      return;
    case Narrow:
      columnLimit_ = 320;
      home();
      return;
    case Wide:
      columnLimit_ = 640;
      home();
      return;
    default:
      break;
  }
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) {
      if ((byte & (1u << bit)) == 0) display.setDot(dotColumn_, dotRow_);
      if (bit < 7) --dotRow_;
    }
    dotRow_ = static_cast<std::uint16_t>(bandTop_ + 7);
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
