#include "printer/code_editors.h"

#include <vector>

#include "base/numbers.h"
#include "console/console.h"

namespace vivo {

namespace {

constexpr const char* EmptyEntryHint =
    " HITTING THE ENTER KEY WITHOUT AN ENTRY WILL RETURN TO MENU ";
constexpr const char* CodePrompt =
    " ENTER THE ASCII NUMBER FOR THE CHARACTER THEN HIT THE ENTER KEY ";
constexpr const char* RangeError = "ENTRY ERROR:NUMBER GREATER THEN 255 OR LESS THEN ZERO ";
constexpr const char* ModePrompt = " ENTER THE GRAPHICS MODE TO CHANGE OR ENTER KEY FOR MENU ";
constexpr const char* Ellipsis = "...";

// The code string editor lists its codes on row 11 from column 20 to the end of the row.
constexpr int ListRow = 11;
constexpr int ListColumn = 20;
constexpr std::size_t ListWidth = 61;
constexpr int EntryRow = 14;

// The graphics code editor lists each mode's codes from column 36 to the end of its row;
// while a mode is edited, the entry follows its codes on that row.
constexpr int GraphicsColumn = 36;
constexpr std::size_t GraphicsWidth = 45;
constexpr std::size_t EntryRoom = 8;  // "? " and a code of up to six characters

std::string codeItem(std::uint8_t code) {
  return numberText(code) + ",";
}

// Reads one code entry after "? " at the cursor, answers a refused one, appends an
// accepted one to `codes`, stores them and warns when the settings file cannot keep it.
CodeEntry::Kind takeCodeEntry(Console& console, Bytes& codes, bool& firstEntryPending,
                              const CodeStringEditor::Store& store) {
  CodeEntry entry = parseCodeEntry(readLine(console, true));
  if (entry.kind == CodeEntry::Kind::Refused) refusalNotice(console, RangeError);
  if (entry.kind != CodeEntry::Kind::Accepted) return entry.kind;
  if (firstEntryPending) {
    codes.clear();
    firstEntryPending = false;
  }
  codes.push_back(static_cast<char>(entry.value));
  store(codes);
  if (codeLostInSettingsFile(entry.value)) refusalNotice(console, lostCodeWarning(entry.value));
  return entry.kind;
}

}  // namespace

std::string codeDisplayForm(const Bytes& codes) {
  std::string text;
  for (char c : codes) text += codeItem(static_cast<std::uint8_t>(c));
  return text;
}

std::string fittedCodeDisplay(const Bytes& codes, std::size_t width) {
  std::string whole = codeDisplayForm(codes);
  if (whole.size() <= width) return whole;
  std::string tail;
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    std::string item = codeItem(static_cast<std::uint8_t>(*it));
    if (std::string_view(Ellipsis).size() + item.size() + tail.size() > width) break;
    tail.insert(0, item);
  }
  return Ellipsis + tail;
}

CodeEntry parseCodeEntry(std::string_view typed) {
  auto first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return {CodeEntry::Kind::Empty, 0};
  auto last = typed.find_last_not_of(' ');
  float value = leadingNumber(typed.substr(first, last - first + 1));
  if (value < 0 || value > 255) return {CodeEntry::Kind::Refused, 0};
  return {CodeEntry::Kind::Accepted, static_cast<std::uint8_t>(roundHalfEven(value))};
}

bool codeLostInSettingsFile(std::uint8_t code) {
  return code == 0 || code == 26 || code == 34;
}

std::string lostCodeWarning(std::uint8_t code) {
  return " WARNING: CODE " + std::to_string(code) +
         " IS LOST WHEN SAVED TO FAXCFG.DAT (F6 KEEPS IT FOR THIS RUN) ";
}

void CodeStringEditor::showCodes() {
  writeAt(console_, 10, ListColumn, texts_.heading, true);
  writeAt(console_, ListRow, ListColumn, std::string(ListWidth, ' '), true);
  writeAt(console_, ListRow, ListColumn, fittedCodeDisplay(codes_, ListWidth), false);
  writeAt(console_, 13, ListColumn, texts_.label, true);
}

void CodeStringEditor::edit() {
  console_.display().clear();
  titleBar(console_, console_.programTitle());
  writeAt(console_, 5, 10, EmptyEntryHint, true);
  firstEntryPending_ = true;
  showCodes();
  for (;;) {
    statusBar(console_, CodePrompt);
    // The whole rest of the row is blanked, so no part of a long refused entry stays.
    writeAt(console_, EntryRow, ListColumn, std::string(ListWidth, ' '), false);
    console_.display().locate(EntryRow, ListColumn);
    switch (takeCodeEntry(console_, codes_, firstEntryPending_, store_)) {
      case CodeEntry::Kind::Empty:
        console_.display().clear();
        return;
      case CodeEntry::Kind::Refused:
        break;  // asked again; the list is not redrawn
      case CodeEntry::Kind::Accepted:
        showCodes();
        break;
    }
  }
}

void GraphicsCodeEditor::showModes() {
  console_.display().clear();
  titleBar(console_, console_.programTitle());
  writeAt(console_, 3, 10, EmptyEntryHint, true);
  writeAt(console_, 5, 2, "     GRAPHICS MODE               |     ASCII CODES ARE NOW ", true);
  console_.display().write("", true);
  for (int m = 0; m <= 6; ++m) {
    const Bytes& codes = config_.settings().graphicsCodes[static_cast<std::size_t>(m)];
    writeAt(console_, 7 + 2 * m, 1,
            "          " + numberText(static_cast<float>(m)) + "                     |" +
                fittedCodeDisplay(codes, GraphicsWidth),
            true);
    console_.display().write("", true);
  }
}

bool GraphicsCodeEditor::chooseMode() {
  statusBar(console_, ModePrompt);
  for (;;) {
    Bytes key = console_.keyboard().waitKey();
    if (key == "\r") return false;
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '6') {
      mode_ = key[0] - '0';
      row_ = 7 + 2 * mode_;
      return true;
    }
  }
}

void GraphicsCodeEditor::editMode() {
  const auto mode = static_cast<std::size_t>(mode_);
  Bytes codes;
  config_.setGraphicsCodes(mode, codes);
  // The code was emptied on choosing, so there is no old string left to keep.
  bool firstEntryPending = false;
  for (;;) {
    statusBar(console_, CodePrompt);
    writeAt(console_, row_, GraphicsColumn, std::string(43, ' '), false);
    // The blanks run on past the end of the row into the empty line below.
    writeAt(console_, row_, GraphicsColumn, std::string(61, ' '), true);
    writeAt(console_, row_, GraphicsColumn, fittedCodeDisplay(codes, GraphicsWidth - EntryRoom),
            false);
    auto store = [&](const Bytes& stored) { config_.setGraphicsCodes(mode, stored); };
    if (takeCodeEntry(console_, codes, firstEntryPending, store) == CodeEntry::Kind::Empty) return;
  }
}

void GraphicsCodeEditor::edit() {
  showModes();
  if (chooseMode()) editMode();
  console_.display().clear();
}

}  // namespace vivo
