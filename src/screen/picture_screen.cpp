/*
 * Passes each picture line to drawScreenLine with the plotter, width and reusable buffer kept
 * here.
 */
#include "screen/picture_screen.h"

#include "screen/screen_line.h"

namespace vivo {

void PictureScreen::drawLine(Display& display, std::size_t dotsPerLine, std::string_view line) {
  drawScreenLine(plotter_, display, width_, dotsPerLine, line, kept_);
}

}  // namespace vivo
