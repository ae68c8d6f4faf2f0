#pragma once

#include "base/next.h"
#include "station/station.h"

namespace vivo {

// Main menu F1: PRTYPE, FSPEED, ASPECT, GRAPHICS and the COM port. Saves the settings on
// its way out (F10) and continues into applySettings. It takes the station for the
// console, the configuration it edits, and the files and error trap of the save. (The
// printer settings of F6 are the printer folder's.)
Next controllerParameterMenu(Station& station);

}  // namespace vivo
