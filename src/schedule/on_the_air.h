#pragma once

// What the run knows of the broadcasts: the schedule, the stations chosen with --station,
// the wanted charts (--follow) and the radio (--rig); and, while it follows, the
// frequency the radio was last tuned to.

#include <optional>
#include <string>
#include <vector>

#include "platform/rig.h"
#include "schedule/schedule.h"
#include "schedule/schedule_time.h"

namespace vivo {

struct OnTheAir {
  Schedule schedule;
  std::vector<std::string> calls;
  std::vector<Wanted> follow;
  Rig* rig = nullptr;
  // The assigned frequency the radio was last tuned to, for matching pictures.
  std::optional<Hertz> tuned;

  // Pictures are named when stations are chosen.
  bool naming() const { return !calls.empty(); }
  std::vector<const FaxStation*> stations() const { return chosenStations(schedule, calls); }
};

}  // namespace vivo
