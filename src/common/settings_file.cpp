#include "common/settings_file.h"

#include "common/geometry_update.h"
#include "common/numbers.h"
#include "common/whole_files.h"

namespace vivo {

Bytes buildLineMarker(const Settings& settings) {
  Bytes marker = settings.newlineCodes;
  long mode = roundHalfEven(settings.graphics());
  if (mode >= 0 && mode <= 6) marker += settings.graphicsCodes[static_cast<std::size_t>(mode)];
  return marker;
}

void loadSettings(RunState& run) {
  Files& files = run.files();
  Settings loaded;
  run.trap.attempt(
      location::LoadSettings,
      [&] {
        loaded = Settings{};
        auto size = files.length(SettingsFileName);
        if (!size) return;
        if (*size < 2) {
          files.remove(SettingsFileName);
          return;
        }
        auto file = files.openRead(SettingsFileName);
        ReadableData data(*file);
        loaded = readSettingsBlock(data);
        file->close();
      },
      // Giving up on an unreadable file starts the program on the defaults.
      Next::ApplySettings);
  run.settings = loaded;
}

void saveSettings(RunState& run) {
  run.trap.attempt(
      location::SaveSettings,
      [&] {
        // Written beside the old file and renamed over it: a save that fails part-way (a
        // full disk) leaves the last settings whole.
        writeFileReplacing(run.files(), SettingsFileName, encodeSettingsBlock(run.settings));
      },
      // Both settings menus save on their way to applySettings; a save the user gives up
      // still keeps the changes in memory, so the derived values must follow them.
      Next::ApplySettings);
}

void deriveFromSettings(RunState& run) {
  updateLineGeometry(run);
  run.comOpenString = "COM" + run.settings.comPort + ":1200,N,8,1,CS0,DS0,CD0";
  run.printerDeviceName = "LPT" + run.settings.printerPort + ":";
  run.activeResetCodes = run.settings.resetCodes;
  run.lineMarker = buildLineMarker(run.settings);
}

void adoptPictureHeader(RunState& run, const Settings& header) {
  run.settings = header;
}

void rebuildLineValues(RunState& run) {
  run.lineMarker = buildLineMarker(run.settings);
  updateLineGeometry(run);
}

}  // namespace vivo
