#pragma once

#include <functional>

#include "common/run_state.h"
#include "pictures/saved_picture.h"

namespace vivo {

// How the play of a saved picture ended.
enum class PlayEnd {
  DataEnded,   // the readable data was read to its end
  KeyPressed,  // a key stopped it
  ResetCodes,  // the reset codes turned up in the buffer
};

// The line pump of the saved pictures: the file is the source, the run's line buffers
// cut it, `sink` takes each whole line (the screen or the printer). A pass reads one
// chunk, stops at the end of the data, then for a waiting key (or, when the passes read
// nothing, waits for one), then at the reset codes anywhere in the buffer; then cuts at
// most one line, stops for a key that came meanwhile and hands the line to the sink. The
// picture file is closed at every ending; what follows is the caller's.
PlayEnd playSavedLines(RunState& run, SavedPicture& picture,
                       const std::function<void(const Bytes& line)>& sink);

}  // namespace vivo
