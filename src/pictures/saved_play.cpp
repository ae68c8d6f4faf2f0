/*
 * Plays an opened picture file into a line sink by joining three parts for playLines: a source
 * that reads the file, keys that stop the play, and the framing taken from the configuration. The
 * header must be loaded and the line values rebuilt beforehand, because the line length, marker
 * and reset codes are fetched once at the start.
 */
#include "pictures/saved_play.h"

#include "base/bytes.h"

namespace vivo {

namespace {

// The picture bytes of the chosen file; a failed read goes to the error trap.
class SavedFileSource : public ChunkSource {
 public:
  SavedFileSource(ErrorTrap& trap, SavedPicture& picture) : trap_(trap), picture_(picture) {}
  bool read(std::size_t count, Bytes& into) override {
    bool ended = false;
    // The reader answers false at the end of the data, which is turned round here and back again
    // in the result.
    trap_.attempt(
        location::SavedPictureRead, [&] { ended = !picture_.reader.read(count, into); },
        Next::MainMenu);
    return !ended;
  }

 private:
  ErrorTrap& trap_;
  SavedPicture& picture_;
};

class KeyboardKeys : public PlayKeys {
 public:
  explicit KeyboardKeys(Keyboard& keyboard) : keyboard_(keyboard) {}
  bool stopBeforeCut(std::size_t chunk) override {
    // A chunk of zero waits for a key and then stops; any other size only polls, so the play goes
    // on while no key is there.
    if (chunk == 0) {
      keyboard_.waitKey();
      return true;
    }
    return !keyboard_.poll().empty();
  }
  bool stopAfterCut() override { return !keyboard_.poll().empty(); }

 private:
  Keyboard& keyboard_;
};

}  // namespace

PlayEnd playSavedLines(Station& station, SavedPicture& picture, LineSink& sink) {
  const Configuration& config = station.config;
  std::size_t lineLength = config.lineLength();
  Framing framing = savedPictureFraming(config.lineMarker(), config.activeResetCodes(), lineLength);
  SavedFileSource source(station.trap, picture);
  KeyboardKeys keys(station.machine.keyboard());
  PlayEnd end =
      playLines(station.lines, framing, picture.reader.chunkFor(lineLength), source, &keys, sink);
  // The file is closed before the caller puts up its closing message, so picture.reader must not
  // be used after this call.
  closeSavedPicture(station.channels, station.trap);
  return end;
}

}  // namespace vivo
