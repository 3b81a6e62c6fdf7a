// CQxvRulesOMICPs.h - QX.ICP: the dimension object of the intercompany-partner dimension (ID 7).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run; the non-COM members take no
// lock. The object has no current member; the rules object writes only
// m_lValidationMode and m_pIUnkErrorHandler, directly: one thread drives a
// rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMICPs : public QxDispatchImpl<IQxvRulesOMICPs>, public ISupportErrorInfo {
 public:
  CQxvRulesOMICPs();
  virtual ~CQxvRulesOMICPs();
  CQxvRulesOMICPs(const CQxvRulesOMICPs&) = delete;
  CQxvRulesOMICPs& operator=(const CQxvRulesOMICPs&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMICPs)
  QX_INTERFACE(IQxvRulesOMICPs)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMICPs)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMICPs only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the ICP tree and attributes; keeps the rules object's two
  // interfaces and the member list without references. Null metadata or rules
  // object: E_POINTER. A failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkMemberList);
  // Forgets everything Initialize acquired and every pointer and mode written
  // since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "" is 0x7F000000 without a lookup; no other special label; a
  // label the dimension does not have fails with QXV_E_BAD_ICP, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // ---- IQxvRulesOMICPs ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) override;
  HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSTreeInfo> m_pICPsTree;
  QxComPtr<IQxvDSICPs> m_pICPs;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  IUnknown* m_pIUnkMemberList = nullptr;        // no reference
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
