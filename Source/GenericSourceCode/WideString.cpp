// WideString.cpp - CWideString apart from its formatter (WideString_Format.cpp).
#include "WideString.h"

#include <cstring>
#include <limits>

#include "QxStringUtils.h"

namespace {

constexpr OLECHAR kTrimSet[] = u" \n\t";

size_t StdPos(CWideString::size_type pos) {
  return pos == CWideString::npos ? std::u16string::npos : static_cast<size_t>(pos);
}

CWideString::size_type OwnPos(size_t pos) {
  return pos == std::u16string::npos || pos > CWideString::npos ? CWideString::npos
                                                                 : static_cast<CWideString::size_type>(pos);
}

// Appends 8-bit text of the ANSI code page to out. The system converter
// counts in int; a longer text goes in pieces, which is exact for the
// single-byte ANSI code page. A piece the converter refuses ends the text.
void AppendAnsi(std::u16string& out, const char* psz) {
  size_t bytes = std::strlen(psz);
  constexpr size_t kPiece = static_cast<size_t>(std::numeric_limits<int>::max() / 2);
  while (bytes > 0) {
    int n = static_cast<int>(bytes < kPiece ? bytes : kPiece);
    int chars = MultiByteToWideChar(CP_ACP, 0, psz, n, nullptr, 0);
    if (chars <= 0) return;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(chars));
    if (MultiByteToWideChar(CP_ACP, 0, psz, n, out.data() + at, chars) != chars) {
      out.resize(at);
      return;
    }
    psz += n;
    bytes -= static_cast<size_t>(n);
  }
}

}  // namespace

CWideString::CWideString(const CWideString& src, size_type pos, size_type n) : m_s(src.m_s, pos, StdPos(n)) {}

CWideString::CWideString(const OLECHAR* psz, size_type n) {
  if (n == npos) {
    if (psz) m_s = psz;
  } else if (psz) {
    m_s.assign(psz, n);
  }
}

CWideString& CWideString::operator=(const OLECHAR* psz) {
  if (!psz) {
    m_s.clear();
  } else {
    m_s.assign(psz);  // keeps the capacity; the standard string copes with psz pointing into it
  }
  return *this;
}

namespace {

// The first zero among the n characters at p, or n: four characters a step
// while they last, as the standard search goes one by one over 16-bit text.
size_t FirstZero(const OLECHAR* p, size_t n) noexcept {
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word - kOnes) & ~word & kHighs) break;  // some character of the four is zero
  }
  while (i < n && p[i] != 0) ++i;
  return i;
}

}  // namespace

CWideString& CWideString::AssignBSTR(BSTR bstr) {
  if (!bstr) {
    m_s.clear();
  } else {
    m_s.assign(bstr, FirstZero(bstr, SysStringLen(bstr)));  // keeps the capacity
  }
  return *this;
}

CWideString& CWideString::operator=(const char* psz) {
  std::u16string wide;
  if (psz) AppendAnsi(wide, psz);
  m_s.swap(wide);
  return *this;
}

CWideString& CWideString::operator+=(const OLECHAR* psz) {
  if (psz) m_s += std::u16string(psz);
  return *this;
}

CWideString& CWideString::operator+=(OLECHAR ch) {
  m_s += ch;
  return *this;
}

CWideString& CWideString::operator+=(const CWideString& s) {
  m_s += s.m_s;
  return *this;
}

CWideString CWideString::Mid(size_type first, size_type count) const {
  if (first >= m_s.size()) return CWideString();
  return CWideString(m_s.substr(first, StdPos(count)));
}

CWideString CWideString::Left(size_type count) const { return CWideString(m_s.substr(0, StdPos(count))); }

CWideString::size_type CWideString::Find(const OLECHAR* sub, size_type pos) const noexcept {
  return OwnPos(m_s.find(sub ? sub : u"", StdPos(pos)));
}

CWideString::size_type CWideString::Find(OLECHAR ch, size_type pos) const noexcept {
  return OwnPos(m_s.find(ch, StdPos(pos)));
}

CWideString::size_type CWideString::FindOneOf(const OLECHAR* chars) const noexcept {
  if (!chars || !*chars) return npos;
  return OwnPos(m_s.find_first_of(chars));
}

void CWideString::TrimRight() noexcept {
  size_t last = m_s.find_last_not_of(kTrimSet);
  m_s.erase(last == std::u16string::npos ? 0 : last + 1);
}

void CWideString::TrimLeft(const OLECHAR* chars) noexcept {
  if (!chars || !*chars) return;
  m_s.erase(0, m_s.find_first_not_of(chars));
}

CWideString CWideString::Erase(size_type pos, size_type n) {
  m_s.erase(pos, StdPos(n));
  return *this;
}

CWideString::size_type CWideString::Delete(size_type pos, size_type count) {
  Erase(pos, count);
  return count;
}

CWideString::size_type CWideString::Remove(OLECHAR ch, size_type limit) noexcept {
  // One pass that keeps what the search-and-erase loop would keep.
  size_type count = 0;
  size_t out = 0;
  size_t i = 0;
  for (; i < m_s.size(); ++i) {
    if (m_s[i] == ch) {
      ++count;
      if (count > limit) break;  // this occurrence and the rest stay
      continue;
    }
    m_s[out++] = m_s[i];
  }
  for (; i < m_s.size(); ++i) m_s[out++] = m_s[i];
  m_s.resize(out);
  return count;
}

CWideString::size_type CWideString::Replace(const OLECHAR* from, const OLECHAR* to, size_type limit) {
  if (!from || !*from) return 0;
  const std::u16string_view what(from);
  const std::u16string_view with(to ? to : u"");
  size_t found = m_s.find(what);
  if (found == std::u16string::npos) return 0;

  std::u16string result;
  size_type count = 0;
  size_t done = 0;  // characters of m_s already carried over
  while (found != std::u16string::npos) {
    ++count;
    if (count > limit) break;  // the occurrence just found stays
    result.append(m_s, done, found - done);
    result.append(with);
    done = found + what.size();
    found = m_s.find(what, done);
  }
  result.append(m_s, done, std::u16string::npos);
  m_s.swap(result);
  return count;
}

void CWideString::MakeUpper() noexcept {
  for (OLECHAR& c : m_s) c = QxAsciiUpper(c);
}

OLECHAR* CWideString::GetBuffer(size_type minLen) {
  if (m_s.size() < minLen) m_s.resize(minLen, u'\0');
  return m_s.data();
}

void CWideString::ReleaseBuffer(size_type n) {
  if (n == npos) {
    size_t zero = m_s.find(u'\0');
    if (zero != std::u16string::npos) m_s.resize(zero);
  } else {
    m_s.resize(n, u'\0');
  }
}

BSTR CWideString::AllocSysString() const noexcept { return SysAllocStringLen(m_s.data(), GetLength()); }

int CWideString::CompareNoCase(const OLECHAR* other) const noexcept {
  return CompareNoCaseN(m_s.c_str(), other, npos);
}

int CWideString::CompareNoCaseLocale(const OLECHAR* other) const noexcept {
  return CompareNoCaseLocaleN(m_s.c_str(), other, -1);
}

void MakeUpperAscii(OLECHAR* psz) noexcept {
  if (!psz) return;
  for (; *psz; ++psz) *psz = QxAsciiUpper(*psz);
}
