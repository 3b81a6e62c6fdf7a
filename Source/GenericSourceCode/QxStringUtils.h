// QxStringUtils.h - text and number routines that the rest of the component leans on.
//
// Two kinds of case-insensitive comparison: ASCII-only for the rule
// language's keywords and the labels in POV strings, and the system
// language's for member labels in lists (with the Turkish dotted and dotless
// i handled explicitly, as the system comparison alone would not match them
// the way a Turkish user expects). Besides: widening of 8-bit runtime texts,
// and rounding a double to 15 significant digits through its decimal text,
// so that floating-point noise does not reach the caller.
//
// Nothing here throws; every routine may be called from any thread.
#pragma once

#include <string_view>

#include "QxPlatform.h"

// Ordinal comparison after ASCII upper-casing of the first n characters of
// each (fewer when a text is shorter); null counts as empty. Negative, 0, positive.
int CompareNoCaseN(const OLECHAR* s1, const OLECHAR* s2, UINT n) noexcept;

// Whether a text equals a keyword after ASCII upper-casing of both (the test
// of CompareNoCase(...) == 0, for a text held as a view: one without zeros).
bool QxEqualsNoCase(std::u16string_view text, std::u16string_view keyword) noexcept;

// What a locale comparison answers when the system comparison fails (for
// want of memory, or a language without collation): no order at all, so a
// caller tests for it before it reads the sign, and fails with
// QxLocaleCompareFailure().
inline constexpr int kQxCompareFailed = -2;

// Comparison ignoring case and kana type in the system's default language
// over n characters of each (-1: up to the zero); null counts as empty.
// -1, 0, 1, or kQxCompareFailed.
int CompareNoCaseLocaleN(const OLECHAR* s1, const OLECHAR* s2, int n) noexcept;
// The code of the calling thread's last failed locale comparison, from the
// last error it left: E_OUTOFMEMORY for a lack of memory, else E_FAIL.
HRESULT QxLocaleCompareFailure() noexcept;

// The system's default language, asked once and kept for the process.
LANGID GetDefaultLangID() noexcept;
// Forgets the kept language, so that a test's QxTestSetSystemDefaultLangID takes effect.
void QxTestResetDefaultLangID() noexcept;

// Upper-cases in place by the Turkish rule: the dotless small i becomes I,
// the small i becomes the capital I with dot above, then the system's
// upper-casing does the rest. Null is left alone.
void UpperCaseTurkish(OLECHAR* psz) noexcept;
// The Turkish branch of CompareNoCaseLocaleN: an empty text sorts before any other.
int CompareNoCaseTurkish(const OLECHAR* s1, const OLECHAR* s2, int n) noexcept;

// Converts a zero-terminated 8-bit text of the code page into dest (the zero
// included); destChars is dest's size in characters. Answers dest, or null
// (nothing written) for a null pointer or a failed conversion.
OLECHAR* QxAnsiToWide(OLECHAR* dest, const char* src, int destChars, UINT codePage) noexcept;

// The C runtime's current decimal point, widened through the ANSI code page
// into dest (destChars characters); false when it cannot be.
bool QxCurrentDecimalPoint(OLECHAR* dest, int destChars) noexcept;

// Reads a decimal number from text as the C runtime's wide parser does in
// the current number format: leading white space, a sign, digits with the
// given decimal point, an exponent. *end (when not null) receives the first
// character not read, or text when nothing was. 0.0 when nothing was read.
double QxWideToDouble(const OLECHAR* text, const OLECHAR* decimalPoint, const OLECHAR** end) noexcept;

// Writes value with 15 significant digits, no grouping, the given decimal
// point, cut to 28 characters, trailing zeros and a trailing point removed,
// into buffer (at most bufferChars - 1 characters and a zero). Answers the
// length; 0 (an empty text) for infinities and NaN.
UINT QxFormatDouble(OLECHAR* buffer, UINT bufferChars, double value, const OLECHAR* decimalPoint) noexcept;

// value rounded to 15 significant digits. *ok (when not null) is TRUE, or
// FALSE when the value cannot be rounded: beyond +-999999999999999, NaN (the
// no-data pattern included) and infinities; such values come back unchanged.
double QxRoundTo15Digits(double value, BOOL* ok) noexcept;
