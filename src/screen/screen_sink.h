#pragma once

#include <cstddef>

#include "lines/line_sink.h"
#include "platform/platform.h"
#include "screen/fax_row_plotter.h"
#include "screen/screen_line.h"

namespace vivo {

// The screen as a line sink: each line's graphics bytes are drawn as the next band of
// the picture (see drawScreenLine).
class ScreenSink : public LineSink {
 public:
  ScreenSink(FaxRowPlotter& plotter, Display& display, int screenWidth, std::size_t dotsPerLine)
      : plotter_(plotter),
        display_(display),
        screenWidth_(screenWidth),
        dotsPerLine_(dotsPerLine) {}
  void take(const Bytes& line) override {
    drawScreenLine(plotter_, display_, screenWidth_, dotsPerLine_, line);
  }

 private:
  FaxRowPlotter& plotter_;
  Display& display_;
  int screenWidth_;
  std::size_t dotsPerLine_;
};

}  // namespace vivo
