#include "lines/line_framer.h"

#include <algorithm>
#include <cstring>

namespace vivo {

namespace {

// Where the first reset codes begin at or after `from`, or NotFound.
std::size_t findReset(const Bytes& buffer, std::string_view reset, std::size_t from) {
  if (reset.empty()) return buffer.empty() ? NotFound : 0;
  return buffer.find(reset.data(), from, reset.size());
}

// Every byte 26 of `line` becomes 24. A line seldom holds one: memchr passes over the
// bytes between them many at a time.
void replace26By24(Bytes& line) {
  char* at = line.data();
  char* const end = at + line.size();
  while ((at = static_cast<char*>(std::memchr(at, '\x1a', static_cast<std::size_t>(end - at))))) {
    *at = '\x18';
    ++at;
  }
}

}  // namespace

void LineFramer::resync(const Bytes& buffer, const Framing& f) {
  if (buffer.size() == knownLength_) return;
  markerFrom_ = 0;
  resetAt_ = findReset(buffer, f.resetCodes, 0);
  knownLength_ = buffer.size();
}

std::size_t LineFramer::keepNewest(Bytes& buffer, const Framing& f) {
  if (f.boundRule != BufferBound::KeepNewest || buffer.size() <= f.bound) return 0;
  std::size_t drop = buffer.size() - f.bound;
  buffer.erase(0, drop);
  markerFrom_ = markerFrom_ > drop ? markerFrom_ - drop : 0;
  // Reset codes that lost their first bytes are no longer there; later ones may be.
  if (resetAt_ != NotFound)
    resetAt_ = resetAt_ >= drop ? resetAt_ - drop : findReset(buffer, f.resetCodes, 0);
  return drop;
}

void LineFramer::append(Bytes& buffer, std::string_view chunk, const Framing& f) {
  resync(buffer, f);
  std::size_t old = buffer.size();
  buffer.append(chunk);
  std::size_t dropped = keepNewest(buffer, f);
  old = old > dropped ? old - dropped : 0;
  knownLength_ = buffer.size();
  if (resetAt_ != NotFound) return;
  // Bytes that were in the buffer already held no reset codes: only an occurrence that
  // reaches into the new bytes can be new.
  std::size_t reset = f.resetCodes.size();
  resetAt_ = findReset(buffer, f.resetCodes, old >= reset ? old - reset + 1 : 0);
}

LineFramer::Outcome LineFramer::next(Bytes& buffer, const Framing& f, Bytes& line) {
  resync(buffer, f);
  const std::string_view marker = f.lineMarker;
  std::size_t p = marker.empty() ? (buffer.empty() ? NotFound : 0)
                                 : buffer.find(marker.data(), markerFrom_, marker.size());
  std::size_t end = resetAt_ == NotFound ? buffer.size() : resetAt_;
  if (f.resetEnd == ResetEnd::AtOnce && resetAt_ != NotFound) p = NotFound;
  if (p != NotFound && f.lineLength <= end && p <= end - f.lineLength) {
    line.assign(buffer, p, f.lineLength);
    buffer.erase(0, p + f.lineLength);
    if (f.byte26Becomes24) replace26By24(line);
    if (resetAt_ != NotFound) resetAt_ -= p + f.lineLength;
    // Nothing is known of the bytes after a line: the next marker may begin anywhere.
    markerFrom_ = 0;
    knownLength_ = buffer.size();
    return Outcome::Line;
  }
  if (resetAt_ != NotFound) {
    buffer.clear();
    line.clear();
    forget();
    return Outcome::PictureEnd;
  }
  if (p == NotFound) {
    // A marker that starts in the last bytes may still be completed by the next ones.
    markerFrom_ = buffer.size() >= marker.size() ? buffer.size() - marker.size() + 1 : 0;
  } else {
    buffer.erase(0, p);
    markerFrom_ = 0;
  }
  knownLength_ = buffer.size();
  return Outcome::NoLine;
}

std::size_t LineFramer::room(Bytes& buffer, const Framing& f) {
  resync(buffer, f);
  std::size_t bound = std::max(f.bound, f.lineLength);
  if (buffer.size() < bound) return bound - buffer.size();
  std::size_t drop = buffer.size() - bound / 2;
  buffer.erase(0, drop);
  markerFrom_ = markerFrom_ > drop ? markerFrom_ - drop : 0;
  knownLength_ = buffer.size();
  return bound - buffer.size();
}

std::size_t LineFramer::bytesToNextLine(const Bytes& buffer, const Framing& f) const {
  const std::string_view marker = f.lineMarker;
  std::size_t have = buffer.size();
  bool startsWithMarker =
      marker.empty() || (buffer.size() >= marker.size() &&
                         std::string_view(buffer).substr(0, marker.size()) == marker);
  // Without a marker only its first bytes at the end of the buffer can belong to a line.
  if (!startsWithMarker) have = std::min(have, marker.size() - 1);
  return f.lineLength > have ? f.lineLength - have : 1;
}

}  // namespace vivo
