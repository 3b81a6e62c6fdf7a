// QxvHostValidate.cpp - `qxvhost validate RULEFILE`: check a rule file without running it, as the
// server's rules editor does, and print the findings the way a compiler prints its errors.
//
// A file beyond the limits `run` holds a rule file to is refused as `run` refuses it. Else the host
// hands the file's bytes as they stand, in a byte array, to ValidateVBScript of a rules object set up
// against the sample application, which decodes them: a file of more than a few thousand bytes in
// pieces of whole statements, each read as the whole is, so that what one check's findings hold stays
// small; the findings keep the file's line numbers. Each finding is one line "FILE:LINE: SEVERITY:
// DESCRIPTION", then its script text and details, indented; an error whose details are its cause is
// "FILE:LINE: error: CAUSE, parameter "LABEL"" (and why, where the host can tell), then the
// component's finding text and the script text; then a count.
//
// Exit codes: 0 no finding is an error; 1 at least one is; 2 usage, a file that cannot be read or is
// beyond the limits, or a refusal of the component; 3 a component that cannot be loaded.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "MemServices.h"
#include "QxDecimalText.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCauses.h"
#include "QxvHostCommands.h"
#include "QxvHostFiles.h"
#include "QxvHostLoader.h"
#include "QxvHostMembers.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRuleFile.h"

namespace {

constexpr const char* kCommand = "validate";
// The bytes of a finding's script text or details shown before they are cut.
constexpr size_t kShownBytes = 300;

// Owns the VARIANTs of one ValidateVBScript call.
struct Results {
  VARIANT_BOOL errors = VARIANT_FALSE, warnings = VARIANT_FALSE, info = VARIANT_FALSE;
  VARIANT v[5];
  Results() {
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~Results() {
    for (VARIANT& x : v) VariantClear(&x);
  }
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
};

// The number of elements of a one-dimensional array (none for VT_EMPTY).
LONG Count(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY)) return 0;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  return upper - lower + 1;
}
// The `i`th element of a one-dimensional VT_I4 or VT_BSTR array, counted from 0; `none` or "" when it
// has none. A finding's texts are read one at a time, so that those of a statement of many findings
// are not held twice over beside the arrays.
LONG LongAt(const VARIANT& v, LONG i, LONG none) {
  LONG lower = 0, x = none;
  if (v.vt != (VT_ARRAY | VT_I4) || i >= Count(v)) return none;
  SafeArrayGetLBound(v.parray, 1, &lower);
  i += lower;
  SafeArrayGetElement(v.parray, &i, &x);
  return x;
}
std::string TextAt(const VARIANT& v, LONG i) {
  LONG lower = 0;
  if (v.vt != (VT_ARRAY | VT_BSTR) || i >= Count(v)) return "";
  SafeArrayGetLBound(v.parray, 1, &lower);
  i += lower;
  BSTR b = nullptr;
  SafeArrayGetElement(v.parray, &i, &b);
  std::string text = QxToUtf8(b ? b : u"", SysStringLen(b));
  SysFreeString(b);
  return text;
}

const char* SeverityName(LONG severity) {
  switch (severity) {
    case 1: return "error";
    case 2: return "warning";
    default: return "information";
  }
}

// One of the component's findings, with what the host tells of it.
struct Finding {
  int line = 0;
  LONG severity = 3;
  std::string description;  // as the component formatted it, "Line 18, Error: TEXT" (shown)
  std::string text;         // the finding's own text: the description without its line and severity
  std::string script, details;  // shown, whole
  std::string rawScript;        // as the component gave it, for the host's reading
  // What the host says where it can tell more than the component's text: the headline.
  std::string cause;
  std::string allowedIn;    // the routine a call refused under the rules function is allowed in
};

// Whether text is what a parameter of type string receives for a number the script writes outside its
// strings: the script engine's text of it, 15 significant digits (1.7976931348623157e308 is passed as
// 1.79769313486232E+308), which the script does not hold as it stands.
bool PassedForNumber(std::string_view script, std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  double value = 0.0;
  if (text.empty() || QxReadDecimal(text, &value) != text.size()) return false;
  bool quoted = false;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '"') quoted = !quoted;
    const char before = i > 0 ? script[i - 1] : ' ';
    if (quoted || std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.') continue;
    double d = 0.0;
    const size_t n = QxReadDecimal(script.substr(i), &d);
    if (n == 0) continue;
    VARIANT number, converted;
    VariantInit(&number);
    VariantInit(&converted);
    number.vt = VT_R8;
    number.dblVal = std::fabs(d);  // text is compared without its sign
    if (std::isfinite(d) && SUCCEEDED(VariantChangeType(&converted, &number, 0, VT_BSTR)) &&
        QxToUtf8(converted.bstrVal, SysStringLen(converted.bstrVal)) == text) {
      VariantClear(&converted);
      return true;
    }
    VariantClear(&converted);
    i += n - 1;
  }
  return false;
}

