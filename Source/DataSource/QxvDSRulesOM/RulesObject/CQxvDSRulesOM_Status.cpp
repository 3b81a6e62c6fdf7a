// CQxvDSRulesOM_Status.cpp - what scripts ask about the state of cells and
// data units rather than their values: QX.GetCellType, QX.CalcStatus,
// QX.ReviewStatus and ReviewStatusUsingPhaseID, GetSubmissionGroup and
// GetSubmissionPhase; and QX.ImpactStatus, which marks a later period or
// another data unit as impacted by the running calculation.
//
// Every answer comes from the metadata, data and calculation-status
// components; the two text routines turn their words into the texts scripts
// compare. None of the methods checks the rules function or the validation
// mode. Everything runs under m_csObject, calls out included.
#include <string>

#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

void ReviewStatusOf(CQxvDSRulesOM& self, const LONG (&id)[13], LONG lPhaseID, BSTR* pbstrOut);

HRESULT PutText(const OLECHAR* text, BSTR* pbstrText) {
  *pbstrText = SysAllocString(text);
  return *pbstrText ? S_OK : E_OUTOFMEMORY;
}

// Gives back a SAFEARRAY wrapper's array on every path (the wrapper itself never does).
struct DestroyOnExit {
  CQxSafeArray& array;
  ~DestroyOnExit() { array.Destroy(); }
};

}  // namespace

HRESULT QxCalcStatusText(LONG lStatus, BSTR* pbstrText) {
  if (!pbstrText) return E_POINTER;
  *pbstrText = nullptr;
  const LONG w = lStatus;
  if (w & 0x100) return PutText(u"NOACCESS", pbstrText);
  if (!(w & 0x40000)) return PutText((w & 0x4000000) ? u"LOCKED" : u"NODATA", pbstrText);
  // The step that is due shows only with 0x2000000; otherwise the unit is "OK".
  const bool due = (w & 0x2000000) != 0;
  const OLECHAR* base = (w & 0x4000000)   ? u"LOCKED"
                        : (w & 0x1000000) ? (due ? u"CN" : u"OK")
                        : (w & 0x800000)  ? (due ? u"TR" : u"OK")
                        : (w & 0x400000)  ? (due ? u"CH" : u"OK")
                        : (w & 0x200000)  ? u"OK SC"
                                          : u"OK";
  std::u16string text(base);
  if (w & 0x100000) text += u" ND";
  return PutText(text.c_str(), pbstrText);
}

HRESULT QxReviewStatusText(SHORT sLevel, BSTR* pbstrText) {
  if (!pbstrText) return E_POINTER;
  *pbstrText = nullptr;
  switch (sLevel) {
    case 0: return PutText(u"Not Supported", pbstrText);
    case 1: return PutText(u"Not Started", pbstrText);
    case 2: return PutText(u"First Pass", pbstrText);
    case 13: return PutText(u"Submitted", pbstrText);
    case 14: return PutText(u"Approved", pbstrText);
    case 15: return PutText(u"Published", pbstrText);
    default: break;
  }
  if (sLevel < 3 || sLevel > 12) return E_INVALIDARG;
  const std::string number = std::to_string(sLevel - 2);
  const std::u16string text = u"Review Level " + std::u16string(number.begin(), number.end());
  return PutText(text.c_str(), pbstrText);
}

// ---- the shared shape ----------------------------------------------------------------

HRESULT CQxvDSRulesOM::RunAttributeMethod(BSTR bstrPOV, AttributePOV how, BSTR* pbstrOut,
                                          QxFunctionRef<void(const LONG (&)[13], HRESULT&)> body) {
  // The POV, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT& hr) {
    LONG id[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    hr = CellPOVToIDs(bstrPOV, id, how != AttributePOV::kAsWritten);
    if (FAILED(hr)) QX_PASS_ON(hr);
    hr = S_OK;
    if (how == AttributePOV::kCellDefaults) {
      // The detail members take the same places in the POV order and in the
      // consolidation source cell's: account, ICP, Custom1 to Custom4 from 7.
      const bool consolidate = m_lRulesFunction == QXV_RF_CONSOLIDATE;
      for (int d = kA; d <= kC1 + 3; ++d)
        if (id[d] == -1 || id[d] == -2) id[d] = consolidate ? m_lConsolSource[d] : d == kI ? kQxvICPNone : 0;
    }
    body(id, hr);
  });
  m_strInputParametersForErrorLogging = u"";
  if (FAILED(result) && pbstrOut) {
    SysFreeString(*pbstrOut);
    *pbstrOut = nullptr;
  }
  return result;
}

// ---- cell type and calculation status -------------------------------------------------

