#include "base/bytes.h"
#include "common/ui.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"
#include "pictures/saved_play.h"
#include "screen/screen_sink.h"

namespace vivo {

namespace {

constexpr const char* DisplayPrompt =
    " ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER `*' FOR DIRECTORY ";
constexpr const char* DisplayingMessage = " DISPLAYING PICTURE .. HIT ANY KEY FOR MAIN MENU ";
constexpr const char* EndOfFileMessage = " HIT ANY KEY TO CONTINUE ";
constexpr const char* StoppedMessage = " HIT ANY KEY FOR MAIN MENU ";
constexpr const char* ResetCodesMessage = " PICTURE COMPLETE .. HIT ANY KEY FOR MENU ";

// The screen of the run, forgetting each line once it is drawn: only a line that a key
// stopped before the screen took it stays in the line buffers.
class SavedScreenSink : public ScreenSink {
 public:
  explicit SavedScreenSink(RunState& run)
      : ScreenSink(run.plotter, run.display(), run.screenWidth, run.dotsPerLine()), run_(run) {}
  void take(const Bytes& line) override {
    ScreenSink::take(line);
    run_.lines.clearLine();
  }

 private:
  RunState& run_;
};

// Plays the picture lines onto the 640-dot screen, one chunk read and at most one line
// drawn a pass, until the data ends, a key is pressed or the reset codes turn up; then
// waits for a key.
Next playOnScreen(RunState& run, SavedPicture& picture) {
  run.display().setMode(ScreenMode::Graphics640);
  statusBar(run, DisplayingMessage);
  SavedScreenSink screen(run);
  PlayEnd end = playSavedLines(run, picture, screen);
  switch (end) {
    case PlayEnd::DataEnded:
      statusBar(run, EndOfFileMessage);
      break;
    case PlayEnd::KeyPressed:
      statusBar(run, StoppedMessage);
      break;
    case PlayEnd::ResetCodes:
      run.lines.clearLine();
      run.lines.clearBuffer();
      statusBar(run, ResetCodesMessage);
      break;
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
