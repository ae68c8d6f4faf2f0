#pragma once

#include "console/console.h"

namespace vivo {

// The message " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! " on the status
// bar, the error tone and a pause of 2000 ms: the line geometry of the settings (or of a
// picture's header) is unusable.
void printerTypeError(Console& console);

}  // namespace vivo
