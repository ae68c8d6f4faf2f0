#pragma once

#include "common/run_state.h"

namespace vivo {

// The saved-picture activities of the main menu. Each asks for a picture file and ends in
// the main menu.

// Main menu F3: a saved picture to the printer.
Next printSavedPicture(RunState& run);
// Main menu F4: a saved picture as a PNG image beside it.
Next exportSavedPicture(RunState& run);
// Main menu F5: a saved picture on the screen.
Next displaySavedPicture(RunState& run);

}  // namespace vivo
