/*
 * Simulates the machine's devices in memory for scripted runs, with files kept in a temporary
 * directory. The keyboard, serial line and printer share one virtual clock, which moves only when
 * a pause or a wait advances it, so a run needs no real waiting. Faults makes chosen device calls
 * throw, and Recorder keeps screen snapshots at chosen events. A wait with no scripted event left
 * to end it throws ScriptExhausted instead of hanging.
 */
#include "platform/memory/memory_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

namespace vivo::memory {

// Each call uses up one step of the device's plan, first the skips and then the failures. With
// skip 2 and count 1, two calls pass, the third throws and later ones pass again.
void Faults::check(Device device) {
  auto it = plans_.find(device);
  if (it == plans_.end() || it->second.count <= 0) return;
  if (it->second.skip > 0) {
    --it->second.skip;
    return;
  }
  --it->second.count;
  // Memory exhaustion is thrown as std::bad_alloc, the type a real failed allocation has, so it
  // takes the same handlers.
  if (it->second.code == failure::OutOfMemory) throw std::bad_alloc();
  throw DeviceFailure(it->second.code, "injected fault", it->second.name, it->second.reason);
}

void Recorder::record(std::initializer_list<Snapshot::Cause> causes) {
  // Causes are added to the set already chosen; none is taken out.
  for (Snapshot::Cause cause : causes) recorded_ |= bit(cause);
}

void Recorder::note(Snapshot::Cause cause, int count, std::string_view text) {
  // Causes that were not asked for, and events before a screen is set, leave no snapshot.
  if (!(recorded_ & bit(cause)) || !screen_) return;
  snapshots_.push_back({cause, count, std::string(text), *screen_});
}

std::vector<Snapshot> Recorder::of(Snapshot::Cause cause) const {
  std::vector<Snapshot> found;
  std::copy_if(snapshots_.begin(), snapshots_.end(), std::back_inserter(found),
               [&](const Snapshot& s) { return s.cause == cause; });
  return found;
}

std::vector<Snapshot> Recorder::of(Snapshot::Cause cause, int count) const {
  std::vector<Snapshot> found = of(cause);
  std::erase_if(found, [&](const Snapshot& s) { return s.count != count; });
  return found;
}

std::vector<Snapshot> Recorder::of(Snapshot::Cause cause, std::string_view text) const {
  std::vector<Snapshot> found = of(cause);
  std::erase_if(found, [&](const Snapshot& s) { return s.text != text; });
  return found;
}

void VirtualClock::pauseMs(int ms) {
  // The pause is noted before the clock moves, so it is logged with its starting time. A pause of
  // zero or less is logged too but takes no time.
  beginPause(ms);
  if (ms > 0) now_ += ms;
}

// Logs a pause without spending it; waitForEscape uses this because a key may end its wait early.
void VirtualClock::beginPause(int ms) {
  recorder_.note(Snapshot::Cause::Pause, ms);
  pauses_.push_back({now_, ms});
}

// --- display ---

void MemoryDisplay::setMode(ScreenMode mode) {
  // The fault check comes before any change, so a failed call leaves both the mode history and the
  // model as they were.
  faults_.check(Device::Display);
  modes_.push_back(mode);
  model_.setMode(mode);
}
void MemoryDisplay::clear() {
  faults_.check(Device::Display);
  model_.clear();
}
void MemoryDisplay::locate(int row, int column) {
  model_.locate(row, column);
}
void MemoryDisplay::write(std::string_view cp437, bool lineEnd) {
  faults_.check(Device::Display);
  // This must be worked out before the write, which may move the cursor. A text of exactly
  // MaxColumns bytes starting at column 1 of the last row counts as the status bar; anything else
  // is a plain write.
  bool bar = model_.cursorRow() == ScreenModel::Rows && model_.cursorColumn() == 1 &&
             cp437.size() == ScreenModel::MaxColumns;
  model_.write(cp437, lineEnd);
  recorder_.note(bar ? Snapshot::Cause::StatusBar : Snapshot::Cause::Write, 0, cp437);
}
void MemoryDisplay::showProgress(std::string_view text) {
  // Repeating the current text adds nothing, so the history holds changes only.
  if (text == progress_) return;
  progress_ = std::string(text);
  progressHistory_.push_back(progress_);
}
void MemoryDisplay::scrollPictureWindow() {
  ++scrolls_;
  model_.scrollPictureWindow();
}

// --- keyboard ---

std::optional<Bytes> ScriptedKeyboard::keyBytes(const std::string& name) {
  // Keys without a character are two bytes, a zero and then the scan code, as the PC BIOS reports
  // them.
  auto ext = [](int scan) { return Bytes{'\0', static_cast<char>(scan)}; };
  static const std::map<std::string, int> named = {
      {"Up", 72},   {"Down", 80}, {"Left", 75},     {"Right", 77}, {"Home", 71},
      {"End", 79},  {"PgUp", 73}, {"PgDn", 81},     {"Ins", 82},   {"Del", 83},
      {"F11", 133}, {"F12", 134}, {"Shift+Tab", 15}};
  if (auto it = named.find(name); it != named.end()) return ext(it->second);
  if (name == "Enter") return Bytes("\r");
  if (name == "Esc") return Bytes("\x1b");
  if (name == "Backspace") return Bytes("\b");
  if (name == "Tab") return Bytes("\t");
  // Accepts the prefix, an F and a number from 1 to 10, whose codes are consecutive from `base`:
  // Shift+F3 gives 84 + 3 - 1 = 86. F11 and F12 do not follow on from these and come from the
  // table above.
  auto functionKey = [&](const std::string& prefix, int base) -> std::optional<Bytes> {
    if (name.rfind(prefix + "F", 0) != 0) return std::nullopt;
    std::string digits = name.substr(prefix.size() + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit))
      return std::nullopt;
    int n = std::stoi(digits);
    if (n < 1 || n > 10) return std::nullopt;
    return ext(base + n - 1);
  };
  if (auto k = functionKey("", 59)) return k;
  if (auto k = functionKey("Shift+", 84)) return k;
  if (auto k = functionKey("Ctrl+", 94)) return k;
  if (auto k = functionKey("Alt+", 104)) return k;
  if (name.size() == 5 && name.rfind("Alt+", 0) == 0 && std::isalpha(name[4])) {
    // The position in this string plus 16 is the scan code: Q is 16, A at position 14 is 30 and Z
    // at position 28 is 44. The zeros stand for the keys between the letter rows. The length 35
    // must be given, or the string would end at the first zero.
    static const std::string rows("QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM", 35);
    auto pos = rows.find(static_cast<char>(std::toupper(name[4])));
    if (pos != std::string::npos) return ext(16 + static_cast<int>(pos));
  }
  if (name.size() == 5 && name.rfind("Alt+", 0) == 0 && std::isdigit(name[4])) {
    int d = name[4] - '0';
    // The digit row runs from 1 to 9 and then 0, so Alt+1 is 120, Alt+9 is 128 and Alt+0 is 129.
    return ext(d == 0 ? 129 : 119 + d);
  }
  return std::nullopt;
}

