#pragma once

// The kitty graphics protocol commands in a terminal's byte stream, read apart from the
// program's encoder: each command's keys (those of its first chunk) and its payload, the
// base64 of all its chunks joined and decoded, for the tests to look at.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vivo::testing {

struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string data;                 // the payload, decoded
  std::vector<std::size_t> chunks;  // the base64 length of each chunk
  bool base64Ok = true;             // every chunk whole base64 (a multiple of 4, no stray byte)
};

namespace kitty_commands_detail {

inline std::map<std::string, std::string> keyValues(std::string_view keys) {
  std::map<std::string, std::string> m;
  while (!keys.empty()) {
    std::size_t comma = keys.find(',');
    std::string_view kv = keys.substr(0, comma);
    std::size_t eq = kv.find('=');
    if (eq != std::string_view::npos)
      m[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return m;
}

// Appends the bytes of `in`; false when it is no whole base64.
inline bool base64Decode(std::string_view in, std::string& out) {
  if (in.size() % 4 != 0) return false;
  unsigned value = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : in) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
            : c == '='             ? 0
                                   : -1;
    if (v < 0 || (padding > 0 && c != '=')) return false;
    if (c == '=') ++padding;
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  if (padding > 2) return false;
  out.resize(out.size() - padding);
  return true;
}

}  // namespace kitty_commands_detail

// Every command of `bytes` (APC G ... ST), the chunks of one transmission (m=1 until the
// last, m=0) joined into one.
inline std::vector<KittyCommand> kittyCommands(std::string_view bytes) {
  using namespace kitty_commands_detail;
  std::vector<KittyCommand> commands;
  bool continuing = false;
  for (std::size_t at = bytes.find("\x1b_G"); at != std::string_view::npos;
       at = bytes.find("\x1b_G", at)) {
    std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view body = bytes.substr(at + 3, end - at - 3);
    at = end;
    std::size_t semicolon = body.find(';');
    auto keys = keyValues(body.substr(0, semicolon));
    std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view{} : body.substr(semicolon + 1);
    if (!continuing) {
      commands.emplace_back();
      commands.back().keys = keys;
    }
    KittyCommand& c = commands.back();
    c.chunks.push_back(payload.size());
    if (!base64Decode(payload, c.data)) c.base64Ok = false;
    continuing = keys.count("m") && keys["m"] == "1";
  }
  return commands;
}

}  // namespace vivo::testing
