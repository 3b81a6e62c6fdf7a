// QxAscii.h - the one ASCII case fold: names, keywords, labels and registry
// keys compare without regard to the case of the letters A to Z. Every other
// character, accented letters included, stands as it is.
#pragma once

#include <string>
#include <string_view>

inline constexpr char16_t QxAsciiUpper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
inline constexpr char16_t QxAsciiLower(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
inline constexpr char QxAsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline constexpr char QxAsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A text's copy with every character folded: what the overloads below share.
template <class Char>
inline std::basic_string<Char> QxAsciiFolded(std::basic_string_view<Char> s, Char (*fold)(Char) noexcept) {
  std::basic_string<Char> out(s);
  for (Char& c : out) c = fold(c);
  return out;
}
inline std::u16string QxAsciiUpper(std::u16string_view s) { return QxAsciiFolded<char16_t>(s, QxAsciiUpper); }
inline std::u16string QxAsciiLower(std::u16string_view s) { return QxAsciiFolded<char16_t>(s, QxAsciiLower); }
inline std::string QxAsciiUpper(std::string_view s) { return QxAsciiFolded<char>(s, QxAsciiUpper); }
inline std::string QxAsciiLower(std::string_view s) { return QxAsciiFolded<char>(s, QxAsciiLower); }

// TRUE when the texts are equal once folded.
template <class Char>
inline constexpr bool QxAsciiEqualNoCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (QxAsciiUpper(a[i]) != QxAsciiUpper(b[i])) return false;
  return true;
}
inline constexpr bool QxAsciiEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return QxAsciiEqualNoCaseOf(a, b);
}
inline constexpr bool QxAsciiEqualNoCase(std::string_view a, std::string_view b) noexcept {
  return QxAsciiEqualNoCaseOf(a, b);
}
