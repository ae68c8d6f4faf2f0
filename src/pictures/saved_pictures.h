#pragma once

#include "base/next.h"
#include "station/station.h"

namespace vivo {

// The saved-picture activities of the main menu. Each asks for a picture file and ends in
// the main menu. Each takes the station: the prompt, the header, the play and the ending
// between them use every part of it but the picture screen (which the print leaves alone).

// Main menu F3: a saved picture to the printer.
Next printSavedPicture(Station& station);
// Main menu F4: a saved picture as a PNG image beside it.
Next exportSavedPicture(Station& station);
// Main menu F5: a saved picture on the screen.
Next displaySavedPicture(Station& station);

}  // namespace vivo
