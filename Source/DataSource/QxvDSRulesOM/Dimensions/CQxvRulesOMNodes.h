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

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QxvDSData.h"
#include "QxvDSOrgByPeriod.h"

class CQxvMethodBuffer;
struct QxvOwnershipValue;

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

  // The node a POV text names: "@POV" (ASCII case ignored) is the object's own
  // node; any other text goes to the rules object's GetIDsFromPOVString2 with
  // the current data unit for the items it leaves out.
  //
  // Ownership values of the node as fractions (1.0 = 100 %), for PDOwn, DOwn
  // and Consol1 to Consol3, run under the caller's lock: the direct ownership
  // from the statutory information when it holds the node, else, and for the
  // system account given to GetConsolValue (0x7F000006 to 0x7F000008), from
  // the parent's data with the child as partner, a stored number divided by
  // 100 and 1.0 when nothing is stored; 0.0 for a node that is no node of the
  // organisation in its period, or whose year lies outside the application.
  // A failure (a POV that does not resolve, a parent or entity of -1, a
  // failing sibling) is reported with the method's code (QXV_E_PDOWN, or
  // QXV_E_CONSOL1 to QXV_E_CONSOL3) and returned; the value is then 0.0.
  HRESULT GetPDOwn(const CWideString& strPOV, DOUBLE* pdValue);
  HRESULT GetConsolValue(const CWideString& strPOV, LONG lAccount, DOUBLE* pdValue);
  // Counts of the organisation by period below the node's entity, in the
  // node's scenario, year and period. A failing children count is reported as
  // QXV_E_NUMCHILD; the other two report the failing call's HRESULT (flags 0,
  // 0). The count is 0 after a failure. The flag of the descendant count is
  // not used.
  HRESULT GetNumChildren(const CWideString& strPOV, LONG* plCount);
  HRESULT GetNumBase(const CWideString& strPOV, LONG* plCount, LONG lFlag);
  HRESULT GetNumDescendants(const CWideString& strPOV, LONG* plCount, LONG lFlag);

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
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference

 private:
  // Scenario, year, period, entity and parent of a node.
  struct Node {
    LONG s, y, p, e, par;
  };

  // The node of a POV text ("@POV" or resolved against the current data
  // unit). A failing resolution raises code (flags 1, 1), or with code S_OK
  // passes the failure's own HRESULT on (flags 0, 0). With requireNode a POV
  // text that leaves the entity or the parent at -1 raises code too.
  Node ResolveNode(const CWideString& strPOV, HRESULT code, bool requireNode);
  // Scenario, year and period of a relation test: the node's own, replaced by
  // what the POV text names; a failing resolution raises code.
  Node ResolveRelationPeriod(BSTR bstrPOV, HRESULT code);
  // An entity label of a relation test, looked up in the entity tree ("" is
  // the node's entity when emptyIsNodeEntity); a failing lookup, a label the
  // tree does not have and no node entity raise code.
  LONG EntityOfLabel(BSTR bstrLabel, bool emptyIsNodeEntity, HRESULT code);
  // One ownership value of a node (throws the value's code).
  void ReadOwnershipValue(const QxvOwnershipValue& value, const CWideString& strPOV, DOUBLE* pdValue);
  // An ownership value under the ladder (no lock), reported once with its code.
  HRESULT RunOwnershipValue(const QxCatchLadder& ladder, const QxvOwnershipValue& value, const CWideString& strPOV,
                            DOUBLE* pdValue) noexcept;
  HRESULT RelationScript(const QxCatchLadder& ladder, QxvRelation which, BSTR bstrParentMember, BSTR bstrMember,
                         BSTR bstrPOV, VARIANT_BOOL* pvarbResult) noexcept;
  HRESULT CountNodes(const QxCatchLadder& ladder, QxvCount which, const CWideString& strPOV, LONG* plCount, LONG lFlag);
  // The consolidation method's Custom1 member from the parent's data: -1 when none.
  LONG ReadMethodFromData(const Node& node, CQxvMethodBuffer& buffer);
};