void ScriptedKeyboard::press(const std::string& names, std::int64_t atMs, int afterPolls) {
  // A key name is tried before plain text, so "Tab" is one key while "WX" is typed as two.
  if (auto k = keyBytes(names)) {
    pressBytes(*k, atMs, afterPolls);
    return;
  }
  // Only the first character carries the poll count, since the others wait behind it in the queue
  // anyway.
  for (std::size_t i = 0; i < names.size(); ++i)
    pressBytes(Bytes(1, names[i]), atMs, i == 0 ? afterPolls : 0);
}

void ScriptedKeyboard::pressBytes(const Bytes& key, std::int64_t atMs, int afterPolls) {
  keys_.push_back({key, atMs, afterPolls});
}

Bytes ScriptedKeyboard::poll() {
  faults_.check(Device::Keyboard);
  ++polls_;
  if (keys_.empty()) return {};
  // Only the front key is looked at, so keys come in the order scripted even if a later one has an
  // earlier time.
  Key& front = keys_.front();
  if (front.atMs > clock_.nowMs()) return {};
  // Polls are counted down only once the key's time has come. With afterPolls 2, two such polls
  // return nothing and the third gives the key.
  if (front.afterPolls > 0) {
    --front.afterPolls;
    return {};
  }
  Bytes key = front.bytes;
  keys_.pop_front();
  return key;
}

