#pragma once

#include "common/run_state.h"

namespace vivo {

// Derives the line geometry from PRTYPE and GRAPHICS of the settings and reports an
// unusable printer type (or graphics mode) on the status bar; the caller goes on with the
// dotsPerLine so obtained.
void updateLineGeometry(RunState& run);
// The message " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! " on the status
// bar, the error tone and a pause of 2000 ms.
void printerTypeError(RunState& run);

}  // namespace vivo
