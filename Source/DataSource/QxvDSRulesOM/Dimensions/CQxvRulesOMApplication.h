// CQxvRulesOMApplication.h - QX.AppSettings: the application's translation and validation settings.
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run. The object has no current
// member; the rules object writes only m_lValidationMode and
// m_pIUnkErrorHandler, directly: one thread drives a rules object together
// with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMApplication : public QxDispatchImpl<IQxvRulesOMApplication>, public ISupportErrorInfo {
 public:
  CQxvRulesOMApplication();
  virtual ~CQxvRulesOMApplication();
  CQxvRulesOMApplication(const CQxvRulesOMApplication&) = delete;
  CQxvRulesOMApplication& operator=(const CQxvRulesOMApplication&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMApplication)
  QX_INTERFACE(IQxvRulesOMApplication)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMApplication)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMApplication only; takes no lock.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Keeps the metadata with a reference; acquires the currencies and the
  // account tree. Null metadata: E_POINTER. A failure is reported and leaves
  // the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every pointer and mode written
  // since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();

  // ---- IQxvRulesOMApplication ----
  HRESULT Currency(BSTR* pbstrCurrency) override;
  HRESULT RateForBalance(BSTR* pbstrRateForBalance) override;
  HRESULT RateForFlow(BSTR* pbstrRateForFlow) override;
  HRESULT PVAForBalance(VARIANT_BOOL* pvarbPVAForBalance) override;
  HRESULT PVAForFlow(VARIANT_BOOL* pvarbPVAForFlow) override;
  HRESULT ICPWeight(DOUBLE* pdICPWeight) override;
  HRESULT ValidationAccount(BSTR* pbstrValidationAccount) override;
  HRESULT ValidationAccountEx(INT nPhase, BSTR* pbstrValidationAccount) override;

  // ---- state, in field order ----
 private:
  using AccountGetter = HRESULT (IQxvDSMetadata::*)(LONG* plAccount);
  enum class AccountLabelFailure {
    RaiseCode,           // the method's code
    PassOnAsUnexpected,  // reported as 0x80042800, the tree's HRESULT returned
  };
  // RateForBalance, RateForFlow, ValidationAccount(Ex): the label of the account
  // that a metadata setting names; null when none (-1) is set. A failing
  // setting raises code.
  HRESULT AccountSetting(HRESULT code, AccountGetter getAccount, AccountLabelFailure onLabel, BSTR* pbstrAccount);

 public:
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSTreeInfo> m_pAccountsTree;
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