// A text of a report as it stands in a finding's script text: as written there, a quote doubled, or as
// a number written there reaches a string.
bool InScript(const std::string& script, const std::string& text) {
  std::string doubled;
  for (const char c : text) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
  return script.find(text) != std::string::npos || script.find(doubled) != std::string::npos ||
         PassedForNumber(script, text);
}

// A text without its closing period, and a code's description without the note of what its parameter
// names, which the host gives after it.
std::string WithoutPeriod(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return QxvHostWithoutParameterNote(std::move(text));
}

// The format text the component fills a finding's description from, by severity (1 error, 2 warning,
// 3 information), as the sample's system-information component answers it in `language`, else the
// component's own; read once, as QxvFormatFinding fills it: the first "%d" the line number, the first
// "%s" the finding's text, `m_parts` the text around them in order.
class FindingFormat {
 public:
  FindingFormat(const CMemApplication& app, LONG language, LONG severity) {
    const std::u16string* text = app.ResourceString(language, severity == 1 ? 4025 : severity == 2 ? 4304 : 4305);
    const std::string format = text ? QxvHostShown(QxToUtf8(text->data(), text->size()))
                               : severity == 1 ? "Line %d, Error: %s"
                               : severity == 2 ? "Line %d, Warning: %s"
                                               : "Line %d, Information: %s";
    int places = 0;
    bool textDone = false;
    for (size_t i = 0; i < format.size(); ++i) {
      const char next = i + 1 < format.size() ? format[i + 1] : 0;
      if (format[i] == '%' && places < 2 && ((next == 'd' && m_number < 0) || (next == 's' && !textDone))) {
        (next == 'd' ? m_number : m_text) = places++;
        textDone = textDone || next == 's';
        ++i;
        continue;
      }
      m_plain = m_plain && (format[i] != '%' || places > 0);
      m_parts[places] += format[i];
    }
  }

  // The finding's own text: the description without the prefix the format puts before it ("Line 18,
  // Error: "), which the host's line says; the description where the format puts no line number first.
  std::string Text(const std::string& description, LONG line) const {
    if (m_number != 0 || m_text != 1 || !m_plain) return description;
    const std::string prefix = m_parts[0] + std::to_string(line) + m_parts[1];
    return description.compare(0, prefix.size(), prefix) == 0 ? description.substr(prefix.size()) : description;
  }

  // The component numbers the lines of a piece from 1: the description with `line` for the number
  // `given`; as it stands where it is not of the format's shape.
  std::string Renumbered(const std::string& description, LONG given, LONG line) const {
    if (m_number < 0) return description;
    const std::string was = std::to_string(given), now = std::to_string(line);
    if (m_number == 0) {
      const std::string head = m_parts[0] + was + m_parts[1];
      if (description.compare(0, head.size(), head) != 0) return description;
      return m_parts[0] + now + m_parts[1] + description.substr(head.size());
    }
    // The text first: the number follows the second part, before the last.
    const std::string tail = m_parts[1] + was + m_parts[2];
    if (description.size() < tail.size() || description.compare(description.size() - tail.size(), tail.size(), tail) != 0)
      return description;
    return description.substr(0, description.size() - tail.size()) + m_parts[1] + now + m_parts[2];
  }

 private:
  std::string m_parts[3];
  int m_number = -1, m_text = -1;  // the places of "%d" and "%s"
  bool m_plain = true;             // no other '%' before the first place
};

// The text of a code as the component's findings give it: the system-information component's description.
// Each code once: every finding and piece asks.
const std::string& Described(HRESULT hr) {
  static std::map<HRESULT, std::string> described;
  auto it = described.find(hr);
  if (it == described.end()) {
    const std::u16string d = QxMemErrorDescription(hr);
    it = described.emplace(hr, QxvHostShown(QxToUtf8(d.data(), d.size()))).first;
  }
  return it->second;
}

// The code whose description is `text`, else S_OK: a finding gives its code only in words.
HRESULT CodeDescribed(const std::string& text) {
  static const std::unordered_map<std::string, HRESULT> codes = [] {
    std::unordered_map<std::string, HRESULT> m;
    auto add = [&m](HRESULT hr) {
      if (const std::string& d = Described(hr); !d.empty()) m.emplace(d, hr);
    };
#define QX_CODE(name, value, meaning) add(name);
#define QX_ERROR QX_CODE
#define QX_SIBLING_ERROR QX_CODE
#include "QxErrorCodes.def"
    QX_STANDARD_HRESULTS(QX_CODE)
#undef QX_CODE
    return m;
  }();
  const auto it = codes.find(text);
  return it == codes.end() ? S_OK : it->second;
}

// The reports a finding's cause is looked for among, from the one after the report the finding before took.
constexpr size_t kCauseWindow = 64;

