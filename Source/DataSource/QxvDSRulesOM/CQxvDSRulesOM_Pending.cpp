// CQxvDSRulesOM_Pending.cpp - methods whose bodies have not been built yet.
//
// Each keeps its guards in their order (null out-pointer, initialised test)
// and answers E_NOTIMPL, so scripts and the host get a clear refusal.
#include "CQxvDSRulesOM.h"

HRESULT CQxvDSRulesOM::SetDimensionID(LONG lDimID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)lDimID;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::SetMemberListIDAndDynamicPOV(LONG lMemberListID, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)lMemberListID, (void)lScenario, (void)lYear, (void)lPeriod, (void)lEntity;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::GetMemberLists(VARIANT* pvarabstrListNames) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvarabstrListNames) return E_POINTER;
  if (!m_bInitialized) return E_UNEXPECTED;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::GetMembersInList(VARIANT* pvaralMemberIDs, VARIANT* pvaralParentIDs) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)pvaralMemberIDs, (void)pvaralParentIDs;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::ClearMemberListVariables() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return E_NOTIMPL;
}




HRESULT CQxvDSRulesOM::DistributeBase(BSTR bstrEntity, BSTR bstrDestination, BSTR bstrSourceExpression) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)bstrEntity, (void)bstrDestination, (void)bstrSourceExpression;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::Alloc(BSTR bstrSourcePOV, BSTR bstrDestinationPOV, BSTR bstrEntityList, BSTR bstrAllocExp, BSTR bstrPlugPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)bstrSourcePOV, (void)bstrDestinationPOV, (void)bstrEntityList, (void)bstrAllocExp, (void)bstrPlugPOV;
  return E_NOTIMPL;
}



HRESULT CQxvDSRulesOM::get_Dimension(BSTR* pbstrDimension) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrDimension) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_DimensionID(LONG* plDimensionID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plDimensionID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListID(LONG* plMemberListID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plMemberListID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListScenario(BSTR* pbstrMemberListScenario) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrMemberListScenario) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListScenarioID(LONG* plMemberListScenarioID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plMemberListScenarioID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListYear(BSTR* pbstrMemberListYear) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrMemberListYear) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListYearID(LONG* plMemberListYearID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plMemberListYearID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListPeriod(BSTR* pbstrMemberListPeriod) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrMemberListPeriod) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListPeriodID(LONG* plMemberListPeriodID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plMemberListPeriodID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListEntity(BSTR* pbstrMemberListEntity) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrMemberListEntity) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::get_MemberListEntityID(LONG* plMemberListEntityID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plMemberListEntityID) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::SetMemberLists(VARIANT varabstrListNames) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)varabstrListNames;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddMemberToList(BSTR bstrLabel) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)bstrLabel;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddMemberToListUsingIDs(LONG lMemberID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)lMemberID;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddMembersToListUsingIDs(VARIANT varalMemberIDs) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)varalMemberIDs;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddEntityToList(BSTR bstrParent, BSTR bstrEntity) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)bstrParent, (void)bstrEntity;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddEntityToListUsingIDs(LONG lParentID, LONG lEntityID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)lParentID, (void)lEntityID;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::AddEntitiesToListUsingIDs(VARIANT varalEntityIDs, VARIANT varalParentIDs) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)varalEntityIDs, (void)varalParentIDs;
  return E_NOTIMPL;
}


HRESULT CQxvDSRulesOM::BeginRulesValidation() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::EndRulesValidation(IUnknown** ppIUnkQMRRulesInfo) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!ppIUnkQMRRulesInfo) return E_POINTER;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::CancelRulesValidation() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return E_NOTIMPL;
}

HRESULT CQxvDSRulesOM::IsValidating(VARIANT_BOOL* pvbIsValidating) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pvbIsValidating) return E_POINTER;
  return E_NOTIMPL;
}

