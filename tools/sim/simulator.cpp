/*
 * Joins the controller, the pacer and the line in one poll loop. Each round takes the bytes that
 * are due from the pacer, writes them to the line, sleeps until the next are due or something
 * arrives, and passes what was read to the controller. While the program's side is closed nothing
 * is sent, and the loop waits for an open event or a stop. All times are microseconds of the
 * steady clock, and notes and log entries count from the same start_.
 */
#include "sim/simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace vivo::sim {

namespace {

// At high speeds the line is written in batches at least this far apart, rather than a
// wake-up for every byte.
constexpr Micros ShortestSleep = 2000;

// PBM files are read here, so a bad picture fails the constructor before the line is opened. The
// noise shares the controller's seed.
PictureBook picturesFor(const SimulatorOptions& options) {
  std::vector<PictureSpec> specs;
  for (const std::string& name : options.pictures) specs.push_back(pictureSpec(name));
  return PictureBook(std::move(specs), options.builtinLines, options.air, options.controller.seed);
}

ControllerConfig controllerFor(const SimulatorOptions& options) {
  ControllerConfig config = options.controller;
  // Codes from the file replace those in the options; without a file the options' codes stand as
  // they are.
  if (!options.codesPath.empty()) config.codes = codesOf(readSettingsFile(options.codesPath));
  return config;
}

}  // namespace

CommandLog::CommandLog(const std::string& path, Micros start)
    : out_(path, std::ios::binary | std::ios::trunc), start_(start) {
  if (!out_)
    throw std::runtime_error("cannot write the command log " + path + ": " + std::strerror(errno));
  // The wall clock is read once and later stamps add steady time to it, so setting the system
  // clock during a run cannot put entries out of order.
  wallStartMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
}

void CommandLog::write(Micros at, const std::string& entry) {
  // With start_ at 5,000,000 and `at` at 6,234,567 this is 1234 ms, written as "+1.234".
  std::int64_t elapsedMs = (at - start_) / 1000;
  std::int64_t wallMs = wallStartMs_ + elapsedMs;
  std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char line[96];
  std::snprintf(line, sizeof line, "%s.%03d\t+%lld.%03d\t", stamp, static_cast<int>(wallMs % 1000),
                static_cast<long long>(elapsedMs / 1000), static_cast<int>(elapsedMs % 1000));
  out_ << line << entry << '\n';
  out_.flush();
}

Micros Simulator::steadyNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Simulator::Simulator(const SimulatorOptions& options)
    : pacer_(options.controller.bytesPerSecond), start_(steadyNow()) {
  controller_ = std::make_unique<Controller>(controllerFor(options), picturesFor(options));
  if (!options.logPath.empty()) {
    log_ = std::make_unique<CommandLog>(options.logPath, start_);
    controller_->onCommand = [this](Micros at, const std::string& entry) {
      log_->write(at, entry);
    };
  }
  // onNote is looked up at each call, so the owner can set it after construction.
  controller_->onNote = [this](Micros at, const std::string& text) {
    if (onNote) onNote(static_cast<double>(at - start_) / 1e6, text);
  };
  if (!options.recordPath.empty()) {
    record_.open(options.recordPath, std::ios::binary | std::ios::trunc);
    if (!record_)
      throw std::runtime_error("cannot write " + options.recordPath + ": " + std::strerror(errno));
  }
  // The line comes after the pictures, codes and files, so an error in those leaves no link
  // behind.
  line_ = options.device.empty() ? SerialLine::openPseudoTerminal(options.linkPath)
                                 : SerialLine::openDevice(options.device, options.baud);
  // Made last: the destructor does not run when a constructor throws, so a throw after this would
  // leak the descriptor.
  stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopFd_ < 0)
    throw std::runtime_error(std::string("cannot make an event: ") + std::strerror(errno));
}

Simulator::~Simulator() {
  if (stopFd_ >= 0) ::close(stopFd_);
}

void Simulator::requestStop() {
  std::uint64_t one = 1;
  // Async-signal-safe; a failure can only mean the counter is full, which stops too.
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
}

