/*
 * Thins the graphics bytes of a line to suit the screen and draws them with one plotter call.
 */
#include "receive/screen_line.h"

namespace vivo {

void drawScreenLine(RunState& run, std::string_view line) {
  std::size_t d = run.dotsPerLine();
  std::string_view data = line.size() > d ? line.substr(line.size() - d) : line;
  auto w = static_cast<std::size_t>(run.screenWidth);
  // Rounded down, so more bytes than the width can remain: 1810 at 640 give step 2 and 905 bytes.
  std::size_t step = data.size() > w ? data.size() / w : (w == 320 ? 2 : 1);
  if (step == 1) {
    run.plotter.call(run.display(), FaxRowPlotter::Draw, data);
    return;
  }
  Bytes kept;
  kept.reserve(data.size() / step + 1);
  for (std::size_t i = 0; i < data.size(); i += step) kept.push_back(data[i]);
  run.plotter.call(run.display(), FaxRowPlotter::Draw, kept);
}

}  // namespace vivo
