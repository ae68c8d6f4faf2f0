#include "base/bytes.h"
#include "common/ui.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"
#include "screen/screen_line.h"

namespace vivo {

namespace {

constexpr const char* DisplayPrompt =
    " ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER `*' FOR DIRECTORY ";
constexpr const char* DisplayingMessage = " DISPLAYING PICTURE .. HIT ANY KEY FOR MAIN MENU ";
constexpr const char* EndOfFileMessage = " HIT ANY KEY TO CONTINUE ";
constexpr const char* StoppedMessage = " HIT ANY KEY FOR MAIN MENU ";
constexpr const char* ResetCodesMessage = " PICTURE COMPLETE .. HIT ANY KEY FOR MENU ";

// Plays the picture lines onto the 640-dot screen, one chunk read and at most one line
// drawn a pass, until the data ends, a key is pressed or the reset codes turn up; then
// waits for a key.
Next playOnScreen(RunState& run, SavedPicture& picture) {
  run.display().setMode(ScreenMode::Graphics640);
  statusBar(run, DisplayingMessage);
  for (;;) {
    std::size_t lineLength = run.dotsPerLine() + run.lineMarker.size();
    std::size_t chunk = chunkSize(picture.fileLength, lineLength);
    if (!readNextChunk(run, picture, chunk)) {
      closeSavedPicture(run);
      statusBar(run, EndOfFileMessage);
      break;
    }
    std::size_t markerAt = findBytes(run.lines.buffer(), run.lineMarker);
    if (keyPressed(run, chunk)) {
      closeSavedPicture(run);
      statusBar(run, StoppedMessage);
      break;
    }
    if (findBytes(run.lines.buffer(), run.activeResetCodes) != NotFound) {
      closeSavedPicture(run);
      run.lines.clearLine();
      run.lines.clearBuffer();
      statusBar(run, ResetCodesMessage);
      break;
    }
    if (markerAt == NotFound) continue;
    if (!run.lines.cutLine(markerAt, lineLength)) continue;
    if (!run.keyboard().poll().empty()) {
      closeSavedPicture(run);
      statusBar(run, StoppedMessage);
      break;
    }
    drawScreenLine(run.plotter, run.display(), run.screenWidth, run.dotsPerLine(),
                   run.lines.line());
    run.lines.clearLine();
  }
  run.keyboard().waitKey();
  closeSavedPicture(run);
  return Next::MainMenu;
}

}  // namespace

Next displaySavedPicture(RunState& run) {
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(run, DisplayPrompt);
    if (!picture) return Next::MainMenu;
    run.plotter.setWidth(640);
    if (!readPictureHeader(run, *picture)) continue;
    return playOnScreen(run, *picture);
  }
}

}  // namespace vivo