Bytes ScriptedKeyboard::waitKey() {
  faults_.check(Device::Keyboard);
  if (keys_.empty()) throw ScriptExhausted{"waiting for a key"};
  // A blocking wait jumps to the key's time and disregards its remaining poll count.
  clock_.advanceTo(keys_.front().atMs);
  Bytes key = keys_.front().bytes;
  keys_.pop_front();
  return key;
}

bool ScriptedKeyboard::waitForEscape(int ms) {
  faults_.check(Device::Keyboard);
  clock_.beginPause(ms);
  std::int64_t deadline = clock_.nowMs() + std::max(ms, 0);
  // Keys up to and including the deadline are consumed, and those other than Esc are lost. For a
  // wait of 1000 begun at 500, Esc at 900 returns true with the clock at 900; without Esc the
  // clock ends at 1500.
  while (!keys_.empty() && keys_.front().atMs <= deadline) {
    clock_.advanceTo(keys_.front().atMs);
    Bytes key = keys_.front().bytes;
    keys_.pop_front();
    if (key == "\x1b") return true;
  }
  clock_.advanceTo(deadline);
  return false;
}

std::optional<std::int64_t> ScriptedKeyboard::nextKeyTime() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().atMs;
}

// --- serial ---

void ScriptedSerial::deliverAt(std::int64_t atMs, const Bytes& bytes) {
  // An openIndex of 0 marks a delivery whose time is already on the clock's scale.
  pending_.push_back({atMs, 0, bytes});
}

void ScriptedSerial::deliverAfterOpen(int openIndex, std::int64_t offsetMs, const Bytes& bytes) {
  // The time stays an offset until the opening with this number takes place; open() then converts
  // it.
  pending_.push_back({offsetMs, openIndex, bytes});
}

void ScriptedSerial::open(const std::string& comOpenString) {
  faults_.check(Device::Serial);
  if (open_) throw DeviceFailure(failure::FileAlreadyOpen, "serial port already open");
  open_ = true;
  ++opens_;
  events_.push_back({clock_.nowMs(), true, comOpenString});
  // Deliveries tied to this opening become deliveries at a time; earlier ones are lost.
  for (auto& d : pending_)
    if (d.openIndex == opens_) {
      // An offset of 200 tied to an opening at 5000 becomes 5200, and index 0 keeps later openings
      // from shifting it again.
      d.atMs += clock_.nowMs();
      d.openIndex = 0;
    }
  std::erase_if(pending_,
                [&](const Delivery& d) { return d.openIndex == 0 && d.atMs < clock_.nowMs(); });
}

void ScriptedSerial::checkPlugged() {
  std::int64_t now = clock_.nowMs();
  // The cable is out from unpluggedFrom_ up to but not including unpluggedTo_, and a closed port
  // never notices.
  if (!open_ || now < unpluggedFrom_ || now >= unpluggedTo_) return;
  // What the controller sends while the cable is out never comes; what came before it
  // is taken first, as from a real line, and only then is the device gone.
  std::erase_if(pending_, [&](const Delivery& d) {
    return d.openIndex == 0 && d.atMs >= unpluggedFrom_ && d.atMs < unpluggedTo_;
  });
  arrive();
  // While received bytes remain the call goes on normally; the failure comes with the first call
  // that finds none left.
  if (!received_.empty()) return;
  throw DeviceFailure(failure::DeviceIoError, "unplugged", deviceName_, FailureReason::DeviceGone);
}

