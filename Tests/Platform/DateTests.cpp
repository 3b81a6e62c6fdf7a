// DateTests.cpp - the local clock, DATE conversions and the locale's date texts.
#include <cmath>
#include <string>

#include "QxTestSupport.h"

namespace {

// Converts between calendar times and DATE values in both directions, writes dates as text in
// several locales, and reads a local clock that a test can fix. A DATE counts days from 30
// December 1899, with the time of day as its fraction. Time builds the calendar inputs and leaves
// the weekday at 0, so a right weekday after the way back was worked out from the date. The system
// language and the fixed clock stay set between calls, so DateTest puts both back after its tests.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  return t;
}

class DateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Back to en-US, the language whose texts the tests expect before they change it.
    QxTestSetSystemDefaultLangID(0x0409);
    QxTestSetLocalTime(nullptr);
  }
};

TEST_F(DateTest, CalendarTimesAndDatesConvertBothWays) {
  struct Row {
    const char* name;
    SYSTEMTIME t;
    DATE date;
    WORD dayOfWeek;
  } rows[] = {
      {"the zero date", Time(1899, 12, 30), 0.0, 6},
      {"a day and a quarter before it", Time(1899, 12, 29, 6), -1.25, 5},
      {"an afternoon", Time(2025, 1, 15, 14, 3, 9), 45672 + (14 * 3600 + 3 * 60 + 9) / 86400.0, 3},
      {"a leap day", Time(2024, 2, 29, 12), 45351.5, 4},
      {"the first date", Time(100, 1, 1), -657434.0, 5},
      {"the last second", Time(9999, 12, 31, 23, 59, 59), 2958465 + 86399 / 86400.0, 5},
      {"Gregorian before 1582", Time(1582, 10, 10), -115863.0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // -7 is no row's date, so a call that answers TRUE without writing is caught.
    DATE d = -7;
    ASSERT_TRUE(SystemTimeToVariantTime(&r.t, &d));
    // A billionth of a day is under a tenth of a millisecond, far finer than the one-second steps
    // of the inputs.
    EXPECT_NEAR(d, r.date, 1e-9);
    SYSTEMTIME back{};
    // Starts from the row's date and not from d, so an error in one direction cannot cancel one in
    // the other. Before the zero date the fraction still counts forward: -1.25 is day -1, 29
    // December, plus a quarter of a day, 6:00.
    ASSERT_TRUE(VariantTimeToSystemTime(r.date, &back));
    EXPECT_EQ(back.wYear, r.t.wYear);
    EXPECT_EQ(back.wMonth, r.t.wMonth);
    EXPECT_EQ(back.wDay, r.t.wDay);
    EXPECT_EQ(back.wHour, r.t.wHour);
    EXPECT_EQ(back.wMinute, r.t.wMinute);
    EXPECT_EQ(back.wSecond, r.t.wSecond);
    EXPECT_EQ(back.wDayOfWeek, r.dayOfWeek);
  }

  DATE d = 0;
  // One fault each: 2025 has no 29 February, year 99 lies below the first year 100, and there is
  // no month 13 or hour 24.
  for (const SYSTEMTIME& bad : {Time(2025, 2, 29), Time(99, 12, 31), Time(2025, 13, 1), Time(2025, 1, 1, 24)})
    EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  SYSTEMTIME t{};
  // The range ends with day 2958465, 31 December 9999, and begins with -657434, 1 January 100;
  // these two values lie one day outside it.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &t));
  // Half a second before midnight rounds into the next day.
  ASSERT_TRUE(VariantTimeToSystemTime(45672 + 86399.6 / 86400.0, &t));
  // 45672 is 15 January. 86399.6 seconds round to 86400, a full day, so the carry must reach the
  // date and not stop at hour 24.
  EXPECT_EQ(t.wDay, 16);
  EXPECT_EQ(t.wHour, 0);
}

TEST_F(DateTest, VarBstrFromDateWritesTheLocalesShortDateAndTime) {
  // 14:03:09 is 50589 seconds, about 0.5855 of a day.
  const DATE afternoon = 45672 + (14 * 3600 + 3 * 60 + 9) / 86400.0;
  struct Row {
    const char* name;
    DATE date;
    LCID lcid;
    ULONG flags;
    const char* expected;
  } rows[] = {
      {"en-US date and time", afternoon, 0x0409, 0, "1/15/2025 2:03:09 PM"},
      {"en-US midnight: the date alone", 45672.0, 0x0409, 0, "1/15/2025"},
      {"en-US the zero day: the time alone", 0.25, 0x0409, 0, "6:00:00 AM"},
      {"en-US zero: midnight", 0.0, 0x0409, 0, "12:00:00 AM"},
      {"en-US date only asked", afternoon, 0x0409, VAR_DATEVALUEONLY, "1/15/2025"},
      {"en-US time only asked", afternoon, 0x0409, VAR_TIMEVALUEONLY, "2:03:09 PM"},
      {"en-US before 1899", -1.25, 0x0409, LOCALE_NOUSEROVERRIDE, "12/29/1899 6:00:00 AM"},
      {"de-DE", afternoon, 0x0407, 0, "15.01.2025 14:03:09"},
      {"en-GB", afternoon, 0x0809, 0, "15/01/2025 14:03:09"},
      {"fr-FR", afternoon, 0x040C, 0, "15/01/2025 14:03:09"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestBstr text;
    ASSERT_HR(S_OK, VarBstrFromDate(r.date, r.lcid, r.flags, text.Put()));
    EXPECT_EQ(U8Bstr(text.Get()), r.expected);
  }
  TestBstr text;
  // The first day past the range; the failure must leave no text.
  EXPECT_HR(E_INVALIDARG, VarBstrFromDate(2958466.0, 0x0409, 0, text.Put()));
  EXPECT_EQ(text.Get(), nullptr);
  EXPECT_HR(E_INVALIDARG, VarBstrFromDate(afternoon, 0x0409, 0, nullptr));
}

TEST_F(DateTest, TheSystemDefaultLocaleFollowsTheSystemLanguage) {
  const DATE afternoon = 45672 + (14 * 3600 + 3 * 60 + 9) / 86400.0;
  TestBstr text;
  ASSERT_HR(S_OK, VarBstrFromDate(afternoon, LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, text.Put()));
  EXPECT_EQ(U8Bstr(text.Get()), "1/15/2025 2:03:09 PM");
  // The calls before and after differ in nothing but this setting, so the default locale has to be
  // looked up again on the second call.
  QxTestSetSystemDefaultLangID(0x0407);
  ASSERT_HR(S_OK, VarBstrFromDate(afternoon, LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, text.Put()));
  EXPECT_EQ(U8Bstr(text.Get()), "15.01.2025 14:03:09");
}

TEST_F(DateTest, TheLocalClockRunsUnlessATestFixesIt) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
  DATE d = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&now, &d));

  const SYSTEMTIME fixed = Time(2025, 3, 31, 23, 59, 58);
  QxTestSetLocalTime(&fixed);
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2025);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wSecond, 58);
  // Null lets the clock run again, which the year check below can tell only roughly.
  QxTestSetLocalTime(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

}  // namespace
