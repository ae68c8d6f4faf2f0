#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "lines/line_framer.h"

namespace vivo {

// The reception object: the bytes on their way from a source (the serial port, a saved
// picture file) to the sinks (picture file, printer, screen). It owns the receive buffer,
// the line cut from it, the last chunk taken from the port and the framer that cuts the
// stream, and it is the only one that changes them. Whoever moves lines asks it: the
// receive pass and the saved-picture play (playLines) both cut through its framer, each
// with its own Framing.
class LineBuffers {
 public:
  // A new reception or play: the framer starts afresh (the buffer keeps what it holds and
  // is searched again from its start).
  void startReception() { framer_ = LineFramer{}; }
  // Empties the buffer and the line: at the main menu and when the controller is reset.
  void clear() {
    buffer_.clear();
    line_.clear();
    framer_ = LineFramer{};
  }

  const Bytes& buffer() const { return buffer_; }
  const Bytes& line() const { return line_; }
  void clearLine() { line_.clear(); }
  void clearBuffer() { buffer_.clear(); }

  // The received stream, through the framer (see LineFramer).
  LineFramer::Outcome nextLine(const Framing& framing) {
    return framer_.next(buffer_, framing, line_);
  }
  std::size_t room(const Framing& framing) { return framer_.room(buffer_, framing); }
  // Appends `taken`, the bytes just taken from the port.
  void appendChunk(const Bytes& taken, const Framing& framing) {
    framer_.append(buffer_, taken, framing);
  }
  std::size_t bytesToNextLine(const Framing& framing) const {
    return framer_.bytesToNextLine(buffer_, framing);
  }

  // Appends `bytes` (just read from a saved picture) through the framer, which keeps the
  // buffer within the framing's bound.
  void appendRead(std::string_view bytes, const Framing& framing) {
    framer_.append(buffer_, bytes, framing);
  }

 private:
  Bytes buffer_;
  Bytes line_;
  LineFramer framer_;
};

}  // namespace vivo
