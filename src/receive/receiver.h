#pragma once

#include "link/controller_link.h"
#include "receive/reception_state.h"
#include "station/station.h"

namespace vivo {

// The parts a reception works with: the station, the reception state and the controller
// link with its options. The shell keeps one receiver for the whole run, since the
// picture counter and the controller options outlive a reception. The set-up, the
// receive loop and the live keys each use nearly all of it; their smaller steps take the
// parts they need.
struct Receiver {
  explicit Receiver(Station& s) : station(s), link(s.machine, s.channels, s.console, s.trap) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  Station& station;
  ReceptionState state;
  ControllerLink link;
};

}  // namespace vivo
