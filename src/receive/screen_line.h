#pragma once

#include <string_view>

#include "shell/run_state.h"

namespace vivo {

// Draws one picture line as the next band: the graphics bytes behind the line marker
// (the last dotsPerLine bytes) fitted to the screen width and handed to the plotter.
// Wider lines keep every N-th byte from the first, N the whole part of dotsPerLine /
// width; otherwise at 320 dots every second byte is kept, at 640 all of them.
void drawScreenLine(RunState& run, std::string_view line);

}  // namespace vivo
