#pragma once

// The in-memory machine: every device of the program, scripted and recorded, with a
// virtual clock that advances at once. Tests and benchmarks run the whole program on it.
// All of it lives in memory except the files: they are real files in a fresh temporary
// directory on disk (through the Linux file code, so names, lengths and failures are
// those of the real machine), and the directory is removed with the machine.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/terminal/code_page_files.h"

namespace vivo::memory {

// Thrown by a wait that nothing scripted can ever end: the script has run out. It is not
// a failure the program handles; the scenario that runs the program catches it.
struct ScriptExhausted {
  std::string where;
};

// FileWrites: the writes, syncs and closes of files open for writing, apart from the
// other file operations so that a plan for one does not shift the count of the other.
enum class Device { Display, Keyboard, Serial, Printer, Sound, Files, FileWrites };

// The next N operations of a device fail with a code. Code 7 (out of memory) throws
// std::bad_alloc instead, as an allocation that fails inside the operation would.
class Faults {
 public:
  // `name` and `reason` are what the failure says about the device, as a real platform
  // would tell them.
  void failNext(Device device, int count, int code, std::string name = {},
                FailureReason reason = FailureReason::Unknown) {
    plans_[device] = {0, count, code, std::move(name), reason};
  }
  // Lets `skip` operations of the device pass, then fails the `count` after them.
  void failAfter(Device device, int skip, int count, int code) {
    plans_[device] = {skip, count, code, {}, FailureReason::Unknown};
  }
  // Throws if an operation of `device` is planned to fail.
  void check(Device device);

 private:
  struct Plan {
    int skip = 0;
    int count = 0;
    int code = 0;
    std::string name;
    FailureReason reason = FailureReason::Unknown;
  };
  std::map<Device, Plan> plans_;
};

// The screen as it stood at one moment of a run, and what happened then.
struct Snapshot {
  enum class Cause {
    Pause,      // as a pause begins; count: its milliseconds
    Tone,       // as a tone is asked for; count: its hertz
    Create,     // as a file is asked to be created; text: its name
    StatusBar,  // after a whole status bar (row 25 from column 1) was written; text: the bar
    Write,      // after any other text was written; text: that text
  };
  Cause cause;
  int count = 0;
  std::string text;
  ScreenModel screen;  // a copy: text, cursor and dots
  std::string row(int r) const { return screen.rowText(r); }
  std::string textAt(int r, int column, std::size_t length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), length);
  }
};

// Keeps a snapshot of the screen at the moments a test cannot see afterwards: a notice
// that stands on the status bar only for a pause or a tone, the screen while a file is
// created, every text written. A tone or a creation is noted before an injected fault can
// refuse it, so a refused attempt is seen too. It keeps only the causes a test asks for,
// none until then: a copy of the screen at every write or pause would fill the memory in a
// long run.
class Recorder {
 public:
  // The screen the snapshots are taken of; the display names its own.
  void watch(const ScreenModel& screen) { screen_ = &screen; }
  // Keeps snapshots of these causes from now on, besides those already kept.
  void record(std::initializer_list<Snapshot::Cause> causes);
  void note(Snapshot::Cause cause, int count, std::string_view text = {});
  const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  // The snapshots of one cause, in order; with a count or a text, only those that have it.
  std::vector<Snapshot> of(Snapshot::Cause cause) const;
  std::vector<Snapshot> of(Snapshot::Cause cause, int count) const;
  std::vector<Snapshot> of(Snapshot::Cause cause, std::string_view text) const;

 private:
  static unsigned bit(Snapshot::Cause cause) { return 1u << static_cast<unsigned>(cause); }
  const ScreenModel* screen_ = nullptr;
  unsigned recorded_ = 0;  // a bit for each cause kept
  std::vector<Snapshot> snapshots_;
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(Recorder& recorder) : recorder_(recorder) {}
  void pauseMs(int ms) override;
  // Notes a pause of `ms` milliseconds as it begins, without letting the time pass: for a wait
  // that something may end early.
  void beginPause(int ms);
  std::int64_t nowMs() override { return now_; }
  // The wall time moves with the virtual time; a test sets where it stands now (it
  // begins at 2026-01-01 00:00 UTC).
  std::int64_t utcMs() override { return utcAtStartMs_ + now_; }
  void setUtcMs(std::int64_t utcMs) { utcAtStartMs_ = utcMs - now_; }
  void advanceTo(std::int64_t ms) {
    if (ms > now_) now_ = ms;
  }
  struct Pause {
    std::int64_t atMs;
    int ms;
  };
  const std::vector<Pause>& pauses() const { return pauses_; }

 private:
  Recorder& recorder_;
  std::int64_t now_ = 0;
  std::int64_t utcAtStartMs_ = 1767225600000;
  std::vector<Pause> pauses_;
};

