#include "platform/posix/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/posix/errno_map.h"
#include "platform/posix/port_holder.h"
#include "platform/posix/write_all.h"

namespace vivo {

namespace {

constexpr int SendTimeoutMs = 10000;
// While bytes stream in, the reader sleeps at least this long and at most this long
// between reads, and never longer than the line discipline needs to fill this much of
// its buffer at the rate the bytes come.
constexpr int StreamShortestSleepMs = 2;
constexpr int StreamLongestSleepMs = 500;
constexpr double LineRoomBytes = 2048;
// Above this many bytes a millisecond the reader waits on the line again.
constexpr double FastLineBytesPerMs = 20;

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void drainEvent(int fd) {
  std::uint64_t value;
  while (::read(fd, &value, sizeof value) > 0) {
  }
}

void raiseEvent(int fd) {
  std::uint64_t one = 1;
  ssize_t ignored = ::write(fd, &one, sizeof one);
  (void)ignored;
}

speed_t speedFor(int baud) {
  switch (baud) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    default:
      return B0;
  }
}

[[noreturn]] void badName(const std::string& text) {
  throw DeviceFailure(failure::BadFileName, "not a serial port name: " + text);
}

}  // namespace

bool mayHoldPattern(std::string_view bytes, std::string_view pattern) {
  if (pattern.empty()) return !bytes.empty();
  if (bytes.find(pattern) != std::string_view::npos) return true;
  for (std::size_t k = 1; k < pattern.size(); ++k) {
    std::string_view tail = pattern.substr(k);
    if (bytes.substr(0, tail.size()) == tail) return true;
  }
  return false;
}

ComSettings parseComOpenString(const std::string& text) {
  ComSettings s;
  if (text.size() < 5 || ::strncasecmp(text.c_str(), "COM", 3) != 0 ||
      !std::isdigit(static_cast<unsigned char>(text[3])) || text[4] != ':')
    badName(text);
  s.port = text[3] - '0';
  // The fields after the colon: speed, parity, data bits, stop bits, then the modem-line
  // options (CS, DS, CD ...), which need nothing here since no line is ever waited on.
  std::size_t field = 0;
  std::size_t pos = 5;
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string value = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (!value.empty()) {
      try {
        switch (field) {
          case 0:
            s.baud = std::stoi(value);
            break;
          case 1:
            s.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
            break;
          case 2:
            s.dataBits = std::stoi(value);
            break;
          case 3:
            s.stopBits = std::stoi(value);
            break;
          default:
            break;
        }
      } catch (const std::exception&) {
        badName(text);
      }
    }
    ++field;
  }
  if (speedFor(s.baud) == B0 || (s.parity != 'N' && s.parity != 'E' && s.parity != 'O') ||
      s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2))
    throw DeviceFailure(failure::ArgumentOutOfRange, "unsupported line settings: " + text);
  return s;
}

PosixSerialPort::PosixSerialPort(DeviceMap devices, std::size_t capacity)
    : devices_(std::move(devices)), capacity_(capacity) {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) throwErrno(errno, FailureContext::Serial, "eventfd");
}

