// MemReports.cpp - recording error handler, diagnostic logger and class registration.
#include "MemReports.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "MemDataBuffer.h"
#include "MemServices.h"
#include "MemSupport.h"

namespace {

// Keeps process-wide lists of reported errors and log entries, and makes a set of classes
// creatable through COM. Handler and logger objects append to the lists, and the free functions
// copy, filter, take or clear them, all under this one mutex. Separately, a table maps class ids
// to create functions; a QxMemClassRegistration object registers a factory for each entry and
// revokes the successful ones when it is destroyed.
std::mutex g_recordMutex;
std::vector<QxMemReport> g_reports;
std::vector<QxMemLogEntry> g_log;
// Atomic, so handlers can be constructed on several threads without the record mutex and still get
// distinct ids.
std::atomic<int> g_nextHandlerId{1};

struct CreatableClass {
  CLSID clsid;
  QxMemCreateFn create;
};

// The table is built on first use, so a static initialiser elsewhere can register a class whatever
// the initialisation order. It is never deleted and so stays usable during static destruction.
std::vector<CreatableClass>& Creatable() {
  static std::vector<CreatableClass>* v = new std::vector<CreatableClass>;
  return *v;
}

class CMemClassFactory : public IClassFactory {
 public:
  explicit CMemClassFactory(QxMemCreateFn create) : m_create(create) {}
  QX_BEGIN_INTERFACE_TABLE(CMemClassFactory)
  QX_INTERFACE(IClassFactory)
  QX_END_INTERFACE_TABLE()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The result is already null by now, as COM expects of a failed creation.
    if (outer) return CLASS_E_NOAGGREGATION;
    // No exception crosses the interface: the caller's reference to the factory would stay taken.
    try {
      return m_create(riid, ppv);
    } catch (const std::bad_alloc&) {
      *ppv = nullptr;
      // Cleared again because the create function may have written the pointer before it threw.
      return E_OUTOFMEMORY;
    }
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  QxMemCreateFn m_create;
};

}  // namespace

std::vector<QxMemReport> QxMemReports() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_reports;
}

std::vector<QxMemReport> QxMemTakeReports() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // Copying out and emptying happen under one lock, so a report arriving meanwhile lands in this
  // result or the next, never in both or neither. The log is left alone.
  return std::exchange(g_reports, {});
}

size_t QxMemReportCount() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_reports.size();
}

std::vector<QxMemReport> QxMemReportsOfKind(LONG kind) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  std::vector<QxMemReport> r;
  for (const QxMemReport& m : g_reports)
    if (m.kind == kind) r.push_back(m);
  return r;
}

std::vector<QxMemLogEntry> QxMemLogEntries() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_log;
}

void QxMemClearReports() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_reports.clear();
  g_log.clear();
}

CMemErrorHandler::CMemErrorHandler() : m_id(g_nextHandlerId++) {}

HRESULT CMemErrorHandler::HandleError(LONG lKind, HRESULT hr, LONG lLine, LONG lFlag1, LONG lFlag2, BSTR bstrEmpty,
                                      BSTR bstrText0, BSTR bstrSourceFile, BSTR bstrVersion, BSTR bstrMessage,
                                      BSTR bstrParameter, LONG lReserved) {
  QX_MEM_OP("IQMRErrorHandler::HandleError");
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // The handler's own id goes in last, which lets a reader tell apart reports from different
  // handler objects.
  g_reports.push_back({lKind, hr, lLine, lFlag1, lFlag2, QxMemText(bstrEmpty), QxMemText(bstrText0),
                       QxMemText(bstrSourceFile), QxMemText(bstrVersion), QxMemText(bstrMessage),
                       QxMemText(bstrParameter), lReserved, m_id});
  return S_OK;
}

HRESULT CMemDiagnosticLog::LogWarning(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) {
  QX_MEM_OP("IQxvDiagnosticLog::LogWarning");
  std::lock_guard<std::mutex> lock(g_recordMutex);
  // The leading flag is false for a warning and true for an error; both share one list, which
  // preserves their order of arrival.
  g_log.push_back({false, lCategory, QxMemText(bstrFile), QxMemText(bstrLine), QxMemText(bstrMessage), lFlag});
  return S_OK;
}

HRESULT CMemDiagnosticLog::LogError(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) {
  QX_MEM_OP("IQxvDiagnosticLog::LogError");
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_log.push_back({true, lCategory, QxMemText(bstrFile), QxMemText(bstrLine), QxMemText(bstrMessage), lFlag});
  return S_OK;
}

// A class id has one entry at most: registering it again replaces the create function. Factories
// already made keep the function they were given, so a change takes effect with the next
// QxMemClassRegistration.
void QxMemRegisterCreatableClass(REFCLSID clsid, QxMemCreateFn create) {
  for (CreatableClass& c : Creatable())
    if (IsEqualCLSID(c.clsid, clsid)) {
      c.create = create;
      return;
    }
  Creatable().push_back({clsid, create});
}

QxMemClassRegistration::QxMemClassRegistration() {
  // These four calls replace any entry made earlier for the same ids; entries for other ids stay
  // and are registered by the loop below.
  QxMemRegisterCreatableClass(CLSID_QMRErrorHandler, &QxMemMakeAs<CMemErrorHandler>);
  QxMemRegisterCreatableClass(CLSID_QxvDiagnosticLog, &QxMemMakeAs<CMemDiagnosticLog>);
  QxMemRegisterCreatableClass(CLSID_QxvMDDataBuffer, &QxMemMakeAs<CMemDataBuffer>);
  QxMemRegisterCreatableClass(CLSID_QMRRulesInfo, &QxMemMakeAs<CMemRulesInfo>);
  for (const CreatableClass& c : Creatable()) {
    // The factories are plain QxComObjects: they are not application objects.
    auto factory = QxMakeObject<CMemClassFactory>(c.create);
    DWORD cookie = 0;
    // COM must be initialised on this thread. COM takes its own reference to the factory, so the
    // local one may go. A class that fails to register is skipped, and no cookie is stored for it.
    if (SUCCEEDED(CoRegisterClassObject(c.clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      m_cookies.push_back(cookie);
  }
}

// Has to run while COM is still initialised; revoking releases COM's references to the factories.
QxMemClassRegistration::~QxMemClassRegistration() {
  for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
}
