// CQxvDSRulesOMValidateVBScript.cpp - the rule-file check: ValidateVBScript,
// the decoding of the file's bytes, the statement reader and its store, the
// call finder with its argument splitter, the reader of literal arguments and
// the check of one statement.
//
// ValidateVBScript holds the rules object's lock for the whole check,
// including the calls to the system-information component, the dimension
// objects and, for the functions checked by calling, the rules object's own
// script methods (which take the same lock again on this thread). The
// scanner's routines report with no error handler, so each report goes to a
// new error-handler instance; the check of a line reports to the handler
// that InitMembers stored. A routine that receives a failure passes it on
// (flags 0, 0), so the error handler hears of it once per level.
#include "Validation/CQxvDSRulesOMValidateVBScript.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "RulesObject/CQxvDSRulesOM.h"
#include "QxDecimalText.h"
#include "QxRadixLiteral.h"
#include "QxStatementFormer.h"
#include "QxStringUtils.h"

QX_SOURCE_FILE("CQxvDSRulesOMValidateVBScript.cpp");

namespace {

HRESULT RulesBytesToText(const VARIANT& varRules, CWideString& text);
HRESULT ValidateRulesLine(CQxvDSRulesOM& self, const CRulesLineArray& lines, ULONG lIndex, RULES_ARG* args,
                          QxvValidationFlags& flags, CQxvValidationResults& results);

// The scanner's routines report without a handler.
IUnknown* const kNoHandler = nullptr;

constexpr const OLECHAR* kBlanks = u" \n\t";

// The text without its leading, or its leading and trailing, blanks, line feeds and tabs.
std::u16string_view TrimLeftView(std::u16string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  return first == std::u16string_view::npos ? std::u16string_view() : s.substr(first);
}
std::u16string_view TrimView(std::u16string_view s) {
  s = TrimLeftView(s);
  return s.substr(0, s.find_last_not_of(kBlanks) + 1);
}

bool HoldsNul(const CWideString& s) { return s.Str().find(u'\0') != std::u16string::npos; }

// The table's names with their lengths, and for each first character after
// "QX." (ASCII case folded) the rows that start with it, in table order:
// rows of other buckets cannot match, so the first match stays the table's.
struct RuleIndex {
  LONG lengths[kQxvNumRuleFunctions];
  std::vector<LONG> buckets[128];
  RuleIndex() {
    for (LONG r = 0; r < kQxvNumRuleFunctions; ++r) {
      const OLECHAR* name = g_ruleFunctions[r].wszName;
      lengths[r] = static_cast<LONG>(std::char_traits<char16_t>::length(name));
      buckets[QxAsciiUpper(name[3]) & 0x7F].push_back(r);
    }
  }
};
const RuleIndex& Rules() {
  static const RuleIndex* index = new RuleIndex;
  return *index;
}

// The first row whose name stands at start, ignoring ASCII case, followed by
// an opening parenthesis, a blank or a tab; -1 when none does.
LONG MatchRuleFunction(const std::u16string& line, size_t start) {
  if (start + 3 >= line.size() || line[start + 3] >= 128) return -1;
  const RuleIndex& index = Rules();
  for (LONG r : index.buckets[QxAsciiUpper(line[start + 3])]) {
    const size_t n = static_cast<size_t>(index.lengths[r]);
    if (start + n >= line.size()) continue;  // a character must follow the name
    const char16_t next = line[start + n];
    if (next != u'(' && next != u' ' && next != u'\t') continue;
    if (CompareNoCaseN(line.c_str() + start, g_ruleFunctions[r].wszName, static_cast<UINT>(n)) == 0) return r;
  }
  return -1;
}

bool IsRuleByteArray(const VARIANT& v) {
  if (v.vt == VT_EMPTY) return true;
  return v.vt == (VT_ARRAY | VT_UI1) && v.parray && SafeArrayGetDim(v.parray) == 1;
}

// Releases an array's data on every path.
class CDataAccess {
 public:
  explicit CDataAccess(SAFEARRAY* psa) noexcept : m_psa(psa) {}
  ~CDataAccess() {
    if (m_data) SafeArrayUnaccessData(m_psa);
  }
  CDataAccess(const CDataAccess&) = delete;
  CDataAccess& operator=(const CDataAccess&) = delete;
  bool Access() noexcept {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(m_psa, &data))) return false;
    if (!data) {
      SafeArrayUnaccessData(m_psa);
      return false;
    }
    m_data = data;
    return true;
  }
  const BYTE* Bytes() const noexcept { return static_cast<const BYTE*>(m_data); }

 private:
  SAFEARRAY* m_psa;
  void* m_data = nullptr;
};

