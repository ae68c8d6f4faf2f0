#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// Draws picture lines as 8-dot bands on the graphics screen, band under band, scrolling
// the picture window (text rows 1..24) once it is full. Keeps its position between calls
// for the whole run; only its own modes move it back to the top left corner.
class FaxRowPlotter {
 public:
  static constexpr std::int16_t Draw = 0;
  static constexpr std::int16_t Home = 1;
  static constexpr std::int16_t Narrow = 2;
  static constexpr std::int16_t Wide = 3;

  // An empty string does nothing in any mode. Mode 1 homes, 2 sets a 320-dot width and
  // homes, 3 sets a 640-dot width and homes; every other mode draws `bytes` as one band:
  // byte by byte from the left, bit 7 the top dot, a 0 bit lighting its dot, the tail of
  // a string wider than the screen piling into the last column.
  void call(Display& display, std::int16_t mode, std::string_view bytes);

  std::uint16_t bandTop() const { return bandTop_; }
  std::uint16_t dotRow() const { return dotRow_; }
  std::uint16_t dotColumn() const { return dotColumn_; }
  std::uint16_t columnLimit() const { return columnLimit_; }

 private:
  void home();
  std::uint16_t bandTop_ = 0;
  std::uint16_t dotRow_ = 7;
  std::uint16_t dotColumn_ = 0;
  std::uint16_t columnLimit_ = 0;
};

}  // namespace vivo
