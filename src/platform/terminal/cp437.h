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
// Appends `c` encoded as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace vivo

namespace vivo {

// A file name as the program holds it (code page 437, as typed and shown) as the disk
// holds it: in UTF-8, the bytes below 128 as they are.
std::string cp437NameToUtf8(std::string_view name);
// A file name from the disk as the program holds it: UTF-8 whose every character code
// page 437 has, in code page 437; any other name as it is.
std::string utf8NameToCp437(std::string_view name);

}  // namespace vivo
