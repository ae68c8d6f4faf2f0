/*
 * Rewrites byte strings to fit inside HTML, JSON, a URL or base64 text, and reads the URL form
 * back. The functions share no state: each walks its input once from the front and returns a new
 * string. Only the JSON form looks at UTF-8 sequences; the others take plain bytes, whatever their
 * encoding.
 */
#include "gallery/web_text.h"

#include <cstdio>

namespace vivo {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 sequence that starts at `i`, or 0 when none does.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; a continuation
  // byte such as 0x80 matches no case and gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7f || b == '<' || b == '>' || b == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else if (b >= 0x80) {
      // A byte that starts no valid sequence is replaced alone: after C3 followed by A, the A is
      // still read normally.
      std::size_t n = utf8Length(text, i);
      out += n ? std::string(text.substr(i, n)) : std::string("\\ufffd");
      i += n ? n : 1;
      continue;
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
  return out + "\"";
}

std::string urlSegment(std::string_view text) {
  static const char* Hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // The high four bits come first: a slash, 0x2F, becomes %2F, so a name holding one stays a
      // single segment.
      out += Hex[b >> 4];
      out += Hex[b & 15];
    }
  }
  return out;
}

std::optional<std::string> urlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: for "%4", i + 2 equals the size 2 and the result is nothing.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += Alphabet[v >> 18];
    out += Alphabet[(v >> 12) & 63];
    out += Alphabet[(v >> 6) & 63];
    out += Alphabet[v & 63];
  }
  // One or two bytes are left; the missing bits count as zero and = fills the group: "M" gives
  // "TQ==".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += Alphabet[v >> 18];
    out += Alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vivo
