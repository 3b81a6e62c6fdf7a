// LocaleTests.cpp - the system language, collation by locale, upper-casing and code-page conversion.
#include <string>
#include <thread>
#include <vector>

#include "QxTestSupport.h"

namespace {

// Checks string comparison, upper-casing, code-page conversion and the UTF-16 guess, mostly
// through tables whose row names appear in the failure text. The system language is state of the
// whole process, and the two default locales resolve through it, so the fixture puts it back to
// English around each test. Where an error code is expected, the last error is zeroed before the
// call, so that a code left by an earlier row cannot pass for the new one. Conversions are checked
// for what they write and also for what they leave untouched.
constexpr LCID kEnglish = 0x0409;
constexpr LCID kTurkish = 0x041F;

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { QxTestSetSystemDefaultLangID(0x0409); }
  // Undoes a test's switch to Turkish even if an ASSERT cut that test short.
  void TearDown() override { QxTestSetSystemDefaultLangID(0x0409); }
};

// Used for failure messages. The three CSTR results have names; 0, the failure answer of
// CompareStringW, falls through to the last line, as would an unexpected number.
const char* CstrName(int r) {
  switch (r) {
    case CSTR_LESS_THAN:
      return "CSTR_LESS_THAN";
    case CSTR_EQUAL:
      return "CSTR_EQUAL";
    case CSTR_GREATER_THAN:
      return "CSTR_GREATER_THAN";
  }
  return "0 (failed)";
}

// One comparison of two zero-terminated texts; expected holds the answer for a against b, and the
// test derives the swapped answer from it.
struct CompareCase {
  const char* row;
  LCID lcid;
  DWORD flags;
  const char16_t* a;
  const char16_t* b;
  int expected;
};

TEST_F(LocaleTest, CompareStringCollatesByLanguageAndFlags) {
  // The German pair shows the sort id at work. The standard sort treats the umlaut as a plain a,
  // so the text sorts like "Arger", and r comes after f: greater than "Af". The phonebook sort
  // reads it as ae, giving "Aerger", and e comes before f: less. A locale that dropped the sort id
  // would answer both rows alike. The system default row expects English, where i and U+0130
  // differ, because SetUp chose that language.
  const CompareCase cases[] = {
      {"en_case_ignored", kEnglish, NORM_IGNORECASE, u"\u00E9t\u00E9", u"\u00C9T\u00C9", CSTR_EQUAL},
      {"en_accent_kept", kEnglish, NORM_IGNORECASE, u"e", u"\u00E9", CSTR_LESS_THAN},
      {"en_i_I_ignorecase", kEnglish, NORM_IGNORECASE, u"i", u"I", CSTR_EQUAL},
      {"en_dotless_is_another_letter", kEnglish, NORM_IGNORECASE, u"I", u"\u0131", CSTR_LESS_THAN},
      {"en_lower_before_upper", kEnglish, 0, u"a", u"A", CSTR_LESS_THAN},
      {"en_linguistic_not_ordinal", kEnglish, 0, u"apple", u"Banana", CSTR_LESS_THAN},
      {"en_greater", kEnglish, 0, u"b", u"a", CSTR_GREATER_THAN},
      {"en_empty_first", kEnglish, 0, u"", u"a", CSTR_LESS_THAN},
      {"en_nonspace_ignores_accents", kEnglish, NORM_IGNORENONSPACE, u"e", u"\u00E9", CSTR_EQUAL},
      {"en_nonspace_keeps_case", kEnglish, NORM_IGNORENONSPACE, u"e", u"E", CSTR_LESS_THAN},
      {"en_both", kEnglish, NORM_IGNORECASE | NORM_IGNORENONSPACE, u"resume", u"R\u00C9SUM\u00C9", CSTR_EQUAL},
      {"tr_I_dotless_i", kTurkish, NORM_IGNORECASE, u"I", u"\u0131", CSTR_EQUAL},
      {"tr_i_dotted_I", kTurkish, NORM_IGNORECASE, u"i", u"\u0130", CSTR_EQUAL},
      {"tr_i_I_differ", kTurkish, NORM_IGNORECASE, u"i", u"I", CSTR_GREATER_THAN},
      {"width_counts", kEnglish, 0, u"\uFF21", u"A", CSTR_GREATER_THAN},
      {"width_ignored", kEnglish, NORM_IGNOREWIDTH, u"\uFF21\uFF42", u"Ab", CSTR_EQUAL},
      {"halfwidth_katakana_ignored", kEnglish, NORM_IGNOREWIDTH, u"\uFF76\uFF9E", u"\u30AC", CSTR_EQUAL},
      {"kana_counts", kEnglish, 0, u"\u30AB", u"\u304B", CSTR_GREATER_THAN},
      {"kana_ignored", kEnglish, NORM_IGNOREKANATYPE, u"\u30AB\u30CA", u"\u304B\u306A", CSTR_EQUAL},
      {"width_and_kana", kEnglish, NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE, u"\uFF76", u"\u304B", CSTR_EQUAL},
      {"user_default_locale", LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"abc", u"ABD", CSTR_LESS_THAN},
      {"system_default_locale", LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, u"i", u"\u0130", CSTR_LESS_THAN},
      {"invariant_locale", 0x007F, 0, u"a", u"B", CSTR_LESS_THAN},
      {"de_standard_sort", 0x0407, 0, u"\u00C4rger", u"Af", CSTR_GREATER_THAN},
      {"de_phonebook_sort_id_kept", MAKELCID(0x0407, 1), 0, u"\u00C4rger", u"Af", CSTR_LESS_THAN},
  };
  for (const auto& c : cases) {
    // A length of -1 makes the call read up to the terminating zero.
    int r = CompareStringW(c.lcid, c.flags, c.a, -1, c.b, -1);
    EXPECT_EQ(c.expected, r) << c.row << ": got " << CstrName(r);
    // Swapping the texts mirrors the answer.
    EXPECT_EQ(4 - c.expected, CompareStringW(c.lcid, c.flags, c.b, -1, c.a, -1)) << c.row << " swapped";
  }
}

