#pragma once

// The unattended station (--rig with --follow): a minute before each wanted broadcast the
// radio is tuned to its frequency, so the reception that runs with automatic logging gets
// the chart into a file of its own; then the next wanted one follows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedule/on_the_air.h"

namespace vivo {

// The radio is tuned this long before a wanted slot's time.
inline constexpr int TuneAheadSeconds = 60;

// One wanted broadcast: the slot on its day, and the assigned frequency to receive it on.
struct FollowStep {
  Occurrence slot;
  Hertz frequency = 0;
  UtcSeconds tuneAt() const { return slot.start - TuneAheadSeconds; }
};

// Whether `wanted` asks for `slot` of `station`: the station, and the slot's time or words
// of its contents (letter case ignored).
bool wants(const Wanted& wanted, const FaxStation& station, const Slot& slot);

// The first wanted broadcast whose tuning moment is at or after `from`, within a week.
std::optional<FollowStep> nextWanted(const Schedule& schedule, const std::vector<Wanted>& follow,
                                     UtcSeconds from);

class Follower {
 public:
  // `report` gets every line worth telling the operator: the tunings, the slots passed
  // over, the radio's failures (in the sentence form of the program's failures).
  Follower(OnTheAir& air, std::function<void(const std::string&)> report);

  bool active() const { return air_.rig && !air_.follow.empty(); }
  // When the next tuning is due (UTC milliseconds), or nothing.
  std::optional<std::int64_t> nextWakeUtcMs() const;
  // Acts on every tuning due by `nowUtcMs`. `receiving` is true while a picture is coming
  // in: when the radio was tuned for a wanted slot, a wanted slot on another frequency is
  // then passed over and reported, since tuning away would spoil the chart being received.
  // (A picture on a frequency the program did not choose is no wanted chart: the radio is
  // tuned all the same.) A failed tuning is reported and the next wanted slot tries
  // again; nothing here stops the reception.
  void act(std::int64_t nowUtcMs, bool receiving);

 private:
  void plan(UtcSeconds from);
  OnTheAir& air_;
  std::function<void(const std::string&)> report_;
  std::optional<FollowStep> next_;
  bool planned_ = false;
};

// "CANNOT TUNE THE RADIO 2:127.0.0.1:4532 TO 9108.1 KHZ USB: NO ANSWER IN TIME. TRIED
// AGAIN AT THE NEXT SLOT"
std::string tuningFailureSentence(const std::string& rig, Hertz dial, const DeviceFailure& f);

}  // namespace vivo
