// QxvHostReports.cpp - printing codes and error-handler messages.
#include "QxvHostReports.h"

#include <string_view>
#include <vector>

#include "MemReports.h"
#include "QxvHostOutput.h"

namespace {

std::string U8(const std::u16string& s) { return QxvHostShown(QxToUtf8(s.data(), s.size())); }

// A message's group: kinds 0 and 1 are errors (to a new handler, to the host's), 2 warnings, 3 information.
int ReportGroup(const QxMemReport& r) { return r.kind == 2 ? 1 : r.kind == 3 ? 2 : 0; }

// One message as "error QXV_E_... (0x...) in FILE line N" under the trace, with the flags when asked, and
// its parameter and message text where it has them.
std::string ReportText(const QxMemReport& r, bool withFlags, bool withMeaning = false) {
  static const char* const kKinds[] = {"error", "error", "warning", "information"};
  std::string text = r.kind >= 0 && r.kind <= 3 ? kKinds[r.kind] : "message";
  if (!QxvHostTracing()) {
    // What a rule author can act on: an error's code, a message's text; not where in the component it arose.
    if (ReportGroup(r) != 0) return text + ": " + (r.message.empty() ? "(no text)" : "\"" + U8(r.message) + "\"");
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

bool IsFolded(size_t index, const std::vector<std::pair<size_t, size_t>>& folded) {
  for (const auto& [first, end] : folded)
    if (index >= first && index < end) return true;
  return false;
}

}  // namespace

void QxvHostPrintReports(FILE* out) {
  auto reports = QxMemReports();
  if (reports.empty()) {
    std::fputs("Error handler: no messages\n", out);
    return;
  }
  std::fprintf(out, "Error handler: %zu message(s)\n", reports.size());
  for (const QxMemReport& r : reports) std::fprintf(out, "  %s\n", ReportText(r, true).c_str());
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
    if (!trace && IsFolded(i, folded)) continue;
    const QxMemReport& r = reports[i];
    const int group = ReportGroup(r);
    if (!trace) {
      Write(group, "  " + ReportText(r, false, true) + "\n");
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
    std::fprintf(out, "    error handler: %s\n", ReportText(reports[i], false).c_str());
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
