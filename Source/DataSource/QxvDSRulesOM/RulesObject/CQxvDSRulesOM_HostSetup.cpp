// CQxvDSRulesOM_HostSetup.cpp - the host's set-up calls: the rules function,
// the current data unit with its cubes and error handler, the statutory
// members under Consolidate and the consolidation source cell.
//
// They only store state; the dimension objects receive their current members
// directly in their fields, without their locks (one thread drives a rules
// object and its dimension objects).
#include "RulesObject/CQxvDSRulesOM.h"

// Prepares a rules object for one data unit at a time, in an order the code depends on. The rules
// function comes first, because InitMembers reads it to choose the default view. InitMembers then
// records the unit, hands its members and the error handler to the dimension objects and takes the
// cubes. InitStatutoryMembers and InitConsolSourceMembers build on that state and have to follow
// it, since InitMembers initialises the Node object without descendant info and sets the source
// cell back to -1.
QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

BOOL ComputeCheckCalculatedOnWrite(CQxvDSRulesOM& self);

// Queries an optional per-data-unit object: null stays null; a failing query
// is raised with its HRESULT, a null answer as the missing interface.
template <class I>
void QueryOptional(IUnknown* pUnk, QxComPtr<I>& out, const OLECHAR* name) {
  // Emptied before the null test, so an object the host leaves out this time does not linger from
  // an earlier call.
  out.Reset();
  if (!pUnk) return;
  HRESULT hr = pUnk->QueryInterface(QxUuidOf<I>::value, out.PutVoid());
  if (FAILED(hr)) QX_RAISE(hr, u"");
  if (!out) QX_RAISE(QXV_E_NOINTERFACE, name);
}

}  // namespace

HRESULT CQxvDSRulesOM::SetRulesFunction(LONG lRulesFunction) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  // Stored without a range check; codes without a meaning here simply match none of the later
  // comparisons.
  m_lRulesFunction = lRulesFunction;
  return S_OK;
}

HRESULT CQxvDSRulesOM::GetRulesFunction(LONG* plRulesFunction) {
  QxCriticalSectionLock lock(m_csObject);
  // Tested before the initialised state, so a null pointer answers E_POINTER even on an object
  // that is not initialised.
  if (!plRulesFunction) return E_POINTER;
  if (!m_bInitialized) return E_UNEXPECTED;
  *plRulesFunction = m_lRulesFunction;
  return S_OK;
}

namespace {

// Whether a write's status is lowered to 0x10 in the current data unit.
BOOL ComputeCheckCalculatedOnWrite(CQxvDSRulesOM& self) {
  if (self.m_lEntity == -1) return FALSE;
  LONG currencyValue = -1;
  HRESULT hr = self.m_pEntities->GetDefaultCurrencyValueID(self.m_lEntity, &currencyValue);
  if (FAILED(hr)) QX_PASS_ON(hr);
  // At the entity's own default currency the answer depends on the tree: TRUE for an entity
  // without children, FALSE for one that has them.
  if (self.m_lValue == currencyValue) {
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    hr = self.m_pEntitiesTree->HasChildren(self.m_lEntity, &hasChildren);
    if (FAILED(hr)) QX_PASS_ON(hr);
    return hasChildren == VARIANT_FALSE ? TRUE : FALSE;
  }
  const LONG v = self.m_lValue;
  // From 15 up, every third value counts, starting at 16: 16 and 19 leave remainder 0 and give
  // TRUE, while 15 (remainder -1), 17 and 18 give FALSE.
  return (v == 2 || v == 7 || v == 10 || v == 13 || (v >= 15 && (v - 16) % 3 == 0)) ? TRUE : FALSE;
}

}  // namespace

