#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// The Unicode character the PC shows for a code page 437 byte. Codes 1..31 and 127 are
// the PC's graphic symbols (a smiling face, card suits, arrows ...), as its screen shows
// them; 0 is a blank.
char32_t cp437ToUnicode(std::uint8_t code);
// The code page 437 byte for a typed Unicode character, if the PC has it.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);
// Appends `c` encoded as UTF-8. Inline: the renderer appends every cell it writes.
inline void appendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  std::size_t n;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  out.append(bytes, n);
}

}  // namespace vivo

namespace vivo {

// A file name as the program holds it (code page 437, as typed and shown) as the disk
// holds it: in UTF-8, the bytes below 128 as they are.
std::string cp437NameToUtf8(std::string_view name);
// A file name from the disk as the program holds it: UTF-8 whose every character code
// page 437 has, in code page 437; any other name as it is.
std::string utf8NameToCp437(std::string_view name);

}  // namespace vivo
