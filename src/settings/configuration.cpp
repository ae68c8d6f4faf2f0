/*
 * Derives the port names, reset codes, line marker and geometry from the settings.
 */
#include "settings/configuration.h"

#include "base/numbers.h"

namespace vivo {

Bytes buildLineMarker(const Settings& settings) {
  Bytes marker = settings.newlineCodes;
  long mode = roundHalfEven(settings.graphics());
  // The range test guards the array index: 6.5 rounds to 6 and passes, 7 adds no code.
  if (mode >= 0 && mode <= 6) marker += settings.graphicsCodes[static_cast<std::size_t>(mode)];
  return marker;
}

bool Configuration::derive() {
  // An unusable geometry does not stop the other values being derived.
  bool usable = computeLineGeometry(settings_.prtype(), settings_.graphics(), geometry_);
  comOpenString_ = "COM" + settings_.comPort + ":1200,N,8,1,CS0,DS0,CD0";
  printerDeviceName_ = "LPT" + settings_.printerPort + ":";
  activeResetCodes_ = settings_.resetCodes;
  lineMarker_ = buildLineMarker(settings_);
  return usable;
}

bool Configuration::rebuildLineValues() {
  lineMarker_ = buildLineMarker(settings_);
  return computeLineGeometry(settings_.prtype(), settings_.graphics(), geometry_);
}

}  // namespace vivo
