#include "shell/program.h"

#include "common/geometry_update.h"
#include "common/numbers.h"
#include "common/ui.h"
#include "link/controller_link.h"
#include "menus/menus.h"
#include "pictures/saved_pictures.h"
#include "receive/receive_setup.h"
#include "receive/reception.h"

namespace vivo {

namespace {

constexpr const char* ProgramTitle = " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ";
constexpr const char* LiveKeyLegend =
    " 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ";

void farewell(RunState& run) {
  run.display().clear();
  writeAt(run, 15, 20, " HAVE A GOOD DAY!", true);
}

}  // namespace

void closeAllChannels(RunState& run) {
  run.channels.closeAll();
}

Next startUp(RunState& run) {
  run.programTitle = ProgramTitle;
  run.liveKeyLegend = LiveKeyLegend;
  Display& d = run.display();
  d.clear();
  titleBar(run, run.programTitle);
  writeAt(run, 10, 28, "VERSION 1.1  08/08/90 ", true);
  writeAt(run, 12, 23, "RECEIVES WEATHER FAX PICTURES FROM", true);
  writeAt(run, 14, 23, "THE PK-232 RADIO DATA CONTROLLER", true);
  writeAt(run, 16, 23, "TO THE SCREEN, TO DISK AND TO PRINTER", true);
  writeAt(run, 18, 23, "FOR RADIO AMATEURS AND SHIP OPERATORS", true);
  writeAt(run, 20, 25, " ", true);
  pauseMs(run, 3000);
  loadSettings(run);
  return Next::ApplySettings;
}

Next applySettings(RunState& run) {
  // The derived values do not depend on the wake-up; building them first means a wake-up
  // that the user gives up still leaves every one of them in place.
  deriveFromSettings(run);
  if (!run.wakeUpDone) {
    bool woken = run.trap.attempt(location::WakeUp, [&] { wakeUpController(run); });
    if (woken) {
      run.wakeUpDone = true;
    } else {
      // The time-out may have struck with the port open; the next user of the port
      // opens it afresh.
      try {
        run.serial().close();
      } catch (const DeviceFailure&) {
      }
    }
  }
  return Next::MainMenu;
}

Next enterMainMenu(RunState& run) {
  resetReceptionValues(run);
  // No reception runs at the main menu: the window gets its own title back.
  run.display().showProgress("");
  run.display().setMode(ScreenMode::Text80);
  titleBar(run, run.programTitle);
  writeAt(run, 8, 22, "F1) SET PAKRATT 232 PARAMETERS", true);
  writeAt(run, 10, 22, "F2) RECEIVE VIVOGRAPH PICTURES", true);
  writeAt(run, 12, 22, "F3) PRINT SAVED FAX PICTURES", true);
  writeAt(run, 14, 22, "F4) EXPORT SAVED PICTURES", true);
  writeAt(run, 16, 22, "F5) DISPLAY SAVED PICTURES TO THE SCREEN", true);
  writeAt(run, 18, 22, "F6) SET PRINTER PARAMETERS", true);
  writeAt(run, 20, 21, "F10) RETURN TO DOS ", true);
  statusBar(run, " ENTER THE FUNCTION OF YOUR CHOICE ");
  for (;;) {
    switch (readFunctionKey(run, 1, 10)) {
      case 1:
        return controllerParameterMenu(run);
      case 2:
        return receiveSetup(run);
      case 3:
        return printSavedPicture(run);
      case 4:
        return exportSavedPicture(run);
      case 5:
        return displaySavedPicture(run);
      case 6:
        return printerParameterMenu(run);
      case 10:
        farewell(run);
        return Next::Quit;
      default:
        break;  // F7, F8, F9: the menu keeps waiting.
    }
  }
}

void runFrom(RunState& run, Next next) {
  while (next != Next::Quit) {
    try {
      switch (next) {
        case Next::StartUp:
          next = startUp(run);
          break;
        case Next::ApplySettings:
          next = applySettings(run);
          break;
        case Next::MainMenu:
          next = enterMainMenu(run);
          break;
        case Next::Quit:
          break;
      }
    } catch (const AbandonStep& abandon) {
      closeAllChannels(run);
      next = abandon.resumeAt;
    } catch (const TerminationRequest&) {
      closeAllChannels(run);
      return;
    }
  }
}

void runProgram(Machine& machine, const ProgramOptions& options) {
  RunState run(machine);
  run.pngBesidePictures = options.pngBesidePictures;
  runFrom(run, Next::StartUp);
}

}  // namespace vivo
