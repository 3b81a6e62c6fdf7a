// QxDecimalText.h - reading a decimal number as the C runtime reads it, for
// every reader of the project that turns written digits into a double: the
// component's number reader and rule-file check, the host's rule-file reader
// and the sample application's files.
//
// A number is beyond the range of a double by its value, however it is
// written: 1 followed by 400 zeros and "e-5" is 1e395, and "0." followed by
// 330 zeros and a 1 is 1e-331. The C runtime (strtod in the "C" locale)
// answers HUGE_VAL for the first and 0.0 for the second, setting ERANGE for
// both; a reader refuses only the first, since a value below the smallest
// double is a number the runtime reads (0.0, or a subnormal double).
//
// It needs the standard library only, so that the rule-file reader and its
// fuzz target can compile it on their own.
#pragma once

#include <cstddef>
#include <string_view>

// Reads the decimal number that text starts with: an optional '-', digits
// with an optional '.' (a digit on one side of it), an optional exponent ('e'
// or 'E', a sign, digits). Answers the characters read, 0 when text starts no
// such number (nothing is written then); *value receives the double the C
// runtime reads from them, correctly rounded: +-HUGE_VAL for a value beyond
// the largest double, 0.0 or a subnormal for one below the smallest. "inf",
// "nan" and hexadecimal forms are no decimal numbers: "0x10" reads 0 from "0".
size_t QxReadDecimal(std::string_view text, double* value) noexcept;
