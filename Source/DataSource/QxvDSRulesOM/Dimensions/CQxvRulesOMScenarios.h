// CQxvRulesOMScenarios.h - QX.Scenario: the dimension object of the Scenario dimension (ID 0).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run; the non-COM members take no
// lock. The rules object writes m_lCurrentMemberID (the data unit's scenario),
// m_lValidationMode and m_pIUnkErrorHandler directly: one thread drives a
// rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QxxDSSecurity.h"

class CQxvRulesOMScenarios : public QxDispatchImpl<IQxvRulesOMScenarios>, public ISupportErrorInfo {
 public:
  CQxvRulesOMScenarios();
  virtual ~CQxvRulesOMScenarios();
  CQxvRulesOMScenarios(const CQxvRulesOMScenarios&) = delete;
  CQxvRulesOMScenarios& operator=(const CQxvRulesOMScenarios&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMScenarios)
  QX_INTERFACE(IQxvRulesOMScenarios)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMScenarios)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMScenarios only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Keeps the metadata with a reference; acquires the scenario tree and
  // attributes, the view tree, the periods and the security component; keeps
  // the rules object's two interfaces and the member list without references.
  // Null pointers: E_POINTER. A failure is reported and leaves the object
  // uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkMemberList,
                     IUnknown* pIUnkSecurity);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "", "NONE" 0, "ALL" -2, "ANYONE" -3 where the dimension has no
  // such label; otherwise QXV_E_BAD_SCENARIO with the label, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // ---- IQxvRulesOMScenarios ----
  // The methods that take a label read "" as the current scenario. A
  // scenario of -1 (none current) is answered without asking the metadata:
  // FALSE, the empty text (Member, UD1 to UD3, SecurityClass) or null
  // (DefaultView, DefaultFreq); NumPeriods fails with QXV_E_NUMPERIODS.
  // "NONE", "ALL" and "ANYONE" go to the metadata as 0, -2 and -3.
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT ID(LONG* plItemID) override;
  HRESULT Member(BSTR* pbstrMember) override;
  HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) override;
  HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) override;
  HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) override;
  HRESULT ConsolidateYTD(BSTR bstrMember, VARIANT_BOOL* pvarbConsolidateYTD) override;
  HRESULT DefaultView(BSTR bstrMember, BSTR* pbstrDefaultView) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) override;
  HRESULT DefaultFreq(BSTR bstrMember, BSTR* pbstrDefaultFreq) override;
  HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) override;
  HRESULT NumPeriods(BSTR bstrLabel, LONG* plNumPeriods) override;
  HRESULT SupportsProcessManagement(BSTR bstrLabel, VARIANT_BOOL* pvarbSupportsProcessManagement) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  LONG m_lCurrentMemberID = -1;
  QxComPtr<IQxvDSTreeInfo> m_pScenariosTree;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSScenarios> m_pScenarios;
  QxComPtr<IQxvDSPeriods> m_pPeriods;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  IUnknown* m_pIUnkMemberList = nullptr;        // no reference
  QxComPtr<IQxvDSTreeInfo> m_pViewsTree;
  QxComPtr<IQxxDSSecurity> m_pSecurity;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
