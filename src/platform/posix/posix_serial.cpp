#include "platform/posix/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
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
// While bytes stream in, the reader sleeps at least this long between reads, and never
// longer than it takes the line to bring half the kernel's buffer.
constexpr std::int64_t StreamShortestSleepUs = 1000;
constexpr double LineRoomBytes = PosixSerialPort::LineBufferBound / 2;
// How much later than the rate gives for a count the reader sleeps at most, and the
// least step by which it learns to sleep later (else by what was missing).
constexpr std::int64_t LongestMarginUs = 100000;
constexpr std::int64_t MarginStepUs = 1000;

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An eventfd or a timerfd hands over its whole count in one read.
void drainEvent(int fd) {
  std::uint64_t value;
  ssize_t ignored = ::read(fd, &value, sizeof value);
  (void)ignored;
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
  guardFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (hintFd_ < 0 || guardFd_ < 0) {
    for (int* made : {&stopFd_, &hintFd_, &guardFd_}) {
      if (*made >= 0) ::close(*made);
      *made = -1;
    }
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
    callerPlans_ = false;
    guardArmedUs_ = INT64_MAX;
    lastDrainUs_ = steadyUs();
    streaming_ = false;
    plannedWakeUs_ = INT64_MAX;
    marginUs_ = 0;
  }
  clearWakeUp();
  fd_ = fd;
  baud_ = settings.baud;
  path_ = *path;
  comOpenString_ = comOpenString;
  reader_ = std::thread([this] { readerLoop(); });
}

double PosixSerialPort::burstRate() const {
  return lastReadUs_ > burstStartUs_ && burstBytes_ > 0
             ? static_cast<double>(burstBytes_) / static_cast<double>(lastReadUs_ - burstStartUs_)
             : 0.0;
}

PosixSerialPort::Sleep PosixSerialPort::plannedSleep(std::int64_t now) const {
  Sleep plan;
  double rate = burstRate();
  // The count and the bound run from the last read of the line: what came since waits
  // on the line already.
  std::int64_t sinceRead = std::max<std::int64_t>(0, now - lastDrainUs_);
  if (streaming_ && rate <= 0) {
    // The first batch of a burst is read; the next one says how fast the bytes come.
    plan.us = std::int64_t{StreamTickMs} * 1000;
  } else if (streaming_) {
    // A real line brings bytes no faster than its speed; a pseudo-terminal may bring them
    // faster, as fast as measured.
    double fastest = std::max(rate, baud_ / 10.0 / 1e6);
    // A rate is trusted only as far as it has held: at most twice as long as the burst
    // has lasted, so that a few bytes now and then (a controller's answers) do not send
    // the reader into a long sleep that a picture starting at full speed would overrun.
    auto longest = std::min(static_cast<std::int64_t>(LineRoomBytes / fastest),
                            std::max<std::int64_t>(std::int64_t{StreamTickMs} * 1000,
                                                   2 * (lastReadUs_ - burstStartUs_)));
    // The bytes that end this sleep: the hint's count, or, once the program has been
    // woken for it, the line after it.
    std::size_t target = 0;
    if (!signalled_)
      target = hint_.bytes;
    else if (hint_.lineBytes > 0)
      target = hint_.bytes + hint_.lineBytes;
    std::int64_t sleep = longest;
    if (target > buffer_.size()) {
      auto missing = static_cast<double>(target - buffer_.size());
      std::int64_t expected = static_cast<std::int64_t>(missing / rate) + marginUs_;
      if (expected <= longest) {
        sleep = expected;
        plan.forCount = true;
      }
    }
    plan.us = std::max<std::int64_t>(
        0, std::clamp<std::int64_t>(sleep, StreamShortestSleepUs,
                                    std::max(longest, StreamShortestSleepUs)) -
               sinceRead);
    plan.latestUs = lastDrainUs_ + std::max(longest, StreamShortestSleepUs);
    plan.watchLine = false;
  }
  if (!signalled_ && hint_.latencyMs > 0 && !buffer_.empty()) {
    std::int64_t left =
        std::max<std::int64_t>(0, firstByteUs_ + std::int64_t{hint_.latencyMs} * 1000 - now);
    if (plan.us < 0 || left < plan.us) {
      plan.us = left;
      plan.forCount = false;
    }
  }
  return plan;
}

