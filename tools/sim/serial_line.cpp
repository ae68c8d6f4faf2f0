#include "sim/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vivo::sim {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void makeRaw(int fd, speed_t speed, const std::string& name) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) fail("cannot read the line settings of " + name);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | CSIZE);
  t.c_cflag |= CS8;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) fail("cannot set the line settings of " + name);
}

struct BaudRate {
  int baud;
  speed_t speed;
};

constexpr BaudRate BaudRates[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

}  // namespace

bool isSupportedBaud(int baud) {
  for (const BaudRate& b : BaudRates)
    if (b.baud == baud) return true;
  return false;
}

std::unique_ptr<SerialLine> SerialLine::openPseudoTerminal(const std::string& linkPath) {
  std::unique_ptr<SerialLine> line(new SerialLine);
  line->fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line->fd_ < 0) fail("cannot open a pseudo-terminal");
  if (::grantpt(line->fd_) != 0 || ::unlockpt(line->fd_) != 0)
    fail("cannot prepare the pseudo-terminal");
  char name[128];
  if (::ptsname_r(line->fd_, name, sizeof name) != 0) fail("cannot name the pseudo-terminal");
  line->path_ = name;

  // The program's side starts raw: no echo, no line editing, no translation. The
  // settings stay with the pair while nobody has that side open.
  int side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) fail("cannot open " + line->path_);
  try {
    makeRaw(side, B1200, line->path_);
  } catch (...) {
    ::close(side);
    throw;
  }
  ::close(side);

  // Without a reader on the program's side the pair reports a hang-up, which poll()
  // cannot wait on; the simulator waits for that side to be opened instead.
  line->watchFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (line->watchFd_ < 0) fail("cannot watch " + line->path_);
  if (::inotify_add_watch(line->watchFd_, name, IN_OPEN) < 0) fail("cannot watch " + line->path_);

  if (!linkPath.empty()) {
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode))
        throw std::runtime_error(linkPath + " exists and is not a symbolic link; not replacing it");
      if (::unlink(linkPath.c_str()) != 0) fail("cannot replace " + linkPath);
    }
    if (::symlink(name, linkPath.c_str()) != 0) fail("cannot make the link " + linkPath);
    line->link_ = linkPath;
  }
  return line;
}

std::unique_ptr<SerialLine> SerialLine::openDevice(const std::string& path, int baud) {
  speed_t speed = B0;
  for (const BaudRate& b : BaudRates)
    if (b.baud == baud) speed = b.speed;
  if (speed == B0) throw std::runtime_error("unsupported speed " + std::to_string(baud));
  std::unique_ptr<SerialLine> line(new SerialLine);
  line->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line->fd_ < 0) fail("cannot open " + path);
  if (!::isatty(line->fd_)) throw std::runtime_error(path + " is not a serial device");
  if (::flock(line->fd_, LOCK_EX | LOCK_NB) != 0) fail(path + " is in use");
  makeRaw(line->fd_, speed, path);
  ::tcflush(line->fd_, TCIOFLUSH);
  line->path_ = path;
  return line;
}

SerialLine::~SerialLine() {
  if (!link_.empty()) {
    // Only our own link is removed; a link someone has pointed elsewhere meanwhile stays.
    char target[256];
    ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == path_)
      ::unlink(link_.c_str());
  }
  if (watchFd_ >= 0) ::close(watchFd_);
  if (fd_ >= 0) ::close(fd_);
}

bool SerialLine::programConnected() {
  if (watchFd_ < 0) return true;
  char events[4096];
  while (::read(watchFd_, events, sizeof events) > 0) {
  }
  // Emptied first and looked at after, so that an open between the two is not missed:
  // it leaves a new event behind.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

}  // namespace vivo::sim
