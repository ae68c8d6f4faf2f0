#pragma once

#include "console/console.h"
#include "failures/error_trap.h"
#include "platform/platform.h"
#include "settings/configuration.h"

namespace vivo {

// The settings file. loadSettings fills the settings from FAXCFG.DAT or keeps the
// defaults (deleting a file of 0 or 1 byte); saveSettings writes the whole record.
void loadSettings(Configuration& config, Files& files, ErrorTrap& trap);
void saveSettings(const Configuration& config, Files& files, ErrorTrap& trap);

// Configuration::derive, with an unusable printer type reported on the status bar.
void deriveFromSettings(Configuration& config, Console& console);
// Configuration::rebuildLineValues, with an unusable printer type reported on the status
// bar; the caller goes on.
void rebuildLineValues(Configuration& config, Console& console);

}  // namespace vivo
