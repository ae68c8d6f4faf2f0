#include "shell/error_trap.h"

#include "shell/numbers.h"
#include "shell/run_state.h"
#include "shell/ui.h"

namespace vivo {

namespace {
constexpr const char* WakeUpTimeoutMessage = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";
constexpr int PrintZone = 14;
}  // namespace

Next defaultAbandonTarget() {
  return Next::MainMenu;
}

bool ErrorTrap::report(int failureLocation, int failureCode, Next onAbandon) {
  RunState& run = run_;
  if (failureLocation == location::WakeUp && failureCode == failure::DeviceTimeout) {
    statusBar(run, WakeUpTimeoutMessage);
    beep(run);
    busyPause(run, 2000);
    return false;
  }
  Display& d = run.display();
  d.write(numberText(static_cast<float>(failureLocation)), false);
  // The code starts at the next print zone (columns 1, 15, 29, ...), on the next row
  // when no zone is left on this one.
  int columns = d.model().columns();
  int column = d.model().cursorColumn();
  int zone = ((column - 1 + PrintZone - 1) / PrintZone) * PrintZone + 1;
  if (zone + PrintZone - 1 > columns || zone > columns) {
    d.write("", true);
  } else {
    d.locate(d.model().cursorRow(), zone);
  }
  d.write(numberText(static_cast<float>(failureCode)), true);
  beep(run);
  beep(run);
  busyPause(run, 2000);
  // Esc typed while the report stood on the screen gives the step up.
  for (Bytes key = run.keyboard().poll(); !key.empty(); key = run.keyboard().poll())
    if (key == "\x1b") throw AbandonStep{onAbandon};
  return true;
}

}  // namespace vivo
