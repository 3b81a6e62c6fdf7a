// StringUtilsTests.cpp - ASCII and locale comparisons (Turkish included),
// widening, the wide number reader and rounding to 15 significant digits.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "QxDecimalText.h"
#include "QxFailingNew.h"
#include "QxStringUtils.h"
#include "QxTestSupport.h"
#include "WideString.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so the table fixes the order and not the size of the
// difference: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StringUtilsTest, AsciiComparison) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    UINT n;
    int sign;
  };
  const UINT all = CWideString::npos;
  // The null rows fix that a null text compares as an empty one: equal to an empty text and below
  // x. With a count of 0 nothing is compared, so even x and y are equal.
  const Case cases[] = {
      {u"none", u"NONE", all, 0},
      {u"Ab", u"AB", all, 0},
      {u"a", u"B", all, -1},
      {u"b", u"A", all, 1},
      {u"\u00E9", u"\u00C9", all, 1},  // only a-z fold
      {u"ab", u"abc", all, -1},
      {u"first-2", u"FIRST", 5, 0},  // the prefix test of the relative keywords
      {u"fir", u"FIRST", 5, -1},
      {u"[", u"a", all, 1},  // 'a' is compared as 'A' (0x41), below '[' (0x5B)
      {nullptr, u"", all, 0},
      {nullptr, u"x", all, -1},
      {u"x", u"y", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.a) + " vs " + U8(c.b));
    EXPECT_EQ(Sign(CompareNoCaseN(c.a, c.b, c.n)), c.sign);
  }
  EXPECT_EQ(CWideString(u"all").CompareNoCase(u"ALL"), 0);
  EXPECT_NE(CWideString(u"anyone").CompareNoCase(u"ANY"), 0);
}

// The default language is asked once and then kept for the process, so one test could leak its
// language into the next. Each test therefore starts with nothing kept and ends with the system
// language back at 0x0409, the value that LanguageIsKeptForTheProcess expects to find.
class LocaleCompareTest : public ::testing::Test {
 protected:
  void SetUp() override { QxTestResetDefaultLangID(); }
  void TearDown() override {
    QxTestSetSystemDefaultLangID(0x0409);
    QxTestResetDefaultLangID();
  }
  // Both steps are needed: setting the system language alone leaves the kept one in force, and the
  // reset makes the next comparison ask again.
  static void UseLanguage(LANGID lang) {
    QxTestSetSystemDefaultLangID(lang);
    QxTestResetDefaultLangID();
  }
};

TEST_F(LocaleCompareTest, LatinLanguage) {
  EXPECT_EQ(CWideString(u"\u00E9t\u00E9").CompareNoCaseLocale(u"\u00C9T\u00C9"), 0);
  EXPECT_EQ(CWideString(u"Sales").CompareNoCaseLocale(u"sALES"), 0);
  EXPECT_EQ(CWideString(u"ete").CompareNoCaseLocale(u"\u00E9t\u00E9"), -1) << "accents still count";
  EXPECT_EQ(CWideString(u"b").CompareNoCaseLocale(u"A"), 1);
  // A count of -1 compares the texts to their ends; a null text counts as empty.
  EXPECT_EQ(CompareNoCaseLocaleN(nullptr, u"", -1), 0);
  // Only abc and ABC are compared, so the differing fourth characters X and y play no part.
  EXPECT_EQ(CompareNoCaseLocaleN(u"abcX", u"ABCy", 3), 0) << "a count limits both texts";
  EXPECT_EQ(CompareNoCaseLocaleN(u"ab", u"ABCD", 10), -1) << "a count beyond a text stops at its end";
}

TEST_F(LocaleCompareTest, LanguageIsKeptForTheProcess) {
  EXPECT_EQ(GetDefaultLangID(), 0x0409);
  QxTestSetSystemDefaultLangID(0x041F);
  EXPECT_EQ(GetDefaultLangID(), 0x0409) << "asked once";
  QxTestResetDefaultLangID();
  EXPECT_EQ(GetDefaultLangID(), 0x041F);
}

