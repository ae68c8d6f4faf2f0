/*
 * Runs the printer settings menu in a loop: draw the choices, wait for a function key, then pass
 * control to a code editor or the port prompt. After each edit the menu is drawn again, so the
 * port shown is always the one now in run.settings. F6 and F10 both leave with
 * Next::ApplySettings, and only F10 calls saveSettings first.
 */
#include "common/numbers.h"
#include "common/port_entry.h"
#include "common/settings_file.h"
#include "common/ui.h"
#include "menus/code_editors.h"
#include "menus/menus.h"

namespace vivo {

namespace {

void drawMenu(RunState& run) {
  run.display().clear();
  titleBar(run, run.programTitle);
  writeAt(run, 8, 16, "F1) SET NEWLINE CODES", true);
  writeAt(run, 10, 16, "F2) SET PRINTER RESET CODE", true);
  writeAt(run, 12, 16, "F3) SET PRINTER GRAPHICS CODES", true);
  writeAt(run, 14, 16, "F4) SET PRINTER PORT # (NOW LPT:" + run.settings.printerPort + " )", true);
  writeAt(run, 16, 16, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)", true);
  writeAt(run, 18, 15, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES", true);
  statusBar(run, " ENTER THE FUNCTION OF YOUR CHOICE ");
}

// Asks until a port number 1 or 2 is typed; there is no other way back to the menu.
void printerPortEntry(RunState& run) {
  for (;;) {
    run.display().clear();
    writeAt(run, 15, 20, "ENTER NEW PRINTER PORT # ", false);
    // When portText gives nothing for the number typed, the loop clears the screen and asks again,
    // so printerPort is only overwritten by an accepted entry.
    if (auto port = portText(leadingNumber(readLine(run, false)))) {
      run.settings.printerPort = *port;
      return;
    }
  }
}

}  // namespace

Next printerParameterMenu(RunState& run) {
  for (;;) {
    drawMenu(run);
    // F5, F7, F8 and F9 do nothing: the menu keeps waiting.
    int key = readFunctionKey(run, 1, 10);
    while (key == 5 || (key >= 7 && key <= 9)) key = readFunctionKey(run, 1, 10);
    switch (key) {
      case 1:
        CodeStringEditor(run, run.settings.newlineCodes,
                         {"NEWLINE ASCII CODES ARE NOW ", "ENTER NEWLINE ASCII CODES "})
            .edit();
        break;
      case 2:
        CodeStringEditor(run, run.settings.resetCodes,
                         {"RESET ASCII CODES ARE NOW ", "ENTER RESET ASCII CODES "})
            .edit();
        break;
      case 3:
        GraphicsCodeEditor(run).edit();
        break;
      case 4:
        printerPortEntry(run);
        break;
      case 6:
        // A port entered under F4 is already in run.settings and stays there; leaving this way
        // only skips the save.
        return Next::ApplySettings;
      default:  // F10
        saveSettings(run);
        return Next::ApplySettings;
    }
  }
}

}  // namespace vivo
