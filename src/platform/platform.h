#pragma once

// The interfaces through which the system reaches the machine. The core calls nothing
// else: no operating system, terminal or library call. Every operation that can fail
// throws DeviceFailure with the failure code the error handler shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_failure.h"
#include "platform/screen_model.h"

namespace vivo {

using Bytes = std::string;

// The screen. Implementations keep a ScreenModel and show it; the core changes the
// screen only through these calls and reads it back through model().
class Display {
 public:
  virtual ~Display() = default;
  // Switches the mode; a switch clears the screen.
  virtual void setMode(ScreenMode mode) = 0;
  virtual void clear() = 0;
  // Places the cursor at a 1-based row and column.
  virtual void locate(int row, int column) = 0;
  // Writes code page 437 text at the cursor, with or without a line end after it.
  virtual void write(std::string_view cp437, bool lineEnd) = 0;
  // Sets the dot at (x, y) to colour 3.
  virtual void setDot(int x, int y) = 0;
  // Sets to colour 3 every dot of dot row y whose bit is set in `packed`, 80 bytes in the
  // layout of ScreenModel::dotRow (bit 7 of the first byte dot 0): what setDot does dot by
  // dot, for a whole row at once.
  virtual void setDots(int y, const std::uint8_t* packed) {
    for (int x = 0; x < ScreenModel::DotWidth; ++x)
      if (packed[x / 8] & (0x80 >> (x % 8))) setDot(x, y);
  }
  // Scrolls text rows 1..24 (dot rows 0..191) up by one text row, colour 0 filling in.
  virtual void scrollPictureWindow() = 0;
  virtual const ScreenModel& model() const = 0;
  // A line of progress shown outside the 80 x 25 screen: as the terminal window's title
  // and, when the terminal has rows below the screen, on the first of them. An empty
  // text takes it away again (the window gets back the title it had before).
  virtual void showProgress(std::string_view text) = 0;
  // The progress line shown now ("" when none is).
  virtual std::string shownProgress() const = 0;
  // The whole picture, for a display with room to show it at its true shape beside or
  // below the screen (an overview): a picture of `dotsAcross` dots a line begins, one dot
  // `dotAspect` times as tall as it is wide on paper; then each of its lines comes as its
  // graphics bytes, a byte a column of 8 dots, bit 7 the top one, a 0 bit white paper (as
  // the screen draws them). A display without such room ignores both.
  virtual void beginPicture(int /*dotsAcross*/, double /*dotAspect*/) {}
  virtual void pictureLine(std::string_view /*graphics*/) {}
};

// The keyboard. A key is "" (nothing waiting), one byte (an ordinary key), or two bytes
// (0, then the PC scan code) for an extended key.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Returns at once with the next waiting key, or "".
  virtual Bytes poll() = 0;
  // Blocks until a key comes and returns it. Uses no CPU while it waits.
  virtual Bytes waitKey() = 0;
  // Waits up to `ms` milliseconds for Esc, taking and dropping every other key
  // that comes meanwhile. Returns true as soon as Esc comes (a lone Esc at once, without
  // waiting to see whether it begins a longer key), false when the time is up.
  virtual bool waitForEscape(int ms) = 0;
};

// The serial port to the controller.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the port a ComOpenString such as "COM1:1200,N,8,1,CS0,DS0,CD0" names.
  // Bytes that arrive while the port is open are kept until taken.
  virtual void open(const std::string& comOpenString) = 0;
  virtual bool isOpen() const = 0;
  virtual void send(std::string_view bytes) = 0;
  // The number of received bytes waiting, without blocking.
  virtual std::size_t waiting() = 0;
  // Takes the oldest waiting bytes, at most `most` of them, without blocking; the rest
  // stay waiting.
  virtual Bytes take(std::size_t most) = 0;
  // Takes every waiting byte, without blocking.
  Bytes takeAll() { return take(static_cast<std::size_t>(-1)); }
  // Says which received bytes are worth ending Machine::waitForInput() for, until the
  // next take or hint: `bytes` bytes waiting (a whole line may be complete), bytes that
  // may hold `pattern` (also one that began in bytes taken before), or bytes that have
  // waited `latencyMs` (0: never for that reason). Without a hint any byte is.
  // `lineBytes` (0: not known) is the length of a whole line of the stream: once these
  // bytes have come and been taken, the next hint will likely ask for that many more, and
  // a port may plan its sleep by it.
  virtual void setWakeHint(std::size_t bytes, std::string_view pattern, int latencyMs,
                           std::size_t lineBytes = 0) {
    (void)bytes;
    (void)pattern;
    (void)latencyMs;
    (void)lineBytes;
  }
  // Closes the port; closing a closed port does nothing.
  virtual void close() = 0;
  // The device the open port is on as the user knows it (/dev/ttyS0), for the words of a
  // report; empty when the machine cannot tell.
  virtual std::string deviceName() const { return {}; }
};

// The printer port.
class Printer {
 public:
  virtual ~Printer() = default;
  // Opens the printer a PrinterDeviceName such as "LPT1:" names.
  virtual void open(const std::string& deviceName) = 0;
  virtual bool isOpen() const = 0;
  // Sends bytes raw: nothing inserted, nothing added. Waits while the printer's queue is
  // full. A printer that fails, or takes nothing for a while (a device time-out), throws;
  // DeviceFailure::taken then says how many of the bytes it took before, so that the
  // step tried again sends only the rest.
  virtual void send(std::string_view bytes) = 0;
  // Sends what the printer takes at once, without waiting, and returns how many bytes
  // that was: all of them, or fewer (none) while its queue is full. Fails as send() does.
  virtual std::size_t offer(std::string_view bytes) = 0;
  // Closes the printer; closing a closed printer does nothing.
  virtual void close() = 0;
};

