/*
 * Runs a play by repeating one pass until it yields an end; an empty optional means go on, so a
 * pass that cuts no line just leads to the next read.
 */
#include "lines/line_pump.h"

#include <optional>

namespace vivo {

namespace {

// One pass of the play; nothing when the play goes on.
std::optional<PlayEnd> playPass(LineBuffers& lines, const Framing& framing, std::size_t chunk,
                                ChunkSource& source, PlayKeys* keys, LineSink& sink) {
  Bytes read;
  if (!source.read(chunk, read)) return PlayEnd::DataEnded;
  lines.appendRead(read, framing);
  if (keys && keys->stopBeforeCut(chunk)) return PlayEnd::KeyPressed;
  switch (lines.nextLine(framing)) {
    case LineFramer::Outcome::PictureEnd:
      return PlayEnd::ResetCodes;
    case LineFramer::Outcome::NoLine:
      return std::nullopt;
    case LineFramer::Outcome::Line:
      break;
  }
  // The line has already left the buffer, so a key here means the sink never gets it.
  if (keys && keys->stopAfterCut()) return PlayEnd::KeyPressed;
  sink.take(lines.line());
  return std::nullopt;
}

}  // namespace

PlayEnd playLines(LineBuffers& lines, const Framing& framing, std::size_t chunk,
                  ChunkSource& source, PlayKeys* keys, LineSink& sink) {
  if (!keys && chunk == 0) return PlayEnd::DataEnded;
  // The framer notices a changed buffer only by its length, so positions kept from earlier use
  // must be dropped.
  lines.startReception();
  for (;;)
    if (std::optional<PlayEnd> end = playPass(lines, framing, chunk, source, keys, sink))
      return *end;
}

}  // namespace vivo