// 8-bit text of a code page; none of the pages served makes more UTF-16
// characters than it reads bytes.
void DecodeCodePage(UINT codePage, const BYTE* p, size_t n, std::u16string& out, LONG whereLine) {
  out.clear();
  if (n == 0) return;
  if (n > static_cast<size_t>(INT_MAX)) throw CQMRException(QXV_E_VALIDATE_UNEXPECTED, whereLine, 1, 1, kQxSourceFile, u"", u"");
  out.resize(n);
  const int len = MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(p), static_cast<int>(n),
                                      out.data(), static_cast<int>(n));
  if (len <= 0) throw CQMRException(QXV_E_VALIDATE_UNEXPECTED, whereLine, 1, 1, kQxSourceFile, u"", u"");
  out.resize(static_cast<size_t>(len));
}

// UTF-16 from the n bytes at p; an odd last byte pairs with a zero.
void DecodeUtf16(const BYTE* p, size_t n, bool bigEndian, std::u16string& out) {
  const size_t units = (n + 1) / 2;
  out.resize(units);
  for (size_t i = 0; i < units; ++i) {
    const BYTE a = p[2 * i], b = 2 * i + 1 < n ? p[2 * i + 1] : 0;
    out[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
}

// The text of n bytes: UTF-8 or UTF-16 by their byte-order marks, UTF-16
// little-endian when the text test says so, else the ANSI code page.
void Decode(const BYTE* p, size_t n, std::u16string& out) {
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    DecodeCodePage(CP_UTF8, p + 3, n - 3, out, __LINE__);
  } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    DecodeUtf16(p + 2, n - 2, true, out);
  } else {
    INT tests = IS_TEXT_UNICODE_UNICODE_MASK;
    const int size = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(INT_MAX - 1)));
    if (IsTextUnicode(p, size, &tests)) {
      const size_t skip = (tests & IS_TEXT_UNICODE_SIGNATURE) ? 2 : 0;
      DecodeUtf16(p + skip, n - skip, false, out);
    } else {
      DecodeCodePage(CP_ACP, p, n, out, __LINE__);
    }
  }
}

}  // namespace

// ---- the statement reader ---------------------------------------------------------------

HRESULT CRulesLineArray::Add(const Entry& entry) noexcept {
  if (entry.length == 0) return S_OK;
  try {
    m_entries.push_back(entry);
  } catch (...) {
    return QXV_E_SAFEARRAY_ACCESS;
  }
  return S_OK;
}

