// TokenizerTests.cpp - postfix output of the expression parser, relative
// offsets in member tokens, the length and nesting bounds, POV splits, the
// assignment splitter, and numbers under a decimal point and a decimal comma.
#include <iterator>
#include <string>
#include <vector>

#include "QMRException.h"
#include "QxFailingNew.h"
#include "QxStringView.h"
#include "QxTestSupport.h"
#include "QxTokenizer.h"
#include "WideString.h"

namespace {

// "text/kind" of every token, space separated: the form the tables expect.
std::string Render(const CStringArray& texts, const CByteArray& kinds) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The blank goes in only once something is written, so empty arrays render as "" and no blank
    // trails.
    if (!out.empty()) out += ' ';
    // A token without a matching kind prints as "/0" instead of reading past the end of the
    // shorter array, so a mismatch shows up in the text.
    out += U8(texts[i].Str()) + '/' + std::to_string(i < kinds.size() ? kinds[i] : 0);
  }
  return out;
}

// What one parse leaves behind: the result code, the rendered tokens and whatever remains of the
// expression.
struct ParseOutcome {
  HRESULT hr;
  std::string tokens;
  std::u16string rest;
};

// The parser takes its expression by reference and consumes it, so each call works on its own copy
// and reports the remainder in rest. The two arrays must match in length for refused expressions
// as well, since the check runs before the result is looked at.
ParseOutcome Parse(const std::u16string& text) {
  CWideString expression{std::u16string_view(text)};
  CStringArray texts;
  CByteArray kinds;
  HRESULT hr = QxParseExpression(expression, texts, kinds);
  EXPECT_EQ(texts.size(), kinds.size()) << "the arrays are filled together";
  return {hr, Render(texts, kinds), expression.Str()};
}

// Resets the number format after tests that set one.
class NumberFormatTest : public ::testing::Test {
 protected:
  // A number format set by one test stays in force until it is cleared. TearDown also runs when an
  // assertion ends the test early, so later tests do not inherit a decimal comma.
  void TearDown() override { QxTestClearNumberFormat(); }
};

// In the expected tokens kind 1 is a member, 2 a number, 3 an operator and 4 a function call.
// Equal precedence groups from the left: "A#X - A#Y * 2 - A#Z" puts out X, Y, 2, then * because it
// binds tighter, then the first -, then Z and the last -. A minus before a digit belongs to the
// number, while one before a member or a parenthesis becomes a multiplication by -1 after its
// operand.
TEST(TokenizerTest, PostfixOutput) {
  struct Case {
    const char16_t* expression;
    const char* tokens;
  };
  const Case cases[] = {
      {u"A#X + A#Y * 2", "A#X/1 A#Y/1 2/2 */3 +/3"},
      {u"(A#X + A#Y) * 2", "A#X/1 A#Y/1 +/3 2/2 */3"},
      {u"A#X - A#Y - A#Z", "A#X/1 A#Y/1 -/3 A#Z/1 -/3"},
      {u"A#X / A#Y * 2", "A#X/1 A#Y/1 //3 2/2 */3"},
      {u"A#X - A#Y * 2 - A#Z", "A#X/1 A#Y/1 2/2 */3 -/3 A#Z/1 -/3"},
      {u"A#X * (A#Y - A#Z) / 2", "A#X/1 A#Y/1 A#Z/1 -/3 */3 2/2 //3"},
      {u"-(A#X + 3)", "A#X/1 3/2 +/3 -1/2 */3"},
      {u"-5 * A#X", "-5/2 A#X/1 */3"},
      {u"A#X * -5", "A#X/1 -5/2 */3"},
      {u"-A#X", "A#X/1 -1/2 */3"},
      {u"2 * -A#X", "2/2 A#X/1 -1/2 */3 */3"},
      {u"A#X - -5", "A#X/1 -5/2 -/3"},
      {u"QX.Entity.NumBase(E#X) * 2", "QX.Entity.NumBase(E#X)/4 2/2 */3"},
      {u"qx.period.number()", "qx.period.number()/4"},
      {u"Cell(1,2) + 1", "Cell(1,2)/4 1/2 +/3"},
      {u"string(A) - cOl(3)", "string(A)/4 cOl(3)/4 -/3"},
      {u"(A#X + 1", "A#X/1 1/2 +/3"},
      {u"((A#X))", "A#X/1"},
      {u"A#X +", "A#X/1 +/3"},  // operand counts are the engine's to check
      {u"\tA#X\t*\t2 \n", "A#X/1 2/2 */3"},
      {u"2.5e3 * A#X", "2.5e3/2 A#X/1 */3"},
      {u"Y#PRIOR-1.A#Sales * 2", "Y#PRIOR-1.A#Sales/1 2/2 */3"},
      {u"Y#CUR-1.P#NEXT+2.A#Sales-5", "Y#CUR-1.P#NEXT+2.A#Sales/1 5/2 -/3"},
      {u"y#first+3.a#x", "y#first+3.a#x/1"},
      {u"A#Sales-5", "A#Sales/1 5/2 -/3"},
      {u"Y#LAST+A#X", "Y#LAST/1 A#X/1 +/3"},  // an offset needs a digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.expression));
    ParseOutcome out = Parse(c.expression);
    EXPECT_HR(S_OK, out.hr);
    EXPECT_EQ(out.tokens, c.tokens);
    // An unread remainder together with S_OK would mean that part of a formula was silently
    // ignored.
    EXPECT_TRUE(out.rest.empty()) << "the expression is consumed";
  }
}

