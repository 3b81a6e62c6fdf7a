// CQxvDSRulesOM_PostProcessing.cpp - what the host calls after running a
// rules routine: SubCalculatePostProcessing, SubTranslatePostProcessing and
// SubConsolidatePostProcessing, each allowed only under its own rules function.
//
// Each ends the routine's debug logging: the summary, then the reset. Only
// SubCalculatePostProcessing hands the pending QX.Con detail rows to the data
// component; the other two leave them pending, so the rows of a Consolidate
// routine reach the data component at the next calculation (or within the
// QX.Con that fills a batch).
#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT PostProcess(CQxvDSRulesOM& rules, LONG requiredRulesFunction, bool bHandOverDetails) {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized || rules.m_lRulesFunction != requiredRulesFunction) return E_UNEXPECTED;
  const HRESULT result = QxRunMethod(rules.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& hr) {
    // The summary comes first: it counts the routine, not the hand-over.
    if (rules.m_vbLogDebugInfo) {
      rules.WriteSubDebugInfo();
      rules.ResetDebugInfoCounters();
    }
    if (bHandOverDetails && rules.m_lNumConDetails > 0) hr = rules.FlushConDetails();
  });
  // Rows the data component refused are not offered again.
  if (bHandOverDetails && FAILED(result)) rules.DiscardConDetails();
  return result;
}

}  // namespace

HRESULT CQxvDSRulesOM::SubCalculatePostProcessing() { return PostProcess(*this, QXV_RF_CALCULATE, true); }
HRESULT CQxvDSRulesOM::SubTranslatePostProcessing() { return PostProcess(*this, QXV_RF_TRANSLATE, false); }
HRESULT CQxvDSRulesOM::SubConsolidatePostProcessing() { return PostProcess(*this, QXV_RF_CONSOLIDATE, false); }