void ScriptedSerial::send(std::string_view bytes) {
  faults_.check(Device::Serial);
  if (!open_) throw DeviceFailure(failure::BadFileNumber, "serial port not open");
  checkPlugged();
  sent_.push_back({clock_.nowMs(), Bytes(bytes)});
  // A lone "*" is answered 50 ms later unless the line is set silent; a longer text containing one
  // gets no answer.
  if (bytes == "*" && !silent_) pending_.push_back({clock_.nowMs() + 50, 0, WakeUpAnswer});
}

void ScriptedSerial::arrive() {
  std::int64_t now = clock_.nowMs();
  // Timed deliveries go first, earliest in front, and those still tied to an opening go last, so
  // the loop below can stop at the first one not due. The stable sort keeps deliveries of the same
  // time in the order they were added.
  std::stable_sort(pending_.begin(), pending_.end(), [](const Delivery& a, const Delivery& b) {
    if ((a.openIndex == 0) != (b.openIndex == 0)) return a.openIndex == 0;
    return a.atMs < b.atMs;
  });
  auto it = pending_.begin();
  while (it != pending_.end() && it->openIndex == 0 && it->atMs <= now) {
    // Bytes that fall due while the port is closed are removed without being kept.
    if (open_) received_ += it->bytes;
    it = pending_.erase(it);
  }
}

std::size_t ScriptedSerial::waiting() {
  faults_.check(Device::Serial);
  checkPlugged();
  arrive();
  return open_ ? received_.size() : 0;
}

Bytes ScriptedSerial::take(std::size_t most) {
  faults_.check(Device::Serial);
  checkPlugged();
  arrive();
  Bytes out;
  // Takes everything if it fits in `most`; otherwise the first `most` bytes go and the rest wait
  // for the next call.
  if (received_.size() <= most) {
    out.swap(received_);
  } else {
    out = received_.substr(0, most);
    received_.erase(0, most);
  }
  largestTake_ = std::max(largestTake_, out.size());
  return out;
}

void ScriptedSerial::close() {
  // Closing a closed port returns before the fault check, so it does not use up a planned failure.
  if (!open_) return;
  // A failure here leaves the port open with its received bytes, so the close can be tried again.
  faults_.check(Device::Serial);
  open_ = false;
  received_.clear();
  events_.push_back({clock_.nowMs(), false, {}});
}

Bytes ScriptedSerial::sentBytes() const {
  Bytes all;
  for (const auto& s : sent_) all += s.bytes;
  return all;
}

std::optional<std::int64_t> ScriptedSerial::nextDeliveryTime() {
  if (!open_) return std::nullopt;
  std::optional<std::int64_t> next;
  // pending_ is sorted only in arrive() and may have grown since, so every timed delivery is
  // compared. Those tied to a future opening have no time yet and are passed over.
  for (const auto& d : pending_)
    if (d.openIndex == 0 && (!next || d.atMs < *next)) next = d.atMs;
  // The cable pulled wakes a waiting program, as a real line's failure does.
  if (unpluggedTo_ > unpluggedFrom_ && clock_.nowMs() < unpluggedFrom_ &&
      (!next || unpluggedFrom_ < *next))
    next = unpluggedFrom_;
  return next;
}

// --- printer ---

void CapturePrinter::open(const std::string& deviceName) {
  faults_.check(Device::Printer);
  if (open_) throw DeviceFailure(failure::FileAlreadyOpen, "printer already open");
  open_ = true;
  opened_.push_back(deviceName);
}
void CapturePrinter::send(std::string_view bytes) {
  // offer() may take fewer bytes than given; for send() a shortfall is a time-out, as when the
  // printer is stalled.
  if (offer(bytes) < bytes.size())
    throw DeviceFailure(failure::DeviceTimeout, "printer does not take bytes", "LPT1",
                        FailureReason::NoAnswer);
}
std::size_t CapturePrinter::offer(std::string_view bytes) {
  faults_.check(Device::Printer);
  if (!open_) throw DeviceFailure(failure::BadFileNumber, "printer not open");
  // A planned failure part way happens once. With a limit of 4 and 10 bytes offered, 4 are
  // captured and the exception reports taken = 4, so the sender can tell what is left.
  if (failAfter_) {
    std::size_t part = std::min(bytes.size(), failAfter_->bytes);
    bytes_ += bytes.substr(0, part);
    DeviceFailure failure(failAfter_->code, "printer failed part way");
    failure.taken = part;
    // The plan must be cleared before the throw, or the resend would fail as well.
    failAfter_.reset();
    throw failure;
  }
  if (clock_.nowMs() < stalledUntilMs_) return 0;
  bytes_ += bytes;
  return bytes.size();
}
void CapturePrinter::close() {
  if (!open_) return;
  open_ = false;
  ++closes_;
}

