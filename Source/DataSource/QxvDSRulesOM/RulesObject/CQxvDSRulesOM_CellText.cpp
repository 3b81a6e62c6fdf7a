// CQxvDSRulesOM_CellText.cpp - a cell's text and line items: QX.ContainsCellText,
// GetCellText, QX.GetNumLID and GetLID.
//
// The data component keeps them; the cubes of the current data unit play no
// part. All four name their cell the same way (AttributePOV::kCellDefaults:
// an open detail member from the consolidation source cell under
// Consolidate) and run under m_csObject, calls out included.
#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

// Clears the two line-item VARIANTs of a call on every path.
struct ClearOnExit {
  VARIANT* a;
  VARIANT* b;
  ~ClearOnExit() {
    VariantClear(a);
    VariantClear(b);
  }
};

// Forgets an attached array on every path: the VARIANT it came in owns it.
struct DetachOnExit {
  CQxSafeArray& array;
  ~DetachOnExit() { array.Detach(); }
};

}  // namespace

HRESULT CQxvDSRulesOM::ContainsCellText(BSTR bstrPOV, BOOL* pvarbContainsCellText) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvarbContainsCellText) return E_POINTER;
  *pvarbContainsCellText = VARIANT_FALSE;
  if (!m_bInitialized) return E_UNEXPECTED;
  return RunAttributeMethod(bstrPOV, AttributePOV::kCellDefaults, nullptr, [&](const LONG(&id)[13], HRESULT& result) {
    // The component answers 16 bits; the caller's BOOL has 32: write all of them.
    VARIANT_BOOL contains = VARIANT_FALSE;
    result = m_pData->ContainsCellText(id[kS], id[kY], id[kP], id[kE], id[kPar], id[kV], id[kA], id[kI], id[kC1],
                                       id[kC1 + 1], id[kC1 + 2], id[kC1 + 3], &contains);
    if (FAILED(result)) QX_PASS_ON(result);
    *pvarbContainsCellText = contains != VARIANT_FALSE ? BOOL{VARIANT_TRUE} : BOOL{VARIANT_FALSE};
  });
}

HRESULT CQxvDSRulesOM::GetCellText(BSTR bstrPOV, BSTR* pbstrCellText) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pbstrCellText) return E_POINTER;
  *pbstrCellText = nullptr;
  if (!m_bInitialized) return E_UNEXPECTED;
  return RunAttributeMethod(bstrPOV, AttributePOV::kCellDefaults, pbstrCellText, [&](const LONG(&id)[13], HRESULT&) {
    VARIANT_BOOL contains = VARIANT_FALSE;
    HRESULT hr = m_pData->ContainsCellText(id[kS], id[kY], id[kP], id[kE], id[kPar], id[kV], id[kA], id[kI], id[kC1],
                                           id[kC1 + 1], id[kC1 + 2], id[kC1 + 3], &contains);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (contains != VARIANT_TRUE) return;  // no text: null
    hr = m_pData->GetCellText(id[kS], id[kY], id[kP], id[kE], id[kPar], id[kV], id[kA], id[kI], id[kC1], id[kC1 + 1],
                              id[kC1 + 2], id[kC1 + 3], pbstrCellText);
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
}

HRESULT CQxvDSRulesOM::GetNumLID(BSTR bstrPOV, LONG* plNumLID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!plNumLID) return E_POINTER;
  *plNumLID = 0;
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT result =
      RunAttributeMethod(bstrPOV, AttributePOV::kCellDefaults, nullptr, [&](const LONG(&id)[13], HRESULT&) {
        VARIANT amounts, descriptions;
        VariantInit(&amounts);
        VariantInit(&descriptions);
        ClearOnExit clear{&amounts, &descriptions};
        const HRESULT hr = m_pData->GetLineItemDetails(id[kS], id[kY], id[kP], id[kE], id[kA], id[kI], id[kC1],
                                                       id[kC1 + 1], id[kC1 + 2], id[kC1 + 3], &amounts, &descriptions);
        if (hr == QXV_E_NO_LINE_ITEMS) {
          DiscardErrorInfo();
          return;
        }
        if (FAILED(hr)) QX_PASS_ON(hr);
        if (amounts.vt == VT_EMPTY) return;
        CQxSafeArray array;
        DetachOnExit detach{array};
        LONG lower = 0, upper = -1, count = 0;
        if (!array.Attach(amounts, lower, upper, count)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
        // A line whose amount is the no-data value does not count.
        for (LONG i = lower; i <= upper; ++i) {
          double amount = 0.0;
          BOOL noData = FALSE;
          if (!array.GetAtR8(i, &amount, &noData)) QX_RAISE_FLAGS(QXV_E_LINE_ITEM_MISMATCH, 1, 2, u"");
          if (noData) --count;
        }
        *plNumLID = count;
      });
  if (FAILED(result)) *plNumLID = 0;
  return result;
}

HRESULT CQxvDSRulesOM::GetLID(BSTR bstrPOV, VARIANT* pvarabstrDetails, VARIANT* pvaradData) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvarabstrDetails || !pvaradData) return E_POINTER;
  VariantClear(pvarabstrDetails);
  VariantClear(pvaradData);
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT result =
      RunAttributeMethod(bstrPOV, AttributePOV::kCellDefaults, nullptr, [&](const LONG(&id)[13], HRESULT& hr) {
        // Handed to the script as they come: no-data amounts stay, the two arrays are not compared.
        hr = m_pData->GetLineItemDetails(id[kS], id[kY], id[kP], id[kE], id[kA], id[kI], id[kC1], id[kC1 + 1],
                                         id[kC1 + 2], id[kC1 + 3], pvaradData, pvarabstrDetails);
        if (hr == QXV_E_NO_LINE_ITEMS) {
          DiscardErrorInfo();
          hr = S_OK;
        }
        // Any other failure is the script's answer, not reported.
      });
  if (FAILED(result)) {
    VariantClear(pvarabstrDetails);
    VariantClear(pvaradData);
  }
  return result;
}
