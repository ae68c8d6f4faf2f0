#pragma once

#include "base/next.h"
#include "console/console.h"
#include "failures/error_trap.h"
#include "lines/line_buffers.h"
#include "platform/platform.h"
#include "screen/picture_screen.h"
#include "settings/configuration.h"
#include "station/channels.h"

namespace vivo {

// The parts of the run that every activity works with, held together for the whole run
// so that the shell can hand an activity one thing. Each part keeps its own data private
// and says who changes it:
//   machine   the devices (display, keyboard, serial port, printer, sound, files, clock)
//   screen    the picture on the graphics screen: the plotter and its width
//   console   the prompts, bars, sounds and pauses, and the program's texts
//   config    the settings and the values derived from them
//   trap      the one failure handler
//   channels  the picture files open for writing or reading, and closing every channel
//   lines     the bytes on their way from a source to the sinks (receive buffer, line,
//             chunk, framer)
// The steps inside an activity take only the parts they use.
struct Station {
  explicit Station(Machine& m)
      : machine(m),
        console(m, screen),
        trap(console,
             [this] {
               return PortTexts{config.settings().comPort, config.settings().printerPort};
             }),
        channels(m) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Machine& machine;
  PictureScreen screen;
  Console console;
  Configuration config;
  ErrorTrap trap;
  Channels channels;
  LineBuffers lines;
  // Every PNG the program writes (F4, and beside received pictures) has the dots as
  // received rather than the chart straightened: the launcher's --raw.
  bool pngAsReceived = false;
};

}  // namespace vivo
