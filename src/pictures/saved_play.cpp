#include "pictures/saved_play.h"

#include "base/bytes.h"

namespace vivo {

namespace {

// One pass of the pump; nothing when the play goes on.
std::optional<PlayEnd> playPass(RunState& run, SavedPicture& picture,
                                const std::function<void(const Bytes& line)>& sink) {
  std::size_t lineLength = run.dotsPerLine() + run.lineMarker.size();
  std::size_t chunk = chunkSize(picture.fileLength, lineLength);
  if (!readNextChunk(run, picture, chunk)) return PlayEnd::DataEnded;
  if (keyPressed(run, chunk)) return PlayEnd::KeyPressed;
  if (findBytes(run.lines.buffer(), run.activeResetCodes) != NotFound) return PlayEnd::ResetCodes;
  std::size_t markerAt = findBytes(run.lines.buffer(), run.lineMarker);
  if (markerAt == NotFound || !run.lines.cutLine(markerAt, lineLength)) return std::nullopt;
  if (!run.keyboard().poll().empty()) return PlayEnd::KeyPressed;
  sink(run.lines.line());
  return std::nullopt;
}

}  // namespace

PlayEnd playSavedLines(RunState& run, SavedPicture& picture,
                       const std::function<void(const Bytes& line)>& sink) {
  for (;;) {
    if (std::optional<PlayEnd> end = playPass(run, picture, sink)) {
      closeSavedPicture(run);
      return *end;
    }
  }
}

}  // namespace vivo
