#include <gtest/gtest.h>

#include <string>

#include "receive/progress_line.h"

namespace vivo {
namespace {

// The progress text put together piece by piece from whole strings, as the program first
// did: the reference the text written into a kept string must equal.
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

std::string plainProgressText(const std::string& fileName, long lines, std::int64_t elapsedMs,
                              const std::string& finished, std::int64_t quietMs) {
  std::string text = "VIVOGRAPH - ";
  if (!finished.empty()) text += finished + " - ";
  text += "receiving";
  if (!fileName.empty()) text += " " + fileName;
  if (lines == 0)
    return text + " - waiting for a picture - nothing received for " + duration(quietMs);
  return text + " - line " + std::to_string(lines) + " - " + duration(elapsedMs);
}

// Every combination of the file, the note about the picture before, the count of lines
// and the times, the text written over a string that held a longer text, a shorter one or
// nothing, equals the reference.
TEST(ProgressText, EqualsTheTextPutTogetherFromWholeStrings) {
  const std::string files[] = {"", "WX.PCC", "A VERY LONG PICTURE NAME OF THE RUN.PCC"};
  const std::string notes[] = {"", "WX0001.PCC saved, 1 line", "WX0002.PCC saved, 250 lines"};
  const long lineCounts[] = {0, 1, 9, 10, 99, 100, 12345, 2147483647L, -7};
  const std::int64_t times[] = {
      -5000,  -1,     0,       999,     1000,    9999,     10000,    59999,    60000,       61000,
      599999, 600000, 3599999, 3600000, 3660000, 35999999, 36000000, 86399999, 360000000000};
  const std::string before[] = {"", std::string(300, 'x'), "VIVOGRAPH"};
  int compared = 0;
  for (const std::string& file : files)
    for (const std::string& note : notes)
      for (long lines : lineCounts)
        for (std::int64_t elapsed : times)
          for (std::int64_t quiet : {times[2], times[7], times[13], elapsed}) {
            std::string text = before[static_cast<std::size_t>(compared++ % 3)];
            writeProgressText(text, file, lines, elapsed, note, quiet);
            ASSERT_EQ(text, plainProgressText(file, lines, elapsed, note, quiet))
                << "file '" << file << "', note '" << note << "', " << lines << " lines, "
                << elapsed << " ms old, quiet " << quiet << " ms";
          }
}

}  // namespace
}  // namespace vivo
