#pragma once

#include <cstddef>
#include <string>

#include "settings/line_geometry.h"
#include "settings/settings.h"

namespace vivo {

// The settings of the run and the values derived from them. The settings change only
// through the operations below: loaded from the settings file, adopted from a saved
// picture's header, or edited in a settings menu. The derived values change only when
// they are derived again: all of them after the settings menus and at the start, the
// line marker and the geometry alone after a saved picture's header.
class Configuration {
 public:
  const Settings& settings() const { return settings_; }

  // Derived from the settings.
  const std::string& comOpenString() const { return comOpenString_; }
  const std::string& printerDeviceName() const { return printerDeviceName_; }
  const Bytes& lineMarker() const { return lineMarker_; }
  const Bytes& activeResetCodes() const { return activeResetCodes_; }
  const LineGeometry& geometry() const { return geometry_; }
  std::size_t dotsPerLine() const { return static_cast<std::size_t>(geometry_.dotsPerLine); }
  // The length of one picture line: the line marker and the graphics bytes.
  std::size_t lineLength() const { return lineMarker_.size() + dotsPerLine(); }

  // The whole record at once: the settings file's, or a saved picture's header, which
  // replaces the settings for its play (and after it, as a reception set up next uses
  // them). The derived values stay until they are derived again.
  void replaceSettings(const Settings& settings) { settings_ = settings; }

  // The settings menus' edits of one item.
  void setControllerParam(std::size_t index, float value) {
    settings_.controllerParams[index] = value;
  }
  void setComPort(const std::string& port) { settings_.comPort = port; }
  void setPrinterPort(const std::string& port) { settings_.printerPort = port; }
  void setNewlineCodes(const Bytes& codes) { settings_.newlineCodes = codes; }
  void setResetCodes(const Bytes& codes) { settings_.resetCodes = codes; }
  void setGraphicsCodes(std::size_t mode, const Bytes& codes) {
    settings_.graphicsCodes[mode] = codes;
  }

  // Derives every value from the settings: the line geometry, the COM open string, the
  // printer name, the active reset codes and the line marker. Returns false when the
  // printer type (or graphics mode) gives no usable geometry; the caller reports it and
  // goes on with the dotsPerLine so obtained.
  bool derive();
  // After a saved picture's header replaced the settings: the line marker and the
  // geometry again, with the same result as derive(). The active reset codes, the COM
  // open string and the printer name stay as the last derive() left them.
  bool rebuildLineValues();

 private:
  Settings settings_;
  std::string comOpenString_;
  std::string printerDeviceName_;
  Bytes lineMarker_;
  Bytes activeResetCodes_;
  LineGeometry geometry_;
};

// The line marker: the newline codes, then the graphics code of GRAPHICS rounded half to
// even; the newline codes alone when that is not a mode 0 to 6.
Bytes buildLineMarker(const Settings& settings);

}  // namespace vivo
