#include "link/controller_link.h"
#include "receive/picture_log.h"
#include "receive/reception.h"
#include "receive/reception_progress.h"
#include "receive/screen_line.h"
#include "screen/live_controls.h"
#include "shell/ui.h"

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
  drawScreenLine(run, run.currentLine);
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

void beginPicture(RunState& run, Reception& reception) {
  Display& d = run.display();
  run.plotter.call(d, FaxRowPlotter::Wide, " ");
  run.screenWidth = 640;
  if (run.targets.disk) createPictureFile(run);
  if (run.targets.printer && !run.printer().isOpen())
    run.trap.attempt(location::PrinterOpen, [&] { run.printer().open(run.printerDeviceName); });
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

PassEnd receivePass(RunState& run, Reception& reception) {
  if (!serveKeyboard(run)) return PassEnd::Left;
  SerialPort& port = run.serial();
  bool waiting = false;
  run.trap.attempt(location::SerialRead, [&] { waiting = port.waiting() > 0; });
  if (!waiting) return PassEnd::Idle;
  run.trap.attempt(location::SerialRead, [&] { run.serialChunk = port.takeAll(); });

  Framing framing{run.lineMarker, run.activeResetCodes, reception.lineLength};
  switch (reception.framer.pass(run.receiveBuffer, run.serialChunk, framing, run.currentLine)) {
    case LineFramer::Outcome::PictureEnd:
      return PassEnd::PictureEnd;
    case LineFramer::Outcome::NoLine:
      return PassEnd::Continue;
    case LineFramer::Outcome::Line:
      break;
  }
  if (run.targets.disk) writePictureLine(run, run.currentLine);
  if (run.targets.printer)
    run.trap.attempt(location::PrinterWrite, [&] { run.printer().send(run.currentLine); });
  if (run.targets.screen && !screenLineStep(run)) return PassEnd::Left;
  // After the line is drawn, so that the count never runs ahead of the picture.
  progressLineReceived(run);
  run.currentLine.clear();
  return PassEnd::Continue;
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
  run.trap.attempt(location::PrinterClose, [&] { run.printer().close(); });
  closeControllerLink(run);
}

Next receivePictures(RunState& run) {
  Reception reception;
  for (;;) {
    beginPicture(run, reception);
    for (bool picture = true; picture;) {
      switch (receivePass(run, reception)) {
        case PassEnd::Idle:
          // Nothing came: sleep until a key or serial bytes do, rather than spin.
          run.trap.attempt(location::SerialRead, [&] { run.machine.waitForInput(); });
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