PosixSerialPort::~PosixSerialPort() {
  close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

namespace {

[[noreturn]] void failInUse(const std::string& path, long holder) {
  DeviceFailure f(
      failure::DeviceUnavailable,
      path + " is in use" + (holder > 0 ? " by process " + std::to_string(holder) : std::string()),
      path, FailureReason::InUse);
  f.holder = holder;
  throw f;
}

}  // namespace

void PosixSerialPort::open(const std::string& comOpenString) {
  ComSettings settings = parseComOpenString(comOpenString);
  if (fd_ >= 0) throw DeviceFailure(failure::FileAlreadyOpen, "serial port already open");
  auto path = devices_.serialPath(settings.port);
  if (!path)
    throw DeviceFailure(failure::DeviceTimeout, "no device for COM" + std::to_string(settings.port),
                        "COM" + std::to_string(settings.port), FailureReason::NoSuchDevice);

  int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    struct stat node {};
    // EBUSY: another program marked the line exclusive (TIOCEXCL), which holds for all
    // but root.
    if (e == EBUSY && ::stat(path->c_str(), &node) == 0) failInUse(*path, portHolder(node));
    throwErrno(e, FailureContext::SerialOpen, "open " + *path, *path);
  }
  auto give_up = [&](const std::string& what) {
    int e = errno;
    ::close(fd);
    errno = e;
    throwErrno(e, FailureContext::SerialOpen, what + " " + *path, *path);
  };
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) give_up("not a serial port:");
  // Exclusive: a second program opening the port would steal bytes from this one.
  // TIOCEXCL below does not keep root out; the lock serial tools take keeps out every
  // program that asks for it, root's too, and goes with the last close. It is taken
  // first, so that a program refused leaves the line as it found it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) give_up("lock");
    struct stat node {};
    long holder = ::fstat(fd, &node) == 0 ? portHolder(node) : 0;
    ::close(fd);
    failInUse(*path, holder);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) give_up("exclusive use of");

  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD;
  switch (settings.dataBits) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    default:
      tio.c_cflag |= CS8;
      break;
  }
  if (settings.parity != 'N') tio.c_cflag |= PARENB;
  if (settings.parity == 'O') tio.c_cflag |= PARODD;
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  speed_t speed = speedFor(settings.baud);
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &tio) != 0)
    give_up("line settings of");
  // Bytes from before the opening belong to nobody, as on a real line (also those of a
  // device that came back: they met the line's settings of before the opening).
  ::tcflush(fd, TCIFLUSH);

  stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopFd_ < 0) give_up("eventfd for");
  hintFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (hintFd_ < 0) {
    ::close(stopFd_);
    stopFd_ = -1;
    give_up("eventfd for");
  }
  {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    buffer_.reserve(4096);
    overflowed_ = false;
    lineFailure_ = 0;
    hint_ = WakeHint{};
    signalled_ = false;
    streaming_ = false;
    plannedWakeMs_ = INT64_MAX;
  }
  clearWakeUp();
  fd_ = fd;
  baud_ = settings.baud;
  path_ = *path;
  comOpenString_ = comOpenString;
  reader_ = std::thread([this] { readerLoop(); });
}

double PosixSerialPort::burstRate(std::int64_t now) const {
  return now > burstStartMs_ && burstBytes_ > 1
             ? static_cast<double>(burstBytes_ - 1) / static_cast<double>(now - burstStartMs_)
             : 0.0;
}

bool PosixSerialPort::watchesLine(std::int64_t now) const {
  // Until the rate of a burst is known, and when bytes come far faster than any
  // controller sends them (in batches from a program over a pseudo-terminal), each batch
  // is worth a read as soon as it is there: the line holds only a few kilobytes.
  double rate = burstRate(now);
  return !streaming_ || rate <= 0 || rate > FastLineBytesPerMs;
}

int PosixSerialPort::plannedSleepMs(std::int64_t now) const {
  int timeout = -1;
  if (streaming_) {
    // Bytes a millisecond, from the start of this burst; 0 while not known yet.
    double rate = burstRate(now);
    // Read again before the line discipline's buffer could fill.
    double longest =
        rate > 0 ? std::min<double>(StreamLongestSleepMs, LineRoomBytes / rate) : StreamTickMs;
    std::size_t missing = hint_.bytes > buffer_.size() ? hint_.bytes - buffer_.size() : 0;
    double sleep = longest;
    if (!signalled_ && missing > 0 && rate > 0) {
      // Up to a tick before the missing bytes should be there, then in ticks: a rate
      // that drops only costs a wake more, and sleeps are short enough that one that
      // rises is not missed for long.
      double expected = static_cast<double>(missing) / rate;
      sleep = expected > 2 * StreamTickMs ? expected - StreamTickMs
                                          : std::min<double>(expected, StreamTickMs);
    }
    timeout = static_cast<int>(std::clamp<double>(sleep, StreamShortestSleepMs, longest));
  }
  if (!signalled_ && hint_.latencyMs > 0 && !buffer_.empty()) {
    auto left = std::max<std::int64_t>(0, firstByteMs_ + hint_.latencyMs - now);
    timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
  }
  return timeout;
}

