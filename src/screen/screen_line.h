#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "screen/fax_row_plotter.h"

namespace vivo {

// Draws one picture line as the next band: the graphics bytes behind the line marker
// (the last `dotsPerLine` bytes) fitted to `screenWidth` and handed to the plotter.
// Wider lines keep every N-th byte from the first, N the whole part of dotsPerLine /
// width; otherwise at 320 dots every second byte is kept, at 640 all of them.
void drawScreenLine(FaxRowPlotter& plotter, Display& display, int screenWidth,
                    std::size_t dotsPerLine, std::string_view line);
// The same with the kept bytes gathered in `kept`, whose room is used again line by line.
void drawScreenLine(FaxRowPlotter& plotter, Display& display, int screenWidth,
                    std::size_t dotsPerLine, std::string_view line, std::string& kept);

}  // namespace vivo
