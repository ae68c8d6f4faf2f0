/*
 * Runs the printer settings menu as a loop: draw the menu from the current settings, wait for a
 * function key, run the chosen editor, then draw again. The editors write straight into the
 * station's configuration, so a change is in force there before the menu is left. F6 and F10 both
 * leave with Next::ApplySettings, and F10 writes the settings file first.
 */
#include "printer/printer_menu.h"

#include "base/numbers.h"
#include "console/console.h"
#include "printer/code_editors.h"
#include "settings/port_entry.h"
#include "settings/settings_file.h"

namespace vivo {

namespace {

void drawMenu(Console& console, const Settings& settings) {
  console.display().clear();
  titleBar(console, console.programTitle());
  writeAt(console, 8, 16, "F1) SET NEWLINE CODES", true);
  writeAt(console, 10, 16, "F2) SET PRINTER RESET CODE", true);
  writeAt(console, 12, 16, "F3) SET PRINTER GRAPHICS CODES", true);
  writeAt(console, 14, 16, "F4) SET PRINTER PORT # (NOW LPT:" + settings.printerPort + " )", true);
  writeAt(console, 16, 16, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)", true);
  writeAt(console, 18, 15, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES", true);
  statusBar(console, " ENTER THE FUNCTION OF YOUR CHOICE ");
}

// Asks until a port number 1 or 2 is typed; there is no other way back to the menu.
void printerPortEntry(Console& console, Configuration& config) {
  for (;;) {
    console.display().clear();
    writeAt(console, 15, 20, "ENTER NEW PRINTER PORT # ", false);
    // An entry that begins with no number, a bare Enter included, reads as 0, which is no port, so
    // the question is put again.
    if (auto port = portText(leadingNumber(readLine(console, false)))) {
      config.setPrinterPort(*port);
      return;
    }
  }
}

}  // namespace

Next printerParameterMenu(Station& station) {
  Console& console = station.console;
  Configuration& config = station.config;
  for (;;) {
    // Drawn anew each round, since the editors clear the screen and F4 changes the port shown in
    // the menu.
    drawMenu(console, config.settings());
    // F5, F7, F8 and F9 do nothing: the menu keeps waiting.
    int key = readFunctionKey(console, 1, 10);
    while (key == 5 || (key >= 7 && key <= 9)) key = readFunctionKey(console, 1, 10);
    switch (key) {
      case 1:
        // The editor takes its own copy of the codes, so storing a change in the configuration
        // does not disturb the string being edited.
        CodeStringEditor(console, config.settings().newlineCodes,
                         {"NEWLINE ASCII CODES ARE NOW ", "ENTER NEWLINE ASCII CODES "},
                         [&](const Bytes& codes) { config.setNewlineCodes(codes); })
            .edit();
        break;
      case 2:
        CodeStringEditor(console, config.settings().resetCodes,
                         {"RESET ASCII CODES ARE NOW ", "ENTER RESET ASCII CODES "},
                         [&](const Bytes& codes) { config.setResetCodes(codes); })
            .edit();
        break;
      case 3:
        GraphicsCodeEditor(console, config).edit();
        break;
      case 4:
        printerPortEntry(console, config);
        break;
      case 6:
        // Nothing is rolled back here: changed codes or port stay in the configuration for this
        // run and are only kept out of the file.
        return Next::ApplySettings;
      default:  // F10
        saveSettings(config, station.machine.files(), station.trap);
        return Next::ApplySettings;
    }
  }
}

}  // namespace vivo
