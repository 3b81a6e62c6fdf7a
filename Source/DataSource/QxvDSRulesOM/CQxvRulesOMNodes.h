// CQxvRulesOMNodes.h - QX.Node: one entity below one parent in one scenario,
// year and period, with its ownership values and the organisation by period.
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Every method takes m_cs for its whole run. The rules object writes
// m_lValidationMode and m_pIUnkErrorHandler directly and hands the node its
// members through InitMembers (for each data unit, and again with the
// statutory descendant information under Consolidate): one thread drives a
// rules object together with its dimension objects.
#pragma once

#include "CQxvRulesOMDimension.h"
#include "QxvDSData.h"
#include "QxvDSOrgByPeriod.h"

class CQxvRulesOMNodes : public QxDispatchImpl<IQxvRulesOMNodes>, public ISupportErrorInfo {
 public:
  CQxvRulesOMNodes();
  virtual ~CQxvRulesOMNodes();
  CQxvRulesOMNodes(const CQxvRulesOMNodes&) = delete;
  CQxvRulesOMNodes& operator=(const CQxvRulesOMNodes&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMNodes)
  QX_INTERFACE(IQxvRulesOMNodes)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMNodes)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMNodes only; takes no lock.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the Custom1 and entity attributes and trees, the organisation by
  // period and the data component; keeps the rules object's two interfaces
  // without references. Null pointers: E_POINTER. A failure is reported and
  // leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkOrgByPeriod,
                     IUnknown* pIUnkData);
  // Forgets everything Initialize acquired, the node and the statutory
  // information, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();

  // ---- IQxvRulesOMNodes ----
  // Takes the node's five members and, when given, holds the statutory
  // descendant information (with a reference) until the next call. Not
  // initialised: E_UNEXPECTED. An object that does not answer
  // IQxvStatutoryDescendantInfo fails, reported; the node is then -1.
  HRESULT InitMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                      IUnknown* pIUnkQxvStatutoryDescendantInfo) override;
  HRESULT PCon(BSTR bstrPOV, DOUBLE* pdPCon) override;
  HRESULT POwn(BSTR bstrPOV, DOUBLE* pdPOwn) override;
  HRESULT PDOwn(BSTR bstrPOV, DOUBLE* pdPDOwn) override;
  HRESULT Method(BSTR bstrPOV, BSTR* pbstrMethod) override;
  HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV,
                       VARIANT_BOOL* pvarbIsDescendant) override;
  HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV, VARIANT_BOOL* pvarbIsChild) override;
  HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV, VARIANT_BOOL* pvarbIsBase) override;
  HRESULT NumBase(BSTR bstrPOV, LONG* plNumBase) override;
  HRESULT NumChild(BSTR bstrPOV, LONG* plNumChildren) override;
  HRESULT NumDescendant(BSTR bstrPOV, LONG* plNumDescendants) override;
  HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, BSTR bstrPOV, VARIANT* pvaravarbstrMembers) override;
  HRESULT DOwn(BSTR bstrPOV, DOUBLE* pdDOwn) override;
  HRESULT Consol1(BSTR bstrPOV, DOUBLE* pdConsol1) override;
  HRESULT Consol2(BSTR bstrPOV, DOUBLE* pdConsol2) override;
  HRESULT Consol3(BSTR bstrPOV, DOUBLE* pdConsol3) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lPeriod = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  QxComPtr<IQxvStatutoryDescendantInfo> m_pStatutoryDescendantInfo;  // may be null
  QxComPtr<IQxvDSCustom> m_pCustom1;
  QxComPtr<IQxvDSTreeInfo> m_pCustom1Tree;
  QxComPtr<IQxvDSEntities> m_pEntities;
  QxComPtr<IQxvDSTreeInfo> m_pEntitiesTree;
  IQxvDSRulesOM* m_pRulesOM = nullptr;          // no reference
  IQxvDSRulesOMInit* m_pRulesOMInit = nullptr;  // no reference
  QxComPtr<IQxvDSOrgByPeriod> m_pOrgByPeriod;
  QxComPtr<IQxvDSData2> m_pData;
  QxCriticalSection m_cs;
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