BOOL CRulesLineArray::Reserve(size_t count) noexcept {
  try {
    m_entries.reserve(count);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

HRESULT CRulesLineArray::AddRulesLine(LONG lLineIndex, size_t offset, size_t length) noexcept {
  if (offset > m_source.size() || length > m_source.size() - offset || m_source.size() > INT32_MAX)
    return QXV_E_UNEXPECTED;
  return Add(Entry{lLineIndex, static_cast<ULONG>(offset), static_cast<ULONG>(length), 0});
}

HRESULT CRulesLineArray::AddRulesLine(LONG lLineIndex, std::u16string_view text) noexcept {
  if (text.empty()) return S_OK;
  const size_t offset = m_copies.size();
  if (text.size() > INT32_MAX - offset) return QXV_E_UNEXPECTED;
  try {
    m_copies.append(text);
  } catch (...) {
    return QXV_E_SAFEARRAY_ACCESS;
  }
  const HRESULT hr = Add(Entry{lLineIndex, static_cast<ULONG>(offset), static_cast<ULONG>(text.size()), 1});
  if (FAILED(hr)) m_copies.resize(offset);
  return hr;
}

std::u16string_view CRulesLineArray::GetRulesLine(ULONG index) const noexcept {
  if (index >= m_entries.size()) return {};
  const Entry& e = m_entries[index];
  return (e.copied ? std::u16string_view(m_copies) : m_source).substr(e.offset, e.length);
}

LONG CRulesLineArray::GetLineIndex(ULONG index) const noexcept {
  return index < m_entries.size() ? m_entries[index].line : -1;
}

namespace {

bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t'; }

// Hands each formed statement to the store; a statement that cannot be stored ends the reading.
class LineStore final : public QxStatementSink<char16_t> {
 public:
  explicit LineStore(CRulesLineArray& lines) : m_lines(lines) {}
  void InText(int32_t lineIndex, size_t offset, size_t length) override {
    if (FAILED(m_lines.AddRulesLine(lineIndex, offset, length))) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  }
  void Joined(int32_t lineIndex, std::u16string_view text) override {
    if (FAILED(m_lines.AddRulesLine(lineIndex, text))) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  }

 private:
  CRulesLineArray& m_lines;
};

}  // namespace

HRESULT ReadRulesStatements(const CWideString& text, CRulesLineArray& lines) noexcept {
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    const std::u16string_view s(text.Str());
    // About one statement a line: room for them at once, not copied again as the store grows.
    if (!lines.Reserve(static_cast<size_t>(std::count(s.begin(), s.end(), u'\n')) + 1))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    LineStore store(lines);
    QxFormStatements(s, store);
  });
}

// ---- the call finder ---------------------------------------------------------------------

