// QxvHostReports.cpp - printing codes and error-handler messages.
#include "QxvHostReports.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "MemDimensions.h"
#include "MemModel.h"
#include "MemReports.h"
#include "QxDecimalText.h"
#include "QxMemberListKeywords.h"
#include "QxvHostDataUnit.h"
#include "QxvHostOutput.h"

namespace {

std::string U8(const std::u16string& s) { return QxvHostShown(QxToUtf8(s.data(), s.size())); }

}  // namespace

// Kinds 0 and 1 are errors (to a new handler, to the host's), 2 warnings, 3 information.
int QxvHostReportGroup(const QxMemReport& r) { return r.kind == 2 ? 1 : r.kind == 3 ? 2 : 0; }

std::string QxvHostReportText(const QxMemReport& r, bool withFlags, bool withMeaning) {
  static const char* const kKinds[] = {"error", "error", "warning", "information"};
  std::string text = r.kind >= 0 && r.kind <= 3 ? kKinds[r.kind] : "message";
  if (!QxvHostTracing()) {
    // What a rule author can act on: an error's code, a message's text; not where in the component it arose.
    if (QxvHostReportGroup(r) != 0) return text + ": " + (r.message.empty() ? "(no text)" : "\"" + U8(r.message) + "\"");
    text += " " + QxvHostHrText(r.hr);
    // E_FAIL's meaning, a failing sibling, is left out: in a run it is mostly
    // a statement the component could not parse, which the statement's line says.
    const char* meaning = withMeaning && r.hr != E_FAIL ? QxHResultMeaning(r.hr) : nullptr;
    if (meaning) text += std::string(": ") + meaning;
  } else {
    text += " " + QxvHostHrText(r.hr) + " in " + U8(r.file) + " line " + std::to_string(r.line);
  }
  if (withFlags) text += ", flags " + std::to_string(r.flag1) + " " + std::to_string(r.flag2);
  if (!r.param.empty()) text += ", parameter \"" + U8(r.param) + "\"";
  if (!r.message.empty()) text += ", message \"" + U8(r.message) + "\"";
  return text;
}


void QxvHostPrintReports(FILE* out) {
  auto reports = QxMemReports();
  if (reports.empty()) {
    std::fputs("Error handler: no messages\n", out);
    return;
  }
  std::fprintf(out, "Error handler: %zu message(s)\n", reports.size());
  for (const QxMemReport& r : reports) std::fprintf(out, "  %s\n", QxvHostReportText(r, true).c_str());
}

bool QxvHostIsFolded(size_t index, const std::vector<std::pair<size_t, size_t>>& folded) {
  for (const auto& [first, end] : folded)
    if (index >= first && index < end) return true;
  return false;
}

QxvHostMessages::~QxvHostMessages() {
  for (FILE* f : m_files)
    if (f) std::fclose(f);
}

void QxvHostMessages::Write(int group, const std::string& line) {
  if (m_counts[group]++ == 0) m_files[group] = std::tmpfile();
  if (m_files[group])
    std::fwrite(line.data(), 1, line.size(), m_files[group]);
  else
    m_lines[group] += line;
}

void QxvHostMessages::Copy(int group, FILE* out) {
  std::fwrite(m_lines[group].data(), 1, m_lines[group].size(), out);
  FILE* f = m_files[group];
  if (!f) return;
  bool whole = std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0;
  char buffer[1 << 14];
  for (size_t n; whole && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) std::fwrite(buffer, 1, n, out);
  if (!whole || std::ferror(f)) std::fputs("  (not all of them: the temporary file that kept them failed)\n", out);
}

void QxvHostMessages::Add(const std::vector<QxMemReport>& reports,
                          const std::vector<std::pair<size_t, size_t>>& folded) {
  const bool trace = QxvHostTracing();
  for (size_t i = 0; i < reports.size(); ++i) {
    if (!trace && QxvHostIsFolded(i, folded)) continue;
    const QxMemReport& r = reports[i];
    const int group = QxvHostReportGroup(r);
    if (!trace) {
      Write(group, "  " + QxvHostReportText(r, false, true) + "\n");
      continue;
    }
    const std::string text = r.message.empty() ? "(no text)" : "\"" + U8(r.message) + "\"";
    std::string where = QxvHostHrText(r.hr) + ", " + U8(r.file) + " line " + std::to_string(r.line);
    if (!r.param.empty()) where += ", parameter \"" + U8(r.param) + "\"";
    Write(group, "    " + text + " (" + where + ")\n");
  }
}

