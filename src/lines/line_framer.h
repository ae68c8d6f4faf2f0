#pragma once

#include <cstddef>
#include <string_view>

#include "base/bytes.h"

namespace vivo {

// What the framing of a received stream needs to know.
struct Framing {
  std::string_view lineMarker;
  std::string_view resetCodes;
  // Length of the line marker plus the graphics bytes of one line.
  std::size_t lineLength = 0;
  // The most bytes the receive buffer holds; never below one line.
  std::size_t bound = MaxStringLength;
};

// Cuts picture lines out of the receive buffer.
//
// Bytes taken from the port are appended (append); then the lines are cut one at a time
// (next) until none is whole. The first marker is looked for and what stands before it
// is dropped; a line is cut once `lineLength` bytes from that marker are there, and a
// byte 26 of a cut line becomes 24. The reset codes end the picture, but only after
// every whole line that stands before them has been cut: a line that reaches into the
// reset codes, and everything after them, is dropped. An empty marker is found at the
// start of any non-empty buffer, and empty reset codes in any non-empty buffer.
//
// The buffer never holds more than the bound: the receive loop asks room() how much it
// may take from the port and leaves the rest there.
//
// The framer remembers how far it has searched, so cutting a line or appending bytes
// costs time for the new bytes only, however full the buffer is. A buffer changed behind
// the framer's back (its length differs from the one the framer left) is searched again
// from its start.
class LineFramer {
 public:
  enum class Outcome {
    NoLine,      // no whole line; the bytes wait in the buffer
    Line,        // `line` holds the next picture line
    PictureEnd,  // the reset codes came before any further whole line; buffer and line are empty
  };

  // Appends `chunk` (bytes just taken from the port) to `buffer`.
  void append(Bytes& buffer, std::string_view chunk, const Framing& framing);
  // Cuts the next whole line, or tells that there is none or that the picture has ended.
  Outcome next(Bytes& buffer, const Framing& framing, Bytes& line);
  // How many bytes the buffer can still take. A buffer at its bound holds no marker and
  // no reset codes (next() has cut what could be cut), so none of its bytes can become
  // part of a line: the oldest half goes to make room.
  std::size_t room(Bytes& buffer, const Framing& framing);
  // The fewest further bytes that could complete a line, after next() found none: the
  // buffer then begins with a marker or holds none (but perhaps the start of one at its
  // end).
  std::size_t bytesToNextLine(const Bytes& buffer, const Framing& framing) const;

  // append() and next() together, as one pass of a loop that cuts at most one line each
  // time bytes come.
  Outcome pass(Bytes& buffer, std::string_view chunk, const Framing& framing, Bytes& line) {
    append(buffer, chunk, framing);
    return next(buffer, framing, line);
  }

 private:
  void forget() {
    markerFrom_ = 0;
    resetAt_ = NotFound;
    knownLength_ = 0;
  }
  // Searches the buffer again from its start if someone else changed it.
  void resync(const Bytes& buffer, const Framing& framing);

  // No marker starts before this position of the buffer.
  std::size_t markerFrom_ = 0;
  // Where the first reset codes in the buffer begin, or NotFound.
  std::size_t resetAt_ = NotFound;
  // The buffer length the framer left behind.
  std::size_t knownLength_ = 0;
};

}  // namespace vivo
