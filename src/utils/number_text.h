// The two number texts the metadata modules share: the shortest text that reads back as the same double,
// and fixed-point text with n decimals rounded from the exact binary value (ties to even). No locale.
#pragma once

#include <string>

// Shortest round-trip text: positional for decimal exponents -4..15, always with a digit after the point
// (30.0, 0.0001, 1000000000000000.0); otherwise scientific with a signed two-digit-minimum exponent
// (1e-05, 1e+16, 1.2345678901234568e+17). Non-finite values give "inf", "-inf" and "nan".
std::string shortest_real_text(double value);

// Exactly `decimals` digits after the point, no point when `decimals` is 0; -0.04 with one decimal is "-0.0".
std::string fixed_real_text(double value, int decimals);

// The double nearest to `value` rounded to `decimals` digits after the point (ties to even on the exact
// binary value), so 2.675 gives 2.67. Non-finite values come back unchanged.
double round_to_decimals(double value, int decimals);
