#pragma once

#include "shell/run_state.h"

namespace vivo {

// The activities the main menu leads to. Each ends by naming the shell entry point the
// program continues into.

// Main menu F1: PRTYPE, FSPEED, ASPECT, GRAPHICS and the COM port.
Next controllerParameterMenu(RunState& run);
// Main menu F6: newline, reset and graphics codes and the printer port.
Next printerParameterMenu(RunState& run);
// Main menu F2: destinations, picture name, controller set-up and the reception.
Next receiveSetup(RunState& run);
// Main menu F3: a saved picture to the printer.
Next printSavedPicture(RunState& run);
// Main menu F4: a saved picture as a PNG image beside it.
Next exportSavedPicture(RunState& run);
// Main menu F5: a saved picture on the screen.
Next displaySavedPicture(RunState& run);

}  // namespace vivo
