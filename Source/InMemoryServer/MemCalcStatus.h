// MemCalcStatus.h - the in-memory calculation-status component: review levels
// of process units by phase, the submission phase of a group, and the impacts
// that rules send; over the application's status store (MemStatusStore.h).
//
// A process unit is a data unit whose value is the entity's currency member;
// GetProcessUnitStatus hands out its number as the unit word, which
// GetPhaseStatus takes back. A review level travels as the four bits of
// QxMemReviewBits in the phase status word, the other bits left as given.
#pragma once

#include <memory>

#include "MemFaults.h"
#include "MemModel.h"
#include "QxvDSCalcStatus.h"

// The calculation-status word of a data unit, as the data component answers
// it: the stored word, else kMemStatusHasData when the unit holds cells in
// its period, else 0 (no data).
LONG QxMemCalcStatusWord(const CMemApplication& app, const CMemUnitKey& unit);

class CMemCalcStatus : public CMemDual<IQxvDSCalcStatus> {
 public:
  explicit CMemCalcStatus(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemCalcStatus(const CMemCalcStatus&) = delete;
  CMemCalcStatus& operator=(const CMemCalcStatus&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemCalcStatus)
  QX_INTERFACE(IQxvDSCalcStatus)
  QX_INTERFACE_VIA(IDispatch, IQxvDSCalcStatus)
  QX_END_INTERFACE_TABLE()
  // The unit's review level in phase 1 as its word, and its number as the unit word.
  HRESULT GetProcessUnitStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                               LONG lReserved, DOUBLE* pdTimestamp, LONG* plWord, LONG* plUnitWord) override;
  // Records the impact; a flag other than 0 marks the periods' data units as
  // due for calculation. E_INVALIDARG unless varFlags holds one VT_I4 per period.
  HRESULT ImpactCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lToPeriod, LONG lEntity, LONG lParent,
                           LONG lValue, VARIANT varFlags, IUnknown* pIUnkData) override;
  // Phase -1: the phase of the cell's submission group (a cell in no phase,
  // or without a known account, leaves *plStatus as given); 1 to the
  // application's phases: that phase; any other phase or unit word: E_INVALIDARG.
  HRESULT GetPhaseStatus(LONG lScenario, LONG lPeriod, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                         LONG lCustom3, LONG lCustom4, LONG lPhase, LONG lUnitWord, LONG* plStatus) override;
  // 0x80041B25 for a group in no phase, *plPhase then -1.
  HRESULT GetSubmissionPhase(LONG lScenario, LONG lPeriod, LONG lGroup, LONG* plPhase) override;

 private:
  bool Known(LONG dim, LONG id) const { return m_app->Member(dim, id) != nullptr; }

  std::shared_ptr<CMemApplication> m_app;
};