// Why the component's error findings are what they are, where the host can tell, in the words `run`
// uses for the same mistake: from the finding's script text and what the error handler received during
// the check (reports come in the order of the findings, so each finding looks after the report the one
// before it took). Takes the reports from `firstReport` on out of the error handler's record.
void AddCauses(std::vector<Finding>& findings, size_t firstReport, const CMemApplication& app, LONG language) {
  const std::vector<QxMemReport> reports = QxMemTakeReports();
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  // The finding of a member list that does not exist, whose script text is the list's name.
  const std::u16string* noList = app.ResourceString(language, 4604);
  const std::string noListText = noList ? QxvHostShown(utf8(*noList)) : "";
  // Only an E_FAIL or a report that names a parameter is looked for, and a finding's own report follows
  // within the few its check made: a scan of kCauseWindow of them that finds none stops, so that a check
  // of many findings that no report explains does not read the reports once for each.
  std::vector<size_t> candidates;
  for (size_t r = firstReport; r < reports.size(); ++r)
    if (reports[r].hr == E_FAIL || !reports[r].param.empty()) candidates.push_back(r);
  size_t next = 0;  // in candidates
  for (Finding& f : findings) {
    if (f.severity != 1) continue;
    // The code the finding stands for: its details (a call or argument refused), else its own text; a
    // member list that does not exist has its name as the script text.
    const std::string code = f.details.empty() ? f.text : f.details;
    QxvHostRefusal refusal = QxvHostRefusalOf(f.rawScript);
    refusal.check = true;
    if (!refusal.call.empty() && f.details.empty()) refusal.argument = f.rawScript;
    const bool noList = f.details.empty() && !noListText.empty() && f.text == noListText;
    refusal.hr = noList ? QXV_E_UNKNOWN_MEMBERLIST : CodeDescribed(code);
    // A label refused without a report is the script text only of a finding that is the refusal itself:
    // details name a call or argument refused for it (a POV that holds the label).
    if (!f.details.empty() && (refusal.hr == QXV_E_BAD_PERIOD || refusal.hr == QXV_E_BAD_YEAR)) refusal.argument.clear();
    const size_t window = std::min(candidates.size(), next + kCauseWindow);
    // The POV splitter and the statement parser answer E_FAIL alone, each with its report.
    for (size_t c = next; refusal.hr == E_FAIL && c < window; ++c)
      if (reports[candidates[c]].hr == E_FAIL) {
        next = c + 1;
        break;
      }
    // The report that names the finding's parameter, as its script text writes it.
    size_t found = SIZE_MAX;
    for (size_t c = next; !noList && found == SIZE_MAX && c < window; ++c) {
      const QxMemReport& report = reports[candidates[c]];
      if (!report.param.empty() && code == Described(report.hr) && InScript(f.script, QxvHostShown(utf8(report.param))))
        found = c, refusal.hr = report.hr, refusal.reports = {report};
    }
    const QxvHostCause cause = QxvHostCauseOf(refusal, &app);
    if (cause.byReport) next = found + 1;
    f.allowedIn = cause.allowedIn;
    switch (cause.kind) {
      case QxvHostCause::kNone: break;
      case QxvHostCause::kNumber: f.cause = QxvHostShown(cause.text); break;
      case QxvHostCause::kParameter: f.cause = WithoutPeriod(code) + cause.text; break;
      default: f.cause = WithoutPeriod(code) + ": " + QxvHostShown(cause.text);
    }
  }
}

// A finding of the host's own reading, as OwnFindings hands it out: a few bytes until it is printed,
// since one statement can hold one for each of the calls a whole file holds.
struct OwnFinding {
  int line;
  const std::string* text;      // held by OwnFindings until its next Before
  const std::string* argument;  // the argument the reader refused its line for (QxvRuleError::argument), or null
  bool unread;                  // of a line the reader could not read
};

