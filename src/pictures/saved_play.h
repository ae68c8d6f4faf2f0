#pragma once

#include "lines/line_pump.h"
#include "pictures/saved_picture.h"
#include "station/station.h"

namespace vivo {

// The play of a saved picture for F5 and F3: the file is the source, the keyboard stops
// it, the station's line buffers cut it with the framing of a saved picture (see
// playLines), and `sink` takes each whole line (the screen or the printer). The picture
// file is closed at every ending; what follows is the caller's.
PlayEnd playSavedLines(Station& station, SavedPicture& picture, LineSink& sink);

}  // namespace vivo
