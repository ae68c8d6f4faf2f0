#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "console/console.h"
#include "settings/configuration.h"

namespace vivo {

// The display form of a code string: each byte as its number text followed by a comma,
// so the codes 27 and 64 show as " 27 , 64 ,"; an empty string shows as nothing.
std::string codeDisplayForm(const Bytes& codes);

// The display form cut to `width` columns: whole when it fits, otherwise "..." and as
// many of the last codes as fit, so the codes just typed stay in view.
std::string fittedCodeDisplay(const Bytes& codes, std::size_t width);

// One typed code entry, read as the code editors read it.
struct CodeEntry {
  enum class Kind {
    Empty,     // nothing but blanks: back to the menu
    Refused,   // below 0 or above 255
    Accepted,  // `value` is the byte to append
  };
  Kind kind = Kind::Empty;
  std::uint8_t value = 0;
};
// Blanks around the entry are dropped; the value is the number the entry begins with (0
// when it begins with none), rounded half to even after the range check.
CodeEntry parseCodeEntry(std::string_view typed);

// Codes that the settings file cannot hold: a byte 0 is dropped when the file is read,
// 26 ends its data and 34 ends the quoted item.
bool codeLostInSettingsFile(std::uint8_t code);
// The status bar warning shown when such a code has been entered.
std::string lostCodeWarning(std::uint8_t code);

// Edits the newline codes (F1) or the reset codes (F2) of the printer menu: each entry
// appends one code, the first accepted entry of a visit replacing the old string; an
// empty entry returns to the menu. The editor works on its own copy of `codes` and hands
// every change to `store` at once.
class CodeStringEditor {
 public:
  struct Texts {
    const char* heading;  // row 10
    const char* label;    // row 13
  };
  using Store = std::function<void(const Bytes& codes)>;
  CodeStringEditor(Console& console, Bytes codes, Texts texts, Store store)
      : console_(console), codes_(std::move(codes)), texts_(texts), store_(std::move(store)) {}
  void edit();

 private:
  void showCodes();
  Console& console_;
  Bytes codes_;
  Texts texts_;
  Store store_;
  bool firstEntryPending_ = true;
};

// Edits the graphics codes (F3 of the printer menu): lists the seven modes, takes the digit
// of one mode, empties its code and appends one code an entry until an empty entry. Enter
// instead of a digit returns to the menu with every code unchanged. Each change is stored
// in the configuration at once.
class GraphicsCodeEditor {
 public:
  GraphicsCodeEditor(Console& console, Configuration& config)
      : console_(console), config_(config) {}
  void edit();

 private:
  void showModes();
  // Waits for the digit of a mode (true) or Enter (false); every other key is passed over.
  bool chooseMode();
  void editMode();
  Console& console_;
  Configuration& config_;
  int mode_ = 0;
  int row_ = 7;
};

}  // namespace vivo
