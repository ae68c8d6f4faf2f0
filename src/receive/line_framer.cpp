#include "receive/line_framer.h"

#include <algorithm>

namespace vivo {

LineFramer::Outcome LineFramer::pass(Bytes& buffer, std::string_view chunk, const Framing& f,
                                     Bytes& line) {
  const std::string_view marker = f.lineMarker;
  const std::string_view reset = f.resetCodes;
  bool known = buffer.size() == knownLength_;
  if (!known) markerFrom_ = 0;
  std::size_t old = known ? buffer.size() : 0;
  buffer.append(chunk);

  // Only an occurrence that reaches into the new bytes can be new.
  std::size_t resetFrom = old >= reset.size() ? old - reset.size() + 1 : 0;
  bool resetFound = reset.empty() ? !buffer.empty()
                                  : buffer.find(reset.data(), resetFrom, reset.size()) != NotFound;
  if (resetFound) {
    buffer.clear();
    line.clear();
    markerFrom_ = 0;
    knownLength_ = 0;
    return Outcome::PictureEnd;
  }

  Outcome outcome = Outcome::NoLine;
  std::size_t p = marker.empty() ? (buffer.empty() ? NotFound : 0)
                                 : buffer.find(marker.data(), markerFrom_, marker.size());
  if (p == NotFound) {
    // A marker that starts in the last bytes may still be completed by the next ones.
    markerFrom_ = buffer.size() >= marker.size() ? buffer.size() - marker.size() + 1 : 0;
  } else {
    buffer.erase(0, p);
    // The buffer begins with a marker now; after a cut nothing is known of the rest.
    markerFrom_ = 0;
    if (buffer.size() >= f.lineLength) {
      line.assign(buffer, 0, f.lineLength);
      buffer.erase(0, f.lineLength);
      std::replace(line.begin(), line.end(), '\x1a', '\x18');
      outcome = Outcome::Line;
    }
  }

  // Bytes that could not become a line are bounded: the oldest go. A buffer that begins
  // with a marker and holds less than a line is never cut short by this.
  std::size_t bound = std::max(f.bound, f.lineLength);
  if (buffer.size() > bound) {
    std::size_t drop = buffer.size() - bound;
    buffer.erase(0, drop);
    markerFrom_ = markerFrom_ > drop ? markerFrom_ - drop : 0;
  }
  knownLength_ = buffer.size();
  return outcome;
}

}  // namespace vivo
