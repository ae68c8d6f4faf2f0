#include "platform/terminal/terminal_machine.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_signals.h"

namespace vivo {

namespace {

// Two bells closer together than this sound as one in most terminals.
constexpr int BellSpacingMs = 250;
// A keyboard found quiet this recently (by a wait or a poll) is not asked again: a pass
// of the receive loop polls it a few times within a fraction of a millisecond of the wait
// that woke it, and every wait asks it anyway.
constexpr std::int64_t KeyQuietUs = 2000;

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TerminalMachine::TerminalDisplay::write(std::string_view cp437, bool lineEnd) {
  auto bells = std::count(cp437.begin(), cp437.end(), '\a');
  model_.write(cp437, lineEnd);
  for (long i = 0; i < bells; ++i) m_.bell();
}

TerminalMachine::TerminalMachine(Options options)
    : options_(std::move(options)),
      start_(std::chrono::steady_clock::now()),
      display_(*this),
      keyboard_(*this),
      sound_(*this),
      clock_(*this),
      serial_(options_.devices),
      printer_(options_.devices),
      disk_(options_.filesDirectory),
      decoder_(options_.escapeTimeoutMs) {
  if (!::isatty(options_.inputFd) || !::isatty(options_.outputFd))
    throw std::runtime_error("the program needs a terminal for its screen and keyboard");
  if (::tcgetattr(options_.inputFd, &saved_) != 0)
    throw std::runtime_error("cannot read the terminal's settings");
  termios raw = saved_;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  // Keys reach the program byte by byte, unechoed. Ctrl+C still ends the program (as
  // Ctrl+Break did on the PC); the quit and suspend characters are switched off.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = 3;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(options_.inputFd, TCSANOW, &raw) != 0)
    throw std::runtime_error("cannot set the terminal to raw mode");
  if (options_.installSignals) {
    terminal_signals::install(options_.outputFd, saved_);
    // A signal must end the program within a second, also while the printer holds it up.
    printer_.setEndRequest({terminal_signals::wakeFd(), [this] {
                              return terminalLost_ || terminal_signals::terminationRequested();
                            }});
  }
  readGeometry();
  // No automatic wrap: writing the last cell of the screen must never scroll it. The
  // window title is kept on the terminal's title stack, for the progress line to borrow.
  writeOut("\x1b[?7l\x1b[22;0t");
  queryTerminal();
}

TerminalMachine::~TerminalMachine() {
  try {
    shutdown();
  } catch (...) {
  }
}

std::int64_t TerminalMachine::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void TerminalMachine::readGeometry() {
  TerminalGeometry g = renderer_.geometry();
  winsize ws{};
  if (::ioctl(options_.outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    g.columns = ws.ws_col;
    g.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      g.cellWidth = ws.ws_xpixel / ws.ws_col;
      g.cellHeight = ws.ws_ypixel / ws.ws_row;
    }
  }
  if (!(g == renderer_.geometry())) renderer_.setGeometry(g);
}

void TerminalMachine::queryTerminal() {
  if (options_.graphics == PictureStyle::Braille) return;
  if (!options_.graphics && options_.insideMultiplexer) return;
  // The answers are read with the keys; the title screen does not wait for them.
  writeOut(TerminalQuery);
  queryPending_ = true;
  queryDeadlineMs_ = nowMs() + options_.queryTimeoutMs;
  takeReplies();
}

void TerminalMachine::readTerminal() {
  char buffer[4096];
  ssize_t n = ::read(options_.inputFd, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs());
    takeReplies();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The terminal is gone (the SSH connection dropped, the window closed).
  terminalLost_ = true;
}

void TerminalMachine::takeReplies() {
  TerminalGeometry g = renderer_.geometry();
  // A reply to a later question (a new cell size after a resize) is taken afresh.
  answers_.cellFromReply = false;
  for (const TerminalReply& reply : decoder_.takeReplies()) takeTerminalReply(reply, answers_, g);
  if (answers_.attributesSeen) queryPending_ = false;
  PictureStyle style = choosePictureStyle(options_.graphics, answers_, g);
  if (!(g == renderer_.geometry())) renderer_.setGeometry(g);
  renderer_.setPictureStyle(style);
  renderer_.setLeftRightMargins(answers_.leftRightMargins);
  // A crash must not leave kitty images on the screen either.
  terminal_signals::setPictureCleanup(renderer_.eraseImagesSequence());
}

void TerminalMachine::checkSignals() {
  if (terminalLost_ || terminal_signals::terminationRequested()) throw TerminationRequest{};
  if (terminal_signals::takeResize()) {
    readGeometry();
    renderer_.invalidate();
    // A new window size may come with a new font size.
    if (renderer_.pictureStyle() != PictureStyle::Braille) writeOut("\x1b[16t");
  }
}

bool TerminalMachine::framePending() const {
  return !terminalLost_ && renderer_.needsFrame(display_.model(), cursorWanted_);
}

bool TerminalMachine::holdTitle(std::int64_t now, bool force) {
  // Only while the controller's line is open (a reception, where every line changes the
  // progress): elsewhere the title changes seldom and goes out with its frame.
  bool held = !force && serial_.isOpen() && !pacer_.titleDue(now);
  renderer_.holdTitle(held);
  return held && renderer_.titlePending();
}

void TerminalMachine::maybeRender(std::int64_t now, bool force) {
  holdTitle(now, force);
  if (!framePending()) return;
  if (!force && !pacer_.due(now)) return;
  bool titleWaited = renderer_.titlePending();
  std::string bytes = renderer_.frame(display_.model(), cursorWanted_);
  pacer_.sent(now);
  if (titleWaited && !renderer_.titlePending()) pacer_.titleSent(now);
  if (bytes.empty()) return;
  ++frames_;
  writeOut(bytes);
}

void TerminalMachine::writeOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !terminalLost_) {
    ssize_t n = ::write(options_.outputFd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      bytes_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{options_.outputFd, POLLOUT, 0};
      ::poll(&out, 1, 1000);
      continue;
    }
    terminalLost_ = true;
  }
}