HRESULT FindRuleFunctionCall(const CWideString* line, LONG from, LONG* plRow, CWideString* name, LONG* plNumArgs,
                             RULES_ARG* args, LONG* plCallPos, BOOL* pbFound, LONG* plCallEnd) noexcept {
  if (!line || !args || !plRow || !name || !plNumArgs || !plCallPos || !pbFound) return E_POINTER;
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    if (plCallEnd) *plCallEnd = 0;
    *plRow = -1;
    name->Empty();
    *plNumArgs = 0;
    *plCallPos = from + 1;
    *pbFound = FALSE;
    for (int k = 0; k < kQxvNumRulesArgs; ++k) {
      args[k].lKind = QXV_ARG_NONE;
      args[k].strText.Empty();
    }
    if (line->IsEmpty() || from < 0) return;

    // Right to left: the rightmost call outside double quotes.
    const std::u16string& s = line->Str();
    LONG row = -1, pos = -1;
    bool inQuotes = false;
    if (from >= 0) line->GetAt(static_cast<CWideString::size_type>(from));  // a start past the end fails here
    for (LONG p = from; p >= 0; --p) {
      const OLECHAR c = s[static_cast<size_t>(p)];
      if (c == u'"') {
        inQuotes = !inQuotes;
        continue;
      }
      if (c != u'.' || inQuotes || p < 2) continue;
      const OLECHAR q = s[static_cast<size_t>(p - 2)], x = s[static_cast<size_t>(p - 1)];
      if ((q != u'Q' && q != u'q') || (x != u'X' && x != u'x')) continue;
      row = MatchRuleFunction(s, static_cast<size_t>(p - 2));
      if (row >= 0) {
        pos = p;
        break;
      }
    }
    // A scan that reaches the start of the line inside quotes met a quote
    // left open: it took the text after it for a string and may have passed
    // over a call. No VBScript line can hold one, so the line is refused.
    if (row < 0 && inQuotes) QX_RAISE(QXV_E_UNEXPECTED, u"");
    if (row < 0) return;

    const RULE_FUNCTION& fn = g_ruleFunctions[row];
    *plRow = row;
    *name = fn.wszName;
    *plNumArgs = fn.lNumArgs;
    *plCallPos = pos;
    *pbFound = TRUE;

    // The arguments: the text after the name, cut at commas outside quotes
    // and parentheses, up to the call's own closing parenthesis. Views of
    // the line, never copies of what is left of it: a statement of many
    // calls is split in time linear in its length.
    const LONG count = fn.lNumArgs;
    const size_t afterName = static_cast<size_t>(pos - 2 + Rules().lengths[row]);
    std::u16string_view rest = TrimLeftView(std::u16string_view(s).substr(afterName));
    const bool parenthesised = !rest.empty() && rest.front() == u'(';
    std::u16string_view argText = parenthesised ? rest.substr(1) : rest;
    LONG k = 0;
    bool closed = false;
    size_t end = s.size();
    while (!argText.empty() && !closed) {
      bool quoted = false;
      LONG depth = 0;
      const size_t n = argText.size();
      for (size_t i = 0; i < n; ++i) {
        const OLECHAR c = argText[i];
        if (c == u'"') {
          quoted = !quoted;
        } else if (!quoted && c == u'(') {
          ++depth;
        } else if (!quoted && c == u')' && depth > 0) {
          --depth;
        } else if (!quoted && c == u')') {
          if (!parenthesised) QX_RAISE(QXV_E_UNEXPECTED, u"");
          if (k != count - 1) QX_RAISE(k >= count ? QXV_E_ARGUMENT_COUNT : QXV_E_UNEXPECTED, u"");
          args[k].strText = CWideString(TrimView(argText.substr(0, i)));
          closed = true;
          end = static_cast<size_t>(argText.data() - s.data()) + i + 1;
          break;
        } else if (!quoted && c == u',' && depth == 0) {
          args[k].strText = CWideString(TrimView(argText.substr(0, i)));
          argText = TrimLeftView(argText.substr(i + 1));
          if (k == count - 1 && parenthesised) {
            if (argText.empty()) QX_RAISE(QXV_E_VALIDATE_UNEXPECTED, u"");
            // A comma before the closing parenthesis, as in QX.Exp("...", ).
            if (argText.front() == u')') argText = TrimLeftView(argText.substr(1));
          }
          break;
        }
        if (i == n - 1) {
          if (quoted || depth > 0) QX_RAISE(QXV_E_UNEXPECTED, u"");  // unbalanced
          if (k < count - 1) QX_RAISE(QXV_E_UNEXPECTED, u"");        // too few arguments
          args[k].strText = CWideString(TrimView(argText));
          closed = true;
        }
      }
      if (k >= count) QX_RAISE(QXV_E_ARGUMENT_COUNT, u"");
      args[k].lKind = fn.lArgKinds[k];
      ++k;
    }
    if (plCallEnd) *plCallEnd = static_cast<LONG>(end);
  });
}

namespace {

// A quoted string: its text with each doubled quote made one, as the engine
// passes it; false for a text that is no single string ("a" & "b").
bool ReadString(std::u16string_view s, std::u16string& out) {
  if (s.size() < 2 || s.front() != u'"' || s.back() != u'"') return false;
  out.clear();
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == u'"') {
      if (i + 2 >= s.size() || s[i + 1] != u'"') return false;
      ++i;
    }
    out += s[i];
  }
  return true;
}

// A literal's optional sign at i, and the blanks after it, read past:
// whether it is a minus.
bool ReadSign(std::u16string_view s, size_t& i) {
  if (i >= s.size() || (s[i] != u'-' && s[i] != u'+')) return false;
  const bool negative = s[i++] == u'-';
  while (i < s.size() && IsBlank(s[i])) ++i;
  return negative;
}

