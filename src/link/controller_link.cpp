#include "link/controller_link.h"

#include "base/numbers.h"

namespace vivo {

void sendCommandLine(SerialPort& port, std::string_view text) {
  Bytes line(text);
  line.push_back('\r');
  port.send(line);
}

std::string numericCommand(std::string_view word, float value) {
  std::string text(word);
  text += value < 0 ? '-' : ' ';
  text += shortestDecimal(value < 0 ? -value : value);
  return text;
}

void enterCommandMode(SerialPort& port, Console& console) {
  port.send("\x03\x03\x03");
  pauseMs(console, 1500);
}

void wakeUpController(Channels& channels, SerialPort& port, Console& console,
                      const std::string& comOpenString) {
  // A retry after a failure part-way starts from a closed port, as the first try did.
  channels.openLink(comOpenString);
  for (int i = 0; i < 3; ++i) {
    port.send("*");
    pauseMs(console, 1000);
  }
  // What the controller answers is not fixed (a sign-on text, a prompt, an echo): any
  // byte says it is on and on this port. Only a silent line costs the extra wait.
  if (port.waiting() == 0) pauseMs(console, WakeUpAnswerGraceMs);
  bool answered = port.waiting() > 0;
  std::string device = port.deviceName();
  channels.closeLink();
  if (!answered)
    throw DeviceFailure(failure::DeviceTimeout, "no answer to the wake-up", device,
                        FailureReason::NoAnswer);
}

void ControllerLink::sendCommand(int failureLocation, std::string_view text) {
  trap_.attempt(failureLocation, [&] { sendCommandLine(machine_.serial(), text); });
}

void ControllerLink::commandMode(int failureLocation) {
  trap_.attempt(failureLocation, [&] { enterCommandMode(machine_.serial(), console_); });
}

void ControllerLink::open(const std::string& comOpenString) {
  trap_.attempt(location::LinkOpen, [&] { channels_.openLink(comOpenString); });
}

void ControllerLink::setUpForFax(const Settings& settings) {
  sendCommand(location::LinkSetUp, "");
  commandMode(location::LinkCommandMode);
  for (const char* line : {"FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON"})
    sendCommand(location::LinkSetUp, line);
  const auto& p = settings.controllerParams;
  sendCommand(location::LinkSetUp, numericCommand("PRTYPE", p[0]));
  sendCommand(location::LinkSetUp, numericCommand("FSPEED", p[1]));
  sendCommand(location::LinkSetUp, numericCommand("ASPECT", p[2]));
  sendCommand(location::LinkSetUp, numericCommand("GRAPHICS", p[3]));
  for (const char* line : {"PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF"})
    sendCommand(location::LinkSetUp, line);
}

void ControllerLink::startFaxData(bool lock) {
  sendCommand(location::LinkStart, "FAX");
  if (lock) sendCommand(location::LinkStart, "LOCK");
  sendCommand(location::LinkStart, "TRANS");
}

void ControllerLink::close() {
  trap_.attempt(location::LinkClose, [&] { channels_.closeLink(); });
}

}  // namespace vivo
