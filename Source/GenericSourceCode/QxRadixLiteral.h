// QxRadixLiteral.h - VBScript's hexadecimal and octal literals (&H1F, &O17,
// &HFFFF&), for every reader that must read them as a script engine does:
// the component's rule-file check and the host's rule-file reader. Header
// only, in the standard library alone, for 8-bit and UTF-16 text alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the literal that text starts with: '&', 'H' or 'O' (either
// case), digits of that radix, and an optional '&' that makes it a Long; 0
// when text starts none.
template <class Char>
size_t QxRadixLiteralLength(std::basic_string_view<Char> text) {
  if (text.size() < 3 || text[0] != Char('&')) return 0;
  const bool hex = text[1] == Char('H') || text[1] == Char('h');
  if (!hex && text[1] != Char('O') && text[1] != Char('o')) return 0;
  auto isDigit = [hex](Char c) {
    return (c >= Char('0') && c <= Char(hex ? '9' : '7')) ||
           (hex && ((c >= Char('A') && c <= Char('F')) || (c >= Char('a') && c <= Char('f'))));
  };
  size_t end = 2;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end == 2) return 0;
  return end < text.size() && text[end] == Char('&') ? end + 1 : end;
}

// The value of a whole literal (QxRadixLiteralLength of it is its size), as
// VBScript reads it: up to &HFFFF (&O177777) an Integer, whose top bit is its
// sign (&HFFFF is -1), beyond that up to &HFFFFFFFF a Long, whose top bit is
// its sign; with '&' after the digits always a Long (&HFFFF& is 65535).
// false for more than 32 bits, which no script holds.
template <class Char>
bool QxReadRadixLiteral(std::basic_string_view<Char> literal, int64_t* value) {
  const bool isLong = literal.back() == Char('&');
  const unsigned base = literal[1] == Char('H') || literal[1] == Char('h') ? 16 : 8;
  uint64_t v = 0;
  for (const Char c : literal.substr(2, literal.size() - 2 - (isLong ? 1 : 0))) {
    const unsigned digit = c <= Char('9') ? unsigned(c - Char('0')) : (unsigned(c) | 0x20u) - 'a' + 10;
    if ((v = v * base + digit) > 0xFFFFFFFFu) return false;
  }
  *value = !isLong && v <= 0xFFFF ? int64_t{static_cast<int16_t>(v)}
                                  : int64_t{static_cast<int32_t>(static_cast<uint32_t>(v))};
  return true;
}