bool PosixSerialPort::drainLine(std::size_t& total) {
  char chunk[65536];
  lastDrainUs_ = steadyUs();
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      if (buffer_.empty()) firstByteUs_ = steadyUs();
      std::size_t room = capacity_ - std::min(capacity_, buffer_.size());
      std::size_t keep = std::min(room, static_cast<std::size_t>(got));
      buffer_.append(chunk, keep);
      if (keep < static_cast<std::size_t>(got)) overflowed_ = true;
      total += static_cast<std::size_t>(got);
      // A read of less than half the line discipline's buffer found it well short of
      // full, so the driver was not holding bytes back for want of room; what it hands
      // over meanwhile is read next time. A longer read may have left more behind: the
      // line discipline hands over at most its own buffer at once.
      if (static_cast<std::size_t>(got) < LineBufferBound / 2) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    // End of file or an error on a tty: the device is gone (unplugged, or the other end
    // of a pseudo-terminal closed).
    return false;
  }
}

std::int64_t PosixSerialPort::guardSpanUs() const {
  // As the plan's bound (plannedSleep), at the faster of the rate and the line's speed and
  // trusted only as far as the burst has held, with half as much room again, so that the
  // guard never wakes while the caller keeps the plan.
  double fastest = std::max(burstRate(), baud_ / 10.0 / 1e6);
  auto room = static_cast<std::int64_t>(static_cast<double>(GuardRoomBytes) / fastest);
  std::int64_t held =
      std::max<std::int64_t>(std::int64_t{StreamTickMs} * 1000, 2 * (lastReadUs_ - burstStartUs_));
  return std::min(room, held + held / 2);
}

void PosixSerialPort::armGuard(std::int64_t atUs) {
  itimerspec when{};
  // Zero would disarm the timer; a time already past fires at once.
  atUs = std::max<std::int64_t>(atUs, 1);
  when.it_value.tv_sec = atUs / 1000000;
  when.it_value.tv_nsec = atUs % 1000000 * 1000;
  ::timerfd_settime(guardFd_, TFD_TIMER_ABSTIME, &when, nullptr);
  guardArmedUs_ = atUs;
}

void PosixSerialPort::noteRead(std::size_t total, bool forCount, std::int64_t sleptUs,
                               std::int64_t now, std::size_t countBytes) {
  if (total > largestBacklog_.load()) largestBacklog_ = total;
  double expected = burstRate() * static_cast<double>(sleptUs);
  if (streaming_ && sleptUs >= std::int64_t{StreamTickMs} * 1000 &&
      static_cast<double>(total) < expected / 2) {
    // A sleep long enough to tell that brought less than half of what the rate says: the
    // burst has ended or slowed down (a few answers to commands, then silence). The
    // reader waits on the line again and measures the next burst afresh, rather than
    // sleeping by a rate that no longer holds.
    streaming_ = false;
    callerPlans_ = false;
    return;
  }
  if (total == 0) {
    // No byte for a tick and for the time a few bytes take: the line has gone quiet.
    double rate = burstRate();
    double quietUs = std::max<double>(StreamTickMs * 1000.0, rate > 0 ? 4 / rate : 0);
    if (streaming_ && static_cast<double>(now - lastReadUs_) >= quietUs) {
      streaming_ = false;
      callerPlans_ = false;
    }
    return;
  }
  if (!streaming_) {
    streaming_ = true;
    burstStartUs_ = now;
    burstBytes_ = 0;
  } else {
    burstBytes_ += total;
  }
  lastReadUs_ = now;
  // Before the program has taken what it was woken for, nothing says whether the count
  // after it is there.
  if (!forCount || signalled_) return;
  // A sleep meant to end with the count that ended before it: the bytes come in batches
  // (from a driver or a sending program) or unevenly, later than the rate alone says.
  // The margin grows at once by the time the missing bytes take and shrinks slowly, so
  // that a count is mostly there at the first wake and mostly not much later.
  if (!worthWaking(now) || buffer_.size() < countBytes) {
    double rate = burstRate();
    std::size_t count = std::max(hint_.bytes, countBytes);
    std::size_t missing = count > buffer_.size() ? count - buffer_.size() : 0;
    auto shortfallUs =
        rate > 0 ? static_cast<std::int64_t>(static_cast<double>(missing) / rate) : MarginStepUs;
    marginUs_ = std::min(LongestMarginUs, marginUs_ + std::max(MarginStepUs, shortfallUs));
  } else {
    marginUs_ -= marginUs_ / 16;
  }
}

