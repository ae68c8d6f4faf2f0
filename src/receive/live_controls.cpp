#include "receive/live_controls.h"

#include <string>

#include "common/numbers.h"
#include "common/ui.h"
#include "link/controller_link.h"
#include "receive/reception.h"

namespace vivo {

namespace {

// The picture goes on from the top left corner of a cleared screen of the given width.
void switchScreen(RunState& run, int width, ScreenMode mode) {
  Display& d = run.display();
  run.plotter.setWidth(static_cast<std::uint16_t>(width));
  run.screenWidth = width;
  d.setMode(mode);
  d.clear();
}

// Flips the flag and tells the controller what the flag said before: off when it was on.
void toggleOption(RunState& run, bool& flag, const char* word) {
  bool wasOn = flag;
  flag = !flag;
  commandMode(run, location::LiveCommandMode);
  sendCommand(run, location::LiveOption, std::string(word) + (wasOn ? " OFF" : " ON"));
  sendCommand(run, location::LiveTrans, "TRANS");
}

void setJustify(RunState& run) {
  for (;;) {
    commandMode(run, location::LiveCommandMode);
    statusBar(run, " ENTER NEW JUSTIFY NUMBER ");
    beep(run);
    run.display().locate(1, 1);
    std::string typed = readLine(run, true);
    float value = leadingNumber(typed);
    if (value < 0 || value > 25) {
      statusBar(run, " ERROR : NUMBER MUST BE BETWEEN 0 AND 25 ");
      beep(run);
      pauseMs(run, 1000);
      continue;
    }
    // The controller gets the text as typed, not the number read from it.
    sendCommand(run, location::LiveJustify, "JUSTIFY " + typed);
    sendCommand(run, location::LiveTrans, "TRANS");
    statusBar(run, run.liveKeyLegend);
    return;
  }
}

void resetController(RunState& run) {
  statusBar(run, " WAIT - RESETTING PK232 ");
  run.lines.clear();
  commandMode(run, location::LiveCommandMode);
  sendCommand(run, location::LiveReset, "RCVE");
  closeReceptionChannels(run);
  run.display().setMode(ScreenMode::Text80);
}

}  // namespace

std::optional<Next> handleLiveKey(RunState& run, int key) {
  switch (key) {
    case 1:
      run.plotter.home();
      run.display().clear();
      break;
    case 2:
      switchScreen(run, 320, ScreenMode::Graphics320);
      break;
    case 3:
      switchScreen(run, 640, ScreenMode::Graphics640);
      break;
    case 6:
      toggleOption(run, run.wideshftOn, "WIDESHFT");
      break;
    case 7:
      toggleOption(run, run.leftriteOn, "LEFTRITE");
      break;
    case 8:
      toggleOption(run, run.faxnegOn, "FAXNEG");
      break;
    case 9:
      setJustify(run);
      break;
    case 10:
      resetController(run);
      return Next::MainMenu;
    default:
      break;  // F4, F5 and every other extended key do nothing.
  }
  return std::nullopt;
}

}  // namespace vivo
