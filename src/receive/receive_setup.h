#pragma once

#include "base/next.h"
#include "receive/receiver.h"

namespace vivo {

// Main menu F2: destinations, picture name, controller set-up and the reception.
// It takes the whole receiver: the set-up and the reception use every part of it.
Next receiveSetup(Receiver& receiver);

}  // namespace vivo
