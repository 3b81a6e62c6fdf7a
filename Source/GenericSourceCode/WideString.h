// WideString.h - CWideString, the component's one string type.
//
// A CWideString owns a counted run of UTF-16 code units (the unit of a BSTR),
// whatever the width of the platform's wchar_t. It adds to the standard
// string what the component's code leans on: null C strings accepted as
// empty, widening of 8-bit text through the ANSI code page, the trimming
// sets, counting removal and replacement, ASCII-only upper-casing, its own
// printf-style formatter, a writable buffer and the hand-over to a BSTR.
// Ordering and equality are ordinal over the 16-bit values (the parse caches
// key their maps on it); case-insensitive comparisons are separate members.
//
// Lengths and positions are 32-bit unsigned counts; npos (all bits set)
// means "no position" or "to the end". A string is a value type: copies are
// deep and nothing is shared, so no lock is involved. Operations that grow
// the string throw std::bad_alloc when memory is exhausted, as the standard
// string does; the comparisons never throw.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "QxPlatform.h"

class CWideString;

// One argument of CWideString::Format, captured with its type so that the
// formatter never reads an argument as something it is not.
struct QxFormatArg {
  enum class Kind : uint8_t { Signed, Unsigned, Double, WideText, NarrowText, Pointer };
  Kind kind;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char16_t* w;
    const char* n;
    const void* p;
  };
  size_t len;  // characters of a WideText; SIZE_MAX: up to its zero
};

QxFormatArg QxFormatArgOf(const CWideString& s) noexcept;
inline QxFormatArg QxFormatArgOf(std::u16string_view s) noexcept {
  QxFormatArg a{QxFormatArg::Kind::WideText, {}, s.size()};
  a.w = s.data();
  return a;
}
inline QxFormatArg QxFormatArgOf(const std::u16string& s) noexcept { return QxFormatArgOf(std::u16string_view(s)); }
inline QxFormatArg QxFormatArgOf(const char16_t* s) noexcept {
  QxFormatArg a{QxFormatArg::Kind::WideText, {}, SIZE_MAX};
  a.w = s;
  return a;
}
inline QxFormatArg QxFormatArgOf(std::nullptr_t) noexcept { return QxFormatArgOf(static_cast<const char16_t*>(nullptr)); }
// 8-bit text is shown through the ANSI code page.
inline QxFormatArg QxFormatArgOf(const char* s) noexcept {
  QxFormatArg a{QxFormatArg::Kind::NarrowText, {}, SIZE_MAX};
  a.n = s;
  return a;
}
inline QxFormatArg QxFormatArgOf(const void* p) noexcept {
  QxFormatArg a{QxFormatArg::Kind::Pointer, {}, 0};
  a.p = p;
  return a;
}
template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>)
QxFormatArg QxFormatArgOf(T v) noexcept {
  using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
  QxFormatArg a{std::is_signed_v<U> ? QxFormatArg::Kind::Signed : QxFormatArg::Kind::Unsigned, {}, 0};
  if constexpr (std::is_signed_v<U>)
    a.i = static_cast<long long>(v);
  else
    a.u = static_cast<unsigned long long>(v);
  return a;
}
template <class T>
  requires std::is_floating_point_v<T>
QxFormatArg QxFormatArgOf(T v) noexcept {
  QxFormatArg a{QxFormatArg::Kind::Double, {}, 0};
  a.d = static_cast<double>(v);
  return a;
}

class CWideString {
 public:
  using size_type = UINT;
  static constexpr size_type npos = 0xFFFFFFFFu;

  // ---- construction and assignment ----
  CWideString() = default;
  CWideString(const CWideString&) = default;
  CWideString(CWideString&&) noexcept = default;
  // Characters of src from pos, at most n of them (std::out_of_range when pos is beyond the end).
  CWideString(const CWideString& src, size_type pos, size_type n);
  // n == npos: the whole zero-terminated text (null gives an empty string); else the first n characters.
  CWideString(const OLECHAR* psz, size_type n = npos);
  explicit CWideString(std::u16string s) noexcept : m_s(std::move(s)) {}
  explicit CWideString(std::u16string_view s) : m_s(s) {}
  ~CWideString() = default;

  CWideString& operator=(const CWideString&) = default;
  CWideString& operator=(CWideString&&) noexcept = default;
  // A null pointer empties the string; otherwise the text up to its first zero
  // (so a BSTR with embedded zeros is cut there).
  CWideString& operator=(const OLECHAR* psz);
  // The same for a BSTR, found quicker by its length prefix: null empties the
  // string, otherwise the text up to its first zero.
  CWideString& AssignBSTR(BSTR bstr);
  // 8-bit text, converted with the ANSI code page; a null pointer empties the string.
  CWideString& operator=(const char* psz);
  CWideString& operator=(std::nullptr_t) noexcept {
    m_s.clear();
    return *this;
  }
  CWideString& Assign(const CWideString& src) { return *this = src; }

  // ---- appending ----
  CWideString& operator+=(const OLECHAR* psz);  // null appends nothing
  CWideString& operator+=(OLECHAR ch);          // a zero is appended as a character
  CWideString& operator+=(const CWideString& s);
  friend CWideString operator+(const CWideString& a, const OLECHAR* b) { return CWideString(a) += b; }
  friend CWideString operator+(const CWideString& a, OLECHAR b) { return CWideString(a) += b; }
  friend CWideString operator+(const CWideString& a, const CWideString& b) { return CWideString(a) += b; }

