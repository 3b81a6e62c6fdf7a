// QxStringUtils.cpp - comparisons, widening, and rounding to 15 significant digits.
#include "QxStringUtils.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "QxDecimalText.h"

namespace {

constexpr DWORD kLocaleCompareFlags = NORM_IGNORECASE | NORM_IGNOREKANATYPE;  // 0x10001
constexpr int kNoLanguage = -1;
std::atomic<int> g_defaultLangID{kNoLanguage};

int Length(const OLECHAR* s) {
  int n = 0;
  while (s[n] && n < 0x7FFFFFFF) ++n;
  return n;
}

// The count handed to the system comparison: -1 stays "up to the zero"; a
// positive count never reaches past the text's own zero.
int CountFor(const OLECHAR* s, int n) {
  if (n < 0) return -1;
  int len = Length(s);
  return n < len ? n : len;
}

// The system's answer (1 less, 2 equal, 3 greater) moved to -1, 0, 1; its
// failure, 0, is no order.
int CompareInDefaultLanguage(const OLECHAR* s1, const OLECHAR* s2, int n) {
  const int order = CompareStringW(MAKELCID(GetDefaultLangID(), SORT_DEFAULT), kLocaleCompareFlags, s1,
                                   CountFor(s1, n), s2, CountFor(s2, n));
  return order == 0 ? kQxCompareFailed : order - 2;
}

bool IsSpace(OLECHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

bool StartsWith(const OLECHAR* p, const OLECHAR* prefix) {
  if (!prefix || !*prefix) return false;
  for (; *prefix; ++p, ++prefix)
    if (*p != *prefix) return false;
  return true;
}

size_t LengthOf(const OLECHAR* s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

}  // namespace

int CompareNoCaseN(const OLECHAR* s1, const OLECHAR* s2, UINT n) noexcept {
  if (!s1) s1 = u"";
  if (!s2) s2 = u"";
  // Compares as the upper-cased copies would, without making them.
  for (UINT i = 0; i < n; ++i) {
    const OLECHAR a = QxAsciiUpper(s1[i]), b = QxAsciiUpper(s2[i]);
    if (a != b) return a < b ? -1 : 1;  // a zero is smaller than any character: the shorter first
    if (!a) break;
  }
  return 0;
}

bool QxEqualsNoCase(std::u16string_view text, std::u16string_view keyword) noexcept {
  return QxAsciiEqualNoCase(text, keyword);
}

LANGID GetDefaultLangID() noexcept {
  int lang = g_defaultLangID.load(std::memory_order_acquire);
  if (lang == kNoLanguage) {
    lang = GetSystemDefaultLangID();
    g_defaultLangID.store(lang, std::memory_order_release);
  }
  return static_cast<LANGID>(lang);
}

void QxTestResetDefaultLangID() noexcept { g_defaultLangID.store(kNoLanguage, std::memory_order_release); }

int CompareNoCaseLocaleN(const OLECHAR* s1, const OLECHAR* s2, int n) noexcept {
  if (!s1) s1 = u"";
  if (!s2) s2 = u"";
  if (PRIMARYLANGID(GetDefaultLangID()) == LANG_TURKISH) return CompareNoCaseTurkish(s1, s2, n);
  return CompareInDefaultLanguage(s1, s2, n);
}

void UpperCaseTurkish(OLECHAR* psz) noexcept {
  if (!psz) return;
  for (OLECHAR* p = psz; *p; ++p) {
    if (*p == u'\u0131')
      *p = u'I';
    else if (*p == u'i')
      *p = u'\u0130';
  }
  CharUpperW(psz);
}

int CompareNoCaseTurkish(const OLECHAR* s1, const OLECHAR* s2, int n) noexcept {
  try {
    std::u16string a(s1 ? s1 : u""), b(s2 ? s2 : u"");
    if (a.empty()) return b.empty() ? 0 : -1;
    if (b.empty()) return 1;
    UpperCaseTurkish(a.data());
    UpperCaseTurkish(b.data());
    return CompareInDefaultLanguage(a.c_str(), b.c_str(), n);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the copies could not be made
    return kQxCompareFailed;
  }
}

HRESULT QxLocaleCompareFailure() noexcept {
  const DWORD error = GetLastError();
  return error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY) || error == static_cast<DWORD>(ERROR_OUTOFMEMORY)
             ? E_OUTOFMEMORY
             : E_FAIL;
}

OLECHAR* QxAnsiToWide(OLECHAR* dest, const char* src, int destChars, UINT codePage) noexcept {
  if (!dest || !src) return nullptr;
  if (MultiByteToWideChar(codePage, 0, src, -1, dest, destChars) == 0) return nullptr;
  return dest;
}

bool QxCurrentDecimalPoint(OLECHAR* dest, int destChars) noexcept {
  QxNumberFormat format = QxGetNumberFormat();
  return QxAnsiToWide(dest, format.decimal_point ? format.decimal_point : ".", destChars, CP_ACP) != nullptr;
}

double QxWideToDouble(const OLECHAR* text, const OLECHAR* decimalPoint, const OLECHAR** end) noexcept {
  if (end) *end = text;
  if (!text) return 0.0;
  try {
    const OLECHAR* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';

    std::string ascii;  // the number with '.' as its point, for the locale-free reader
    size_t digits = 0;
    for (; IsDigit(*p); ++p, ++digits) ascii += static_cast<char>(*p);
    if (StartsWith(p, decimalPoint)) {
      const OLECHAR* q = p + LengthOf(decimalPoint);
      size_t fraction = 0;
      std::string part = ".";
      for (; IsDigit(*q); ++q, ++fraction) part += static_cast<char>(*q);
      if (digits + fraction > 0) {  // a point needs a digit on one side to belong to the number
        ascii += part;
        digits += fraction;
        p = q;
      }
    }
    if (digits == 0) return 0.0;
    if (*p == u'e' || *p == u'E') {
      const OLECHAR* q = p + 1;
      std::string exponent = "e";
      if (*q == u'+' || *q == u'-') exponent += static_cast<char>(*q++);
      if (IsDigit(*q)) {
        for (; IsDigit(*q); ++q) exponent += static_cast<char>(*q);
        ascii += exponent;
        p = q;
      }
    }
    // Beyond the doubles by its value, however written: HUGE_VAL, and 0.0 or
    // a subnormal below them, as the runtime reads it.
    double value = 0.0;
    if (QxReadDecimal(ascii, &value) != ascii.size()) return 0.0;
    if (end) *end = p;
    return negative ? -value : value;
  } catch (...) {
    return 0.0;
  }
}

UINT QxFormatDouble(OLECHAR* buffer, UINT bufferChars, double value, const OLECHAR* decimalPoint) noexcept {
  if (!buffer || bufferChars == 0) return 0;
  buffer[0] = 0;
  if (!std::isfinite(value)) return 0;
  if (!decimalPoint) decimalPoint = u".";

  // The 15 most significant digits, rounded, and the position of the
  // decimal point relative to them (the _ecvt convention).
  constexpr int kDigits = 15;
  char e[48];
  int n = std::snprintf(e, sizeof e, "%.*e", kDigits - 1, std::fabs(value));
  if (n <= 0 || n >= static_cast<int>(sizeof e)) return 0;
  char digits[kDigits];
  int count = 0;
  const char* c = e;
  for (; *c && *c != 'e' && *c != 'E'; ++c)
    if (*c >= '0' && *c <= '9' && count < kDigits) digits[count++] = *c;
  if (count != kDigits || !*c) return 0;
  int exponent = std::atoi(c + 1);
  int point = exponent + 1;
  auto digitAt = [&](int i) { return i < kDigits ? static_cast<OLECHAR>(digits[i]) : u'0'; };

  // Built only as far as the 28 characters that are kept.
  constexpr size_t kMaxText = 28;
  std::u16string text;
  auto put = [&](OLECHAR ch) {
    if (text.size() < kMaxText) text += ch;
  };
  auto putPoint = [&] {
    for (const OLECHAR* d = decimalPoint; *d; ++d) put(*d);
  };
  try {
    if (value < 0) put(u'-');
    if (point > 0) {
      for (int i = 0; i < point && text.size() < kMaxText; ++i) put(digitAt(i));
      putPoint();
      for (int i = point; i < kDigits && text.size() < kMaxText; ++i) put(digitAt(i));
    } else {
      put(u'0');
      putPoint();
      for (int i = 0; i < -point && text.size() < kMaxText; ++i) put(u'0');
      for (int i = 0; i < kDigits && text.size() < kMaxText; ++i) put(digitAt(i));
    }
    const std::u16string_view dp(decimalPoint);
    if (!dp.empty() && text.find(dp) != std::u16string::npos) {
      size_t last = text.find_last_not_of(u'0');
      text.erase(last == std::u16string::npos ? 0 : last + 1);
      if (text.size() >= dp.size() && text.compare(text.size() - dp.size(), dp.size(), dp) == 0)
        text.erase(text.size() - dp.size());
    }
  } catch (...) {
    return 0;
  }
  size_t len = text.size() < bufferChars - 1 ? text.size() : bufferChars - 1;
  text.copy(buffer, len);
  buffer[len] = 0;
  return static_cast<UINT>(len);
}

double QxRoundTo15Digits(double value, BOOL* ok) noexcept {
  BOOL ignored = TRUE;
  if (!ok) ok = &ignored;
  *ok = TRUE;
  if (value == 0.0) return value;
  if (value < -999999999999999.0 || value > 999999999999999.0) {
    *ok = FALSE;
    return value;
  }
  // NaN passes both bound tests; it ends below as a text that cannot be made.
  OLECHAR point[16];
  OLECHAR text[64];
  if (!QxCurrentDecimalPoint(point, 16)) {
    *ok = FALSE;
    return value;
  }
  UINT len = QxFormatDouble(text, 64, value, point);
  const OLECHAR* end = nullptr;
  double parsed = len ? QxWideToDouble(text, point, &end) : 0.0;
  if (len == 0 || end != text + len) {
    *ok = FALSE;
    return value;
  }
  return parsed;
}
