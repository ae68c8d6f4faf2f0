#pragma once

#include "base/bytes.h"

namespace vivo {

// Where a cut picture line goes: the picture file, the printer, the screen, the rows of a
// PNG image. Each sink lives with what it drives.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Takes one whole line: the marker and the graphics bytes as the framer cut them.
  virtual void take(const Bytes& line) = 0;
};

}  // namespace vivo
