#include "base/bytes.h"
#include "common/ui.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"
#include "pictures/saved_play.h"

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
  PlayEnd end = playSavedLines(run, picture, [&](const Bytes& line) {
    // A failed send is retried whole, so the printer never gets part of a line.
    run.trap.attempt(
        location::SavedPicturePrinterSend, [&] { run.printer().send(line); }, Next::MainMenu);
  });
  bool waitForKey = end != PlayEnd::KeyPressed;
  if (end != PlayEnd::DataEnded) closePrinter(run);
  if (end == PlayEnd::DataEnded) statusBar(run, EndOfFileMessage);
  if (end == PlayEnd::ResetCodes) statusBar(run, ResetCodesMessage);
  if (waitForKey) run.keyboard().waitKey();
  run.lines.clear();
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
