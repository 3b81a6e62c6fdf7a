// MemServices.h - the smaller in-memory siblings: eliminations, security,
// SQL, system information, the rules-information object and the host's
// member-list object.
//
// The eliminations go to the model (CMemApplication::Eliminations); the
// transaction cells a rules-information object receives go to one
// process-wide record, since the component creates that object itself and
// hands it on to the host.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MemFaults.h"
#include "MemMemberListScript.h"
#include "MemModel.h"
#include "QMRRulesInfo.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvDSPElims.h"
#include "QxvDSSQL.h"
#include "QxvDSSystemInfo.h"
#include "QxxDSSecurity.h"

class CMemPElims : public CMemDual<IQxvDSPElims> {
 public:
  explicit CMemPElims(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemPElims(const CMemPElims&) = delete;
  CMemPElims& operator=(const CMemPElims&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemPElims)
  QX_INTERFACE(IQxvDSPElims)
  QX_INTERFACE_VIA(IDispatch, IQxvDSPElims)
  QX_END_INTERFACE_TABLE()
  HRESULT AddElimination(LONG lEntity, LONG lDestEntity, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                         LONG lCustom3, LONG lCustom4, DOUBLE dAmount, LONG lReserved1, LONG lReserved2) override;

 private:
  std::shared_ptr<CMemApplication> m_app;
};

class CMemSecurity : public CMemDual<IQxxDSSecurity> {
 public:
  explicit CMemSecurity(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemSecurity(const CMemSecurity&) = delete;
  CMemSecurity& operator=(const CMemSecurity&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemSecurity)
  QX_INTERFACE(IQxxDSSecurity)
  QX_INTERFACE_VIA(IDispatch, IQxxDSSecurity)
  QX_END_INTERFACE_TABLE()
  HRESULT GetSecurityClassLabel(LONG lClass, BSTR* pbstrLabel) override;

 private:
  std::shared_ptr<CMemApplication> m_app;
};

class CMemSQL : public CMemDual<IQxvDSSQL> {
 public:
  CMemSQL() = default;
  CMemSQL(const CMemSQL&) = delete;
  CMemSQL& operator=(const CMemSQL&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemSQL)
  QX_INTERFACE(IQxvDSSQL)
  QX_INTERFACE_VIA(IDispatch, IQxvDSSQL)
  QX_END_INTERFACE_TABLE()
};

// Message texts by language and ID; a language without its own text of an
// ID gets the text every language shares.
class CMemSystemInfo : public CMemDual<IQxvDSSystemInfo> {
 public:
  explicit CMemSystemInfo(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemSystemInfo(const CMemSystemInfo&) = delete;
  CMemSystemInfo& operator=(const CMemSystemInfo&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemSystemInfo)
  QX_INTERFACE(IQxvDSSystemInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSSystemInfo)
  QX_END_INTERFACE_TABLE()
  HRESULT GetResourceString(LONG lLanguageID, LONG lMessageID, LONG lReserved, BSTR* pbstrText) override;
  HRESULT GetErrorDescription(LONG lLanguageID, HRESULT hr, BSTR bstrPendingDescription, BSTR bstrDefaultText,
                              VARIANT* pvarDescription, VARIANT* pvarDetails) override;

 private:
  std::shared_ptr<CMemApplication> m_app;
};

// The description GetErrorDescription gives a code when the failing call
// left none: ours, else the code table's meaning as a sentence; empty for
// neither.
std::u16string QxMemErrorDescription(HRESULT hr);

// What one rules-information object received: the eight columns, in order.
struct QxMemRulesInfoRecord {
  std::array<std::vector<LONG>, 8> columns;
  bool allEmpty = false;  // eight VT_EMPTY
};
std::vector<QxMemRulesInfoRecord> QxMemRulesInfoRecords();
void QxMemClearRulesInfoRecords();

class CMemRulesInfo : public CMemDual<IQMRRulesInfo> {
 public:
  CMemRulesInfo() = default;
  CMemRulesInfo(const CMemRulesInfo&) = delete;
  CMemRulesInfo& operator=(const CMemRulesInfo&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemRulesInfo)
  QX_INTERFACE(IQMRRulesInfo)
  QX_INTERFACE_VIA(IDispatch, IQMRRulesInfo)
  QX_END_INTERFACE_TABLE()
  HRESULT SetICTransDetailCells(VARIANT varScenarios, VARIANT varYears, VARIANT varEntities, VARIANT varAccounts,
                                VARIANT varCustom1, VARIANT varCustom2, VARIANT varCustom3,
                                VARIANT varCustom4) override;
  HRESULT GetICTransDetailCells(VARIANT* pvarScenarios, VARIANT* pvarYears, VARIANT* pvarEntities,
                                VARIANT* pvarAccounts, VARIANT* pvarCustom1, VARIANT* pvarCustom2,
                                VARIANT* pvarCustom3, VARIANT* pvarCustom4) override;

 private:
  QxMemRulesInfoRecord m_cells{{}, true};  // what the last call gave
};

// The host's member-list object: the member-list service, answered through
// the component's event interface. Its lists are the application's
// (CMemApplication::MemberLists) until a member-list script is loaded; from
// then on they are the script's: their names read once, for every dimension,
// and the members of a list made by the script at each enumeration, for the
// point of view asked, so that a dynamic list follows it. A name it does not
// have (ASCII case ignored) is the list ID -1 with S_OK; list k of a
// dimension is its k-th name. An unknown list ID answers E_INVALIDARG, a
// list the script fails to make the script's failure, an enumeration asked
// while the script runs (from the script itself) E_UNEXPECTED. The members
// come back in the list's order with the parent of each (-1 for none); an
// empty list is VT_EMPTY.
class CMemMemberListHost : public CMemDual<IQxvDSRulesOMEvents> {
 public:
  explicit CMemMemberListHost(std::shared_ptr<CMemApplication> app);
  ~CMemMemberListHost();
  CMemMemberListHost(const CMemMemberListHost&) = delete;
  CMemMemberListHost& operator=(const CMemMemberListHost&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemMemberListHost)
  QX_INTERFACE(IQxvDSRulesOMEvents)
  QX_INTERFACE_VIA(IDispatch, IQxvDSRulesOMEvents)
  QX_END_INTERFACE_TABLE()
  HRESULT GetMemberListIDFromName(LONG lDimensionID, BSTR bstrListName, LONG* plListID) override;
  HRESULT EnumMembersInList(LONG lDimensionID, LONG lListID, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity,
                            VARIANT* pvaralMemberIDs, VARIANT* pvaralParentIDs) override;

  // Takes the lists from the script from now on, reading the names of every
  // dimension's lists now. A failure (*error says which step) keeps the lists
  // as they were.
  HRESULT LoadScript(std::unique_ptr<CMemMemberListScript> script, std::string* error);
  // The failure of the last list the script could not make, for messages.
  std::string LastScriptError() const;
  // The dimension and name of each list it answers, for messages.
  std::vector<std::pair<LONG, std::u16string>> ListNames() const;
  // The scenario, year, period and entity of the last enumeration asked, so
  // that a test sees the point of view a list was asked for.
  std::array<LONG, 4> LastEnumeratedPOV() const;

 private:
  std::shared_ptr<CMemApplication> m_app;
  mutable std::recursive_mutex m_mutex;  // the script runs one list at a time
  std::unique_ptr<CMemMemberListScript> m_script;
  std::vector<CMemMemberList> m_scriptLists;  // dimension, number and name of each
  bool m_running = false;
  std::string m_lastError;
  std::array<LONG, 4> m_lastPOV{-1, -1, -1, -1};
};
