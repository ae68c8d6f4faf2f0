#pragma once

#include <string_view>

namespace vivo {

// How writing a whole byte string to a non-blocking device went.
struct WriteOutcome {
  enum class Kind { Done, Stalled, Failed } kind = Kind::Done;
  int error = 0;  // the errno of a failed write or wait
};

// Writes all of `bytes` to `fd`, waiting in poll() while the device's queue is full. The
// write has stalled when the device takes no byte for `stallMs`.
WriteOutcome writeAll(int fd, std::string_view bytes, int stallMs);

}  // namespace vivo
