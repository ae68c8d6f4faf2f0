#pragma once

#include "base/next.h"
#include "station/station.h"

namespace vivo {

// Main menu F6: newline, reset and graphics codes and the printer port. Saves the
// settings on its way out (F10) and continues into applySettings. It takes the station
// for the console, the configuration it edits, and the files and error trap of the save.
Next printerParameterMenu(Station& station);

}  // namespace vivo