class MemoryDisplay : public Display {
 public:
  MemoryDisplay(Faults& faults, Recorder& recorder) : faults_(faults), recorder_(recorder) {
    recorder.watch(model_);
  }
  void setMode(ScreenMode mode) override;
  void clear() override;
  void locate(int row, int column) override;
  void write(std::string_view cp437, bool lineEnd) override;
  void setDot(int x, int y) override { model_.setDot(x, y); }
  void setDots(int y, const std::uint8_t* packed) override { model_.setDots(y, packed); }
  void scrollPictureWindow() override;
  const ScreenModel& model() const override { return model_; }
  void showProgress(std::string_view text) override;
  std::string shownProgress() const override { return progress_; }
  int scrolls() const { return scrolls_; }
  // The progress line shown now, and every change of it in order.
  const std::string& progress() const { return progress_; }
  const std::vector<std::string>& progressHistory() const { return progressHistory_; }
  std::vector<ScreenMode> modeSwitches() const { return modes_; }

 private:
  Faults& faults_;
  Recorder& recorder_;
  ScreenModel model_;
  int scrolls_ = 0;
  std::vector<ScreenMode> modes_;
  std::string progress_;
  std::vector<std::string> progressHistory_;
};

// Keys in the order they are pressed. A key is available once the virtual clock has
// reached its time and, for a key that waits for polls, after that many polls have
// passed it by: this is how a test presses a key "during" a loop that never pauses.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard(VirtualClock& clock, Faults& faults) : clock_(clock), faults_(faults) {}
  // Presses keys by name: "F1".."F12", "Shift+F1", "Ctrl+F1", "Alt+F1", "Alt+A", "Up",
  // "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Enter", "Esc",
  // "Backspace", "Tab"; any other name is typed text, one key a character.
  void press(const std::string& names, std::int64_t atMs = 0, int afterPolls = 0);
  void pressBytes(const Bytes& key, std::int64_t atMs = 0, int afterPolls = 0);
  // The bytes of a named key, or nothing for text.
  static std::optional<Bytes> keyBytes(const std::string& name);

  Bytes poll() override;
  Bytes waitKey() override;
  // Keys due before the time is up are taken in order, the clock moving to each; the
  // pause is noted on the clock as it begins.
  bool waitForEscape(int ms) override;
  bool empty() const { return keys_.empty(); }
  std::optional<std::int64_t> nextKeyTime() const;
  int polls() const { return polls_; }

 private:
  struct Key {
    Bytes bytes;
    std::int64_t atMs;
    int afterPolls;
  };
  VirtualClock& clock_;
  Faults& faults_;
  std::deque<Key> keys_;
  int polls_ = 0;
};

class ScriptedSerial : public SerialPort {
 public:
  ScriptedSerial(VirtualClock& clock, Faults& faults) : clock_(clock), faults_(faults) {}
  // Bytes the controller sends at a virtual time. Bytes that arrive while the port is
  // closed are lost, as on a real line.
  void deliverAt(std::int64_t atMs, const Bytes& bytes);
  // Bytes the controller sends `offsetMs` after the `openIndex`-th opening (from 1).
  void deliverAfterOpen(int openIndex, std::int64_t offsetMs, const Bytes& bytes);

  void open(const std::string& comOpenString) override;
  bool isOpen() const override { return open_; }
  void send(std::string_view bytes) override;
  std::size_t waiting() override;
  Bytes take(std::size_t most) override;
  void close() override;

  struct Sent {
    std::int64_t atMs;
    Bytes bytes;
  };
  struct Event {
    std::int64_t atMs;
    bool opened;
    std::string name;
  };
  const std::vector<Sent>& sent() const { return sent_; }
  // Everything sent, joined.
  Bytes sentBytes() const;
  const std::vector<Event>& events() const { return events_; }
  int opens() const { return opens_; }
  // The most bytes one take returned.
  std::size_t largestTake() const { return largestTake_; }
  // The time of the next delivery that the open port will receive, if any.
  std::optional<std::int64_t> nextDeliveryTime();
  // A controller that is on answers each "*" of the wake-up with its prompt, a moment
  // later; a silent one (switched off, or on another port) answers nothing.
  void setSilent(bool silent) { silent_ = silent; }
  // The cable pulled from `fromMs` until `toMs`: every operation of the open port fails
  // as a device that went away (57), and what the controller sends meanwhile is lost.
  void unplugDuring(std::int64_t fromMs, std::int64_t toMs) {
    unpluggedFrom_ = fromMs;
    unpluggedTo_ = toMs;
  }
  void setDeviceName(std::string name) { deviceName_ = std::move(name); }
  std::string deviceName() const override { return open_ ? deviceName_ : std::string(); }
  static constexpr const char* WakeUpAnswer = "cmd:";

 private:
  struct Delivery {
    std::int64_t atMs;
    int openIndex;  // 0: absolute time
    Bytes bytes;
  };
  void arrive();
  VirtualClock& clock_;
  Faults& faults_;
  std::vector<Delivery> pending_;
  Bytes received_;
  bool open_ = false;
  int opens_ = 0;
  std::size_t largestTake_ = 0;
  std::vector<Sent> sent_;
  std::vector<Event> events_;
  bool silent_ = false;
  void checkPlugged();
  std::int64_t unpluggedFrom_ = 0;
  std::int64_t unpluggedTo_ = 0;
  std::string deviceName_ = "/dev/ttyS0";
};

