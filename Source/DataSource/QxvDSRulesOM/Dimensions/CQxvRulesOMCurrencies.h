// CQxvRulesOMCurrencies.h - QX.Currency: the scale of a currency.
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run. The rules object writes
// m_lEntity (the parent for a node value, else the entity of the data unit),
// m_lValidationMode and m_pIUnkErrorHandler directly: one thread drives a
// rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMCurrencies : public QxDispatchImpl<IQxvRulesOMCurrencies>, public ISupportErrorInfo {
 public:
  CQxvRulesOMCurrencies();
  virtual ~CQxvRulesOMCurrencies();
  CQxvRulesOMCurrencies(const CQxvRulesOMCurrencies&) = delete;
  CQxvRulesOMCurrencies& operator=(const CQxvRulesOMCurrencies&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMCurrencies)
  QX_INTERFACE(IQxvRulesOMCurrencies)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMCurrencies)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMCurrencies only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the currencies, the entities and the values. Null metadata:
  // E_POINTER. A failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();

  // ---- IQxvRulesOMCurrencies ----
  HRESULT Scale(BSTR bstrMember, SHORT* psScale) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSValues> m_pValues;
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  QxComPtr<IQxvDSEntities> m_pEntities;
  LONG m_lEntity = -1;
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
  QxCriticalSection m_cs{QxLockRank::Object};
};
