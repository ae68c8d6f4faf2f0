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
  // Back to the top left corner: the first band at the top, its first column.
  void home();
  // The screen width in dots (320 or 640) and then home().
  void setWidth(std::uint16_t dots);
  // Draws `bytes` as one band, byte by byte from the left, bit 7 the top dot, a 0 bit
  // lighting its dot, the tail of a string wider than the screen piling into the last
  // column; then moves to the next band, scrolling once the window is full. An empty
  // string draws nothing and does not move.
  void drawBand(Display& display, std::string_view bytes);

  std::uint16_t bandTop() const { return bandTop_; }
  std::uint16_t dotRow() const { return dotRow_; }
  std::uint16_t dotColumn() const { return dotColumn_; }
  std::uint16_t columnLimit() const { return columnLimit_; }

 private:
  std::uint16_t bandTop_ = 0;
  std::uint16_t dotRow_ = 7;
  std::uint16_t dotColumn_ = 0;
  std::uint16_t columnLimit_ = 0;
};

}  // namespace vivo
