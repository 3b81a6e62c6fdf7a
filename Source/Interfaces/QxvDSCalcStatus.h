// QxvDSCalcStatus.h - the calculation-status component: calculation, review and
// submission status of data units and cells.
#pragma once

#include "QxSiblingPlaceholders.h"

// The host's calculation-status object.
struct IQxvDSCalcStatus : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  // slot 9. Status words of a data unit; the unit word is passed on to GetPhaseStatus.
  virtual HRESULT GetProcessUnitStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                                       LONG lValue, LONG lReserved, DOUBLE* pdTimestamp, LONG* plWord,
                                       LONG* plUnitWord) = 0;
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  // slot 13. Marks periods of a data unit as impacted; varFlags holds one VT_I4 per application period.
  virtual HRESULT ImpactCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lToPeriod, LONG lEntity, LONG lParent,
                                   LONG lValue, VARIANT varFlags, IUnknown* pIUnkData) = 0;
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  QX_PLACEHOLDER_SLOT(23)
  QX_PLACEHOLDER_SLOT(24)
  QX_PLACEHOLDER_SLOT(25)
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  // slot 29. The phase status word is left in *plStatus.
  virtual HRESULT GetPhaseStatus(LONG lScenario, LONG lPeriod, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                 LONG lCustom3, LONG lCustom4, LONG lPhase, LONG lUnitWord, LONG* plStatus) = 0;
  // slot 30. 0x80041B25: the cell belongs to no phase.
  virtual HRESULT GetSubmissionPhase(LONG lScenario, LONG lPeriod, LONG lGroup, LONG* plPhase) = 0;
};
QX_DECLARE_IID(IQxvDSCalcStatus, "9325177C-9EA4-11D4-A5AE-00108302EA95")