// The refusals of the host's own reading that are mistakes of the file (its structure, a line or
// literal that cannot be read, a count beyond the reader's limit, a member QX has not, a number of
// arguments a member does not take), each on its line; what a script engine runs and only the host
// does not (control flow, variables, expressions) is no finding. The file is read once, before the
// check; the findings are handed out piece by piece in the order of their lines, those of one line in
// the reading's order (the file's own, each routine's and its statements' numbers, then the members).
class OwnFindings {
 public:
  OwnFindings(std::string_view bytes, IDispatch* qx) {
    // Each chain once: a large file calls the same members on many lines.
    std::unordered_map<std::string, uint32_t> judged;  // by chain, its mistake in m_texts
    std::string key;  // each chain's in turn, in one buffer: each name, '/' (which no name holds) and its count's bytes
    auto chains = [&](int line, const std::vector<QxvRuleChainLink>& links) {
      key.clear();
      for (const QxvRuleChainLink& l : links)
        (key += QxAsciiUpper(l.name) + '/').append(reinterpret_cast<const char*>(&l.args), sizeof l.args);
      auto it = judged.find(key);
      if (it == judged.end()) {
        it = judged.emplace(key, Text(QxvHostChainMistake(qx, "QX", links))).first;
        // A mistake that is the count of arguments alone: the chain without its counts has none.
        std::vector<QxvRuleChainLink> uncounted = links;
        for (QxvRuleChainLink& l : uncounted) l.args = -1;
        if (!m_texts[it->second].empty() && QxvHostChainMistake(qx, "QX", uncounted).empty())
          m_counts.insert(it->second);
      }
      if (!m_texts[it->second].empty()) m_members.push_back(Member{line, it->second});
    };
    // A number of a statement beyond the range of an amount, which the check does not evaluate. Such a number
    // has 3 digits in a row (its exponent's, or 210 before its point): a text without one is not read again.
    auto numbers = [&](const QxvRuleStatement& st) {
      if (QxvHostIsExpCall(st) && !st.chain[0].args.empty() && st.chain[0].args[0].kind == QxvRuleArgKind::kString)
        if (const std::string& e = st.chain[0].args[0].text;
            std::search_n(e.begin(), e.end(), 3, '0', [](char c, char) { return c >= '0' && c <= '9'; }) != e.end())
          if (std::string why = QxvHostStatementNumberMistake(e); !why.empty())
            m_errors.push_back(Entry{st.line, kNumbers, Text(std::move(why)), kNone, false});
    };
    const QxvRuleFile file = QxvReadRuleFile(bytes, chains, numbers);
    auto mistakes = [&](const QxvRuleErrors& errors, int group) {
      int last = 0;
      for (const QxvRuleError& e : errors.kept)
        if (!e.unsupported && !e.limit) {
          m_errors.push_back(Entry{e.line, group, Text(e.message), e.argument.empty() ? kNone : Text(e.argument), true});
          m_refusedCalls.emplace(e.line, QxAsciiUpper(QxvHostRefusalOf(e.message).call));
          if (e.nesting) m_tooDeep.push_back(e.line);
          last = e.line;
        } else if (e.limit) {
          m_limits.kept.push_back(e);
        }
      m_limits.limits += errors.limits;
      // A list drops mistakes only once it keeps the most: after the last of them.
      if (const size_t more = errors.dropped - errors.droppedUnsupported; more)
        m_errors.push_back(Entry{last, group, Text("and " + std::to_string(more) + " more the host cannot read"), kNone, false});
    };
    mistakes(file.errors, kFile);
    for (const QxvRuleRoutine& routine : file.routines) {
      mistakes(routine.errors, kRoutines);
      m_routines.emplace_back(routine.line, routine.name);
    }
    std::stable_sort(m_errors.begin(), m_errors.end(), [](const Entry& a, const Entry& b) { return a.line < b.line; });
  }

  // Those on lines before `end` (all that are left for none), not handed out before.
  std::vector<OwnFinding> Before(std::optional<int> end) {
    std::vector<Entry> entries;
    for (; m_next < m_errors.size() && (!end || m_errors[m_next].line < *end); ++m_next)
      entries.push_back(m_errors[m_next]);
    // A call the reader refuses says what is wrong with it; a count of arguments its chain would
    // add (`QX.GetCell("A#Sales", )` takes 1 argument, not 2) says it worse. A name QX has not, or
    // a count of another call of the line, is a mistake of its own.
    for (; !m_members.empty() && (!end || m_members.front().line < *end); m_members.pop_front()) {
      const Member& m = m_members.front();
      const auto [from, to] = m_refusedCalls.equal_range(m.line);
      const std::string call = m_counts.count(m.text) ? QxAsciiUpper(QxvHostRefusalOf(m_texts[m.text]).call) : "";
      if (call.empty() || std::none_of(from, to, [&call](const auto& refused) { return refused.second == call; }))
        entries.push_back(Entry{m.line, kMembers, m.text, kNone, false});
    }
    // In the order of the reading where lines are equal.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.line != b.line ? a.line < b.line : a.group < b.group;
    });
    std::vector<OwnFinding> own;
    own.reserve(entries.size());
    for (const Entry& e : entries)
      own.push_back(OwnFinding{e.line, &m_texts[e.text], e.argument == kNone ? nullptr : &m_texts[e.argument], e.unread});
    return own;
  }

  // What keeps the file from being read at all (QxvRuleError::limit): validate checks nothing then.
  const QxvRuleErrors& Limits() const { return m_limits; }
  // The first lines of the statements nested past the limit, which the check is not handed.
  const std::vector<int>& TooDeep() const { return m_tooDeep; }

  // The routine whose lines `line` is among (by the line of its header), its name; "" before the first.
  std::string RoutineOf(int line) const {
    const auto after = std::upper_bound(m_routines.begin(), m_routines.end(), line,
                                        [](int l, const std::pair<int, std::string>& r) { return l < r.first; });
    return after == m_routines.begin() ? "" : std::prev(after)->second;
  }

 private:
  // A finding by its line, the part of the reading it comes from (`group`), its text (in m_texts) and
  // the argument the reader refused (in m_texts, or kNone).
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    int line;
    int group;
    uint32_t text;
    uint32_t argument;
    bool unread;
  };
  // A chain's mistake, in the order the reading met them, which is that of their lines.
  struct Member {
    int line;
    uint32_t text;
  };
  // The parts of the reading, in their order on a line.
  enum Group { kFile, kRoutines, kNumbers, kMembers };
  uint32_t Text(std::string text) {
    m_texts.push_back(std::move(text));
    return static_cast<uint32_t>(m_texts.size() - 1);
  }

  std::vector<std::pair<int, std::string>> m_routines;  // the line of each routine's header, its name
  std::vector<std::string> m_texts;
  std::vector<Entry> m_errors;  // the reader's refusals, by line
  size_t m_next = 0;            // the first of them not handed out
  std::multimap<int, std::string> m_refusedCalls;  // the call each of the reader's refusals names, by line
  std::set<uint32_t> m_counts;  // the chains' mistakes (in m_texts) that are a count of arguments alone
  std::vector<int> m_tooDeep;   // the lines of statements nested past the limit
  QxvRuleErrors m_limits;       // what keeps the file from being read
  std::deque<Member> m_members;  // those not handed out
};

