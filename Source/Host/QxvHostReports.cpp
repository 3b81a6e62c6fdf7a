// QxvHostReports.cpp - printing codes and error-handler messages.
#include "QxvHostReports.h"

#include <vector>

#include "MemReports.h"
#include "QxvHostOutput.h"

std::string QxvHostReportText(const QxMemReport& r, bool withFlags) {
  static const char* const kKinds[] = {"error", "error", "warning", "information"};
  std::string text = r.kind >= 0 && r.kind <= 3 ? kKinds[r.kind] : "message";
  text += " " + QxvHostHrText(r.hr) + " in " + QxToUtf8(r.file.data(), r.file.size()) + " line " +
          std::to_string(r.line);
  if (withFlags) text += ", flags " + std::to_string(r.flag1) + " " + std::to_string(r.flag2);
  if (!r.param.empty()) text += ", parameter \"" + QxToUtf8(r.param.data(), r.param.size()) + "\"";
  if (!r.message.empty()) text += ", message \"" + QxToUtf8(r.message.data(), r.message.size()) + "\"";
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
  for (const QxMemReport& r : QxMemReports()) {
    // Kinds 0 and 1 are errors (to a new handler, to the host's), 2 warnings, 3 information.
    groups[r.kind == 2 ? 1 : r.kind == 3 ? 2 : 0].reports.push_back(r);
  }
  std::fputs("Error handler messages, by kind:\n", out);
  for (const Group& g : groups) {
    std::fprintf(out, "  %s: %zu\n", g.name, g.reports.size());
    for (const QxMemReport& r : g.reports) {
      const std::string text =
          r.message.empty() ? "(no text)" : "\"" + QxToUtf8(r.message.data(), r.message.size()) + "\"";
      std::string where = QxvHostHrText(r.hr) + ", " + QxToUtf8(r.file.data(), r.file.size()) + " line " +
                          std::to_string(r.line);
      if (!r.param.empty()) where += ", parameter \"" + QxToUtf8(r.param.data(), r.param.size()) + "\"";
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
  FILE* out = QxvHostStream(FAILED(hr));
  std::fprintf(out, "%s: %s\n", call.c_str(), QxvHostRefusalText(hr).c_str());
  *reportsSeen = QxvHostPrintReportsFrom(*reportsSeen, out);
  return SUCCEEDED(hr);
}
