// CQxvRulesOMEntities.cpp - QX.Entity and QX.Parent: construction,
// Initialize, the label lookups and counts, and the script methods.
#include "CQxvRulesOMEntities.h"

// Serves the entity dimension to rule scripts, for the entity and for its parent alike, since both
// draw on the same metadata object. Initialize gets that object as a tree and as attributes,
// together with values, currencies and security, and borrows the rules object's two interfaces.
// Lookups by label or id go through shared helpers that are given the tree, while Member and ID
// report m_lCurrentMemberID, with -1 for no member. Uninitialize brings everything back to the
// starting state and is called by Initialize itself, so the current member has to be set after
// Initialize, not before.
QX_SOURCE_FILE("CQxvRulesOMEntities.cpp");

CQxvRulesOMEntities::CQxvRulesOMEntities() = default;

CQxvRulesOMEntities::~CQxvRulesOMEntities() {
  // Uninitialize expects its caller to do the locking. The lock ends with this body, while m_cs
  // still exists.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMEntities::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // Other interfaces get S_FALSE, which SUCCEEDED() also accepts, so only a comparison with S_OK
  // gives the answer.
  return IsEqualIID(riid, IID_IQxvRulesOMEntities) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMEntities::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                        IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // A null pointer is refused before anything is reset, so the object keeps its former state. The
  // member list is the one argument that may be null.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // Drops whatever an earlier call acquired. The validation mode and the error handler go too and
  // have to be written again afterwards.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    // pMetadata is used only during this call and is not stored; what later methods need from it
    // is held through the interfaces queried here.
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    // The tree and the attributes are two interfaces of one object, so ids found through
    // m_pEntitiesTree name the same members in m_pEntities.
    QxvQueryRequired(entities.Get(), m_pEntitiesTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);

    QxComPtr<IUnknown> values = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetValues, kQxSourceFile);
    QxvQueryRequired(values.Get(), m_pValues, u"IQxvDSValues", kQxSourceFile);
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);

    // Held without references, which is why Uninitialize sets them to null where it calls Reset on
    // the others. The rules object must outlive their use.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);
    // Neither queried nor referenced: the host's pointer is kept as it came.
    m_pIUnkMemberList = pIUnkMemberList;
    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
  });
}

