/*
 * Works out the run's line geometry in place from its settings; a refused printer type delays the
 * caller two seconds.
 */
#include "common/geometry_update.h"

#include "common/ui.h"

namespace vivo {

void printerTypeError(RunState& run) {
  statusBar(run, " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ");
  errorTone(run);
  pauseMs(run, 2000);
}

void updateLineGeometry(RunState& run) {
  if (!computeLineGeometry(run.settings.prtype(), run.settings.graphics(), run.geometry))
    printerTypeError(run);
}

}  // namespace vivo
