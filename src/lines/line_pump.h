#pragma once

#include <cstddef>

#include "base/bytes.h"
#include "lines/line_buffers.h"
#include "lines/line_framer.h"
#include "lines/line_sink.h"

namespace vivo {

// Where the bytes of a played picture come from: a saved picture file, the bytes of one
// held in memory.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Puts up to `count` further bytes into `into`; false, with `into` untouched, when the
  // data has been read to its end.
  virtual bool read(std::size_t count, Bytes& into) = 0;
};

// The keyboard of a play, for the players that have one.
class PlayKeys {
 public:
  virtual ~PlayKeys() = default;
  // The check after a read: true when a key was waiting (it is consumed). With `chunk`
  // 0 the passes read nothing and can change nothing until a key comes, so this waits
  // for the key.
  virtual bool stopBeforeCut(std::size_t chunk) = 0;
  // The check between the cut and the sink: true when a key came meanwhile.
  virtual bool stopAfterCut() = 0;
};

// How a play ended.
enum class PlayEnd {
  DataEnded,   // the source was read to its end (or, without keys, it can give nothing)
  KeyPressed,  // a key stopped it
  ResetCodes,  // the reset codes turned up in the buffer
};

// The loop that plays a picture from a source into a sink, one pass at a time: a pass
// reads one chunk (`chunk` bytes) and stops at the end of the data, then checks the keys,
// then lets the framer cut at most one line (the reset codes end the play there), checks
// the keys once more and hands the line to the sink. Without keys a play whose chunk is
// 0 ends at once: nothing could ever be read. The buffer and the line are those of
// `lines`; what follows the end is the caller's.
PlayEnd playLines(LineBuffers& lines, const Framing& framing, std::size_t chunk,
                  ChunkSource& source, PlayKeys* keys, LineSink& sink);

}  // namespace vivo
