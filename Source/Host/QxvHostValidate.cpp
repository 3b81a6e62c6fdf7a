// QxvHostValidate.cpp - `qxvhost validate RULEFILE`: check a rule file
// without running it, as the server's rules editor does, and print the
// findings the way a compiler prints its errors.
//
// A file beyond the limits `run` holds a rule file to is refused as `run`
// refuses it. Else the host creates and initialises the rules object against
// the sample application and hands it the file's bytes as they stand, in a
// byte array, through ValidateVBScript; the component decodes them. Each
// finding is one line "FILE:LINE: SEVERITY: DESCRIPTION", then its script
// text and its details, indented; an error whose details are its cause is
// "FILE:LINE: error: CAUSE, parameter "LABEL"" (and why, where the host can
// tell), then the component's finding text and the script text; then a count.
//
// Exit codes: 0 no finding is an error; 1 at least one is; 2 usage, a file
// that cannot be read or is beyond the limits, or a refusal of the
// component; 3 a component that cannot be loaded.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "MemServices.h"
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

// The elements of a one-dimensional VT_I4 or VT_BSTR array (none for VT_EMPTY).
std::vector<LONG> Longs(const VARIANT& v) {
  std::vector<LONG> out;
  if (v.vt != (VT_ARRAY | VT_I4)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    LONG x = 0;
    SafeArrayGetElement(v.parray, &i, &x);
    out.push_back(x);
  }
  return out;
}
std::vector<std::string> Texts(const VARIANT& v, bool shown = true) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(v.parray, &i, &b);
    // A terminal shows control characters as nothing, or worse: show them.
    const std::string text = QxToUtf8(b ? b : u"", SysStringLen(b));
    out.push_back(shown ? QxvHostShown(text) : text);
    SysFreeString(b);
  }
  return out;
}

const char* SeverityName(LONG severity) {
  switch (severity) {
    case 1: return "error";
    case 2: return "warning";
    default: return "information";
  }
}

// One finding, the component's or the host's own.
struct Finding {
  int line = 0;
  LONG severity = 3;
  std::string description;  // as the component formatted it, "Line 18, Error: TEXT" (shown)
  std::string text;         // the finding's own text: the description without its line and severity
  std::string script, details;  // shown, whole
  std::string rawScript;        // as the component gave it, for the host's reading
  // What the host says where it can tell more than the component's text: the headline.
  std::string cause;
  bool ownFinding = false;  // a refusal of the host's own reading of the file
  bool unreadLine = false;  // of those, one of a line the reader could not read
  std::string allowedIn;    // the routine a call refused under the rules function is allowed in
};

// A text of a report as it stands in a finding's script text: as written
// there, a quote doubled.
bool InScript(const std::string& script, const std::string& text) {
  std::string doubled;
  for (const char c : text) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
  return script.find(text) != std::string::npos || script.find(doubled) != std::string::npos;
}

// A text without its closing period, and a code's description without the note of what its parameter
// names, which the host gives after it.
std::string WithoutPeriod(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return QxvHostWithoutParameterNote(std::move(text));
}

// The finding's own text: the description without the prefix the severity's
// format puts before it ("Line 18, Error: "), which the host's line says.
std::string FindingText(const std::string& description, LONG severity, int line, const CMemApplication& app,
                        LONG language) {
  const LONG id = severity == 1 ? 4025 : severity == 2 ? 4304 : 4305;
  const std::u16string* format = app.ResourceString(language, id);
  std::string prefix = format ? QxToUtf8(format->data(), format->size())
                              : severity == 1 ? "Line %d, Error: %s" : severity == 2 ? "Line %d, Warning: %s"
                                                                                     : "Line %d, Information: %s";
  const size_t text = prefix.find("%s");
  if (text == std::string::npos || prefix.find('%') != prefix.find("%d")) return description;
  prefix.resize(text);
  prefix.replace(prefix.find("%d"), 2, std::to_string(line));
  return description.compare(0, prefix.size(), QxvHostShown(prefix)) == 0 ? description.substr(prefix.size())
                                                                          : description;
}