void QxvHostMessages::Take(const std::vector<std::pair<size_t, size_t>>& folded) { Add(QxMemTakeReports(), folded); }

void QxvHostMessages::Print(FILE* out) {
  static const char* const kGroups[] = {"errors", "warnings", "information"};
  if (!QxvHostTracing()) {
    const size_t total = m_counts[0] + m_counts[1] + m_counts[2];
    if (total == 0) {
      std::fputs("Messages: none\n", out);
      return;
    }
    std::fprintf(out, "Messages: %zu\n", total);
    for (int g = 0; g < 3; ++g) Copy(g, out);
    return;
  }
  std::fputs("Error handler messages, by kind:\n", out);
  for (int g = 0; g < 3; ++g) {
    std::fprintf(out, "  %s: %zu\n", kGroups[g], m_counts[g]);
    Copy(g, out);
  }
}

void QxvHostPrintReportsByKind(FILE* out, const std::vector<std::pair<size_t, size_t>>& folded) {
  QxvHostMessages messages;
  messages.Add(QxMemReports(), folded);
  messages.Print(out);
}

size_t QxvHostPrintReportsFrom(size_t first, FILE* out) {
  const std::vector<QxMemReport> reports = QxMemReports();
  for (size_t i = first; i < reports.size(); ++i)
    std::fprintf(out, "    error handler: %s\n", QxvHostReportText(reports[i], false).c_str());
  return reports.size();
}

bool QxvHostReportCall(const std::string& call, HRESULT hr, size_t* reportsSeen) {
  if (SUCCEEDED(hr) && !QxvHostTracing()) {
    // A call that worked is protocol: its messages are listed after the run.
    *reportsSeen = QxMemReportCount();
    return true;
  }
  FILE* out = QxvHostStream(FAILED(hr));
  std::fprintf(out, "%s: %s\n", call.c_str(), QxvHostRefusalText(hr).c_str());
  *reportsSeen = QxvHostPrintReportsFrom(*reportsSeen, out);
  return SUCCEEDED(hr);
}

namespace {

// What a code says is unknown, and the dimensions whose labels a suggestion
// comes from; null for a code that names no label.
const char* UnknownLabelWhat(HRESULT hr, std::vector<LONG>* dims) {
  switch (hr) {
    case QXV_E_BAD_ACCOUNT: *dims = {kMemDimAccount}; return "account";
    case QXV_E_BAD_SCENARIO: *dims = {kMemDimScenario}; return "scenario";
    case QXV_E_BAD_ENTITY: *dims = {kMemDimEntity}; return "entity or parent";
    case QXV_E_BAD_PERIOD: *dims = {kMemDimPeriod}; return "period";
    case QXV_E_BAD_YEAR: *dims = {kMemDimYear}; return "year";
    case QXV_E_BAD_CUSTOM: *dims = {kMemDimCustom1, kMemDimCustom2, kMemDimCustom3, kMemDimCustom4}; return "custom member";
    case QXV_E_BAD_VALUE: *dims = {kMemDimYear, kMemDimView, kMemDimValue}; return "year, view or value";
    case QXV_E_BAD_ICP: *dims = {kMemDimICP}; return "ICP member";
    default: return nullptr;
  }
}

// The labels of `dims` in `app` for a suggestion; none without an application.
std::vector<std::string> LabelsOf(const CMemApplication* app, const std::vector<LONG>& dims) {
  std::vector<std::string> labels;
  if (app)
    for (LONG dim : dims)
      for (std::string& label : QxvHostLabels(*app, dim)) labels.push_back(std::move(label));
  return labels;
}

// A dimension prefix of a POV that is none ("X" of "A#Sales.X#Foo"), or empty.
std::string BadPrefix(const std::string& pov) {
  static const char* const kPrefixes[] = {"S", "Y", "P", "W", "E", "V", "A", "I", "C1", "C2", "C3", "C4"};
  for (size_t hash = pov.find('#'); hash != std::string::npos; hash = pov.find('#', hash + 1)) {
    const size_t dot = pov.rfind('.', hash);
    std::string prefix = pov.substr(dot == std::string::npos ? 0 : dot + 1);
    prefix.resize(prefix.find('#'));
    const std::string upper = QxAsciiUpper(std::string_view(prefix).substr(std::min(prefix.find_first_not_of(' '), prefix.size())));
    bool known = false;
    for (const char* p : kPrefixes) known = known || upper == p;
    if (!known) return prefix;
  }
  return "";
}

}  // namespace

