#include "platform/terminal/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vivo {
namespace {

// The terminal machine's receive loop on a virtual clock: a picture line arrives (the
// reader wakes the program, which draws the line and counts it in the progress line, so
// the window title changes too), a frame goes out when the pacer says it is due, with the
// title when that may change, and the program sleeps until the next line or the pacer's
// timer.
struct Timeline {
  int wakes = 0;
  int frames = 0;
  int titles = 0;
  std::int64_t worstDelayMs = 0;  // from a line's arrival to the frame that shows it
  std::vector<std::int64_t> frameTimes;
  std::int64_t closestTitlesMs = INT64_MAX;
  std::int64_t lastTitleMs = -1;
};

Timeline receive(const std::vector<std::int64_t>& arrivals) {
  FramePacer pacer;
  Timeline t;
  std::vector<std::int64_t> unseen;  // arrival times of lines drawn but not yet shown
  bool titleBehind = false;          // a line is counted that the title does not show
  auto pending = [&](std::int64_t now) {
    return !unseen.empty() || (titleBehind && pacer.titleDue(now));
  };
  auto maybeFrame = [&](std::int64_t now) {
    if (!pending(now) || !pacer.due(now)) return;
    bool title = titleBehind && pacer.titleDue(now);
    pacer.sent(now);
    ++t.frames;
    t.frameTimes.push_back(now);
    for (std::int64_t arrived : unseen) t.worstDelayMs = std::max(t.worstDelayMs, now - arrived);
    unseen.clear();
    if (!title) return;
    if (t.lastTitleMs >= 0) t.closestTitlesMs = std::min(t.closestTitlesMs, now - t.lastTitleMs);
    pacer.titleSent(now);
    t.lastTitleMs = now;
    ++t.titles;
    titleBehind = false;
  };
  std::size_t next = 0;
  std::int64_t now = 0;
  for (;;) {
    // The wait: until the next line, or the pacer's timer for a frame still pending, or
    // for the title held back.
    std::optional<std::int64_t> timer =
        pacer.wakeFor(now, pending(now), titleBehind && !pacer.titleDue(now), true);
    if (next == arrivals.size() && !timer) break;
    std::int64_t wakeAt = next < arrivals.size() ? arrivals[next] : INT64_MAX;
    if (timer) wakeAt = std::min(wakeAt, *timer);
    now = std::max(now, wakeAt);
    ++t.wakes;
    // As the receive loop does: the keys are served (a frame may go out then, of what
    // came before), every line there by now is drawn, and the next pass serves the keys
    // again.
    maybeFrame(now);
    bool drawn = false;
    while (next < arrivals.size() && arrivals[next] <= now) {
      unseen.push_back(arrivals[next++]);
      titleBehind = true;
      drawn = true;
    }
    if (drawn) maybeFrame(now);
  }
  return t;
}

struct RateCase {
  const char* name;
  double lineMs;  // a line of 647 bytes at the rate
  double shake;   // how far a line's arrival may be moved, as a share of the spacing
};

class FramePacing : public ::testing::TestWithParam<RateCase> {};

// At every rate from 120 B/s to 1.2 MB/s: at most one wake of the program a line (the frame waits
// for the next line rather than for a timer of its own), every line on the screen within the
// pacer's grace, at most two frames within its interval, and the title at most 4 times a second.
TEST_P(FramePacing, LinesAreDrawnAsTheyComeWithoutAWakeOfTheirOwn) {
  const RateCase& c = GetParam();
  const int lines = 300;
  std::vector<std::int64_t> arrivals;
  std::uint32_t shake = 12345;
  for (int i = 0; i < lines; ++i) {
    shake = shake * 1103515245u + 12345u;
    double jitter =
        (static_cast<double>(shake >> 16 & 0x7fff) / 32768.0 - 0.5) * 2 * c.shake * c.lineMs;
    arrivals.push_back(static_cast<std::int64_t>(1000 + i * c.lineMs + jitter));
  }
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    arrivals[i] = std::max(arrivals[i], arrivals[i - 1]);
  Timeline t = receive(arrivals);
  // Two wakes more at the end at most: the title of the last line, held back. Where lines
  // come a little faster than frames may go, lines bunched by the shaking can leave a frame
  // that waits out its grace before the next line: one timer wake in a hundred lines at
  // most, far from a wake of its own for each line.
  EXPECT_LE(t.wakes, lines + lines / 100 + 2) << c.name;
  EXPECT_LE(t.worstDelayMs, FramePacer::StreamGraceMs) << c.name;
  // Never more than two frames within an interval, and no more than one an interval on
  // the long run.
  for (std::size_t k = 2; k < t.frameTimes.size(); ++k)
    ASSERT_GE(t.frameTimes[k] - t.frameTimes[k - 2], FramePacer::IntervalMs) << c.name;
  // The title never changes more often than its interval allows, and shows the last line
  // soon after it came.
  EXPECT_GE(t.closestTitlesMs, FramePacer::TitleIntervalMs) << c.name;
  EXPECT_LE(t.lastTitleMs - arrivals.back(), 2 * FramePacer::TitleIntervalMs) << c.name;
  const std::int64_t span = arrivals.back() - arrivals.front();
  EXPECT_LE(t.titles, span / FramePacer::TitleIntervalMs + 2) << c.name;
  if (c.lineMs * (1 - 2 * c.shake) >= FramePacer::TitleIntervalMs) {
    EXPECT_EQ(t.titles, lines) << c.name;
  }
  // Lines that never come closer than the frame interval and a fifth (the shaking brings
  // two lines closer by twice the share at most) each get a frame of their own, at once,
  // the title's frames among them.
  if (c.lineMs * (1 - 2 * c.shake) >= 1.2 * FramePacer::IntervalMs) {
    EXPECT_EQ(t.worstDelayMs, 0) << c.name;
  }
}

// Lines shaken by up to a fifth of their spacing, and lines at an even pace (where a
// frame that had to wait once could keep the program in step with a timer of its own).
INSTANTIATE_TEST_SUITE_P(
    Rates, FramePacing,
    ::testing::Values(RateCase{"120 B/s", 5391.7, 0.2}, RateCase{"1200 B/s", 539.2, 0.2},
                      RateCase{"20 kB/s", 32.35, 0.2}, RateCase{"30 kB/s", 21.57, 0.2},
                      RateCase{"33 kB/s", 19.6, 0.2}, RateCase{"45 kB/s", 14.4, 0.2},
                      RateCase{"40 kB/s", 16.18, 0.2}, RateCase{"50 kB/s", 12.94, 0.2},
                      RateCase{"100 kB/s", 6.47, 0.2}, RateCase{"1.2 MB/s", 0.54, 0.2},
                      RateCase{"20 kB/s even", 32.35, 0}, RateCase{"16 kB/s even", 40.4, 0},
                      RateCase{"14 kB/s even", 46.2, 0}, RateCase{"100 kB/s even", 6.47, 0},
                      RateCase{"40 kB/s even", 16.18, 0}));

// A change with no serial bytes awaited (a key typed in a menu) goes out as soon as the
// interval allows, a title held back as soon as its own does, and nothing at all wakes a
// program whose screen and title are shown.
TEST(FramePacer, WithoutSerialBytesAChangeWaitsOnlyForTheInterval) {
  FramePacer pacer;
  // Two frames at once are let through, a third waits for the interval.
  pacer.sent(1000);
  EXPECT_TRUE(pacer.due(1000));
  pacer.sent(1000);
  pacer.titleSent(1000);
  EXPECT_FALSE(pacer.due(1005));
  EXPECT_EQ(pacer.wakeFor(1005, true, false, false), 1000 + FramePacer::IntervalMs);
  // Waiting for serial bytes, the grace counts from when the change was first found.
  EXPECT_EQ(pacer.wakeFor(1009, true, false, true), 1005 + FramePacer::StreamGraceMs);
  EXPECT_EQ(pacer.wakeFor(1005, false, true, false), 1000 + FramePacer::TitleIntervalMs);
  EXPECT_EQ(pacer.wakeFor(1005, false, true, true), 1005 + FramePacer::TitleIntervalMs);
  EXPECT_EQ(pacer.wakeFor(1005, true, true, false), 1000 + FramePacer::IntervalMs);
  EXPECT_TRUE(pacer.due(1000 + FramePacer::IntervalMs));
  EXPECT_FALSE(pacer.titleDue(1000 + FramePacer::TitleIntervalMs - 1));
  EXPECT_TRUE(pacer.titleDue(1000 + FramePacer::TitleIntervalMs));
  EXPECT_EQ(pacer.wakeFor(1005, false, false, true), std::nullopt);
  EXPECT_EQ(pacer.wakeFor(1005, false, false, false), std::nullopt);
}

// Between the lines of one read a frame waits for the wait after the last; bytes that come
// faster than they are worked through (the wait never comes) still get a frame once the
// change has waited out the grace, and the next change waits afresh.
TEST(FramePacer, WhileBusyAFrameWaitsForTheWaitOrTheGrace) {
  FramePacer pacer;
  pacer.sent(1000);
  const std::int64_t grace = FramePacer::StreamGraceMs;
  EXPECT_FALSE(pacer.dueWhileBusy(1100));
  EXPECT_FALSE(pacer.dueWhileBusy(1100 + grace - 1));
  EXPECT_TRUE(pacer.due(1100 + grace - 1)) << "the wait would send it";
  EXPECT_TRUE(pacer.dueWhileBusy(1100 + grace));
  pacer.sent(1100 + grace);
  EXPECT_FALSE(pacer.dueWhileBusy(1200 + grace));
  EXPECT_FALSE(pacer.dueWhileBusy(1200 + 2 * grace - 1));
  EXPECT_TRUE(pacer.dueWhileBusy(1200 + 2 * grace));
}

}  // namespace
}  // namespace vivo
