#pragma once

// Whole receptions on the in-memory machine: settings with real printer codes, picture
// lines that show where they were drawn, the keys of the receive set-up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "settings/settings.h"
#include "shell/program.h"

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
      if (p.atMs >= fromMs) out.push_back(p.ms);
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

  Scenario s;
  Settings settings_;
};

}  // namespace vivo::testing
