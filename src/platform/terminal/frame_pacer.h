#pragma once

// When the terminal machine sends a frame. Frames go out at most one every IntervalMs on
// the long run, two at once at most (a frame that only changes the title, say, and then
// the line that follows it), so that a program that changes the screen thousands of times
// a second does not flood the terminal. A change that finds no frame allowed waits: for
// the next time the program is awake anyway when it waits for serial bytes that are on
// their way (a picture line the next one follows), or at the latest for the timer. So
// while picture lines stream in, a line is drawn the moment it arrives whenever lines
// come no faster than frames may, and no timer wakes the program between two lines only
// to draw. The lines of one read (several, where they come fast) go out in one frame. The
// window title, which shows the progress line and so changes with every
// line, follows at most 4 times a second while the controller's line is open: a title is
// dozens of bytes, and nobody reads 30 of them a second.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vivo {

class FramePacer {
 public:
  // At most about 40 frames a second: a line at 20 kB/s (one every 32 ms) still gets a
  // frame of its own the moment it comes, and at faster rates a frame carries more lines
  // (at 100 kB/s, against 16 ms, a third less processor time and bytes a line).
  static constexpr int IntervalMs = 24;
  // How long a change waits at most, while serial bytes are awaited, for the program to
  // be woken by them (a line comes at least this often at every rate where lines come
  // faster than frames go).
  static constexpr int StreamGraceMs = 2 * IntervalMs;
  static constexpr int TitleIntervalMs = 250;

  // Whether a frame may go out at `nowMs`.
  bool due(std::int64_t nowMs) const { return nowMs >= allowedFromMs(); }
  // Whether a frame found pending at `nowMs` while the program works through serial bytes
  // it has read (it serves the keys between two lines of one read) may go out now. It
  // waits for the wait that ends that work, so that the lines of one read go out in one
  // frame, unless it has been pending for the grace already: bytes that come faster than
  // they are worked through never let the program wait.
  bool dueWhileBusy(std::int64_t nowMs) {
    if (!pendingSinceMs_) pendingSinceMs_ = nowMs;
    return due(nowMs) && nowMs - *pendingSinceMs_ >= StreamGraceMs;
  }
  void sent(std::int64_t nowMs) {
    paidToMs_ = std::max(paidToMs_, nowMs) + IntervalMs;
    pendingSinceMs_.reset();
  }
  // When a wait that starts at `nowMs` must end to send a frame that is pending or a
  // title held back (none when neither is). `serialAwaited`: the wait also ends for
  // serial bytes, so both may wait for them a while: a frame up to the grace after it was
  // first found pending, the title a title interval more.
  std::optional<std::int64_t> wakeFor(std::int64_t nowMs, bool framePending, bool titleHeld,
                                      bool serialAwaited) {
    std::optional<std::int64_t> at;
    if (framePending) {
      if (!pendingSinceMs_) pendingSinceMs_ = nowMs;
      at = allowedFromMs();
      if (serialAwaited) at = std::max(*at, *pendingSinceMs_ + StreamGraceMs);
    }
    if (titleHeld) {
      std::int64_t title = titleDueAt();
      if (serialAwaited) title = std::max(title, nowMs + TitleIntervalMs);
      at = std::min(at.value_or(title), title);
    }
    return at;
  }

  // Whether the window title may change at `nowMs`, and when it may next.
  bool titleDue(std::int64_t nowMs) const { return nowMs - lastTitleMs_ >= TitleIntervalMs; }
  std::int64_t titleDueAt() const { return lastTitleMs_ + TitleIntervalMs; }
  void titleSent(std::int64_t nowMs) { lastTitleMs_ = nowMs; }

 private:
  // The frames sent so far, an interval each, are paid for up to this time; one more may
  // go out an interval before it.
  std::int64_t allowedFromMs() const { return paidToMs_ - IntervalMs; }
  std::int64_t paidToMs_ = -1000000;
  std::optional<std::int64_t> pendingSinceMs_;
  std::int64_t lastTitleMs_ = -1000000;
};

}  // namespace vivo