// Refusals cover texts without an operand, a binary operator where an operand is due, unknown
// characters and surplus closing parentheses. "1,5" fails because the number ends at the comma
// under a decimal point and a comma is no operator. A missing ")" or a missing last operand is
// accepted, as the table of PostfixOutput shows.
TEST(TokenizerTest, RefusedExpressions) {
  const char16_t* const cases[] = {
      u"",          u"   \t ", u"()",        u"* A#X",     u"+A#X",
      u"A#X * * 2", u"2 % A#X", u"A#X * 2 $", u"1,5 * A#X",
      u"A#X) * 2",  // an unmatched ")" must not drop the rest of the expression
      u"(A#X)) + 1",
  };
  for (const char16_t* c : cases) {
    SCOPED_TRACE(U8(c));
    EXPECT_HR(E_FAIL, Parse(c).hr);
  }
}

// Both bounds are tested on their two sides: 4095 characters pass and 4096 fail, 63 open
// parentheses pass and 64 fail.
TEST(TokenizerTest, LengthAndNestingBounds) {
  // Three characters of member and 4092 blanks make 4095, so blanks count towards the length
  // although they yield no token.
  std::u16string text = u"A#X" + std::u16string(4092, u' ');
  ASSERT_EQ(text.size(), 4095u);
  EXPECT_EQ(Parse(text).tokens, "A#X/1");
  EXPECT_HR(E_FAIL, Parse(text + u" ").hr);

  auto nested = [](size_t depth) {
    return std::u16string(depth, u'(') + u"A#X" + std::u16string(depth, u')');
  };
  EXPECT_EQ(Parse(nested(63)).tokens, "A#X/1");
  EXPECT_HR(E_FAIL, Parse(nested(64)).hr);
  // At 2001 characters this text is well within the length bound, and unclosed parentheses alone
  // are no reason to refuse, so the failure can come only from the nesting bound.
  EXPECT_HR(E_FAIL, Parse(std::u16string(2000, u'(') + u"1").hr) << "deep nesting is refused, not recursed into";
}

