#include <utility>

#include "common/ui.h"
#include "link/controller_link.h"
#include "printer/printer_sink.h"
#include "receive/live_controls.h"
#include "receive/picture_log.h"
#include "receive/reception.h"
#include "receive/reception_progress.h"
#include "screen/screen_sink.h"

namespace vivo {

namespace {

// A function key goes to the live controls; returns false when it ended the reception.
bool serveKeyboard(RunState& run) {
  if (auto key = pollFunctionKey(run))
    if (handleLiveKey(run, *key)) return false;
  return true;
}

// The screen's share of a line: the keyboard is served once more first, then the
// graphics bytes are drawn. Returns false when a live key ended the reception.
bool screenLineStep(RunState& run) {
  if (!serveKeyboard(run)) return false;
  ScreenSink(run.plotter, run.display(), run.screenWidth, run.dotsPerLine()).take(run.lines.line());
  return true;
}

void showStartMessage(RunState& run) {
  Display& d = run.display();
  switch (run.startMode) {
    case 1:
      run.startMode = 0;
      writeAt(run, 10, 15, " WAITING FOR A NEW LINE TO BEGIN.", true);
      break;
    case 2:
      run.startMode = 0;
      d.write(" ", true);
      d.write("WAITING FOR A NEW PICTURE", true);
      break;
    default:
      break;
  }
}

}  // namespace

void resetReceptionValues(RunState& run) {
  run.lines.clear();
  run.screenWidth = 640;
  run.targets = OutputTargets{};
  run.progress = RunState::Progress{};
}

void beginPicture(RunState& run, Reception& reception) {
  Display& d = run.display();
  run.plotter.setWidth(640);
  run.screenWidth = 640;
  if (run.targets.disk) createPictureFile(run);
  if (run.targets.printer && !run.printer().isOpen())
    PrinterSink(run, ReceptionPrinterSteps).open();
  if (run.targets.screen) {
    d.setMode(ScreenMode::Graphics640);
    d.clear();
    statusBar(run, run.liveKeyLegend);
  } else {
    showStartMessage(run);
  }
  reception.lineLength = run.lineMarker.size() + run.dotsPerLine();
  progressPictureBegun(run);
}

namespace {

// Sends a cut line to the picture file, the printer and the screen. Returns false when a
// live key ended the reception.
bool deliverLine(RunState& run) {
  if (run.targets.disk) PictureFileSink(run).take(run.lines.line());
  if (run.targets.printer) PrinterSink(run, ReceptionPrinterSteps).take(run.lines.line());
  if (run.targets.screen && !screenLineStep(run)) return false;
  // After the line is drawn, so that the count never runs ahead of the picture.
  progressLineReceived(run);
  run.lines.clearLine();
  return true;
}

PassEnd outcomeOf(RunState& run, LineFramer::Outcome outcome) {
  switch (outcome) {
    case LineFramer::Outcome::PictureEnd:
      return PassEnd::PictureEnd;
    case LineFramer::Outcome::NoLine:
      return PassEnd::Continue;
    case LineFramer::Outcome::Line:
      break;
  }
  return deliverLine(run) ? PassEnd::Continue : PassEnd::Left;
}

}  // namespace

PassEnd receivePass(RunState& run, Reception& reception) {
  if (!serveKeyboard(run)) return PassEnd::Left;
  Framing framing{run.lineMarker, run.activeResetCodes, reception.lineLength};
  LineBuffers& lines = run.lines;
  // A whole line still in the buffer (bytes came faster than lines went out, or while a
  // step was retried) goes out before anything more is read.
  LineFramer::Outcome waitingLine = lines.nextLine(framing);
  if (waitingLine != LineFramer::Outcome::NoLine) return outcomeOf(run, waitingLine);

  SerialPort& port = run.serial();
  bool waiting = false;
  run.trap.attempt(location::SerialRead, [&] { waiting = port.waiting() > 0; });
  if (!waiting) return PassEnd::Idle;
  // Only what the buffer can hold is taken; the port keeps the rest for later passes.
  std::size_t room = lines.room(framing);
  Bytes taken;
  run.trap.attempt(location::SerialRead, [&] { taken = port.take(room); });
  lines.appendChunk(std::move(taken), framing);
  return outcomeOf(run, lines.nextLine(framing));
}

void awaitInput(RunState& run, Reception& reception) {
  Framing framing{run.lineMarker, run.activeResetCodes, reception.lineLength};
  // Nothing can happen until a line may be whole, the reset codes may have come, or the
  // first bytes of a new line have waited a moment; a key wakes the wait too.
  int latency = run.lines.buffer().empty() ? FirstBytesLatencyMs : 0;
  run.serial().setWakeHint(run.lines.bytesToNextLine(framing), run.activeResetCodes, latency);
  run.trap.attempt(location::SerialRead, [&] { run.machine.waitForInput(); });
}

bool endPicture(RunState& run) {
  if (run.targets.disk) {
    closePictureFile(run);
    if (run.autoLog) {
      progressMovingOn(run);
      nextPictureName(run);
      return true;
    }
  }
  closeReceptionChannels(run);
  return false;
}

void closeReceptionChannels(RunState& run) {
  closePictureFile(run);
  PrinterSink(run, ReceptionPrinterSteps).close();
  closeControllerLink(run);
}

Next receivePictures(RunState& run) {
  Reception reception;
  run.lines.startReception();
  for (;;) {
    beginPicture(run, reception);
    for (bool picture = true; picture;) {
      switch (receivePass(run, reception)) {
        case PassEnd::Idle:
          // Nothing came: sleep until a key or serial bytes do, rather than spin.
          awaitInput(run, reception);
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
    if (!endPicture(run)) return Next::MainMenu;
  }
}

}  // namespace vivo