TerminalMachine::Wake TerminalMachine::wait(std::optional<std::int64_t> deadline, bool keys,
                                            bool serial) {
  for (;;) {
    checkSignals();
    std::int64_t now = nowMs();
    if (queryPending_ && now >= queryDeadlineMs_) queryPending_ = false;
    if (keys && escapeAtOnce_ && decoder_.takeLoneEscape()) {
      escapeTaken_ = true;
      return Wake::Key;
    }
    if (keys && decoder_.hasKey(now)) return Wake::Key;
    if (serial && serial_.hasNews()) return Wake::Serial;
    if (deadline && now >= *deadline) return Wake::Deadline;
    maybeRender(now, false);

    std::int64_t wakeAt = deadline ? *deadline : INT64_MAX;
    // A title held back goes out when it may (once it may, it is a frame pending).
    bool titleHeld = !terminalLost_ && holdTitle(now, false);
    if (auto frameAt = pacer_.wakeFor(now, framePending(), titleHeld, serial))
      wakeAt = std::min(wakeAt, *frameAt);
    if (keys)
      if (auto d = decoder_.deadline()) wakeAt = std::min(wakeAt, *d);
    // The terminal's answers to the start-up queries are read in every wait, so that the
    // picture style is known however the program waits; keys read meanwhile are kept.
    bool input = keys || queryPending_;
    if (queryPending_) wakeAt = std::min(wakeAt, queryDeadlineMs_);
    std::int64_t timeoutUs =
        wakeAt == INT64_MAX ? -1 : std::max<std::int64_t>(wakeAt - now, 0) * 1000;
    // While bytes stream in, this wait reads the line itself at the time the port plans,
    // so that the reader thread need not wake to do it and then wake this one.
    std::int64_t readAtUs = -1;
    if (auto at = serial ? serial_.nextReadUs() : std::nullopt) {
      readAtUs = *at;
      std::int64_t left = std::max<std::int64_t>(readAtUs - steadyUs(), 0);
      timeoutUs = timeoutUs < 0 ? left : std::min(timeoutUs, left);
    }
    pollfd fds[3];
    nfds_t count = 0;
    int signalFd = terminal_signals::wakeFd();
    int signalIndex = -1, inputIndex = -1, serialIndex = -1;
    if (signalFd >= 0) {
      signalIndex = static_cast<int>(count);
      fds[count++] = {signalFd, POLLIN, 0};
    }
    if (input) {
      inputIndex = static_cast<int>(count);
      fds[count++] = {options_.inputFd, POLLIN, 0};
    }
    if (serial) {
      serialIndex = static_cast<int>(count);
      fds[count++] = {serial_.wakeUpFd(), POLLIN, 0};
    }
    timespec timeout{timeoutUs / 1000000, timeoutUs % 1000000 * 1000};
    int ready = ::ppoll(fds, count, timeoutUs < 0 ? nullptr : &timeout, nullptr);
    std::int64_t woke = steadyUs();
    if (readAtUs >= 0 && woke >= readAtUs) serial_.readNow();
    if (ready < 0) continue;
    if (inputIndex >= 0 && !fds[inputIndex].revents) keysQuietUs_ = woke;
    if (ready == 0) continue;
    if (signalIndex >= 0 && fds[signalIndex].revents) terminal_signals::drain();
    if (inputIndex >= 0 && fds[inputIndex].revents) readTerminal();
    if (serialIndex >= 0 && fds[serialIndex].revents) serial_.clearWakeUp();
  }
}

Bytes TerminalMachine::pollKey() {
  checkSignals();
  if (std::int64_t us = steadyUs(); us - keysQuietUs_ >= KeyQuietUs) {
    pollfd in{options_.inputFd, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0)
      readTerminal();
    else
      keysQuietUs_ = us;
  }
  std::int64_t now = nowMs();
  // While the controller's line is open the keys are polled between the lines of a read:
  // the frame waits for the wait that follows them, where it shows them all.
  holdTitle(now, false);
  if (!serial_.isOpen() || !framePending() || pacer_.dueWhileBusy(now)) maybeRender(now, false);
  return decoder_.next(now);
}

