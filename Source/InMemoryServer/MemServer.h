// MemServer.h - one application served by the in-memory siblings.
//
// A QxMemServer owns one application model and one object of each sibling the
// rules object's Initialize takes (member list, metadata, data, calculation
// status, system information, SQL, organisation by period, security), the
// host's error handler and the elimination component. It hands them out as
// borrowed IUnknown pointers: the server keeps them alive, the receiver adds
// its own references. Per data unit it makes the currency cube, node cube,
// data buffer and temporary cube cache that InitMembers takes. Destroy the
// server (and release what was made from it) before checking QxMemLiveObjects.
#pragma once

#include <memory>
#include <string>

#include "MemCalcStatus.h"
#include "MemData.h"
#include "MemDataBuffer.h"
#include "MemModel.h"
#include "MemReports.h"
#include "MemServices.h"

// The four per-data-unit objects of InitMembers; each may be null.
struct QxMemDataUnit {
  QxComPtr<IUnknown> currencyCube;
  QxComPtr<IUnknown> nodeCube;
  QxComPtr<IUnknown> dataBuffer;
  QxComPtr<IUnknown> tempCubeCache;
  // The same objects with their own types, for tests.
  CMemDataBuffer* buffer = nullptr;
  CMemTempCubeCache* cache = nullptr;
};

struct IQxvDSRulesOMInit;

class QxMemServer {
 public:
  explicit QxMemServer(std::shared_ptr<CMemApplication> app);
  ~QxMemServer();
  QxMemServer(const QxMemServer&) = delete;
  QxMemServer& operator=(const QxMemServer&) = delete;

  const std::shared_ptr<CMemApplication>& App() const { return m_app; }
  // The application name as a new BSTR, which the caller frees.
  BSTR NewAppName() const;

  // The eight components of Initialize, in its argument order.
  IUnknown* MemberList() const { return m_memberList.Get(); }
  IUnknown* Metadata() const { return m_metadata.Get(); }
  IUnknown* Data() const { return m_data.Get(); }
  IUnknown* CalcStatus() const { return m_calcStatus.Get(); }
  IUnknown* SystemInfo() const { return m_systemInfo.Get(); }
  IUnknown* SQL() const { return m_sql.Get(); }
  IUnknown* OrgByPeriod() const { return m_orgByPeriod.Get(); }
  IUnknown* Security() const { return m_security.Get(); }
  // Initialize of a rules object with the application name and the eight components.
  HRESULT InitializeRules(IQxvDSRulesOMInit* rules) const;
  // The host's error handler (a recording CMemErrorHandler) and the elimination component.
  IUnknown* ErrorHandler() const { return m_errorHandler.Get(); }
  int ErrorHandlerId() const { return m_errorHandler->Id(); }
  IUnknown* PElims() const { return m_pElims.Get(); }

  // Runs the member-list script at `path` through `rulesObject` (a new rules
  // object, which this server initialises against itself and keeps), so that
  // the member-list service answers the script's lists from then on. A file
  // that cannot be read or run, or a failing step, answers a failure with
  // *error saying what; the service then keeps the lists it had.
  HRESULT LoadMemberListScript(IUnknown* rulesObject, const std::string& path, std::string* error);
  // The same for a script's text; name is its file name in messages.
  HRESULT LoadMemberListScriptText(IUnknown* rulesObject, const std::string& text, const std::string& name,
                                   std::string* error);
  // The member-list service itself.
  CMemMemberListHost& MemberListHost() const { return *m_memberListHost; }

  // The objects of a data unit: a currency cube for a currency value (0 or
  // from 15), a node cube for a node value (1 to 8, below the parent), a new
  // empty data buffer and an empty temporary cube cache.
  QxMemDataUnit MakeDataUnit(LONG scenario, LONG year, LONG entity, LONG parent, LONG value) const;

 private:
  HRESULT LoadMemberListScriptOf(IUnknown* rulesObject, const std::string& text, const std::string& name,
                                 std::string* error);

  std::shared_ptr<CMemApplication> m_app;
  QxComPtr<IUnknown> m_memberList, m_metadata, m_data, m_calcStatus, m_systemInfo, m_sql, m_orgByPeriod, m_security,
      m_pElims;
  QxComPtr<CMemObject<CMemErrorHandler>> m_errorHandler;
  QxComPtr<CMemObject<CMemMemberListHost>> m_memberListHost;  // the same object as m_memberList
};
