// QxDiagnosticReport.cpp - the diagnostic log entry and its message report.
#include "QxDiagnosticReport.h"

#include "QMRException.h"
#include "QxvDiagnosticLog.h"
#include "WideString.h"

namespace {

// Owns the BSTRs of one log entry on every path.
struct EntryTexts {
  // SysFreeString ignores null, so an exit before all three texts exist frees just those that were
  // allocated.
  BSTR file = nullptr, line = nullptr, message = nullptr;
  ~EntryTexts() {
    SysFreeString(file);
    SysFreeString(line);
    SysFreeString(message);
  }
};

}  // namespace

void QxLogDiagnostic(QxDiagnosticLevel level, LONG category, const OLECHAR* file, LONG line, const OLECHAR* message,
                     LONG flag, const OLECHAR* reportMessage) noexcept {
  try {
    QxComPtr<IQxvDiagnosticLog> log;
    if (FAILED(CoCreateInstance(CLSID_QxvDiagnosticLog, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDiagnosticLog,
                                log.PutVoid())) ||
        !log)
      return;
    CWideString lineText;
    lineText.Format(u"Line %d", line);
    // Declared after `log`, so on an exception the texts are freed first and the logger is
    // released last.
    EntryTexts t;
    t.file = SysAllocString(file ? file : u"");
    t.line = lineText.AllocSysString();
    t.message = SysAllocString(message ? message : u"");
    const bool error = level == QxDiagnosticLevel::Error;
    if (error)
      log->LogError(category, t.file, t.line, t.message, flag);
    else
      log->LogWarning(category, t.file, t.line, t.message, flag);
    // The logger is let go before the error handler runs; the texts stay until the end of the try
    // block.
    log.Reset();

    // The results of LogError and LogWarning are not looked at, so a call that returns a failure
    // does not stop the report.
    ReportToErrorHandler(error ? QX_MSG_ERROR : QX_MSG_WARNING, error ? E_FAIL : S_OK, line, 1, 1, u"", file,
                         reportMessage, u"", nullptr);
  } catch (...) {
  }
}
