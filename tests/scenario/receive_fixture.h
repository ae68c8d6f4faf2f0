#pragma once

// Whole receptions on the in-memory machine: settings with real printer codes, picture
// lines that show where they were drawn, the keys of the receive set-up, and the screen
// as it stood at every pause (messages that a pause shows and the next screen clears).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/dot_image.h"
#include "platform/memory/memory_machine.h"
#include "scenario/scenario.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace vivo::testing {

// An Epson-style printer: CR LF to begin a line, ESC * 4 with 640 columns as the graphics
// code of mode 4, ESC @ to reset. PRTYPE 2 with GRAPHICS 4 gives 640 graphics bytes.
inline Settings receivingSettings() {
  Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  s.graphicsCodes[4] = Bytes("\x1b*\x04\x80\x02", 5);
  return s;
}

inline const Bytes ResetCodes = "\x1b@";

// The screen at the start of a pause.
struct PauseShot {
  std::int64_t atMs;
  int counts;
  std::vector<std::string> rows;  // rows 1..25
  std::string row(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
  std::string textAt(int r, int column, std::size_t length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), length);
  }
};

// The in-memory machine with a clock that records the screen at every pause.
class PauseShotMachine : public memory::MemoryMachine {
 public:
  Clock& clock() override { return shotClock_; }
  std::vector<PauseShot> shots;

 private:
  class ShotClock : public Clock {
   public:
    explicit ShotClock(PauseShotMachine& m) : m_(m) {}
    void pause(int counts) override {
      PauseShot shot{m_.clock_.nowMs(), counts, {}};
      for (int r = 1; r <= ScreenModel::Rows; ++r)
        shot.rows.push_back(m_.display_.model().rowText(r));
      m_.shots.push_back(std::move(shot));
      m_.clock_.pause(counts);
    }
    std::int64_t nowMs() override { return m_.clock_.nowMs(); }

   private:
    PauseShotMachine& m_;
  };
  ShotClock shotClock_{*this};
};

// Runs the whole program on that machine, as the scenario does.
class ReceiveHarness {
 public:
  ReceiveHarness() = default;
  ~ReceiveHarness() {
    if (!::testing::Test::HasFailure()) return;
    std::cerr << "--- screen (stopped " << stoppedAt_ << ") ---\n"
              << memory::screenAsText(screen());
  }

  PauseShotMachine machine;
  RunState run{machine};

  ReceiveHarness& keys(std::initializer_list<std::string> names) {
    for (const auto& n : names) machine.keyboard_.press(n);
    return *this;
  }
  ReceiveHarness& typeLine(const std::string& text) {
    for (char c : text) machine.keyboard_.pressBytes(Bytes(1, c));
    machine.keyboard_.press("Enter");
    return *this;
  }
  bool runProgram() { return runFrom(Next::StartUp); }
  bool runFrom(Next entry) {
    try {
      vivo::runFrom(run, entry);
      stoppedAt_ = "after the farewell";
      return true;
    } catch (const memory::ScriptExhausted& e) {
      stoppedAt_ = e.where;
      return false;
    }
  }
  const std::string& stoppedWaiting() const { return stoppedAt_; }

  const ScreenModel& screen() const { return machine.display_.model(); }
  std::string row(int r) const { return screen().rowText(r); }
  std::string textAt(int r, int column, std::size_t length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), length);
  }
  memory::TempDirFiles& files() { return machine.files_; }
  memory::ScriptedSerial& serial() { return machine.serial_; }
  memory::CapturePrinter& printer() { return machine.printer_; }
  memory::RecordedSound& sound() { return machine.sound_; }
  memory::ScriptedKeyboard& keyboard() { return machine.keyboard_; }
  // The screens of the pauses of `counts` counts.
  std::vector<PauseShot> shotsOf(int counts) const {
    std::vector<PauseShot> out;
    for (const auto& shot : machine.shots)
      if (shot.counts == counts) out.push_back(shot);
    return out;
  }

 private:
  std::string stoppedAt_;
};

class ReceiveTest : public ::testing::Test {
 protected:
  // The title screen and the wake-up take 6000 counts, so the receive set-up of the first
  // reception opens the port at 6000 and the controller is set up by 7500.
  static constexpr std::int64_t SetUpOpenMs = 6000;
  static constexpr std::int64_t ReceptionStartMs = SetUpOpenMs + 1500;

  ReceiveTest() { useSettings(receivingSettings()); }

  void useSettings(const Settings& settings) {
    settings_ = settings;
    s.files().put("FAXCFG.DAT", encodeSettingsBlock(settings));
  }
  Bytes marker() const { return settings_.newlineCodes + settings_.graphicsCodes[4]; }
  Bytes header() const { return encodeSettingsBlock(settings_); }

  // A picture line whose graphics bytes are all dark (0xFF) but for one white column.
  Bytes line(std::size_t whiteColumn, std::size_t dots = 640) const {
    Bytes data(dots, '\xff');
    data[whiteColumn % dots] = '\0';
    return marker() + data;
  }

  // The keys from the main menu to the reception: F2, the destination, the name and the
  // logging answer when the disk is a destination, and the answer about waiting.
  void startReception(const std::string& destination, const std::string& name = "WX",
                      const std::string& autoLog = "N", const std::string& wait = "Y") {
    s.keys({"F2", destination});
    bool disk =
        destination == "F1" || destination == "F3" || destination == "F5" || destination == "F6";
    if (disk) {
      s.typeLine(name);
      s.keys({autoLog});
    }
    s.keys({wait});
  }

  // Controller bytes `offsetMs` after the `opening`-th opening of the port (the wake-up is
  // the first, the first reception the second).
  void deliver(std::int64_t offsetMs, const Bytes& bytes, int opening = 2) {
    s.serial().deliverAfterOpen(opening, offsetMs, bytes);
  }
  // Delivers each piece 500 counts after the one before, from `offsetMs` on; returns the
  // offset after the last.
  std::int64_t deliverEach(std::int64_t offsetMs, const std::vector<Bytes>& pieces,
                           int opening = 2) {
    for (const auto& piece : pieces) {
      deliver(offsetMs, piece, opening);
      offsetMs += 500;
    }
    return offsetMs;
  }

  // What was sent to the controller from `fromMs` on.
  std::vector<Bytes> sentFrom(std::int64_t fromMs) {
    std::vector<Bytes> out;
    for (const auto& sent : s.serial().sent())
      if (sent.atMs >= fromMs) out.push_back(sent.bytes);
    return out;
  }
  std::vector<int> pausesFrom(std::int64_t fromMs) const {
    std::vector<int> out;
    for (const auto& p : s.machine.clock_.pauses())
      if (p.atMs >= fromMs) out.push_back(p.counts);
    return out;
  }

  bool inReception() const { return s.stoppedWaiting() == "waiting for a key or serial bytes"; }
  bool atMainMenu() const {
    return s.screen().mode() == ScreenMode::Text80 &&
           s.textAt(10, 22, 30) == "F2) RECEIVE VIVOGRAPH PICTURES";
  }
  // Whether column x is lit from dot row `top` to `top` + 7.
  bool whiteColumn(int x, int top) const {
    for (int y = top; y < top + 8; ++y)
      if (!s.screen().dot(x, y)) return false;
    return true;
  }
  int litDots(int top, int bottom) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < 640; ++x) n += s.screen().dot(x, y);
    return n;
  }

  ReceiveHarness s;
  Settings settings_;
};

}  // namespace vivo::testing
