// CQxvRulesOMValues.h - QX.Value: the dimension object of the Value dimension (ID 5),
// and the resolver of the relative currency value members.
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run; the non-COM members and the
// resolver take no lock. The rules object writes m_lCurrentMemberID (the data
// unit's value member), m_lEntity, m_lParent (-1 unless the value is a node
// value), m_lValidationMode and m_pIUnkErrorHandler directly: one thread
// drives a rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

// Turns a relative currency value member (9 to 14) into the absolute one of
// the entity's (14, 13, 12) or the parent's (11, 10, 9) currency: its
// currency member c, its adjustments c - 1, its total c - 2. Entity 0 makes
// every value 0; without a parent 11 to 9 become 8; a parent or entity whose
// currency member is 0 makes the adjustments and total 0 too; other values
// stay. E_FAIL, value unchanged, for a null interface or a failing lookup;
// E_POINTER for a null value. Reports nothing; takes no lock.
HRESULT QxResolveValueMember(IQxvDSEntities* pEntities, LONG lEntity, LONG lParent, LONG* plValue);

class CQxvRulesOMValues : public QxDispatchImpl<IQxvRulesOMValues>, public ISupportErrorInfo {
 public:
  CQxvRulesOMValues();
  virtual ~CQxvRulesOMValues();
  CQxvRulesOMValues(const CQxvRulesOMValues&) = delete;
  CQxvRulesOMValues& operator=(const CQxvRulesOMValues&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMValues)
  QX_INTERFACE(IQxvRulesOMValues)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMValues)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMValues only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the value tree and attributes, the entities and the currencies.
  // Null metadata: E_POINTER. A failure is reported and leaves the object
  // uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "" is 0 without a lookup, a found "NONE" is 0; a label the
  // dimension does not have fails with QXV_E_BAD_VALUE, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // ---- IQxvRulesOMValues ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  // The current value's label; an absolute currency member that is the
  // entity's (or the parent's) currency shows as the relative member.
  HRESULT Member(BSTR* pbstrMember) override;
  HRESULT Currency(BSTR* pbstrCurrency) override;
  HRESULT ID(LONG* plItemID) override;
  HRESULT IsTransCur(VARIANT_BOOL* pvarbIsTransCur) override;
  HRESULT IsTransCurAdj(VARIANT_BOOL* pvarbIsTransCurAdj) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSTreeInfo> m_pValuesTree;
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  QxComPtr<IQxvDSEntities> m_pEntities;
  QxComPtr<IQxvDSValues> m_pValues;
  LONG m_lCurrentMemberID = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