// --- sound ---

void RecordedSound::tone(int hertz, int ticks) {
  // The snapshot is noted before the fault check, so a tone that fails still leaves one but no
  // sound event.
  recorder_.note(Snapshot::Cause::Tone, hertz);
  faults_.check(Device::Sound);
  events_.push_back({clock_.nowMs(), hertz, ticks});
}
void RecordedSound::bell() {
  faults_.check(Device::Sound);
  // A bell is stored as an event of 0 hertz, which is what bells() counts.
  events_.push_back({clock_.nowMs(), 0, 0});
}
int RecordedSound::bells() const {
  return static_cast<int>(
      std::count_if(events_.begin(), events_.end(), [](const Event& e) { return e.hertz == 0; }));
}

// --- files ---

std::string TempDirFiles::makeDirectory() {
  std::string base = std::filesystem::temp_directory_path().string() + "/vivograph-XXXXXX";
  // mkdtemp replaces the X's in place, so `base` must be writable and afterwards holds the real
  // directory name.
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot make a temporary directory");
  return base;
}

TempDirFiles::TempDirFiles(Faults& faults, Recorder& recorder)
    : faults_(faults), recorder_(recorder), disk_(makeDirectory()) {}

TempDirFiles::~TempDirFiles() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(disk_.directory(), ignored);
}

FileKind TempDirFiles::kindOf(const std::string& name) {
  faults_.check(Device::Files);
  return files_.kindOf(name);
}
void TempDirFiles::checkCreatable(const std::string& name) {
  faults_.check(Device::Files);
  files_.checkCreatable(name);
}
std::string TempDirFiles::linkTarget(const std::string& name) {
  faults_.check(Device::Files);
  return files_.linkTarget(name);
}
std::optional<std::uint64_t> TempDirFiles::length(const std::string& name) {
  faults_.check(Device::Files);
  return files_.length(name);
}
void TempDirFiles::remove(const std::string& name) {
  faults_.check(Device::Files);
  files_.remove(name);
}
namespace {

// A file open for writing whose writes, syncs and closes can be made to fail.
class FaultyOutputFile : public OutputFile {
 public:
  FaultyOutputFile(std::unique_ptr<OutputFile> file, Faults& faults)
      : file_(std::move(file)), faults_(faults) {}
  void write(std::string_view bytes) override {
    faults_.check(Device::FileWrites);
    file_->write(bytes);
  }
  void sync() override {
    faults_.check(Device::FileWrites);
    file_->sync();
  }
  void close() override {
    faults_.check(Device::FileWrites);
    file_->close();
  }

 private:
  std::unique_ptr<OutputFile> file_;
  Faults& faults_;
};

}  // namespace

