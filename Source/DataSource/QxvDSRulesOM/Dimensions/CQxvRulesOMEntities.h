// CQxvRulesOMEntities.h - QX.Entity and QX.Parent: the dimension object of the Entity dimension (ID 4).
//
// The rules object makes two instances, one for the current entity and one
// for the current parent, holds the one reference the component keeps and
// releases it at its reset. Script methods take m_cs for their whole run; the
// non-COM members take no lock. The rules object writes m_lScenario, m_lYear,
// m_lPeriod, m_lCurrentMemberID (the entity, or the parent),
// m_lValidationMode and m_pIUnkErrorHandler directly: one thread drives a
// rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QxxDSSecurity.h"

class CQxvRulesOMEntities : public QxDispatchImpl<IQxvRulesOMEntities>, public ISupportErrorInfo {
 public:
  CQxvRulesOMEntities();
  virtual ~CQxvRulesOMEntities();
  CQxvRulesOMEntities(const CQxvRulesOMEntities&) = delete;
  CQxvRulesOMEntities& operator=(const CQxvRulesOMEntities&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMEntities)
  QX_INTERFACE(IQxvRulesOMEntities)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMEntities)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMEntities only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the entity tree and attributes, the values, the currencies and
  // the security component; keeps the rules object's two interfaces and the
  // member list without references. Null pointers: E_POINTER. A failure is
  // reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkMemberList,
                     IUnknown* pIUnkSecurity);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "", "NONE", "[None]" 0, "ALL" -2, "ANYONE" -3 where the
  // dimension has no such label; otherwise QXV_E_BAD_ENTITY with the label, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);
  // Counts of an entity ("" the current one, "ALL" the whole dimension).
  HRESULT GetNumChildren(const CWideString& label, LONG* plCount);
  HRESULT GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag);
  HRESULT GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag);

  // The sums of one cell over entities, for SumFromBase, SumFromList and the
  // embedded entity sums. Each cell is read through the rules object's GetCell
  // with the POV text followed by ".E#" and the entity's label, and added in
  // double precision. Null sum: E_POINTER; the sum is 0.0, and stays 0.0 after
  // any failure; not initialised: E_UNEXPECTED. Failures are reported here
  // (a failing sibling or GetCell passed on with flags 0, 0) and returned.
  //
  // Over the base entities below an entity, in the tree's order: "" is the
  // current member; any other label is looked up in the tree itself, "ALL" and
  // a label the tree lacks failing with QXV_E_BAD_ENTITY and the label. A base
  // entity gives 0.0 without a read.
  HRESULT GetSumFromBase(const CWideString& strPOV, const CWideString& strEntity, DOUBLE* pdSum);
  // Over the base entities of a list of the host's member-list service, asked
  // for the current scenario, year, period and member; a name it does not have
  // fails with QXV_E_UNKNOWN_MEMBERLIST and the name.
  HRESULT GetSumFromList(const CWideString& strPOV, const CWideString& strList, DOUBLE* pdSum);
  // Over the entities of an ID list (VT_EMPTY or VT_NULL: none) that have no
  // children, in the list's order; a VARIANT that is no one-dimensional array
  // of 32-bit IDs fails with QXV_E_SAFEARRAY_ACCESS.
  HRESULT SumCellsOfBaseIDs(const CWideString& strPOV, VARIANT* pvarIDs, DOUBLE* pdSum);

  // ---- IQxvRulesOMEntities ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT Member(BSTR* pbstrMember) override;
  HRESULT DefCurrency(BSTR bstrMember, BSTR* pbstrDefCurrency) override;
  HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) override;
  HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) override;
  HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) override;
  HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) override;
  HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) override;
  HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) override;
  HRESULT ID(LONG* plItemID) override;
  HRESULT SumFromBase(BSTR bstrPOV, BSTR bstrEntity, DOUBLE* pdSum) override;
  HRESULT SumFromList(BSTR bstrPOV, BSTR bstrEntityList, DOUBLE* pdSum) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) override;
  HRESULT Holding(BSTR bstrMember, BSTR* pbstrHolding) override;
  HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) override;
  HRESULT IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) override;
  HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) override;
  HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) override;
  HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) override;
  HRESULT SecurityAsPartner(BSTR bstrLabel, BSTR* pbstrSecurityAsPartner) override;
  HRESULT AllowAdjs(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjs) override;
  HRESULT AllowAdjFromChildren(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjFromChildren) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSTreeInfo> m_pEntitiesTree;
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  QxComPtr<IQxvDSEntities> m_pEntities;
  QxComPtr<IQxvDSValues> m_pValues;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  IUnknown* m_pIUnkMemberList = nullptr;        // no reference
  QxComPtr<IQxxDSSecurity> m_pSecurity;
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lPeriod = -1;
  LONG m_lCurrentMemberID = -1;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
