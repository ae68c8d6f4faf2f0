/*
 * Pushes a byte string through a non-blocking descriptor by alternating write() and poll(). Every
 * outcome carries the count of bytes written so far. The wake-up descriptor is polled beside the
 * device, so a signal can end a wait early.
 */
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vivo {

void drainWakeFd(int fd) {
  char buffer[64];
  // The descriptor must be non-blocking, or the read after the last byte would wait; a negative
  // one is skipped.
  while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
  }
}

WriteOutcome writeAll(int fd, std::string_view bytes, int stallMs, const EndRequest* end) {
  std::size_t done = 0;
  bool hungUp = false;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (end && end->now()) return {WriteOutcome::Kind::Interrupted, 0, done};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A device that hung up and still takes nothing is gone.
      if (hungUp) return {WriteOutcome::Kind::Failed, EIO, done};
      // poll() ignores a negative descriptor, so without `end` the second entry reports nothing
      // and `end` is not dereferenced below.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {end ? end->wakeFd : -1, POLLIN, 0}};
      pollfd& out = fds[0];
      int ready = ::poll(fds, 2, stallMs);
      if (ready == 0) return {WriteOutcome::Kind::Stalled, 0, done};
      if (ready < 0 && errno != EINTR) return {WriteOutcome::Kind::Failed, errno, done};
      if (ready > 0 && fds[1].revents) {
        drainWakeFd(fds[1].fd);
        if (end->now()) return {WriteOutcome::Kind::Interrupted, 0, done};
        if (!out.revents) continue;
      }
      // After a hang-up the next write reports what happened (EIO, EPIPE ...).
      hungUp = ready > 0 && (out.revents & (POLLERR | POLLHUP)) && !(out.revents & POLLOUT);
      continue;
    }
    return {WriteOutcome::Kind::Failed, n < 0 ? errno : EIO, done};
  }
  return {WriteOutcome::Kind::Done, 0, done};
}

}  // namespace vivo
