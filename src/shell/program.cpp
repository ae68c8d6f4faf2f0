#include "shell/program.h"

#include "base/numbers.h"
#include "base/whole_files.h"
#include "console/console.h"
#include "link/controller_link.h"
#include "menus/menus.h"
#include "pictures/saved_pictures.h"
#include "printer/printer_menu.h"
#include "receive/receive_setup.h"
#include "receive/reception.h"

namespace vivo {

namespace {

constexpr const char* ProgramTitle = " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ";
constexpr const char* LiveKeyLegend =
    " 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ";

void farewell(Console& console) {
  console.display().clear();
  writeAt(console, 15, 20, " HAVE A GOOD DAY!", true);
}

}  // namespace

Next startUp(RunState& run) {
  Station& station = run.station;
  Console& console = station.console;
  console.setProgramTexts(ProgramTitle, LiveKeyLegend);
  Display& d = console.display();
  d.clear();
  titleBar(console, console.programTitle());
  writeAt(console, 10, 28, "VERSION 1.1  08/08/90 ", true);
  writeAt(console, 12, 23, "RECEIVES WEATHER FAX PICTURES FROM", true);
  writeAt(console, 14, 23, "THE PK-232 RADIO DATA CONTROLLER", true);
  writeAt(console, 16, 23, "TO THE SCREEN, TO DISK AND TO PRINTER", true);
  writeAt(console, 18, 23, "FOR RADIO AMATEURS AND SHIP OPERATORS", true);
  writeAt(console, 20, 25, " ", true);
  if (!run.galleryAddress.empty()) {
    const std::string gallery = "GALLERY AT " + run.galleryAddress;
    writeAt(console, 22, static_cast<int>(41 - gallery.size() / 2), gallery, true);
  }
  pauseMs(console, 3000);
  loadSettings(station.config, station.machine.files(), station.trap);
  return Next::ApplySettings;
}

Next applySettings(RunState& run) {
  Station& station = run.station;
  // The derived values do not depend on the wake-up; building them first means a wake-up
  // that the user gives up still leaves every one of them in place.
  deriveFromSettings(station.config, station.console);
  if (!run.wakeUpDone()) {
    SerialPort& port = station.machine.serial();
    bool woken = station.trap.attempt(location::WakeUp, [&] {
      wakeUpController(station.channels, port, station.console, station.config.comOpenString());
    });
    if (woken) {
      run.markWokenUp();
    } else {
      // The time-out may have struck with the port open; the next user of the port
      // opens it afresh.
      try {
        station.channels.closeLink();
      } catch (const DeviceFailure&) {
      }
    }
  }
  return Next::MainMenu;
}

Next enterMainMenu(RunState& run) {
  Station& station = run.station;
  Console& console = station.console;
  resetReceptionValues(run.receiver);
  // No reception runs at the main menu: the window keeps what the last reception left said
  // until the next activity begins, and then gets its own title back.
  console.display().showProgress(run.receiver.summary);
  console.display().setMode(ScreenMode::Text80);
  titleBar(console, console.programTitle());
  writeAt(console, 8, 22, "F1) SET PAKRATT 232 PARAMETERS", true);
  writeAt(console, 10, 22, "F2) RECEIVE VIVOGRAPH PICTURES", true);
  writeAt(console, 12, 22, "F3) PRINT SAVED FAX PICTURES", true);
  writeAt(console, 14, 22, "F4) EXPORT SAVED PICTURES", true);
  writeAt(console, 16, 22, "F5) DISPLAY SAVED PICTURES TO THE SCREEN", true);
  writeAt(console, 18, 22, "F6) SET PRINTER PARAMETERS", true);
  writeAt(console, 20, 21, "F10) RETURN TO DOS ", true);
  statusBar(console, " ENTER THE FUNCTION OF YOUR CHOICE ");
  for (;;) {
    int key = readFunctionKey(console, 1, 10);
    if (key <= 6 || key == 10) {
      run.receiver.summary.clear();
      console.display().showProgress("");
    }
    switch (key) {
      case 1:
        return controllerParameterMenu(station);
      case 2:
        return receiveSetup(run.receiver);
      case 3:
        return printSavedPicture(station);
      case 4:
        return exportSavedPicture(station);
      case 5:
        return displaySavedPicture(station);
      case 6:
        return printerParameterMenu(station);
      case 10:
        farewell(console);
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
      run.station.channels.closeAll();
      next = abandon.resumeAt;
    } catch (const TerminationRequest&) {
      run.station.channels.closeAll();
      return;
    }
  }
}

void runProgram(Machine& machine, const ProgramOptions& options) {
  RunState run(machine);
  run.receiver.choices.setPngBesidePictures(options.pngBesidePictures);
  run.galleryAddress = options.galleryAddress;
  run.station.pngAsReceived = options.pngAsReceived;
  run.receiver.air = options.air;
  std::optional<Follower> follower;
  std::string log;
  if (options.air && options.air->rig && !options.air->follow.empty()) {
    // What the radio did is shown in the progress line and kept in the log, rewritten
    // whole each time (it stays small: a few lines a slot); a log that cannot be written
    // never stops the reception.
    follower.emplace(*options.air, [&machine, &log](const std::string& line) {
      machine.display().showProgress("VIVOGRAPH - " + line);
      log += line + "\n";
      try {
        writeFileReplacing(machine.files(), FollowLogName, log);
      } catch (const DeviceFailure&) {
      }
    });
    run.receiver.follower = &*follower;
  }
  runFrom(run, Next::StartUp);
}

}  // namespace vivo
