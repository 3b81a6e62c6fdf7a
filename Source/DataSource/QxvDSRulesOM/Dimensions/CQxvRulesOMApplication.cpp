// CQxvRulesOMApplication.cpp - QX.AppSettings: construction, Initialize and
// the script methods.
#include "Dimensions/CQxvRulesOMApplication.h"

// Answers script questions about application-wide settings by asking the metadata afresh on each
// call, so no setting is cached here. Initialize must have filled the three interface pointers
// first, and Uninitialize empties them again. A setting that names a member takes two steps: the
// metadata gives an ID, then the currencies or the account tree turn that ID into a label. The
// rate and validation accounts share AccountSetting for this, while the two PVA flags and the ICP
// weight are written by the metadata straight into the caller's variable.
QX_SOURCE_FILE("CQxvRulesOMApplication.cpp");

CQxvRulesOMApplication::CQxvRulesOMApplication() = default;

// Uninitialize takes no lock itself, so the destructor takes m_cs around it.
CQxvRulesOMApplication::~CQxvRulesOMApplication() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMApplication::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQxvRulesOMApplication) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMApplication::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  // Clears the validation mode and error handler too, so both have to be written after Initialize,
  // not before. Null metadata is refused one line earlier and leaves an already initialised object
  // as it was.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);
    // Only the tree interface of the accounts is kept, because this class needs nothing from them
    // but labels.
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

// ---- the settings that name a member ----

HRESULT CQxvRulesOMApplication::Currency(BSTR* pbstrCurrency) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrCurrency, BSTR{}, [&](HRESULT&) {
    LONG currency = -1;
    if (FAILED(m_pMetadata->GetAppCurrency(&currency))) QX_RAISE(QXV_E_CURRENCY, u"");
    if (currency == -1) return;  // no application currency: null
    if (FAILED(m_pCurrencies->GetCurrencyLabel(currency, pbstrCurrency))) QX_RAISE(QXV_E_CURRENCY, u"");
  });
}

HRESULT CQxvRulesOMApplication::AccountSetting(HRESULT code, AccountGetter getAccount, AccountLabelFailure onLabel,
                                               BSTR* pbstrAccount) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrAccount, BSTR{}, [&](HRESULT& result) {
    LONG account = -1;
    // getAccount is a pointer to a metadata method, so one body serves each account setting; the
    // caller supplies the matching error code.
    if (FAILED((m_pMetadata.Get()->*getAccount)(&account))) QX_RAISE(code, u"");
    if (account == -1) return;  // none set: null
    const HRESULT hr = m_pAccountsTree->GetItemLabel(account, pbstrAccount);
    if (SUCCEEDED(hr)) return;
    // The two rate settings end here with their own code. The validation accounts go on, and
    // result has to be set before the throw because nothing after it runs.
    if (onLabel == AccountLabelFailure::RaiseCode) QX_RAISE(code, u"");
    // Reported as unexpected, answered with the tree's own code.
    result = hr;
    throw LONG(hr);
  });
}

HRESULT CQxvRulesOMApplication::RateForBalance(BSTR* pbstrRateForBalance) {
  return AccountSetting(QXV_E_RATEFORBALANCE, &IQxvDSMetadata::GetRateForBalanceAccounts,
                        AccountLabelFailure::RaiseCode, pbstrRateForBalance);
}
HRESULT CQxvRulesOMApplication::RateForFlow(BSTR* pbstrRateForFlow) {
  return AccountSetting(QXV_E_RATEFORFLOW, &IQxvDSMetadata::GetRateForFlowAccounts, AccountLabelFailure::RaiseCode,
                        pbstrRateForFlow);
}
HRESULT CQxvRulesOMApplication::ValidationAccount(BSTR* pbstrValidationAccount) {
  return AccountSetting(QXV_E_VALIDATIONACCOUNT, &IQxvDSMetadata::GetValidationAccount,
                        AccountLabelFailure::PassOnAsUnexpected, pbstrValidationAccount);
}

// Phases 1 to 9; any other phase is refused as an object not initialised is.
HRESULT CQxvRulesOMApplication::ValidationAccountEx(INT nPhase, BSTR* pbstrValidationAccount) {
  // Indexed by phase minus 1, so the order of the entries is the phase number: phase 1 uses
  // kPhases[0], the same getter as ValidationAccount, and phase 9 uses kPhases[8].
  static constexpr AccountGetter kPhases[9] = {
      &IQxvDSMetadata::GetValidationAccount,          &IQxvDSMetadata::GetValidationAccountForPhase2,
      &IQxvDSMetadata::GetValidationAccountForPhase3, &IQxvDSMetadata::GetValidationAccountForPhase4,
      &IQxvDSMetadata::GetValidationAccountForPhase5, &IQxvDSMetadata::GetValidationAccountForPhase6,
      &IQxvDSMetadata::GetValidationAccountForPhase7, &IQxvDSMetadata::GetValidationAccountForPhase8,
      &IQxvDSMetadata::GetValidationAccountForPhase9};
  // Must come before the table is indexed: phase 0 would read kPhases[-1] and phase 10 would read
  // kPhases[9], both outside the array.
  if (nPhase < 1 || nPhase > 9) {
    // This branch never reaches AccountSetting, so it takes the lock, tests the output pointer and
    // sets the output to null by itself.
    QxCriticalSectionLock lock(m_cs);
    if (!pbstrValidationAccount) return E_POINTER;
    *pbstrValidationAccount = nullptr;
    return E_UNEXPECTED;
  }
  return AccountSetting(QXV_E_VALIDATIONACCOUNT, kPhases[nPhase - 1], AccountLabelFailure::PassOnAsUnexpected,
                        pbstrValidationAccount);
}

// ---- the settings the metadata writes itself; a failure leaves what it wrote ----

HRESULT CQxvRulesOMApplication::PVAForBalance(VARIANT_BOOL* pvarbPVAForBalance) {
  // FALSE is both the starting value and a genuine setting, so only the HRESULT tells a caller
  // whether the answer is real.
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pvarbPVAForBalance, VARIANT_BOOL{VARIANT_FALSE},
      [&](HRESULT&) {
        if (FAILED(m_pMetadata->GetPVAForBalanceAccounts(pvarbPVAForBalance))) QX_RAISE(QXV_E_PVAFORBALANCE, u"");
      },
      QxvGuards::NullFirst, QxvOnFailure::KeepOut);
}

HRESULT CQxvRulesOMApplication::PVAForFlow(VARIANT_BOOL* pvarbPVAForFlow) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pvarbPVAForFlow, VARIANT_BOOL{VARIANT_FALSE},
      [&](HRESULT&) {
        if (FAILED(m_pMetadata->GetPVAForFlowAccounts(pvarbPVAForFlow))) QX_RAISE(QXV_E_PVAFORFLOW, u"");
      },
      QxvGuards::NullFirst, QxvOnFailure::KeepOut);
}

HRESULT CQxvRulesOMApplication::ICPWeight(DOUBLE* pdICPWeight) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdICPWeight, DOUBLE{0.0},
      [&](HRESULT&) {
        if (FAILED(m_pMetadata->GetICPEntitiesAggregationWeight(pdICPWeight))) QX_RAISE(QXV_E_ICPWEIGHT, u"");
      },
      QxvGuards::NullFirst, QxvOnFailure::KeepOut);
}
