#include "settings/settings_file.h"

#include "base/whole_files.h"
#include "settings/geometry_update.h"

namespace vivo {

void loadSettings(Configuration& config, Files& files, ErrorTrap& trap) {
  Settings loaded;
  trap.attempt(
      location::LoadSettings,
      [&] {
        loaded = Settings{};
        auto size = files.length(SettingsFileName);
        if (!size) return;
        if (*size < 2) {
          // A link the user made stays: the file it points to is the one removed.
          files.remove(files.linkTarget(SettingsFileName));
          return;
        }
        auto file = files.openRead(SettingsFileName);
        ReadableData data(*file);
        loaded = readSettingsBlock(data);
        file->close();
      },
      // Giving up on an unreadable file starts the program on the defaults.
      Next::ApplySettings);
  config.replaceSettings(loaded);
}

void saveSettings(const Configuration& config, Files& files, ErrorTrap& trap) {
  trap.attempt(
      location::SaveSettings,
      [&] {
        // Written beside the old file and renamed over it: a save that fails part-way (a
        // full disk) leaves the last settings whole. A settings file the user made a link
        // (to keep it elsewhere) stays one: the file it points to is the one replaced.
        writeFileReplacing(files, files.linkTarget(SettingsFileName),
                           encodeSettingsBlock(config.settings()));
      },
      // Both settings menus save on their way to applySettings; a save the user gives up
      // still keeps the changes in memory, so the derived values must follow them.
      Next::ApplySettings);
}

void deriveFromSettings(Configuration& config, Console& console) {
  if (!config.derive()) printerTypeError(console);
}

void rebuildLineValues(Configuration& config, Console& console) {
  if (!config.rebuildLineValues()) printerTypeError(console);
}

}  // namespace vivo
