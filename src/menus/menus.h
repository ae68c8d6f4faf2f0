#pragma once

#include "common/run_state.h"

namespace vivo {

// The two settings menus of the main menu. Each saves the settings on its way out and
// continues into applySettings.

// Main menu F1: PRTYPE, FSPEED, ASPECT, GRAPHICS and the COM port.
Next controllerParameterMenu(RunState& run);
// Main menu F6: newline, reset and graphics codes and the printer port.
Next printerParameterMenu(RunState& run);

}  // namespace vivo