// An unquoted number literal with an optional sign (-1, 0.8, .5, 1E3, 2.5e-3),
// read with the script language's decimal point, which is always ".".
bool ReadNumberLiteral(std::u16string_view s, double* pd) {
  size_t i = 0;
  const bool negative = ReadSign(s, i);
  std::string ascii;
  const auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ascii += static_cast<char>(s[i++]);
    return i - from;
  };
  size_t mantissa = digits();
  if (i < s.size() && s[i] == u'.') {
    ascii += '.';
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    ascii += 'e';
    ++i;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ascii += static_cast<char>(s[i++]);
    if (digits() == 0) return false;
  }
  if (i != s.size()) return false;
  // By its value, however written: beyond the doubles it is no number a
  // script can hold; below them it reads as the C runtime reads it.
  double d = 0.0;
  if (QxReadDecimal(ascii, &d) != ascii.size() || !std::isfinite(d)) return false;
  *pd = negative ? -d : d;
  return true;
}

// An unquoted hexadecimal or octal literal with an optional sign (&H10, -&O17,
// &HFFFF&), as VBScript reads it (QxRadixLiteral.h).
bool ReadRadixLiteral(std::u16string_view s, double* pd) {
  size_t i = 0;
  const bool negative = ReadSign(s, i);
  int64_t value = 0;
  s.remove_prefix(i);
  if (s.empty() || QxRadixLiteralLength(s) != s.size() || !QxReadRadixLiteral(s, &value)) return false;
  *pd = static_cast<double>(negative ? -value : value);
  return true;
}

// A number or a Boolean as the engine's conversion to a string gives it.
bool LiteralText(const VARIANT& value, std::u16string& out) {
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || text.vt != VT_BSTR) return false;
  out.assign(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal));
  VariantClear(&text);
  return true;
}

}  // namespace

HRESULT ReadArgumentLiteral(RULES_ARG& arg, BOOL* pbLiteral) noexcept {
  if (!pbLiteral) return E_POINTER;
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    *pbLiteral = FALSE;
    arg.bNumber = FALSE;  // the slots serve one call after another
    const std::u16string_view s(arg.strText.Str());
    std::u16string value;
    VARIANT literal;
    VariantInit(&literal);
    if (ReadString(s, value)) {
    } else if (QxEqualsNoCase(s, u"True") || QxEqualsNoCase(s, u"False")) {
      literal.vt = VT_BOOL;
      literal.boolVal = QxEqualsNoCase(s, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (ReadNumberLiteral(s, &literal.dblVal) || ReadRadixLiteral(s, &literal.dblVal)) {
      literal.vt = VT_R8;
    } else {
      return;
    }
    if (literal.vt != VT_EMPTY && !LiteralText(literal, value)) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    arg.strText = CWideString(std::move(value));
    if (literal.vt == VT_R8) {
      arg.bNumber = TRUE;
      arg.dNumber = literal.dblVal;
    }
    *pbLiteral = TRUE;
  });
}

// ---- decoding --------------------------------------------------------------------------

namespace {

// The rule file's text from a VT_EMPTY or VT_ARRAY|VT_UI1 VARIANT: UTF-8
// or UTF-16 by their byte-order marks, UTF-16 little-endian by the text
// test, else the ANSI code page; zero characters at the end dropped.
// 0x80040211 for an array that cannot be read, 0x8004020D without memory
// for the copy, 0x80041C80 for a failed conversion.
HRESULT RulesBytesToText(const VARIANT& varRules, CWideString& text) {
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    text.Empty();
    if (varRules.vt == VT_EMPTY) return;
    if (!IsRuleByteArray(varRules)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    SAFEARRAY* psa = varRules.parray;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    const int64_t count = static_cast<int64_t>(upper) - lower + 1;
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    CDataAccess access(psa);
    if (!access.Access()) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    // The bytes are read where they stand: the text test ignores the zeros
    // behind a text, and the decoder pairs an odd UTF-16 tail with a zero.
    const BYTE* p = access.Bytes();
    std::u16string decoded;
    try {
      Decode(p, n, decoded);
    } catch (const std::bad_alloc&) {
      QX_RAISE_FLAGS(QXV_E_OUTOFMEMORY, 1, 2, u"");  // no room for the text
    }
    // Zero characters at the very end terminate the text; one before the
    // end is kept, for the check to refuse its line.
    const size_t last = decoded.find_last_not_of(u'\0');
    decoded.resize(last == std::u16string::npos ? 0 : last + 1);
    text = CWideString(std::move(decoded));
  });
}

}  // namespace

