// CQxvRulesOMNodes.cpp - QX.Node: construction, Initialize, the node's members
// and the script methods.
#include "CQxvRulesOMNodes.h"

// Holds one node of the organisation, an entity below a parent in a scenario, year and period, for
// use by rule scripts. It is set up in two stages: Initialize acquires the interfaces that stay
// the same, then InitMembers supplies the five ids and may be called again for each new node.
// InitMembers refuses to run before Initialize has succeeded. Since Initialize begins with a full
// reset, the node has to be supplied again after it.
QX_SOURCE_FILE("CQxvRulesOMNodes.cpp");

CQxvRulesOMNodes::CQxvRulesOMNodes() = default;

CQxvRulesOMNodes::~CQxvRulesOMNodes() {
  // Taken here because Uninitialize does no locking; it is released at the end of the body, before
  // m_cs is destroyed.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMNodes::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQxvRulesOMNodes) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMNodes::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkOrgByPeriod,
                                     IUnknown* pIUnkData) {
  // All four pointers are required, and the test comes before the reset, so a refused call changes
  // nothing.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkOrgByPeriod || !pIUnkData) return E_POINTER;
  // Clears the node and the statutory information as well as the interfaces, so no ids remain that
  // belong to the previous metadata.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    // Borrowed pointers: no reference is held, and Uninitialize only sets them to null.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 1);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 1);

    // Custom1 and the entities are each needed as attributes and as a tree, so each object is
    // fetched once and queried twice. pMetadata itself is not kept.
    QxComPtr<IUnknown> custom1 = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCustom1, kQxSourceFile);
    QxvQueryRequired(custom1.Get(), m_pCustom1, u"IQxvDSCustom", kQxSourceFile);
    QxvQueryRequired(custom1.Get(), m_pCustom1Tree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntitiesTree, u"IQxvDSTreeInfo", kQxSourceFile);

    // These two come from the caller, not from the metadata, and the objects must answer the exact
    // interfaces named here; for the data component that is IQxvDSData2.
    QxvQueryRequired(pIUnkOrgByPeriod, m_pOrgByPeriod, u"IQxvDSOrgByPeriod", kQxSourceFile);
    QxvQueryRequired(pIUnkData, m_pData, u"IQxvDSData2", kQxSourceFile);
  });
}

void CQxvRulesOMNodes::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // -1 in all five marks that no node is set. It is the same state that InitMembers restores
    // when it fails.
    m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = -1;
    m_pStatutoryDescendantInfo.Reset();
    m_pCustom1.Reset();
    m_pCustom1Tree.Reset();
    m_pEntities.Reset();
    m_pEntitiesTree.Reset();
    m_pOrgByPeriod.Reset();
    m_pData.Reset();
    // Borrowed from the rules object; a held object must not reach it after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMNodes::InitMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                                      IUnknown* pIUnkQxvStatutoryDescendantInfo) {
  // Held until the return, so the five ids, the statutory information and the rollback below
  // change as one step for other users of m_cs.
  QxCriticalSectionLock lock(m_cs);
  // Checked before any assignment, so a refused call leaves the fields alone.
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_METHOD_SHAPE(), [&](HRESULT&) {
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lPeriod = lPeriod;
    m_lEntity = lEntity;
    m_lParent = lParent;
    // Released before the new pointer is looked at. Otherwise a call with null would leave the
    // information of the previous node attached to the new one.
    m_pStatutoryDescendantInfo.Reset();
    if (pIUnkQxvStatutoryDescendantInfo)
      QxvQueryRequired(pIUnkQxvStatutoryDescendantInfo, m_pStatutoryDescendantInfo, u"IQxvStatutoryDescendantInfo",
                       kQxSourceFile);
  });
  // The ids are stored before the query that can fail, so they are withdrawn here, outside the
  // lambda that the failure has left. For example, (1, 2, 3, 40, 30) with an unsuitable object
  // ends as five times -1. m_bInitialized is untouched, so InitMembers can be called again without
  // a new Initialize.
  if (FAILED(hr)) m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = -1;
  return hr;
}

// Built with the node's own issue; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMNodes::PCon(BSTR, DOUBLE* pdPCon) {
  // The ownership values, Method and Consol1 to Consol3 pass QxvGuards::InitFirst; the family
  // tests, the counts and List leave that argument at its default. Keep the two groups apart when
  // changing the guards.
  return QxvNotYetBuilt(*this, pdPCon, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::POwn(BSTR, DOUBLE* pdPOwn) {
  return QxvNotYetBuilt(*this, pdPOwn, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::PDOwn(BSTR, DOUBLE* pdPDOwn) {
  return QxvNotYetBuilt(*this, pdPDOwn, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::Method(BSTR, BSTR* pbstrMethod) {
  return QxvNotYetBuilt(*this, pbstrMethod, BSTR{}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::IsDescendant(BSTR, BSTR, BSTR, VARIANT_BOOL* pvarbIsDescendant) {
  return QxvNotYetBuilt(*this, pvarbIsDescendant, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMNodes::IsChild(BSTR, BSTR, BSTR, VARIANT_BOOL* pvarbIsChild) {
  return QxvNotYetBuilt(*this, pvarbIsChild, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMNodes::IsBase(BSTR, BSTR, BSTR, VARIANT_BOOL* pvarbIsBase) {
  return QxvNotYetBuilt(*this, pvarbIsBase, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMNodes::NumBase(BSTR, LONG* plNumBase) { return QxvNotYetBuilt(*this, plNumBase, LONG{0}); }
HRESULT CQxvRulesOMNodes::NumChild(BSTR, LONG* plNumChildren) { return QxvNotYetBuilt(*this, plNumChildren, LONG{0}); }
HRESULT CQxvRulesOMNodes::NumDescendant(BSTR, LONG* plNumDescendants) {
  return QxvNotYetBuilt(*this, plNumDescendants, LONG{0});
}
HRESULT CQxvRulesOMNodes::List(BSTR, BSTR, BSTR, VARIANT* pvaravarbstrMembers) {
  return QxvNotYetBuilt(*this, pvaravarbstrMembers, QxvEmptyVariant());
}
HRESULT CQxvRulesOMNodes::DOwn(BSTR, DOUBLE* pdDOwn) {
  return QxvNotYetBuilt(*this, pdDOwn, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::Consol1(BSTR, DOUBLE* pdConsol1) {
  return QxvNotYetBuilt(*this, pdConsol1, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::Consol2(BSTR, DOUBLE* pdConsol2) {
  return QxvNotYetBuilt(*this, pdConsol2, DOUBLE{0.0}, QxvGuards::InitFirst);
}
HRESULT CQxvRulesOMNodes::Consol3(BSTR, DOUBLE* pdConsol3) {
  return QxvNotYetBuilt(*this, pdConsol3, DOUBLE{0.0}, QxvGuards::InitFirst);
}