// What a piece prints, in order: a finding of the component's, or one of the host's own reading.
struct Printed {
  uint32_t index;  // in the component's findings, or in the host's
  bool own;
};

// The component's error finding on the same line that says only that the call could not be checked, or
// how many arguments it was given, takes the host's reading as its cause; the host's other refusals
// stand as findings of their own, after the component's of their line.
std::vector<Printed> Merged(std::vector<Finding>& findings, const std::vector<OwnFinding>& own) {
  const std::string generic[] = {Described(QXV_E_UNEXPECTED), Described(QXV_E_VALIDATE_UNEXPECTED),
                                 Described(QXV_E_ARGUMENT_COUNT)};
  // The component's note that an argument is no quoted text, where the host could not read the line
  // for that argument (a number it cannot hold, &H1FFFFFFFF; a string with a character after it that
  // no statement holds): the host's refusal says why, once. A variable beside it keeps its note.
  std::multimap<int, const std::string*> unread;  // the arguments of those refusals (or null), by line
  for (const OwnFinding& o : own)
    if (o.unread) unread.emplace(o.line, o.argument);
  if (!unread.empty())
    std::erase_if(findings, [&unread](const Finding& f) {
      if (f.severity != 3 || f.details != f.script) return false;
      const auto [from, to] = unread.equal_range(f.line);
      return std::any_of(from, to, [&f](const auto& o) {
        return f.script.find('"') != std::string::npos || (o.second && *o.second == f.rawScript);
      });
    });
  // Those findings, by line in their order: each takes the first of the host's refusals of its line
  // that names its call, else the first that is left, so that a line of several calls gives each its own.
  std::map<int, std::deque<size_t>> waiting;
  std::map<std::pair<int, std::string>, std::deque<size_t>> waitingFor;  // by line and call
  std::vector<bool> caused(findings.size());
  std::vector<Printed> printed;
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    printed.push_back(Printed{static_cast<uint32_t>(i), false});
    if (f.severity == 1 && f.cause.empty() && f.details.empty() &&
        std::find(std::begin(generic), std::end(generic), f.text) != std::end(generic)) {
      waiting[f.line].push_back(i);
      waitingFor[{f.line, QxAsciiUpper(QxvHostRefusalOf(f.rawScript).call)}].push_back(i);
    }
  }
  auto give = [&](std::deque<size_t>& queue, size_t i) {
    while (!queue.empty() && caused[queue.front()]) queue.pop_front();
    if (queue.empty()) return false;
    findings[queue.front()].cause = QxvHostShown(*own[i].text);
    caused[queue.front()] = true;
    queue.pop_front();
    return true;
  };
  std::vector<bool> given(own.size());
  for (size_t i = 0; i < own.size(); ++i)
    if (const std::string call = QxAsciiUpper(QxvHostRefusalOf(*own[i].text).call); !call.empty())
      if (const auto it = waitingFor.find({own[i].line, call}); it != waitingFor.end()) given[i] = give(it->second, i);
  for (size_t i = 0; i < own.size(); ++i) {
    if (const auto it = waiting.find(own[i].line); !given[i] && it != waiting.end()) given[i] = give(it->second, i);
    if (!given[i]) printed.push_back(Printed{static_cast<uint32_t>(i), true});
  }
  const auto lineOf = [&](const Printed& p) { return p.own ? own[p.index].line : findings[p.index].line; };
  std::stable_sort(printed.begin(), printed.end(),
                   [&](const Printed& a, const Printed& b) { return lineOf(a) < lineOf(b); });
  return printed;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- the pieces of a check ----------------------------------------------------------

