#include "link/controller_link.h"

#include "shell/numbers.h"
#include "shell/ui.h"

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
  busyPause(run, 1500);
}

void wakeUpController(RunState& run) {
  SerialPort& port = run.serial();
  // A retry after a failure part-way starts from a closed port, as the first try did.
  port.close();
  port.open(run.comOpenString);
  for (int i = 0; i < 3; ++i) {
    port.send("*");
    busyPause(run, 1000);
  }
  port.close();
}

}  // namespace vivo