HRESULT CQxvDSRulesOM::GetCellType(BSTR bstrPOV, BSTR* pbstrCellType) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrCellType) return E_POINTER;
  *pbstrCellType = nullptr;
  return RunAttributeMethod(
      bstrPOV, AttributePOV::kAsWritten, pbstrCellType, [&](const LONG(&id)[13], HRESULT& result) {
        // Only the account and the customs play a part; an open one is 0.
        LONG member[5] = {id[kA], id[kC1], id[kC1 + 1], id[kC1 + 2], id[kC1 + 3]};
        for (LONG& m : member)
          if (m == -1 || m == -2) m = 0;
        SHORT code = 0;
        HRESULT hr = m_pMetadata->GetCellTypeCode(member[0], member[1], member[2], member[3], member[4], &code);
        if (FAILED(hr)) QX_PASS_ON(hr);
        VARIANT varCode;
        VariantInit(&varCode);
        varCode.vt = VT_I4;
        varCode.lVal = code;
        LONG notRead = 0;
        result = m_pAccountsTree->GetEnumValueLabel(0, varCode, pbstrCellType, &notRead);
        if (FAILED(result)) QX_PASS_ON(result);
      });
}

HRESULT CQxvDSRulesOM::CalcStatus(BSTR bstrPOV, BSTR* pbstrCalcStatus) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrCalcStatus) return E_POINTER;
  *pbstrCalcStatus = nullptr;
  return RunAttributeMethod(
      bstrPOV, AttributePOV::kDataUnitDefaults, pbstrCalcStatus, [&](const LONG(&id)[13], HRESULT&) {
        // The data unit's word: the POV's own detail members are not passed.
        LONG word = 0;
        HRESULT hr = m_pData->GetCalcStatus(id[kS], id[kY], id[kP], id[kW], id[kE], id[kPar], id[kV], 0, kQxvICPNone, 0,
                                            0, 0, 0, 0, 0, -1, 0, -1, &word);
        if (FAILED(hr)) QX_PASS_ON(hr);
        hr = QxCalcStatusText(word, pbstrCalcStatus);
        if (FAILED(hr)) QX_PASS_ON(hr);
      });
}

// ---- review status ----------------------------------------------------------------------

namespace {

// The review-level text of a cell's data unit (phase -1: the cell's own
// phase; 1 to 9: that phase of the whole unit); raises what fails.
void ReviewStatusOf(CQxvDSRulesOM& self, const LONG (&id)[13], LONG lPhaseID, BSTR* pbstrOut) {
  VARIANT_BOOL supported = VARIANT_FALSE;
  HRESULT hr = self.m_pScenarios->GetSupportsProcessManagement(id[kS], &supported);
  if (FAILED(hr)) QX_PASS_ON(hr);
  SHORT level = 0;
  if (supported == VARIANT_TRUE) {
    LONG currencyValue = -1;
    hr = self.m_pEntities->GetDefaultCurrencyValueID(id[kE], &currencyValue);
    if (FAILED(hr)) QX_PASS_ON(hr);
    DOUBLE timestamp = 0.0;
    LONG word = 0, unitWord = 0;
    hr = self.m_pCalcStatus->GetProcessUnitStatus(id[kS], id[kY], id[kP], id[kE], id[kPar], currencyValue, -1,
                                                  &timestamp, &word, &unitWord);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // A phase of its own (1 to 9) is asked for the whole unit: no detail members.
    const bool wholeUnit = lPhaseID >= 1 && lPhaseID <= 9;
    LONG detail[6] = {id[kA], id[kI], id[kC1], id[kC1 + 1], id[kC1 + 2], id[kC1 + 3]};
    if (wholeUnit)
      for (LONG& d : detail) d = -1;
    hr = self.m_pCalcStatus->GetPhaseStatus(id[kS], id[kP], detail[0], detail[1], detail[2], detail[3], detail[4],
                                            detail[5], lPhaseID, unitWord, &word);
    if (FAILED(hr)) QX_PASS_ON(hr);
    level = static_cast<SHORT>(((word & 0x100000) ? 8 : 0) + ((word & 0x200000) ? 4 : 0) + ((word & 0x400000) ? 2 : 0) +
                               ((word & 0x800000) ? 1 : 0));
    if (level == 0) level = 1;  // a supported scenario has at least not started
  }
  hr = QxReviewStatusText(level, pbstrOut);
  if (FAILED(hr)) QX_PASS_ON(hr);
}

}  // namespace

HRESULT CQxvDSRulesOM::ReviewStatus(BSTR bstrPOV, BSTR* pbstrReviewStatus) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrReviewStatus) return E_POINTER;
  *pbstrReviewStatus = nullptr;
  return RunAttributeMethod(bstrPOV, AttributePOV::kDataUnitDefaults, pbstrReviewStatus,
                            [&](const LONG(&id)[13], HRESULT&) { ReviewStatusOf(*this, id, -1, pbstrReviewStatus); });
}

HRESULT CQxvDSRulesOM::ReviewStatusUsingPhaseID(BSTR bstrPOV, LONG lPhaseID, BSTR* pbstrCalcStatus) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pbstrCalcStatus) return E_POINTER;
  *pbstrCalcStatus = nullptr;
  return RunAttributeMethod(
      bstrPOV, AttributePOV::kDataUnitDefaults, pbstrCalcStatus,
      [&](const LONG(&id)[13], HRESULT&) { ReviewStatusOf(*this, id, lPhaseID, pbstrCalcStatus); });
}

