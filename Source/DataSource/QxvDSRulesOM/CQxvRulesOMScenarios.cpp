// CQxvRulesOMScenarios.cpp - QX.Scenario: construction, Initialize, the label
// lookups and the script methods.
#include "CQxvRulesOMScenarios.h"

// Serves the scenario dimension to rule scripts: label and id lookups, and the current scenario.
// Initialize collects the scenarios as tree and attributes, the views tree, the periods and
// security, keeps the metadata itself, and borrows the rules object's interfaces and the member
// list. The script lookups run on top of GetMemberID and GetMemberLabel and give their failures a
// script error code. Initialize must come before any lookup, and m_lCurrentMemberID has to be set
// after it, because Initialize first returns every field to its starting value.
QX_SOURCE_FILE("CQxvRulesOMScenarios.cpp");

CQxvRulesOMScenarios::CQxvRulesOMScenarios() = default;

CQxvRulesOMScenarios::~CQxvRulesOMScenarios() {
  // Needed because Uninitialize changes the shared fields without locking. The lock is gone again
  // before m_cs is destroyed.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMScenarios::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // Compare the result with S_OK: the S_FALSE for other interfaces is not a failure code.
  return IsEqualIID(riid, IID_IQxvRulesOMScenarios) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMScenarios::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                         IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // Three of the four pointers are required; pIUnkMemberList may be null. A refused call returns
  // before the reset and keeps the old state.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // Makes a second Initialize possible without leftovers. It also sets the validation mode to 0
  // and the error handler to null, so both are written after Initialize.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    // Unlike the entity and period classes, this one keeps the metadata, in a counted pointer that
    // Uninitialize releases.
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);
    // No reference is taken on the rules object, so these two are valid only as long as it lives.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);

    QxComPtr<IUnknown> scenarios = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetScenarios, kQxSourceFile);
    // The same scenarios object supplies the tree for labels and the attributes, so an id from one
    // is valid in the other.
    QxvQueryRequired(scenarios.Get(), m_pScenariosTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(scenarios.Get(), m_pScenarios, u"IQxvDSScenarios", kQxSourceFile);
    // Stored without a query or a reference; the host has to keep it alive.
    m_pIUnkMemberList = pIUnkMemberList;

    // Views are needed only as a tree and periods only as attributes, so each is queried for one
    // interface.
    QxComPtr<IUnknown> views = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetViews, kQxSourceFile);
    QxvQueryRequired(views.Get(), m_pViewsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxComPtr<IUnknown> periods = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetPeriods, kQxSourceFile);
    QxvQueryRequired(periods.Get(), m_pPeriods, u"IQxvDSPeriods", kQxSourceFile);
    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
  });
}

void CQxvRulesOMScenarios::Uninitialize() {
  // Called by the destructor and by each Initialize, so it may meet pointers that are already
  // empty.
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // -1 is the mark that Member and ID test or pass on as no current scenario.
    m_lCurrentMemberID = -1;
    m_pScenariosTree.Reset();
    m_pMetadata.Reset();
    m_pScenarios.Reset();
    m_pPeriods.Reset();
    m_pViewsTree.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMScenarios::GetMemberID(const CWideString& label, LONG* plID) {
  // Scenario labels use the Standard kind, like custom members; the tree and QXV_E_BAD_SCENARIO
  // tie the lookup to this dimension.
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Standard, QXV_E_BAD_SCENARIO, m_bInitialized,
                           m_lValidationMode, m_pScenariosTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMScenarios::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pScenariosTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMScenarios::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1}, [&](HRESULT&) {
    // GetMemberID takes a CWideString, so the script's BSTR is wrapped first. Any failure is
    // raised as QXV_E_IDFROMMEMBER, whatever code the lookup returned.
    if (FAILED(GetMemberID(CWideString(bstrMember), plItemID))) QX_RAISE(QXV_E_IDFROMMEMBER, u"");
  });
}

HRESULT CQxvRulesOMScenarios::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // The label goes directly into the caller's BSTR, and a failing lookup is raised as
    // QXV_E_MEMBERFROMID.
    if (FAILED(GetMemberLabel(lItemID, pbstrMember))) QX_RAISE(QXV_E_MEMBERFROMID, u"");
  });
}

HRESULT CQxvRulesOMScenarios::ID(LONG* plItemID) {
  // Copies the field without a check, so -1 reaches the script as a normal result when no scenario
  // is current.
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMScenarios::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // Handled apart because -1 is no member of the tree. The script gets an empty string here,
    // while a failing GetItemLabel for a real id raises QXV_E_MEMBER.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pScenariosTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMScenarios::UD1(BSTR, BSTR* pbstrCode1) { return QxvNotYetBuilt(*this, pbstrCode1, BSTR{}); }
HRESULT CQxvRulesOMScenarios::UD2(BSTR, BSTR* pbstrCode2) { return QxvNotYetBuilt(*this, pbstrCode2, BSTR{}); }
HRESULT CQxvRulesOMScenarios::UD3(BSTR, BSTR* pbstrCode3) { return QxvNotYetBuilt(*this, pbstrCode3, BSTR{}); }
HRESULT CQxvRulesOMScenarios::ConsolidateYTD(BSTR, VARIANT_BOOL* pvarbConsolidateYTD) {
  return QxvNotYetBuilt(*this, pvarbConsolidateYTD, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMScenarios::DefaultView(BSTR, BSTR* pbstrDefaultView) {
  // Text results use a null BSTR as their empty value; callers may treat it as an empty string and
  // free it as usual.
  return QxvNotYetBuilt(*this, pbstrDefaultView, BSTR{});
}
HRESULT CQxvRulesOMScenarios::List(BSTR, BSTR, VARIANT* pvaravarbstrMembers) {
  return QxvNotYetBuilt(*this, pvaravarbstrMembers, QxvEmptyVariant());
}
HRESULT CQxvRulesOMScenarios::DefaultFreq(BSTR, BSTR* pbstrDefaultFreq) {
  return QxvNotYetBuilt(*this, pbstrDefaultFreq, BSTR{});
}
HRESULT CQxvRulesOMScenarios::SecurityClass(BSTR, BSTR* pbstrSecurityClass) {
  return QxvNotYetBuilt(*this, pbstrSecurityClass, BSTR{});
}
HRESULT CQxvRulesOMScenarios::NumPeriods(BSTR, LONG* plNumPeriods) {
  return QxvNotYetBuilt(*this, plNumPeriods, LONG{0});
}
HRESULT CQxvRulesOMScenarios::SupportsProcessManagement(BSTR, VARIANT_BOOL* pvarbSupportsProcessManagement) {
  return QxvNotYetBuilt(*this, pvarbSupportsProcessManagement, VARIANT_BOOL{VARIANT_FALSE});
}
