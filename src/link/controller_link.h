#pragma once

#include <string_view>

#include "common/failure_locations.h"
#include "common/run_state.h"

namespace vivo {

// Sends one command line to the controller: the text and a carriage return, no line
// feed. The controller's answers are never read.
void sendCommandLine(RunState& run, std::string_view text);
// A numeric command: the word, then the value in shortest decimal form behind a blank
// (behind a minus sign for a negative value): "PRTYPE 2", "JUSTIFY-1".
std::string numericCommand(std::string_view word, float value);
// Three bytes of value 3, then a pause of 1500 ms.
void enterCommandMode(RunState& run);
// Opens the port, sends "*" three times with a pause of 1000 ms after each, closes
// the port. Throws the platform's DeviceFailure on the way.
void wakeUpController(RunState& run);

// The same two operations as steps of the error handler: a failure is reported under
// `failureLocation` and the whole line (or the bytes and the pause) is sent again.
void sendCommand(RunState& run, int failureLocation, std::string_view text);
void commandMode(RunState& run, int failureLocation);

// Opens the controller link for a reception. A port still open from an earlier step is
// closed first, so the open never fails merely because of it.
void openControllerLink(RunState& run);
// Puts the controller into fax reception with the parameters of the settings: a lone
// carriage return, command mode, "FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON", PRTYPE,
// FSPEED, ASPECT and GRAPHICS with their values, "PRCON OFF", "PRFAX OFF", "PROUT OFF",
// "VHF OFF". No pause but the one inside command mode.
void setUpForFax(RunState& run);
// Lets the controller pass fax data: "FAX", then "LOCK" when reception is to start with
// the picture in progress, then "TRANS".
void startFaxData(RunState& run, bool lock);
// Closes the link at the end of a reception.
void closeControllerLink(RunState& run);

}  // namespace vivo
