#pragma once

#include <string>
#include <string_view>

namespace vivo {

// Rounds to the nearest whole number, halves to the even neighbour (64.5 -> 64,
// 65.5 -> 66, -2.5 -> -2).
long roundHalfEven(double value);

// The shortest decimal form of a single-precision number, as the settings file and the
// screens write it: "2", "-1", ".5", "-.25", "1234567", "1.234568E+07", "1E-05".
std::string shortestDecimal(float value);

// The display form of a number: a blank (a minus sign for a negative value), the
// shortest decimal form of its magnitude, and one blank: " 2 ", "-1 ", " .5 ".
std::string numberText(float value);

// The decimal number at the start of a typed text: blanks skipped, then an optional sign,
// digits with an optional decimal point and an optional exponent (E or D, sign, digits).
// A text that does not begin with a number, the empty text included, gives 0. Values
// beyond the single-precision range are held at its largest magnitude.
float leadingNumber(std::string_view text);

}  // namespace vivo
