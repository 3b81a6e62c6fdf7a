// QxLocale.cpp - the system language, collation, upper-casing and the ANSI code page, through ICU.
//
// The system language is one process-wide atomic. Collators are made once per
// (locale, strength) and kept for the life of the process behind a mutex;
// a collator is fully configured before it is shared, and comparing with a
// shared, unchanged collator is safe from any thread. Code-page converters
// carry state, so each thread keeps its own.
// (The number format and the UTF-8 helpers live in QxNumberFormat.cpp.)
#include "QxLocale.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "QxHResult.h"
#include "QxKernel.h"
#include "QxPlatformInternal.h"

namespace {

constexpr LANGID kEnglishUS = 0x0409;
constexpr LANGID kInvariantLang = 0x007F;
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

std::atomic<LANGID> g_systemLang{kEnglishUS};

}  // namespace

bool qx_internal::IcuLocaleFor(LCID lcid, std::string& locale) {
  if (lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_USER_DEFAULT || lcid == 0) lcid = GetSystemDefaultLangID();
  if (LANGIDFROMLCID(lcid) == kInvariantLang) {
    // ICU answers en_US_POSIX, which sorts by code point; the invariant locale sorts linguistically.
    locale = "root";
    return true;
  }
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = uloc_getLocaleForLCID(lcid, buf, sizeof buf, &err);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING || len <= 0) return false;
  locale.assign(buf, static_cast<size_t>(len));
  return true;
}

namespace {

struct CollatorCache {
  std::mutex mutex;
  std::map<std::pair<std::string, DWORD>, UCollator*> collators;
};

// Never destroyed, so that a comparison during static destruction still works.
CollatorCache& Collators() {
  static CollatorCache* cache = new CollatorCache;
  return *cache;
}

// A shared collator for the locale with the strength the flags ask for; null when ICU has none.
const UCollator* CollatorFor(const std::string& locale, DWORD flags) {
  DWORD levelFlags = flags & (NORM_IGNORECASE | NORM_IGNORENONSPACE);
  CollatorCache& cache = Collators();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto key = std::make_pair(locale, levelFlags);
  auto it = cache.collators.find(key);
  if (it != cache.collators.end()) return it->second;

  UErrorCode err = U_ZERO_ERROR;
  UCollator* coll = ucol_open(locale.c_str(), &err);
  if (U_FAILURE(err)) return nullptr;
  if (levelFlags & NORM_IGNORENONSPACE) {
    // Accents live on the second level; keep case through the case level unless it is ignored too.
    ucol_setStrength(coll, UCOL_PRIMARY);
    if (!(levelFlags & NORM_IGNORECASE)) ucol_setAttribute(coll, UCOL_CASE_LEVEL, UCOL_ON, &err);
  } else if (levelFlags & NORM_IGNORECASE) {
    ucol_setStrength(coll, UCOL_SECONDARY);
  }
  if (U_FAILURE(err)) {
    ucol_close(coll);
    return nullptr;
  }
  try {
    cache.collators.emplace(std::move(key), coll);
  } catch (...) {
    ucol_close(coll);  // not kept: the next comparison makes it again
    throw;
  }
  return coll;
}

// Folds the differences the flags ignore that the collator would still see
// at its strength: full and half width forms to their plain letters, and
// katakana to hiragana.
std::u16string FoldWidthAndKana(const UChar* text, int32_t len, DWORD flags) {
  std::u16string out;
  out.reserve(static_cast<size_t>(len));
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfkc = (flags & NORM_IGNOREWIDTH) ? unorm2_getNFKCInstance(&err) : nullptr;
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT(text, i, len, c);
    if (nfkc && U_SUCCESS(err)) {
      int32_t type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
      if (type == U_DT_WIDE || type == U_DT_NARROW) {
        UChar buf[8];
        UErrorCode derr = U_ZERO_ERROR;
        int32_t n = unorm2_getRawDecomposition(nfkc, c, buf, 8, &derr);
        if (U_SUCCESS(derr) && n > 0) {
          for (int32_t k = 0; k < n; ++k) {
            UChar unit = buf[k];
            if ((flags & NORM_IGNOREKANATYPE) && unit >= 0x30A1 && unit <= 0x30F6) unit = static_cast<UChar>(unit - 0x60);
            out += unit;
          }
          continue;
        }
      }
    }
    if ((flags & NORM_IGNOREKANATYPE) && ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE)) c -= 0x60;
    if (c > 0xFFFF) {
      out += U16_LEAD(c);
      out += U16_TRAIL(c);
    } else {
      out += static_cast<UChar>(c);
    }
  }
  return out;
}

struct ThreadConverters {
  UConverter* windows1252 = nullptr;
  UConverter* utf8 = nullptr;
  ThreadConverters() = default;
  ThreadConverters(const ThreadConverters&) = delete;
  ThreadConverters& operator=(const ThreadConverters&) = delete;
  ~ThreadConverters() {
    if (windows1252) ucnv_close(windows1252);
    if (utf8) ucnv_close(utf8);
  }
};