// The text of a code as the component's findings give it: the system-information component's description.
std::string Described(HRESULT hr) {
  const std::u16string d = QxMemErrorDescription(hr);
  return QxvHostShown(QxToUtf8(d.data(), d.size()));
}

// The first number beyond the range of an amount in a finding's script text:
// in the arguments of the call it is, or in the argument it is (a POV, a
// factor); empty when none is.
std::string NumberMistake(const std::string& script) {
  std::vector<std::string> texts = QxvHostCallArguments(script);
  if (QxvHostCallName(script).empty()) texts.push_back(script);
  for (const std::string& text : texts)
    if (std::string why = QxvHostStatementNumberMistake("A#X = " + text); !why.empty()) return why;
  return "";
}

// Why the component's error findings are what they are, where the host can
// tell: from what the error handler received during the check (reports come
// in the order of the findings, so each finding looks after the report the
// one before it took) and from the finding's script text, in the words `run`
// uses for the same mistake.
void AddCauses(std::vector<Finding>& findings, size_t firstReport, const CMemApplication& app, LONG language) {
  const std::vector<QxMemReport> reports = QxMemReports();
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  // The finding of a member list that does not exist, whose script text is the list's name.
  const std::u16string* noList = app.ResourceString(language, 4604);
  const std::string noListText = noList ? QxvHostShown(utf8(*noList)) : "";
  size_t next = firstReport;
  for (Finding& f : findings) {
    if (f.severity != 1) continue;
    // A member list that does not exist: its name is the script text.
    if (f.details.empty() && !noListText.empty() && f.text == noListText) {
      f.cause = WithoutPeriod(f.text) + QxvHostLabelCause(QXV_E_UNKNOWN_MEMBERLIST, f.rawScript, &app);
      continue;
    }
    // The code the finding stands for: its details (a call or argument refused), else its own text.
    const std::string code = f.details.empty() ? f.text : f.details;
    std::string statement;
    const bool isStatement = QxvHostStatementOfCall(f.rawScript, &statement);
    std::string why;
    if (code == Described(E_FAIL)) {
      // The POV splitter and the statement parser answer E_FAIL alone; the text says why.
      // A POV argument is the finding's script; a call checked by calling is, with its arguments.
      const std::string call = isStatement ? "" : QxvHostCallName(f.rawScript);
      why = isStatement     ? QxvHostStatementMistake(statement)
            : call.empty() ? QxvHostPovMistake(f.rawScript, E_FAIL, reports.size())
                           : QxvHostCallArgumentMistake(call, QxvHostCallArguments(f.rawScript));
      for (size_t r = next; r < reports.size(); ++r)
        if (reports[r].hr == E_FAIL) {
          next = r + 1;
          break;
        }
    } else if (code == Described(QXV_E_WRONG_RULES_FUNCTION)) {
      why = QxvHostRulesFunctionMistake(QxvHostCallName(f.rawScript), f.rawScript);
      constexpr std::string_view kAllowed = " is allowed only in Sub ";
      if (const size_t at = why.find(kAllowed); at != std::string::npos) f.allowedIn = why.substr(at + kAllowed.size());
    } else if (code == Described(QXV_E_OPERAND_COUNT)) {
      why = QxvHostCallOperandCountMistake(QxvHostCallName(f.rawScript), QxvHostCallArguments(f.rawScript));
    } else if (code == Described(QXV_E_UNEXPECTED) || code == Described(E_INVALIDARG)) {
      // A number beyond the doubles in the argument refused, or in an argument of the call, is the
      // cause in run's words alone: the code's own text does not say it.
      if (const std::string number = NumberMistake(f.rawScript); !number.empty()) {
        f.cause = QxvHostShown(number);
        continue;
      }
    } else {
      for (const HRESULT embedded : {QXV_E_UNKNOWN_FUNCTION, QXV_E_ARGUMENT_COUNT})
        if (why.empty() && code == Described(embedded))
          why = QxvHostCallEmbeddedMistake(QxvHostCallName(f.rawScript), QxvHostCallArguments(f.rawScript), embedded);
    }
    if (!why.empty()) {
      f.cause = WithoutPeriod(code) + ": " + QxvHostShown(why);
      continue;
    }
    for (size_t r = next; r < reports.size(); ++r) {
      const QxMemReport& report = reports[r];
      if (report.param.empty() || code != Described(report.hr)) continue;
      const std::string param = utf8(report.param);
      if (!InScript(f.script, QxvHostShown(param))) continue;
      // A number the method could not take says why, as in a run (QX.Trans's factor "1e309").
      const std::string number = QxvHostNumberMistake(param);
      f.cause = !number.empty() ? QxvHostShown(number) : WithoutPeriod(code) + QxvHostLabelCause(report.hr, param, &app);
      next = r + 1;
      break;
    }
    // An entity sum over the current entity, which a check has not: a run for an entity computes it.
    if (f.cause.empty() && code == Described(QXV_E_BAD_ENTITY))
      if (const std::string why = QxvHostCheckEntityMistake(QxvHostCallName(f.rawScript), QxvHostCallArguments(f.rawScript));
          !why.empty())
        f.cause = WithoutPeriod(code) + ": " + QxvHostShown(why);
    // A label the check refused without a report (a period's, whose lookup leaves the relative
    // keywords to try) is the finding's script text, the argument.
    if (f.cause.empty() && f.details.empty() && !f.rawScript.empty())
      for (const HRESULT named : {QXV_E_BAD_PERIOD, QXV_E_BAD_YEAR})
        if (code == Described(named)) f.cause = WithoutPeriod(code) + QxvHostLabelCause(named, f.rawScript, &app);
  }
}