// Finding no token is not an error: the readers answer S_OK and clear the found flag. E_FAIL is
// kept for a token that does not fit and for a null text.
TEST(TokenizerTest, TokenReaders) {
  struct Case {
    bool function;
    const char16_t* text;
    const char16_t* token;  // null: not found
  };
  // A member token runs on over "-1" or "+2" after a relative period or year, but ends at the
  // minus of "A#Sales-5". Blanks behind it stay in the token, as in "Y#Prior-12 ". A function
  // needs its opening parenthesis, so "Rows" is none, while "Row(3" is taken up to the end of the
  // text.
  const Case cases[] = {
      {false, u"Y#CUR-1.P#NEXT+2.A#Sales-5", u"Y#CUR-1.P#NEXT+2.A#Sales"},
      {false, u"A#Sales-5", u"A#Sales"},
      {false, u"Sales", u"Sales"},  // only the first letter is examined
      {false, u"C1#X)", u"C1#X"},
      {false, u"Y#Prior-12 ", u"Y#Prior-12 "},
      {false, u"#A", nullptr},
      {false, u"1#A", nullptr},
      {true, u"QX.Entity.NumBase(E#X) * 2", u"QX.Entity.NumBase(E#X)"},
      {true, u"qx.Foo(A#X-1)", u"qx.Foo(A#X"},  // the first operator ends a QX. call
      {true, u"cElL(1,2)+1", u"cElL(1,2)"},
      {true, u"Row(3", u"Row(3"},
      {true, u"Rows", nullptr},
      {true, u"QX", nullptr},
      {true, u"A#X", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    OLECHAR token[64] = {};
    // Starting from 2 makes the not-found rows fail if a reader leaves the flag untouched.
    BYTE found = 2;
    HRESULT hr = c.function ? QxReadFunctionToken(c.text, token, 64, &found) : QxReadMemberToken(c.text, token, 64, &found);
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ(found != 0, c.token != nullptr);
    // The buffer is compared only for a found token; nothing is laid down about its content
    // otherwise.
    if (c.token) {
      EXPECT_EQ(U8(token), U8(c.token));
    }
  }
  // Seven places hold six characters and the closing zero: "A#Sale" fits, "A#Sales" needs eight.
  OLECHAR small[7] = {};
  BYTE found = 0;
  EXPECT_HR(E_FAIL, QxReadMemberToken(u"A#Sales", small, 7, &found)) << "a token must fit with its zero";
  EXPECT_HR(S_OK, QxReadMemberToken(u"A#Sale", small, 7, &found));
  EXPECT_HR(E_FAIL, QxReadFunctionToken(nullptr, small, 7, &found));
}

// Mid takes a start and an end position, not a count: Mid(0, 3) is "Str" and Mid(5, 5) is an empty
// range. An empty range and a start beyond the text both give a null view.
TEST(TokenizerTest, StringView) {
  const CQxStringView text(u"String(x)");
  EXPECT_EQ(text.GetLength(), 9u);
  EXPECT_TRUE(CQxStringView(nullptr).IsNull());
  EXPECT_FALSE(CQxStringView(nullptr, true).IsNull()) << "a static empty text when asked for";
  EXPECT_EQ(CQxStringView(nullptr, true).GetLength(), 0u);
  const CQxStringView mid = text.Mid(7, 100);
  // The part points into the same characters, so it is valid only as long as the text it was cut
  // from.
  EXPECT_EQ(mid.Data(), text.Data() + 7);
  EXPECT_EQ(mid.GetLength(), 2u) << "the end is clamped";
  EXPECT_TRUE(text.Mid(5, 5).IsNull());
  EXPECT_TRUE(text.Mid(20, 30).IsNull());
  using Match = CQxStringView::Match;
  // The answer has three values, because a comparison that could not be made must not be mistaken
  // for No. A text shorter than the prefix is a plain No, and a hyphen in the prefix counts as a
  // difference.
  EXPECT_EQ(text.StartsWithNoCase(CQxStringView(u"STRING(")), Match::Yes);
  EXPECT_EQ(text.StartsWithNoCase(text), Match::Yes) << "the same text";
  EXPECT_EQ(text.Mid(0, 3).StartsWithNoCase(CQxStringView(u"String(")), Match::No);
  EXPECT_EQ(text.StartsWithNoCase(CQxStringView(u"Str-ing(")), Match::No);
}

// The system language, restored after each test.
class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Pending allocation faults are cleared here as well, in case a test ended before its own
    // clean-up.
    QxTestClearNewFaults();
    QxTestSetSystemDefaultLangID(0x0409);
  }
};