// ---- checking a statement ----------------------------------------------------------------

namespace {

// Checks every call of statement lIndex from right to left; its findings
// carry the line the statement starts on. A failure of the call finder is
// an error finding on the statement (the rest of it is not examined); a
// statement holding a NUL is one too, and then S_FALSE: the check ends
// there.
HRESULT ValidateRulesLine(CQxvDSRulesOM& self, const CRulesLineArray& lines, ULONG lIndex, RULES_ARG* args,
                          QxvValidationFlags& flags, CQxvValidationResults& results) {
  flags.Clear();
  if (!args) return E_POINTER;
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(false, QXV_E_UNEXPECTED), [&](HRESULT& result) {
    const CWideString statement(lines.GetRulesLine(lIndex));
    const CWideString* line = &statement;
    // Findings carry the number of the physical line the statement starts on.
    const LONG lLineIndex = lines.GetLineIndex(lIndex);
    if (statement.IsEmpty()) return;
    // A NUL is no text: what follows it cannot be trusted to be what the
    // host compiles (a UTF-16 file read as 8-bit text, a binary file), so
    // this statement gets a finding and the check ends here.
    const bool nul = HoldsNul(*line);
    LONG next = static_cast<LONG>(line->GetLength());
    while (next > 0) {
      LONG row = -1, numArgs = 0;
      CWideString name;
      BOOL found = FALSE;
      LONG end = 0;
      HRESULT hr = QXV_E_VALIDATE_UNEXPECTED;
      const QxResourceWatch watch;
      if (nul)
        ReportError(hr, __LINE__, 1, 1, u"", kQxSourceFile, u"", u"", kNoHandler);
      else
        hr = FindRuleFunctionCall(line, next - 1, &row, &name, &numArgs, args, &next, &found, &end);
      if (watch.Lacked(hr)) QX_PASS_ON(hr);
      if (FAILED(hr)) {
        // The finder's failure is a finding on its statement; the rest of it is not examined.
        CWideString description;
        HRESULT describeHr = self.DescribeHResult(hr, description);
        if (FAILED(describeHr)) QX_PASS_ON(describeHr);
        describeHr = self.AddValidationMessage(lLineIndex, 1, description, *line, CWideString(), results);
        if (FAILED(describeHr)) QX_PASS_ON(describeHr);
        flags.Raise(1);
        if (nul) result = S_FALSE;
        return;
      }
      if (!found) return;
      if (row < 0 || row >= kQxvNumRuleFunctions) QX_RAISE(QXV_E_UNEXPECTED, u"");
      const RULE_FUNCTION& fn = g_ruleFunctions[row];
      QxvValidationFlags callFlags;
      if (fn.bValidateByCall) {
        // A call that fails is shown as written, not as its statement, which
        // may hold thousands of calls.
        const size_t start = static_cast<size_t>(next - 2);
        const std::u16string_view text = line->Str();
        const CWideString call(TrimView(text.substr(start, static_cast<size_t>(end) - start)));
        hr = self.ValidateByCall(lLineIndex, call, row, name, numArgs, args, callFlags, results);
        if (FAILED(hr)) QX_PASS_ON(hr);
        flags.Merge(callFlags);
        continue;
      }
      for (LONG k = 0; k < fn.lNumArgs; ++k) {
        if (args[k].lKind == QXV_ARG_NONE) continue;
        hr = self.ValidateArgument(lLineIndex, *line, args[k], callFlags, results);
        if (FAILED(hr)) QX_PASS_ON(hr);
        flags.Merge(callFlags);
      }
    }
  });
}

}  // namespace

// ---- the entry point -------------------------------------------------------------------------

void CQxvDSRulesOM::SetValidationMode(LONG lMode) {
  m_lValidationMode = lMode;
  auto set = [lMode](auto& object) {
    if (object) object->m_lValidationMode = lMode;
  };
  set(m_pScenarioObj);
  set(m_pYearObj);
  set(m_pPeriodObj);
  set(m_pViewObj);
  set(m_pEntityObj);
  set(m_pParentObj);
  set(m_pValueObj);
  set(m_pAccountObj);
  set(m_pICPObj);
  for (auto& custom : m_pCustomObj) set(custom);
  set(m_pAppSettingsObj);
  set(m_pNodeObj);
  set(m_pCurrencyObj);
}