TEST_F(LocaleCompareTest, TurkishDottedAndDotlessI) {
  UseLanguage(0x041F);
  EXPECT_EQ(CWideString(u"istanbul").CompareNoCaseLocale(u"\u0130STANBUL"), 0);
  EXPECT_EQ(CWideString(u"\u0131s\u0131k").CompareNoCaseLocale(u"ISIK"), 0);
  EXPECT_NE(CWideString(u"istanbul").CompareNoCaseLocale(u"ISTANBUL"), 0) << "i and I are different letters";
  EXPECT_EQ(CWideString(u"").CompareNoCaseLocale(u"a"), -1);
  EXPECT_EQ(CWideString(u"a").CompareNoCaseLocale(u""), 1);
  EXPECT_EQ(CWideString(u"").CompareNoCaseLocale(nullptr), 0);

  // An array and not a pointer to a literal, because the text is changed in place. Its first two
  // letters show both Turkish pairs: i becomes U+0130 and U+0131 becomes I, while a, b and c take
  // their usual capitals.
  OLECHAR buf[] = u"i\u0131abc";
  UpperCaseTurkish(buf);
  EXPECT_EQ(U8(buf), U8(u"\u0130IABC"));
  // Has no expectation of its own: the test passes if the call with null returns.
  UpperCaseTurkish(nullptr);
}

TEST_F(LocaleCompareTest, FailedSystemComparisonIsMinusTwo) {
  UseLanguage(0x1234);  // a language the collation service does not know
  // The texts are identical, so a working comparison would answer 0. The -2 lies outside -1, 0 and
  // 1 and can't be taken for an order.
  EXPECT_EQ(CWideString(u"a").CompareNoCaseLocale(u"a"), -2);
  EXPECT_EQ(kQxCompareFailed, -2);
  EXPECT_HR(E_FAIL, QxLocaleCompareFailure()) << "not a lack of memory";
  for (LONG error : {ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY}) {
    // The failure code follows the thread's last error, so it is set directly before the call that
    // turns it into an HRESULT.
    SetLastError(static_cast<DWORD>(error));
    EXPECT_HR(E_OUTOFMEMORY, QxLocaleCompareFailure()) << error;
  }
}