namespace {

std::string PrefixMistake(const std::string& prefix) {
  return "'" + prefix + "#' is no dimension prefix; the prefixes are S# Y# P# W# E# V# A# I# C1# C2# C3# C4#";
}

}  // namespace

std::string QxvHostPovSyntaxMistake(const std::string& pov) {
  // The splitter's own rules: it trims blanks, works in 4096-character buffers, needs a '#' after a
  // prefix, takes the one character before each '#' as the prefix and ends every item but the last at a '.'.
  const std::u16string wide = QxFromUtf8(pov);
  const size_t first = wide.find_first_not_of(u" \n\t");
  if (first == std::u16string::npos)
    return "the POV \"" + QxvHostShown(pov) + "\" is blank: a POV names cells by items such as A#Sales.C1#Widgets";
  const std::u16string t = wide.substr(first, wide.find_last_not_of(u" \n\t") - first + 1);
  if (t.size() >= 4096) return "the POV has " + std::to_string(t.size()) + " characters; a POV holds at most 4095";
  const std::string shown = "the POV \"" + QxvHostShown(pov) + "\"";
  const size_t hash = t.find(u'#');
  if (hash == std::u16string::npos)
    return shown + " names no item: each item is a dimension prefix, '#' and a label (A#Sales), items joined by '.'";
  if (hash == 0) return shown + " starts with '#': an item needs its dimension prefix before the '#' (A#Sales)";
  // The text of an item from the '.' before its '#' up to `end`.
  auto item = [&t](size_t h, size_t end) {
    const size_t dot = t.rfind(u'.', h);
    const size_t start = dot == std::u16string::npos ? 0 : dot + 1;
    return QxvHostShown(QxToUtf8(t.data() + start, end - start));
  };
  for (size_t h = hash; h != std::u16string::npos;) {
    const size_t next = t.find(u'#', h + 1);
    if (std::u16string_view(u"SsYyPpWwEeVvAaIi1234").find(t[h - 1]) == std::u16string_view::npos)
      return PrefixMistake(item(h, h));
    if (next != std::u16string::npos && t.find(u'.', h + 1) == std::u16string::npos)
      return shown + ": the item '" + item(h, next) +
             "' runs into the next '#': items are joined by '.' (A#Sales.C1#Widgets)";
    h = next;
  }
  return "";
}