HRESULT CQxvDSRulesOM::ValidateVBScript(LONG lResourceLanguageID, VARIANT varabRules, VARIANT_BOOL* pvbErrorsWereFound,
                                        VARIANT_BOOL* pvbWarningsWereFound, VARIANT_BOOL* pvbInfoWasProvided,
                                        VARIANT* pvaralErrorLineNumbers, VARIANT* pvaralErrorSeverity,
                                        VARIANT* pvarabstrErrorDescriptions, VARIANT* pvarabstrErrorVBScript,
                                        VARIANT* pvarabstrErrorDetails) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pvbErrorsWereFound || !pvbWarningsWereFound || !pvbInfoWasProvided || !pvaralErrorLineNumbers ||
      !pvaralErrorSeverity || !pvarabstrErrorDescriptions || !pvarabstrErrorVBScript || !pvarabstrErrorDetails)
    return E_POINTER;
  // During a rules validation a check would end its mode and lose the cells it collected.
  if (m_lValidationMode != QXV_VALIDATION_OFF) return E_UNEXPECTED;
  if (!IsRuleByteArray(varabRules)) return E_INVALIDARG;

  *pvbErrorsWereFound = *pvbWarningsWereFound = *pvbInfoWasProvided = VARIANT_FALSE;
  VARIANT* const outs[5] = {pvaralErrorLineNumbers, pvaralErrorSeverity, pvarabstrErrorDescriptions,
                            pvarabstrErrorVBScript, pvarabstrErrorDetails};
  for (VARIANT* v : outs) QxVariantReset(v);

  CQxvValidationResults results;
  const HRESULT hr = QxRunMethod(kNoHandler, QX_CATCH_LADDER(true, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    m_lValidationMode = QXV_VALIDATION_SYNTAX;
    m_lResourceLanguageID = lResourceLanguageID;
    ClearDataUnitForValidation();

    CWideString text;
    HRESULT stepHr = RulesBytesToText(varabRules, text);
    if (FAILED(stepHr)) QX_PASS_ON(stepHr);
    if (text.IsEmpty()) return;
    SetValidationMode(QXV_VALIDATION_SYNTAX);
    if (!results.Create()) QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");

    // Most statements are kept as their places in the text, which lives as long as they do.
    CRulesLineArray lines(text.Str());
    stepHr = ReadRulesStatements(text, lines);
    if (FAILED(stepHr)) QX_PASS_ON(stepHr);
    RULES_ARG args[kQxvNumRulesArgs];
    for (ULONG i = 0; i < lines.GetCount(); ++i) {
      QxvValidationFlags flags;
      stepHr = ValidateRulesLine(*this, lines, i, args, flags, results);
      if (FAILED(stepHr)) QX_PASS_ON(stepHr);
      if (flags.errors) *pvbErrorsWereFound = VARIANT_TRUE;
      if (flags.warnings) *pvbWarningsWereFound = VARIANT_TRUE;
      if (flags.info) *pvbInfoWasProvided = VARIANT_TRUE;
      if (stepHr == S_FALSE) break;  // the text cannot be read past this statement
    }
    if (!results.HandOver(pvaralErrorLineNumbers, pvaralErrorSeverity, pvarabstrErrorDescriptions,
                          pvarabstrErrorVBScript, pvarabstrErrorDetails))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  });
  SetValidationMode(QXV_VALIDATION_OFF);
  // The cells QX.SupportsTran named were checked; kept, they would pile up
  // with every check of this rules object.
  ClearValidationLists();
  if (FAILED(hr)) {
    // Handing over is the last step: after a failure the caller holds no array.
    results.Destroy();
    for (VARIANT* v : outs) VariantInit(v);
  }
  return hr;
}