void PosixSerialPort::readerLoop() {
  ::pthread_setname_np(::pthread_self(), "serial-reader");
  // On a quiet line the reader sleeps in poll() until a byte comes. While bytes stream in
  // it sleeps to its plan (plannedSleep) and reads what came then, or, while the caller
  // reads to the plan itself, sleeps on the guard's timer.
  for (;;) {
    Sleep plan;
    bool guard = false;
    {
      std::lock_guard lock(mutex_);
      std::int64_t now = steadyUs();
      wakeIfWorth(now);
      guard = guarding();
      if (guard) {
        std::int64_t due = lastDrainUs_ + guardSpanUs();
        if (guardArmedUs_ > due) armGuard(due);
        plannedWakeUs_ = guardArmedUs_;
        auto planned = static_cast<std::size_t>(static_cast<double>(due - lastDrainUs_) *
                                                std::max(burstRate(), baud_ / 10.0 / 1e6));
        if (planned > largestPlanned_.load()) largestPlanned_ = planned;
      } else {
        // A timer left set is set afresh before the guard sleeps on it again.
        guardArmedUs_ = INT64_MAX;
        plan = plannedSleep(now);
        plannedWakeUs_ = plan.us < 0 ? INT64_MAX : now + plan.us;
        if (!plan.watchLine) {
          auto planned = static_cast<std::size_t>(static_cast<double>(plan.us) *
                                                  std::max(burstRate(), baud_ / 10.0 / 1e6));
          if (planned > largestPlanned_.load()) largestPlanned_ = planned;
        }
      }
    }

    pollfd fds[3] = {
        {stopFd_, POLLIN, 0}, {hintFd_, POLLIN, 0}, {guard ? guardFd_ : fd_, POLLIN, 0}};
    timespec timeout{plan.us / 1000000, plan.us % 1000000 * 1000};
    int n = ::ppoll(fds, guard || plan.watchLine ? 3 : 2, guard || plan.us < 0 ? nullptr : &timeout,
                    nullptr);
    ++readerWakeups_;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) return;
    if (fds[1].revents) drainEvent(hintFd_);
    if (guard && fds[2].revents) drainEvent(guardFd_);

    std::lock_guard lock(mutex_);
    std::int64_t now = steadyUs();
    if (guard) {
      if (fds[2].revents) guardArmedUs_ = INT64_MAX;
      // The caller has read the line meanwhile: back to sleep without a read.
      if (guarding() && now < lastDrainUs_ + guardSpanUs()) continue;
      if (guarding()) {
        // The caller has been busy elsewhere: the reader keeps the plan until it asks
        // again.
        callerPlans_ = false;
        ++guardReads_;
      }
    }
    // Everything the line holds now (after a new hint too: a read costs far less than
    // the wake).
    std::size_t total = 0;
    std::int64_t sleptUs = now - lastDrainUs_;
    bool alive = drainLine(total);
    noteRead(total, !guard && plan.forCount && n == 0, sleptUs, now);
    if (!alive) {
      lineFailure_ = failure::DeviceIoError;
      signalled_ = true;
      signalWakeUp();
      return;
    }
    wakeIfWorth(now);
  }
}