Bytes TerminalMachine::waitKey() {
  // The cursor shows only while the program waits for a key, as where a typed entry goes.
  struct CursorWhileWaiting {
    bool& flag;
    explicit CursorWhileWaiting(bool& f) : flag(f) { flag = true; }
    ~CursorWhileWaiting() { flag = false; }
  } cursor(cursorWanted_);
  while (wait(std::nullopt, true, false) != Wake::Key) {
  }
  return decoder_.next(nowMs());
}

bool TerminalMachine::waitForEscape(int ms) {
  showScreenNow();
  std::int64_t deadline = nowMs() + std::max(ms, 0);
  struct EscapeAtOnce {
    bool& flag;
    explicit EscapeAtOnce(bool& f) : flag(f) { flag = true; }
    ~EscapeAtOnce() { flag = false; }
  } atOnce(escapeAtOnce_);
  for (;;) {
    escapeTaken_ = false;
    if (wait(deadline, true, false) == Wake::Deadline) return false;
    if (escapeTaken_ || decoder_.next(nowMs()) == "\x1b") return true;
  }
}

void TerminalMachine::showScreenNow() {
  maybeRender(nowMs(), true);
}

void TerminalMachine::waitForInput(std::optional<std::int64_t> untilMs) {
  wait(untilMs, true, serial_.isOpen());
}

void TerminalMachine::waitForInputAtMost(int ms) {
  wait(nowMs() + std::max(ms, 0), true, serial_.isOpen());
}

void TerminalMachine::keepUp() {
  checkSignals();
  maybeRender(nowMs(), false);
}

void TerminalMachine::pauseMs(int ms) {
  if (ms <= 0) {
    checkSignals();
    return;
  }
  showScreenNow();
  wait(nowMs() + ms, false, false);
}

void TerminalMachine::bell() {
  std::int64_t now = nowMs();
  if (now - lastBellMs_ < BellSpacingMs) wait(lastBellMs_ + BellSpacingMs, false, false);
  // The screen the bell belongs to goes out first.
  maybeRender(nowMs(), true);
  writeOut("\a");
  lastBellMs_ = nowMs();
}

void TerminalMachine::tone(int hertz, int ticks) {
  // On the Linux console the PC speaker can play the tone itself; elsewhere the bell
  // stands in for it.
  if (toneDevice_ && hertz >= 20 && hertz <= 20000 && ticks > 0) {
    auto ms = static_cast<unsigned>(ticks * 1000 / 18.2);
    auto period = static_cast<unsigned>(1193180 / hertz);
    unsigned long arg = (static_cast<unsigned long>(std::min(ms, 0xFFFFu)) << 16) | period;
    maybeRender(nowMs(), true);
    if (::ioctl(options_.outputFd, KDMKTONE, arg) == 0) return;
    toneDevice_ = false;
  }
  bell();
}

void TerminalMachine::shutdown() {
  restore(false);
}

void TerminalMachine::shutdownCleared() {
  restore(true);
}

void TerminalMachine::restore(bool cleared) {
  if (restored_) return;
  restored_ = true;
  if (!terminalLost_) {
    std::string bytes;
    if (cleared) {
      bytes = renderer_.clearAndLeaveSequence();
    } else {
      renderer_.holdTitle(false);
      if (renderer_.needsFrame(display_.model(), false))
        bytes = renderer_.frame(display_.model(), false);
      bytes += renderer_.leaveSequence(display_.model());
    }
    // The window's own title back from the stack.
    bytes += "\x1b[23;0t";
    writeOut(bytes);
  }
  ::tcsetattr(options_.inputFd, TCSADRAIN, &saved_);
  if (options_.installSignals) terminal_signals::uninstall();
}

int runInTerminal(const LauncherOptions& options, const std::function<void(Machine&)>& program) {
  TerminalMachine::Options machineOptions;
  machineOptions.devices = options.devices;
  machineOptions.graphics = options.graphics;
  machineOptions.insideMultiplexer =
      std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
  std::optional<TerminalMachine> machine;
  try {
    machine.emplace(machineOptions);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vivograph: %s\n", e.what());
    return 1;
  }
  // Said once the screen is given back, where the shell shows it.
  auto tellPrinterNotice = [&machine] {
    if (std::string notice = machine->printerNotice(); !notice.empty())
      std::fprintf(stderr, "vivograph: %s\n", notice.c_str());
  };
  try {
    program(*machine);
  } catch (const std::exception& e) {
    machine->shutdown();
    std::fprintf(stderr, "vivograph: stopped by an unexpected failure: %s\n", e.what());
    tellPrinterNotice();
    return 1;
  }
  // Leaving by a signal is no normal end: the picture goes, and the shell learns the
  // signal from the status, as it would from a program the signal had killed.
  if (int signal = terminal_signals::terminationSignal()) {
    machine->shutdownCleared();
    tellPrinterNotice();
    return 128 + signal;
  }
  if (machine->terminalLost()) {
    machine->shutdown();
    tellPrinterNotice();
    return 128 + SIGHUP;
  }
  machine->shutdown();
  tellPrinterNotice();
  return 0;
}

}  // namespace vivo
