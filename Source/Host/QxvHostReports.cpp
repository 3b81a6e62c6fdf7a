// QxvHostReports.cpp - printing codes and error-handler messages.
#include "QxvHostReports.h"

#include <algorithm>
#include <vector>

#include "MemReports.h"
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

void QxvHostPrintReportsByKind(FILE* out) {
  struct Group {
    const char* name;
    std::vector<QxMemReport> reports;
  } groups[3] = {{"errors", {}}, {"warnings", {}}, {"information", {}}};
  for (const QxMemReport& r : QxMemReports()) groups[QxvHostReportGroup(r)].reports.push_back(r);
  if (!QxvHostTracing()) {
    const size_t total = groups[0].reports.size() + groups[1].reports.size() + groups[2].reports.size();
    if (total == 0) {
      std::fputs("Messages: none\n", out);
      return;
    }
    std::fprintf(out, "Messages: %zu\n", total);
    for (const Group& g : groups)
      for (const QxMemReport& r : g.reports) std::fprintf(out, "  %s\n", QxvHostReportText(r, false, true).c_str());
    return;
  }
  std::fputs("Error handler messages, by kind:\n", out);
  for (const Group& g : groups) {
    std::fprintf(out, "  %s: %zu\n", g.name, g.reports.size());
    for (const QxMemReport& r : g.reports) {
      const std::string text = r.message.empty() ? "(no text)" : "\"" + U8(r.message) + "\"";
      std::string where = QxvHostHrText(r.hr) + ", " + U8(r.file) + " line " + std::to_string(r.line);
      if (!r.param.empty()) where += ", parameter \"" + U8(r.param) + "\"";
      std::fprintf(out, "    %s (%s)\n", text.c_str(), where.c_str());
    }
  }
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

// What a code says is unknown; null for a code that names no label.
const char* UnknownLabelWhat(HRESULT hr) {
  switch (hr) {
    case QXV_E_BAD_ACCOUNT: return "account";
    case QXV_E_BAD_SCENARIO: return "scenario";
    case QXV_E_BAD_ENTITY: return "entity or parent";
    case QXV_E_BAD_PERIOD: return "period";
    case QXV_E_BAD_YEAR: return "year";
    case QXV_E_BAD_CUSTOM: return "custom member";
    case QXV_E_BAD_VALUE: return "year, view or value";
    case QXV_E_BAD_ICP: return "ICP member";
    default: return nullptr;
  }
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

std::string QxvHostPovMistake(const std::string& pov, HRESULT hr, size_t firstReport) {
  const std::string prefix = hr == E_FAIL ? BadPrefix(pov) : "";
  if (!prefix.empty())
    return "'" + prefix + "#' is no dimension prefix; the prefixes are S# Y# P# W# E# V# A# I# C1# C2# C3# C4#";
  const char* what = UnknownLabelWhat(hr);
  if (!what) return "";
  const std::vector<QxMemReport> reports = QxMemReports();
  for (size_t i = firstReport; i < reports.size(); ++i)
    if (!reports[i].param.empty())
      return QxvHostNoMember(what, QxToUtf8(reports[i].param.data(), reports[i].param.size()));
  return pov + " names a label the sample application does not have";
}
