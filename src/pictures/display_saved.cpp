#include "base/bytes.h"
#include "console/console.h"
#include "pictures/png_export.h"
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
  explicit SavedScreenSink(Station& station)
      : ScreenSink(station.screen, station.machine.display(), station.config.dotsPerLine()),
        lines_(station.lines) {}
  void take(const Bytes& line) override {
    ScreenSink::take(line);
    lines_.clearLine();
  }

 private:
  LineBuffers& lines_;
};

// Plays the picture lines onto the 640-dot screen, one chunk read and at most one line
// drawn a pass, until the data ends, a key is pressed or the reset codes turn up; then
// waits for a key.
Next playOnScreen(Station& station, SavedPicture& picture) {
  Console& console = station.console;
  console.display().setMode(ScreenMode::Graphics640);
  console.display().beginPicture(static_cast<int>(station.config.dotsPerLine()),
                                 graphicsDotAspect(station.config.settings().graphics()));
  statusBar(console, DisplayingMessage);
  SavedScreenSink screen(station);
  PlayEnd end = playSavedLines(station, picture, screen);
  switch (end) {
    case PlayEnd::DataEnded:
      statusBar(console, EndOfFileMessage);
      break;
    case PlayEnd::KeyPressed:
      statusBar(console, StoppedMessage);
      break;
    case PlayEnd::ResetCodes:
      station.lines.clearLine();
      station.lines.clearBuffer();
      statusBar(console, ResetCodesMessage);
      break;
  }
  console.keyboard().waitKey();
  closeSavedPicture(station.channels, station.trap);
  return Next::MainMenu;
}

}  // namespace

Next displaySavedPicture(Station& station) {
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(station, DisplayPrompt);
    if (!picture) return Next::MainMenu;
    // The plotter starts at the top left of the 640-dot screen; the width lines are fitted
    // to is 640 already, as the main menu left it.
    station.screen.setWidth(640);
    if (!readPictureHeader(station, *picture)) continue;
    return playOnScreen(station, *picture);
  }
}

}  // namespace vivo
