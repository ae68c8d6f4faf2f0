#include "base/bytes.h"
#include "console/console.h"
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
Next playToPrinter(Station& station, SavedPicture& picture, PrinterSink& printer) {
  Console& console = station.console;
  PlayEnd end = playSavedLines(station, picture, printer);
  bool waitForKey = end != PlayEnd::KeyPressed;
  if (end != PlayEnd::DataEnded) printer.close();
  if (end == PlayEnd::DataEnded) statusBar(console, EndOfFileMessage);
  if (end == PlayEnd::ResetCodes) statusBar(console, ResetCodesMessage);
  if (waitForKey) console.keyboard().waitKey();
  station.lines.clear();
  closeSavedPicture(station.channels, station.trap);
  printer.close();
  return Next::MainMenu;
}

}  // namespace

Next printSavedPicture(Station& station) {
  for (;;) {
    std::optional<SavedPicture> picture = chooseSavedPicture(station, PrintPrompt);
    if (!picture) return Next::MainMenu;
    if (!readHeaderItems(station, *picture)) continue;
    // The printer of the last applySettings: the header's printer port does not choose it.
    PrinterSink printer(station.machine.printer(), station.channels, station.trap, station.config,
                        SavedPrintPrinterSteps);
    printer.open();
    rebuildLineValues(station.config, station.console);
    statusBar(station.console, PrintingMessage);
    return playToPrinter(station, *picture, printer);
  }
}

}  // namespace vivo