std::unique_ptr<OutputFile> TempDirFiles::create(const std::string& name) {
  // Noted before the fault check, so the snapshot shows the screen at the attempt even when the
  // creation fails.
  recorder_.note(Snapshot::Cause::Create, 0, name);
  faults_.check(Device::Files);
  return std::make_unique<FaultyOutputFile>(files_.create(name), faults_);
}
NewFile TempDirFiles::createBeside(const std::string& name) {
  recorder_.note(Snapshot::Cause::Create, 0, name);
  faults_.check(Device::Files);
  NewFile made = files_.createBeside(name);
  // The returned file is wrapped so that a file made beside another is subject to the same write
  // faults as one from create().
  made.file = std::make_unique<FaultyOutputFile>(std::move(made.file), faults_);
  return made;
}
void TempDirFiles::rename(const std::string& from, const std::string& to) {
  faults_.check(Device::Files);
  files_.rename(from, to);
}
std::optional<std::int64_t> TempDirFiles::modifiedTime(const std::string& name) {
  faults_.check(Device::Files);
  return files_.modifiedTime(name);
}
void TempDirFiles::setModifiedTime(const std::string& name, std::int64_t seconds) {
  // `seconds` counts from the Unix epoch; the file clock may have another one, hence the
  // conversion.
  auto when = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  std::filesystem::last_write_time(disk_.directory() + "/" + name, when);
}
std::vector<std::string> TempDirFiles::names() const {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(disk_.directory()))
    out.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to give the same result on
  // each run.
  std::sort(out.begin(), out.end());
  return out;
}
std::unique_ptr<InputFile> TempDirFiles::openRead(const std::string& name) {
  faults_.check(Device::Files);
  return files_.openRead(name);
}
std::vector<std::string> TempDirFiles::list(const std::string& pattern) {
  faults_.check(Device::Files);
  return files_.list(pattern);
}

// Like contents() and put(), this goes straight to the disk, so looking at or preparing files
// never triggers or uses up a planned fault.
bool TempDirFiles::exists(const std::string& name) const {
  return std::filesystem::exists(disk_.directory() + "/" + name);
}

Bytes TempDirFiles::contents(const std::string& name) const {
  std::ifstream in(disk_.directory() + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDirFiles::put(const std::string& name, const Bytes& contents) {
  // Existing contents are replaced, and binary mode keeps every byte as given.
  std::ofstream out(disk_.directory() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// --- machine ---

MemoryMachine::MemoryMachine()
    : clock_(recorder),
      display_(faults, recorder),
      keyboard_(clock_, faults),
      serial_(clock_, faults),
      printer_(faults, clock_),
      sound_(clock_, faults, recorder),
      files_(faults, recorder) {}

// Returns at once if serial bytes or a due key are there, otherwise moves the clock to the
// earliest coming event. With a key at 800, a delivery at 500 and a limit of 600, it moves to 500.
void MemoryMachine::waitForInput(std::optional<std::int64_t> untilMs) {
  ++inputWaits;
  if (serial_.waiting() > 0) return;
  std::optional<std::int64_t> next = keyboard_.nextKeyTime();
  if (next && *next <= clock_.nowMs()) return;
  if (auto delivery = serial_.nextDeliveryTime(); delivery && (!next || *delivery < *next))
    next = delivery;
  // A limit already past counts as now, so the clock is not asked to go back.
  if (untilMs && (!next || *untilMs < *next)) next = std::max(*untilMs, clock_.nowMs());
  if (!next) throw ScriptExhausted{"waiting for a key or serial bytes"};
  clock_.advanceTo(*next);
}

void MemoryMachine::waitForInputAtMost(int ms) {
  ++inputWaits;
  if (serial_.waiting() > 0) return;
  std::optional<std::int64_t> next = keyboard_.nextKeyTime();
  if (next && *next <= clock_.nowMs()) return;
  if (auto delivery = serial_.nextDeliveryTime(); delivery && (!next || *delivery < *next))
    next = delivery;
  // Unlike the limit in waitForInput, `ms` does not stand in for an event: with nothing scripted,
  // even a bounded wait throws.
  if (!next) throw ScriptExhausted{"waiting for a key or serial bytes"};
  // At 100 with the next event at 900, a wait of at most 250 ends at 350; a negative `ms` does not
  // move the clock.
  clock_.advanceTo(std::min(*next, clock_.nowMs() + std::max(ms, 0)));
}

void MemoryMachine::keepUp() {
  ++keepUps;
  // The count is raised first, so a value of 3 ends the run during the third call.
  if (keepUps == terminateAtKeepUp) throw TerminationRequest{};
}

}  // namespace vivo::memory
