#pragma once

#include <optional>

#include "shell/run_state.h"

namespace vivo {

// Step numbers of the live controls, as the error handler reports them.
namespace location {
inline constexpr int LiveCommandMode = 40;  // the three bytes of value 3 before a command
inline constexpr int LiveOption = 41;       // "WIDESHFT", "LEFTRITE" or "FAXNEG" on or off
inline constexpr int LiveTrans = 42;        // "TRANS" after a live command
inline constexpr int LiveJustify = 43;      // the "JUSTIFY" line
inline constexpr int LiveReset = 44;        // "RCVE"
}  // namespace location

// The function keys during a reception. `key` is the function-key number of an extended
// key (F1 = 1 ... F10 = 10); numbers outside 1 to 10 do nothing, nor do F4 and F5.
//   F1  the picture starts again at the top left of a cleared screen
//   F2  320-dot screen, F3 640-dot screen, each cleared, the picture from the top left
//   F6, F7, F8  switch the controller's WIDESHFT, LEFTRITE, FAXNEG on or off
//   F9  asks for a justify number from 0 to 25 and sends it as typed
//   F10 resets the controller ("RCVE"), closes every channel and ends the reception
// Returns nothing when the reception goes on, and the entry point to continue into
// (the main menu) after F10.
std::optional<Next> handleLiveKey(RunState& run, int key);

}  // namespace vivo
