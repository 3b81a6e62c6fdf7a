// QxDecimalText.cpp - a decimal number read as the C runtime reads it.
#include "QxDecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first significant digit of a number from_chars has
// matched (digits, a '.', an exponent; no sign), whatever its exponent says:
// 1000e-5 is 1e-2. Only called for a number with a digit other than zero.
int64_t Magnitude(std::string_view number) {
  int64_t integral = 0, leadingZeros = 0;
  bool significant = false, fraction = false;
  size_t i = 0;
  for (; i < number.size() && (IsDigit(number[i]) || number[i] == '.'); ++i) {
    const char c = number[i];
    if (c == '.') {
      fraction = true;
    } else if (!significant && c == '0') {
      if (fraction) ++leadingZeros;
    } else {
      significant = true;
      if (!fraction) ++integral;
    }
    if (significant && fraction) break;
  }
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
  }
  int64_t exponent = 0;
  if (i < number.size()) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size() && IsDigit(number[i]); ++i)
      if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');  // far beyond any double
    if (negative) exponent = -exponent;
  }
  return (integral > 0 ? integral - 1 : -leadingZeros - 1) + exponent;
}

}  // namespace

size_t QxReadDecimal(std::string_view text, double* value) noexcept {
  // Only the decimal form: from_chars would also read "inf" and "nan".
  const bool negative = !text.empty() && text[0] == '-';
  const size_t i = negative ? 1 : 0;
  const bool digitFirst = i < text.size() && IsDigit(text[i]);
  const bool pointFirst = i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
  if (!value || (!digitFirst && !pointFirst)) return 0;
  double d = 0.0;
  const char* const first = text.data();
  const auto [end, ec] = std::from_chars(first, first + text.size(), d, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone where the value rounds to an infinity or to
    // zero; which of the two is the value's, not its exponent's sign.
    const std::string_view number(first + i, static_cast<size_t>(end - first) - i);
    d = Magnitude(number) > 0 ? HUGE_VAL : 0.0;
    if (negative) d = -d;
  } else if (ec != std::errc()) {
    return 0;
  }
  *value = d;
  return static_cast<size_t>(end - first);
}
