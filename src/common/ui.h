#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/run_state.h"

namespace vivo {

// The 80-character bar: 80 full blocks (code 219) with `text` laid over its middle,
// starting at column (80 - length) / 2 rounded half to even.
std::string barText(std::string_view text);
// Draws the bar with `text` on row 1, in every screen mode.
void titleBar(RunState& run, std::string_view text);
// Draws the bar with `text` on row 25, unless the picture screen is 320 dots wide.
void statusBar(RunState& run, std::string_view text);

// Waits for a function key F`lowest`..F`highest` and returns its number; every other key
// is dropped without echo.
int readFunctionKey(RunState& run, int lowest, int highest);
// Takes at most one waiting key: its number (last byte - 58) if it was an extended key,
// nothing when no key waited or it was an ordinary one.
std::optional<int> pollFunctionKey(RunState& run);

void tone(RunState& run, int hertz, int ticks);
// 100 Hz for 10 ticks.
void errorTone(RunState& run);
// The console bell.
void beep(RunState& run);
// Waits `ms` milliseconds, the serial input still collected.
void pauseMs(RunState& run, int ms);

// Writes text at row, column (1-based), with or without a line end.
void writeAt(RunState& run, int row, int column, std::string_view text, bool lineEnd);

// Reads a typed line at the cursor, with echo. With `questionMark` the entry shows "? "
// before the typed text. Backspace erases the last character, Esc the whole entry,
// Enter ends it (and moves to the next row); extended keys are ignored.
std::string readLine(RunState& run, bool questionMark);

// The notice after a refused entry: the message on the status bar, the error tone and a
// pause of 2000 ms.
void refusalNotice(RunState& run, std::string_view message);

}  // namespace vivo
