#include <array>

#include "common/numbers.h"
#include "common/port_entry.h"
#include "common/settings_file.h"
#include "common/ui.h"
#include "menus/menus.h"

namespace vivo {

namespace {

constexpr int MenuColumn = 20;
constexpr int EntryRow = 15;

// The four controller parameters, in the order of their keys F1 to F4.
struct ParameterLine {
  const char* label;
  const char* prompt;
};
constexpr std::array<ParameterLine, 4> Parameters = {{
    {"F1) PRTYPE = ", "ENTER NEW PRTYPE # "},
    {"F2) FSPEED = ", "ENTER NEW FSPEED # "},
    {"F3) ASPECT = ", "ENTER NEW ASPECT # "},
    {"F4) GRAPHICS = ", "ENTER NEW GRAPHICS # "},
}};

void drawMenu(RunState& run) {
  run.display().clear();
  titleBar(run, run.programTitle);
  for (std::size_t i = 0; i < Parameters.size(); ++i) {
    int row = 8 + 2 * static_cast<int>(i);
    writeAt(run, row, MenuColumn,
            std::string(Parameters[i].label) + numberText(run.settings.controllerParams[i]), true);
  }
  writeAt(run, 16, MenuColumn, "F5) COM PORT = " + run.settings.comPort, true);
  writeAt(run, 18, MenuColumn, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)", true);
  writeAt(run, 20, MenuColumn, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES", true);
  statusBar(run, " ENTER YOUR CHOICE ");
}

// Clears the screen, shows the prompt and reads the typed number (0 for an empty or
// non-numeric entry).
float readEntry(RunState& run, const char* prompt) {
  run.display().clear();
  writeAt(run, EntryRow, MenuColumn, prompt, false);
  return leadingNumber(readLine(run, false));
}

}  // namespace

Next controllerParameterMenu(RunState& run) {
  for (;;) {
    drawMenu(run);
    int key = readFunctionKey(run, 1, 10);
    while (key >= 7 && key <= 9) key = readFunctionKey(run, 1, 10);
    if (key >= 1 && key <= 4) {
      auto index = static_cast<std::size_t>(key - 1);
      // Any number is kept as typed: an unusable PRTYPE or GRAPHICS is reported when the
      // menu is left and the line geometry is derived from it.
      run.settings.controllerParams[index] = readEntry(run, Parameters[index].prompt);
    } else if (key == 5) {
      // A number that is not a port leaves the port as it was.
      if (auto port = portText(readEntry(run, "ENTER NEW COM PORT # ")))
        run.settings.comPort = *port;
    } else if (key == 6) {
      return Next::ApplySettings;
    } else {
      run.display().clear();
      writeAt(run, EntryRow, MenuColumn, "SAVING DATA ", true);
      saveSettings(run);
      return Next::ApplySettings;
    }
  }
}

}  // namespace vivo
