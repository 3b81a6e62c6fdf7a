// CQxvRulesOMApplication.cpp - QX.AppSettings: construction, Initialize and
// the script methods.
#include "CQxvRulesOMApplication.h"

// Gathers what application-wide settings are read from: the metadata object, the currencies and
// the account tree. Initialize takes all three from one metadata pointer, and Uninitialize lets
// them go, both before a new Initialize and on destruction. The script methods take no member
// label, because their answers belong to the application as a whole; each passes this object, its
// out-pointer and a neutral value of the right type to one shared helper.
QX_SOURCE_FILE("CQxvRulesOMApplication.cpp");

CQxvRulesOMApplication::CQxvRulesOMApplication() = default;

CQxvRulesOMApplication::~CQxvRulesOMApplication() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

// Needs no lock, as it compares the argument with a constant and touches no member.
HRESULT CQxvRulesOMApplication::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQxvRulesOMApplication) ? S_OK : S_FALSE;
}

// Null is refused before Uninitialize runs, so a failed call of that kind keeps the earlier state.
HRESULT CQxvRulesOMApplication::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    // The metadata object itself is kept here in a counted pointer, so it stays available after
    // Initialize returns and until Uninitialize resets it.
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);
    // Only the tree interface of the accounts is queried; the account properties behind
    // IQxvDSAccounts are not held by this object.
    QxComPtr<IUnknown> accounts = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetAccounts, kQxSourceFile);
    QxvQueryRequired(accounts.Get(), m_pAccountsTree, u"IQxvDSTreeInfo", kQxSourceFile);
  });
}

void CQxvRulesOMApplication::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_pMetadata.Reset();
    m_pAccountsTree.Reset();
    m_pCurrencies.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMApplication::Currency(BSTR* pbstrCurrency) { return QxvNotYetBuilt(*this, pbstrCurrency, BSTR{}); }
HRESULT CQxvRulesOMApplication::RateForBalance(BSTR* pbstrRateForBalance) {
  return QxvNotYetBuilt(*this, pbstrRateForBalance, BSTR{});
}
HRESULT CQxvRulesOMApplication::RateForFlow(BSTR* pbstrRateForFlow) {
  return QxvNotYetBuilt(*this, pbstrRateForFlow, BSTR{});
}
HRESULT CQxvRulesOMApplication::PVAForBalance(VARIANT_BOOL* pvarbPVAForBalance) {
  return QxvNotYetBuilt(*this, pvarbPVAForBalance, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMApplication::PVAForFlow(VARIANT_BOOL* pvarbPVAForFlow) {
  return QxvNotYetBuilt(*this, pvarbPVAForFlow, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMApplication::ICPWeight(DOUBLE* pdICPWeight) {
  return QxvNotYetBuilt(*this, pdICPWeight, DOUBLE{0.0});
}
HRESULT CQxvRulesOMApplication::ValidationAccount(BSTR* pbstrValidationAccount) {
  return QxvNotYetBuilt(*this, pbstrValidationAccount, BSTR{});
}
// The INT is unnamed and does not reach the helper, so its value makes no difference to the
// answer.
HRESULT CQxvRulesOMApplication::ValidationAccountEx(INT, BSTR* pbstrValidationAccount) {
  return QxvNotYetBuilt(*this, pbstrValidationAccount, BSTR{});
}
