#pragma once

// The real machine: the program's screen and keyboard in the user's terminal, the serial
// port and printer of the device map, the terminal bell and the files of the current
// folder. The display draws nothing by itself: a frame goes out from the machine's waits
// and polls, at most about 60 a second (FramePacer), so the terminal always ends up
// showing the last state within a few milliseconds without being flooded.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/launcher.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_printer.h"
#include "platform/posix/posix_serial.h"
#include "platform/posix/wall_clock.h"
#include "platform/terminal/code_page_files.h"
#include "platform/terminal/frame_pacer.h"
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
    StyleChoice graphics;
    std::string filesDirectory = ".";
    int escapeTimeoutMs = KeyDecoder::DefaultEscapeTimeoutMs;
    // How long the terminal's answers to the start-up queries are waited for before the
    // program takes braille; the program does not wait for them meanwhile.
    int queryTimeoutMs = 1000;
    // Inside tmux or screen, images do not reach the outer terminal: braille unless forced.
    bool insideMultiplexer = false;
    // Signal handlers are process-wide; a test running several machines may go without.
    bool installSignals = true;
  };

  static constexpr int FrameIntervalMs = FramePacer::IntervalMs;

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
  Printer& printer() override { return showingPrinter_; }
  Sound& sound() override { return sound_; }
  Files& files() override { return showingFiles_; }
  Clock& clock() override { return clock_; }
  void waitForInput(std::optional<std::int64_t> untilMs) override;
  void waitForInputAtMost(int ms) override;
  void keepUp() override;

  // Shows the last frame, puts the cursor below it and gives the terminal back as it was,
  // the window title included.
  void shutdown();
  // The same for a program stopped by a signal: the picture and the text are cleared
  // first, so that nothing of it stays behind the shell's prompt.
  void shutdownCleared();
  // Whether the terminal went away (a dropped connection, a closed window).
  bool terminalLost() const { return terminalLost_; }

  PictureStyle pictureStyle() const { return renderer_.pictureStyle(); }
  // Whether the terminal has answered the start-up queries (or the time for it is over).
  bool queriesSettled() const { return !queryPending_; }
  const TerminalGeometry& geometry() const { return renderer_.geometry(); }
  std::uint64_t framesWritten() const { return frames_; }
  std::uint64_t bytesWritten() const { return bytes_; }
  // What the printer had to say about its end (a command that had to be stopped).
  std::string printerNotice() { return printer_.takeNotice(); }

 private:
  class TerminalDisplay : public Display {
   public:
    explicit TerminalDisplay(TerminalMachine& m) : m_(m) {}
    void setMode(ScreenMode mode) override { model_.setMode(mode); }
    void clear() override { model_.clear(); }
    void locate(int row, int column) override { model_.locate(row, column); }
    void write(std::string_view cp437, bool lineEnd) override;
    void setDot(int x, int y) override { model_.setDot(x, y); }
    void setDots(int y, const std::uint8_t* packed) override { model_.setDots(y, packed); }
    void scrollPictureWindow() override { model_.scrollPictureWindow(); }
    const ScreenModel& model() const override { return model_; }
    void showProgress(std::string_view text) override {
      m_.renderer_.setProgress(std::string(text));
    }
    void beginPicture(int dotsAcross, double dotAspect) override {
      m_.renderer_.beginPicture(dotsAcross, dotAspect);
    }
    void pictureLine(std::string_view graphics) override { m_.renderer_.pictureLine(graphics); }
    std::string shownProgress() const override { return m_.renderer_.progress(); }

   private:
    TerminalMachine& m_;
    ScreenModel model_;
  };
  class TerminalKeyboard : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalMachine& m) : m_(m) {}
    Bytes poll() override { return m_.pollKey(); }
    Bytes waitKey() override { return m_.waitKey(); }
    bool waitForEscape(int ms) override { return m_.waitForEscape(ms); }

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
    void pauseMs(int ms) override { m_.pauseMs(ms); }
    std::int64_t nowMs() override { return m_.nowMs(); }
    std::int64_t utcMs() override { return wallClockUtcMs(); }

   private:
    TerminalMachine& m_;
  };

  // The files and the printer as the core sees them: before an operation that may make
  // the program wait on the disk or the device, the screen as it stands goes out, so a
  // notice such as "SAVING DATA " is seen even when the frame limit would skip it.
  class ShowingFiles : public Files {
   public:
    explicit ShowingFiles(TerminalMachine& m) : m_(m) {}
    FileKind kindOf(const std::string& name) override { return m_.files_.kindOf(name); }
    std::optional<std::uint64_t> length(const std::string& name) override {
      return m_.files_.length(name);
    }
    void remove(const std::string& name) override {
      m_.showScreenNow();
      m_.files_.remove(name);
    }
    std::unique_ptr<OutputFile> create(const std::string& name) override {
      m_.showScreenNow();
      return m_.files_.create(name);
    }
    NewFile createBeside(const std::string& name) override {
      m_.showScreenNow();
      return m_.files_.createBeside(name);
    }
    void checkCreatable(const std::string& name) override { m_.files_.checkCreatable(name); }
    std::string linkTarget(const std::string& name) override { return m_.files_.linkTarget(name); }
    std::unique_ptr<InputFile> openRead(const std::string& name) override {
      m_.showScreenNow();
      return m_.files_.openRead(name);
    }
    std::vector<std::string> list(const std::string& pattern) override {
      return m_.files_.list(pattern);
    }
    void rename(const std::string& from, const std::string& to) override {
      m_.showScreenNow();
      m_.files_.rename(from, to);
    }
    std::optional<std::int64_t> modifiedTime(const std::string& name) override {
      return m_.files_.modifiedTime(name);
    }

   private:
    TerminalMachine& m_;
  };
  class ShowingPrinter : public Printer {
   public:
    explicit ShowingPrinter(TerminalMachine& m) : m_(m) {}
    void open(const std::string& deviceName) override {
      m_.showScreenNow();
      m_.printer_.open(deviceName);
    }
    bool isOpen() const override { return m_.printer_.isOpen(); }
    void send(std::string_view bytes) override { m_.printer_.send(bytes); }
    std::size_t offer(std::string_view bytes) override { return m_.printer_.offer(bytes); }
    void close() override {
      m_.showScreenNow();
      m_.printer_.close();
    }

   private:
    TerminalMachine& m_;
  };

  enum class Wake { Deadline, Key, Serial };
  // The one blocking wait: until the deadline (none: for ever), a key (if `keys`) or
  // serial news (if `serial`). With `serial`, while bytes stream in, it reads the line
  // itself at the time the port plans (PosixSerialPort::nextReadUs). Draws frames when
  // they are due; throws TerminationRequest when the program has been asked to end.
  Wake wait(std::optional<std::int64_t> deadline, bool keys, bool serial);
  Bytes pollKey();
  Bytes waitKey();
  bool waitForEscape(int ms);
  void pauseMs(int ms);
  // Sends the frame that is due now, whatever the frame limit says: the program is about
  // to wait, and what stands on the screen meanwhile must be seen.
  void showScreenNow();
  void tone(int hertz, int ticks);
  void bell();
  std::int64_t nowMs() const;

  void restore(bool cleared);
  void checkSignals();
  void readGeometry();
  void readTerminal();
  void takeReplies();
  void queryTerminal();
  // Holds the window title back while the serial line is open, unless it may change now
  // (or `force`). Returns whether a title that differs waits.
  bool holdTitle(std::int64_t now, bool force);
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
  PosixFiles disk_;
  CodePageFiles files_{disk_};
  ShowingFiles showingFiles_{*this};
  ShowingPrinter showingPrinter_{*this};

  KeyDecoder decoder_;
  Renderer renderer_;
  TerminalAnswers answers_;
  bool queryPending_ = false;
  std::int64_t queryDeadlineMs_ = 0;
  bool cursorWanted_ = false;
  // Set while waitForEscape() waits: a lone Esc then wakes the wait at once.
  bool escapeAtOnce_ = false;
  bool escapeTaken_ = false;
  // When the keyboard was last found without a byte waiting (steady microseconds).
  std::int64_t keysQuietUs_ = INT64_MIN / 2;
  FramePacer pacer_;
  std::int64_t lastBellMs_ = -1000000;
  bool toneDevice_ = true;
  std::uint64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
};

// Runs `program` (the whole program) in the terminal with the launcher's options. Returns
// the exit status for main: 0 after F10, 128 + the signal number when a signal ended the
// program (130 for Ctrl+C), 1 when it could not run.
int runInTerminal(const LauncherOptions& options, const std::function<void(Machine&)>& program);

}  // namespace vivo
