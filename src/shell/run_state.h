#pragma once

#include <string>

#include "platform/platform.h"
#include "receive/receiver.h"
#include "station/station.h"

namespace vivo {

// Everything the program keeps for one run, owned by the shell: the station every
// activity works with, the receiver the receptions keep between visits (the picture
// counter, the controller options), and whether the controller has been woken.
class RunState {
 public:
  explicit RunState(Machine& machine) : station(machine), receiver(station) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Station station;
  Receiver receiver;
  // Where the web gallery beside the program is reached, shown on the title screen; empty
  // when there is none.
  std::string galleryAddress;

  // The wake-up runs at most once a run: from the first applySettings that succeeds in it.
  bool wakeUpDone() const { return wakeUpDone_; }
  void markWokenUp() { wakeUpDone_ = true; }

 private:
  bool wakeUpDone_ = false;
};

}  // namespace vivo
