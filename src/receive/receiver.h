#pragma once

#include "link/controller_link.h"
#include "receive/picture_names.h"
#include "receive/receive_choices.h"
#include "schedule/follower.h"
#include "schedule/on_the_air.h"
#include "station/station.h"

namespace vivo {

// The receiving side of the run, what every reception works with: the station, what the
// receive set-up chose, the names of the pictures logged, and the controller link with
// its options. The shell keeps one receiver for the whole run, since the
// picture counter and the controller options outlive a reception. The set-up, the
// receive loop and the live keys each use nearly all of it; their smaller steps take the
// parts they need.
struct Receiver {
  explicit Receiver(Station& s) : station(s), link(s.machine, s.channels, s.console, s.trap) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  Station& station;
  ReceiveChoices choices;
  PictureNames names;
  // What the last reception left said (Reception::summary), shown at the main menu until
  // the next activity begins.
  std::string summary;
  ControllerLink link;
  // The schedule (--schedule, --station) and the unattended station (--rig, --follow),
  // when the launcher gives them; the run owns both.
  OnTheAir* air = nullptr;
  Follower* follower = nullptr;
};

}  // namespace vivo
