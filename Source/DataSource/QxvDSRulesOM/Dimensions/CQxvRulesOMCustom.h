// CQxvRulesOMCustom.h - QX.Custom1 to QX.Custom4: the dimension object of one custom dimension (IDs 8 to 11).
//
// The rules object makes four instances and binds each to its dimension in
// Initialize; it holds the one reference the component keeps and releases it
// at its reset. Script methods take m_cs for their whole run; the non-COM
// members take no lock. The rules object writes m_lCurrentMemberID (-1 per
// data unit, the source member of a consolidation record), m_lValidationMode
// and m_pIUnkErrorHandler directly: one thread drives a rules object together
// with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QxxDSSecurity.h"

class CQxvRulesOMCustom : public QxDispatchImpl<IQxvRulesOMCustom>, public ISupportErrorInfo {
 public:
  CQxvRulesOMCustom();
  virtual ~CQxvRulesOMCustom();
  CQxvRulesOMCustom(const CQxvRulesOMCustom&) = delete;
  CQxvRulesOMCustom& operator=(const CQxvRulesOMCustom&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMCustom)
  QX_INTERFACE(IQxvRulesOMCustom)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMCustom)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMCustom only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Binds the instance to custom dimension lDimID (8 to 11; any other fails
  // with 0x80042800) and acquires its tree and attributes, the currencies and
  // the security component; keeps the metadata with a reference, the rules
  // object's two interfaces and the member list without. Null pointers:
  // E_POINTER. A failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, LONG lDimID, IUnknown* pIUnkMemberList,
                     IUnknown* pIUnkSecurity);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "", "NONE" 0, "ALL" -2, "ANYONE" -3 where the dimension has no
  // such label; otherwise QXV_E_BAD_CUSTOM with the label, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);
  // Counts of a member ("" the current one, "ALL" the whole dimension).
  HRESULT GetNumChildren(const CWideString& label, LONG* plCount);
  HRESULT GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag);
  HRESULT GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag);

  // ---- IQxvRulesOMCustom ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) override;
  HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) override;
  HRESULT SwitchType(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchType) override;
  HRESULT SwitchSign(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchSign) override;
  HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) override;
  HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) override;
  HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) override;
  HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) override;
  HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) override;
  HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) override;
  HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) override;
  HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) override;

  // ---- state, in field order ----
 private:
  // SwitchType and SwitchSign: the member by the label rule, "NONE" and no
  // member replaced by the current member; a failure raises code.
  HRESULT SwitchFlag(BSTR bstrMember, HRESULT code, HRESULT (IQxvDSCustom::*getFlag)(LONG, VARIANT_BOOL*),
                     VARIANT_BOOL* pvarbFlag);

 public:
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  LONG m_lDimID = -1;
  LONG m_lCurrentMemberID = -1;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSTreeInfo> m_pCustomTree;
  QxComPtr<IQxvDSCustom> m_pCustom;
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  IUnknown* m_pIUnkMemberList = nullptr;        // no reference
  QxComPtr<IQxxDSSecurity> m_pSecurity;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