HRESULT CQxvDSRulesOM::InitMembers(BSTR bstrUser, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity,
                                   LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp,
                                   IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube, IUnknown* pIUnkMDDataBuffer,
                                   IUnknown* pIUnkTempCubeCache, IUnknown* pIUnkQMRErrorHandler) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lPeriod = lPeriod;
    m_lEntity = lEntity;
    m_lValue = lValue;
    m_pIUnkErrorHandler = pIUnkQMRErrorHandler;
    // Scenario -1 means no data unit, so the rules function goes too. Neither branch that sets the
    // default view below is then taken, and m_lDefaultView keeps its former value.
    if (lScenario == -1) m_lRulesFunction = -1;

    // Freed and nulled before the new copy is made, so a failed allocation leaves no dangling
    // pointer. A null bstrUser leaves the user null.
    SysFreeString(m_bstrUser);
    m_bstrUser = nullptr;
    if (bstrUser) {
      m_bstrUser = SysAllocString(bstrUser);  // the text up to its first zero
      if (!m_bstrUser) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    }
    // Only node values (1 to 8) carry a parent: value 5 with parent 12 keeps 12, value 16 stores
    // -1. The code below therefore uses m_lParent, not the argument.
    m_lParent = QxvIsNodeValue(lValue) ? lParent : -1;
    m_dConsolidationTimestamp = dConsolidationTimestamp;

    if (m_lRulesFunction == QXV_RF_CONSOLIDATE) {
      VARIANT_BOOL ytd = VARIANT_TRUE;
      HRESULT hr = m_pScenarios->GetConsolidateYTD(m_lScenario, &ytd);
      if (FAILED(hr)) QX_PASS_ON(hr);
      // Consolidate takes its view from the scenario's consolidation setting, 2 for year-to-date
      // and 1 otherwise, instead of the scenario's default view.
      m_lDefaultView = ytd == VARIANT_TRUE ? 2 : 1;
    } else if (m_lScenario != -1) {
      HRESULT hr = m_pScenarios->GetDefaultView(m_lScenario, &m_lDefaultView);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }

    m_pValueObj->m_lCurrentMemberID = m_lValue;
    m_pValueObj->m_lEntity = m_lEntity;
    m_pValueObj->m_lParent = m_lParent;
    m_pPeriodObj->m_lCurrentMemberID = m_lPeriod;
    for (CQxvRulesOMEntities* e : {m_pEntityObj.Get(), m_pParentObj.Get()}) {
      e->m_lScenario = m_lScenario;
      e->m_lYear = m_lYear;
      e->m_lPeriod = m_lPeriod;
    }
    m_pEntityObj->m_lCurrentMemberID = m_lEntity;
    m_pParentObj->m_lCurrentMemberID = m_lParent;
    m_pScenarioObj->m_lCurrentMemberID = m_lScenario;
    m_pYearObj->m_lCurrentMemberID = m_lYear;
    // A data unit fixes no account or custom member; these stay at -1 until
    // InitConsolSourceMembers supplies them.
    m_pAccountObj->m_lCurrentMemberID = -1;
    for (auto& custom : m_pCustomObj) custom->m_lCurrentMemberID = -1;
    // For a node value the currency is looked up from the parent, for any other value from the
    // entity itself.
    m_pCurrencyObj->m_lEntity = QxvIsNodeValue(m_lValue) ? m_lParent : m_lEntity;

    // Every object reports to this data unit's handler, before the Node object runs.
    m_pScenarioObj->m_pIUnkErrorHandler = m_pYearObj->m_pIUnkErrorHandler = m_pPeriodObj->m_pIUnkErrorHandler =
        m_pViewObj->m_pIUnkErrorHandler = m_pEntityObj->m_pIUnkErrorHandler =
            m_pParentObj->m_pIUnkErrorHandler = m_pValueObj->m_pIUnkErrorHandler =
                m_pAccountObj->m_pIUnkErrorHandler = m_pICPObj->m_pIUnkErrorHandler =
                    m_pAppSettingsObj->m_pIUnkErrorHandler = m_pNodeObj->m_pIUnkErrorHandler =
                        m_pCurrencyObj->m_pIUnkErrorHandler = pIUnkQMRErrorHandler;
    for (auto& custom : m_pCustomObj) custom->m_pIUnkErrorHandler = pIUnkQMRErrorHandler;
    HRESULT hr = m_pNodeObj->InitMembers(m_lScenario, m_lYear, m_lPeriod, m_lEntity, m_lParent, nullptr);
    if (FAILED(hr)) QX_PASS_ON(hr);

    // Needs m_lEntity and m_lValue of the new unit, so it cannot move above their assignment. A
    // failing lookup is raised and ends the set-up.
    m_bCheckCalculatedOnWrite = ComputeCheckCalculatedOnWrite(*this);
    m_dRoundingValue = 0.0;
    for (LONG& id : m_lConsolSource) id = -1;
    m_dConsolSourceData = 0.0;

    // All four are released before the first query: a query that raises skips the rest, which
    // would otherwise still hold the previous unit's objects.
    m_pCurrencyCube.Reset();
    m_pNodeCube.Reset();
    m_pMDDataBuffer.Reset();
    m_pTempCubeCache.Reset();
    QueryOptional(pIUnkCurrencyCube, m_pCurrencyCube, u"IQxvDSCurrencyCube2");
    QueryOptional(pIUnkNodeCube, m_pNodeCube, u"IQxvDSNodeCube2");
    QueryOptional(pIUnkMDDataBuffer, m_pMDDataBuffer, u"IQxvMDDataBuffer");
    QueryOptional(pIUnkTempCubeCache, m_pTempCubeCache, u"IQxvDSTempCubeCache");
    // This also switches the debug flags off, so a script has to call LogDebugInfo again in each
    // data unit.
    ResetDebugInfoCounters();
  });
  if (FAILED(result)) {
    // No data unit is current after a failure.
    m_dConsolidationTimestamp = 0.0;
    // With the value at -1, ReadSubCubeSize reads no cube.
    m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = m_lValue = -1;
  }
  return result;
}

