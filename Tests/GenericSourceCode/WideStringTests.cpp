// WideStringTests.cpp - CWideString: null texts, trimming, counting removal and
// replacement, ASCII upper-casing, the buffer, the BSTR hand-over and Format.
#include <algorithm>
#include <functional>

#include "QxTestSupport.h"
#include "WideString.h"

namespace {

// One row of the edit table. The edit is a callable so that methods with different arguments and
// return types fit one table.
struct EditCase {
  const char* name;
  const char16_t* input;
  std::function<CWideString::size_type(CWideString&)> edit;
  const char16_t* expected;
  CWideString::size_type result;  // what the edit answers (0 where it answers nothing)
};

TEST(WideStringTest, EditsInPlace) {
  // When a limit cuts Remove or Replace short, they answer one more than the limit: Remove(u'x',
  // 2) on "xaxbxc" takes out two and answers 3. If the limit is not reached, the answer is the
  // true count. Delete answers the count asked for, even 10 where two characters were left. The
  // Erase rows record the length that remains.
  const EditCase cases[] = {
      {"TrimRight blank tab linefeed", u"ab \t\n", [](CWideString& s) { s.TrimRight(); return 0u; }, u"ab", 0},
      {"TrimRight keeps CR", u"ab\r", [](CWideString& s) { s.TrimRight(); return 0u; }, u"ab\r", 0},
      {"TrimRight only set chars", u" \t \t", [](CWideString& s) { s.TrimRight(); return 0u; }, u"", 0},
      {"TrimLeft set", u"\t x", [](CWideString& s) { s.TrimLeft(u" \n\t"); return 0u; }, u"x", 0},
      {"TrimLeft keeps CR", u"\rx", [](CWideString& s) { s.TrimLeft(u" \n\t"); return 0u; }, u"\rx", 0},
      {"TrimLeft only set chars", u"\n \t", [](CWideString& s) { s.TrimLeft(u" \n\t"); return 0u; }, u"", 0},
      {"TrimLeft null set", u" x", [](CWideString& s) { s.TrimLeft(nullptr); return 0u; }, u" x", 0},
      {"Remove tabs", u"a\tb\t", [](CWideString& s) { return s.Remove(u'\t'); }, u"ab", 2},
      {"Remove none", u"ab", [](CWideString& s) { return s.Remove(u'\t'); }, u"ab", 0},
      {"Remove limited stops early", u"xaxbxc", [](CWideString& s) { return s.Remove(u'x', 2); }, u"abxc", 3},
      {"Remove limit not reached", u"xaxb", [](CWideString& s) { return s.Remove(u'x', 5); }, u"ab", 2},
      {"Delete answers its count", u"abcdef", [](CWideString& s) { return s.Delete(1, 2); }, u"adef", 2},
      {"Delete beyond end answers count", u"abc", [](CWideString& s) { return s.Delete(1, 10); }, u"a", 10},
      {"Replace blanks", u"a b c", [](CWideString& s) { return s.Replace(u" ", u""); }, u"abc", 2},
      {"Replace not searched again", u"aa", [](CWideString& s) { return s.Replace(u"a", u"aa"); }, u"aaaa", 2},
      {"Replace empty search", u"abc", [](CWideString& s) { return s.Replace(u"", u"x"); }, u"abc", 0},
      {"Replace null search", u"abc", [](CWideString& s) { return s.Replace(nullptr, u"x"); }, u"abc", 0},
      {"Replace null target removes", u"a.b", [](CWideString& s) { return s.Replace(u".", nullptr); }, u"ab", 1},
      {"Replace limited stops early", u"1.2.3.4", [](CWideString& s) { return s.Replace(u".", u",", 2); },
       u"1,2,3.4", 3},
      {"Replace multi-char", u"1'000'000", [](CWideString& s) { return s.Replace(u"'0", u"0"); }, u"1000000", 2},
      {"MakeUpper ASCII only", u"\u00E4bz\u00E9\u0131", [](CWideString& s) { s.MakeUpper(); return 0u; },
       u"\u00E4BZ\u00E9\u0131", 0},
      {"Erase to end", u"abcdef", [](CWideString& s) { return s.Erase(2).GetLength(); }, u"ab", 2},
      {"Erase middle", u"abcdef", [](CWideString& s) { return s.Erase(1, 3).GetLength(); }, u"aef", 3},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    CWideString s(c.input);
    // The edit has to run before the text is compared, as it changes s in place.
    EXPECT_EQ(c.edit(s), c.result);
    EXPECT_EQ(U8(s.Str()), U8(c.expected));
  }
}

TEST(WideStringTest, NullTextsCountAsEmpty) {
  CWideString s(u"abc");
  // The cast picks the overload: a bare nullptr would fit the wide and the narrow assignment
  // equally well.
  s = static_cast<const OLECHAR*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s = u"abc";
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s = u"abc";
  s += static_cast<const OLECHAR*>(nullptr);
  EXPECT_EQ(s, u"abc");
  EXPECT_TRUE(CWideString(static_cast<const OLECHAR*>(nullptr)).IsEmpty());
  // A null text is found at the start, as an empty one would be, whereas a null set in FindOneOf
  // has no characters to find.
  EXPECT_EQ(s.Find(static_cast<const OLECHAR*>(nullptr)), 0u);
  EXPECT_EQ(s.FindOneOf(nullptr), CWideString::npos);
  EXPECT_EQ(CWideString(u"abcdef", 3), u"abc");
  // A text taken from the string's own characters, which it overwrites.
  CWideString pov(u"E#Group.Germany");
  // "E#Group." is eight characters long, so the source lies inside the buffer being written. An
  // assignment that cleared or released the old text first would read lost characters.
  pov = pov.c_str() + 8;
  EXPECT_EQ(pov, u"Germany");
  pov = pov.c_str();
  EXPECT_EQ(pov, u"Germany");
}

TEST(WideStringTest, ExtractionAndSearch) {
  const CWideString abc(u"abc");
  // Mid and Left clamp to the text and give an empty string at or past its end. The constructor
  // taking a part is stricter and throws for a start beyond the length.
  EXPECT_EQ(abc.Mid(3, 2), u"");
  EXPECT_EQ(abc.Mid(7), u"");
  EXPECT_EQ(abc.Mid(1, 10), u"bc");
  EXPECT_EQ(abc.Mid(1), u"bc");
  EXPECT_EQ(abc.Left(10), u"abc");
  EXPECT_EQ(abc.Left(2), u"ab");
  EXPECT_EQ(CWideString(abc, 1, 1), u"b");
  EXPECT_THROW(CWideString(abc, 4, 1), std::out_of_range);

  const CWideString text(u"E#a.A#b.A#c");
  EXPECT_EQ(text.Find(u"A#"), 4u);
  // The search begins at position 5, past the "A" of the first match at 4, and so finds the next
  // one at 8.
  EXPECT_EQ(text.Find(u"A#", 5), 8u);
  EXPECT_EQ(text.Find(u"zz"), CWideString::npos);
  EXPECT_EQ(text.Find(u"A#", CWideString::npos), CWideString::npos);
  EXPECT_EQ(text.Find(u'.'), 3u);
  EXPECT_EQ(text.FindOneOf(u"#."), 1u);
  EXPECT_EQ(text.FindOneOf(u"xyz"), CWideString::npos);
  EXPECT_EQ(text.GetAt(2), u'a');
  // The position just behind the last character is already out of range, so the closing zero
  // cannot be read through GetAt.
  EXPECT_THROW(text.GetAt(text.GetLength()), std::out_of_range);
}

TEST(WideStringTest, AppendingAndOrdering) {
  CWideString s(u"ab");
  s += u'\0';
  EXPECT_EQ(s.GetLength(), 3u) << "a zero character is appended as a character";
  CWideString t = CWideString(u"x") + u"yz" + u'!';
  EXPECT_EQ(t, u"xyz!");
  // Ordinal: by 16-bit value, the shorter first on a common prefix.
  EXPECT_LT(CWideString(u"AB"), CWideString(u"ab"));
  EXPECT_LT(CWideString(u"ab"), CWideString(u"abc"));
  // 0x7A comes before 0xE9. No language's sorting rules take part, so the order is the same on
  // every system.
  EXPECT_LT(CWideString(u"z"), CWideString(u"\u00E9"));
  EXPECT_NE(CWideString(u"ab"), CWideString(u"AB"));
}

TEST(WideStringTest, AnsiAssignmentUsesWindows1252) {
  CWideString s;
  // The bytes 0x80 and 0x9F tell the code page: Latin-1 has control characters there, Windows-1252
  // the euro sign and the Y with diaeresis.
  s = "caf\xE9 \x80 \x9F";  // e acute, euro sign, Y diaeresis
  EXPECT_EQ(U8(s.Str()), "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8");
  // A text this long shows that the conversion is not bound to a small fixed buffer.
  std::string longText(100000, 'q');
  s = longText.c_str();
  EXPECT_EQ(s.GetLength(), 100000u);
}

TEST(WideStringTest, BufferAndSysString) {
  CWideString s(u"ab");
  // Asking for ten characters makes the length ten at once, with the new places zeroed. Those
  // zeros let ReleaseBuffer without an argument find the end: after "xyz" it cuts at the fourth
  // place.
  OLECHAR* p = s.GetBuffer(10);
  EXPECT_EQ(s.GetLength(), 10u);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(p[i], u'\0');
  p[0] = u'x';
  p[1] = u'y';
  p[2] = u'z';
  s.ReleaseBuffer();
  EXPECT_EQ(s, u"xyz");
  s.GetBuffer(2);
  EXPECT_EQ(s.GetLength(), 3u) << "a shorter minimum leaves the length";
  // A length given to ReleaseBuffer is used as it stands, cutting "xyz" to its first character.
  s.ReleaseBuffer(1);
  EXPECT_EQ(s, u"x");

  // The length is passed explicitly because the literal alone would end at its inner zero.
  // AllocSysString hands over all three characters, and the caller must free the result.
  CWideString withZero(std::u16string(u"a\0b", 3));
  BSTR b = withZero.AllocSysString();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  CWideString back;
  back = b;
  EXPECT_EQ(back, u"a") << "assigning a BSTR stops at its first zero";
  SysFreeString(b);

  // The next allocation fails, and the method reports this by a null result instead of an
  // exception. The fault is cleared here because this test has no fixture to do so.
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_EQ(withZero.AllocSysString(), nullptr);
  QxTestClearFaults();
}

// A BSTR assigned by its length stops at its first zero as the zero-ended
// assignment does: a zero at every place of texts up to nine characters long
// (within a four-character step and in the tail after the steps), a
// character whose low byte is zero, and no zero at all.
TEST(WideStringTest, AssignBSTRStopsAtTheFirstZeroAsTheZeroEndedAssignmentDoes) {
  for (UINT length = 0; length <= 9; ++length) {
    for (UINT zeroAt = 0; zeroAt <= length; ++zeroAt) {  // length: no zero
      std::u16string text;
      // Odd places hold 0x0100, whose low byte is zero, so a search that looked at single bytes
      // would stop too early. For length 5 the zero stands at 0 to 4 in turn, and at 5 the text
      // has none.
      for (UINT i = 0; i < length; ++i) text.push_back(i == zeroAt ? u'\0' : (i % 2 ? u'\x0100' : u'a' + i));
      BSTR b = SysAllocStringLen(text.data(), length);
      ASSERT_NE(b, nullptr);
      // The earlier text is longer than any tested one, so characters left over from it would
      // show.
      CWideString byLength(u"some longer earlier text");
      byLength.AssignBSTR(b);
      CWideString byZero;
      byZero = static_cast<const OLECHAR*>(b);
      EXPECT_EQ(byLength, byZero) << "length " << length << ", zero at " << zeroAt;
      // With length 6 and a zero at 4 the result has four characters; with no zero, zeroAt equals
      // the length and all are kept.
      EXPECT_EQ(byLength.GetLength(), std::min(length, zeroAt)) << "length " << length << ", zero at " << zeroAt;
      SysFreeString(b);
    }
  }
  CWideString s(u"x");
  s.AssignBSTR(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(WideStringTest, MakeUpperAsciiOnBuffers) {
  // U+00FF has an upper-case form outside Latin-1; it must stay as it is, since only a to z are
  // changed.
  OLECHAR buf[] = u"none-\u00FF-z";
  MakeUpperAscii(buf);
  EXPECT_EQ(U8(buf), U8(u"NONE-\u00FF-Z"));
  OLECHAR empty[] = u"";
  MakeUpperAscii(empty);
  MakeUpperAscii(nullptr);
}

class WideStringFormatTest : public ::testing::Test {
 protected:
  void TearDown() override { QxTestClearNumberFormat(); }
};

TEST_F(WideStringFormatTest, Directives) {
  const CWideString label(u"Sales");
  auto fmt = [](auto&&... args) {
    // The earlier contents must be gone after Format, even where the format is null and the result
    // is empty.
    CWideString s(u"old contents");
    s.Format(args...);
    return U8(s.Str());
  };
  EXPECT_EQ(fmt(u"%s=%d", label, LONG(-42)), "Sales=-42");
  EXPECT_EQ(fmt(u"%s|%s|%s", u"wide", "narrow \xE9", static_cast<const OLECHAR*>(nullptr)),
            "wide|narrow \xC3\xA9|(null)");
  EXPECT_EQ(fmt(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), "[   ab][ab   ][ab]");
  // Integers are printed as the directive reads them, so a LONG of -1 under %u gives 4294967295.
  EXPECT_EQ(fmt(u"%i %u %x %X %o", 7, LONG(-1), 255, 255u, 8), "7 4294967295 ff FF 10");
  EXPECT_EQ(fmt(u"%lld %I64u", -5000000000LL, 5000000000ULL), "-5000000000 5000000000");
  EXPECT_EQ(fmt(u"%ld|%05d|%-4d|%+d|%*d", LONG(1), 42, 7, 3, 4, 9), "1|00042|7   |+3|   9");
  EXPECT_EQ(fmt(u"%c%c%%", u'\u00E9', 'x'), "\xC3\xA9x%");
  EXPECT_EQ(fmt(u"%f|%.2f|%e|%g", 1.5, 2.345, 1234.5, 0.0001), "1.500000|2.35|1.234500e+03|0.0001");
  EXPECT_EQ(fmt(u"Line %d", 120), "Line 120");
  EXPECT_EQ(fmt(u"%d and %s", 1), "1 and ") << "a directive without an argument writes nothing";
  EXPECT_EQ(fmt(u"100%"), "100%") << "a lone percent sign at the end stays";
  EXPECT_EQ(fmt(u"%q?"), "%q?");
  EXPECT_EQ(fmt(nullptr), "");
  CWideString self(u"abc");
  self.Format(u"%s%s", self, self);
  EXPECT_EQ(self, u"abcabc") << "formatting may read the string it replaces";
}

TEST_F(WideStringFormatTest, FloatsUseTheCurrentDecimalPoint) {
  QxTestSetNumberFormat(",", ".");
  CWideString s;
  // -0.25 lies exactly between two results with one decimal and goes to the even digit, -0,2. The
  // text "1.5" keeps its point because it is copied, not formatted as a number.
  s.Format(u"%f;%.1f;%d;%s", 1234.5, -0.25, 1000, u"1.5");
  EXPECT_EQ(s, u"1234,500000;-0,2;1000;1.5") << "only numbers get the locale's point; no grouping";
}

}  // namespace
