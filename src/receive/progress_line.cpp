#include "receive/progress_line.h"

namespace vivo {

namespace {

// `n` (not negative) in decimal, at least `digits` digits with leading zeros.
void appendDecimal(std::string& text, std::int64_t n, int digits = 1) {
  char buffer[24];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 || end - p < digits);
  text.append(p, end);
}

// "M:SS", or "H:MM:SS" from an hour on; a time before zero counts as zero.
void appendDuration(std::string& text, std::int64_t ms) {
  std::int64_t seconds = ms < 0 ? 0 : ms / 1000;
  std::int64_t hours = seconds / 3600;
  std::int64_t minutes = seconds / 60 % 60;
  if (hours > 0) {
    appendDecimal(text, hours);
    text += ':';
    appendDecimal(text, minutes, 2);
  } else {
    appendDecimal(text, minutes);
  }
  text += ':';
  appendDecimal(text, seconds % 60, 2);
}

}  // namespace

void writeProgressText(std::string& text, std::string_view fileName, long lines,
                       std::int64_t elapsedMs, std::string_view finished, std::int64_t quietMs) {
  text.assign("VIVOGRAPH - ");
  if (!finished.empty()) text.append(finished).append(" - ");
  text += "receiving";
  if (!fileName.empty()) text.append(" ").append(fileName);
  if (lines == 0) {
    text += " - waiting for a picture - nothing received for ";
    appendDuration(text, quietMs);
    return;
  }
  text += " - line ";
  // A count below zero never happens; it is written as its digits after a minus.
  if (lines < 0) text += '-';
  appendDecimal(text, lines < 0 ? -static_cast<std::int64_t>(lines) : lines);
  text += " - ";
  appendDuration(text, elapsedMs);
}

void ProgressLine::show(Display& display, Clock& clock, const std::string& fileName) const {
  std::int64_t now = clock.nowMs();
  writeProgressText(text_, fileName, lines_, now - pictureStartMs_, finished_,
                    now - quietSinceMs());
  if (note_) {
    std::string note = note_();
    if (!note.empty()) text_.append(" - ").append(note);
  }
  display.showProgress(text_);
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
