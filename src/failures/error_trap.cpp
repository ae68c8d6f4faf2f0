#include "failures/error_trap.h"

#include <algorithm>

#include "base/numbers.h"
#include "console/console.h"
#include "failures/failure_sentence.h"

namespace vivo {

namespace {
constexpr const char* WakeUpTimeoutMessage = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";
constexpr int PrintZone = 14;
// The last row of the text window: a line end there scrolls.
constexpr int LastWindowRow = ScreenModel::Rows - 1;
// Wide screens take the sentence in one row where it fits, in two where the device's name
// needs them; the 40 columns of the narrow picture screen may need two anyway.
constexpr int SentenceRows = 2;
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
  lastLocation_ = failureLocation;
  Console& console = console_;
  Display& d = console.display();
  eraseSentence();
  if (failureLocation == location::WakeUp && failure.code == failure::DeviceTimeout) {
    FailureContextInfo info = contextOf(failureLocation, failure);
    showInTitle(info, false);
    statusBar(console, WakeUpTimeoutMessage);
    showSentence(failureSentence(info, false, d.model().columns(), SentenceRows), {0, 0});
    beep(console);
    pauseMs(console, 2000);
    // The main menu that follows clears the screen; nothing is left to take away.
    shown_.clear();
    endFailure();
    return false;
  }
  show(failureLocation, failure);
  // Esc typed while the report stands on the screen gives the step up at once; every
  // other key typed meanwhile is dropped.
  if (console.keyboard().waitForEscape(2000)) {
    endFailure();
    throw AbandonStep{onAbandon};
  }
  return true;
}

void ErrorTrap::reportWithoutPause(int failureLocation, const DeviceFailure& failure) {
  eraseSentence();
  show(failureLocation, failure);
}

void ErrorTrap::showInTitle(const FailureContextInfo& info, bool retried) {
  Display& d = console_.display();
  if (!progressBefore_) progressBefore_ = d.shownProgress();
  // The title has room for the whole sentence, whatever the screen's width.
  d.showProgress("VIVOGRAPH - " + failureSentence(info, retried, 1000, 1).front());
}

void ErrorTrap::show(int failureLocation, const DeviceFailure& failure) {
  Console& console = console_;
  Display& d = console.display();
  FailureContextInfo info = contextOf(failureLocation, failure);
  showInTitle(info, true);
  if (!numbersAt_ || failingLocation_ != failureLocation) {
    failingLocation_ = failureLocation;
    numbersAt_ = Place{d.model().cursorRow(), d.model().cursorColumn()};
  }
  RowSpan numberRows = writeNumbers(*numbersAt_, failureLocation, failure.code);
  showSentence(failureSentence(info, true, d.model().columns(), SentenceRows), numberRows);
  beep(console);
  beep(console);
}

ErrorTrap::RowSpan ErrorTrap::writeNumbers(Place at, int failureLocation, int code) {
  Display& d = console_.display();
  int columns = d.model().columns();
  // Text written past the last column would wrap, and on the last rows scroll: what does
  // not fit in the row is left out.
  auto writeWithin = [&](int row, int column, const std::string& text) {
    int room = std::max(0, columns - column + 1);
    d.locate(row, column);
    d.write(text.substr(0, static_cast<std::size_t>(room)), false);
    return column +
           static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
  };
  std::string locationText = numberText(static_cast<float>(failureLocation));
  // A location that would run past the row starts the next one instead (the row itself
  // on the last row of the window, where a wrap would scroll).
  if (at.column + static_cast<int>(locationText.size()) - 1 > columns) {
    at.column = 1;
    if (at.row < LastWindowRow) ++at.row;
  }
  int column = writeWithin(at.row, at.column, locationText);
  // The code starts at the next print zone (columns 1, 15, 29, ...), on the next row
  // when no zone is left on this one; the last rows of the text window have no next row
  // that would not scroll, so there it starts the row itself.
  int zone = ((column - 1 + PrintZone - 1) / PrintZone) * PrintZone + 1;
  int codeRow = at.row;
  if (zone + PrintZone - 1 > columns || zone > columns) {
    zone = 1;
    if (at.row < LastWindowRow) ++codeRow;
  }
  int end = writeWithin(codeRow, zone, numberText(static_cast<float>(code)));
  // The line end after the numbers, where it would not scroll.
  if (codeRow < LastWindowRow)
    d.locate(codeRow + 1, 1);
  else
    d.locate(codeRow, std::min(end, columns));
  return {at.row, codeRow};
}

void ErrorTrap::endFailure() {
  numbersAt_.reset();
  failingLocation_ = 0;
  if (progressBefore_) console_.display().showProgress(*progressBefore_);
  progressBefore_.reset();
}

void ErrorTrap::showSentence(const std::vector<std::string>& rows, RowSpan numberRows) {
  Display& d = console_.display();
  int cursorRow = d.model().cursorRow();
  int cursorColumn = d.model().cursorColumn();
  auto count = static_cast<int>(rows.size());
  int first = ScreenModel::Rows - count;
  // Not over the numbers: above them when they stand in the sentence's rows.
  if (numberRows.last >= first && numberRows.first < ScreenModel::Rows)
    first = std::max(1, numberRows.first - count);
  bool picture = d.model().mode() != ScreenMode::Text80;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = first + static_cast<int>(i);
    ShownRow shown{row, rows[i], {}};
    // On a picture the characters take the place of its dots; they are kept to be put
    // back when the sentence goes.
    if (picture) {
      for (std::size_t c = 0; c < rows[i].size(); ++c)
        for (int y = 0; y < 8; ++y) {
          std::uint8_t bits = 0;
          for (int x = 0; x < 8; ++x)
            if (d.model().dot(static_cast<int>(c) * 8 + x, (row - 1) * 8 + y))
              bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
          shown.dots.push_back(bits);
        }
    }
    d.locate(row, 1);
    d.write(rows[i], false);
    shown_.push_back(std::move(shown));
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
      if (shown.dots.empty()) {
        if (shown.text[i] == ' ') continue;
        d.locate(shown.row, column);
        d.write(" ", false);
        continue;
      }
      d.locate(shown.row, column);
      d.write(" ", false);
      for (int y = 0; y < 8; ++y) {
        std::uint8_t bits = shown.dots[i * 8 + static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x)
          if (bits & (0x80 >> x)) d.setDot(static_cast<int>(i) * 8 + x, (shown.row - 1) * 8 + y);
      }
    }
  }
  shown_.clear();
  d.locate(cursorRow, cursorColumn);
}

void ErrorTrap::recovered() {
  eraseSentence();
  endFailure();
}

}  // namespace vivo
