#pragma once

// The real machine: the program's screen and keyboard in the user's terminal, the serial
// port and printer of the device map, the terminal bell and the files of the current
// folder. The display draws nothing by itself: a frame goes out from the machine's waits
// and polls, at most about 30 a second and always before the program blocks, so the
// terminal always ends up showing the last state without being flooded.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/launcher.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_printer.h"
#include "platform/posix/posix_serial.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_probe.h"

namespace vivo {

class TerminalMachine : public Machine {
 public:
  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    DeviceMap devices;
    GraphicsChoice graphics = GraphicsChoice::Auto;
    std::string filesDirectory = ".";
    int escapeTimeoutMs = KeyDecoder::DefaultEscapeTimeoutMs;
    // How long to wait for the terminal's answer to the device-attributes query.
    int queryTimeoutMs = 1000;
    // Signal handlers are process-wide; a test running several machines may go without.
    bool installSignals = true;
  };

  static constexpr int FrameIntervalMs = 33;

  // Puts the terminal in raw mode and asks it what it can show. Throws
  // std::runtime_error when the input or output is not a terminal.
  explicit TerminalMachine(Options options);
  // Restores the terminal if shutdown() has not run.
  ~TerminalMachine() override;
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return serial_; }
  Printer& printer() override { return printer_; }
  Sound& sound() override { return sound_; }
  Files& files() override { return files_; }
  Clock& clock() override { return clock_; }
  void waitForInput() override;

  // Shows the last frame, puts the cursor below it and gives the terminal back as it was.
  void shutdown();

  PictureStyle pictureStyle() const { return renderer_.pictureStyle(); }
  const TerminalGeometry& geometry() const { return renderer_.geometry(); }
  std::uint64_t framesWritten() const { return frames_; }
  std::uint64_t bytesWritten() const { return bytes_; }

 private:
  class TerminalDisplay : public Display {
   public:
    explicit TerminalDisplay(TerminalMachine& m) : m_(m) {}
    void setMode(ScreenMode mode) override { model_.setMode(mode); }
    void clear() override { model_.clear(); }
    void locate(int row, int column) override { model_.locate(row, column); }
    void write(std::string_view cp437, bool lineEnd) override;
    void setDot(int x, int y) override { model_.setDot(x, y); }
    void scrollPictureWindow() override { model_.scrollPictureWindow(); }
    const ScreenModel& model() const override { return model_; }

   private:
    TerminalMachine& m_;
    ScreenModel model_;
  };
  class TerminalKeyboard : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalMachine& m) : m_(m) {}
    Bytes poll() override { return m_.pollKey(); }
    Bytes waitKey() override { return m_.waitKey(); }

   private:
    TerminalMachine& m_;
  };
  class TerminalSound : public Sound {
   public:
    explicit TerminalSound(TerminalMachine& m) : m_(m) {}
    void tone(int hertz, int ticks) override { m_.tone(hertz, ticks); }
    void bell() override { m_.bell(); }

   private:
    TerminalMachine& m_;
  };
  class TerminalClock : public Clock {
   public:
    explicit TerminalClock(TerminalMachine& m) : m_(m) {}
    void pause(int counts) override { m_.pause(counts); }
    std::int64_t nowMs() override { return m_.nowMs(); }

   private:
    TerminalMachine& m_;
  };

  enum class Wake { Deadline, Key, Serial };
  // The one blocking wait: until the deadline (none: for ever), a key (if `keys`) or
  // serial news (if `serial`). Draws frames when they are due; throws
  // TerminationRequest when the program has been asked to end.
  Wake wait(std::optional<std::int64_t> deadline, bool keys, bool serial);
  Bytes pollKey();
  Bytes waitKey();
  void pause(int counts);
  void tone(int hertz, int ticks);
  void bell();
  std::int64_t nowMs() const;

  void checkSignals();
  void readGeometry();
  void readTerminal();
  void takeReplies();
  void queryTerminal();
  void maybeRender(std::int64_t now, bool force);
  bool framePending() const;
  void writeOut(const std::string& bytes);

  Options options_;
  std::chrono::steady_clock::time_point start_;
  termios saved_{};
  bool restored_ = false;
  bool terminalLost_ = false;

  TerminalDisplay display_;
  TerminalKeyboard keyboard_;
  TerminalSound sound_;
  TerminalClock clock_;
  PosixSerialPort serial_;
  PosixPrinter printer_;
  PosixFiles files_;

  KeyDecoder decoder_;
  Renderer renderer_;
  TerminalAnswers answers_;
  bool cursorWanted_ = false;
  std::int64_t lastFrameMs_ = -1000000;
  std::int64_t lastBellMs_ = -1000000;
  bool toneDevice_ = true;
  std::uint64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
};

// Runs the whole program in the terminal with the launcher's options. Returns the exit
// status for main.
int runInTerminal(const LauncherOptions& options);

}  // namespace vivo