class CapturePrinter : public Printer {
 public:
  CapturePrinter(Faults& faults, VirtualClock& clock) : faults_(faults), clock_(clock) {}
  void open(const std::string& deviceName) override;
  bool isOpen() const override { return open_; }
  void send(std::string_view bytes) override;
  std::size_t offer(std::string_view bytes) override;
  void close() override;
  // The next send takes `bytes` bytes and then fails with `code`.
  void failPartWay(std::size_t bytes, int code) { failAfter_ = PartWay{bytes, code}; }
  // A printer that takes nothing before the clock reaches `ms` (its queue is full).
  void stallUntil(std::int64_t ms) { stalledUntilMs_ = ms; }
  const Bytes& bytes() const { return bytes_; }
  const std::vector<std::string>& opened() const { return opened_; }
  int closes() const { return closes_; }

 private:
  struct PartWay {
    std::size_t bytes;
    int code;
  };
  Faults& faults_;
  VirtualClock& clock_;
  bool open_ = false;
  Bytes bytes_;
  std::vector<std::string> opened_;
  int closes_ = 0;
  std::optional<PartWay> failAfter_;
  std::int64_t stalledUntilMs_ = 0;
};

class RecordedSound : public Sound {
 public:
  RecordedSound(VirtualClock& clock, Faults& faults, Recorder& recorder)
      : clock_(clock), faults_(faults), recorder_(recorder) {}
  struct Event {
    std::int64_t atMs;
    int hertz;  // 0 for the bell
    int ticks;
  };
  void tone(int hertz, int ticks) override;
  void bell() override;
  const std::vector<Event>& events() const { return events_; }
  int bells() const;

 private:
  VirtualClock& clock_;
  Faults& faults_;
  Recorder& recorder_;
  std::vector<Event> events_;
};

// The machine's files: real files on disk, in a temporary directory of their own made
// for this machine and removed with it. Faults and records wrap the Linux file code; names
// reach the disk in UTF-8, as from the terminal machine (CodePageFiles). The test access
// below takes and gives the names as the disk has them.
class TempDirFiles : public Files {
 public:
  TempDirFiles(Faults& faults, Recorder& recorder);
  ~TempDirFiles() override;
  FileKind kindOf(const std::string& name) override;
  std::optional<std::uint64_t> length(const std::string& name) override;
  void remove(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name) override;
  NewFile createBeside(const std::string& name) override;
  void checkCreatable(const std::string& name) override;
  std::string linkTarget(const std::string& name) override;
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::vector<std::string> list(const std::string& pattern) override;
  void rename(const std::string& from, const std::string& to) override;
  std::optional<std::int64_t> modifiedTime(const std::string& name) override;

  const std::string& directory() const { return disk_.directory(); }
  // Sets a file's modification time (seconds since 1970 UTC).
  void setModifiedTime(const std::string& name, std::int64_t seconds);
  // The names in the directory, sorted, as the test sees them.
  std::vector<std::string> names() const;
  // Test access to the directory, outside the program's view.
  bool exists(const std::string& name) const;
  Bytes contents(const std::string& name) const;
  void put(const std::string& name, const Bytes& contents);

 private:
  static std::string makeDirectory();
  Faults& faults_;
  Recorder& recorder_;
  PosixFiles disk_;
  CodePageFiles files_{disk_};
};

class MemoryMachine : public Machine {
 public:
  MemoryMachine();
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  SerialPort& serial() override { return serial_; }
  Printer& printer() override { return printer_; }
  Sound& sound() override { return sound_; }
  Files& files() override { return files_; }
  Clock& clock() override { return clock_; }
  // Advances the virtual clock to the next key or serial delivery, or to `untilMs` when
  // that comes first; with none of them left the script has run out.
  void waitForInput(std::optional<std::int64_t> untilMs) override;
  // The clock moves `ms` at most; with no key or delivery left the script has run out all
  // the same, since no time could bring anything.
  void waitForInputAtMost(int ms) override;
  // Counts the calls; the call numbered `terminateAtKeepUp` (from 1) throws
  // TerminationRequest, as a signal during a long export would.
  void keepUp() override;

  Faults faults;
  // Off until a test asks for snapshots; the clock, display, sound and files report to it.
  Recorder recorder;
  VirtualClock clock_;
  MemoryDisplay display_;
  ScriptedKeyboard keyboard_;
  ScriptedSerial serial_;
  CapturePrinter printer_;
  RecordedSound sound_;
  TempDirFiles files_;
  // How often waitForInput() was called.
  int inputWaits = 0;
  int keepUps = 0;
  int terminateAtKeepUp = 0;  // 0: never
};

}  // namespace vivo::memory
