// CQxvDSRulesOM_Validation.cpp - the rules validation run of
// IQxvDSRulesOMValidate: the host opens it, runs its compiled rules against
// the rules object, and closes it, receiving the transaction cells that
// QX.SupportsTran named in a new rules-information object.
//
// Every method holds m_csObject for its whole run, the calls to the
// rules-information object included, and reports through the handler that
// InitMembers stored.
#include <algorithm>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Validation/CQxvDSRulesOMValidateVBScript.h"
#include "QMRRulesInfo.h"
#include "QxScopedVariant.h"

QX_SOURCE_FILE("QxvDSRulesOM_Validation.cpp");

void CQxvDSRulesOM::ClearValidationLists() noexcept { ValidationICTransDetailCellList().Empty(); }

void CQxvDSRulesOM::ClearDataUnitForValidation() noexcept {
  m_lScenario = m_lYear = m_lPeriod = m_lDefaultView = m_lEntity = m_lParent = m_lValue = -1;
  std::fill(std::begin(m_lConsolSource), std::end(m_lConsolSource), -1);
  m_dConsolSourceData = 0.0;
}

HRESULT CQxvDSRulesOM::BeginRulesValidation() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  // One run at a time: the open one keeps its cells.
  if (m_lValidationMode != QXV_VALIDATION_OFF) return E_UNEXPECTED;
  const HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    ClearValidationLists();  // also what an earlier rule-file check left
    SetValidationMode(QXV_VALIDATION_RULES);
    // The run names no data unit; the host sets one again before a normal run.
    ClearDataUnitForValidation();
  });
  if (FAILED(hr)) SetValidationMode(QXV_VALIDATION_OFF);
  return hr;
}

HRESULT CQxvDSRulesOM::EndRulesValidation(IUnknown** ppIUnkQMRRulesInfo) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  QxComPtr<IQMRRulesInfo> info;  // the rules object's own reference, released on every path
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (!ppIUnkQMRRulesInfo) QX_RAISE(E_POINTER, u"");
    *ppIUnkQMRRulesInfo = nullptr;
    if (m_lValidationMode == QXV_VALIDATION_OFF) return;  // nothing to hand over

    HRESULT step = CoCreateInstance(CLSID_QMRRulesInfo, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                    IID_IQMRRulesInfo, info.PutVoid());
    if (FAILED(step)) QX_RAISE(step, u"");
    if (!info) QX_RAISE(E_NOINTERFACE, u"");

    // Copies, not the list's own arrays: the list is emptied below and the
    // object may keep what it was given.
    QxScopedVariant columns[8];
    VARIANT* out[8];
    for (int k = 0; k < 8; ++k) out[k] = columns[k].Put();
    ValidationICTransDetailCellList().CopyTo(out);
    step = info->SetICTransDetailCells(columns[0].Get(), columns[1].Get(), columns[2].Get(), columns[3].Get(),
                                       columns[4].Get(), columns[5].Get(), columns[6].Get(), columns[7].Get());
    if (FAILED(step)) QX_PASS_ON(step);

    IUnknown* unknown = nullptr;
    step = info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(step) || !unknown) QX_RAISE(FAILED(step) ? step : E_NOINTERFACE, u"");
    *ppIUnkQMRRulesInfo = unknown;  // the host's reference
  });
  // Closed in every case, after a failure too.
  const HRESULT closeHr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    SetValidationMode(QXV_VALIDATION_OFF);
    ClearValidationLists();
  });
  info.Reset();
  return FAILED(hr) ? hr : closeHr;
}

HRESULT CQxvDSRulesOM::CancelRulesValidation() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    SetValidationMode(QXV_VALIDATION_OFF);
    ClearValidationLists();
  });
}

HRESULT CQxvDSRulesOM::IsValidating(VARIANT_BOOL* pvbIsValidating) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pvbIsValidating) return E_POINTER;
  *pvbIsValidating = m_lValidationMode != QXV_VALIDATION_OFF ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
