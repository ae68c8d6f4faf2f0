#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// Bytes, the byte strings of the whole system, is declared with the platform interfaces.

// The longest byte string the system keeps.
inline constexpr std::size_t MaxStringLength = 32767;

inline constexpr std::size_t NotFound = std::string::npos;

// Finds `needle` in `haystack` and returns its 0-based position or NotFound. An empty
// needle is found at position 0 of any non-empty haystack and is not found in an empty
// one: this is what an empty line marker or empty reset codes do.
inline std::size_t findBytes(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return NotFound;
  if (needle.empty()) return 0;
  return haystack.find(needle);
}

}  // namespace vivo
