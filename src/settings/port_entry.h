#pragma once

#include <optional>
#include <string>

namespace vivo {

// The port text a typed port number gives: "1" or "2" for the whole numbers 1 and 2, and
// nothing for every other value. A fraction such as 1.5 is not a port either: the device
// names are built from this one character, so only a plain 1 or 2 may stand there.
inline std::optional<std::string> portText(float value) {
  if (value == 1.0f) return "1";
  if (value == 2.0f) return "2";
  return std::nullopt;
}

}  // namespace vivo
