#include "shell/activities.h"

namespace vivo {

// Not built yet: the main menu comes back at once.
Next printerParameterMenu(RunState&) {
  return Next::MainMenu;
}

}  // namespace vivo
