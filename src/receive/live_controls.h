#pragma once

#include <optional>

#include "base/next.h"
#include "failures/failure_locations.h"
#include "receive/receiver.h"

namespace vivo {
class Reception;
}

namespace vivo {

// The function keys during a reception. `key` is the function-key number of an extended
// key (F1 = 1 ... F10 = 10); numbers outside 1 to 10 do nothing, nor do F4 and F5.
//   F1  the picture starts again at the top left of a cleared screen
//   F2  320-dot screen, F3 640-dot screen, each cleared, the picture from the top left
//   F6, F7, F8  switch the controller's WIDESHFT, LEFTRITE, FAXNEG on or off
//   F9  asks for a justify number from 0 to 25 and sends it as typed
//   F10 resets the controller ("RCVE"), closes every channel and ends the reception
// After F10 the reception has ended (Reception::left); the main menu follows.
void handleLiveKey(Receiver& receiver, Reception& reception, int key);

// Takes one waiting key, if any: a function key goes to handleLiveKey, Esc gives up the
// destinations that are failing on their own (Reception::giveUpFailing), every other key
// is dropped.
void serveLiveKeys(Receiver& receiver, Reception& reception);

}  // namespace vivo
