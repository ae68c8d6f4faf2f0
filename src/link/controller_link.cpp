#include "link/controller_link.h"

#include "common/numbers.h"
#include "common/ui.h"

namespace vivo {

void sendCommandLine(RunState& run, std::string_view text) {
  Bytes line(text);
  line.push_back('\r');
  run.serial().send(line);
}

std::string numericCommand(std::string_view word, float value) {
  std::string text(word);
  text += value < 0 ? '-' : ' ';
  text += shortestDecimal(value < 0 ? -value : value);
  return text;
}

void enterCommandMode(RunState& run) {
  run.serial().send("\x03\x03\x03");
  pauseMs(run, 1500);
}

void wakeUpController(RunState& run) {
  SerialPort& port = run.serial();
  // A retry after a failure part-way starts from a closed port, as the first try did.
  port.close();
  port.open(run.comOpenString);
  for (int i = 0; i < 3; ++i) {
    port.send("*");
    pauseMs(run, 1000);
  }
  port.close();
}

void sendCommand(RunState& run, int failureLocation, std::string_view text) {
  run.trap.attempt(failureLocation, [&] { sendCommandLine(run, text); });
}

void commandMode(RunState& run, int failureLocation) {
  run.trap.attempt(failureLocation, [&] { enterCommandMode(run); });
}

void openControllerLink(RunState& run) {
  run.trap.attempt(location::LinkOpen, [&] {
    SerialPort& port = run.serial();
    port.close();
    port.open(run.comOpenString);
  });
}

void setUpForFax(RunState& run) {
  sendCommand(run, location::LinkSetUp, "");
  commandMode(run, location::LinkCommandMode);
  for (const char* line : {"FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON"})
    sendCommand(run, location::LinkSetUp, line);
  const auto& p = run.settings.controllerParams;
  sendCommand(run, location::LinkSetUp, numericCommand("PRTYPE", p[0]));
  sendCommand(run, location::LinkSetUp, numericCommand("FSPEED", p[1]));
  sendCommand(run, location::LinkSetUp, numericCommand("ASPECT", p[2]));
  sendCommand(run, location::LinkSetUp, numericCommand("GRAPHICS", p[3]));
  for (const char* line : {"PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF"})
    sendCommand(run, location::LinkSetUp, line);
}

void startFaxData(RunState& run, bool lock) {
  sendCommand(run, location::LinkStart, "FAX");
  if (lock) sendCommand(run, location::LinkStart, "LOCK");
  sendCommand(run, location::LinkStart, "TRANS");
}

void closeControllerLink(RunState& run) {
  run.trap.attempt(location::LinkClose, [&] { run.serial().close(); });
}

}  // namespace vivo