// A comparison with the calls' prefixes that fails fails the read: read as
// "no call", "Cell(1)" would pass for a custom member.
TEST_F(LanguageTest, AFailedComparisonFailsTheRead) {
  QxTestSetSystemDefaultLangID(0x1234);  // a language the collation service does not know
  EXPECT_EQ(CQxStringView(u"Cell(1)").StartsWithNoCase(CQxStringView(u"Cell(")), CQxStringView::Match::Failed);
  // The count is taken before the two failing reads, so that its staying the same tells an unknown
  // language from a lack of memory; the result code is E_FAIL in both cases.
  const unsigned long lacks = QxCaughtLacksOfMemory();
  EXPECT_HR(E_FAIL, Parse(u"Cell(1) + 1").hr);
  OLECHAR token[64] = {};
  BYTE found = 2;
  EXPECT_HR(E_FAIL, QxReadFunctionToken(u"Cell(1)", token, 64, &found));
  EXPECT_EQ(QxCaughtLacksOfMemory(), lacks) << "no lack of memory";

  // For want of memory (a language's first comparison keeps its collator,
  // so each arm takes a language not met before) the failure counts as a lack.
  const LANGID fresh[] = {0x0426, 0x0427, 0x0425, 0x041A, 0x0424, 0x041B, 0x0405, 0x040E};
  size_t arms = 0;
  // Each pass lets one more allocation succeed before the failure, so every allocation of a first
  // comparison fails once. The loop ends with the first pass in which the read completes before
  // the fault is reached.
  for (; arms < std::size(fresh); ++arms) {
    SCOPED_TRACE("operator new failing at call " + std::to_string(arms));
    QxTestSetSystemDefaultLangID(fresh[arms]);
    const unsigned long before = QxCaughtLacksOfMemory();
    QxTestFailNewAfter(arms);
    const HRESULT hr = QxReadFunctionToken(u"Cell(1)", token, 64, &found);
    // The fault is read and cleared before any expectation, since the test's own strings and
    // messages allocate too and would otherwise meet it.
    const bool fired = QxTestNewFailureFired();
    QxTestClearNewFaults();
    if (!fired) {
      EXPECT_HR(S_OK, hr);
      EXPECT_EQ(U8(token), "Cell(1)");
      break;
    }
    EXPECT_HR(E_FAIL, hr);
    // Exactly one more: a single failure must not be counted again on its way up through the
    // callers.
    EXPECT_EQ(QxCaughtLacksOfMemory(), before + 1);
  }
  // Together these bounds prove that at least one allocation was made to fail and that the loop
  // ended by a completed read, not by running out of languages.
  ASSERT_GT(arms, 0u) << "the comparison allocated nothing";
  ASSERT_LT(arms, std::size(fresh));
  // The first language failed in the first pass. Had a broken collator been kept for it, this read
  // would fail as well.
  QxTestSetSystemDefaultLangID(fresh[0]);
  EXPECT_HR(S_OK, QxReadFunctionToken(u"Cell(1)", token, 64, &found)) << "a failed first comparison is not kept";
  EXPECT_EQ(U8(token), "Cell(1)");
}