// The refusals of the host's own reading of the file that are mistakes of
// the file (its structure, a line or literal that cannot be read, a count
// beyond the reader's limit, a member QX has not, a number of arguments a
// member does not take), each on its line. What a script engine runs and only
// the host does not (control flow, variables, expressions) is no finding.
// *routines gets each routine's header line and name.
std::vector<Finding> OwnFindings(std::string_view bytes, IDispatch* qx, std::vector<std::pair<int, std::string>>* routines) {
  auto finding = [](int line, const std::string& text) {
    Finding f;
    f.line = line;
    f.severity = 1;
    f.text = QxvHostShown(text);
    f.ownFinding = true;
    return f;
  };
  // Each chain once: a large file calls the same members on many lines.
  std::map<std::string, std::string> judged;
  std::vector<Finding> members;
  auto chains = [&](int line, const std::vector<QxvRuleChainLink>& links) {
    std::string key;
    for (const QxvRuleChainLink& l : links) key += QxAsciiUpper(l.name) + "/" + std::to_string(l.args) + ".";
    auto it = judged.find(key);
    if (it == judged.end()) it = judged.emplace(key, QxvHostChainMistake(qx, "QX", links)).first;
    if (!it->second.empty()) members.push_back(finding(line, it->second));
  };
  const QxvRuleFile file = QxvReadRuleFile(bytes, chains);
  std::vector<Finding> own;
  std::set<int> refusedLines;
  auto mistakes = [&](const QxvRuleErrors& errors) {
    for (const QxvRuleError& e : errors.kept)
      if (!e.unsupported) {
        own.push_back(finding(e.line, e.message));
        own.back().unreadLine = true;
        refusedLines.insert(e.line);
      }
    if (const size_t more = errors.dropped - errors.droppedUnsupported; more)
      own.push_back(finding(own.empty() ? 0 : own.back().line, "and " + std::to_string(more) + " more the host cannot read"));
  };
  mistakes(file.errors);
  for (const QxvRuleRoutine& routine : file.routines) {
    routines->emplace_back(routine.line, routine.name);
    mistakes(routine.errors);
    // A number of a statement beyond the range of an amount, which the check does not evaluate.
    for (const QxvRuleStatement& st : routine.statements)
      if (QxvHostIsExpCall(st) && !st.chain[0].args.empty() && st.chain[0].args[0].kind == QxvRuleArgKind::kString)
        if (std::string why = QxvHostStatementNumberMistake(st.chain[0].args[0].text); !why.empty())
          own.push_back(finding(st.line, why));
  }
  // A line the reader refuses says what is wrong with it; what its chains would add
  // (`QX.GetCell("A#Sales", )` takes 1 argument, not 2) says it worse.
  for (Finding& f : members)
    if (!refusedLines.count(f.line)) own.push_back(std::move(f));
  return own;
}

