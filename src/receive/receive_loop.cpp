#include <utility>

#include "console/console.h"
#include "link/controller_link.h"
#include "printer/printer_sink.h"
#include "receive/live_controls.h"
#include "receive/picture_log.h"
#include "receive/reception.h"
#include "screen/screen_sink.h"

namespace vivo {

namespace {

// A function key goes to the live controls; returns false when it ended the reception.
bool serveKeyboard(Receiver& receiver) {
  if (auto key = pollFunctionKey(receiver.station.console))
    if (handleLiveKey(receiver, *key)) return false;
  return true;
}

// The screen's share of a line: the keyboard is served once more first, then the
// graphics bytes are drawn. Returns false when a live key ended the reception.
bool screenLineStep(Receiver& receiver) {
  if (!serveKeyboard(receiver)) return false;
  Station& station = receiver.station;
  ScreenSink(station.screen, station.machine.display(), station.config.dotsPerLine())
      .take(station.lines.line());
  return true;
}

// The printer of a reception as a line sink.
PrinterSink receptionPrinter(Station& station) {
  return PrinterSink(station.machine.printer(), station.channels, station.trap, station.config,
                     ReceptionPrinterSteps);
}

void showStartMessage(ReceptionState& state, Console& console) {
  Display& d = console.display();
  switch (state.startMode()) {
    case 1:
      state.setStartMode(0);
      writeAt(console, 10, 15, " WAITING FOR A NEW LINE TO BEGIN.", true);
      break;
    case 2:
      state.setStartMode(0);
      d.write(" ", true);
      d.write("WAITING FOR A NEW PICTURE", true);
      break;
    default:
      break;
  }
}

}  // namespace

void resetReceptionValues(Receiver& receiver) {
  receiver.station.lines.clear();
  receiver.station.screen.resetWidth();
  receiver.state.resetForVisit();
}

void beginPicture(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  ReceptionState& state = receiver.state;
  const Configuration& config = station.config;
  Display& d = station.machine.display();
  station.screen.setWidth(640);
  if (state.targets().disk)
    createPictureFile(station.channels, station.trap, state.pictureFileName(), config.settings());
  if (state.targets().printer && !station.channels.printerOpen()) receptionPrinter(station).open();
  if (state.targets().screen) {
    d.setMode(ScreenMode::Graphics640);
    d.clear();
    statusBar(station.console, station.console.liveKeyLegend());
  } else {
    showStartMessage(state, station.console);
  }
  reception.lineLength = config.lineMarker().size() + config.dotsPerLine();
  state.progress().pictureBegun(d, station.machine.clock(), state.progressFileName());
}

namespace {

// Sends a cut line to the picture file, the printer and the screen. Returns false when a
// live key ended the reception.
bool deliverLine(Receiver& receiver) {
  Station& station = receiver.station;
  ReceptionState& state = receiver.state;
  const Bytes& line = station.lines.line();
  if (state.targets().disk) PictureFileSink(station.channels, station.trap).take(line);
  if (state.targets().printer) receptionPrinter(station).take(line);
  if (state.targets().screen && !screenLineStep(receiver)) return false;
  // After the line is drawn, so that the count never runs ahead of the picture.
  state.progress().lineReceived(station.machine.display(), station.machine.clock(),
                                state.progressFileName());
  station.lines.clearLine();
  return true;
}

PassEnd outcomeOf(Receiver& receiver, LineFramer::Outcome outcome) {
  switch (outcome) {
    case LineFramer::Outcome::PictureEnd:
      return PassEnd::PictureEnd;
    case LineFramer::Outcome::NoLine:
      return PassEnd::Continue;
    case LineFramer::Outcome::Line:
      break;
  }
  return deliverLine(receiver) ? PassEnd::Continue : PassEnd::Left;
}

}  // namespace

PassEnd receivePass(Receiver& receiver, Reception& reception) {
  if (!serveKeyboard(receiver)) return PassEnd::Left;
  Station& station = receiver.station;
  Framing framing{station.config.lineMarker(), station.config.activeResetCodes(),
                  reception.lineLength};
  LineBuffers& lines = station.lines;
  // A whole line still in the buffer (bytes came faster than lines went out, or while a
  // step was retried) goes out before anything more is read.
  LineFramer::Outcome waitingLine = lines.nextLine(framing);
  if (waitingLine != LineFramer::Outcome::NoLine) return outcomeOf(receiver, waitingLine);

  SerialPort& port = station.machine.serial();
  bool waiting = false;
  station.trap.attempt(location::SerialRead, [&] { waiting = port.waiting() > 0; });
  if (!waiting) return PassEnd::Idle;
  // Only what the buffer can hold is taken; the port keeps the rest for later passes.
  std::size_t room = lines.room(framing);
  Bytes taken;
  station.trap.attempt(location::SerialRead, [&] { taken = port.take(room); });
  lines.appendChunk(std::move(taken), framing);
  return outcomeOf(receiver, lines.nextLine(framing));
}

void awaitInput(Receiver& receiver, Reception& reception) {
  Station& station = receiver.station;
  const Bytes& reset = station.config.activeResetCodes();
  Framing framing{station.config.lineMarker(), reset, reception.lineLength};
  // Nothing can happen until a line may be whole, the reset codes may have come, or the
  // first bytes of a new line have waited a moment; a key wakes the wait too. The line
  // after it will be a whole line long, which lets the port plan its sleep past this one.
  int latency = station.lines.buffer().empty() ? FirstBytesLatencyMs : 0;
  station.machine.serial().setWakeHint(station.lines.bytesToNextLine(framing), reset, latency,
                                       reception.lineLength);
  station.trap.attempt(location::SerialRead, [&] { station.machine.waitForInput(); });
}

bool endPicture(Receiver& receiver) {
  ReceptionState& state = receiver.state;
  if (state.targets().disk) {
    closePictureFile(receiver);
    if (state.autoLog()) {
      state.progress().movingOn(state.pictureFileName());
      nextPictureName(state, receiver.station.trap);
      return true;
    }
  }
  closeReceptionChannels(receiver);
  return false;
}

void closeReceptionChannels(Receiver& receiver) {
  Station& station = receiver.station;
  closePictureFile(receiver);
  receptionPrinter(station).close();
  receiver.link.close();
}

Next receivePictures(Receiver& receiver) {
  Reception reception;
  receiver.station.lines.startReception();
  for (;;) {
    beginPicture(receiver, reception);
    for (bool picture = true; picture;) {
      switch (receivePass(receiver, reception)) {
        case PassEnd::Idle:
          // Nothing came: sleep until a key or serial bytes do, rather than spin.
          awaitInput(receiver, reception);
          break;
        case PassEnd::Continue:
          break;
        case PassEnd::PictureEnd:
          picture = false;
          break;
        case PassEnd::Left:
          return Next::MainMenu;
      }
    }
    if (!endPicture(receiver)) return Next::MainMenu;
  }
}

}  // namespace vivo