// The statement is both input and output: the destination is cut off at the first "=" and the
// statement keeps the expression, in which a further "=" stays. Blanks around the destination and
// before the expression go, blanks at the end stay. Without "=" the statement is left as it was.
TEST(TokenizerTest, SplitAssignment) {
  struct Case {
    const char16_t* statement;
    HRESULT hr;
    const char16_t* destination;
    const char16_t* expression;
  };
  const Case cases[] = {
      {u" A#X = 2 * A#Y", S_OK, u"A#X", u"2 * A#Y"},
      {u"A#X=B#Y=C ", S_OK, u"A#X", u"B#Y=C "},
      {u"=A#Y", S_OK, u"", u"A#Y"},
      {u"A#X 2", E_FAIL, u"", u"A#X 2"},
      {u"", E_FAIL, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.statement));
    CWideString statement(c.statement), destination;
    EXPECT_HR(c.hr, QxSplitAssignment(statement, destination));
    EXPECT_EQ(U8(destination.Str()), U8(c.destination));
    EXPECT_EQ(U8(statement.Str()), U8(c.expression));
  }
  // The four characters of "A#X=" and 4091 digits make 4095, the longest statement accepted; one
  // more is refused.
  CWideString longest(std::u16string(u"A#X=") + std::u16string(4091, u'1')), destination;
  EXPECT_HR(S_OK, QxSplitAssignment(longest, destination));
  CWideString tooLong(std::u16string(u"A#X=") + std::u16string(4092, u'1'));
  EXPECT_HR(E_FAIL, QxSplitAssignment(tooLong, destination));
}

TEST(TokenizerTest, SplitPOV) {
  // Expected outputs in POV order, "|" between them.
  struct Case {
    const char16_t* pov;
    HRESULT hr;
    const char* members;
  };
  const Case cases[] = {
      {u"S#Actual.Y#2007.P#Jan.E#Group.Germany.A#Sales.C1#Product.X", S_OK,
       "Actual|2007|Jan||Germany|Group||Sales||Product.X|||"},
      {u"  E#Germany.v#<Entity Currency> ", S_OK, "||||Germany||<Entity Currency>||||||"},
      {u"a#Sales.i#ICP1.w#YTD.c2#P.c3#Q.x4#R", S_OK, "|||YTD||||Sales|ICP1||P|Q|R"},
      {u"A# Sales .A#Cost", S_OK, "|||||||Cost|||||"},  // a later item replaces an earlier one
      {u"A#.C1#X", S_OK, "|||||||||X|||"},
      {u"A#X.Y.Z.C1#W", S_OK, "|||||||X.Y||W|||"},  // text up to the next item is skipped
      {u"E# Group . Germany", S_OK, "|||| Germany|Group |||||||"},
      {u"#A", E_FAIL, ""},
      {u"Actual", E_FAIL, ""},
      {u"A#Sales.Q#X", E_FAIL, ""},
      {u"A#Sales#X", E_FAIL, ""},
      {u" \t", E_FAIL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.pov));
    CWideString pov(c.pov), m[13];
    HRESULT hr = QxSplitPOV(pov, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12]);
    EXPECT_HR(c.hr, hr);
    // After a refusal the outputs are not compared, so callers should not rely on them.
    if (FAILED(hr)) continue;
    std::string joined;
    for (int i = 0; i < 13; ++i) joined += (i ? "|" : "") + U8(m[i].Str());
    EXPECT_EQ(joined, c.members);
  }
  CWideString m[13];
  // Two characters of prefix and 4093 of name reach the bound of 4095.
  CWideString longest(u"A#" + std::u16string(4093, u'x'));
  EXPECT_HR(S_OK, QxSplitPOV(longest, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12]));
  CWideString tooLong(u"A#" + std::u16string(4094, u'x'));
  EXPECT_HR(E_FAIL, QxSplitPOV(tooLong, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12]));
}

