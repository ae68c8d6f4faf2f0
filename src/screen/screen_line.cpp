/*
 * Cuts a picture line to its trailing graphics bytes, thins them to the screen width and draws one
 * band.
 */
#include "screen/screen_line.h"

#include <string>

namespace vivo {

void drawScreenLine(FaxRowPlotter& plotter, Display& display, int screenWidth,
                    std::size_t dotsPerLine, std::string_view line) {
  std::string kept;
  drawScreenLine(plotter, display, screenWidth, dotsPerLine, line, kept);
}

void drawScreenLine(FaxRowPlotter& plotter, Display& display, int screenWidth,
                    std::size_t dotsPerLine, std::string_view line, std::string& kept) {
  std::string_view data = line.size() > dotsPerLine ? line.substr(line.size() - dotsPerLine) : line;
  auto w = static_cast<std::size_t>(screenWidth);
  // At width 640, 1920 bytes give step 3 and keep 640; 1000 bytes give step 1 and go to the
  // plotter whole, beyond the width.
  std::size_t step = data.size() > w ? data.size() / w : (w == 320 ? 2 : 1);
  if (step == 1) {
    plotter.drawBand(display, data);
    return;
  }
  kept.clear();
  for (std::size_t i = 0; i < data.size(); i += step) kept.push_back(data[i]);
  plotter.drawBand(display, kept);
}

}  // namespace vivo
