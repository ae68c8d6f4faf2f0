#include "base/bytes.h"
#include "common/ui.h"
#include "pictures/saved_picture.h"
#include "pictures/saved_pictures.h"
#include "pictures/saved_play.h"
#include "printer/printer_sink.h"

namespace vivo {

namespace {

constexpr const char* PrintPrompt =
    " ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER `*' FOR DIRECTORY ";
constexpr const char* PrintingMessage = " PRINTING PICTURE .  HIT ANY KEY TO STOP ";
// Two blanks after the dots at the end of the data, one when the reset codes end it.
constexpr const char* EndOfFileMessage = " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE ";
constexpr const char* ResetCodesMessage = " PICTURE COMPLETE .. HIT ANY KEY TO CONTINUE ";

// Sends the picture lines to the printer, one chunk read and at most one whole line sent
// a pass. A key stops it at once; the end of the data and the reset codes wait for a key.
Next playToPrinter(RunState& run, SavedPicture& picture, PrinterSink& printer) {
  PlayEnd end = playSavedLines(run, picture, printer);
  bool waitForKey = end != PlayEnd::KeyPressed;
  if (end != PlayEnd::DataEnded) printer.close();
  if (end == PlayEnd::DataEnded) statusBar(run, EndOfFileMessage);
  if (end == PlayEnd::ResetCodes) statusBar(run, ResetCodesMessage);
  if (waitForKey) run.keyboard().waitKey();
  run.lines.clear();
  closeSavedPicture(run);
  printer.close();
  return Next::MainMenu;
}

}  // namespace

Next printSavedPicture(RunState& run) {
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(run, PrintPrompt);
    if (!picture) return Next::MainMenu;
    if (!readHeaderItems(run, *picture)) continue;
    // The printer of the last applySettings: the header's printer port does not choose it.
    PrinterSink printer(run, SavedPrintPrinterSteps);
    printer.open();
    rebuildLineValues(run);
    statusBar(run, PrintingMessage);
    return playToPrinter(run, *picture, printer);
  }
}

}  // namespace vivo
