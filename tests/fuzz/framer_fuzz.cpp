// The line framer: any marker, reset codes, line length and bound, any stream. With the
// framing of the receive loop the stream is taken from the port as the loop takes it (no
// more than the room the framer gives); with that of a saved picture's play it is
// appended as read, the buffer keeping its newest bytes, and at most one line is cut
// after a chunk. Either way in pieces split at any points.
//
// What must hold: every line has the line length and begins with the marker (received
// lines with their bytes 26 written as 24 and none left); the buffer never passes its
// bound; and the framer, which searches only the new bytes, cuts the same lines and ends
// the picture at the same call as a plain search of the whole buffer does.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "lines/line_framer.h"

namespace vivo {
namespace {

// An empty needle is found at the start of any non-empty buffer, never in an empty one.
std::size_t findIn(const Bytes& buffer, std::string_view needle) {
  if (buffer.empty()) return Bytes::npos;
  return buffer.find(needle);
}

// The framer's next() written as plainly as it reads: the first whole line that stands
// before the reset codes, else the end of the picture if they are there.
LineFramer::Outcome plainNext(Bytes& buffer, const Framing& f, Bytes& line) {
  std::size_t reset = findIn(buffer, f.resetCodes);
  std::size_t marker = findIn(buffer, f.lineMarker);
  std::size_t end = reset == Bytes::npos ? buffer.size() : reset;
  if (marker != Bytes::npos && marker + f.lineLength <= end) {
    line = buffer.substr(marker, f.lineLength);
    buffer.erase(0, marker + f.lineLength);
    std::replace(line.begin(), line.end(), '\x1a', '\x18');
    return LineFramer::Outcome::Line;
  }
  if (reset != Bytes::npos) {
    buffer.clear();
    line.clear();
    return LineFramer::Outcome::PictureEnd;
  }
  if (marker != Bytes::npos) buffer.erase(0, marker);
  return LineFramer::Outcome::NoLine;
}

// A saved picture's play written plainly: reset codes anywhere end the picture at once;
// bytes 26 stay as they are.
LineFramer::Outcome plainSavedNext(Bytes& buffer, const Framing& f, Bytes& line) {
  if (findIn(buffer, f.resetCodes) != Bytes::npos) {
    buffer.clear();
    line.clear();
    return LineFramer::Outcome::PictureEnd;
  }
  std::size_t marker = findIn(buffer, f.lineMarker);
  if (marker == Bytes::npos) return LineFramer::Outcome::NoLine;
  buffer.erase(0, marker);
  if (buffer.size() < f.lineLength) return LineFramer::Outcome::NoLine;
  line = buffer.substr(0, f.lineLength);
  buffer.erase(0, f.lineLength);
  return LineFramer::Outcome::Line;
}

// The saved-picture play: chunks appended as read, one cut after each.
void fuzzSavedFraming(FuzzedDataProvider& in, Framing framing) {
  LineFramer framer;
  Bytes buffer, line, plainBuffer, plainLine;
  while (in.remaining_bytes() > 0) {
    Bytes chunk = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    framer.append(buffer, chunk, framing);
    plainBuffer += chunk;
    if (plainBuffer.size() > framing.bound)
      plainBuffer.erase(0, plainBuffer.size() - framing.bound);
    FUZZ_CHECK(buffer == plainBuffer);
    auto outcome = framer.next(buffer, framing, line);
    FUZZ_CHECK(outcome == plainSavedNext(plainBuffer, framing, plainLine));
    FUZZ_CHECK(buffer == plainBuffer);
    if (outcome == LineFramer::Outcome::Line) {
      FUZZ_CHECK(line.size() == framing.lineLength);
      FUZZ_CHECK(line.compare(0, framing.lineMarker.size(), framing.lineMarker) == 0);
      FUZZ_CHECK(line == plainLine);
    }
    if (outcome == LineFramer::Outcome::PictureEnd) return;
  }
}

}  // namespace
}  // namespace vivo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  FuzzedDataProvider in(data, size);
  // Short markers and codes over few byte values, so that they occur in the stream.
  auto code = [&in](std::size_t most) {
    return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, most));
  };
  Bytes marker = code(4);
  Bytes reset = code(3);
  if (reset.empty() && in.ConsumeBool()) reset = "\x1b@";
  std::size_t dots = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  Framing framing{marker, reset, marker.size() + dots};
  framing.bound = std::max(framing.lineLength, in.ConsumeIntegralInRange<std::size_t>(1, 200));
  if (in.ConsumeBool()) {
    Framing saved = savedPictureFraming(marker, reset, framing.lineLength);
    saved.bound = framing.bound;
    fuzzSavedFraming(in, saved);
    return 0;
  }
  Bytes markerAsStored = marker;
  std::replace(markerAsStored.begin(), markerAsStored.end(), '\x1a', '\x18');

  LineFramer framer;
  Bytes buffer, line, plainBuffer, plainLine;
  Bytes waiting;  // bytes the port holds
  while (in.remaining_bytes() > 0) {
    waiting += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    std::size_t room = framer.room(buffer, framing);
    // Room is made by dropping the oldest bytes only.
    if (plainBuffer.size() > buffer.size())
      plainBuffer.erase(0, plainBuffer.size() - buffer.size());
    FUZZ_CHECK(buffer.size() + room <= framing.bound);
    std::size_t take = std::min(room, waiting.size());
    // The loop frames only when it has taken bytes.
    if (take == 0) continue;
    Bytes chunk = waiting.substr(0, take);
    waiting.erase(0, take);
    framer.append(buffer, chunk, framing);
    plainBuffer += chunk;
    FUZZ_CHECK(buffer.size() <= framing.bound);
    for (;;) {
      auto outcome = framer.next(buffer, framing, line);
      auto expected = plainNext(plainBuffer, framing, plainLine);
      FUZZ_CHECK(outcome == expected);
      if (outcome == LineFramer::Outcome::Line) {
        FUZZ_CHECK(line.size() == framing.lineLength);
        FUZZ_CHECK(line.compare(0, markerAsStored.size(), markerAsStored) == 0);
        FUZZ_CHECK(line.find('\x1a') == Bytes::npos);
        FUZZ_CHECK(line == plainLine);
        line.clear();
        plainLine.clear();
        // A line of no bytes (no marker, no dots) would be cut for ever.
        if (framing.lineLength == 0) break;
        continue;
      }
      if (outcome == LineFramer::Outcome::PictureEnd) {
        FUZZ_CHECK(buffer.empty());
        FUZZ_CHECK(line.empty());
      }
      break;
    }
  }
  return 0;
}