void CQxvRulesOMEntities::Uninitialize() {
  // Also reached on an object without any state, from the first Initialize and from the
  // destructor, so no step may assume that a pointer is set.
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // All four ids return to -1 together, so no scenario, year or period from an earlier run stays
    // behind beside a missing entity.
    m_lScenario = m_lYear = m_lPeriod = m_lCurrentMemberID = -1;
    m_pEntitiesTree.Reset();
    m_pEntities.Reset();
    m_pValues.Reset();
    m_pCurrencies.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMEntities::GetMemberID(const CWideString& label, LONG* plID) {
  // Entity labels have a label kind of their own, where custom members and scenarios use Standard.
  // Keep it paired with the entity tree and QXV_E_BAD_ENTITY.
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Entity, QXV_E_BAD_ENTITY, m_bInitialized,
                           m_lValidationMode, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMEntities::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

HRESULT CQxvRulesOMEntities::GetNumChildren(const CWideString& label, LONG* plCount) {
  // The context is filled by position: state, tree, error handler, current member, error code. The
  // closing 0 stands in for the flag that this method does not offer.
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Children,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMEntities::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  // Differs from the child count in the kind and in passing on lFlag unchanged; its values are not
  // checked here.
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Base,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMEntities::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Descendants,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMEntities::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  // The whole object is passed, not its separate fields as in GetMemberID, because the helper
  // serves several dimension classes.
  return QxvIDFromMember(*this, QX_METHOD_SHAPE(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMEntities::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_METHOD_SHAPE(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMEntities::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // Without a current member the tree is not asked: the script gets a newly made empty string
    // and no error. With id 7 the result is the tree's label for 7, and only a failure of that
    // call raises QXV_E_MEMBER.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pEntitiesTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

HRESULT CQxvRulesOMEntities::ID(LONG* plItemID) {
  // No current member is not an error here: the lambda copies -1 as it stands, so a script has to
  // test for -1 before using the id.
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMEntities::DefCurrency(BSTR, BSTR* pbstrDefCurrency) {
  // BSTR{} is a null BSTR, which by COM convention reads as an empty string and may be passed to
  // SysFreeString.
  return QxvNotYetBuilt(*this, pbstrDefCurrency, BSTR{});
}
HRESULT CQxvRulesOMEntities::NumDep(BSTR, LONG* plNumChildren) {
  return QxvNotYetBuilt(*this, plNumChildren, LONG{0});
}
HRESULT CQxvRulesOMEntities::NumBase(BSTR, LONG* plNumBase) { return QxvNotYetBuilt(*this, plNumBase, LONG{0}); }
HRESULT CQxvRulesOMEntities::NumChild(BSTR, LONG* plNumChildren) {
  return QxvNotYetBuilt(*this, plNumChildren, LONG{0});
}
HRESULT CQxvRulesOMEntities::NumDescendant(BSTR, LONG* plNumDescendants) {
  return QxvNotYetBuilt(*this, plNumDescendants, LONG{0});
}
HRESULT CQxvRulesOMEntities::UD1(BSTR, BSTR* pbstrCode1) { return QxvNotYetBuilt(*this, pbstrCode1, BSTR{}); }
HRESULT CQxvRulesOMEntities::UD2(BSTR, BSTR* pbstrCode2) { return QxvNotYetBuilt(*this, pbstrCode2, BSTR{}); }
HRESULT CQxvRulesOMEntities::UD3(BSTR, BSTR* pbstrCode3) { return QxvNotYetBuilt(*this, pbstrCode3, BSTR{}); }
HRESULT CQxvRulesOMEntities::SumFromBase(BSTR, BSTR, DOUBLE* pdSum) { return QxvNotYetBuilt(*this, pdSum, DOUBLE{0.0}); }
HRESULT CQxvRulesOMEntities::SumFromList(BSTR, BSTR, DOUBLE* pdSum) { return QxvNotYetBuilt(*this, pdSum, DOUBLE{0.0}); }
HRESULT CQxvRulesOMEntities::List(BSTR, BSTR, VARIANT* pvaravarbstrMembers) {
  // The result is a VARIANT, so its empty value comes from QxvEmptyVariant() and not from a plain
  // initialiser as for the numbers and flags.
  return QxvNotYetBuilt(*this, pvaravarbstrMembers, QxvEmptyVariant());
}
HRESULT CQxvRulesOMEntities::Holding(BSTR, BSTR* pbstrHolding) { return QxvNotYetBuilt(*this, pbstrHolding, BSTR{}); }
HRESULT CQxvRulesOMEntities::IsDescendant(BSTR, BSTR, VARIANT_BOOL* pvarbIsDescendant) {
  return QxvNotYetBuilt(*this, pvarbIsDescendant, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMEntities::IsICP(BSTR, VARIANT_BOOL* pvarbIsICP) {
  return QxvNotYetBuilt(*this, pvarbIsICP, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMEntities::IsChild(BSTR, BSTR, VARIANT_BOOL* pvarbIsChild) {
  return QxvNotYetBuilt(*this, pvarbIsChild, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMEntities::IsBase(BSTR, BSTR, VARIANT_BOOL* pvarbIsBase) {
  return QxvNotYetBuilt(*this, pvarbIsBase, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMEntities::SecurityClass(BSTR, BSTR* pbstrSecurityClass) {
  return QxvNotYetBuilt(*this, pbstrSecurityClass, BSTR{});
}
HRESULT CQxvRulesOMEntities::SecurityAsPartner(BSTR, BSTR* pbstrSecurityAsPartner) {
  return QxvNotYetBuilt(*this, pbstrSecurityAsPartner, BSTR{});
}
HRESULT CQxvRulesOMEntities::AllowAdjs(BSTR, VARIANT_BOOL* pvarbAllowAdjs) {
  return QxvNotYetBuilt(*this, pvarbAllowAdjs, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMEntities::AllowAdjFromChildren(BSTR, VARIANT_BOOL* pvarbAllowAdjFromChildren) {
  return QxvNotYetBuilt(*this, pvarbAllowAdjFromChildren, VARIANT_BOOL{VARIANT_FALSE});
}