void PosixSerialPort::readerLoop() {
  char chunk[65536];
  // On a quiet line the reader sleeps in poll() until a byte comes. While bytes stream in
  // it does not wait on the line, where the line discipline would wake it for every byte
  // (VMIN does not hold back poll() on a tty), but sleeps until the bytes the hint asks
  // for may be there, judged by the rate they have been coming at, and reads them then.
  for (;;) {
    int timeout = -1;
    bool watchLine = true;
    bool streaming = false;
    {
      std::lock_guard lock(mutex_);
      std::int64_t now = steadyMs();
      wakeIfWorth(now);
      timeout = plannedSleepMs(now);
      plannedWakeMs_ = timeout < 0 ? INT64_MAX : now + timeout;
      watchLine = watchesLine(now);
      streaming = streaming_;
    }

    pollfd fds[3] = {{stopFd_, POLLIN, 0}, {hintFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    int n = ::poll(fds, watchLine ? 3 : 2, timeout);
    ++readerWakeups_;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) return;
    if (fds[1].revents) drainEvent(hintFd_);
    if (!streaming && !fds[2].revents) continue;

    // Everything the line holds now.
    bool gone = false;
    std::size_t total = 0;
    for (;;) {
      ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got > 0) {
        std::lock_guard lock(mutex_);
        if (buffer_.empty()) firstByteMs_ = steadyMs();
        std::size_t room = capacity_ - std::min(capacity_, buffer_.size());
        std::size_t keep = std::min(room, static_cast<std::size_t>(got));
        buffer_.append(chunk, keep);
        if (keep < static_cast<std::size_t>(got)) overflowed_ = true;
        total += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < sizeof chunk) break;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      // End of file or an error on a tty: the device is gone (unplugged, or the other
      // end of a pseudo-terminal closed).
      gone = true;
      break;
    }
    std::lock_guard lock(mutex_);
    if (total > 0) {
      if (!streaming_) {
        streaming_ = true;
        burstStartMs_ = steadyMs();
        burstBytes_ = 0;
      }
      burstBytes_ += total;
    } else if (n == 0) {
      // A sleep brought nothing: the line has gone quiet.
      streaming_ = false;
    }
    if (gone) {
      lineFailure_ = failure::DeviceIoError;
      signalled_ = true;
      signalWakeUp();
      return;
    }
    wakeIfWorth(steadyMs());
  }
}

bool PosixSerialPort::worthWaking(std::int64_t nowMs) {
  if (overflowed_ || lineFailure_ != 0) return true;
  if (buffer_.empty()) return false;
  if (buffer_.size() >= hint_.bytes) return true;
  if (hint_.hasPattern && mayHoldPattern(buffer_, hint_.pattern)) return true;
  return hint_.latencyMs > 0 && nowMs - firstByteMs_ >= hint_.latencyMs;
}

void PosixSerialPort::wakeIfWorth(std::int64_t nowMs) {
  if (signalled_ || !worthWaking(nowMs)) return;
  signalled_ = true;
  signalWakeUp();
}

void PosixSerialPort::setWakeHint(std::size_t bytes, std::string_view pattern, int latencyMs) {
  if (fd_ < 0) return;
  {
    std::lock_guard lock(mutex_);
    hint_.bytes = std::max<std::size_t>(bytes, 1);
    hint_.pattern.assign(pattern);
    hint_.hasPattern = true;
    hint_.latencyMs = std::max(latencyMs, 0);
    signalled_ = false;
    std::int64_t now = steadyMs();
    wakeIfWorth(now);
    // The reader sleeps by the old hint; it plans again only if the new one wants it
    // awake sooner (on a quiet line the next byte wakes it anyway).
    int sleep = plannedSleepMs(now);
    if (sleep < 0 || now + sleep >= plannedWakeMs_) return;
  }
  raiseEvent(hintFd_);
}

void PosixSerialPort::signalWakeUp() {
  raiseEvent(wakeFd_);
}

void PosixSerialPort::clearWakeUp() {
  drainEvent(wakeFd_);
}

bool PosixSerialPort::hasNews() {
  // A lost device has news for every wait: the retry that may bring it back.
  if (fd_ < 0) return lineLost_;
  std::lock_guard lock(mutex_);
  return signalled_ || worthWaking(steadyMs());
}

