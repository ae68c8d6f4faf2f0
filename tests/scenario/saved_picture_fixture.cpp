/*
 * Supplies the picture files, the expected screen and the queries that the saved-picture scenarios
 * share. Lines made from a marker and a byte pattern are joined into a body, and putPicture stores
 * it behind an encoded settings block. ReferenceWindow takes one line's graphics bytes per draw
 * call, and windowMatches compares the result with the screen model. The PictureScenario
 * constructor names the snapshot causes that the bar and write queries filter on after a run.
 */
#include "scenario/saved_picture_fixture.h"

#include <algorithm>

namespace vivo::testing::saved_pictures {

void ReferenceWindow::draw(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int x = static_cast<int>(std::min<std::size_t>(i, Width - 1));
    auto byte = static_cast<unsigned char>(bytes[i]);
    // Bit 7 is the top dot of the band and bit 0 the bottom one: with bandTop_ at 8, byte 0x7f
    // lights row 8 alone. Dots are only added here, so overlapping bands merge.
    for (int bit = 0; bit < 8; ++bit)
      if ((byte & (1 << bit)) == 0)
        rows_[static_cast<std::size_t>(bandTop_ + 7 - bit)][static_cast<std::size_t>(x)] = true;
  }
  // Draw 23 starts at row 176 and moves the band to 184; draw 24 fills 184..191, then sets 182 and
  // scrolls, as each later draw does.
  if (bandTop_ < 182) {
    bandTop_ += 8;
    return;
  }
  bandTop_ = 182;
  std::move(rows_.begin() + 8, rows_.end(), rows_.begin());
  // The move leaves the old dots in the last 8 rows, where they would mix with the next band.
  for (int y = Height - 8; y < Height; ++y) rows_[static_cast<std::size_t>(y)].fill(false);
  ++scrolls_;
}

::testing::AssertionResult windowMatches(const ScreenModel& screen,
                                         const ReferenceWindow& expected) {
  int wrong = 0;
  std::string first;
  for (int y = 0; y < ReferenceWindow::Height; ++y)
    for (int x = 0; x < ReferenceWindow::Width; ++x)
      if (screen.dot(x, y) != expected.dot(x, y)) {
        if (wrong++ == 0)
          first = "first at x " + std::to_string(x) + ", y " + std::to_string(y) + " (screen " +
                  (screen.dot(x, y) ? "white" : "black") + ")";
      }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " dots differ, " << first;
}

Settings standardSettings() {
  Settings s;
  s.controllerParams = {2, 2, 2, 4};
  s.newlineCodes = "\x1b\x4a\x18\x0d";                    // ESC J 24, CR
  s.resetCodes = "\x1b\x40";                              // ESC @
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);  // ESC * 4, 640 columns
  s.graphicsCodes[3] = Bytes("\x1b\x2a\x03\x80\x02", 5);
  return s;
}

Bytes standardMarker() {
  // Spelled out separately from standardSettings(), so change both together: 4 newline bytes plus
  // 5 graphics code bytes, and 640 dots after them give StandardLineLength.
  return Bytes("\x1b\x4a\x18\x0d\x1b\x2a\x04\x80\x02", 9);
}

Bytes pictureLine(const Bytes& marker, std::size_t dots, int index) {
  Bytes line = marker;
  for (std::size_t j = 0; j < dots; ++j) {
    // The remainder is at most 250, so no byte is 0xff and each one lights at least one dot. The
    // pattern repeats after 251 lines.
    auto b =
        static_cast<unsigned char>((static_cast<std::size_t>(index) * 37 + j * 11 + j / 7) % 251);
    if (b == 26 || b == 27) b = 0x5a;
    line.push_back(static_cast<char>(b));
  }
  return line;
}

Bytes pictureBody(const Bytes& marker, std::size_t dots, int count, int first) {
  Bytes body;
  for (int i = first; i < first + count; ++i) body += pictureLine(marker, dots, i);
  return body;
}

int linesBeforePoll(int n, std::size_t chunk, std::size_t lineLength, int lines) {
  int played = 0;
  for (int i = 1; i <= lines; ++i) {
    auto pass = static_cast<int>((static_cast<std::size_t>(i) * lineLength + chunk - 1) / chunk);
    if (pass + i <= n) played = i;
  }
  return played;
}

PictureScenario::PictureScenario() {
  s.recorder().record({Cause::StatusBar, Cause::Write});
}

void PictureScenario::putSettingsFile(const Settings& settings) {
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(settings));
}

Bytes PictureScenario::putPicture(const std::string& name, const Settings& settings,
                                  const Bytes& body) {
  Bytes file = encodeSettingsBlock(settings) + body;
  s.files().put(name, file);
  return file;
}

void PictureScenario::keysLater(std::initializer_list<std::string> names) {
  for (const auto& n : names) s.keyboard().press(n, Later);
}

std::vector<std::string> PictureScenario::bars() const {
  std::vector<std::string> texts;
  for (const auto& shot : s.machine.recorder.snapshots())
    if (shot.cause == Cause::StatusBar) texts.push_back(barContent(shot.text));
  return texts;
}

bool PictureScenario::showed(const std::string& message) const {
  return timesShown(message) > 0;
}

int PictureScenario::timesShown(const std::string& message) const {
  auto all = bars();
  return static_cast<int>(std::count(all.begin(), all.end(), message));
}

std::vector<std::string> PictureScenario::barsFrom(const std::string& from) const {
  auto all = bars();
  auto it = std::find(all.begin(), all.end(), from);
  // If `from` was not shown, the range is empty and a comparison with expected bars fails cleanly.
  return {it, all.end()};
}

bool PictureScenario::wrote(const std::string& text) const {
  const auto& all = s.machine.recorder.snapshots();
  return std::any_of(all.begin(), all.end(), [&](const memory::Snapshot& shot) {
    return (shot.cause == Cause::Write || shot.cause == Cause::StatusBar) && shot.text == text;
  });
}

int PictureScenario::tones(int hertz, int ticks) const {
  const auto& events = s.machine.sound_.events();
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
    return e.hertz == hertz && e.ticks == ticks;
  }));
}

int PictureScenario::pauses(int ms) const {
  const auto& all = s.machine.clock_.pauses();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const auto& p) { return p.ms == ms; }));
}

}  // namespace vivo::testing::saved_pictures
