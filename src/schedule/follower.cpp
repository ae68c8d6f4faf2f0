/*
 * Finds the next wanted broadcast and tunes the radio to it when its moment comes. The follower
 * holds one planned step; act() takes it once due, plans the one after it and then tunes, skips or
 * reports. The frequency it leaves in air_.tuned is shared with whatever names the pictures, and
 * also decides whether a later slot must be passed over.
 */
#include "schedule/follower.h"

#include <algorithm>
#include <cctype>

#include "schedule/schedule_match.h"

namespace vivo {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Takes the seconds of the day and drops the odd ones: 13079 s into the day is minute 217, 03:37.
std::string clockText(UtcSeconds t) {
  return hhmm(static_cast<int>((t - dayOf(t) * 86400) / 60)) + "Z";
}

}  // namespace

bool wants(const Wanted& wanted, const FaxStation& station, const Slot& slot) {
  if (wanted.call != station.call) return false;
  if (wanted.startMinute && *wanted.startMinute != slot.startMinute) return false;
  return wanted.contents.empty() ||
         upper(slot.contents).find(upper(wanted.contents)) != std::string::npos;
}

std::optional<FollowStep> nextWanted(const Schedule& schedule, const std::vector<Wanted>& follow,
                                     UtcSeconds from) {
  std::vector<const FaxStation*> all = chosenStations(schedule, {});
  // The window is shifted by the tuning lead, so that a slot starting exactly 60 s after `from`
  // still counts.
  for (const Occurrence& o :
       occurrencesBetween(all, from + TuneAheadSeconds, from + TuneAheadSeconds + 7 * 86400))
    for (const Wanted& w : follow) {
      if (!wants(w, *o.station, *o.slot)) continue;
      const std::vector<Hertz>& sent = o.slot->frequencies;
      bool onIt = w.frequency && std::find(sent.begin(), sent.end(), *w.frequency) != sent.end();
      if (w.frequency && !onIt) continue;
      // When no frequency was asked for, the slot's first one is taken, so a slot must list at
      // least one.
      return FollowStep{o, onIt ? *w.frequency : sent.front()};
    }
  return std::nullopt;
}

std::string tuningFailureSentence(const std::string& rig, Hertz dial, const DeviceFailure& f) {
  std::string why = "RADIO FAILURE";
  if (f.reason == FailureReason::NoAnswer) why = "NO ANSWER IN TIME";
  if (f.reason == FailureReason::NoSuchDevice) why = "NOT FOUND";
  // Tested last, so this code wins over the reasons above.
  if (f.code == failure::ArgumentOutOfRange) why = "FREQUENCY REFUSED";
  return "CANNOT TUNE THE RADIO " + rig + " TO " + khz(dial) + " KHZ USB: " + why +
         ". TRIED AGAIN AT THE NEXT SLOT";
}

Follower::Follower(OnTheAir& air, std::function<void(const std::string&)> report)
    : air_(air), report_(std::move(report)) {}

void Follower::plan(UtcSeconds from) {
  next_ = nextWanted(air_.schedule, air_.follow, from);
  planned_ = true;
}

// Gives nothing until the first act() has made a plan.
std::optional<std::int64_t> Follower::nextWakeUtcMs() const {
  if (!active() || !planned_ || !next_) return std::nullopt;
  return next_->tuneAt() * 1000;
}

void Follower::act(std::int64_t nowUtcMs, bool receiving) {
  if (!active()) return;
  UtcSeconds now = nowUtcMs / 1000;
  if (!planned_) plan(now);
  while (next_ && next_->tuneAt() <= now) {
    FollowStep step = *next_;
    // Planned before anything else, because the branches below leave by continue and the loop
    // needs a new step. The extra second keeps the same slot from being found again: tuned at
    // 11:59:00 for 12:00, the search goes on from 11:59:01.
    plan(step.tuneAt() + 1);
    std::string what = caption(step.slot) + " ON " + khz(step.frequency) + " KHZ";
    if (now > step.slot.start + MatchLateSeconds) continue;  // long gone: nothing to catch
    if (receiving && air_.tuned && *air_.tuned != step.frequency) {
      report_("SKIPPED " + what + ": A PICTURE IS STILL COMING IN");
      continue;
    }
    Hertz dial = dialFrequency(step.frequency);
    try {
      air_.rig->tune(dial);
      air_.tuned = step.frequency;
      report_(clockText(now) + " TUNED TO " + khz(dial) + " KHZ USB FOR " + what);
    } catch (const DeviceFailure& f) {
      // After a failure the radio's frequency is not known. With none set, pictures are matched
      // without one, and a picture coming in does not hold back the next tuning.
      air_.tuned.reset();
      report_(tuningFailureSentence(air_.rig->name(), dial, f));
    }
  }
}

}  // namespace vivo
