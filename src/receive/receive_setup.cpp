#include "receive/receive_setup.h"

#include <array>

#include "console/console.h"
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
bool askYesNo(Console& console, const char* question) {
  console.display().clear();
  writeAt(console, 15, 2, question, true);
  for (;;) {
    Bytes key = console.keyboard().waitKey();
    if (key == "Y" || key == "y") return true;
    if (key == "N" || key == "n") return false;
  }
}

// Without a line marker every byte would be a line, and without reset codes no picture
// would ever end; with automatic logging an empty search would even end every picture at
// once. Such a reception would only seem to run, so it is refused before anything is sent
// to the controller or a file is made. Returns the refusal to show, or nothing.
const char* missingCodes(const Configuration& config) {
  bool noMarker = config.lineMarker().empty();
  bool noReset = config.activeResetCodes().empty();
  // F6 of this menu is a destination: the key that sets the codes is the main menu's.
  if (noMarker && noReset)
    return " NO PRINTER CODES SET: MAIN MENU F6 SETS NEWLINE, GRAPHICS AND RESET CODES ";
  if (noMarker) return " NO NEWLINE OR GRAPHICS CODE SET: MAIN MENU F6 SETS THE PRINTER CODES ";
  if (noReset) return " NO RESET CODES SET: MAIN MENU F6 SETS THE PRINTER CODES ";
  return nullptr;
}

// Beside the refusal: where the codes of the controller simulator come from.
constexpr const char* SimulatorCodesHint =
    "WITH THE SIMULATOR: vivograph-sim --write-settings FAXCFG.DAT WRITES ITS CODES";

}  // namespace

Next receiveSetup(Receiver& receiver) {
  Station& station = receiver.station;
  Console& console = station.console;
  ReceiveChoices& choices = receiver.choices;
  Display& d = console.display();
  d.clear();
  titleBar(console, console.programTitle());
  for (const auto& destination : Destinations)
    writeAt(console, destination.row, 23, destination.text, true);
  statusBar(console, " ENTER THE FUNCTION OF YOUR CHOICE ");
  int key = readFunctionKey(console, 1, ReturnKey);
  choices.setTargets(Destinations[static_cast<std::size_t>(key - 1)].targets);
  if (key == ReturnKey) return Next::MainMenu;
  if (const char* refusal = missingCodes(station.config)) {
    writeAt(console, 24, 1, SimulatorCodesHint, false);
    refusalNotice(console, refusal);
    return Next::MainMenu;
  }
  if (choices.targets().disk && !askPictureName(receiver)) return Next::MainMenu;

  d.clear();
  writeAt(console, 15, 15, "WAIT: SETTING PK - 232 ", true);
  receiver.link.open(station.config.comOpenString());
  receiver.link.setUpForFax(station.config.settings());
  if (choices.targets().disk)
    choices.setAutoLog(askYesNo(console, "AUTOMATICALLY LOG PICTURES <Y OR NO>"));
  bool waitForNext = askYesNo(console, "WAIT FOR THE NEXT PICTURE? <Y OR NO>");
  receiver.link.startFaxData(!waitForNext);
  choices.setStartMessage(waitForNext ? StartMessage::NewPicture : StartMessage::NewLine);
  return receivePictures(receiver);
}

}  // namespace vivo
