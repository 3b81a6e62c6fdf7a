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

inline std::u16string QxAsciiUpper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = QxAsciiUpper(c);
  return out;
}
inline std::u16string QxAsciiLower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = QxAsciiLower(c);
  return out;
}
inline std::string QxAsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = QxAsciiUpper(c);
  return out;
}
inline std::string QxAsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = QxAsciiLower(c);
  return out;
}

// TRUE when the texts are equal once folded.
inline constexpr bool QxAsciiEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (QxAsciiUpper(a[i]) != QxAsciiUpper(b[i])) return false;
  return true;
}
inline constexpr bool QxAsciiEqualNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (QxAsciiUpper(a[i]) != QxAsciiUpper(b[i])) return false;
  return true;
}
