#pragma once

// Naming a received picture by the slot it was sent in, and the words shown for a slot.
//
// A broadcast begins at its slot's time with about 50 s of start tone and phasing, so
// the first picture line comes about 50 s after the slot's time. A picture whose first
// line comes from 2 minutes before the slot's time (a station or a clock a little early)
// to 5 minutes after it (a late start, the phasing missed, the picture joined in progress)
// belongs to that slot. Where two slots would take the picture, the one whose time plus
// 50 s is nearest to the first line has it.

#include <optional>
#include <string>
#include <vector>

#include "schedule/schedule.h"
#include "schedule/schedule_time.h"

namespace vivo {

inline constexpr int MatchEarlySeconds = 120;
inline constexpr int MatchLateSeconds = 300;
inline constexpr int PhasingSeconds = 50;

// The slot of the chosen stations a picture whose first line came at `begin` was sent in.
// With `frequency` (the assigned frequency the receiver was tuned to) only slots sent on
// it count.
std::optional<Occurrence> matchPicture(const std::vector<const FaxStation*>& stations,
                                       UtcSeconds begin,
                                       std::optional<Hertz> frequency = std::nullopt);

// "NMF 0325 SURFACE ANALYSIS (PART 1 NE ATLANTIC), VALID 00Z"; a valid time that is a
// word stands as it is ("NMF 0438 ICE CHARTS, VALID LATEST"); a slot without one ends
// with its contents.
std::string caption(const Occurrence& occurrence);

// The caption of a picture that matches no slot.
inline constexpr const char* Unscheduled = "unscheduled";

// "NEXT 0338Z NMF SURFACE ANALYSIS (PART 2 NW ATLANTIC) IN 4 MIN", cut to `width`
// characters by shortening the contents.
std::string nextSlotLine(const Occurrence& next, UtcSeconds now, std::size_t width);

// "4235 6340.5 9110" (kHz).
std::string khzList(const std::vector<Hertz>& frequencies);
std::string khz(Hertz frequency);

}  // namespace vivo