TEST_F(LocaleTest, CompareStringCountsStopAtTheGivenLength) {
  // Three units of "abcz" are "abc"; the z beyond the count must not be read into the comparison.
  EXPECT_EQ(CSTR_EQUAL, CompareStringW(kEnglish, 0, u"abcz", 3, u"abc", -1));
  // Compares "ab" with "abc": a text that is the beginning of the other sorts first.
  EXPECT_EQ(CSTR_LESS_THAN, CompareStringW(kEnglish, 0, u"abc", 2, u"abc", 3));
  // A count of 0 is a valid empty text here, not an error.
  EXPECT_EQ(CSTR_EQUAL, CompareStringW(kEnglish, 0, u"x", 0, u"", -1));
  // With -1 this would end after the a; counted as three units it goes on past the zero to the b.
  const char16_t embedded[] = {u'a', 0, u'b'};
  EXPECT_EQ(CSTR_GREATER_THAN, CompareStringW(kEnglish, 0, embedded, 3, u"a", 1)) << "an explicit count passes a zero";
}

TEST_F(LocaleTest, CompareStringFailsWithInvalidParameter) {
  // The symbol and string-sort flags exist on Windows but are refused here, so a caller gets an
  // error instead of an order it did not ask for. The high flag row shows that one unknown bit
  // spoils an otherwise valid set.
  const struct {
    const char* row;
    LCID lcid;
    DWORD flags;
    const char16_t* a;
    const char16_t* b;
  } cases[] = {
      {"ignore_symbols_flag", kEnglish, 0x00000004, u"a", u"a"},
      {"string_sort_flag", kEnglish, 0x00001000, u"a", u"a"},
      {"high_flag", kEnglish, NORM_IGNORECASE | 0x80000000u, u"a", u"a"},
      {"null_first", kEnglish, 0, nullptr, u"a"},
      {"null_second", kEnglish, NORM_IGNORECASE, u"a", nullptr},
      {"unknown_locale", 0x1234, 0, u"a", u"a"},
  };
  for (const auto& c : cases) {
    // The rows expect the same error code, so without this a call that set no error would pass on
    // the code of the row before.
    SetLastError(0);
    EXPECT_EQ(0, CompareStringW(c.lcid, c.flags, c.a, -1, c.b, -1)) << c.row;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.row;
  }
}

