#pragma once

#include <string_view>

#include "shell/run_state.h"

namespace vivo {

// Sends one command line to the controller: the text and a carriage return, no line
// feed. The controller's answers are never read.
void sendCommandLine(RunState& run, std::string_view text);
// A numeric command: the word, then the value in shortest decimal form behind a blank
// (behind a minus sign for a negative value): "PRTYPE 2", "JUSTIFY-1".
std::string numericCommand(std::string_view word, float value);
// Three bytes of value 3, then a pause of 1500 counts.
void enterCommandMode(RunState& run);
// Opens the port, sends "*" three times with a pause of 1000 counts after each, closes
// the port. Throws the platform's DeviceFailure on the way.
void wakeUpController(RunState& run);

}  // namespace vivo
