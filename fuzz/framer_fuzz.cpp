// The line framer of the receive loop: any marker, reset codes, line length and bound,
// any stream, split into passes at any points.
//
// What must hold: every line has the line length, begins with the marker (its bytes 26
// written as 24) and holds no byte 26; the buffer never passes its bound; and the
// framer, which searches only the new bytes of each pass, cuts the same lines and ends
// the picture at the same pass as a plain search of the whole buffer does.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "receive/line_framer.h"

namespace vivo {
namespace {

// An empty needle is found at the start of any non-empty buffer, never in an empty one.
std::size_t findIn(const Bytes& buffer, std::string_view needle) {
  if (buffer.empty()) return Bytes::npos;
  return buffer.find(needle);
}

// The receive pass written as plainly as it reads: search everything, every pass.
LineFramer::Outcome plainPass(Bytes& buffer, std::string_view chunk, const Framing& f,
                              Bytes& line) {
  buffer += chunk;
  LineFramer::Outcome outcome = LineFramer::Outcome::NoLine;
  if (findIn(buffer, f.resetCodes) != Bytes::npos) {
    buffer.clear();
    line.clear();
    return LineFramer::Outcome::PictureEnd;
  }
  std::size_t marker = findIn(buffer, f.lineMarker);
  if (marker != Bytes::npos) {
    buffer.erase(0, marker);
    if (buffer.size() >= f.lineLength) {
      line = buffer.substr(0, f.lineLength);
      buffer.erase(0, f.lineLength);
      std::replace(line.begin(), line.end(), '\x1a', '\x18');
      outcome = LineFramer::Outcome::Line;
    }
  }
  std::size_t bound = std::max(f.bound, f.lineLength);
  if (buffer.size() > bound) buffer.erase(0, buffer.size() - bound);
  return outcome;
}

}  // namespace
}  // namespace vivo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  FuzzedDataProvider in(data, size);
  // Short markers and codes over few byte values, so that they occur in the stream.
  auto code = [&in](std::size_t most) {
    Bytes b = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, most));
    return b;
  };
  Bytes marker = code(4);
  Bytes reset = code(3);
  if (reset.empty() && in.ConsumeBool()) reset = "\x1b@";
  std::size_t dots = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  Framing framing{marker, reset, marker.size() + dots};
  framing.bound = in.ConsumeIntegralInRange<std::size_t>(0, 200);
  Bytes markerAsStored = marker;
  std::replace(markerAsStored.begin(), markerAsStored.end(), '\x1a', '\x18');

  LineFramer framer;
  Bytes buffer, line, plainBuffer, plainLine;
  while (in.remaining_bytes() > 0) {
    Bytes chunk = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    auto outcome = framer.pass(buffer, chunk, framing, line);
    auto expected = plainPass(plainBuffer, chunk, framing, plainLine);
    FUZZ_CHECK(outcome == expected);
    FUZZ_CHECK(buffer.size() <= std::max(framing.bound, framing.lineLength));
    if (outcome == LineFramer::Outcome::Line) {
      FUZZ_CHECK(line.size() == framing.lineLength);
      FUZZ_CHECK(line.compare(0, markerAsStored.size(), markerAsStored) == 0);
      FUZZ_CHECK(line.find('\x1a') == Bytes::npos);
      FUZZ_CHECK(line == plainLine);
    }
    if (outcome == LineFramer::Outcome::PictureEnd) {
      FUZZ_CHECK(buffer.empty());
      FUZZ_CHECK(line.empty());
    }
    FUZZ_CHECK(buffer == plainBuffer);
    line.clear();
    plainLine.clear();
  }
  return 0;
}
