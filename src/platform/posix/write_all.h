#pragma once

#include <functional>
#include <string_view>

namespace vivo {

// How writing a whole byte string to a non-blocking device went.
struct WriteOutcome {
  enum class Kind { Done, Stalled, Failed, Interrupted } kind = Kind::Done;
  int error = 0;         // the errno of a failed write or wait
  std::size_t done = 0;  // how many of the bytes were written
};

// How a wait learns that the program has been asked to end: `wakeFd` becomes readable
// when a signal arrives (its bytes may be read away), and `requested` tells whether one
// of them asked for the end.
struct EndRequest {
  int wakeFd = -1;
  std::function<bool()> requested;
  bool now() const { return requested && requested(); }
};

// Writes all of `bytes` to `fd`, waiting in poll() while the device's queue is full. The
// write has stalled when the device takes no byte for `stallMs`. With `end`, a wait that
// a request to end the program interrupts gives up at once (Kind::Interrupted).
WriteOutcome writeAll(int fd, std::string_view bytes, int stallMs, const EndRequest* end = nullptr);

// Reads away what a signal left in the wake-up descriptor.
void drainWakeFd(int fd);

}  // namespace vivo
