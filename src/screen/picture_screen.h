#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "screen/fax_row_plotter.h"

namespace vivo {

// The picture on the graphics screen: the plotter and the width in dots (320 or 640) that
// picture lines are fitted to. The width also decides whether the status bar is shown (not
// on the 320-dot screen). Only the reception (its start, the live screen keys, the main
// menu's reset) and the saved-picture display move it.
class PictureScreen {
 public:
  int width() const { return width_; }
  const FaxRowPlotter& plotter() const { return plotter_; }

  // A screen of `dots` width: lines are fitted to it and the plotter starts again at the
  // top left corner.
  void setWidth(int dots) {
    plotter_.setWidth(static_cast<std::uint16_t>(dots));
    width_ = dots;
  }
  // The width lines are fitted to back to 640 dots; the plotter stays where it is until
  // the next picture places it.
  void resetWidth() { width_ = 640; }
  // The picture goes on from the top left corner.
  void home() { plotter_.home(); }
  // Draws one picture line as the next band (see drawScreenLine).
  void drawLine(Display& display, std::size_t dotsPerLine, std::string_view line);

 private:
  FaxRowPlotter plotter_;
  int width_ = 640;
  // The bytes of a line kept for a narrower screen, its room used again each line.
  std::string kept_;
};

}  // namespace vivo