// The file goes to the component in pieces of about this many bytes, each ending with a line that no
// statement continues past (a statement is never cut), so that what the findings of one call hold stays
// within a small multiple of the piece and a file of many findings is checked in the memory of a few.
constexpr size_t kPieceBytes = size_t{4} << 10;

// How the component decodes the file: by units of one byte, or of two (UTF-16, big-endian or not); the
// byte-order mark it reads it by, which each piece gets in place of the file's own (`skip` bytes) so
// that each is read as the whole is; and whether it is checked whole (8-bit text that holds a zero
// byte, which the UTF-16 test could take for UTF-16 in a piece).
struct Encoding {
  size_t unit = 1;
  bool bigEndian = false;
  std::string mark;
  size_t skip = 0;
  bool whole = false;
};

Encoding EncodingOf(std::string_view bytes) {
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  const size_t n = bytes.size();
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return {1, false, "\xEF\xBB\xBF", 3, false};
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return {2, true, "\xFE\xFF", 2, false};
  INT tests = IS_TEXT_UNICODE_UNICODE_MASK;
  if (IsTextUnicode(p, static_cast<int>(std::min<size_t>(n, INT_MAX - 1)), &tests))
    return {2, false, "\xFF\xFE", (tests & IS_TEXT_UNICODE_SIGNATURE) ? size_t{2} : 0, false};
  return {1, false, "", 0, bytes.find('\0') != std::string_view::npos};
}

// The code unit at byte `i`, as `e` reads the file.
unsigned UnitAt(const unsigned char* p, size_t i, const Encoding& e) {
  if (e.unit == 1) return p[i];
  return e.bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8);
}

struct Piece {
  size_t begin = 0;   // its bytes in the file, without the file's byte-order mark
  size_t end = 0;
  LONG lines = 0;     // the lines of the file before it
  bool nul = false;   // it holds a zero character: the component's check ends in it
};

// The pieces of a file, one for a file within kPieceBytes. A piece ends after a line whose last
// character other than a blank is no '_' (which would continue its statement, or end a comment), and
// in 8-bit text the next begins with no byte that starts a byte-order mark.
std::vector<Piece> Pieces(std::string_view bytes, const Encoding& e) {
  if (e.whole || bytes.size() <= kPieceBytes) return {Piece{0, bytes.size(), 0, false}};
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data());
  std::vector<Piece> pieces;
  Piece piece{e.skip, 0, 0, false};
  LONG line = 0;
  bool continues = false;  // the line so far ends in '_'
  for (size_t i = e.skip; i + e.unit <= bytes.size(); i += e.unit) {
    const unsigned c = UnitAt(p, i, e);
    if (c == 0) piece.nul = true;
    if (c != '\n') {
      if (c != ' ' && c != '\t' && c != '\r') continues = c == '_';
      continue;
    }
    ++line;
    const size_t next = i + e.unit;
    const bool marked = e.mark.empty() && next < bytes.size() && (p[next] == 0xEF || p[next] == 0xFE || p[next] == 0xFF);
    // A rest shorter than a piece goes with this one.
    if (!continues && !marked && next - piece.begin >= kPieceBytes && bytes.size() - next >= kPieceBytes) {
      piece.end = next;
      pieces.push_back(piece);
      piece = Piece{next, 0, line, false};
    }
    continues = false;
  }
  piece.end = bytes.size();
  pieces.push_back(piece);
  return pieces;
}

// Makes blanks of the statements that start on `lines` (ascending), their continued lines too, so that
// the check is not handed what the host refuses to read (each call nested in another's arguments costs
// it the text of those inside); the line ends stay, and with them every line's number.
void Blank(std::string& bytes, const Encoding& e, const std::vector<int>& lines) {
  if (lines.empty()) return;
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  size_t next = 0;
  int line = 1;
  bool blank = false, continues = false;  // the line is blanked; it ends in '_' so far
  auto starts = [&] {
    while (next < lines.size() && lines[next] < line) ++next;
    return next < lines.size() && lines[next] == line;
  };
  blank = starts();
  for (size_t i = e.skip; i + e.unit <= bytes.size(); i += e.unit) {
    const unsigned c = UnitAt(p, i, e);
    if (c == '\n') {
      ++line;
      blank = (blank && continues) || starts();
      continues = false;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r') continues = c == '_';
    if (!blank || c == '\r') continue;
    p[i] = e.unit == 2 && e.bigEndian ? 0 : ' ';
    if (e.unit == 2) p[i + 1] = e.bigEndian ? ' ' : 0;
  }
}

// The bytes the component is handed for a piece, in a byte array (VT_EMPTY for none), which it decodes.
class ByteArray {
 public:
  ByteArray() { VariantInit(&m_v); }
  ~ByteArray() { Clear(); }
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;
  // `mark` and `bytes` as they stand; false when there is no memory for them.
  bool Fill(std::string_view mark, std::string_view bytes) {
    Clear();
    const size_t size = mark.size() + bytes.size();
    if (size == 0) return true;
    SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!array) return false;
    std::memcpy(array->pvData, mark.data(), mark.size());
    std::memcpy(static_cast<char*>(array->pvData) + mark.size(), bytes.data(), bytes.size());
    m_v.vt = VT_ARRAY | VT_UI1;
    m_v.parray = array;
    return true;
  }
  void Clear() { VariantClear(&m_v); }
  const VARIANT& Variant() const { return m_v; }
  // The bytes it holds, for as long as it holds them.
  std::string_view Bytes() const {
    if (m_v.vt != (VT_ARRAY | VT_UI1)) return {};
    return {static_cast<const char*>(m_v.parray->pvData), m_v.parray->rgsabound[0].cElements};
  }

 private:
  VARIANT m_v;
};