void PosixSerialPort::send(std::string_view bytes) {
  recoverLostLine();
  if (fd_ < 0) throw DeviceFailure(failure::BadFileNumber, "serial port not open");
  // The output queue drains by itself at the line's speed unless the line is stuck,
  // which is a device that does not answer.
  WriteOutcome outcome = writeAll(fd_, bytes, SendTimeoutMs);
  if (outcome.kind == WriteOutcome::Kind::Done) return;
  if (outcome.kind == WriteOutcome::Kind::Stalled)
    throw DeviceFailure(failure::DeviceTimeout, "serial port does not take bytes", path_,
                        FailureReason::NoAnswer);
  // A device that has gone away is opened again by the retry, as after a failed read.
  if (outcome.error == EIO || outcome.error == ENXIO || outcome.error == ENODEV) lineLost_ = true;
  throwErrno(outcome.error, FailureContext::SerialInUse, "write " + path_, path_);
}

void PosixSerialPort::recoverLostLine() {
  if (!lineLost_) return;
  std::string device = fd_ >= 0 ? path_ : lostPath_;
  std::string comOpenString = comOpenString_;
  close();
  try {
    open(comOpenString);
  } catch (const DeviceFailure&) {
    // Not back yet (no such node, or a node nobody serves): the same failure as before.
    lineLost_ = true;
    lostPath_ = device;
    comOpenString_ = comOpenString;
    throw DeviceFailure(failure::DeviceIoError, device + " is gone", device,
                        FailureReason::DeviceGone);
  }
}

std::size_t PosixSerialPort::waiting() {
  recoverLostLine();
  if (fd_ < 0) return 0;
  std::lock_guard lock(mutex_);
  if (overflowed_) {
    overflowed_ = false;
    throw DeviceFailure(failure::SerialOverflow, "serial receive buffer full", path_,
                        FailureReason::Overflow);
  }
  if (buffer_.empty() && lineFailure_ != 0) {
    lineLost_ = true;
    throw DeviceFailure(lineFailure_, path_ + " is gone", path_, FailureReason::DeviceGone);
  }
  return buffer_.size();
}

Bytes PosixSerialPort::take(std::size_t most) {
  recoverLostLine();
  if (fd_ < 0) return {};
  std::lock_guard lock(mutex_);
  if (overflowed_) {
    overflowed_ = false;
    throw DeviceFailure(failure::SerialOverflow, "serial receive buffer full", path_,
                        FailureReason::Overflow);
  }
  if (buffer_.empty() && lineFailure_ != 0) {
    lineLost_ = true;
    throw DeviceFailure(lineFailure_, path_ + " is gone", path_, FailureReason::DeviceGone);
  }
  Bytes out;
  if (buffer_.size() <= most) {
    out.swap(buffer_);
  } else {
    out = buffer_.substr(0, most);
    buffer_.erase(0, most);
    // The bytes left behind are the oldest now; they have waited already.
  }
  // Until the next hint, any byte is worth waking for. A wake-up signalled for the bytes
  // taken is void now.
  hint_ = WakeHint{};
  signalled_ = false;
  drainEvent(wakeFd_);
  return out;
}

void PosixSerialPort::stopReader() {
  if (!reader_.joinable()) return;
  std::uint64_t one = 1;
  ssize_t ignored = ::write(stopFd_, &one, sizeof one);
  (void)ignored;
  reader_.join();
}

void PosixSerialPort::close() {
  lineLost_ = false;
  lostPath_.clear();
  if (fd_ < 0) return;
  stopReader();
  // The last command may still be on its way out (a reset right before closing). Give it
  // the time its bytes need at the line's speed, then drop what is left: a port whose
  // output never drains (no hardware behind it) would otherwise hold the close for half
  // a minute.
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
    auto perByteUs = static_cast<long>(10'000'000 / std::max(baud_, 50));
    auto limit = std::chrono::steady_clock::now() +
                 std::chrono::microseconds(std::min(5'000'000L, 200'000 + queued * perByteUs));
    while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only what is still queued is dropped: on a pseudo-terminal a flush would also throw
  // away what the other side has not read yet, the last command among it.
  if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) ::tcflush(fd_, TCOFLUSH);
  // The exclusive mark stays on a pseudo-terminal after the last close, and would refuse
  // the next opening of the same line to anyone but root.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  if (stopFd_ >= 0) ::close(stopFd_);
  stopFd_ = -1;
  if (hintFd_ >= 0) ::close(hintFd_);
  hintFd_ = -1;
  {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    overflowed_ = false;
    lineFailure_ = 0;
  }
  clearWakeUp();
  path_.clear();
}

}  // namespace vivo
