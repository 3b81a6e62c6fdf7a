// QxDate.cpp - the local clock, DATE conversions and date texts through ICU.
//
// The fixed test clock is one process-wide value behind a mutex. Date
// formatters are made per call: ICU's formatters carry a calendar that a
// format call changes, so a shared one would need a lock, and date texts are
// rare (debug messages).
#include "QxDate.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cfloat>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "QxHResult.h"
#include "QxLocale.h"
#include "QxOleAuto.h"
#include "QxPlatformInternal.h"

namespace {

std::mutex g_clockMutex;
std::optional<SYSTEMTIME> g_fixedTime;

constexpr double kFirstDate = -657434.0;   // 1 January 100
constexpr double kLastDate = 2958466.0;    // 1 January 10000, not included
constexpr LONG kDaysTo18991230 = -25569;  // days from 1 January 1970 back to 30 December 1899

// Days from 1 January 1970 of a proleptic Gregorian date, and back.
LONG DaysFromCivil(LONG y, LONG m, LONG d) {
  y -= m <= 2;
  const LONG era = (y >= 0 ? y : y - 399) / 400;
  const LONG yoe = y - era * 400;
  const LONG doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const LONG doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(LONG z, LONG* y, LONG* m, LONG* d) {
  z += 719468;
  const LONG era = (z >= 0 ? z : z - 146096) / 146097;
  const LONG doe = z - era * 146097;
  const LONG yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const LONG doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const LONG mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

bool IsLeap(LONG y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

LONG DaysInMonth(LONG y, LONG m) {
  static const LONG kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A DATE as whole days from 30 December 1899 and seconds into that day,
// rounded to the second; false out of range.
bool SplitDate(DATE d, LONG* days, LONG* seconds) {
  if (!(d >= kFirstDate && d < kLastDate)) return false;  // NaN too
  double whole = std::trunc(d);
  LONG secs = static_cast<LONG>(std::lround(std::fabs(d - whole) * 86400.0));
  if (secs >= 86400) {
    // Midnight at the end of the day is the start of the next one.
    secs -= 86400;
    whole += 1.0;
  }
  if (whole >= kLastDate) return false;
  *days = static_cast<LONG>(whole);
  *seconds = secs;
  return true;
}

// The locale's pattern of one style; empty on failure.
std::u16string PatternOf(const char* locale, UDateFormatStyle timeStyle, UDateFormatStyle dateStyle) {
  UErrorCode err = U_ZERO_ERROR;
  UDateFormat* f = udat_open(timeStyle, dateStyle, locale, nullptr, 0, nullptr, 0, &err);
  if (U_FAILURE(err)) return {};
  UChar buf[128];
  const int32_t len = udat_toPattern(f, false, buf, 128, &err);
  udat_close(f);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING) return {};
  return std::u16string(buf, static_cast<size_t>(len));
}

// OLE Automation writes four-digit years where a locale's short date has two.
std::u16string WithFullYear(const std::u16string& pattern) {
  std::u16string out;
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u'y') {
      out += c;
      continue;
    }
    while (i + 1 < pattern.size() && pattern[i + 1] == u'y') ++i;
    out += u"yyyy";
  }
  return out;
}

// The text of a moment (ms from 1970, read as wall time) in a pattern; false on failure.
bool FormatMoment(const char* locale, const std::u16string& pattern, UDate moment, std::u16string* text) {
  UErrorCode err = U_ZERO_ERROR;
  static const UChar kUtc[] = u"UTC";
  UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, kUtc, 3, pattern.data(),
                             static_cast<int32_t>(pattern.size()), &err);
  if (U_FAILURE(err)) return false;
  // The Gregorian calendar also before 1582, as OLE Automation counts.
  UCalendar* cal = ucal_clone(udat_getCalendar(f), &err);
  if (U_SUCCESS(err)) {
    ucal_setGregorianChange(cal, -DBL_MAX, &err);
    udat_setCalendar(f, cal);
  }
  if (cal) ucal_close(cal);
  if (U_FAILURE(err)) {
    udat_close(f);
    return false;
  }
  UChar buf[128];
  const int32_t len = udat_format(f, moment, buf, 128, nullptr, &err);
  udat_close(f);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING) return false;
  text->assign(buf, static_cast<size_t>(len));
  // Blanks that ICU writes as no-break spaces are plain blanks in OLE Automation's texts.
  for (char16_t& c : *text)
    if (c == 0x202F || c == 0x00A0) c = u' ';
  return true;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
  if (!lpSystemTime) return;
  {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    if (g_fixedTime) {
      *lpSystemTime = *g_fixedTime;
      return;
    }
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void QxTestSetLocalTime(const SYSTEMTIME* lpFixedTime) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  if (lpFixedTime)
    g_fixedTime = *lpFixedTime;
  else
    g_fixedTime.reset();
}

INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DATE* pvtime) {
  if (!lpSystemTime || !pvtime) return FALSE;
  const SYSTEMTIME& t = *lpSystemTime;
  if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
    return FALSE;
  const LONG days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kDaysTo18991230;
  const double fraction = (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
  *pvtime = days >= 0 ? days + fraction : days - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime) {
  LONG days = 0, seconds = 0;
  if (!lpSystemTime || !SplitDate(vtime, &days, &seconds)) return FALSE;
  LONG y = 0, m = 0, d = 0;
  const LONG fromEpoch = days + kDaysTo18991230;
  CivilFromDays(fromEpoch, &y, &m, &d);
  SYSTEMTIME& t = *lpSystemTime;
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wDayOfWeek = static_cast<WORD>(((fromEpoch % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  t.wHour = static_cast<WORD>(seconds / 3600);
  t.wMinute = static_cast<WORD>(seconds / 60 % 60);
  t.wSecond = static_cast<WORD>(seconds % 60);
  t.wMilliseconds = 0;
  return TRUE;
}

HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  LONG days = 0, seconds = 0;
  if (!SplitDate(dateIn, &days, &seconds)) return E_INVALIDARG;
  // The locale's name, the patterns and the parts are allocated; every ICU
  // object is closed before its result is copied out, so an exception leaves
  // nothing open.
  return qx_internal::Answer(E_OUTOFMEMORY, [&]() -> HRESULT {
    std::string locale;
    if (!qx_internal::IcuLocaleFor(lcid, locale)) return E_FAIL;
    locale += "@calendar=gregorian";

    bool withDate = true, withTime = true;
    if (dwFlags & VAR_DATEVALUEONLY)
      withTime = false;
    else if ((dwFlags & VAR_TIMEVALUEONLY) || days == 0)
      withDate = false;
    else if (seconds == 0)
      withTime = false;

    const UDate moment = (static_cast<double>(days + kDaysTo18991230) * 86400.0 + seconds) * 1000.0;
    std::u16string text, part;
    if (withDate) {
      const std::u16string pattern = WithFullYear(PatternOf(locale.c_str(), UDAT_NONE, UDAT_SHORT));
      if (pattern.empty() || !FormatMoment(locale.c_str(), pattern, moment, &part)) return E_FAIL;
      text = part;
    }
    if (withTime) {
      const std::u16string pattern = PatternOf(locale.c_str(), UDAT_MEDIUM, UDAT_NONE);
      if (pattern.empty() || !FormatMoment(locale.c_str(), pattern, moment, &part)) return E_FAIL;
      if (!text.empty()) text += u' ';
      text += part;
    }
    *pbstrOut = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
  });
}