TEST_F(LocaleTest, SystemLanguageIsEnglishUnlessSetAndDrivesTheDefaultLocale) {
  EXPECT_EQ(0x0409, GetSystemDefaultLangID());
  EXPECT_EQ(0x0409, GetUserDefaultLangID());
  // MAKELANGID puts the sublanguage above the low ten bits: 1 shifted by 10 is 0x0400, and with
  // the Turkish 0x1F it makes 0x041F.
  QxTestSetSystemDefaultLangID(MAKELANGID(LANG_TURKISH, SUBLANG_DEFAULT));
  EXPECT_EQ(0x041F, GetSystemDefaultLangID());
  EXPECT_EQ(0x041F, GetUserDefaultLangID());
  for (LCID lcid : {LOCALE_SYSTEM_DEFAULT, LOCALE_USER_DEFAULT}) {
    EXPECT_EQ(CSTR_EQUAL, CompareStringW(lcid, NORM_IGNORECASE, u"i", -1, u"\u0130", -1)) << lcid;
    EXPECT_NE(CSTR_EQUAL, CompareStringW(lcid, NORM_IGNORECASE, u"i", -1, u"I", -1)) << lcid;
  }
  // The language is the process's, not the thread's.
  int fromThread = 0;
  // Joined in the same statement, so the result is written before it is read below.
  std::thread([&] { fromThread = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"i", -1, u"\u0130", -1); })
      .join();
  EXPECT_EQ(CSTR_EQUAL, fromThread);
}

TEST_F(LocaleTest, CompareStringFromManyThreadsAtOnce) {
  struct Job {
    LCID lcid;
    DWORD flags;
    const char16_t* a;
    const char16_t* b;
    int expected;
  };
  // Mixes locales and flags, so that threads ask for different collation rules at the same moment.
  // In the third row ignoring accents makes the two French words equal.
  const Job jobs[] = {
      {kEnglish, NORM_IGNORECASE, u"\u00E9t\u00E9", u"\u00C9T\u00C9", CSTR_EQUAL},
      {kTurkish, NORM_IGNORECASE, u"I", u"\u0131", CSTR_EQUAL},
      {0x040C, NORM_IGNORENONSPACE, u"cote", u"c\u00F4t\u00E9", CSTR_EQUAL},
      {0x0407, 0, u"a", u"b", CSTR_LESS_THAN},
  };
  std::vector<std::thread> threads;
  // One counter per thread, so the threads write to separate elements and need no lock; they are
  // read after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Staggers the threads: thread 0 begins with job 0 and thread 1 with job 1, and each walks
        // through the four jobs 50 times in its 200 rounds.
        const Job& j = jobs[(t + i) % 4];
        if (CompareStringW(j.lcid, j.flags, j.a, -1, j.b, -1) != j.expected) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(8, 0), failures);
}

TEST_F(LocaleTest, CharUpperWIsLanguageNeutralOneUnitForOne) {
  // The conversion works in place, so the length cannot change: sharp s stays, as its capital form
  // SS would need two units, and a character made of surrogates is left alone. Both i and the
  // dotless i become a plain I, whatever the language.
  const struct {
    const char* row;
    std::u16string in, out;
  } cases[] = {
      {"ascii", u"abc-XyZ 09", u"ABC-XYZ 09"},
      {"small_i", u"i", u"I"},
      {"dotless_i", u"\u0131", u"I"},
      {"dotted_capital_unchanged", u"\u0130", u"\u0130"},
      {"latin1", u"\u00E9t\u00E9 \u00FF", u"\u00C9T\u00C9 \u0178"},
      {"sharp_s_stays_one_unit", u"stra\u00DFe", u"STRA\u00DFE"},
      {"greek_final_sigma", u"\u03C3\u03C2", u"\u03A3\u03A3"},
      {"surrogates_left", u"a\U00010428b", u"A\U00010428B"},
      {"empty", u"", u""},
  };
  for (const auto& c : cases) {
    // A writable copy, since the call changes the text it is given and the table is const.
    std::u16string text = c.in;
    // The call returns the pointer it was given, not a new buffer.
    EXPECT_EQ(text.data(), CharUpperW(text.data())) << c.row;
    EXPECT_EQ(U8(c.out), U8(text)) << c.row;
  }
  EXPECT_EQ(nullptr, CharUpperW(nullptr));
  // The home platform's one-character form: the character rides in the pointer's low word.
  EXPECT_EQ(static_cast<uintptr_t>(u'A'), reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(
                                              static_cast<uintptr_t>(u'a')))));
}

