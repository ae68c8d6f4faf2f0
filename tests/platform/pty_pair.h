#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace vivo::testing {

// A pseudo-terminal for tests: the test holds the master side; the program opens the
// slave side by its path, as it would a serial port or use it as its terminal.
struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string path;

  PtyPair() {
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    path = name;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  ~PtyPair() {
    closeMaster();
    closeSlave();
  }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void closeSlave() {
    if (slave >= 0) ::close(slave);
    slave = -1;
  }
  // Writes all of `bytes` to the master side; false if it stalls for `timeoutMs`.
  bool writeAll(const std::string& bytes, int timeoutMs = 3000) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      pollfd p{master, POLLOUT, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n < 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads from the master side until `count` bytes came or nothing comes for `idleMs`.
  std::string read(std::size_t count, int idleMs = 2000) const {
    std::string out;
    char buffer[65536];
    while (out.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, idleMs) <= 0) break;
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
};

inline std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vivo::testing
