/*
 * Reports an unusable line geometry; the caller goes on only after the pause.
 */
#include "settings/geometry_update.h"

namespace vivo {

void printerTypeError(Console& console) {
  statusBar(console, " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ");
  errorTone(console);
  pauseMs(console, 2000);
}

}  // namespace vivo
