// QxvHostReports.cpp - printing codes and error-handler messages.
#include "QxvHostReports.h"

#include "MemReports.h"

std::string QxvHostHrText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  const char* name = QxHResultName(hr);
  if (!name) return buf;
  if (hr == S_OK) return name;
  return std::string(name) + " (" + buf + ")";
}

void QxvHostPrintReports(FILE* out) {
  static const char* const kKinds[] = {"error", "error", "warning", "information"};
  auto reports = QxMemReports();
  if (reports.empty()) {
    std::fputs("Error handler: no messages\n", out);
    return;
  }
  std::fprintf(out, "Error handler: %zu message(s)\n", reports.size());
  for (const QxMemReport& r : reports) {
    const char* kind = r.kind >= 0 && r.kind <= 3 ? kKinds[r.kind] : "message";
    std::fprintf(out, "  %s %s in %s line %d, flags %d %d", kind, QxvHostHrText(r.hr).c_str(),
                 QxToUtf8(r.file.data(), r.file.size()).c_str(), r.line, r.flag1, r.flag2);
    if (!r.param.empty()) std::fprintf(out, ", parameter \"%s\"", QxToUtf8(r.param.data(), r.param.size()).c_str());
    if (!r.message.empty())
      std::fprintf(out, ", message \"%s\"", QxToUtf8(r.message.data(), r.message.size()).c_str());
    std::fputc('\n', out);
  }
}
