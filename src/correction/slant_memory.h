#pragma once

// The slant remembered for each controller: the controller's clock against the
// stations' is nearly the same for every chart, so the last confident measurement
// stands in for a chart too short or too empty to be measured. Kept in a small text
// file beside the settings file, one line a controller: its name, a space and the slant
// in ppm ("COM1 -48.2").

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "correction/correction.h"
#include "platform/platform.h"

namespace vivo {

inline constexpr const char* SlantMemoryFileName = "FAXSLANT.DAT";

class SlantMemory {
 public:
  // Lines that are not a name and a number from -2,000 to 2,000 are passed over.
  static SlantMemory parse(std::string_view text);
  std::string text() const;

  std::optional<double> slantFor(const std::string& name) const;
  // Remembers a correction's slant when it was measured with confidence; true when
  // the memory changed.
  bool learn(const std::string& name, const Correction& correction);

 private:
  std::map<std::string, double> slants_;
};

// The memory in the current folder; an empty one when there is no file or it cannot
// be read.
SlantMemory loadSlantMemory(Files& files);
// Replaces the file with the memory, whole or not at all. Throws DeviceFailure.
void saveSlantMemory(Files& files, const SlantMemory& memory);

}  // namespace vivo
