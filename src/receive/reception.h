#pragma once

#include <cstddef>

#include "base/next.h"
#include "failures/failure_locations.h"
#include "receive/receiver.h"

namespace vivo {

// The working state of one reception, from the set-up to its end.
// The bytes and the framer are the station's line buffers (Station::lines).
struct Reception {
  std::size_t lineLength = 0;
};

// How a pass of the receive loop ended.
enum class PassEnd {
  Idle,        // no whole line in the buffer and no bytes waiting; nothing was done
  Continue,    // bytes were taken (and perhaps a line sent out)
  PictureEnd,  // the reset codes arrived
  Left,        // the live F10 ended the reception
};

// The per-visit values of a reception back to their start (at the main menu): the line
// buffers emptied, the screen width 640, no destinations, no progress.
void resetReceptionValues(Receiver& receiver);

// Receives pictures after the set-up, until the reset codes end the last picture or the
// live F10 ends the reception; then every channel is closed and the main menu follows.
// With the disk a destination and automatic logging, every picture goes to its own
// numbered file and the reception goes on until F10.
Next receivePictures(Receiver& receiver);

// Starts a picture: the plotter back to the top left at 640 dots, the picture file
// created with its header, the printer opened once per reception, the graphics screen
// with the live-key legend or, without the screen, the start message.
void beginPicture(Receiver& receiver, Reception& reception);

// One pass: the keyboard (a function key goes to the live controls), then at most one
// line sent to the picture file, the printer and the screen. A whole line already in the
// receive buffer goes first; only without one are the waiting bytes taken (as many as the
// buffer can hold) and framed. The reset codes end the picture once every whole line
// before them has gone out.
PassEnd receivePass(Receiver& receiver, Reception& reception);

// How long the first bytes of a line may wait before the program wakes for them.
inline constexpr int FirstBytesLatencyMs = 20;

// Waits for a key or for received bytes worth a pass: enough for a whole line, bytes
// that may hold the reset codes, or the first bytes of a line after a short while.
void awaitInput(Receiver& receiver, Reception& reception);

// Ends a picture: closes its file. Returns true when the next automatically logged
// picture follows (its name is made); otherwise every channel is closed.
bool endPicture(Receiver& receiver);

// Closes the picture file, the printer and the controller link, each through the error
// handler.
void closeReceptionChannels(Receiver& receiver);

}  // namespace vivo
