#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace vivo {

// How a picture came to its end: whole (the reset codes closed it) or cut short (the
// reception was left or given up in the middle of it).
enum class PictureEnding { Complete, CutShort };

// Where a cut picture line goes: the picture file, the printer, the screen, the rows of a
// PNG image. Each sink lives with what it drives. A reception holds its sinks for its
// whole length and tells each, in the order they were listed, when a picture begins, every
// line, when the picture ends and when the reception is over; a sink that needs none of
// these moments leaves them as they are. A saved picture's play only hands lines over.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // A picture begins: what the sink writes to is made ready (a file created, a printer
  // opened, the screen cleared).
  virtual void pictureBegins() {}
  // Takes one whole line: the marker and the graphics bytes as the framer cut them.
  virtual void take(const Bytes& line) = 0;
  // The picture has ended: what belongs to this picture alone is finished (its file
  // closed).
  virtual void pictureEnds(PictureEnding) {}
  // The reception is over: whatever the sink kept open across its pictures is closed.
  virtual void receptionEnds() {}

  // A sink that holds lines back (a printer that is slow or failing, which must not hold
  // back the others) sends what it can now; the reception calls it between lines and
  // when it wakes. Returns the time (clock milliseconds) by which it wants to be called
  // again, or nothing when nothing waits.
  virtual std::optional<std::int64_t> catchUp(std::int64_t /*nowMs*/) { return std::nullopt; }
  // Esc at the failure report of a sink that is failing on its own: it gives its
  // destination up for the rest of this picture. False when the sink was not failing.
  virtual bool giveUpFailing() { return false; }
};

}  // namespace vivo