class Sound {
 public:
  virtual ~Sound() = default;
  // A tone of `hertz` for `ticks` of the 18.2-per-second clock.
  virtual void tone(int hertz, int ticks) = 0;
  // The console bell.
  virtual void bell() = 0;
};

// A file open for sequential reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `count` bytes and returns them; fewer only at the end of the file.
  virtual Bytes read(std::size_t count) = 0;
  virtual bool atEnd() = 0;
  virtual void close() = 0;
};

// A file open for sequential writing. Every write reaches the operating system before
// it returns, so a file closed by a crash or a hang-up holds every byte written.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::string_view bytes) = 0;
  // Waits until every byte written is on the disk itself, not only with the operating
  // system: a file about to replace another must survive a power cut whole.
  virtual void sync() = 0;
  virtual void close() = 0;
};

// A file just made for writing, under a name of its own that nothing else had.
struct NewFile {
  std::unique_ptr<OutputFile> file;
  std::string name;
};

// What stands under a name, a link followed to its end.
enum class FileKind { Missing, Plain, Folder, NamedPipe, Device, Other };

// Files in the current directory. Names are used as typed: in code page 437, as the core
// takes and shows them (the machines give the disk UTF-8 names); PosixFiles alone, which
// the command-line commands use, takes them as the disk has them.
class Files {
 public:
  virtual ~Files() = default;
  virtual FileKind kindOf(const std::string& name) = 0;
  // The length in bytes of the named file, or nothing when there is no such file. Only
  // plain files count: a folder, a named pipe or a device of that name is no file.
  virtual std::optional<std::uint64_t> length(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;
  // Creates the file, or empties an existing one, for writing.
  virtual std::unique_ptr<OutputFile> create(const std::string& name) = 0;
  // Makes a new file in the folder of `name`, under a name that no file or link had and
  // that nobody could have prepared (the name, a dot and random letters). It never
  // follows a link and never opens an existing file, so whatever stands under any name
  // is left alone. The file is renamed over `name` once whole, or removed. While it is
  // open it holds an exclusive advisory lock (flock), under whatever name it has by then,
  // so that another program (the gallery) can tell a file that is still being written.
  virtual NewFile createBeside(const std::string& name) = 0;
  // Learns, without making, opening or changing anything, whether a new file could be
  // made beside `name` and renamed over it. Throws BadFileName for a name the folder
  // cannot hold (too long, not UTF-8, or with a control character or one of "*:<>?\|,
  // which the disks a picture is copied to refuse), PathFileAccessError when a folder,
  // a named pipe or a device stands under the name (a file or a link is replaced), and
  // the failure of a folder that is missing or cannot be written.
  virtual void checkCreatable(const std::string& name) = 0;
  // The file that saving `name` in place should replace: `name` itself, or, when `name`
  // is a symbolic link, the file it points to, followed to the end of a chain of links,
  // whether or not that file exists yet. A name outside the folder comes back as a
  // path.
  virtual std::string linkTarget(const std::string& name) = 0;
  // Opens a plain file for reading (53 for anything else); never waits for a writer.
  virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
  // The names in the current directory that match a wildcard such as "*.PCC",
  // letter case ignored, sorted.
  virtual std::vector<std::string> list(const std::string& pattern) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of that name: a
  // reader sees either the old file or the new one, never a mixture or none.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // When the named file was last written, in seconds since 1970-01-01 00:00 UTC, or
  // nothing when there is no such file.
  virtual std::optional<std::int64_t> modifiedTime(const std::string& name) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Waits `ms` milliseconds. Serial input goes on being collected meanwhile.
  virtual void pauseMs(int ms) = 0;
  // Milliseconds since the program started.
  virtual std::int64_t nowMs() = 0;
  // The wall time: milliseconds since 1970-01-01 00:00 UTC, as the machine's clock has it.
  // Unlike nowMs() it may jump when the clock is set.
  virtual std::int64_t utcMs() = 0;
};

// Everything the core runs on, and the one blocking wait of the receive loop.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual SerialPort& serial() = 0;
  virtual Printer& printer() = 0;
  virtual Sound& sound() = 0;
  virtual Files& files() = 0;
  virtual Clock& clock() = 0;
  // Blocks until a key is waiting or the open serial port has received bytes worth
  // waking for (SerialPort::setWakeHint), or, with `untilMs`, until the clock reaches it.
  // A loop that would otherwise poll both without pause calls it instead, so an idle
  // program uses no CPU.
  virtual void waitForInput(std::optional<std::int64_t> untilMs = std::nullopt) = 0;
  // As waitForInput() without a time, but returns once `ms` milliseconds have passed at
  // the latest: for a loop that only shows how long it has been waiting, so that nothing
  // but a key or serial bytes is waited for.
  virtual void waitForInputAtMost(int ms) = 0;
  // Called between the steps of a long piece of work that waits for nothing (the PNG
  // export of a large picture): throws TerminationRequest when the program has been asked
  // to end, and lets the screen show what was drawn meanwhile. Takes no key and waits for
  // nothing, so it is cheap enough to call for every chunk read.
  virtual void keepUp() {}
};

}  // namespace vivo

namespace vivo {

// Thrown by a platform wait or poll when the program has been asked to end (a hang-up,
// SIGTERM or SIGINT). The core closes its channels and ends the run.
struct TerminationRequest {};

}  // namespace vivo