// Texts beyond the room a string keeps in place make the comparison
// allocate, in either branch: each allocation that fails answers -2 with a
// lack of memory, never an order.
TEST_F(LocaleCompareTest, ALackOfMemoryIsNoOrder) {
  struct Case {
    LANGID lang;
    const char16_t* a;
    const char16_t* b;
    int order;
  };
  const Case cases[] = {
      {0x0409, u"Long label Ab", u"LONG LABEL AB", 0},
      {0x0409, u"Long label A", u"Long label B", -1},
      {0x041F, u"istanbul istanbul", u"\u0130STANBUL \u0130STANBUL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.a) + " vs " + U8(c.b));
    UseLanguage(c.lang);
    uint64_t arm = 0;
    // Moves the failing allocation one further in each round until a round ends without a failure.
    // If the comparison allocates twice, the rounds with arm 0 and 1 must fail, and the round with
    // arm 2 runs through and must give the real order.
    for (;; ++arm) {
      // Clears the error left by the round before, so that E_OUTOFMEMORY below can only come from
      // this comparison.
      SetLastError(0);
      QxTestFailNewAfter(arm);
      const int got = CompareNoCaseLocaleN(c.a, c.b, -1);
      // Read before the faults are cleared, and the faults are cleared before any expectation
      // runs, since the test framework allocates memory too and could hit a failure still armed.
      const bool fired = QxTestNewFailureFired();
      QxTestClearNewFaults();
      if (!fired) {
        EXPECT_EQ(got, c.order);
        break;
      }
      EXPECT_EQ(got, kQxCompareFailed) << "operator new failing at call " << arm;
      EXPECT_HR(E_OUTOFMEMORY, QxLocaleCompareFailure()) << "operator new failing at call " << arm;
    }
    // Leaving the loop with arm at 0 would mean that no allocation was ever made to fail, and the
    // row would have proved nothing about a lack of memory.
    EXPECT_GT(arm, 0u) << "the comparison allocated nothing";
  }
}

TEST(StringUtilsTest, AnsiToWide) {
  OLECHAR buf[8];
  EXPECT_EQ(QxAnsiToWide(buf, ",", 8, CP_ACP), buf);
  EXPECT_EQ(U8(buf), ",");
  EXPECT_EQ(QxAnsiToWide(buf, "\xA0", 8, CP_ACP), buf);
  EXPECT_EQ(buf[0], u'\u00A0');
  EXPECT_EQ(QxAnsiToWide(nullptr, "x", 8, CP_ACP), nullptr);
  EXPECT_EQ(QxAnsiToWide(buf, nullptr, 8, CP_ACP), nullptr);
  // Eight characters and a terminator do not fit into 3 places: the answer is null, not a
  // shortened text.
  EXPECT_EQ(QxAnsiToWide(buf, "too long", 3, CP_ACP), nullptr);
}

TEST(StringUtilsTest, WideNumberReader) {
  struct Case {
    const char16_t* text;
    const char16_t* point;
    double value;
    size_t consumed;
  };
  // The consumed count includes leading blanks and the sign: two blanks and -2.25 make 7, and the
  // x stays unread. An exponent letter without digits is given back, so 7e consumes 1. A point
  // other than the one asked for ends the number, so 1.5 read with a comma is 1.
  const Case cases[] = {
      {u"1.5", u".", 1.5, 3},          {u"  -2.25x", u".", -2.25, 7}, {u"1,5", u",", 1.5, 3},
      {u"1.5", u",", 1.0, 1},          {u"+3e2", u".", 300.0, 4},     {u"7e", u".", 7.0, 1},
      {u".5", u".", 0.5, 2},           {u"5.", u".", 5.0, 2},         {u".", u".", 0.0, 0},
      {u"abc", u".", 0.0, 0},          {u"", u".", 0.0, 0},           {u"1e999", u".", HUGE_VAL, 5},
      // Beyond or below the doubles by the value, not by the exponent's sign.
      {QxTestOneE395(), u".", HUGE_VAL, 404}, {QxTestOneEMinus331(), u".", 0.0, 333},
      {u"-1e-400", u".", 0.0, 7},      {u"1e-310", u".", 1e-310, 6},  {u"0x10", u".", 0.0, 1},
      {u"1,5e-400x", u",", 0.0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const OLECHAR* end = nullptr;
    EXPECT_EQ(QxWideToDouble(c.text, c.point, &end), c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
  }
}

// The reader every number of the project goes through: the C runtime's value
// (strtod in the "C" locale), decided by the value however it is written.
TEST(StringUtilsTest, DecimalReaderReadsAsTheCRuntime) {
  // The four long texts set the exponent against the digits. This one is 10^400 * 10^-5 = 10^395,
  // too large despite its negative exponent; the next is 10^-331, too small without any exponent.
  // The third is 10^-401 * 10^400 = 0.1 and the fourth 10^400 * 10^-400 = 1, both ordinary values
  // although their exponents alone lie beyond the doubles.
  const std::string oneE395 = "1" + std::string(400, '0') + "e-5";
  const std::string oneEMinus331 = "0." + std::string(330, '0') + "1";
  const std::string tenthOverLongZeros = "0." + std::string(400, '0') + "1e400";
  const std::string oneUnderLongZeros = "1" + std::string(400, '0') + "e-400";
  struct Case {
    std::string text;
    size_t consumed;
  } cases[] = {
      {"1e309", 5},         {"-1e309", 6},       {"1e-400", 6},       {"-1e-400", 7},     {"4.9e-324", 8},
      {"2e-324", 6},        {"3e-324", 6},       {"1e-310", 6},       {"0e999999", 8},    {"1e99999999999999999999", 22},
      {"1e-99999999999999999999", 23},           {"12abc", 2},        {".5", 2},          {"-.5", 3},
      {"5.", 2},            {"1e", 1},           {"1e+", 1},          {oneE395, 404},
      {oneEMinus331, 333},  {tenthOverLongZeros, 407},                {oneUnderLongZeros, 406},
      {"1.7976931348623157e308", 22},            {"1.7976931348623159e308", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // No row reads as -7, so a value that was never written shows up in the comparison below.
    double value = -7.0;
    ASSERT_EQ(QxReadDecimal(c.text, &value), c.consumed);
    char* end = nullptr;
    const double runtime = std::strtod(c.text.c_str(), &end);
    EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.consumed);
    // Compares bytes because == takes -0.0 and 0.0 as equal: -1e-400 has to come back as the
    // negative zero that strtod gives.
    EXPECT_EQ(std::memcmp(&value, &runtime, sizeof value), 0) << value << " against " << runtime;
  }
  // Only the decimal form: a hexadecimal one reads its "0" alone.
  double zero = -7.0;
  // Not a row of the table above, because strtod reads the hexadecimal form whole, as 8, and the
  // two would disagree.
  EXPECT_EQ(QxReadDecimal("0x1p3", &zero), 1u);
  EXPECT_EQ(zero, 0.0);
  // No decimal number: nothing read, nothing written.
  for (const char* text : {"", "-", ".", "-.", "inf", "nan", "+1", " 1", "e5"}) {
    double value = -7.0;
    EXPECT_EQ(QxReadDecimal(text, &value), 0u) << text;
    EXPECT_EQ(value, -7.0) << text;
  }
}

// DecimalCommaRoundTrips changes the number format, so it is cleared after each test to keep the
// comma out of the later ones.
class RoundTest : public ::testing::Test {
 protected:
  void TearDown() override { QxTestClearNumberFormat(); }
};

TEST_F(RoundTest, RoundsTo15SignificantDigits) {
  struct Case {
    const char* name;
    double in;
    double out;
    BOOL ok;
  };
  // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3. The rounding has to land on exactly the
  // double that the literal 0.3 gives, so the results are compared without a tolerance.
  const double nearest03 = 0.3;
  // The range ends just below 1e15 on either side; outside it the input comes back unchanged with
  // FALSE. The 28-character cut leaves 26 places after the leading 0 and the point:
  // 1.2345678901234567e-20 starts at the 20th place and keeps seven digits, 1234567, while 1e-30
  // has none within reach and becomes 0.
  const Case cases[] = {
      {"0.1 + 0.2", 0.1 + 0.2, nearest03, TRUE},
      {"zero", 0.0, 0.0, TRUE},
      {"1e15 is beyond the range", 1e15, 1e15, FALSE},
      {"-1e15 is beyond the range", -1e15, -1e15, FALSE},
      {"upper bound passes", 999999999999999.0, 999999999999999.0, TRUE},
      {"lower bound passes", -999999999999999.0, -999999999999999.0, TRUE},
      {"more than 15 digits", 1.23456789012345678, 1.23456789012346, TRUE},
      {"negative", -2.0000000000000004, -2.0, TRUE},
      {"large with fraction", 12345678901234.56, 12345678901234.6, TRUE},
      {"small", 0.000123456789012345678, 0.000123456789012346, TRUE},
      {"28-character cut", 1.2345678901234567e-20, 1.234567e-20, TRUE},
      {"below about 1e-26", 1e-30, 0.0, TRUE},
      {"infinity", HUGE_VAL, HUGE_VAL, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither TRUE nor FALSE, so the flag has to be written for the row to pass.
    BOOL ok = -7;
    EXPECT_EQ(QxRoundTo15Digits(c.in, &ok), c.out);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST_F(RoundTest, NaNComesBackUnchanged) {
  const double noData = QxNoData();
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  for (double nan : {noData, quiet}) {
    BOOL ok = TRUE;
    double r = QxRoundTo15Digits(nan, &ok);
    EXPECT_EQ(ok, FALSE);
    // A NaN is unequal even to itself, so the values are compared as bits; that also tells the two
    // kinds of NaN apart.
    EXPECT_EQ(std::bit_cast<uint64_t>(r), std::bit_cast<uint64_t>(nan)) << "the bit pattern is kept";
  }
}

TEST_F(RoundTest, DecimalCommaRoundTrips) {
  QxTestSetNumberFormat(",", ".");
  BOOL ok = FALSE;
  // If the number were written with a comma and read back with a dot, the reading would stop after
  // the 0 and give 0 instead of 0.3.
  EXPECT_EQ(QxRoundTo15Digits(0.1 + 0.2, &ok), 0.3);
  EXPECT_EQ(ok, TRUE);
  OLECHAR text[64];
  // The length leaves out the terminator, and no thousands separator is put in, although the
  // format set above has one: -1234,5 is 7 characters.
  EXPECT_EQ(QxFormatDouble(text, 64, -1234.5, u","), 7u);
  EXPECT_EQ(U8(text), "-1234,5");
}

TEST(StringUtilsTest, FormatDoubleText) {
  struct Case {
    double value;
    const char* text;
  };
  // A NaN gives an empty text of length 0, and 1e-30 a plain 0 without a point or trailing zeros.
  const Case cases[] = {
      {0.1 + 0.2, "0.3"},
      {100.0, "100"},
      {-0.5, "-0.5"},
      {999999999999999.0, "999999999999999"},
      {1.2345678901234567e-20, "0.00000000000000000001234567"},
      {1e-30, "0"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OLECHAR text[64];
    UINT len = QxFormatDouble(text, 64, c.value, u".");
    EXPECT_EQ(U8(text), c.text);
    EXPECT_EQ(len, std::string(c.text).size());
  }
  OLECHAR small[4];
  EXPECT_EQ(QxFormatDouble(small, 4, 12345.0, u"."), 3u) << "cut to the buffer";
}

}  // namespace