HRESULT CQxvDSRulesOM::InitStatutoryMembers(IUnknown* pIUnkPElims, IUnknown* /*pIUnkReportTransactions*/,
                                            IUnknown* pIUnkQxvStatutoryDescendantInfo) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    // Outside validation mode only Consolidate may supply statutory members; a nonzero validation
    // mode accepts any rules function.
    if (m_lValidationMode == 0 && m_lRulesFunction != QXV_RF_CONSOLIDATE) QX_RAISE(QXV_E_UNEXPECTED, u"");
    QueryOptional(pIUnkPElims, m_pPElims, u"IQxvDSPElims");
    QueryOptional(pIUnkQxvStatutoryDescendantInfo, m_pStatutoryDescendantInfo, u"IQxvStatutoryDescendantInfo");
    // Repeats the Node object's set-up for the same data unit, this time with the descendant info
    // that InitMembers passed as null.
    result = m_pNodeObj->InitMembers(m_lScenario, m_lYear, m_lPeriod, m_lEntity, m_lParent,
                                     pIUnkQxvStatutoryDescendantInfo);
    if (FAILED(result)) QX_PASS_ON(result);
  });
}

HRESULT CQxvDSRulesOM::InitConsolSourceMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                               LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                               LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dData) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  // Stored by name: the cell's element order is not the order of the arguments.
  LONG* const source = m_lConsolSource;
  source[kQxvConsolSourceScenario] = lScenario;
  source[kQxvConsolSourceYear] = lYear;
  source[kQxvConsolSourcePeriod] = lPeriod;
  source[kQxvConsolSourceView] = lView;
  source[kQxvConsolSourceEntity] = lEntity;
  source[kQxvConsolSourceParent] = lParent;
  source[kQxvConsolSourceValue] = lValue;
  source[kQxvConsolSourceAccount] = lAccount;
  source[kQxvConsolSourceICP] = lICP;
  const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
  // Relies on the four custom positions standing next to each other in the source cell, from
  // kQxvConsolSourceCustom1 on.
  for (int i = 0; i < 4; ++i) source[kQxvConsolSourceCustom1 + i] = customs[i];
  m_dConsolSourceData = dData;
  // Only the account and custom objects follow the source cell. The scenario, year, period,
  // entity, parent and value objects stay on the current data unit.
  m_pAccountObj->m_lCurrentMemberID = lAccount;
  for (int i = 0; i < 4; ++i) m_pCustomObj[i]->m_lCurrentMemberID = customs[i];
  return S_OK;
}