namespace {

// The first POV of a statement (its destination, or an operand that names an item) that
// QxvHostPovSyntaxMistake refuses; empty when each splits.
std::string StatementPovMistake(const std::string& statement) {
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "";
  // The destination, then the operands between the operators and parentheses. A label that holds
  // one ([A-B]) is cut too: its first piece still splits, and the rest holds no '#' to judge.
  std::vector<std::string> pieces{statement.substr(0, equals)};
  std::string piece;
  for (const char c : statement.substr(equals + 1)) {
    if (std::string_view("+-*/()").find(c) != std::string_view::npos) {
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(std::move(piece));
  for (std::string& p : pieces) {
    const size_t first = p.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    p = p.substr(first, p.find_last_not_of(" \t") - first + 1);
    // A number, an embedded call or a word is no POV; a text of dots is one that names nothing.
    if (p.find('#') == std::string::npos && p.find_first_not_of('.') != std::string::npos) continue;
    const std::string why = QxvHostPovSyntaxMistake(p);
    if (!why.empty()) return why;
  }
  return "";
}

}  // namespace

bool QxvHostIsExpCall(const QxvRuleStatement& st) {
  if (!st.object.empty() || st.chain.size() != 1) return false;
  const std::string name = QxAsciiUpper(st.chain[0].name);
  return name == "EXP" || name == "ABSEXP";
}

namespace {
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
// A character an expression's reader takes for no operator, and what its operators are.
std::string NoOperator(char c) {
  return "the character '" + std::string(1, c) + "', which is no operator of an expression: its operators are + - * /";
}

}  // namespace

std::string QxvHostStatementMistake(const std::string& statement, bool* povMistake) {
  if (povMistake) *povMistake = false;
  // The component's reading: it splits at the first '=' and reads the right side as operands (a member
  // token runs to + - * / ')' or a line feed; an embedded call's token takes the ')' that ends it),
  // operators and parentheses nested fewer than 64 deep. (A statement of 4096 characters or more, which
  // it refuses too, needs a longer line than a rule file holds.)
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "the statement has no '=': it reads DESTINATION = EXPRESSION";
  if (std::string pov = StatementPovMistake(statement); !pov.empty()) {
    if (povMistake) *povMistake = true;
    return pov;
  }
  const std::string_view e = std::string_view(statement).substr(equals + 1);
  if (e.find_first_not_of(" \t\n") == std::string_view::npos) return "the statement has no expression after the '='";
  auto startsNoCase = [&e](size_t i, std::string_view word) {
    return e.size() - i >= word.size() && QxAsciiEqualNoCase(e.substr(i, word.size()), word);
  };
  auto tokenEnd = [](char c) { return std::string_view("+-*/)\n").find(c) != std::string_view::npos; };
  size_t depth = 0, deepest = 0;
  for (size_t i = 0; i < e.size();) {
    const char c = e[i];
    if (startsNoCase(i, "QX.")) {
      while (i < e.size() && !tokenEnd(e[i])) ++i;
      if (i < e.size() && e[i] == ')') ++i;
      continue;
    }
    if (startsNoCase(i, "Row(") || startsNoCase(i, "Col(") || startsNoCase(i, "Cell(") || startsNoCase(i, "String(")) {
      i = std::min(e.find(')', i), e.size() - 1) + 1;
      continue;
    }
    // A name and '(' call a function, which only QX. has: ABS(A#Sales) is no operand.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < e.size() && (std::isalnum(static_cast<unsigned char>(e[end])) || e[end] == '_')) ++end;
      const size_t open = e.find_first_not_of(" \t", end);
      if (open != std::string_view::npos && e[open] == '(')
        return "the expression calls " + std::string(e.substr(i, end - i)) +
               "(...), a function the component does not know: an expression calls only functions of QX. "
               "(such as QX.Entity.NumBase)";
    }
    if (std::string_view("SsYyPpWwEeVvAaIiCc").find(c) != std::string_view::npos) {
      while (i < e.size() && !tokenEnd(e[i])) ++i;
      continue;
    }
    // A character that begins no operand and is no operator: a decimal comma (1,5), a '%'.
    if (std::string_view(",%^\\&=<>;").find(c) != std::string_view::npos) {
      const bool digits = c == ',' && i > 0 && IsDigitChar(e[i - 1]) && i + 1 < e.size() && IsDigitChar(e[i + 1]);
      if (digits) {
        size_t from = i, to = i + 1;
        while (from > 0 && (IsDigitChar(e[from - 1]) || e[from - 1] == '.')) --from;
        while (to < e.size() && IsDigitChar(e[to])) ++to;
        std::string number(e.substr(from, to - from)), pointed = number;
        pointed[i - from] = '.';
        return "the expression writes the number " + number + " with a comma: a number's decimal point is '.' (" +
               pointed + ")";
      }
      return "the expression holds " + NoOperator(c);
    }
    if (c == '"')
      return "a '\"' (a doubled quote in the rule file's string) stands where an operand of the expression begins; "
             "a quote belongs only in a label or in the arguments of an embedded QX. call";
    if (c == '(') {
      deepest = std::max(deepest, ++depth);
      const size_t next = e.find_first_not_of(" \t\n", i + 1);
      if (next != std::string_view::npos && e[next] == ')') return "the expression has an empty \"()\"";
    }
    if (c == ')' && depth == 0) return "the expression has a ')' without its '('";
    if (c == ')') --depth;
    ++i;
  }
  if (deepest >= 64)
    return "the expression nests parentheses " + std::to_string(deepest) + " deep; the component reads 63 at most";
  // What the host does not judge: the parser's other refusals.
  return "the statement is no \"DESTINATION = EXPRESSION\" the component reads: look for an operator where an "
         "operand belongs (a '*' or '/' first), or a character that begins no operand";
}

std::string QxvHostDestinationCause(const std::string& pov, const CMemApplication& app, const QxvHostDataUnit* unit) {
  // The items as the splitter takes them: the character before each '#' names the dimension, and its
  // label runs to the last '.' before the next '#' (an entity's "Parent.Entity" holds one).
  struct Item {
    LONG dim;
    std::string label;
  };
  std::vector<Item> items;
  for (size_t hash = pov.find('#'); hash != std::string::npos;) {
    const size_t next = pov.find('#', hash + 1);
    size_t end = next == std::string::npos ? pov.size() : pov.rfind('.', next);
    if (end == std::string::npos || end < hash) end = pov.size();
    std::string label = pov.substr(hash + 1, end - hash - 1);
    label.erase(0, std::min(label.find_first_not_of(' '), label.size()));
    label.erase(label.find_last_not_of(' ') + 1);
    static const std::string_view kPrefixes = "SYPWEVAI1234";
    const size_t at = hash == 0 ? std::string_view::npos : kPrefixes.find(QxAsciiUpper(pov[hash - 1]));
    if (at != std::string_view::npos) items.push_back(Item{static_cast<LONG>(at), std::move(label)});
    hash = next;
  }
  auto find = [&app](LONG dim, const std::string& label) { return app.Dim(dim).FindLabel(QxFromUtf8(label)); };
  auto customName = [](LONG dim) { return "Custom" + std::to_string(dim - kMemDimCustom1 + 1); };
  for (const Item& item : items) {
    if (item.dim != kMemDimAccount && item.dim < kMemDimCustom1) continue;
    const LONG id = find(item.dim, item.label);
    if (id < 0 || !app.Dim(item.dim).HasChildren(id)) continue;
    const std::string what = item.dim == kMemDimAccount ? "account" : customName(item.dim) + " member";
    return item.label + " is a parent " + what + ", the sum of its children: rules write only base members";
  }
  // A custom member outside the account's own: the account names the top member of each custom dimension
  // whose members (it and those below it) its cells take.
  const auto account = std::find_if(items.rbegin(), items.rend(), [](const Item& i) { return i.dim == kMemDimAccount; });
  const CMemMember* a = account == items.rend() ? nullptr : app.Member(kMemDimAccount, find(kMemDimAccount, account->label));
  for (const Item& item : items) {
    if (!a || QxvIsSystemAccount(a->id) || item.dim < kMemDimCustom1) continue;
    const LONG top = a->account.customTop[static_cast<size_t>(item.dim - kMemDimCustom1)];
    const CMemMember* member = app.Member(item.dim, find(item.dim, item.label));
    if (!member || QxMemIsValidBelowTop(app.Dim(item.dim), top, member)) continue;
    const std::string topLabel = QxvHostLabel(app, item.dim, top);
    return item.label + " is not a " + customName(item.dim) + " member of account " + QxvHostLabel(app, kMemDimAccount, a->id) +
           ", which takes " + (app.Dim(item.dim).HasChildren(top) ? topLabel + " and the members below it" : topLabel + " alone");
  }
  if (!unit) return "";
  for (const Item& item : items) {
    LONG id = -1, own = -1;
    const char* what = nullptr;
    switch (item.dim) {
      case kMemDimScenario: what = "scenario", own = unit->scenario; break;
      case kMemDimYear: what = "year", own = unit->year; break;
      case kMemDimPeriod: what = "period", own = unit->period; break;
      case kMemDimEntity: what = "entity", own = unit->entity; break;
      case kMemDimValue: what = "value", own = unit->value; break;
      default: continue;
    }
    // An entity item may name its parent first; a relative value (<Entity Currency>) stands for a currency's.
    const std::string label = item.dim == kMemDimEntity ? item.label.substr(item.label.rfind('.') + 1) : item.label;
    id = find(item.dim, label);
    const bool relative = item.dim == kMemDimValue && QxvHostIsRelativeValue(id);
    if (relative) id = QxvHostAbsoluteValue(app, id, unit->entity, unit->parent);
    if (id < 0 || id == own) continue;
    return label + (relative ? " (" + QxvHostLabel(app, item.dim, id) + ")" : "") + " is not the data unit's " + what +
           " (" + QxvHostLabel(app, item.dim, own) + "): rules write only into the current data unit";
  }
  return "";
}

std::string QxvHostNumberMistake(const std::string& text) {
  // The number as the component read it: blanks around it, a sign, decimal
  // digits; beyond the doubles by its value, however long it is written.
  std::string_view number(text);
  while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double d = 0.0;
  if (number.empty() || QxReadDecimal(number, &d) != number.size() || std::isfinite(d)) return "";
  constexpr size_t kShown = 40;
  const std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
  return "the number " + QxvHostShown(shown) + " is beyond the range of an amount (about 1.8E+308 at most)";
}

std::string QxvHostFailureCause(HRESULT hr, size_t firstReport, size_t endReport, const CMemApplication* app,
                                const QxvHostDataUnit* unit) {
  const std::vector<QxMemReport> reports = QxMemReports();
  endReport = std::min(endReport, reports.size());
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  // The component raises E_INVALIDARG itself (flags 1, 1) only for an amount, or the sum a write that
  // adds would store, that is no finite number (no parameter), or for an allocation's factor that
  // is none (the factor as the parameter); a sibling's refusal reaches it passed on.
  if (hr == E_INVALIDARG)
    for (size_t i = firstReport; i < endReport; ++i) {
      const QxMemReport& r = reports[i];
      if (r.hr != E_INVALIDARG || r.flag1 != 1 || r.flag2 != 1) continue;
      const std::string what = r.param.empty() ? "the amount to write, or its sum with what the cell holds,"
                                               : "the factor \"" + QxvHostShown(utf8(r.param)) + "\", or a step of it,";
      return ": " + what + " is beyond the range of an amount (about 1.8E+308 at most)";
    }
  // The splitter reports no parameter: the POV is the message of the method that called it.
  if (hr == E_FAIL)
    for (size_t i = firstReport; i < endReport; ++i) {
      const std::string why = reports[i].message.empty() ? "" : QxvHostPovSyntaxMistake(utf8(reports[i].message));
      if (!why.empty()) return ": " + why;
    }
  for (size_t i = firstReport; i < endReport; ++i) {
    if (reports[i].param.empty()) continue;
    const std::string param = utf8(reports[i].param);
    const std::string why = QxvHostNumberMistake(param);
    if (!why.empty()) return ": " + why;
    // A method that failed because a label or member list of it is none (QX.Entity.NumBase("Nowhere"),
    // QX.Entity.SumFromList("A#Sales", "Regon")) says so, as the rule-file check's finding does, rather
    // than what the method could not do.
    std::vector<LONG> dims;
    const bool names = UnknownLabelWhat(reports[i].hr, &dims) || reports[i].hr == QXV_E_UNKNOWN_MEMBERLIST;
    if (reports[i].hr != hr && !UnknownLabelWhat(hr, &dims) && hr != QXV_E_UNKNOWN_MEMBERLIST && names)
      if (const char* meaning = QxHResultMeaning(reports[i].hr))
        return ": " + QxvHostWithoutParameterNote(meaning) +
               QxvHostLabelCause(reports[i].hr, param, app, unit, reports[i].file);
    return QxvHostLabelCause(hr, param, app, unit, reports[i].file);
  }
  return "";
}

std::string QxvHostWithoutParameterNote(std::string meaning) {
  // The note ends the meaning, or stands before its closing period.
  const size_t note = meaning.rfind(" (parameter: ");
  const size_t close = note == std::string::npos ? note : meaning.find(')', note);
  const size_t end = meaning.size() - (meaning.back() == '.' ? 1 : 0);
  if (close != std::string::npos && close + 1 == end) meaning.erase(note, close + 1 - note);
  return meaning;
}

namespace {

std::vector<std::pair<LONG, std::string>> g_memberLists;  // the member-list service's lists: dimension, name

// The dimension a report of a label of year, view or value was refused by,
// by the dimension object that refused it; -1 where it does not say.
LONG RefusedBy(std::u16string_view file) {
  if (file == u"CQxvRulesOMYears.cpp") return kMemDimYear;
  if (file == u"CQxvRulesOMViews.cpp") return kMemDimView;
  if (file == u"CQxvRulesOMValues.cpp") return kMemDimValue;
  return -1;
}

// The list meant, of the keywords and the lists the service answers; a
// bracketed name is also a list's name in brackets ([Regionz] for Regions).
std::string ListMeant(const std::string& name) {
  // A list of that name is of another dimension.
  std::string of;
  for (const auto& [dim, list] : g_memberLists)
    if (QxAsciiEqualNoCase(list, name)) of += std::string(of.empty() ? "" : " and of ") + QxMemDimensionName(dim);
  if (!of.empty()) return "; " + name + " is a member list of " + of;
  std::vector<std::string> lists, names;
  for (const auto& [dim, list] : g_memberLists) lists.push_back(list);
  names = lists;
  for (const char16_t* k : kQxMemberListKeywords) names.push_back(QxToUtf8(k, std::char_traits<char16_t>::length(k)));
  std::string guess = QxvHostDidYouMean(name, names);
  if (guess.empty() && name.size() > 2 && name.front() == '[' && name.back() == ']')
    guess = QxvHostDidYouMean(name.substr(1, name.size() - 2), lists);
  return guess;
}

// What a label that is none holds that an expression's operator would be,
// had the component read it as one (A#Sales % 2 reads as the account "Sales % 2").
std::string StrayOperator(const std::string& label) {
  const size_t at = label.find_first_of("%^\\&=<>");
  return at == std::string::npos ? "" : "; it holds " + NoOperator(label[at]);
}

}  // namespace

void QxvHostSetMemberLists(const std::vector<std::pair<LONG, std::u16string>>& lists) {
  g_memberLists.clear();
  for (const auto& [dim, name] : lists) g_memberLists.emplace_back(dim, QxToUtf8(name.data(), name.size()));
}

std::string QxvHostLabelCause(HRESULT hr, const std::string& param, const CMemApplication* app,
                              const QxvHostDataUnit* unit, std::u16string_view reportFile) {
  // A label the application does not have gets the closest one, as an option's label does.
  std::vector<LONG> dims;
  const bool label = UnknownLabelWhat(hr, &dims) != nullptr;
  // A year, view or value label is that of the one dimension whose object refused it.
  if (const LONG by = hr == QXV_E_BAD_VALUE ? RefusedBy(reportFile) : -1; by >= 0) dims = {by};
  const std::vector<std::string> labels = label ? LabelsOf(app, dims) : std::vector<std::string>{};
  // A label of another dimension the code covers (Opening, a Custom2 member, given for Custom1) is said to be
  // one, not offered back as the label meant.
  for (LONG dim : dims)
    if (app && app->Dim(dim).FindLabel(QxFromUtf8(param)) >= 0)
      return ", parameter \"" + QxvHostShown(param) + "\"; " + QxvHostShown(param) + " is a " + QxMemDimensionName(dim) +
             " member";
  // A destination refused says why, where the application tells.
  const std::string destination = hr == QXV_E_OUTSIDE_DATAUNIT && app ? QxvHostDestinationCause(param, *app, unit) : "";
  const std::string meant = hr == QXV_E_UNKNOWN_MEMBERLIST ? ListMeant(param) : QxvHostDidYouMean(param, labels);
  std::string why = destination.empty() ? "" : "; " + destination;
  if (label && dims.size() == 1 && hr == QXV_E_BAD_VALUE)
    why += "; the " + QxAsciiLower(std::string_view(QxMemDimensionName(dims[0]))) + " dimension has no label " + param;
  if (label && meant.empty()) why += StrayOperator(param);
  return ", parameter \"" + QxvHostShown(param) + "\"" + QxvHostShown(meant) + QxvHostShown(why);
}

std::string QxvHostPovMistake(const std::string& pov, HRESULT hr, size_t firstReport, const CMemApplication* app) {
  const std::string syntax = hr == E_FAIL ? QxvHostPovSyntaxMistake(pov) : "";
  if (!syntax.empty()) return syntax;
  const std::string prefix = hr == E_FAIL ? BadPrefix(pov) : "";
  if (!prefix.empty()) return PrefixMistake(prefix);
  std::vector<LONG> dims;
  const char* what = UnknownLabelWhat(hr, &dims);
  if (!what) return "";
  const std::vector<std::string> labels = LabelsOf(app, dims);
  const std::vector<QxMemReport> reports = QxMemReports();
  for (size_t i = firstReport; i < reports.size(); ++i)
    if (!reports[i].param.empty())
      return QxvHostNoMember(what, QxToUtf8(reports[i].param.data(), reports[i].param.size()), labels);
  return pov + " names a label the sample application does not have";
}
