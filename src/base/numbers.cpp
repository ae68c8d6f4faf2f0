/*
 * Converts between numbers and text for files and screens, and rounds to whole numbers. The
 * display form is built on the shortest form, while parsing and rounding stand alone. Input out of
 * range is held at the nearest end in both of these, since a plain cast would be undefined there.
 * Nothing is kept between calls.
 */
#include "base/numbers.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vivo {

long roundHalfEven(double value) {
  // Numbers from files can be anything a float holds; beyond a whole number's range the
  // nearest whole number is the end of that range.
  constexpr double Beyond = 9223372036854775808.0;  // 2^63
  // NaN has to be caught first: it fails every comparison below and would reach the cast to long.
  if (std::isnan(value)) return 0;
  if (value >= Beyond) return LONG_MAX;
  // -2^63 itself fits a long and passes on, whereas 2^63 does not, hence `>=` above and `<` here.
  if (value < -Beyond) return LONG_MIN;
  double whole = std::floor(value);
  double fraction = value - whole;
  if (fraction > 0.5) return static_cast<long>(whole) + 1;
  if (fraction < 0.5) return static_cast<long>(whole);
  auto lower = static_cast<long>(whole);
  // Only exact halves arrive here. For -2.5 the floor is -3; -3 % 2 is -1, not 0, so it counts as
  // odd and gives -2.
  return (lower % 2 == 0) ? lower : lower + 1;
}

std::string shortestDecimal(float value) {
  // Negative zero compares equal too, so it gives "0" and not "-0".
  if (value == 0.0f) return "0";
  // Seven significant digits are what a single-precision number holds; %g drops the
  // trailing zeros and switches to the exponent form beyond seven digits.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  std::string s = text;
  // Exponent form as E+07 / E-05, mantissa without a leading zero.
  auto e = s.find('e');
  std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
  std::string exponent = e == std::string::npos ? "" : s.substr(e + 1);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  // "0.5" becomes ".5"; the sign is already off, so "-0.25" goes the same way and gets its sign
  // back below.
  if (mantissa.size() > 1 && mantissa[0] == '0' && mantissa[1] == '.') mantissa.erase(0, 1);
  std::string out = negative ? "-" : "";
  out += mantissa;
  if (!exponent.empty()) {
    char sign = exponent[0] == '-' ? '-' : '+';
    std::string digitsPart = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
    while (digitsPart.size() > 2 && digitsPart[0] == '0') digitsPart.erase(0, 1);
    if (digitsPart.size() < 2) digitsPart.insert(digitsPart.begin(), '0');
    out += "E";
    out += sign;
    out += digitsPart;
  }
  return out;
}

std::string numberText(float value) {
  if (value < 0) return "-" + shortestDecimal(-value) + " ";
  return " " + shortestDecimal(value) + " ";
}

float leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number.push_back(text[i++]);
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number.push_back(text[i++]);
      digits = true;
    }
  }
  // A lone sign or point ends here, before strtod sees it.
  if (!digits) return 0.0f;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    bool exponentDigits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      exponent.push_back(text[j++]);
      exponentDigits = true;
    }
    // The exponent counts only as a whole: "2E+" gives 2. It was collected with "e" because strtod
    // does not read the D form.
    if (exponentDigits) number += exponent;
  }
  double value = std::strtod(number.c_str(), nullptr);
  // The bounds are tested while the value is still a double; an overflow in strtod gives infinity,
  // which is held here as well.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace vivo