// Checks one piece (`file`, the bytes the component is handed): its findings, on the file's lines, with
// their causes; S_OK, or the component's refusal, which the caller says.
HRESULT CheckPiece(IQxvDSRulesOMInit* rules, LONG language, const VARIANT& file, const Piece& piece,
                   const CMemApplication& app, std::vector<Finding>* findings) {
  const size_t firstReport = QxMemReportCount();
  {
    Results r;
    const HRESULT hr = rules->ValidateVBScript(language, file, &r.errors, &r.warnings, &r.info, &r.v[0], &r.v[1],
                                               &r.v[2], &r.v[3], &r.v[4]);
    if (FAILED(hr)) return hr;
    const LONG count = r.v[0].vt == (VT_ARRAY | VT_I4) ? Count(r.v[0]) : 0;
    findings->assign(static_cast<size_t>(count), Finding{});
    const FindingFormat formats[3] = {{app, language, 1}, {app, language, 2}, {app, language, 3}};
    for (LONG i = 0; i < count; ++i) {
      Finding& f = (*findings)[static_cast<size_t>(i)];
      const LONG line = LongAt(r.v[0], i, 0);
      f.line = line + piece.lines;
      f.severity = LongAt(r.v[1], i, 3);
      // A terminal shows control characters as nothing, or worse: the texts show them.
      f.description = QxvHostShown(TextAt(r.v[2], i));
      const FindingFormat& format = formats[f.severity == 1 ? 0 : f.severity == 2 ? 1 : 2];
      if (piece.lines) f.description = format.Renumbered(f.description, line, f.line);
      f.text = format.Text(f.description, f.line);
      f.rawScript = TextAt(r.v[3], i);
      f.script = QxvHostShown(f.rawScript);
      f.details = QxvHostShown(TextAt(r.v[4], i));
    }
  }  // the arrays freed before the causes are looked for
  AddCauses(*findings, firstReport, app, language);
  return S_OK;
}

// Prints a piece's findings in their order, each counted by its severity (errors, warnings, information).
void Print(const std::vector<Printed>& printed, const std::vector<Finding>& findings,
           const std::vector<OwnFinding>& own, const std::string& shownPath, size_t counts[3]) {
  for (const Printed& p : printed) {
    if (p.own) {
      // A refusal of the host's reading is an error of its line and says all it has.
      ++counts[0];
      const int line = own[p.index].line;
      std::printf("%s%s: %s: %s\n", shownPath.c_str(), line > 0 ? (":" + std::to_string(line)).c_str() : "",
                  SeverityName(1), QxvHostShown(*own[p.index].text).c_str());
      continue;
    }
    const Finding& f = findings[p.index];
    ++counts[f.severity == 1 ? 0 : f.severity == 2 ? 1 : 2];
    // A finding's texts can run to thousands of characters on one line (those of a binary file, or of a
    // statement continued over many lines): each is cut alike.
    const std::string detail = QxvHostShortened(f.details, kShownBytes);
    const std::string script = QxvHostShortened(f.script, kShownBytes);
    const std::string where = shownPath + (f.line > 0 ? ":" + std::to_string(f.line) : "");
    // An error's cause (the host's, or the refusal of the call or argument in its details) is what an
    // editor's list shows: first; the component's own text goes below it, unless the cause begins with it.
    const std::string headline = f.severity != 1 ? f.text
                                 : !f.cause.empty()              ? f.cause
                                 : !detail.empty()               ? detail
                                                                 : f.text;
    std::printf("%s: %s: %s\n", where.c_str(), SeverityName(f.severity), headline.c_str());
    if (headline.rfind(WithoutPeriod(f.text), 0) != 0) std::printf("    finding: %s\n", f.description.c_str());
    if (!script.empty()) std::printf("    script: %s\n", script.c_str());
    // The host's cause says why the call or argument its details name was refused.
    if (!detail.empty() && f.cause.empty() && headline.rfind(WithoutPeriod(detail), 0) != 0)
      std::printf("    details: %s\n", detail.c_str());
  }
}

}  // namespace

