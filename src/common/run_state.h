#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/channels.h"
#include "common/error_trap.h"
#include "common/line_geometry.h"
#include "common/settings.h"
#include "lines/line_buffers.h"
#include "platform/platform.h"
#include "screen/fax_row_plotter.h"

namespace vivo {

// Where an activity continues when it ends. Activities never return into a menu: the
// shell's trampoline runs the entry point they name.
enum class Next { StartUp, ApplySettings, MainMenu, Quit };

// The three destinations of a reception.
struct OutputTargets {
  bool disk = false;
  bool printer = false;
  bool screen = false;
};

// The one run-state record shared by every subsystem: the settings, the values derived
// from them, the program-run values and the per-visit values of the main menu.
struct RunState {
  explicit RunState(Machine& m) : machine(m), trap(*this), channels(m) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Machine& machine;
  Display& display() { return machine.display(); }
  Keyboard& keyboard() { return machine.keyboard(); }
  SerialPort& serial() { return machine.serial(); }
  Printer& printer() { return machine.printer(); }
  Sound& sound() { return machine.sound(); }
  Files& files() { return machine.files(); }
  Clock& clock() { return machine.clock(); }

  ErrorTrap trap;

  // Program-run values.
  std::string programTitle;
  std::string liveKeyLegend;
  bool wakeUpDone = false;
  int screenWidth = 640;
  bool wideshftOn = false;
  bool leftriteOn = false;
  bool faxnegOn = false;
  FaxRowPlotter plotter;
  int pictureCounter = 0;
  // Set by the launcher: a PNG beside every picture file a reception closes.
  bool pngBesidePictures = false;

  Settings settings;

  // Derived from the settings by applySettings (the line marker and geometry also by a
  // saved picture's header).
  std::string comOpenString;
  std::string printerDeviceName;
  Bytes lineMarker;
  Bytes activeResetCodes;
  LineGeometry geometry;
  std::size_t dotsPerLine() const { return static_cast<std::size_t>(geometry.dotsPerLine); }

  // Per-visit values, reset by the main menu.
  LineBuffers lines;
  OutputTargets targets;

  // Reception values, set by the receive set-up.
  bool autoLog = false;
  int startMode = 0;
  std::string pictureBase;
  std::string pictureFileName;

  // The progress line of a reception: when the picture began, its lines so far, and the
  // note about the picture before it while automatic logging moves on.
  struct Progress {
    std::int64_t pictureStartMs = 0;
    long lines = 0;
    std::string finished;
  } progress;

  // The picture files being written or read, and the closing of every channel.
  Channels channels;
};

// Closes every channel an activity may have left open: the controller link, the
// printer and the picture file. Used on every way out of an activity that did not end
// normally (an abandoned step, the end of the program).
void closeAllChannels(RunState& run);

}  // namespace vivo
