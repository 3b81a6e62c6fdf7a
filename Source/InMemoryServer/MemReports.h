// MemReports.h - the recording error handler and diagnostic logger.
//
// Every message the component sends reaches one process-wide record, whether
// it went to a new error-handler instance (kinds 0, 2, 3) or to the host's own
// handler (kind 1), and every diagnostic log entry reaches another, so tests
// read back exactly what was reported.
#pragma once

#include <string>
#include <vector>

#include "MemFaults.h"
#include "QMRErrorHandler.h"
#include "QxvDiagnosticLog.h"

struct QxMemReport {
  LONG kind;
  HRESULT hr;
  LONG line;
  LONG flag1;
  LONG flag2;
  std::u16string empty;
  std::u16string text0;
  std::u16string file;
  std::u16string version;
  std::u16string message;
  std::u16string param;
  LONG reserved;
  int handlerId;  // which handler object received it (see CMemErrorHandler::Id)
};

struct QxMemLogEntry {
  bool error;  // LogError, else LogWarning
  LONG category;
  std::u16string file;
  std::u16string line;
  std::u16string message;
  LONG flag;
};

std::vector<QxMemReport> QxMemReports();
// How many reports QxMemReports would answer, without copying them.
size_t QxMemReportCount();
// The reports so far, moved out: the record of reports is empty after it
// (the diagnostic log is left as it is), so that a host that keeps what it
// prints of them need not hold them twice.
std::vector<QxMemReport> QxMemTakeReports();
// The messages of one kind (0 error, 1 error through the host's handler, 2
// warning, 3 information), in the order received.
std::vector<QxMemReport> QxMemReportsOfKind(LONG kind);
std::vector<QxMemLogEntry> QxMemLogEntries();
void QxMemClearReports();

class CMemErrorHandler : public CMemDual<IQMRErrorHandler> {
 public:
  CMemErrorHandler();
  QX_BEGIN_INTERFACE_TABLE(CMemErrorHandler)
  QX_INTERFACE(IQMRErrorHandler)
  QX_INTERFACE_VIA(IDispatch, IQMRErrorHandler)
  QX_END_INTERFACE_TABLE()
  HRESULT HandleError(LONG lKind, HRESULT hr, LONG lLine, LONG lFlag1, LONG lFlag2, BSTR bstrEmpty, BSTR bstrText0,
                      BSTR bstrSourceFile, BSTR bstrVersion, BSTR bstrMessage, BSTR bstrParameter,
                      LONG lReserved) override;
  int Id() const { return m_id; }

 private:
  int m_id;
};

class CMemDiagnosticLog : public CMemDual<IQxvDiagnosticLog> {
 public:
  QX_BEGIN_INTERFACE_TABLE(CMemDiagnosticLog)
  QX_INTERFACE(IQxvDiagnosticLog)
  QX_INTERFACE_VIA(IDispatch, IQxvDiagnosticLog)
  QX_END_INTERFACE_TABLE()
  HRESULT LogWarning(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) override;
  HRESULT LogError(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) override;
};

// Registers, for this process, the classes that the component creates with
// CoCreateInstance (the error handler, the diagnostic logger, the data buffer,
// the rules-information object); revokes
// them when destroyed. One instance at a time.
class QxMemClassRegistration {
 public:
  QxMemClassRegistration();
  ~QxMemClassRegistration();
  QxMemClassRegistration(const QxMemClassRegistration&) = delete;
  QxMemClassRegistration& operator=(const QxMemClassRegistration&) = delete;

 private:
  std::vector<DWORD> m_cookies;
};

// Adds a class to the registration made by QxMemClassRegistration (for
// siblings defined in other files of the server).
using QxMemCreateFn = HRESULT (*)(REFIID riid, void** ppv);
void QxMemRegisterCreatableClass(REFCLSID clsid, QxMemCreateFn create);
