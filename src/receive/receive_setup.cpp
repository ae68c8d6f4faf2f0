#include "receive/receive_setup.h"

#include <array>

#include "common/ui.h"
#include "link/controller_link.h"
#include "receive/picture_log.h"
#include "receive/reception.h"

namespace vivo {

namespace {

struct Destination {
  int row;
  const char* text;
  OutputTargets targets;
};

// F1 to F8 of the destination menu, in key order.
constexpr std::array<Destination, 8> Destinations = {{
    {4, "F1) RECEIVE TO DISK", {true, false, false}},
    {6, "F2) RECEIVE TO PRINTER", {false, true, false}},
    {8, "F3) RECEIVE TO SCREEN AND DISK", {true, false, true}},
    {10, "F4) RECEIVE TO SCREEN AND PRINTER", {false, true, true}},
    {12, "F5) RECEIVE TO DISK AND PRINTER", {true, true, false}},
    {14, "F6) RECEIVE TO PRINTER,DISK,AND SCREEN", {true, true, true}},
    {16, "F7) RECEIVE TO SCREEN ", {false, false, true}},
    {18, "F8) RETURN TO THE MAIN MENU", {false, false, false}},
}};
constexpr int ReturnKey = 8;

// Asks a question at row 15, column 2 of a cleared screen and waits for Y or N, either
// case; every other key is passed over without echo.
bool askYesNo(RunState& run, const char* question) {
  run.display().clear();
  writeAt(run, 15, 2, question, true);
  for (;;) {
    Bytes key = run.keyboard().waitKey();
    if (key == "Y" || key == "y") return true;
    if (key == "N" || key == "n") return false;
  }
}

// Without a line marker every byte would be a line, and without reset codes no picture
// would ever end; with automatic logging an empty search would even end every picture at
// once. Such a reception would only seem to run, so it is refused before anything is sent
// to the controller or a file is made. Returns the refusal to show, or nothing.
const char* missingCodes(const RunState& run) {
  bool noMarker = run.lineMarker.empty();
  bool noReset = run.activeResetCodes.empty();
  if (noMarker && noReset)
    return " NO PRINTER CODES SET: F6 SETS THE NEWLINE, GRAPHICS AND RESET CODES ";
  if (noMarker) return " NO NEWLINE OR GRAPHICS CODE SET: F6 SETS THE PRINTER CODES ";
  if (noReset) return " NO RESET CODES SET: F6 SETS THE PRINTER CODES ";
  return nullptr;
}

}  // namespace

Next receiveSetup(RunState& run) {
  Display& d = run.display();
  d.clear();
  titleBar(run, run.programTitle);
  for (const auto& destination : Destinations)
    writeAt(run, destination.row, 23, destination.text, true);
  statusBar(run, " ENTER THE FUNCTION OF YOUR CHOICE ");
  int key = readFunctionKey(run, 1, ReturnKey);
  run.targets = Destinations[static_cast<std::size_t>(key - 1)].targets;
  if (key == ReturnKey) return Next::MainMenu;
  if (const char* refusal = missingCodes(run)) {
    refusalNotice(run, refusal);
    return Next::MainMenu;
  }
  if (run.targets.disk && !askPictureName(run)) return Next::MainMenu;

  d.clear();
  writeAt(run, 15, 15, "WAIT: SETTING PK - 232 ", true);
  openControllerLink(run);
  setUpForFax(run);
  if (run.targets.disk) run.autoLog = askYesNo(run, "AUTOMATICALLY LOG PICTURES <Y OR NO>");
  bool waitForNext = askYesNo(run, "WAIT FOR THE NEXT PICTURE? <Y OR NO>");
  startFaxData(run, !waitForNext);
  run.startMode = waitForNext ? 2 : 1;
  return receivePictures(run);
}

}  // namespace vivo
