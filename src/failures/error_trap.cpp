#include "failures/error_trap.h"

#include <algorithm>

#include "base/numbers.h"
#include "console/console.h"
#include "failures/failure_sentence.h"

namespace vivo {

namespace {
constexpr const char* WakeUpTimeoutMessage = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";
constexpr int PrintZone = 14;
}  // namespace

Next defaultAbandonTarget() {
  return Next::MainMenu;
}

FailureContextInfo ErrorTrap::contextOf(int failureLocation, const DeviceFailure& failure) const {
  FailureContextInfo info = describeFailure(failureLocation, failure);
  PortTexts ports = ports_();
  info.comPort = ports.comPort;
  info.printerPort = ports.printerPort;
  info.pictureFileName = pictureFileName_;
  return info;
}

bool ErrorTrap::report(int failureLocation, const DeviceFailure& failure, Next onAbandon) {
  Console& console = console_;
  Display& d = console.display();
  FailureContextInfo info = contextOf(failureLocation, failure);
  eraseSentence();
  if (failureLocation == location::WakeUp && failure.code == failure::DeviceTimeout) {
    statusBar(console, WakeUpTimeoutMessage);
    showSentence(failureSentence(info, false, d.model().columns(), 1));
    beep(console);
    pauseMs(console, 2000);
    // The main menu that follows clears the screen; nothing is left to take away.
    shown_.clear();
    return false;
  }
  show(failureLocation, failure);
  // Esc typed while the report stands on the screen gives the step up at once; every
  // other key typed meanwhile is dropped.
  if (console.keyboard().waitForEscape(2000)) throw AbandonStep{onAbandon};
  return true;
}

void ErrorTrap::reportWithoutPause(int failureLocation, const DeviceFailure& failure) {
  eraseSentence();
  show(failureLocation, failure);
}

void ErrorTrap::show(int failureLocation, const DeviceFailure& failure) {
  Console& console = console_;
  Display& d = console.display();
  FailureContextInfo info = contextOf(failureLocation, failure);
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
  d.write(numberText(static_cast<float>(failure.code)), true);
  // The numbers stand above the cursor now (the text window scrolls at row 24), so the
  // rows from the cursor's down to 24 are free for the sentence. Wide screens take it in
  // one row; the 40 columns of the narrow picture screen may need two.
  int freeRows = ScreenModel::Rows - d.model().cursorRow();
  int maxRows = std::max(1, std::min(columns < ScreenModel::MaxColumns ? 2 : 1, freeRows));
  showSentence(failureSentence(info, true, columns, maxRows));
  beep(console);
  beep(console);
}

void ErrorTrap::showSentence(const std::vector<std::string>& rows) {
  Display& d = console_.display();
  int cursorRow = d.model().cursorRow();
  int cursorColumn = d.model().cursorColumn();
  int first = ScreenModel::Rows - static_cast<int>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = first + static_cast<int>(i);
    d.locate(row, 1);
    d.write(rows[i], false);
    shown_.push_back({row, rows[i]});
  }
  d.locate(cursorRow, cursorColumn);
}

void ErrorTrap::eraseSentence() {
  Display& d = console_.display();
  int cursorRow = d.model().cursorRow();
  int cursorColumn = d.model().cursorColumn();
  for (const ShownRow& shown : shown_) {
    // Only where the sentence still stands: the step may have drawn there since.
    for (std::size_t i = 0; i < shown.text.size(); ++i) {
      int column = static_cast<int>(i) + 1;
      if (column > d.model().columns()) break;
      if (d.model().cell(shown.row, column) != static_cast<std::uint8_t>(shown.text[i])) continue;
      if (shown.text[i] == ' ') continue;
      d.locate(shown.row, column);
      d.write(" ", false);
    }
  }
  shown_.clear();
  d.locate(cursorRow, cursorColumn);
}

void ErrorTrap::recovered() {
  eraseSentence();
}

}  // namespace vivo
