// QxDate.h - OLE Automation dates: the local clock, the conversions between a
// calendar time and a DATE, and a DATE's text in the conventions of a locale
// (through ICU).
//
// A DATE counts days from 30 December 1899 midnight; the fraction is the time
// of day, its absolute value also for days before that (-1.25 is 29 December
// 1899, 6 AM). The calendar is the Gregorian one, also before 1582. The clock
// can be fixed by a test, so that texts holding the time can be compared whole.
#pragma once

#include "QxTypes.h"

using DATE = double;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The local date and time now (or the time a test fixed).
QXP_API void GetLocalTime(SYSTEMTIME* lpSystemTime);
// Fixes the clock of GetLocalTime for the whole process; null lets it run again.
QXP_API void QxTestSetLocalTime(const SYSTEMTIME* lpFixedTime);

// TRUE with the DATE of a calendar time of years 100 to 9999 (the day of the
// week and the milliseconds are not read); FALSE for anything out of range.
QXP_API INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime);
// TRUE with the calendar time of a DATE, rounded to the second; FALSE outside
// years 100 to 9999.
QXP_API INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime);

inline constexpr ULONG VAR_TIMEVALUEONLY = 0x00000001;
inline constexpr ULONG VAR_DATEVALUEONLY = 0x00000002;
inline constexpr ULONG LOCALE_NOUSEROVERRIDE = 0x80000000;

// The text of a DATE as OLE Automation writes it: the locale's short date
// with a four-digit year, a blank, and its time with seconds; the date alone
// at midnight, the time alone on 30 December 1899 (or as the flags ask).
// LOCALE_SYSTEM_DEFAULT and LOCALE_USER_DEFAULT take the system language.
// E_INVALIDARG for a null out-pointer or a DATE out of range, E_OUTOFMEMORY,
// E_FAIL when the locale has no date conventions.
QXP_API HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
