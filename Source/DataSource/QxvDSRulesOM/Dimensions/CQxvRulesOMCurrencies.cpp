// CQxvRulesOMCurrencies.cpp - QX.Currency: construction, Initialize and the
// script method.
#include "Dimensions/CQxvRulesOMCurrencies.h"

QX_SOURCE_FILE("CQxvRulesOMCurrencies.cpp");

CQxvRulesOMCurrencies::CQxvRulesOMCurrencies() = default;

CQxvRulesOMCurrencies::~CQxvRulesOMCurrencies() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMCurrencies::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMCurrencies) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMCurrencies::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);
    QxComPtr<IUnknown> values = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetValues, kQxSourceFile);
    QxvQueryRequired(values.Get(), m_pValues, u"IQxvDSValues", kQxSourceFile);
  });
}

void CQxvRulesOMCurrencies::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lEntity = -1;
    m_pCurrencies.Reset();
    m_pEntities.Reset();
    m_pValues.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

// A label names a currency; an empty one the currency of the data unit's
// entity (its parent's for a node value). A label that is no currency fails
// with the method's code and the label; the other calls' codes are passed on.
HRESULT CQxvRulesOMCurrencies::Scale(BSTR bstrMember, SHORT* psScale) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), psScale, SHORT{-1}, [&](HRESULT&) {
    const CWideString label(bstrMember);
    LONG currency = -1;
    if (!label.IsEmpty()) {
      CQxScopedBSTR text(label);
      if (!text.Get() || FAILED(m_pCurrencies->GetCurrencyID(text.Get(), &currency)))
        QX_RAISE(QXV_E_SCALE, u"");
      // -1 is no currency; asking its scale would answer for nothing.
      if (currency == -1) QX_RAISE(QXV_E_SCALE, label.c_str());
    } else {
      if (m_lEntity == -1) QX_RAISE(QXV_E_SCALE, u"");
      LONG value = -1;
      if (HRESULT hr = m_pEntities->GetDefaultCurrencyValueID(m_lEntity, &value); FAILED(hr)) QX_PASS_ON(hr);
      if (HRESULT hr = m_pValues->GetCurrencyOfValue(value, &currency); FAILED(hr)) QX_PASS_ON(hr);
    }
    if (HRESULT hr = m_pCurrencies->GetScale(currency, psScale); FAILED(hr)) QX_PASS_ON(hr);
  });
}
