#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// The progress of a reception outside the 80 x 25 screen (the window title, and the row
// below the screen where the terminal has one): the file, the lines so far and the time
// since the picture began, "VIVOGRAPH - receiving WX.PCC - line 41 - 3:42"; before the
// first line of a picture, how long nothing has come, "VIVOGRAPH - receiving WX.PCC -
// waiting for a picture - nothing received for 12:40".

// The text for a picture `elapsedMs` old with `lines` lines, or with no line yet and
// nothing received for `quietMs`, written over what `text` held (in the room it has, so
// that the text of every line allocates nothing once it is long enough). `fileName` is
// empty when the disk is not a destination; `finished` notes the picture before it.
void writeProgressText(std::string& text, std::string_view fileName, long lines,
                       std::int64_t elapsedMs, std::string_view finished, std::int64_t quietMs = 0);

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
  // Automatic logging moves on from the picture `savedFile` just closed to the next file.
  void movingOn(const std::string& savedFile);
  // A note put after the line, when it has one: what the schedule calls the picture, or
  // the next slot before the picture's first line.
  void setNote(std::function<std::string()> note) { note_ = std::move(note); }
  // Bytes came from the controller (a line or not).
  void bytesReceived(Clock& clock) { lastBytesMs_ = clock.nowMs(); }
  // The reception is about to wait: shows the progress as it stands now. Returns how long
  // the wait may last before the text changes (to the next second of the time nothing
  // has come, while the picture has no line), or -1 when only a line changes it.
  int beforeWait(Display& display, Clock& clock, const std::string& fileName) const;

 private:
  void show(Display& display, Clock& clock, const std::string& fileName) const;
  // Since when nothing has come: the start of the picture or the last bytes after it.
  std::int64_t quietSinceMs() const { return std::max(pictureStartMs_, lastBytesMs_); }
  std::int64_t pictureStartMs_ = 0;
  std::int64_t lastBytesMs_ = 0;
  long lines_ = 0;
  std::string finished_;
  std::function<std::string()> note_;
  // The text shown last, kept for its room.
  mutable std::string text_;
};

}  // namespace vivo
