// CQxvRulesOMCurrencies.cpp - QX.Currency: construction, Initialize and the
// script method.
#include "CQxvRulesOMCurrencies.h"

// Holds the currency, entity and value dimension objects, together with an entity ID, for a script
// method that takes a label. Initialize queries all three from one metadata pointer after clearing
// earlier state, and the destructor clears them under the lock.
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
  // Comes after the null test and before the first query, so a refused call changes nothing and an
  // accepted one starts with no leftover objects.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);
    // Each dimension is fetched as a plain IUnknown and then asked for its typed interface; the
    // typed member is what outlives this step.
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
    // -1 means no entity, so an ID from an earlier use does not carry over into the next
    // Initialize.
    m_lEntity = -1;
    m_pCurrencies.Reset();
    m_pEntities.Reset();
    m_pValues.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

// Built with its own issue; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMCurrencies::Scale(BSTR, SHORT* psScale) { return QxvNotYetBuilt(*this, psScale, SHORT{-1}); }
