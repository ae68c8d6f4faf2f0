#pragma once

#include <cstddef>
#include <string_view>

#include "shell/bytes.h"

namespace vivo {

// What the framing of a received stream needs to know.
struct Framing {
  std::string_view lineMarker;
  std::string_view resetCodes;
  // Length of the line marker plus the graphics bytes of one line.
  std::size_t lineLength = 0;
  // The most bytes the buffer keeps while no line can be cut; the oldest are dropped.
  std::size_t bound = MaxStringLength;
};

// Cuts picture lines out of the receive buffer, one pass of the receive loop at a time.
//
// The buffer ends a picture as soon as the reset codes occur anywhere in it, drops what
// stands before the first line marker, and cuts one line of `lineLength` bytes once that
// many are there; a byte 26 of a cut line becomes 24. An empty marker is found at the
// start of any non-empty buffer, and empty reset codes in any non-empty buffer.
//
// The framer remembers how far earlier passes have searched, so a pass costs time for
// its new bytes only, however full the buffer is: bytes that were in the buffer already
// held no reset codes (or the picture would have ended), and no marker starts before the
// point the last search reached. A buffer changed behind the framer's back is searched
// again from its start.
class LineFramer {
 public:
  enum class Outcome {
    NoLine,      // no complete line yet; the bytes wait in the buffer
    Line,        // `line` holds the next picture line
    PictureEnd,  // the reset codes arrived; buffer and line are empty
  };

  // Appends `chunk` (the bytes just taken from the port) to `buffer` and frames it. A
  // buffer still longer than the bound after the pass keeps only its newest bytes (the
  // bound is never below one line, so a line can always be completed).
  Outcome pass(Bytes& buffer, std::string_view chunk, const Framing& framing, Bytes& line);

 private:
  // No marker starts before this position of the buffer.
  std::size_t markerFrom_ = 0;
  // The buffer length when this pass ended; a different length at the next pass means
  // someone else changed the buffer.
  std::size_t knownLength_ = 0;
};

}  // namespace vivo
