#pragma once

#include "common/run_state.h"

namespace vivo {

// Main menu F2: destinations, picture name, controller set-up and the reception.
Next receiveSetup(RunState& run);

}  // namespace vivo
