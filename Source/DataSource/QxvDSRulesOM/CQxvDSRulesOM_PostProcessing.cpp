// CQxvDSRulesOM_PostProcessing.cpp - what the host calls after running a
// rules routine: SubCalculatePostProcessing, SubTranslatePostProcessing and
// SubConsolidatePostProcessing, each allowed only under its own rules function.
//
// Each ends the routine's debug logging: the summary, then the reset. No QX.Con detail row can be pending
// yet (consolidation is not built), so the hand-over of pending rows has
// nothing to do.
#include "CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT PostProcess(CQxvDSRulesOM& rules, LONG requiredRulesFunction) {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized || rules.m_lRulesFunction != requiredRulesFunction) return E_UNEXPECTED;
  return QxRunMethod(rules.m_pIUnkErrorHandler, QX_METHOD_SHAPE(), [&](HRESULT&) {
    if (rules.m_vbLogDebugInfo) {
      rules.WriteSubDebugInfo();
      rules.ResetDebugInfoCounters();
    }
  });
}

}  // namespace

HRESULT CQxvDSRulesOM::SubCalculatePostProcessing() { return PostProcess(*this, 0); }
HRESULT CQxvDSRulesOM::SubTranslatePostProcessing() { return PostProcess(*this, 1); }
HRESULT CQxvDSRulesOM::SubConsolidatePostProcessing() { return PostProcess(*this, 2); }