// The component's error finding on the same line that says only that the call
// could not be checked, or how many arguments it was given, takes the host's
// reading as its cause; the host's other refusals stand as findings of their own.
std::vector<Finding> Merged(std::vector<Finding> findings, std::vector<Finding> own) {
  const std::string generic[] = {Described(QXV_E_UNEXPECTED), Described(QXV_E_VALIDATE_UNEXPECTED),
                                 Described(QXV_E_ARGUMENT_COUNT)};
  // The component's note that an argument is no quoted text, where the host could not read the line
  // for that argument (a number it cannot hold, &H1FFFFFFFF; a string with a character after it that
  // no statement holds): the host's refusal says why, once. A variable beside it keeps its note.
  std::erase_if(findings, [&own](const Finding& f) {
    if (f.severity != 3 || f.details != f.script) return false;
    return std::any_of(own.begin(), own.end(), [&f](const Finding& o) {
      return o.unreadLine && o.line == f.line &&
             (f.script.find('"') != std::string::npos || o.text.find("the number " + f.script + " ") != std::string::npos);
    });
  });
  for (Finding& o : own) {
    for (Finding& f : findings) {
      if (f.line != o.line || f.severity != 1 || !f.cause.empty() || !f.details.empty()) continue;
      if (std::find(std::begin(generic), std::end(generic), f.text) == std::end(generic)) continue;
      f.cause = o.text;
      o.line = -1;  // taken
      break;
    }
    if (o.line >= 0) findings.push_back(std::move(o));
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

std::string Counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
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
  // What `run` refuses before it reads a statement, refused here in its words.
  if (const QxvRuleErrors limits = QxvRuleFileLimitErrors(bytes); !limits.Empty()) {
    QxvHostPrintRefusals(kCommand, path, limits);
    return QxvHostFail(kCommand, path + ": the host cannot check this file; nothing was checked", kQxvHostUsage);
  }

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
  if (SUCCEEDED(hr)) hr = QxvHostInitialize(rules.Get(), server);
  if (FAILED(hr)) {
    QxvHostFail(kCommand, "the rules object cannot be set up: " + QxvHostRefusalText(hr), 0);
    QxvHostPrintReports(QxvHostStream(true));
    return kQxvHostUsage;
  }

  // The bytes as they stand, in a byte array: the component decodes them.
  VARIANT file;
  VariantInit(&file);
  if (!bytes.empty()) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
    file.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    void* data = nullptr;
    if (!file.parray || FAILED(SafeArrayAccessData(file.parray, &data))) {
      if (file.parray) SafeArrayDestroy(file.parray);
      return QxvHostFail(kCommand, "no memory for the file's bytes", kQxvHostUsage);
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(file.parray);
    file.vt = VT_ARRAY | VT_UI1;
  }
  Results r;
  const size_t firstReport = QxMemReportCount();
  hr = rules->ValidateVBScript(static_cast<LONG>(languageId), file, &r.errors, &r.warnings, &r.info, &r.v[0], &r.v[1],
                               &r.v[2], &r.v[3], &r.v[4]);
  VariantClear(&file);
  if (FAILED(hr)) {
    QxvHostFail(kCommand, path + ": the component refused to check the file: " + QxvHostRefusalText(hr), 0);
    QxvHostPrintReports(QxvHostStream(true));
    return kQxvHostUsage;
  }

  const std::vector<LONG> lines = Longs(r.v[0]), severities = Longs(r.v[1]);
  const std::vector<std::string> descriptions = Texts(r.v[2]), scripts = Texts(r.v[3]), details = Texts(r.v[4]),
                                 rawScripts = Texts(r.v[3], false);
  std::vector<Finding> findings(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Finding& f = findings[i];
    f.line = lines[i];
    f.severity = i < severities.size() ? severities[i] : 3;
    f.description = i < descriptions.size() ? descriptions[i] : "";
    f.text = FindingText(f.description, f.severity, f.line, *server.App(), static_cast<LONG>(languageId));
    f.script = i < scripts.size() ? scripts[i] : "";
    f.rawScript = i < rawScripts.size() ? rawScripts[i] : "";
    f.details = i < details.size() ? details[i] : "";
  }
  AddCauses(findings, firstReport, *server.App(), static_cast<LONG>(languageId));
  // What the host's own reading of the file refuses, as `run` refuses it.
  QxComPtr<IDispatch> qx;
  rules->QueryInterface(IID_IDispatch, qx.PutVoid());
  std::vector<std::pair<int, std::string>> routines;  // by the line of their header, in file order
  findings = Merged(std::move(findings), OwnFindings(bytes, qx.Get(), &routines));
  // The check calls a statement under no routine's rules function: a call refused there that stands in
  // the routine where it is allowed is refused by the check alone.
  for (Finding& f : findings) {
    if (f.allowedIn.empty()) continue;
    const auto after = std::upper_bound(routines.begin(), routines.end(), f.line,
                                        [](int line, const auto& routine) { return line < routine.first; });
    if (after != routines.begin() && QxAsciiEqualNoCase(std::prev(after)->second, f.allowedIn))
      f.cause += ", where this line stands: the check calls it under no routine's rules function, and a run of Sub " +
                 f.allowedIn + " accepts it";
  }

  const std::string shownPath = QxvHostShown(path);  // a file name can hold control characters too
  size_t counts[3] = {};
  for (const Finding& f : findings) {
    ++counts[f.severity == 1 ? 0 : f.severity == 2 ? 1 : 2];
    // A finding's texts can run to thousands of characters on one line (those of a binary file, or of a
    // statement continued over many lines): each is cut alike.
    const std::string detail = QxvHostShortened(f.details, kShownBytes);
    const std::string script = QxvHostShortened(f.script, kShownBytes);
    const std::string where = shownPath + (f.line > 0 ? ":" + std::to_string(f.line) : "");
    // An error's cause (the host's, or the refusal of the call or argument in its details) is what an
    // editor's list shows: first; the component's own text goes below it, unless the cause begins with it.
    const std::string headline = f.severity != 1 || f.ownFinding ? f.text
                                 : !f.cause.empty()              ? f.cause
                                 : !detail.empty()               ? detail
                                                                 : f.text;
    std::printf("%s: %s: %s\n", where.c_str(), SeverityName(f.severity), headline.c_str());
    if (f.ownFinding) continue;
    if (headline.rfind(WithoutPeriod(f.text), 0) != 0) std::printf("    finding: %s\n", f.description.c_str());
    if (!script.empty()) std::printf("    script: %s\n", script.c_str());
    // The host's cause says why the call or argument its details name was refused.
    if (!detail.empty() && f.cause.empty() && headline.rfind(WithoutPeriod(detail), 0) != 0)
      std::printf("    details: %s\n", detail.c_str());
  }
  if (findings.empty())
    std::printf("%s: no findings\n", shownPath.c_str());
  else
    std::printf("%s: %s: %s, %s, %s\n", shownPath.c_str(), Counted(findings.size(), "finding", "findings").c_str(),
                Counted(counts[0], "error", "errors").c_str(), Counted(counts[1], "warning", "warnings").c_str(),
                Counted(counts[2], "information", "information").c_str());
  return counts[0] ? kQxvHostRefused : kQxvHostOk;
}