TEST_F(LocaleTest, MultiByteToWideCharConvertsTheAnsiCodePageAndUtf8) {
  EXPECT_EQ(1252u, GetACP());
  // A count of -1 converts the terminating zero too, so "caf\xE9" gives 5 units; an explicit count
  // adds none. Expected texts with a zero inside carry their length, or the constructor would stop
  // at it. The literal with 0xFF is split in two because the b after it would be read as another
  // hex digit.
  const struct {
    const char* row;
    UINT cp;
    const char* in;
    int cb;
    std::u16string out;
  } cases[] = {
      {"euro", 1252, "\x80", 1, u"\u20AC"},
      {"acp_e_acute", CP_ACP, "\xE9", 1, u"\u00E9"},
      {"1252_unassigned_byte", 1252, "\x81", 1, u"\u0081"},
      {"1252_to_zero", 1252, "caf\xE9", -1, std::u16string(u"caf\u00E9\0", 5)},
      {"utf8_two_bytes", CP_UTF8, "caf\xC3\xA9", 5, u"caf\u00E9"},
      {"utf8_euro", CP_UTF8, "\xE2\x82\xAC", 3, u"\u20AC"},
      {"utf8_astral_two_units", CP_UTF8, "\xF0\x9F\x98\x80", 4, u"\U0001F600"},
      {"utf8_invalid_byte", CP_UTF8, "a\xFF" "b", 3, u"a\uFFFDb"},
      {"utf8_to_zero", CP_UTF8, "\xC3\xA9", -1, std::u16string(u"\u00E9\0", 2)},
      {"explicit_count_passes_zero", 1252, "a\0b", 3, std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // A null buffer of size 0 asks for the needed number of units and writes nothing.
    int needed = MultiByteToWideChar(c.cp, 0, c.in, c.cb, nullptr, 0);
    // An ASSERT, because the buffer below is sized from this answer.
    ASSERT_EQ(static_cast<int>(c.out.size()), needed) << "size query";
    // Two extra units filled with # catch a write past the converted text, though the call is told
    // they are available.
    std::u16string buf(needed + 2, u'#');
    ASSERT_EQ(needed, MultiByteToWideChar(c.cp, 0, c.in, c.cb, buf.data(), needed + 2));
    EXPECT_EQ(c.out, buf.substr(0, needed));
    EXPECT_EQ(u"##", buf.substr(needed)) << "nothing written past the answer";
  }
}

TEST_F(LocaleTest, MultiByteToWideCharFailures) {
  // Four units, one too few for the first two rows: "abcde" needs 5, and "abcd" needs 5 with the
  // zero that -1 includes.
  char16_t buf[4];
  // Unlike in CompareStringW, an input length of 0 is an error here, and of the negative lengths
  // -1 has a meaning while -2 is refused.
  const struct {
    const char* row;
    UINT cp;
    const char* in;
    int cb;
    char16_t* out;
    int cch;
    DWORD error;
  } cases[] = {
      {"buffer_too_small", 1252, "abcde", 5, buf, 4, ERROR_INSUFFICIENT_BUFFER},
      {"zero_does_not_fit", CP_UTF8, "abcd", -1, buf, 4, ERROR_INSUFFICIENT_BUFFER},
      {"unknown_code_page", 437, "a", 1, buf, 4, ERROR_INVALID_PARAMETER},
      {"null_input", 1252, nullptr, 1, buf, 4, ERROR_INVALID_PARAMETER},
      {"empty_input", 1252, "a", 0, buf, 4, ERROR_INVALID_PARAMETER},
      {"bad_length", 1252, "a", -2, buf, 4, ERROR_INVALID_PARAMETER},
      {"null_output", 1252, "a", 1, nullptr, 4, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(c.cp, 0, c.in, c.cb, c.out, c.cch)) << c.row;
    EXPECT_EQ(c.error, GetLastError()) << c.row;
  }
}

TEST_F(LocaleTest, IsTextUnicodeJudgesUtf16LittleEndianText) {
  // Bytes, with two zero bytes behind them as a caller's terminator.
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    // The bytes come as int because values such as 0xFF do not fit a signed char without
    // narrowing; the cast keeps the bit pattern.
    for (int x : b) s += static_cast<char>(x);
    // These zeros count in size(), so they are part of what is judged, and the row with no bytes
    // still passes two.
    return s + std::string(2, '\0');
  };
  // The odd-length row shows their effect: a, b, line feed and two zeros are five bytes, in which
  // the line feed and the first zero form the unit 0x000A. The positive tests therefore report
  // something, yet the answer must be FALSE.
  const struct {
    const char* row;
    std::string in;
    BOOL unicode;
    int reported;  // of the four positive tests 0x000F
  } cases[] = {
      {"mark", bytes({0xFF, 0xFE, 'a', 0}), TRUE, IS_TEXT_UNICODE_SIGNATURE | IS_TEXT_UNICODE_ASCII16 |
                                                      IS_TEXT_UNICODE_STATISTICS},
      {"mark alone", bytes({0xFF, 0xFE}), TRUE, IS_TEXT_UNICODE_SIGNATURE},
      {"ASCII without a mark", bytes({'a', 0, '\n', 0}), TRUE,
       IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
      {"Latin text without a mark", bytes({0xE9, 0, 'a', 0}), TRUE, IS_TEXT_UNICODE_STATISTICS},
      {"8-bit text", bytes({'a', 'b', 'c', 'd'}), FALSE, 0},
      {"8-bit text of odd length ending in a line feed", bytes({'a', 'b', '\n'}), FALSE,
       IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS},
      {"8-bit text with a zero byte next to a blank", bytes({'a', 'b', 'c', 'd', ' ', 0}), FALSE,
       IS_TEXT_UNICODE_CONTROLS},
      {"big-endian without a mark", bytes({0, 'a', 0, 'b'}), FALSE, 0},
      {"big-endian mark", bytes({0xFE, 0xFF, 0, 'a'}), FALSE, 0},
      {"a byte-swapped line feed", bytes({'a', 0, 0, '\n'}), FALSE, IS_TEXT_UNICODE_STATISTICS},
      {"nothing", bytes({}), FALSE, 0},
  };
  for (const auto& c : cases) {
    // Goes in as the tests to run and comes back as those that held, so it is set afresh for each
    // row.
    INT tests = IS_TEXT_UNICODE_UNICODE_MASK;
    EXPECT_EQ(IsTextUnicode(c.in.data(), static_cast<int>(c.in.size()), &tests), c.unicode) << c.row;
    EXPECT_EQ(tests, c.reported) << c.row;
  }
  // Without a mask every test runs and is reported, the negative ones too.
  const std::string odd = bytes({'a', 0, 'b'});
  INT all = 0xFFFF;
  EXPECT_FALSE(IsTextUnicode(odd.data(), static_cast<int>(odd.size()), &all));
  EXPECT_TRUE(all & IS_TEXT_UNICODE_ODD_LENGTH);
  // The temporary lives until the call is over; its four bytes are the a unit and the zeros. A
  // null last argument asks for the answer without a report.
  EXPECT_TRUE(IsTextUnicode(bytes({'a', 0}).data(), 4, nullptr));
  EXPECT_FALSE(IsTextUnicode(nullptr, 4, nullptr));
}

}  // namespace
