#include "pictures/saved_play.h"

#include "base/bytes.h"

namespace vivo {

namespace {

// The readable data of the chosen file; a failed read goes to the error trap.
class SavedFileSource : public ChunkSource {
 public:
  SavedFileSource(RunState& run, SavedPicture& picture) : run_(run), picture_(picture) {}
  bool read(std::size_t count, Bytes& into) override {
    bool ended = false;
    run_.trap.attempt(
        location::SavedPictureRead,
        [&] {
          ended = picture_.data.atEnd();
          if (!ended) into = picture_.data.read(count);
        },
        Next::MainMenu);
    return !ended;
  }

 private:
  RunState& run_;
  SavedPicture& picture_;
};

class RunKeys : public PlayKeys {
 public:
  explicit RunKeys(RunState& run) : run_(run) {}
  bool stopBeforeCut(std::size_t chunk) override {
    if (chunk == 0) {
      run_.keyboard().waitKey();
      return true;
    }
    return !run_.keyboard().poll().empty();
  }
  bool stopAfterCut() override { return !run_.keyboard().poll().empty(); }

 private:
  RunState& run_;
};

}  // namespace

PlayEnd playSavedLines(RunState& run, SavedPicture& picture, LineSink& sink) {
  std::size_t lineLength = run.dotsPerLine() + run.lineMarker.size();
  Framing framing = savedPictureFraming(run.lineMarker, run.activeResetCodes, lineLength);
  SavedFileSource source(run, picture);
  RunKeys keys(run);
  PlayEnd end =
      playLines(run.lines, framing, chunkSize(picture.fileLength, lineLength), source, &keys, sink);
  closeSavedPicture(run);
  return end;
}

}  // namespace vivo