std::optional<std::int64_t> PosixSerialPort::nextReadUs() {
  if (fd_ < 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::int64_t now = steadyUs();
  if (!streaming_ || signalled_ || worthWaking(now)) return std::nullopt;
  Sleep plan = plannedSleep(now);
  // The rate is not known yet (the reader waits on the line for the burst's second batch).
  if (plan.watchLine || plan.us < 0) return std::nullopt;
  callerPlans_ = true;
  callerPlan_ = plan;
  callerPlanAtUs_ = now + plan.us;
  callerCountBytes_ = 0;
  // Lines that come faster than GatherMs wait on the line to be read together, as far as
  // the plan's bound lets them: the read is put off by whole lines, to the moment a line
  // is whole, so that no line waits for the part of the next one that has come, and the
  // first of them no longer than GatherMs.
  double rate = burstRate();
  if (plan.forCount && hint_.lineBytes > 0 && rate > 0) {
    auto lineUs = static_cast<std::int64_t>(static_cast<double>(hint_.lineBytes) / rate);
    const std::int64_t gatherUs = std::int64_t{GatherMs} * 1000;
    const std::int64_t gatherUntil = lastGatheredUs_ + gatherUs;
    const std::int64_t firstWholeUs = callerPlanAtUs_;
    callerCountBytes_ = hint_.bytes;
    while (lineUs > 0 && callerPlanAtUs_ < gatherUntil &&
           callerPlanAtUs_ + lineUs <= std::min(plan.latestUs, firstWholeUs + gatherUs)) {
      callerPlanAtUs_ += lineUs;
      callerCountBytes_ += hint_.lineBytes;
    }
  }
  auto planned = static_cast<std::size_t>(static_cast<double>(callerPlanAtUs_ - lastDrainUs_) *
                                          std::max(burstRate(), baud_ / 10.0 / 1e6));
  if (planned > largestPlanned_.load()) largestPlanned_ = planned;
  return callerPlanAtUs_;
}

void PosixSerialPort::readNow() {
  if (fd_ < 0) return;
  bool tellReader = false;
  {
    std::lock_guard lock(mutex_);
    std::int64_t now = steadyUs();
    bool wasGuarded = guarding();
    bool forCount = wasGuarded && callerPlan_.forCount && now >= callerPlanAtUs_;
    std::size_t total = 0;
    std::int64_t sleptUs = now - lastDrainUs_;
    bool alive = drainLine(total);
    if (total > 0) ++callerReads_;
    noteRead(total, forCount, sleptUs, now, callerCountBytes_);
    if (!alive) {
      // The reader, told, finds the device gone too and ends; the failure is reported
      // once the bytes before it have been taken.
      lineFailure_ = failure::DeviceIoError;
      signalled_ = true;
      streaming_ = false;
      callerPlans_ = false;
      tellReader = true;
    } else if (worthWaking(now)) {
      // The caller asks hasNews() next; the wake-up descriptor stays quiet. The next lines
      // are gathered from now, once all those planned for have come; a read that found the
      // line short, or the last line planned for, reads the rest soon.
      signalled_ = true;
      if (buffer_.size() >= callerCountBytes_) lastGatheredUs_ = now;
    }
    if (alive && guarding()) {
      // The guard's timer moves on with the reads, set afresh only every half span.
      std::int64_t span = guardSpanUs();
      if (guardArmedUs_ != INT64_MAX && guardArmedUs_ < now + span / 2) armGuard(now + span);
    } else if (wasGuarded) {
      // The line has gone quiet: the reader waits on it again.
      tellReader = true;
    }
  }
  if (tellReader) raiseEvent(hintFd_);
}

bool PosixSerialPort::worthWaking(std::int64_t nowUs) {
  if (overflowed_ || lineFailure_ != 0) return true;
  if (buffer_.empty()) return false;
  if (buffer_.size() >= hint_.bytes) return true;
  if (hint_.hasPattern && mayHoldPattern(buffer_, hint_.pattern)) return true;
  return hint_.latencyMs > 0 && nowUs - firstByteUs_ >= std::int64_t{hint_.latencyMs} * 1000;
}

void PosixSerialPort::wakeIfWorth(std::int64_t nowUs) {
  if (signalled_ || !worthWaking(nowUs)) return;
  signalled_ = true;
  signalWakeUp();
}

void PosixSerialPort::setWakeHint(std::size_t bytes, std::string_view pattern, int latencyMs,
                                  std::size_t lineBytes) {
  if (fd_ < 0) return;
  {
    std::lock_guard lock(mutex_);
    hint_.bytes = std::max<std::size_t>(bytes, 1);
    hint_.pattern.assign(pattern);
    hint_.hasPattern = true;
    hint_.latencyMs = std::max(latencyMs, 0);
    hint_.lineBytes = lineBytes;
    signalled_ = false;
    std::int64_t now = steadyUs();
    wakeIfWorth(now);
    // While the caller reads to the plan, it plans by this hint itself.
    if (guarding()) return;
    // The reader sleeps by the old hint; it plans again only if the new one wants it
    // awake clearly sooner (on a quiet line the next byte wakes it anyway). Mostly it
    // planned for this hint already, by the line length of the one before.
    Sleep plan = plannedSleep(now);
    if (plan.us < 0 || now + plan.us + 1000 >= plannedWakeUs_) return;
  }
  raiseEvent(hintFd_);
}

void PosixSerialPort::signalWakeUp() {
  eventRaised_ = true;
  raiseEvent(wakeFd_);
}

void PosixSerialPort::clearWakeUp() {
  std::lock_guard lock(mutex_);
  if (!eventRaised_) return;
  eventRaised_ = false;
  drainEvent(wakeFd_);
}

bool PosixSerialPort::hasNews() {
  // A lost device has news for every wait: the retry that may bring it back.
  if (fd_ < 0) return lineLost_;
  std::lock_guard lock(mutex_);
  return signalled_ || worthWaking(steadyUs());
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
  if (eventRaised_) {
    eventRaised_ = false;
    drainEvent(wakeFd_);
  }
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
  if (guardFd_ >= 0) ::close(guardFd_);
  guardFd_ = -1;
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
