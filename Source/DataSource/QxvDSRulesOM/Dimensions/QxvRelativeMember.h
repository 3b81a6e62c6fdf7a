// QxvRelativeMember.h - the pieces relative years and relative periods
// share: a keyword ("FIRST", "LAST", "CUR", "NEXT", "PRIOR") and an offset
// such as "+2" or "-1", split apart and read.
#pragma once

#include <algorithm>

#include "QxTokenizer.h"
#include "WideString.h"

namespace qx_relative {

// The member ID of a year outside the application's range: not applicable.
constexpr LONG kYearNotApplicable = -5;
// The keyword and the offset text each fit a work buffer of this many
// characters with its terminating zero; longer parts are refused.
constexpr CWideString::size_type kPartChars = 200;
// Offsets are held at this size: the year they reach lies outside every
// range, and sums in 64 bits cannot overflow.
constexpr LONGLONG kOffsetLimit = 1000000000000LL;

inline void RemoveBlanks(CWideString& text) noexcept {
  text.Remove(u' ');
  text.Remove(u'\t');
}

// The position a relative keyword names between first and last from base;
// false for a word that is none of them. Whole keywords only: "CURRENT" is
// no "CUR".
inline bool KeywordTarget(const CWideString& keyword, LONGLONG first, LONGLONG last, LONGLONG base,
                          LONGLONG* target) noexcept {
  if (keyword.CompareNoCase(u"FIRST") == 0)
    *target = first;
  else if (keyword.CompareNoCase(u"LAST") == 0)
    *target = last;
  else if (keyword.CompareNoCase(u"CUR") == 0)
    *target = base;
  else if (keyword.CompareNoCase(u"NEXT") == 0)
    *target = base + 1;
  else if (keyword.CompareNoCase(u"PRIOR") == 0)
    *target = base - 1;
  else
    return false;
  return true;
}

// Splits a blank-free item at its first sign into keyword and offset; false
// when either part is too long for its buffer.
inline bool SplitItem(const CWideString& item, CWideString* keyword, CWideString* offset) {
  const CWideString::size_type split = item.FindOneOf(u"+-\n");
  *keyword = split == CWideString::npos ? item : item.Left(split);
  *offset = split == CWideString::npos ? CWideString() : item.Mid(split);
  return keyword->GetLength() < kPartChars && offset->GetLength() < kPartChars;
}

// The integer part of a scanned number text: its sign, then the digits up
// to the first other character.
inline LONGLONG IntegerPart(const OLECHAR* number) noexcept {
  bool negative = false;
  if (*number == u'+' || *number == u'-') negative = *number++ == u'-';
  LONGLONG v = 0;
  for (; *number >= u'0' && *number <= u'9'; ++number) v = std::min(v * 10 + (*number - u'0'), kOffsetLimit);
  return negative ? -v : v;
}

// Reads an offset: the scanner's failure, or S_OK with *isNumber telling
// whether the text was a number and *value its integer part.
inline HRESULT ReadOffset(const CWideString& offset, BYTE* isNumber, LONGLONG* value) {
  OLECHAR number[kPartChars] = {};
  *isNumber = FALSE;
  const HRESULT hr = QxScanNumber(offset.c_str(), number, kPartChars, isNumber, TRUE);
  if (SUCCEEDED(hr) && *isNumber) *value = IntegerPart(number);
  return hr;
}

}  // namespace qx_relative
