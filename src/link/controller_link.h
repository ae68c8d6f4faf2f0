#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "failures/error_trap.h"
#include "failures/failure_locations.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "station/channels.h"

namespace vivo {

// Sends one command line to the controller: the text and a carriage return, no line
// feed. The controller's answers to commands are never read.
void sendCommandLine(SerialPort& port, std::string_view text);
// A numeric command: the word, then the value in shortest decimal form behind a blank
// (behind a minus sign for a negative value): "PRTYPE 2", "JUSTIFY-1".
std::string numericCommand(std::string_view word, float value);
// Three bytes of value 3, then a pause of 1500 ms.
void enterCommandMode(SerialPort& port, Console& console);
// How long after the third "*" the wake-up still waits for a first answer, when none came
// during the three pauses: no answer within 4 s of the first "*" is no answer.
inline constexpr int WakeUpAnswerGraceMs = 1000;
// Opens the port with `comOpenString`, sends "*" three times with a pause of 1000 ms
// after each, and listens: a controller that is on answers (its sign-on text or its
// prompt; any byte counts). Closes the port. Throws the platform's DeviceFailure on the
// way, and a device time-out (24, NoAnswer, naming the device) when nothing answered
// within WakeUpAnswerGraceMs after the last pause.
void wakeUpController(Channels& channels, SerialPort& port, Console& console,
                      const std::string& comOpenString);

// The three options of the controller the live keys switch during a reception.
enum class LinkOption { Wideshft, Leftrite, Faxneg };

// The controller link of a reception: its opening (by the channels) and set-up, the
// commands sent through the error handler, its closing, and what the program last told
// the controller about WIDESHFT, LEFTRITE and FAXNEG (kept for the whole run, all off at
// its start).
class ControllerLink {
 public:
  ControllerLink(Machine& machine, Channels& channels, Console& console, ErrorTrap& trap)
      : machine_(machine), channels_(channels), console_(console), trap_(trap) {}

  // sendCommandLine and enterCommandMode as steps of the error handler: a failure is
  // reported under `failureLocation` and the whole line (or the bytes and the pause) is
  // sent again.
  void sendCommand(int failureLocation, std::string_view text);
  void commandMode(int failureLocation);

  // Opens the link for a reception. A port still open from an earlier step is closed
  // first, so the open never fails merely because of it.
  void open(const std::string& comOpenString);
  // Puts the controller into fax reception with the parameters of `settings`: a lone
  // carriage return, command mode, "FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON",
  // PRTYPE, FSPEED, ASPECT and GRAPHICS with their values, "PRCON OFF", "PRFAX OFF",
  // "PROUT OFF", "VHF OFF". No pause but the one inside command mode.
  void setUpForFax(const Settings& settings);
  // Lets the controller pass fax data: "FAX", then "LOCK" when reception is to start with
  // the picture in progress, then "TRANS".
  void startFaxData(bool lock);
  // Closes the link at the end of a reception.
  void close();

  bool isOn(LinkOption option) const { return flags_[static_cast<int>(option)]; }
  // Switches the option and returns what it was before.
  bool flip(LinkOption option) {
    bool& flag = flags_[static_cast<int>(option)];
    bool was = flag;
    flag = !flag;
    return was;
  }

 private:
  Machine& machine_;
  Channels& channels_;
  Console& console_;
  ErrorTrap& trap_;
  bool flags_[3] = {false, false, false};
};

}  // namespace vivo
