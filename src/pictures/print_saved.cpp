#include "base/bytes.h"
#include "common/ui.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"

namespace vivo {

namespace {

constexpr const char* PrintPrompt =
    " ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER `*' FOR DIRECTORY ";
constexpr const char* PrintingMessage = " PRINTING PICTURE .  HIT ANY KEY TO STOP ";
// Two blanks after the dots at the end of the data, one when the reset codes end it.
constexpr const char* EndOfFileMessage = " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE ";
constexpr const char* ResetCodesMessage = " PICTURE COMPLETE .. HIT ANY KEY TO CONTINUE ";

void closePrinter(RunState& run) {
  run.trap.attempt(
      location::SavedPicturePrinterClose, [&] { run.printer().close(); }, Next::MainMenu);
}

// Sends the picture lines to the printer, one chunk read and at most one whole line sent
// a pass. A key stops it at once; the end of the data and the reset codes wait for a key.
Next playToPrinter(RunState& run, SavedPicture& picture) {
  bool waitForKey = true;
  for (;;) {
    std::size_t lineLength = run.dotsPerLine() + run.lineMarker.size();
    std::size_t chunk = chunkSize(picture.fileLength, lineLength);
    if (!readNextChunk(run, picture, chunk)) {
      closeSavedPicture(run);
      statusBar(run, EndOfFileMessage);
      break;
    }
    if (keyPressed(run, chunk)) {
      closeSavedPicture(run);
      closePrinter(run);
      waitForKey = false;
      break;
    }
    std::size_t markerAt = findBytes(run.lines.buffer(), run.lineMarker);
    if (findBytes(run.lines.buffer(), run.activeResetCodes) != NotFound) {
      closeSavedPicture(run);
      closePrinter(run);
      statusBar(run, ResetCodesMessage);
      break;
    }
    if (markerAt == NotFound) continue;
    if (!run.lines.cutLine(markerAt, lineLength)) continue;
    if (!run.keyboard().poll().empty()) {
      closeSavedPicture(run);
      closePrinter(run);
      waitForKey = false;
      break;
    }
    // A failed send is retried whole, so the printer never gets part of a line.
    run.trap.attempt(
        location::SavedPicturePrinterSend, [&] { run.printer().send(run.lines.line()); },
        Next::MainMenu);
  }
  if (waitForKey) run.keyboard().waitKey();
  run.lines.clearLine();
  run.lines.clearBuffer();
  run.lines.clearChunk();
  closeSavedPicture(run);
  closePrinter(run);
  return Next::MainMenu;
}

}  // namespace

Next printSavedPicture(RunState& run) {
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(run, PrintPrompt);
    if (!picture) return Next::MainMenu;
    if (!readHeaderItems(run, *picture)) continue;
    // The printer of the last applySettings: the header's printer port does not choose it.
    run.trap.attempt(
        location::SavedPicturePrinterOpen,
        [&] {
          if (!run.printer().isOpen()) run.printer().open(run.printerDeviceName);
        },
        Next::MainMenu);
    rebuildLineValues(run);
    statusBar(run, PrintingMessage);
    return playToPrinter(run, *picture);
  }
}

}  // namespace vivo
