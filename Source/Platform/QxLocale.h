// QxLocale.h - locale services: the system language, locale-aware comparison
// and upper-casing (through ICU), the ANSI code page, and the C runtime's
// number format.
//
// The number format is read from the C runtime's current locale unless a
// test override is set; the override exists because tests must run under a
// decimal comma on machines that have no such locale installed.
#pragma once

#include <string>

#include "QxTypes.h"

constexpr WORD PRIMARYLANGID(LANGID lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(LANGID lang) { return static_cast<WORD>(lang >> 10); }
constexpr LCID MAKELCID(LANGID lang, WORD sort) { return (static_cast<DWORD>(sort) << 16) | lang; }
constexpr LANGID LANGIDFROMLCID(LCID lcid) { return static_cast<LANGID>(lcid & 0xFFFF); }
inline constexpr WORD SORT_DEFAULT = 0;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_TURKISH = 0x1F;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// The system's default language; 0x0409 (English, United States) unless a test sets another.
QXP_API LANGID GetSystemDefaultLangID();
QXP_API LANGID GetUserDefaultLangID();
QXP_API void QxTestSetSystemDefaultLangID(LANGID lang);

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
inline constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
inline constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Collates two texts in the language of the locale (cch -1: up to the zero).
// NORM_IGNORECASE ignores case but not accents. Answers CSTR_LESS_THAN,
// CSTR_EQUAL or CSTR_GREATER_THAN, or 0 on failure (a null text, an unknown
// flag, a locale without collation, a lack of memory), with the last error
// set (ERROR_NOT_ENOUGH_MEMORY for the lack).
QXP_API int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                           int cchCount2);
// Upper-cases a zero-terminated text in place, one UTF-16 unit for one, by the
// language-neutral rule (a small i becomes I everywhere). Answers lpsz.
QXP_API LPWSTR CharUpperW(LPWSTR lpsz);

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
// The ANSI code page: Windows-1252.
QXP_API UINT GetACP();
// Converts 8-bit text of a code page (CP_ACP, 1252, CP_UTF8) to UTF-16.
// cbMultiByte -1 converts up to and including the zero. cchWideChar 0 asks
// for the size. Answers the characters written, or 0 on failure. Allocates
// nothing.
QXP_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                LPWSTR lpWideCharStr, int cchWideChar);

// The UTF-16 text test. Each bit names one test; a test that passes sets its
// bit in the result. Positive tests (little-endian, then the same four on the
// byte-swapped text): zero-extended ASCII only; statistics (at least half the
// characters carry a zero high byte, i.e. Latin text); one of the controls
// CR, LF, TAB, blank or the ideographic blank; the byte-order mark FF FE at
// the start. Negative tests: characters no text holds (U+FFFF, U+FFFE after
// the start, byte-swapped CR or LF); an odd byte count; a zero byte before
// the trailing zeros. Trailing zero characters are a terminator, not text.
inline constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
inline constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;
inline constexpr int IS_TEXT_UNICODE_CONTROLS = 0x0004;
inline constexpr int IS_TEXT_UNICODE_SIGNATURE = 0x0008;
inline constexpr int IS_TEXT_UNICODE_REVERSE_ASCII16 = 0x0010;
inline constexpr int IS_TEXT_UNICODE_REVERSE_STATISTICS = 0x0020;
inline constexpr int IS_TEXT_UNICODE_REVERSE_CONTROLS = 0x0040;
inline constexpr int IS_TEXT_UNICODE_REVERSE_SIGNATURE = 0x0080;
inline constexpr int IS_TEXT_UNICODE_ILLEGAL_CHARS = 0x0100;
inline constexpr int IS_TEXT_UNICODE_ODD_LENGTH = 0x0200;
inline constexpr int IS_TEXT_UNICODE_NULL_BYTES = 0x1000;
inline constexpr int IS_TEXT_UNICODE_UNICODE_MASK = 0x000F;
inline constexpr int IS_TEXT_UNICODE_REVERSE_MASK = 0x00F0;
inline constexpr int IS_TEXT_UNICODE_NOT_UNICODE_MASK = 0x0F00;
inline constexpr int IS_TEXT_UNICODE_NOT_ASCII_MASK = 0xF000;
// Whether iSize bytes are UTF-16 little-endian text. *lpiResult (when not
// null) names the tests to report on entry (all when it is null) and
// receives those of them that passed. TRUE when the mark is there and was
// asked for, or when the ASCII or the statistics test was asked for and
// passed and neither an odd length nor an impossible character (tested
// whatever was asked) speaks against it.
QXP_API BOOL IsTextUnicode(const void* lpv, int iSize, INT* lpiResult);

// The C runtime's number conventions (8-bit texts, like localeconv()).
struct QxNumberFormat {
  const char* decimal_point;
  const char* thousands_sep;
};
QXP_API QxNumberFormat QxGetNumberFormat();
// Overrides the runtime's conventions for the whole process until cleared.
QXP_API void QxTestSetNumberFormat(const char* decimalPoint, const char* thousandsSep);
QXP_API void QxTestClearNumberFormat();

// UTF-16 to UTF-8 and back, for the host's output and the tests.
QXP_API std::string QxToUtf8(const OLECHAR* text, size_t len);
QXP_API std::string QxToUtf8(const OLECHAR* text);
QXP_API std::u16string QxFromUtf8(const std::string& text);
