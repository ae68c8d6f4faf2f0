/*
 * Builds the text that tells how a reception is getting on and shows it again at each change. The
 * start time, the line count and the note on the picture before are kept in run.progress, which
 * the three progress functions move on. Each text is made afresh from them.
 */
#include "receive/reception_progress.h"

namespace vivo {

namespace {

std::string twoDigits(std::int64_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Whole seconds, rounded down; a negative time counts as 0. 222000 ms gives "3:42" and 3723000 ms
// "1:02:03".
std::string duration(std::int64_t ms) {
  std::int64_t seconds = ms < 0 ? 0 : ms / 1000;
  std::int64_t hours = seconds / 3600;
  std::int64_t minutes = seconds / 60 % 60;
  std::string text =
      hours > 0 ? std::to_string(hours) + ":" + twoDigits(minutes) : std::to_string(minutes);
  return text + ":" + twoDigits(seconds % 60);
}

void show(RunState& run) {
  std::string file = run.targets.disk ? run.pictureFileName : "";
  run.display().showProgress(progressText(file, run.progress.lines,
                                          run.clock().nowMs() - run.progress.pictureStartMs,
                                          run.progress.finished));
}

}  // namespace

std::string progressText(const std::string& fileName, long lines, std::int64_t elapsedMs,
                         const std::string& finished) {
  std::string text = "VIVOGRAPH - ";
  if (!finished.empty()) text += finished + " - ";
  text += "receiving";
  if (!fileName.empty()) text += " " + fileName;
  return text + " - line " + std::to_string(lines) + " - " + duration(elapsedMs);
}

void progressPictureBegun(RunState& run) {
  run.progress.pictureStartMs = run.clock().nowMs();
  run.progress.lines = 0;
  show(run);
}

void progressLineReceived(RunState& run) {
  ++run.progress.lines;
  // The note about the picture before goes once the new one has its first line.
  run.progress.finished.clear();
  show(run);
}

// Call it before the file name changes and before progressPictureBegun sets the count to 0, since
// it reads both. It shows nothing itself.
void progressMovingOn(RunState& run) {
  run.progress.finished = run.pictureFileName + " saved, " + std::to_string(run.progress.lines) +
                          (run.progress.lines == 1 ? " line" : " lines");
}

}  // namespace vivo
