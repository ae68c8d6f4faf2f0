#pragma once

#include <cstddef>
#include <string_view>

#include "lines/line_sink.h"
#include "platform/platform.h"
#include "screen/picture_screen.h"

namespace vivo {

// The screen as a line sink: each line's graphics bytes are drawn as the next band of
// the picture, fitted to the picture screen's width (see drawScreenLine).
class ScreenSink : public LineSink {
 public:
  ScreenSink(PictureScreen& screen, Display& display, std::size_t dotsPerLine)
      : screen_(screen), display_(display), dotsPerLine_(dotsPerLine) {}
  void take(const Bytes& line) override {
    screen_.drawLine(display_, dotsPerLine_, line);
    std::string_view graphics(line);
    if (graphics.size() > dotsPerLine_) graphics.remove_prefix(graphics.size() - dotsPerLine_);
    display_.pictureLine(graphics);
  }

 private:
  PictureScreen& screen_;
  Display& display_;
  std::size_t dotsPerLine_;
};

}  // namespace vivo
