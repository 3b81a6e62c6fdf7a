// QxTokenizer.cpp - assignment splitter, expression parser, POV splitter,
// number scanner and token readers.
//
// The parser reads the text once from left to right through a position; one
// call of ParseLevel handles one level of parentheses with its own operator
// stack and recurses for a "(", with the nesting bounded so that hostile
// text cannot exhaust the stack. Character classes come from one table.
#include "QxTokenizer.h"

#include <new>
#include <string>

#include "QMRException.h"
#include "QxStringUtils.h"
#include "QxStringView.h"
#include "QxvMemberIDs.h"

namespace {

// ---- character classes ------------------------------------------------------

enum : BYTE {
  kBlank = 0x01,      // space, line feed, tab
  kOperator = 0x02,   // + - * /
  kTokenEnd = 0x04,   // ends a member or QX. token: + - * / ) and line feed
  kDigit = 0x08,      // 0 to 9
  kDimension = 0x10,  // the letters that start a member token
};

struct CharClassTable {
  BYTE bits[128] = {};
  constexpr CharClassTable() {
    bits[int{' '}] = bits[int{'\t'}] = kBlank;
    bits[int{'\n'}] = kBlank | kTokenEnd;
    for (char c : {'+', '-', '*', '/'}) bits[static_cast<int>(c)] = kOperator | kTokenEnd;
    bits[int{')'}] = kTokenEnd;
    for (int c = '0'; c <= '9'; ++c) bits[c] = kDigit;
    for (char c : {'S', 's', 'Y', 'y', 'P', 'p', 'W', 'w', 'E', 'e', 'V', 'v', 'A', 'a', 'I', 'i', 'C', 'c'})
      bits[static_cast<int>(c)] = kDimension;
  }
};
constexpr CharClassTable kCharClasses;

inline bool Is(OLECHAR c, BYTE cls) { return c < 128 && (kCharClasses.bits[c] & cls) != 0; }

const OLECHAR* const kBlanks = u" \n\t";

// ORDER: QxvTokenKind in QxTokenizer.h.
const char* const kTokenKindNames[] = {"?", "POV", "NUMBER", "OPERATOR", "FUNCTION", "RESULT"};

// ---- number format ----------------------------------------------------------

struct NumberFormat {
  OLECHAR point[16];
  OLECHAR separator[16];
};

// The current decimal point and thousands separator as 16-bit text; false when missing.
bool LoadNumberFormat(NumberFormat& f) {
  QxNumberFormat runtime = QxGetNumberFormat();
  if (!runtime.decimal_point || !runtime.thousands_sep) return false;
  return QxAnsiToWide(f.point, runtime.decimal_point, 16, CP_ACP) &&
         QxAnsiToWide(f.separator, runtime.thousands_sep, 16, CP_ACP);
}

bool ContainsChar(const OLECHAR* set, OLECHAR c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// The number at text, if text starts one: its text with separators removed
// and "." read as the decimal point. Nothing else of the text is examined.
bool ScanNumberText(const OLECHAR* text, const NumberFormat& f, bool signAllowed, std::u16string& number) {
  const OLECHAR first = text[0];
  const OLECHAR point = f.point[0];
  const auto startsDigits = [&](OLECHAR c) { return Is(c, kDigit) || (point && c == point); };
  const bool starts = startsDigits(first) || first == u'.' ||
                      (signAllowed && (first == u'+' || first == u'-') && startsDigits(text[1]));
  if (!starts) return false;

  // The copy need only reach the first character that no number can hold.
  const OLECHAR separator = f.separator[0];
  std::u16string copy;
  for (const OLECHAR* p = text; *p; ++p) {
    const OLECHAR c = *p;
    if (separator && c == separator) continue;
    if (c == u'.') {
      copy += f.point;
      continue;
    }
    if (!Is(c, kDigit) && c != u'+' && c != u'-' && c != u'e' && c != u'E' && !ContainsChar(f.point, c)) break;
    copy += c;
  }
  const OLECHAR* end = nullptr;
  QxWideToDouble(copy.c_str(), f.point, &end);
  const size_t n = static_cast<size_t>(end - copy.c_str());
  if (n == 0) return false;
  number.assign(copy, 0, n);
  return true;
}

// The characters of text that a number ScanNumberText found there took up:
// its text lacks the separators it was read across.
size_t ScannedLength(std::u16string_view text, size_t numberChars, OLECHAR separator) {
  size_t counted = 0, pos = 0;
  for (; counted < numberChars && pos < text.size(); ++pos)
    if (!(separator && text[pos] == separator)) ++counted;
  return pos;
}

// ---- token readers ------------------------------------------------------------

// A comparison that fails ends the read: a lack of memory as one (which the
// entry points count, so that a caller tells it from a refused text), any
// other failure as a refusal. Never as a text that holds no call.
[[noreturn]] void ThrowComparisonFailure() {
  if (QxLocaleCompareFailure() == E_OUTOFMEMORY) throw std::bad_alloc();
  throw LONG(E_FAIL);
}

// Characters of the embedded call at p, 0 when there is none.
UINT FunctionTokenLength(const OLECHAR* p) {
  UINT n = 0;
  if (CompareNoCaseN(p, u"QX.", 3) == 0) {
    while (p[n] && !Is(p[n], kTokenEnd)) ++n;
    if (p[n] == u')') ++n;
    return n;
  }
  // No other ASCII letter than these can equal the prefixes' first letters,
  // whatever the language; the system comparison is asked only past this.
  const OLECHAR c = p[0];
  if (c < 128 && c != u'R' && c != u'r' && c != u'C' && c != u'c' && c != u'S' && c != u's') return 0;
  UINT available = 0;
  while (available < 7 && p[available]) ++available;
  const CQxStringView view = CQxStringView::FromRange(p, available);
  static const CQxStringView kCalls[] = {CQxStringView(u"Row("), CQxStringView(u"Col("), CQxStringView(u"Cell("),
                                         CQxStringView(u"String(")};
  bool found = false;
  for (const CQxStringView& call : kCalls) {
    const CQxStringView::Match match = view.StartsWithNoCase(call);
    if (match == CQxStringView::Match::Failed) ThrowComparisonFailure();
    if ((found = match == CQxStringView::Match::Yes)) break;
  }
  if (!found) return 0;
  while (p[n] && p[n] != u')') ++n;
  if (p[n] == u')') ++n;
  return n;
}

bool UpperEquals(const OLECHAR* p, const char* upper, UINT n) {
  for (UINT i = 0; i < n; ++i) {
    if (QxAsciiUpper(p[i]) != static_cast<OLECHAR>(upper[i])) return false;
  }
  return true;
}

// Whether the characters from segment up to sign (excluded) end in "#" and a
// relative keyword, ASCII case ignored. Within a member token a segment holds
// no other sign than the one it starts with, so this is where "#", the keyword
// and this sign can stand together.
bool EndsWithRelativeKeyword(const OLECHAR* segment, const OLECHAR* sign) {
  static const struct {
    const char* text;
    UINT n;
  } kKeywords[] = {{"FIRST", 5}, {"LAST", 4}, {"CUR", 3}, {"PRIOR", 5}, {"NEXT", 4}};
  for (const auto& k : kKeywords) {
    if (sign - segment < static_cast<ptrdiff_t>(k.n + 1)) continue;
    const OLECHAR* hash = sign - k.n - 1;
    if (*hash == u'#' && UpperEquals(hash + 1, k.text, k.n)) return true;
  }
  return false;
}

// Characters of the member token at p, 0 when there is none.
UINT MemberTokenLength(const OLECHAR* p) {
  if (!Is(p[0], kDimension)) return 0;
  const OLECHAR* segment = p;
  UINT n = 1;
  for (; p[n]; ++n) {
    const OLECHAR c = p[n];
    if (!Is(c, kTokenEnd)) continue;
    if ((c == u'+' || c == u'-') && Is(p[n + 1], kDigit) && EndsWithRelativeKeyword(segment, p + n)) {
      segment = p + n;  // a relative offset: the token goes on
      continue;
    }
    break;
  }
  return n;
}

HRESULT CopyToken(const OLECHAR* from, UINT n, OLECHAR* token, UINT tokenChars, BYTE* found) {
  if (n == 0) return S_OK;
  if (n >= tokenChars) return E_FAIL;
  for (UINT i = 0; i < n; ++i) token[i] = from[i];
  token[n] = 0;
  *found = TRUE;
  return S_OK;
}

// The two token readers: the token that length measures at the position.
HRESULT ReadToken(UINT (*length)(const OLECHAR*), const OLECHAR* position, OLECHAR* token, UINT tokenChars,
                  BYTE* found) noexcept {
  try {
    if (!position || !token || !found) return E_FAIL;
    *found = FALSE;
    return CopyToken(position, length(position), token, tokenChars, found);
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
}

// ---- expression parser --------------------------------------------------------

class ExpressionParser {
 public:
  ExpressionParser(std::u16string text, const NumberFormat& format, CStringArray& texts, CByteArray& kinds)
      : m_text(std::move(text)), m_format(format), m_texts(texts), m_kinds(kinds) {
    SkipBlanks();
  }

  // One level: up to the end of the text or its ")". false on a refused text.
  bool ParseLevel(CStringArray& stack, bool signAllowed, bool negate, UINT depth) {
    bool endedAtClose = false;
    for (;;) {
      if (m_pos >= m_text.size()) break;
      const OLECHAR c = m_text[m_pos];
      if (c == u')') {
        endedAtClose = true;
        break;
      }
      if (ReadOperand(signAllowed)) {
        signAllowed = false;
        AppendPendingNegation(negate);
        continue;
      }
      if (c == u'(') {
        if (depth + 1 >= kQxMaxExpressionDepth) return false;
        ++m_pos;
        SkipBlanks();
        CStringArray inner;
        if (!ParseLevel(inner, true, false, depth + 1)) return false;
        signAllowed = false;
        AppendPendingNegation(negate);
        continue;
      }
      if (!Is(c, kOperator)) return false;
      if (signAllowed) {
        if (c != u'-' || negate) return false;
        negate = true;
      } else {
        while (!stack.empty() && (IsMultiplicative(stack.back()) || c == u'+' || c == u'-')) {
          Append(stack.back(), QXV_TOKEN_OPERATOR);
          stack.pop_back();
        }
        stack.emplace_back(CWideString(std::u16string(1, c)));
      }
      ++m_pos;
      SkipBlanks();
      signAllowed = !signAllowed;
    }
    while (!stack.empty()) {
      Append(stack.back(), QXV_TOKEN_OPERATOR);
      stack.pop_back();
    }
    if (endedAtClose) {
      // A ")" without its "(" would silently drop the rest of the expression.
      if (depth == 0) return false;
      ++m_pos;
      SkipBlanks();
    }
    AppendPendingNegation(negate);
    return true;
  }

  // What was not read.
  std::u16string Rest() const { return m_text.substr(m_pos < m_text.size() ? m_pos : m_text.size()); }

 private:
  static bool IsMultiplicative(const CWideString& op) {
    return op.GetLength() == 1 && (op.GetAt(0) == u'*' || op.GetAt(0) == u'/');
  }

  void SkipBlanks() {
    while (m_pos < m_text.size() && Is(m_text[m_pos], kBlank)) ++m_pos;
  }

  void Append(CWideString text, BYTE kind) {
    m_texts.push_back(std::move(text));
    m_kinds.push_back(kind);
  }

  void AppendPendingNegation(bool& negate) {
    if (!negate) return;
    Append(CWideString(u"-1"), QXV_TOKEN_NUMBER);
    Append(CWideString(u"*"), QXV_TOKEN_OPERATOR);
    negate = false;
  }

  // A function token, a number or a member token at the position, in this
  // order; appended trimmed, the position moved past it and its blanks.
  bool ReadOperand(bool signAllowed) {
    const OLECHAR* p = m_text.c_str() + m_pos;
    if (UINT n = FunctionTokenLength(p)) return TakeToken(n, QXV_TOKEN_FUNCTION);
    std::u16string number;
    if (ScanNumberText(p, m_format, signAllowed, number)) {
      m_pos += ScannedLength(std::u16string_view(m_text).substr(m_pos), number.size(), m_format.separator[0]);
      Append(CWideString(std::move(number)), QXV_TOKEN_NUMBER);
      SkipBlanks();
      return true;
    }
    if (UINT n = MemberTokenLength(p)) return TakeToken(n, QXV_TOKEN_POV);
    return false;
  }

  bool TakeToken(UINT n, BYTE kind) {
    CWideString token(std::u16string_view(m_text).substr(m_pos, n));
    QxTrimBlanks(token);
    Append(std::move(token), kind);
    m_pos += n;
    SkipBlanks();
    return true;
  }

  std::u16string m_text;
  size_t m_pos = 0;
  const NumberFormat& m_format;
  CStringArray& m_texts;
  CByteArray& m_kinds;
};

}  // namespace

const char* QxTokenKindName(BYTE kind) noexcept {
  return kTokenKindNames[kind >= QXV_TOKEN_RESULT ? static_cast<BYTE>(QXV_TOKEN_RESULT) : kind];
}

void QxTrimBlanks(CWideString& text) noexcept {
  text.TrimRight();
  text.TrimLeft(kBlanks);
}

HRESULT QxSplitAssignment(CWideString& statement, CWideString& destination) noexcept {
  try {
    const UINT len = statement.GetLength();
    if (len == 0 || len >= kQxMaxTokenizerText) return E_FAIL;
    const UINT equals = statement.Find(u'=');
    if (equals == CWideString::npos) return E_FAIL;
    CWideString left = statement.Left(equals);
    QxTrimBlanks(left);
    CWideString right = statement.Mid(equals + 1);
    right.TrimLeft(kBlanks);
    destination = std::move(left);
    statement = std::move(right);
    return S_OK;
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
}

HRESULT QxParseExpression(CWideString& expression, CStringArray& tokenTexts, CByteArray& tokenKinds,
                          CStringArray* operatorStack, BYTE signAllowed, BYTE negate) noexcept {
  try {
    if (expression.GetLength() >= kQxMaxTokenizerText) return E_FAIL;
    NumberFormat format;
    if (!LoadNumberFormat(format)) return E_FAIL;
    std::u16string text;
    text.reserve(expression.GetLength());
    for (OLECHAR c : expression.Str())
      if (c != u'\t') text += c;
    ExpressionParser parser(std::move(text), format, tokenTexts, tokenKinds);
    CStringArray ownStack;
    const size_t before = tokenTexts.size();
    bool ok = parser.ParseLevel(operatorStack ? *operatorStack : ownStack, signAllowed != 0, negate != 0, 0);
    // Nothing to evaluate (an empty or blank text, "()") is refused here, not by the engine.
    if (tokenTexts.size() == before) ok = false;
    expression = CWideString(parser.Rest());
    return ok ? S_OK : E_FAIL;
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
}

HRESULT QxSplitPOV(CWideString& pov, CWideString& scenario, CWideString& year, CWideString& period,
                   CWideString& view, CWideString& entity, CWideString& parent, CWideString& value,
                   CWideString& account, CWideString& icp, CWideString& custom1, CWideString& custom2,
                   CWideString& custom3, CWideString& custom4) noexcept {
  try {
    CWideString* const outputs[] = {&scenario, &year,    &period,  &view,    &entity,  &parent, &value,
                                    &account,  &icp,     &custom1, &custom2, &custom3, &custom4};
    QxTrimBlanks(pov);
    QxPOVItemViews items;
    const HRESULT hr = QxSplitPOVViews(pov.Str(), items);
    for (size_t i = 0; i < items.size(); ++i) *outputs[i] = CWideString(items[i]);
    return hr;
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
}

namespace {
// The first c at or after from, or npos: a plain loop, quicker than the
// standard string's search over 16-bit characters.
size_t NextOf(std::u16string_view t, char16_t c, size_t from) noexcept {
  const char16_t* p = t.data();
  for (size_t i = from, n = t.size(); i < n; ++i)
    if (p[i] == c) return i;
  return std::u16string_view::npos;
}
// One of kBlanks.
bool IsBlankChar(char16_t c) noexcept { return c == u' ' || c == u'\n' || c == u'\t'; }
}  // namespace

HRESULT QxSplitPOVViews(std::u16string_view pov, QxPOVItemViews& items) noexcept {
  items.fill({});
  const size_t first = pov.find_first_not_of(kBlanks);
  if (first == std::u16string_view::npos) return E_FAIL;
  const std::u16string_view t = pov.substr(first, pov.find_last_not_of(kBlanks) - first + 1);
  if (t.size() >= kQxMaxTokenizerText) return E_FAIL;
  size_t hash = NextOf(t, u'#', 0);
  if (hash == std::u16string_view::npos || hash == 0) return E_FAIL;

  const char16_t* const text = t.data();
  const size_t size = t.size();
  while (hash != std::u16string_view::npos) {
    // One pass to the next item's "#", noting the first two dots before it.
    size_t next = std::u16string_view::npos, dot = next, second = next;
    for (size_t i = hash + 1; i < size; ++i) {
      const char16_t c = text[i];
      if (c == u'#') {
        next = i;
        break;
      }
      if (c != u'.') continue;
      if (dot == std::u16string_view::npos)
        dot = i;
      else if (second == std::u16string_view::npos)
        second = i;
    }
    size_t end = size;
    if (next != std::u16string_view::npos) {
      // A value ends at its first ".", or at its second when that comes
      // before the next item, so a value may hold one dot ("Group.Germany").
      // With no dot before the next item, the first dot after it ends the value.
      if (dot == std::u16string_view::npos) dot = NextOf(t, u'.', next + 1);
      if (dot == std::u16string_view::npos) return E_FAIL;
      end = second != std::u16string_view::npos ? second : dot;
    }
    size_t from = hash + 1, to = end;
    while (from < to && IsBlankChar(text[from])) ++from;
    while (to > from && IsBlankChar(text[to - 1])) --to;
    const std::u16string_view item = t.substr(from, to - from);
    int target = -1;
    switch (t[hash - 1]) {
      case u'S': case u's': target = kS; break;
      case u'Y': case u'y': target = kY; break;
      case u'P': case u'p': target = kP; break;
      case u'W': case u'w': target = kW; break;
      case u'V': case u'v': target = kV; break;
      case u'A': case u'a': target = kA; break;
      case u'I': case u'i': target = kI; break;
      case u'1': target = kC1; break;
      case u'2': target = kC1 + 1; break;
      case u'3': target = kC1 + 2; break;
      case u'4': target = kC1 + 3; break;
      case u'E': case u'e': {
        const size_t dot = NextOf(item, u'.', 0);
        if (dot == std::u16string_view::npos) {
          items[kPar] = {};
          items[kE] = item;
        } else {
          items[kPar] = item.substr(0, dot);
          items[kE] = item.substr(dot + 1);
        }
        break;
      }
      default:
        return E_FAIL;
    }
    if (target >= 0) items[static_cast<size_t>(target)] = item;
    hash = next;
  }
  return S_OK;
}

HRESULT QxScanNumber(const OLECHAR* text, OLECHAR* numberText, UINT numberChars, BYTE* isNumber, BYTE signAllowed,
                     UINT* consumedChars) noexcept {
  try {
    if (!text || !numberText || !isNumber) return E_FAIL;
    *isNumber = FALSE;
    if (consumedChars) *consumedChars = 0;
    NumberFormat format;
    if (!LoadNumberFormat(format)) return E_FAIL;
    std::u16string number;
    if (!ScanNumberText(text, format, signAllowed != 0, number)) return S_OK;
    if (consumedChars)
      *consumedChars = static_cast<UINT>(ScannedLength(text, number.size(), format.separator[0]));
    return CopyToken(number.c_str(), static_cast<UINT>(number.size()), numberText, numberChars, isNumber);
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
}

HRESULT QxReadFunctionToken(const OLECHAR* position, OLECHAR* token, UINT tokenChars, BYTE* found) noexcept {
  return ReadToken(FunctionTokenLength, position, token, tokenChars, found);
}

HRESULT QxReadMemberToken(const OLECHAR* position, OLECHAR* token, UINT tokenChars, BYTE* found) noexcept {
  return ReadToken(MemberTokenLength, position, token, tokenChars, found);
}
