#include "receive/live_controls.h"

#include <string>

#include "base/numbers.h"
#include "console/console.h"
#include "link/controller_link.h"
#include "receive/reception.h"

namespace vivo {

namespace {

// The picture goes on from the top left corner of a cleared screen of the given width.
void switchScreen(PictureScreen& screen, Display& display, int width, ScreenMode mode) {
  screen.setWidth(width);
  display.setMode(mode);
  display.clear();
}

// Flips the flag and tells the controller what the flag said before: off when it was on.
void toggleOption(ControllerLink& link, LinkOption option, const char* word) {
  bool wasOn = link.flip(option);
  link.commandMode(location::LiveCommandMode);
  link.sendCommand(location::LiveOption, std::string(word) + (wasOn ? " OFF" : " ON"));
  link.sendCommand(location::LiveTrans, "TRANS");
}

void setJustify(ControllerLink& link, Console& console) {
  for (;;) {
    link.commandMode(location::LiveCommandMode);
    statusBar(console, " ENTER NEW JUSTIFY NUMBER ");
    beep(console);
    console.display().locate(1, 1);
    std::string typed = readLine(console, true);
    float value = leadingNumber(typed);
    if (value < 0 || value > 25) {
      statusBar(console, " ERROR : NUMBER MUST BE BETWEEN 0 AND 25 ");
      beep(console);
      pauseMs(console, 1000);
      continue;
    }
    // The controller gets the text as typed, not the number read from it.
    link.sendCommand(location::LiveJustify, "JUSTIFY " + typed);
    link.sendCommand(location::LiveTrans, "TRANS");
    statusBar(console, console.liveKeyLegend());
    return;
  }
}

void resetController(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  statusBar(station.console, " WAIT - RESETTING PK232 ");
  station.lines.clear();
  receiver.link.commandMode(location::LiveCommandMode);
  receiver.link.sendCommand(location::LiveReset, "RCVE");
  endReception(receiver, reception);
  station.machine.display().setMode(ScreenMode::Text80);
  reception.leave();
}

}  // namespace

void handleLiveKey(Receiver& receiver, Reception& reception, int key) {
  Station& station = receiver.station;
  switch (key) {
    case 1:
      station.screen.home();
      station.machine.display().clear();
      break;
    case 2:
      switchScreen(station.screen, station.machine.display(), 320, ScreenMode::Graphics320);
      break;
    case 3:
      switchScreen(station.screen, station.machine.display(), 640, ScreenMode::Graphics640);
      break;
    case 6:
      toggleOption(receiver.link, LinkOption::Wideshft, "WIDESHFT");
      break;
    case 7:
      toggleOption(receiver.link, LinkOption::Leftrite, "LEFTRITE");
      break;
    case 8:
      toggleOption(receiver.link, LinkOption::Faxneg, "FAXNEG");
      break;
    case 9:
      setJustify(receiver.link, station.console);
      break;
    case 10:
      resetController(receiver, reception);
      break;
    default:
      break;  // F4, F5 and every other extended key do nothing.
  }
}

void serveLiveKeys(Receiver& receiver, Reception& reception) {
  Bytes key = receiver.station.console.keyboard().poll();
  if (key.size() >= 2) {
    handleLiveKey(receiver, reception, static_cast<unsigned char>(key.back()) - 58);
  } else if (key == "\x1b") {
    reception.giveUpFailing();
  }
}

}  // namespace vivo
