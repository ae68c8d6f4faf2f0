#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/next.h"
#include "failures/failure_locations.h"
#include "failures/failure_sentence.h"
#include "platform/device_failure.h"

namespace vivo {

class Console;

// The serial and printer port texts of the settings in force, named in the reports.
struct PortTexts {
  std::string comPort;
  std::string printerPort;
};

// Thrown when the user gives up a failing step (Esc during the error pause). Carries the
// shell entry point to continue into; the trampoline closes every channel first.
struct AbandonStep {
  Next resumeAt;
};

// The one failure handler. Every fallible step runs through attempt(): a DeviceFailure
// (or memory running out, failure 7) is reported and the whole step runs again; a device
// time-out during the wake-up is reported in words and the step is skipped. Esc pressed
// during the pause after a report abandons the step (AbandonStep): a failure no retry can
// cure needs a way out.
//
// The two numbers of a failing step stand where the cursor was at its first report, and
// every retry writes them again in that place: a step that fails for minutes never
// scrolls the picture. While a step fails the window title shows the sentence; it gets
// back the progress it showed before once the step works or is given up.
class ErrorTrap {
 public:
  // The report names the ports that `ports` gives at the time of the failure.
  ErrorTrap(Console& console, std::function<PortTexts()> ports)
      : console_(console), ports_(std::move(ports)) {}

  // The picture being received, named in the reports of the file steps. The reception
  // gives it each time it names a picture.
  void setPictureFileName(const std::string& name) { pictureFileName_ = name; }

  // Runs `step` until it completes. Returns false only when the step was skipped (the
  // wake-up time-out). `onAbandon` is where the program continues if the user gives up.
  template <typename Step>
  bool attempt(int failureLocation, Step&& step, Next onAbandon);
  template <typename Step>
  bool attempt(int failureLocation, Step&& step);

  // The report and pause for one failure; true means "run the step again".
  bool report(int failureLocation, const DeviceFailure& failure, Next onAbandon);
  // The location of the last failure reported (0 before any).
  int lastFailureLocation() const { return lastLocation_; }
  // The report of a step the program does not wait on (the printer of a reception, which
  // must not hold back the picture file and the screen): the numbers, the sentence and
  // the two beeps as report() gives them, without the pause. The caller tries the step
  // again by itself, calls recovered() once it succeeds, and gives it up on Esc.
  void reportWithoutPause(int failureLocation, const DeviceFailure& failure);
  // Takes the sentence of the last report off the screen once its step has succeeded.
  void recovered();

 private:
  // What the sentence of a failure names: the step, the device, the ports, the picture.
  FailureContextInfo contextOf(int failureLocation, const DeviceFailure& failure) const;
  // The numbers, the sentence and the two beeps of a report.
  void show(int failureLocation, const DeviceFailure& failure);
  // The sentence as the window title, the progress it showed kept for later.
  void showInTitle(const FailureContextInfo& info, bool retried);
  struct Place {
    int row;
    int column;
  };
  // Writes the two numbers from `at`, the code at the next print zone, and places the
  // cursor where the line end after them leaves it, all without scrolling. Returns the
  // rows the numbers took.
  struct RowSpan {
    int first;
    int last;
  };
  RowSpan writeNumbers(Place at, int failureLocation, int code);
  // Writes the sentence in the rows just above the status bar (above the numbers when
  // they stand there), leaving the cursor where it was.
  void showSentence(const std::vector<std::string>& rows, RowSpan numberRows);
  // The failing step is over (worked, given up or skipped): its place and the title go.
  void endFailure();
  // Blanks what is left of the sentence: the cells that still hold its characters.
  void eraseSentence();

  Console& console_;
  int lastLocation_ = 0;
  std::function<PortTexts()> ports_;
  std::string pictureFileName_;
  struct ShownRow {
    int row;
    std::string text;
    // On a picture, the dots the characters took the place of: eight rows of eight
    // dots a character.
    std::vector<std::uint8_t> dots;
  };
  std::vector<ShownRow> shown_;
  // The failing step: its number, where its numbers stand, and the progress the title
  // showed before it failed.
  int failingLocation_ = 0;
  std::optional<Place> numbersAt_;
  std::optional<std::string> progressBefore_;
};

}  // namespace vivo

#include "platform/device_failure.h"

namespace vivo {

Next defaultAbandonTarget();

template <typename Step>
bool ErrorTrap::attempt(int failureLocation, Step&& step, Next onAbandon) {
  for (bool failed = false;; failed = true) {
    try {
      step();
      if (failed) recovered();
      return true;
    } catch (const DeviceFailure& f) {
      if (!report(failureLocation, f, onAbandon)) return false;
    } catch (const std::bad_alloc&) {
      // Memory that ran out is reported as failure 7 of the step, like a device that
      // failed: the user may free some and retry, or give the step up.
      if (!report(failureLocation, DeviceFailure(failure::OutOfMemory, "out of memory"), onAbandon))
        return false;
    }
  }
}

template <typename Step>
bool ErrorTrap::attempt(int failureLocation, Step&& step) {
  return attempt(failureLocation, std::forward<Step>(step), defaultAbandonTarget());
}

}  // namespace vivo
