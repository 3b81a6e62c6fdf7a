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
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "MemServices.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostFiles.h"
#include "QxvHostLoader.h"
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
std::vector<std::string> Texts(const VARIANT& v) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(v.parray, &i, &b);
    // A terminal shows control characters as nothing, or worse: show them.
    out.push_back(QxvHostShown(QxToUtf8(b ? b : u"", SysStringLen(b))));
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

// What the error handler received during the check adds to each error
// finding with details: the label a report of the code the details describe
// named, and why a refused destination is none or a text failed to parse.
struct FindingCause {
  std::string label;  // shown
  std::string why;    // shown
};

// A text of a report as it stands in a finding's script text: as written
// there, a quote doubled.
bool InScript(const std::string& script, const std::string& text) {
  std::string doubled;
  for (const char c : text) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
  return script.find(text) != std::string::npos || script.find(doubled) != std::string::npos;
}

// The statement text of each QX.Exp or QX.ABSExp call of a rule file, by the
// line it starts on, as `run` reads the file and hands the text over.
std::multimap<int, std::string> ExpStatements(const QxvRuleFile& file) {
  std::multimap<int, std::string> texts;
  for (const QxvRuleRoutine& routine : file.routines)
    for (const QxvRuleStatement& st : routine.statements)
      if (QxvHostIsExpCall(st) && !st.chain[0].args.empty()) texts.emplace(st.line, st.chain[0].args[0].text);
  return texts;
}

// Findings and reports come in the same order, so each finding looks after
// the report the one before it took: one whose parameter (for a code the
// details describe), or whose message (the statement or POV of an E_FAIL,
// which names no parameter), stands in the finding's script text. A
// statement QX.Exp could not parse is judged as `run` judges it, from the
// text the file (`bytes`) hands over; any other E_FAIL's text is a POV.
std::vector<FindingCause> FindingCauses(const std::vector<LONG>& lines, const std::vector<LONG>& severities,
                                        const std::vector<std::string>& scripts,
                                        const std::vector<std::string>& details, size_t firstReport,
                                        const CMemApplication& app, std::string_view bytes) {
  const std::vector<QxMemReport> reports = QxMemReports();
  std::optional<std::multimap<int, std::string>> statements;  // read once, where a finding needs them
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  std::vector<FindingCause> causes(lines.size());
  size_t next = firstReport;
  for (size_t i = 0; i < lines.size() && i < scripts.size() && i < details.size(); ++i) {
    if (i >= severities.size() || severities[i] != 1 || details[i].empty()) continue;
    for (size_t r = next; r < reports.size(); ++r) {
      const QxMemReport& report = reports[r];
      // The details are the system-information component's description of the code.
      if (details[i] != QxvHostShown(utf8(QxMemErrorDescription(report.hr)))) continue;
      std::string why;
      if (report.hr == E_FAIL && !report.message.empty()) {
        const std::string text = utf8(report.message);
        if (!InScript(scripts[i], QxvHostShown(text))) continue;
        why = QxvHostPovSyntaxMistake(text);
        if (!statements) statements = ExpStatements(QxvReadRuleFile(bytes));
        const auto [first, end] = statements->equal_range(lines[i]);
        for (auto s = first; s != end; ++s)
          if (InScript(scripts[i], QxvHostShown(s->second))) {
            why = QxvHostStatementMistake(s->second);
            break;
          }
      } else if (!report.param.empty()) {
        const std::string param = utf8(report.param);
        if (!InScript(scripts[i], QxvHostShown(param))) continue;
        causes[i].label = QxvHostShown(param);
        if (report.hr == QXV_E_OUTSIDE_DATAUNIT) why = QxvHostDestinationCause(param, app);
      } else {
        continue;
      }
      causes[i].why = QxvHostShown(why);
      next = r + 1;
      break;
    }
  }
  return causes;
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
  const std::vector<std::string> descriptions = Texts(r.v[2]), scripts = Texts(r.v[3]), details = Texts(r.v[4]);
  const std::vector<FindingCause> causes =
      FindingCauses(lines, severities, scripts, details, firstReport, *server.App(), bytes);
  const std::string shownPath = QxvHostShown(path);  // a file name can hold control characters too
  size_t counts[3] = {};
  for (size_t i = 0; i < lines.size(); ++i) {
    const LONG severity = i < severities.size() ? severities[i] : 3;
    ++counts[severity == 1 ? 0 : severity == 2 ? 1 : 2];
    const std::string description = i < descriptions.size() ? descriptions[i] : "";
    // A finding's texts can run to thousands of characters on one line (those of a binary file, or of a
    // statement continued over many lines): each is cut alike.
    const std::string detail = i < details.size() ? QxvHostShortened(details[i], kShownBytes) : "";
    const std::string script = i < scripts.size() ? QxvHostShortened(scripts[i], kShownBytes) : "";
    // An error's details are its cause (the refusal of the call or of the argument), which an editor's list
    // shows: first, with the label; the component's own text goes below it. Other details name an argument.
    if (severity == 1 && !detail.empty()) {
      std::string cause = detail;
      if (!causes[i].label.empty() || !causes[i].why.empty()) {
        if (cause.back() == '.') cause.pop_back();
        if (!causes[i].label.empty()) cause += ", parameter \"" + causes[i].label + "\"";
        if (!causes[i].why.empty()) cause += (causes[i].label.empty() ? ": " : "; ") + causes[i].why;
      }
      std::printf("%s:%d: error: %s\n", shownPath.c_str(), lines[i], cause.c_str());
      std::printf("    finding: %s\n", description.c_str());
      if (!script.empty()) std::printf("    script: %s\n", script.c_str());
      continue;
    }
    std::printf("%s:%d: %s: %s\n", shownPath.c_str(), lines[i], SeverityName(severity), description.c_str());
    if (!script.empty()) std::printf("    script: %s\n", script.c_str());
    if (!detail.empty()) std::printf("    details: %s\n", detail.c_str());
  }
  if (lines.empty())
    std::printf("%s: no findings\n", shownPath.c_str());
  else
    std::printf("%s: %s: %s, %s, %s\n", shownPath.c_str(), Counted(lines.size(), "finding", "findings").c_str(),
                Counted(counts[0], "error", "errors").c_str(), Counted(counts[1], "warning", "warnings").c_str(),
                Counted(counts[2], "information", "information").c_str());
  return r.errors ? kQxvHostRefused : kQxvHostOk;
}
