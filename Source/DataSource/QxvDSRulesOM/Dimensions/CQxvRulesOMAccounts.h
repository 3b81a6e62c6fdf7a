// CQxvRulesOMAccounts.h - QX.Account: the dimension object of the Account dimension (ID 6).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run; the non-COM members take no
// lock (their callers hold the rules object's lock or m_cs). The rules object
// writes m_lCurrentMemberID (-1 per data unit, the source account of a
// consolidation record), m_lValidationMode and m_pIUnkErrorHandler directly:
// one thread drives a rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QxxDSSecurity.h"

class CQxvRulesOMAccounts : public QxDispatchImpl<IQxvRulesOMAccounts>, public ISupportErrorInfo {
 public:
  CQxvRulesOMAccounts();
  virtual ~CQxvRulesOMAccounts();
  CQxvRulesOMAccounts(const CQxvRulesOMAccounts&) = delete;
  CQxvRulesOMAccounts& operator=(const CQxvRulesOMAccounts&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMAccounts)
  QX_INTERFACE(IQxvRulesOMAccounts)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMAccounts)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMAccounts only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the account tree and attributes, the four custom trees, the ICP
  // tree and the security component; keeps the rules object's two interfaces
  // and the member list without references. Null pointers: E_POINTER. A
  // failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkMemberList,
                     IUnknown* pIUnkSecurity);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "", "NONE" 0, "ALL" -2, "ANYONE" -3 where the dimension has no
  // such label; otherwise QXV_E_BAD_ACCOUNT with the label, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);
  // Counts of an account ("" the current one, "ALL" the whole dimension).
  HRESULT GetNumChildren(const CWideString& label, LONG* plCount);
  HRESULT GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag);
  HRESULT GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag);

  // ---- IQxvRulesOMAccounts ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT AccountType(BSTR bstrMember, BSTR* pbstrAccountType) override;
  HRESULT AccountTypeID(BSTR bstrMember, SHORT* psAccountTypeID) override;
  HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) override;
  HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) override;
  HRESULT IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) override;
  HRESULT PlugAcct(BSTR bstrMember, BSTR* pbstrPlugAcct) override;
  HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) override;
  HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) override;
  HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) override;
  HRESULT C1Top(BSTR bstrLabel, BSTR* pbstrC1Top) override;
  HRESULT C2Top(BSTR bstrLabel, BSTR* pbstrC2Top) override;
  HRESULT C3Top(BSTR bstrLabel, BSTR* pbstrC3Top) override;
  HRESULT C4Top(BSTR bstrLabel, BSTR* pbstrC4Top) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) override;
  HRESULT IsConsolidated(BSTR bstrMember, VARIANT_BOOL* pvarbIsConsolidated) override;
  HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) override;
  HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) override;
  HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) override;
  HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) override;
  HRESULT ICPTopMember(BSTR bstrLabel, BSTR* pbstrICPTopMember) override;
  HRESULT XBRLTags(BSTR bstrLabel, BSTR* pbstrXBRLTags) override;
  HRESULT Decimal(BSTR bstrLabel, SHORT* psDecimal) override;
  HRESULT IsCalculated(BSTR bstrMember, VARIANT_BOOL* pvarbIsCalculated) override;
  HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) override;

  // ---- state, in field order ----
 private:
  // IsICP, IsConsolidated, IsCalculated: the account by the label rule; no
  // account is FALSE without a call; a failing call raises code.
  HRESULT AccountFlag(BSTR bstrMember, HRESULT code, HRESULT (IQxvDSAccounts::*getFlag)(LONG, VARIANT_BOOL*),
                      VARIANT_BOOL* pvarbFlag);
  // C1Top to C4Top (n 1 to 4): the account's top member of custom dimension n,
  // "" for none (also for no account and for "NONE"), "ALL" for every member.
  HRESULT CustomTop(int n, HRESULT code, HRESULT (IQxvDSAccounts::*getTop)(LONG, LONG*), BSTR bstrLabel,
                    BSTR* pbstrTop);

 public:
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  LONG m_lCurrentMemberID = -1;
  QxComPtr<IQxvDSTreeInfo> m_pAccountsTree;
  QxComPtr<IQxvDSAccounts> m_pAccounts;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  IUnknown* m_pIUnkMemberList = nullptr;        // no reference
  QxComPtr<IQxvDSTreeInfo> m_pCustomTree[4];
  QxComPtr<IQxvDSTreeInfo> m_pICPsTree;
  QxComPtr<IQxxDSSecurity> m_pSecurity;
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
  QxCriticalSection m_cs{QxLockRank::Object};
};
