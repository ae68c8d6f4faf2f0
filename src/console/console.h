#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "screen/picture_screen.h"

namespace vivo {

// What the user sees and hears of the program outside the picture: the text screen, the
// keyboard, the sounds and the pauses, and the program's title and live-key legend. The
// shell sets the two texts once at the start; the status bar follows the picture screen's
// width. The prompts and bars below all go through it.
class Console {
 public:
  Console(Machine& machine, const PictureScreen& screen) : machine_(machine), screen_(screen) {}

  Display& display() { return machine_.display(); }
  Keyboard& keyboard() { return machine_.keyboard(); }
  Sound& sound() { return machine_.sound(); }
  Clock& clock() { return machine_.clock(); }
  // The status bar is not drawn on the 320-dot picture screen.
  bool statusBarShown() const { return screen_.width() != 320; }

  const std::string& programTitle() const { return programTitle_; }
  const std::string& liveKeyLegend() const { return liveKeyLegend_; }
  void setProgramTexts(std::string title, std::string legend) {
    programTitle_ = std::move(title);
    liveKeyLegend_ = std::move(legend);
  }

 private:
  Machine& machine_;
  const PictureScreen& screen_;
  std::string programTitle_;
  std::string liveKeyLegend_;
};

// The 80-character bar: 80 full blocks (code 219) with `text` laid over its middle,
// starting at column (80 - length) / 2 rounded half to even.
std::string barText(std::string_view text);
// Draws the bar with `text` on row 1, in every screen mode.
void titleBar(Console& console, std::string_view text);
// Draws the bar with `text` on row 25, unless the picture screen is 320 dots wide.
void statusBar(Console& console, std::string_view text);

// Waits for a function key F`lowest`..F`highest` and returns its number; every other key
// is dropped without echo.
int readFunctionKey(Console& console, int lowest, int highest);
// Takes at most one waiting key: its number (last byte - 58) if it was an extended key,
// nothing when no key waited or it was an ordinary one.
std::optional<int> pollFunctionKey(Console& console);

void tone(Console& console, int hertz, int ticks);
// 100 Hz for 10 ticks.
void errorTone(Console& console);
// The console bell.
void beep(Console& console);
// Waits `ms` milliseconds, the serial input still collected.
void pauseMs(Console& console, int ms);

// Writes text at row, column (1-based), with or without a line end.
void writeAt(Console& console, int row, int column, std::string_view text, bool lineEnd);

// Reads a typed line at the cursor, with echo. With `questionMark` the entry shows "? "
// before the typed text. Backspace erases the last character, Esc the whole entry,
// Enter ends it (and moves to the next row); extended keys are ignored.
std::string readLine(Console& console, bool questionMark);

// The notice after a refused entry: the message on the status bar, the error tone and a
// pause of 2000 ms.
void refusalNotice(Console& console, std::string_view message);

}  // namespace vivo
