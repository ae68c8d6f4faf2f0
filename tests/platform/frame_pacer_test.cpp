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
  std::int64_t closestFramesMs = INT64_MAX;
  std::int64_t closestTitlesMs = INT64_MAX;
  std::int64_t lastTitleMs = -1;
};

Timeline receive(const std::vector<std::int64_t>& arrivals) {
  FramePacer pacer;
  Timeline t;
  std::vector<std::int64_t> unseen;  // arrival times of lines drawn but not yet shown
  bool titleBehind = false;          // a line is counted that the title does not show
  std::int64_t lastFrame = -1;
  auto pending = [&](std::int64_t now) {
    return !unseen.empty() || (titleBehind && pacer.titleDue(now));
  };
  auto maybeFrame = [&](std::int64_t now) {
    if (!pending(now) || !pacer.due(now)) return;
    bool title = titleBehind && pacer.titleDue(now);
    pacer.sent(now);
    ++t.frames;
    if (lastFrame >= 0) t.closestFramesMs = std::min(t.closestFramesMs, now - lastFrame);
    lastFrame = now;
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
    // Every line there by now is drawn in this wake.
    while (next < arrivals.size() && arrivals[next] <= now) {
      unseen.push_back(arrivals[next++]);
      titleBehind = true;
    }
    maybeFrame(now);
  }
  return t;
}

struct RateCase {
  const char* name;
  double lineMs;  // a line of 647 bytes at the rate
};

class FramePacing : public ::testing::TestWithParam<RateCase> {};

// At every rate from 120 B/s to 1.2 MB/s, with the lines' arrival shaken by up to a fifth
// of their spacing: at most one wake of the program a line (the frame waits for the next
// line rather than for a timer of its own), every line on the screen within the pacer's
// grace, never two frames closer than its interval, and the title at most 4 times a
// second.
TEST_P(FramePacing, LinesAreDrawnAsTheyComeWithoutAWakeOfTheirOwn) {
  const RateCase& c = GetParam();
  const int lines = 300;
  std::vector<std::int64_t> arrivals;
  std::uint32_t shake = 12345;
  for (int i = 0; i < lines; ++i) {
    shake = shake * 1103515245u + 12345u;
    double jitter = (static_cast<double>(shake >> 16 & 0x7fff) / 32768.0 - 0.5) * 0.4 * c.lineMs;
    arrivals.push_back(static_cast<std::int64_t>(1000 + i * c.lineMs + jitter));
  }
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    arrivals[i] = std::max(arrivals[i], arrivals[i - 1]);
  Timeline t = receive(arrivals);
  // Two wakes more at the end at most: the title of the last line, held back.
  EXPECT_LE(t.wakes, lines + 2) << c.name;
  EXPECT_LE(t.worstDelayMs, FramePacer::StreamGraceMs) << c.name;
  EXPECT_GE(t.closestFramesMs, FramePacer::IntervalMs) << c.name;
  // The title never changes more often than its interval allows, and shows the last line
  // soon after it came.
  EXPECT_GE(t.closestTitlesMs, FramePacer::TitleIntervalMs) << c.name;
  EXPECT_LE(t.lastTitleMs - arrivals.back(), 2 * FramePacer::TitleIntervalMs) << c.name;
  const std::int64_t span = arrivals.back() - arrivals.front();
  EXPECT_LE(t.titles, span / FramePacer::TitleIntervalMs + 2) << c.name;
  if (c.lineMs * 0.6 >= FramePacer::TitleIntervalMs) {
    EXPECT_EQ(t.titles, lines) << c.name;
  }
  // Lines that never come closer than the frame interval (the shaking brings two lines
  // at most 0.4 of their spacing closer) each get a frame of their own, at once.
  if (c.lineMs * 0.6 >= FramePacer::IntervalMs) {
    EXPECT_EQ(t.worstDelayMs, 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FramePacing,
                         ::testing::Values(RateCase{"120 B/s", 5391.7}, RateCase{"1200 B/s", 539.2},
                                           RateCase{"20 kB/s", 32.35}, RateCase{"30 kB/s", 21.57},
                                           RateCase{"40 kB/s", 16.18}, RateCase{"50 kB/s", 12.94},
                                           RateCase{"100 kB/s", 6.47}, RateCase{"1.2 MB/s", 0.54}));

// A change with no serial bytes awaited (a key typed in a menu) goes out as soon as the
// interval allows, a title held back as soon as its own does, and nothing at all wakes a
// program whose screen and title are shown.
TEST(FramePacer, WithoutSerialBytesAChangeWaitsOnlyForTheInterval) {
  FramePacer pacer;
  pacer.sent(1000);
  pacer.titleSent(1000);
  EXPECT_FALSE(pacer.due(1005));
  EXPECT_EQ(pacer.wakeFor(1005, true, false, false), 1000 + FramePacer::IntervalMs);
  EXPECT_EQ(pacer.wakeFor(1005, true, false, true), 1005 + FramePacer::StreamGraceMs);
  EXPECT_EQ(pacer.wakeFor(1005, false, true, false), 1000 + FramePacer::TitleIntervalMs);
  EXPECT_EQ(pacer.wakeFor(1005, false, true, true), 1005 + FramePacer::TitleIntervalMs);
  EXPECT_EQ(pacer.wakeFor(1005, true, true, false), 1000 + FramePacer::IntervalMs);
  EXPECT_TRUE(pacer.due(1000 + FramePacer::IntervalMs));
  EXPECT_FALSE(pacer.titleDue(1000 + FramePacer::TitleIntervalMs - 1));
  EXPECT_TRUE(pacer.titleDue(1000 + FramePacer::TitleIntervalMs));
  EXPECT_EQ(pacer.wakeFor(1005, false, false, true), std::nullopt);
  EXPECT_EQ(pacer.wakeFor(1005, false, false, false), std::nullopt);
}

}  // namespace
}  // namespace vivo