void Simulator::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(line_->fd(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full line (nobody reads) or a program's side that has just closed: what does
    // not fit is lost, as on a serial cable with nobody listening.
    break;
  }
  // Only the part the line took is recorded: if 40 of 100 bytes went out, the copy gets 40 and
  // dropped_ grows by 60.
  if (done > 0 && record_.is_open()) {
    record_.write(bytes.data(), static_cast<std::streamsize>(done));
    record_.flush();
  }
  dropped_ += static_cast<std::int64_t>(bytes.size() - done);
}

// Reads what the program sent. Returns false when the program's side has closed.
bool Simulator::readLine(Micros now) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(line_->fd(), buffer, sizeof buffer);
    if (n > 0) {
      controller_->receive(std::string_view(buffer, static_cast<std::size_t>(n)), now);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // On Linux a pseudo-terminal whose other side is closed gives EIO once its data is read.
    if (n < 0 && errno == EIO && line_->isPseudoTerminal()) return false;
    // makeRaw sets VMIN and VTIME to 0, so a device with nothing waiting returns 0 rather than
    // EAGAIN; that is no end of file.
    if (n == 0 && !line_->isPseudoTerminal()) return true;
    if (n < 0) throw std::runtime_error("reading " + line_->path() + ": " + std::strerror(errno));
    return true;
  }
}

void Simulator::connectionChanged(bool connected, Micros now) {
  // run() may report one hang-up twice, after the read and again for POLLHUP; the second call
  // stops here.
  if (connected == connected_) return;
  connected_ = connected;
  if (connected) {
    // What the controller said while nobody listened is gone; the station went on.
    controller_->skipTo(now);
    pacer_.restart();
  }
  if (onNote)
    onNote(static_cast<double>(now - start_) / 1e6,
           connected ? "the program opened the line" : "the program closed the line");
}

void Simulator::run() {
  // Set directly, so a program that already has the line open causes no note.
  connected_ = line_->programConnected();
  for (;;) {
    Micros now = steadyNow();
    if (connected_) {
      std::string out = pacer_.take(*controller_, now);
      if (!out.empty()) send(out);
    }
    Micros wake = connected_ ? pacer_.next(*controller_) : Never;

    // With nobody on the program's side the pseudo-terminal would report a hang-up at once every
    // time, so the open-watch descriptor is waited on instead.
    pollfd fds[2] = {{stopFd_, POLLIN, 0},
                     {connected_ ? line_->fd() : line_->openWatchFd(), POLLIN, 0}};
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wake != Never) {
      // The clock is read again because sending took time. Overdue bytes wait 0, but a wait of 300
      // microseconds is raised to 2000.
      Micros wait = std::max<Micros>(wake - steadyNow(), 0);
      if (wait > 0) wait = std::max(wait, ShortestSleep);
      timeout.tv_sec = static_cast<time_t>(wait / 1000000);
      timeout.tv_nsec = static_cast<long>((wait % 1000000) * 1000);
      timeoutPtr = &timeout;
    }
    if (::ppoll(fds, 2, timeoutPtr, nullptr) < 0) {
      // A signal handler that called requestStop() has left stopFd_ readable, so the next ppoll
      // returns at once.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("waiting on the line: ") + std::strerror(errno));
    }
    ++wakeups_;
    // stopFd_ is not read empty, so a stop requested before run() also counts, and later runs end
    // at their first wait.
    if (fds[0].revents) return;
    now = steadyNow();
    if (connected_) {
      if (fds[1].revents & POLLIN) {
        if (!readLine(now)) connectionChanged(line_->programConnected(), now);
      }
      if (fds[1].revents & (POLLHUP | POLLERR)) {
        if (!line_->isPseudoTerminal()) throw std::runtime_error(line_->path() + " has gone away");
        // Takes in the last bytes the program wrote before it closed, so its final commands still
        // reach the controller.
        readLine(now);
        connectionChanged(line_->programConnected(), now);
      }
    } else if (fds[1].revents) {
      // The open event may be old and the program gone again, so the present state is asked for.
      connectionChanged(line_->programConnected(), now);
    }
  }
}

}  // namespace vivo::sim
