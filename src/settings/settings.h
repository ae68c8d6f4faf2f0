#pragma once

#include <array>
#include <string>

#include "platform/platform.h"

namespace vivo {

// Everything the user configures. The run keeps its one record in the Configuration; a
// saved picture's header holds another.
struct Settings {
  // PRTYPE, FSPEED, ASPECT, GRAPHICS.
  std::array<float, 4> controllerParams{2, 2, 2, 4};
  Bytes newlineCodes;
  Bytes resetCodes;
  std::array<Bytes, 7> graphicsCodes;
  std::string comPort = "1";
  std::string printerPort = "1";

  float prtype() const { return controllerParams[0]; }
  float graphics() const { return controllerParams[3]; }
  bool operator==(const Settings&) const = default;
};

inline constexpr const char* SettingsFileName = "FAXCFG.DAT";

// The readable data of a file: its bytes up to its end or up to its first byte 26,
// whichever comes first. Reads through a buffer; the settings header and a picture
// body are read through the same reader, one after the other.
class ReadableData {
 public:
  explicit ReadableData(InputFile& file) : file_(file) {}
  // The next byte, or -1 at the end of the readable data.
  int get();
  // Up to `count` bytes; fewer only at the end of the readable data.
  Bytes read(std::size_t count);
  // Gives back the byte the last get() returned.
  void unget() {
    if (pos_ > 0) --pos_;
  }
  bool atEnd();

 private:
  bool fill();
  InputFile& file_;
  Bytes buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

// The 15-line encoding of the settings: numbers in shortest decimal form, byte strings and
// texts between double quotes, raw; each line ended by CR LF.
Bytes encodeSettingsBlock(const Settings& settings);
void writeSettingsBlock(OutputFile& file, const Settings& settings);
// Reads the 15 items. A byte 0 inside a quoted item is dropped. Data that ends before the
// 15th item is failure 62 (read past the end of a file).
Settings readSettingsBlock(ReadableData& data);

}  // namespace vivo
