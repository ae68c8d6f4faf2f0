#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace vivo {

// The progress of a reception outside the 80 x 25 screen (the window title, and the row
// below the screen where the terminal has one): the file, the lines so far and the time
// since the picture began, "VIVOGRAPH - receiving WX.PCC - line 41 - 3:42".

// The text for a picture `elapsedMs` old with `lines` lines. `fileName` is empty when the
// disk is not a destination; `finished` notes the picture before it.
std::string progressText(const std::string& fileName, long lines, std::int64_t elapsedMs,
                         const std::string& finished);

// When the picture began, its lines so far, and the note about the picture before it
// while automatic logging moves on. Each change is shown on `display` at once, with
// `fileName` the picture being written (empty when the disk is not a destination).
class ProgressLine {
 public:
  long lines() const { return lines_; }

  // A picture begins: no lines yet, the time from now.
  void pictureBegun(Display& display, Clock& clock, const std::string& fileName);
  // One more line has been sent out.
  void lineReceived(Display& display, Clock& clock, const std::string& fileName);
  // The same line shown again (the time or the next slot has moved on).
  void refresh(Display& display, Clock& clock, const std::string& fileName) const {
    show(display, clock, fileName);
  }
  // Automatic logging moves on from the picture `savedFile` just closed to the next file.
  void movingOn(const std::string& savedFile);
  // A note put after the line, when it has one: what the schedule calls the picture, or
  // the next slot before the picture's first line.
  void setNote(std::function<std::string()> note) { note_ = std::move(note); }

 private:
  void show(Display& display, Clock& clock, const std::string& fileName) const;
  std::int64_t pictureStartMs_ = 0;
  long lines_ = 0;
  std::string finished_;
  std::function<std::string()> note_;
};

}  // namespace vivo
