#pragma once

#include <array>
#include <string>

#include "settings/settings.h"

namespace vivo::sim {

// The printer codes the controller wraps picture lines in.
struct PrinterCodes {
  Bytes newline;
  Bytes reset;
  std::array<Bytes, 7> graphics;  // one for each graphics mode 0 to 6
  bool operator==(const PrinterCodes&) const = default;
};

// The number of graphics bytes in a line for a printer type and graphics mode, by the
// program's own line-geometry rule; 0 when the printer type cannot print in that mode.
int dotsPerLineFor(float prtype, int graphics);

// The Epson set for a printer type: newline CR LF, reset ESC @, and for each mode the
// graphics code with that mode's own line length n = n1 + 256 n2: ESC K n1 n2 for mode 0
// (the same printer mode as ESC * 0, without the byte 0 that a settings file cannot
// hold), ESC * m n1 n2 for modes 1 to 6. A mode the printer type cannot print keeps no
// code.
PrinterCodes epsonCodes(float prtype);

// The codes a settings record holds.
PrinterCodes codesOf(const Settings& settings);

// Reads a settings file (FAXCFG.DAT or the head of a picture file). Throws
// std::runtime_error when it cannot be opened or ends early.
Settings readSettingsFile(const std::string& path);

// The settings that match the simulator's built-in codes: the program's defaults
// (PRTYPE 2, GRAPHICS 4 and so on) with the Epson set for PRTYPE 2.
Settings simulatorSettings();

// Writes `settings` to the file `path` in the settings-file format. Throws
// std::runtime_error on failure.
void writeSettingsFile(const std::string& path, const Settings& settings);

// Writes FAXCFG.DAT with the simulator's codes into `directory` unless a settings file is
// already there (its name in any letter case). Returns true when it wrote one.
bool writeSimulatorSettingsIfMissing(const std::string& directory);

}  // namespace vivo::sim