  // ---- access ----
  size_type GetLength() const noexcept { return static_cast<size_type>(m_s.size()); }
  bool IsEmpty() const noexcept { return m_s.empty(); }
  void Empty() noexcept { m_s.clear(); }
  // The n characters at chars (zeros among them kept) in place of the string's
  // own, in its room when it has enough. Throws std::bad_alloc.
  void Assign(const OLECHAR* chars, size_type n) { m_s.assign(chars, n); }
  const OLECHAR* c_str() const noexcept { return m_s.c_str(); }
  const std::u16string& Str() const noexcept { return m_s; }
  // The characters as a view, valid until the string changes.
  operator std::u16string_view() const noexcept { return m_s; }
  // The character at i; std::out_of_range at or beyond the length.
  OLECHAR GetAt(size_type i) const { return m_s.at(i); }

  // ---- extraction and search (the string is left unchanged) ----
  // Up to count characters from first; first at or beyond the end gives an empty string.
  CWideString Mid(size_type first, size_type count = npos) const;
  CWideString Left(size_type count) const;
  // Position of the first occurrence at or after pos, npos when absent (a null sub is empty).
  size_type Find(const OLECHAR* sub, size_type pos = 0) const noexcept;
  size_type Find(OLECHAR ch, size_type pos = 0) const noexcept;
  // Position of the first character that occurs in chars, npos when none.
  size_type FindOneOf(const OLECHAR* chars) const noexcept;

  // ---- changing in place ----
  // Removes the trailing run of blanks, line feeds and tabs (not carriage returns).
  void TrimRight() noexcept;
  // Removes the leading run of characters found in the zero-terminated set.
  void TrimLeft(const OLECHAR* chars) noexcept;
  // Removes n characters at pos (fewer at the end) and answers a copy of the result.
  CWideString Erase(size_type pos, size_type n = npos);
  // Erase(pos, count); answers the count it was given, not the new length.
  size_type Delete(size_type pos, size_type count = 1);
  // Removes occurrences of ch from the left. Answers how many it met: every
  // one removed, or, when a limit stops it, limit + 1 (the last one met stays).
  size_type Remove(OLECHAR ch, size_type limit = npos) noexcept;
  // Replaces occurrences of from by to, never searching the inserted text
  // again. Answers the count met, as Remove does; an empty from replaces nothing.
  size_type Replace(const OLECHAR* from, const OLECHAR* to, size_type limit);
  size_type Replace(const OLECHAR* from, const OLECHAR* to) { return Replace(from, to, npos); }
  // a-z only become A-Z; every other character stays as it is.
  void MakeUpper() noexcept;

  // Replaces the contents with the printf-style formatting of the arguments:
  // %d %i %u %x %X %o (32 bits unless ll or I64 is given), %c, %s (wide or
  // 8-bit text, CWideString included), %f %e %g with the current number
  // format's decimal point, %p, %%; flags - + blank 0 #, width and precision
  // (also as *). A directive without an argument writes nothing.
  template <class... Args>
  void Format(const OLECHAR* fmt, const Args&... args) {
    const QxFormatArg list[sizeof...(Args) + 1] = {QxFormatArgOf(args)..., QxFormatArgOf(0)};
    FormatArgs(fmt, list, sizeof...(Args));
  }
  void FormatArgs(const OLECHAR* fmt, const QxFormatArg* args, size_t count);

  // ---- buffer access and hand-over ----
  // Grows the string to minLen characters (the new ones zero) when it is
  // shorter; answers a writable pointer to its first character.
  OLECHAR* GetBuffer(size_type minLen);
  // The length becomes n, or with npos the characters before the first zero.
  void ReleaseBuffer(size_type n = npos);
  // A new BSTR of all characters, embedded zeros included; null when memory is exhausted.
  BSTR AllocSysString() const noexcept;

  // ---- comparison ----
  // Ordinal after ASCII upper-casing: negative, 0 or positive.
  int CompareNoCase(const OLECHAR* other) const noexcept;
  // Ignoring case and kana type in the system's default language: -1, 0, 1,
  // or -2 when the system comparison fails.
  int CompareNoCaseLocale(const OLECHAR* other) const noexcept;

  friend bool operator==(const CWideString& a, const CWideString& b) noexcept { return a.m_s == b.m_s; }
  friend std::strong_ordering operator<=>(const CWideString& a, const CWideString& b) noexcept {
    return a.m_s <=> b.m_s;
  }
  friend bool operator==(const CWideString& a, const OLECHAR* b) noexcept {
    return a.m_s == std::u16string_view(b ? b : u"");
  }

 private:
  std::u16string m_s;
};

inline QxFormatArg QxFormatArgOf(const CWideString& s) noexcept { return QxFormatArgOf(s.Str()); }

// A BSTR copy of a string for one call, freed at the end of the scope; Get()
// is null when memory was exhausted. Made empty, it takes a BSTR that a call
// hands out through Put(), freed however the scope ends.
class CQxScopedBSTR {
 public:
  CQxScopedBSTR() noexcept : m_b(nullptr) {}
  explicit CQxScopedBSTR(const CWideString& s) noexcept : m_b(s.AllocSysString()) {}
  ~CQxScopedBSTR() { SysFreeString(m_b); }
  CQxScopedBSTR(const CQxScopedBSTR&) = delete;
  CQxScopedBSTR& operator=(const CQxScopedBSTR&) = delete;
  BSTR Get() const noexcept { return m_b; }
  // For an out-parameter: the BSTR it held is freed first.
  BSTR* Put() noexcept {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }

 private:
  BSTR m_b;
};

// Upper-cases a-z of a zero-terminated buffer in place; null or empty is left alone.
void MakeUpperAscii(OLECHAR* psz) noexcept;
