#pragma once

#include <cstddef>
#include <string_view>

#include "base/bytes.h"

namespace vivo {

// When the reset codes end the picture.
enum class ResetEnd {
  // Only after every whole line before them has been cut: the received stream.
  AfterWholeLines,
  // As soon as they stand anywhere in the buffer, whole lines before them or not: the
  // play of a saved picture.
  AtOnce,
};

// How the buffer is kept within its bound.
enum class BufferBound {
  // The caller asks room() before taking bytes, and a full buffer without a line drops
  // its oldest half: the received stream, where the port keeps what is not taken.
  DropOldestHalf,
  // The bytes are appended as read and the buffer then keeps only its newest `bound`
  // bytes: the play of a saved picture.
  KeepNewest,
};

// What the framing of a stream needs to know. The defaults are those of the received
// stream; savedPictureFraming() gives those of a saved picture's play.
struct Framing {
  std::string_view lineMarker;
  std::string_view resetCodes;
  // Length of the line marker plus the graphics bytes of one line.
  std::size_t lineLength = 0;
  // The most bytes the buffer holds; with DropOldestHalf never below one line.
  std::size_t bound = MaxStringLength;
  ResetEnd resetEnd = ResetEnd::AfterWholeLines;
  // A byte 26 of a cut line becomes 24: in a picture file a 26 would end its readable data
  // when the file is read back.
  bool byte26Becomes24 = true;
  BufferBound boundRule = BufferBound::DropOldestHalf;
};

// The framing of a saved picture's play: the reset codes end it at once, the lines are
// cut as they were logged, and the buffer keeps its newest MaxStringLength bytes.
inline Framing savedPictureFraming(std::string_view lineMarker, std::string_view resetCodes,
                                   std::size_t lineLength) {
  return Framing{lineMarker,
                 resetCodes,
                 lineLength,
                 MaxStringLength,
                 ResetEnd::AtOnce,
                 false,
                 BufferBound::KeepNewest};
}

// Cuts picture lines out of a buffer of bytes from a source (the serial port, a saved
// picture file).
//
// Bytes from the source are appended (append); then the lines are cut one at a time
// (next). The first marker is looked for and what stands before it is dropped; a line is
// cut once `lineLength` bytes from that marker are there, and, if the framing says so, a
// byte 26 of a cut line becomes 24. The reset codes end the picture: with
// ResetEnd::AfterWholeLines only after every whole line that stands before them has been
// cut (a line that reaches into the reset codes, and everything after them, is dropped);
// with ResetEnd::AtOnce as soon as they are in the buffer. Either way the buffer and the
// line are then empty. An empty marker is found at the start of any non-empty buffer,
// and empty reset codes in any non-empty buffer.
//
// The buffer never holds more than the bound: with BufferBound::DropOldestHalf the
// receive loop asks room() how much it may take from the port and leaves the rest there;
// with BufferBound::KeepNewest append() drops the oldest bytes beyond the bound.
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

  // Appends `chunk` (bytes just taken from the source) to `buffer`.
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
  // Drops the oldest bytes beyond the bound; returns how many went.
  std::size_t keepNewest(Bytes& buffer, const Framing& framing);

  // No marker starts before this position of the buffer.
  std::size_t markerFrom_ = 0;
  // Where the first reset codes in the buffer begin, or NotFound.
  std::size_t resetAt_ = NotFound;
  // The buffer length the framer left behind.
  std::size_t knownLength_ = 0;
};

}  // namespace vivo
