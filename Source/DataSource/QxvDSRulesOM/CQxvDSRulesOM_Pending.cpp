// CQxvDSRulesOM_Pending.cpp - methods whose bodies have not been built yet.
//
// Each keeps its guards in their order (null out-pointer, initialised test)
// and answers E_NOTIMPL, so scripts and the host get a clear refusal.
#include "CQxvDSRulesOM.h"




HRESULT CQxvDSRulesOM::Alloc(BSTR bstrSourcePOV, BSTR bstrDestinationPOV, BSTR bstrEntityList, BSTR bstrAllocExp, BSTR bstrPlugPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)bstrSourcePOV, (void)bstrDestinationPOV, (void)bstrEntityList, (void)bstrAllocExp, (void)bstrPlugPOV;
  return E_NOTIMPL;
}
