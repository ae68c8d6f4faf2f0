#include <array>

#include "base/numbers.h"
#include "console/console.h"
#include "menus/menus.h"
#include "settings/port_entry.h"
#include "settings/settings_file.h"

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

void drawMenu(Console& console, const Settings& settings) {
  console.display().clear();
  titleBar(console, console.programTitle());
  for (std::size_t i = 0; i < Parameters.size(); ++i) {
    int row = 8 + 2 * static_cast<int>(i);
    writeAt(console, row, MenuColumn,
            std::string(Parameters[i].label) + numberText(settings.controllerParams[i]), true);
  }
  writeAt(console, 16, MenuColumn, "F5) COM PORT = " + settings.comPort, true);
  writeAt(console, 18, MenuColumn, "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)",
          true);
  writeAt(console, 20, MenuColumn, "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES", true);
  statusBar(console, " ENTER YOUR CHOICE ");
}

// Clears the screen, shows the prompt and reads the typed number (0 for an empty or
// non-numeric entry).
float readEntry(Console& console, const char* prompt) {
  console.display().clear();
  writeAt(console, EntryRow, MenuColumn, prompt, false);
  return leadingNumber(readLine(console, false));
}

}  // namespace

Next controllerParameterMenu(Station& station) {
  Console& console = station.console;
  Configuration& config = station.config;
  for (;;) {
    drawMenu(console, config.settings());
    int key = readFunctionKey(console, 1, 10);
    while (key >= 7 && key <= 9) key = readFunctionKey(console, 1, 10);
    if (key >= 1 && key <= 4) {
      auto index = static_cast<std::size_t>(key - 1);
      // Any number is kept as typed: an unusable PRTYPE or GRAPHICS is reported when the
      // menu is left and the line geometry is derived from it.
      config.setControllerParam(index, readEntry(console, Parameters[index].prompt));
    } else if (key == 5) {
      // A number that is not a port leaves the port as it was.
      if (auto port = portText(readEntry(console, "ENTER NEW COM PORT # ")))
        config.setComPort(*port);
    } else if (key == 6) {
      return Next::ApplySettings;
    } else {
      console.display().clear();
      writeAt(console, EntryRow, MenuColumn, "SAVING DATA ", true);
      saveSettings(config, station.machine.files(), station.trap);
      return Next::ApplySettings;
    }
  }
}

}  // namespace vivo