// ---- submission group and phase ------------------------------------------------------------

HRESULT CQxvDSRulesOM::GetSubmissionGroup(BSTR bstrPOV, LONG* plGroupNumber) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plGroupNumber) return E_POINTER;
  *plGroupNumber = -1;
  return RunAttributeMethod(bstrPOV, AttributePOV::kDataUnitDefaults, nullptr,
                            [&](const LONG(&id)[13], HRESULT& result) {
                              // The metadata component's answer is the script's, a failure too: not reported.
                              result = m_pMetadata->GetSubmissionGroup(id[kC1], id[kC1 + 1], id[kC1 + 2], id[kC1 + 3],
                                                                       id[kI], id[kA], plGroupNumber);
                            });
}

HRESULT CQxvDSRulesOM::GetSubmissionPhase(BSTR bstrPOV, LONG* plPhaseNumber) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plPhaseNumber) return E_POINTER;
  *plPhaseNumber = -1;
  return RunAttributeMethod(bstrPOV, AttributePOV::kDataUnitDefaults, nullptr, [&](const LONG(&id)[13], HRESULT&) {
    LONG group = -1;
    HRESULT hr =
        m_pMetadata->GetSubmissionGroup(id[kC1], id[kC1 + 1], id[kC1 + 2], id[kC1 + 3], id[kI], id[kA], &group);
    if (FAILED(hr)) QX_PASS_ON(hr);
    *plPhaseNumber = -1;
    hr = m_pCalcStatus->GetSubmissionPhase(id[kS], id[kP], group, plPhaseNumber);
    // A cell in no phase: S_OK with what the component left (-1).
    if (FAILED(hr) && hr != QXV_E_NO_SUBMISSION_PHASE) QX_PASS_ON(hr);
  });
}

// ---- impact ----------------------------------------------------------------------------------

LONG QxImpactFlagOfValue(LONG lValue) {
  if (lValue == 0 || (lValue >= 15 && (lValue - 17) % 3 == 0)) return 0x1000;
  if (lValue >= 15 && (lValue - 16) % 3 == 0) return 0x2000;
  switch (lValue) {
    case 7: return 0x4000;
    case 2: return 0x20000;
    case 4: return 0x10000;
    case 1:
    case 3:
    case 5:
    case 6:
    case 8: return 0x8000;
    default: return 0;  // 9 to 14, each currency's total, negative IDs
  }
}

HRESULT CQxvDSRulesOM::ImpactStatus(BSTR bstrPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  CQxSafeArray flags(VT_I4);
  DestroyOnExit destroyFlags{flags};
  // The POV, held as the running-call text from the start: the message of a report.
  m_strInputParametersForErrorLogging = bstrPOV;
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    // One flag per period of the application, all 0 but the target's.
    LONG numPeriods = 0;
    HRESULT hr = m_pPeriods->GetNumPeriods(&numPeriods);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!flags.Create(VT_I4, 0, numPeriods)) QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
    for (LONG i = 0; i < numPeriods; ++i)
      if (!flags.SetAtI4(i, 0, FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");

    LONG id[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    hr = CellPOVToIDs(bstrPOV, id);
    if (FAILED(hr)) QX_PASS_ON(hr);
    const LONG s = id[kS], y = id[kY], p = id[kP], e = id[kE], par = id[kPar], v = id[kV];

    // A calculation impacts only what comes after it.
    bool refused = false;
    if (s == m_lScenario) {
      if (y < m_lYear) {
        refused = true;
      } else if (y == m_lYear) {
        const bool sameUnit = e == m_lEntity && par == m_lParent && v == m_lValue;
        refused = sameUnit ? p <= m_lPeriod : p < m_lPeriod;
      }
    }
    if (refused) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());

    LONG frequency = -1, index = -1;
    hr = m_pPeriods->GetPeriodInfo(p, &frequency, &index);
    if (FAILED(hr)) QX_PASS_ON(hr);
    const LONG flag = QxImpactFlagOfValue(v);
    if (flag != 0 && !flags.SetAtI4(index, flag, FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    VARIANT varFlags;
    VariantInit(&varFlags);
    if (!flags.ToVariant(&varFlags) || varFlags.vt != (VT_ARRAY | VT_I4)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");

    // The target's cube is fetched and let go: the data component gets to know the unit.
    QxComPtr<IUnknown> cube;
    hr = QxvIsNodeValue(v) ? m_pData->GetNodeCube(s, y, e, par, 0.0, cube.Put())
                           : m_pData->GetCurrencyCube(s, y, e, v, 0.0, cube.Put());
    if (FAILED(hr)) QX_PASS_ON(hr);
    cube.Reset();

    QxComPtr<IUnknown> data;
    hr = m_pData->QueryInterface(IID_IUnknown, data.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!data) QX_RAISE(QXV_E_NOINTERFACE, u"IUnknown");
    hr = m_pCalcStatus->ImpactCalcStatus(s, y, p, p, e, par, v, varFlags, data.Get());
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
  m_strInputParametersForErrorLogging = u"";
  return result;
}