int QxvHostValidate(const QxvHostOptions& options) {
  std::string language = "1033";
  std::vector<QxvHostOption> known{{"--language", &language, nullptr, "a language ID"}};
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, known, 1, "rule file", &positional, &error))
    return QxvHostUsageError(kCommand, error);
  if (positional.empty()) return QxvHostUsageError(kCommand, "no rule file given");
  const std::string& path = positional[0];
  char* end = nullptr;
  errno = 0;
  const long languageId = std::strtol(language.c_str(), &end, 0);
  if (language.empty() || *end || errno || languageId < 0 || languageId > 0xFFFF)
    return QxvHostUsageError(kCommand, "--language needs a language ID such as 1033 or 0x0409, not '" + language + "'");

  std::string bytes;
  if (!QxvHostReadFile(path, kQxvRuleFileMaxBytes, &bytes, &error)) return QxvHostFail(kCommand, error, kQxvHostUsage);
  QxMemClassRegistration classes;
  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;

  QxMemServer server(QxMemBuildSampleApp());
  // A member-list argument names a list of the sample's member-list script.
  size_t seen = QxMemReportCount();
  if (!QxvHostLoadMemberLists(server, clsid, QxMemSampleMemberListScript(), kCommand, &seen)) return kQxvHostUsage;
  QxComPtr<IQxvDSRulesOMInit> rules;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
  if (SUCCEEDED(hr)) hr = server.InitializeRules(rules.Get());
  auto refused = [](const std::string& what, HRESULT h) {
    QxvHostFail(kCommand, what + ": " + QxvHostRefusalText(h), 0);
    QxvHostPrintReports(QxvHostStream(true));
    return kQxvHostUsage;
  };
  if (FAILED(hr)) return refused("the rules object cannot be set up", hr);

  // What the host's own reading of the file refuses, as `run` refuses it.
  QxComPtr<IDispatch> qx;
  rules->QueryInterface(IID_IDispatch, qx.PutVoid());
  OwnFindings own(bytes, qx.Get());
  // What keeps `run` from reading the file at all, refused here in its words.
  if (own.Limits().limits) {
    QxvHostPrintRefusals(kCommand, path, own.Limits());
    return QxvHostFail(kCommand, path + ": the host cannot check this file; nothing was checked", kQxvHostUsage);
  }

  const std::string shownPath = QxvHostShown(path);  // a file name can hold control characters too
  const Encoding encoding = EncodingOf(bytes);
  Blank(bytes, encoding, own.TooDeep());
  const std::vector<Piece> pieces = Pieces(bytes, encoding);
  ByteArray file;
  // A file of one piece is handed over as it stands, and its bytes go.
  if (pieces.size() == 1) {
    if (!file.Fill("", bytes)) return QxvHostFail(kCommand, "no memory for the file's bytes", kQxvHostUsage);
    std::string().swap(bytes);
  }
  size_t counts[3] = {}, total = 0;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const Piece& piece = pieces[p];
    // Where there are several, each piece is given the byte-order mark the component reads the file by.
    if (pieces.size() > 1 && !file.Fill(encoding.mark, std::string_view(bytes).substr(piece.begin, piece.end - piece.begin)))
      return QxvHostFail(kCommand, "no memory for the file's bytes", kQxvHostUsage);
    std::vector<Finding> findings;
    hr = CheckPiece(rules.Get(), static_cast<LONG>(languageId), file.Variant(), piece, *server.App(), &findings);
    if (FAILED(hr)) return refused(path + ": the component refused to check the file", hr);
    // The check ends at a line that holds a NUL, as it ends in the whole file; the host's own findings go on.
    const bool last = piece.nul || p + 1 == pieces.size();
    const std::vector<OwnFinding> ownOfPiece = own.Before(last ? std::nullopt : std::optional<int>(pieces[p + 1].lines + 1));
    const std::vector<Printed> printed = Merged(findings, ownOfPiece);
    // The check calls a statement under no routine's rules function: a call refused there that stands in
    // the routine where it is allowed is refused by the check alone.
    for (Finding& f : findings)
      if (!f.allowedIn.empty() && QxAsciiEqualNoCase(own.RoutineOf(f.line), f.allowedIn))
        f.cause += ", where this line stands: the check calls it under no routine's rules function, and a run of Sub " +
                   f.allowedIn + " accepts it";
    Print(printed, findings, ownOfPiece, shownPath, counts);
    total += printed.size();
    if (last) break;
  }
  if (total == 0)
    std::printf("%s: no findings\n", shownPath.c_str());
  else
    std::printf("%s: %s: %s, %s, %s\n", shownPath.c_str(), Counted(total, "finding", "findings").c_str(),
                Counted(counts[0], "error", "errors").c_str(), Counted(counts[1], "warning", "warnings").c_str(),
                Counted(counts[2], "information", "information").c_str());
  return counts[0] ? kQxvHostRefused : kQxvHostOk;
}
