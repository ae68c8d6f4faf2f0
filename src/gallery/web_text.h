#pragma once

// Text for the web pages: every file name goes through one of these before it reaches
// a page, a link or a JSON document.

#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// Text for HTML element content and attribute values: & < > " ' escaped.
std::string htmlEscape(std::string_view text);
// A JSON string literal, quotes included: control characters, quotes and backslashes
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);
// One path segment of a URL: every byte but letters, digits and -._~ %-encoded.
std::string urlSegment(std::string_view text);
// A %-encoded segment decoded, or nothing for a bad escape.
std::optional<std::string> urlDecode(std::string_view text);
std::string base64(std::string_view bytes);

}  // namespace vivo