// The number comes out without its thousands separators but with the decimal sign of the format,
// while consumed counts the characters read. "1.000,25" gives "1000,25", seven characters, with
// eight consumed. An exponent without digits is not taken: "1e+" is 1 with one character consumed.
TEST_F(NumberFormatTest, ScanNumberUnderEachFormat) {
  struct Case {
    const char* point;
    const char* separator;
    const char16_t* text;
    BYTE signAllowed;
    const char16_t* number;  // null: not a number
    UINT consumed;           // characters of the text the number took up
  };
  const Case cases[] = {
      {".", "", u"2.5e3", TRUE, u"2.5e3", 5},
      {".", "", u"1,5", TRUE, u"1", 1},
      {".", "", u".5*2", TRUE, u".5", 2},
      {".", "", u"-5", TRUE, u"-5", 2},
      {".", "", u"-5", FALSE, nullptr, 0},
      {".", "", u"+.5", TRUE, u"+.5", 3},
      {".", "", u"-A", TRUE, nullptr, 0},
      {".", "", u".", TRUE, nullptr, 0},
      {".", "", u"0x1A", TRUE, u"0", 1},  // no hexadecimal
      {".", "", u"1e+", TRUE, u"1", 1},
      {".", "", u"1e-2x", TRUE, u"1e-2", 4},
      {".", ",", u"1,000.5", TRUE, u"1000.5", 7},
      {".", ",", u"1,000,000 ", TRUE, u"1000000", 9},
      {",", ".", u"1.5", TRUE, u"15", 3},  // the point is a separator there
      {",", ".", u"1,5", TRUE, u"1,5", 3},
      {",", ".", u"1.000,25", TRUE, u"1000,25", 8},
      {",", ".", u",5", TRUE, u",5", 2},
      {",", ".", u"-,5", TRUE, u"-,5", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + c.separator + " " + U8(c.text));
    QxTestSetNumberFormat(c.point, c.separator);
    OLECHAR number[32] = {};
    BYTE isNumber = 2;
    // Neither 99 nor the 2 above is an expected answer, so a row without a number passes only if
    // both outputs are set to zero.
    UINT consumed = 99;
    EXPECT_HR(S_OK, QxScanNumber(c.text, number, 32, &isNumber, c.signAllowed, &consumed));
    EXPECT_EQ(isNumber != 0, c.number != nullptr);
    EXPECT_EQ(consumed, c.consumed);
    if (c.number) {
      EXPECT_EQ(U8(number), U8(c.number));
    }
  }
  QxTestSetNumberFormat(".", "");
  // Five places take four digits and the closing zero. These calls also leave out the last
  // argument, as a caller may who does not need the consumed length.
  OLECHAR number[5] = {};
  BYTE isNumber = 0;
  EXPECT_HR(E_FAIL, QxScanNumber(u"12345", number, 5, &isNumber, TRUE)) << "the caller's buffer bounds the number";
  EXPECT_HR(S_OK, QxScanNumber(u"1234", number, 5, &isNumber, TRUE));
  EXPECT_EQ(U8(number), "1234");
}

TEST_F(NumberFormatTest, ExpressionsUnderEachFormat) {
  QxTestSetNumberFormat(",", ".");
  EXPECT_EQ(Parse(u"A#X * 1,5").tokens, "A#X/1 1,5/2 */3");
  // The token "1000,5" has six characters but took up seven. A parser that moved on by the token's
  // length would read the "5" a second time.
  EXPECT_EQ(Parse(u"1.000,5 + A#X").tokens, "1000,5/2 A#X/1 +/3") << "the position skips the separators";
  QxTestSetNumberFormat(".", ",");
  EXPECT_EQ(Parse(u"2 * 1,000.5").tokens, "2/2 1000.5/2 */3");
  // The comma is the thousands separator here, yet between a call's arguments it is kept, because
  // the call is copied as text and not scanned for numbers.
  EXPECT_EQ(Parse(u"Cell(1,2) * 3").tokens, "Cell(1,2)/4 3/2 */3");
}

}  // namespace
