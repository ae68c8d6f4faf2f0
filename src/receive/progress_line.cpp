#include "receive/progress_line.h"

namespace vivo {

namespace {

std::string twoDigits(std::int64_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string duration(std::int64_t ms) {
  std::int64_t seconds = ms < 0 ? 0 : ms / 1000;
  std::int64_t hours = seconds / 3600;
  std::int64_t minutes = seconds / 60 % 60;
  std::string text =
      hours > 0 ? std::to_string(hours) + ":" + twoDigits(minutes) : std::to_string(minutes);
  return text + ":" + twoDigits(seconds % 60);
}

}  // namespace

std::string progressText(const std::string& fileName, long lines, std::int64_t elapsedMs,
                         const std::string& finished, std::int64_t quietMs) {
  std::string text = "VIVOGRAPH - ";
  if (!finished.empty()) text += finished + " - ";
  text += "receiving";
  if (!fileName.empty()) text += " " + fileName;
  if (lines == 0)
    return text + " - waiting for a picture - nothing received for " + duration(quietMs);
  return text + " - line " + std::to_string(lines) + " - " + duration(elapsedMs);
}

void ProgressLine::show(Display& display, Clock& clock, const std::string& fileName) const {
  std::int64_t now = clock.nowMs();
  std::string text =
      progressText(fileName, lines_, now - pictureStartMs_, finished_, now - quietSinceMs());
  std::string note = note_ ? note_() : std::string();
  display.showProgress(note.empty() ? text : text + " - " + note);
}

int ProgressLine::beforeWait(Display& display, Clock& clock, const std::string& fileName) const {
  show(display, clock, fileName);
  if (lines_ > 0) return -1;
  std::int64_t quiet = std::max<std::int64_t>(0, clock.nowMs() - quietSinceMs());
  return static_cast<int>(1000 - quiet % 1000);
}

void ProgressLine::pictureBegun(Display& display, Clock& clock, const std::string& fileName) {
  pictureStartMs_ = clock.nowMs();
  lines_ = 0;
  show(display, clock, fileName);
}

void ProgressLine::lineReceived(Display& display, Clock& clock, const std::string& fileName) {
  ++lines_;
  // The note about the picture before goes once the new one has its first line.
  finished_.clear();
  show(display, clock, fileName);
}

void ProgressLine::movingOn(const std::string& savedFile) {
  finished_ = savedFile + " saved, " + std::to_string(lines_) + (lines_ == 1 ? " line" : " lines");
}

}  // namespace vivo