// The calling thread's converter for a code page; null for a code page not served.
UConverter* ConverterFor(UINT codePage) {
  thread_local ThreadConverters converters;
  if (codePage == CP_ACP) codePage = GetACP();
  UConverter** slot = nullptr;
  const char* name = nullptr;
  if (codePage == 1252) {
    slot = &converters.windows1252;
    name = "windows-1252";
  } else if (codePage == CP_UTF8) {
    slot = &converters.utf8;
    name = "UTF-8";
  } else {
    return nullptr;
  }
  if (!*slot) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &err);
    if (U_FAILURE(err)) return nullptr;
    *slot = conv;
  }
  return *slot;
}

}  // namespace

LANGID GetSystemDefaultLangID() { return g_systemLang.load(std::memory_order_relaxed); }

LANGID GetUserDefaultLangID() { return GetSystemDefaultLangID(); }

void QxTestSetSystemDefaultLangID(LANGID lang) { g_systemLang.store(lang, std::memory_order_relaxed); }

int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2) {
  if ((dwCmpFlags & ~kCompareFlags) != 0 || !lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The locale's name, a new collator's place in the cache and the folded
  // copies are allocated: a lack of memory answers 0, as any other failure.
  return qx_internal::AnswerWithLastError(0, [&] {
    std::string locale;
    const UCollator* coll = qx_internal::IcuLocaleFor(Locale, locale) ? CollatorFor(locale, dwCmpFlags) : nullptr;
    if (!coll) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // A negative count means the text runs to its zero.
    int32_t len1 = cchCount1 < 0 ? u_strlen(lpString1) : cchCount1;
    int32_t len2 = cchCount2 < 0 ? u_strlen(lpString2) : cchCount2;
    UCollationResult result;
    if (dwCmpFlags & (NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH)) {
      std::u16string a = FoldWidthAndKana(lpString1, len1, dwCmpFlags);
      std::u16string b = FoldWidthAndKana(lpString2, len2, dwCmpFlags);
      result = ucol_strcoll(coll, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    } else {
      result = ucol_strcoll(coll, lpString1, len1, lpString2, len2);
    }
    switch (result) {
      case UCOL_LESS:
        return CSTR_LESS_THAN;
      case UCOL_EQUAL:
        return CSTR_EQUAL;
      case UCOL_GREATER:
        break;
    }
    return CSTR_GREATER_THAN;
  });
}

LPWSTR CharUpperW(LPWSTR lpsz) {
  uintptr_t bits = reinterpret_cast<uintptr_t>(lpsz);
  if (bits >> 16 == 0) {
    // As on the home platform, a "pointer" below 0x10000 is one character
    // to convert and answer in the low word (and null stays null).
    UChar32 upper = u_toupper(static_cast<UChar32>(bits));
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(upper <= 0xFFFF ? upper : static_cast<UChar32>(bits)));
  }
  for (WCHAR* p = lpsz; *p; ++p) {
    if (U16_IS_SURROGATE(*p)) continue;
    UChar32 upper = u_toupper(*p);
    if (upper <= 0xFFFF) *p = static_cast<WCHAR>(upper);
  }
  return lpsz;
}

UINT GetACP() { return 1252; }

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  // Flags are not served: invalid input always becomes U+FFFD, as without MB_ERR_INVALID_CHARS.
  UConverter* conv = ConverterFor(CodePage);
  if (!conv || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t bytes = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  if (bytes >= static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Windows-1252 makes one UTF-16 unit of each byte: told exactly that many,
  // ICU writes the text into the caller's buffer with no zero behind it.
  // Otherwise ICU measures the text first, without a buffer, and then writes
  // it told its exact length: nothing is allocated, so the conversion fails
  // only for what it is given.
  UErrorCode err = U_ZERO_ERROR;
  if (cchWideChar > 0 && bytes <= static_cast<size_t>(cchWideChar) && (CodePage == 1252 || CodePage == CP_ACP)) {
    const int32_t len = ucnv_toUChars(conv, lpWideCharStr, static_cast<int32_t>(bytes), lpMultiByteStr,
                                      static_cast<int32_t>(bytes), &err);
    if (U_SUCCESS(err)) return len;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int32_t len = ucnv_toUChars(conv, nullptr, 0, lpMultiByteStr, static_cast<int32_t>(bytes), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) err = U_ZERO_ERROR;
  if (U_FAILURE(err)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar == 0) return len;
  if (len > cchWideChar) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int32_t written = ucnv_toUChars(conv, lpWideCharStr, len, lpMultiByteStr, static_cast<int32_t>(bytes), &err);
  if (U_FAILURE(err) || written != len) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return len;
}
