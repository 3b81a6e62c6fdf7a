// CQxvRulesOMYears.cpp - QX.Year: construction, Initialize, the label lookups
// and the script methods.
#include "CQxvRulesOMYears.h"

// Turns year labels into member IDs and back for rule scripts, over the years dimension taken from
// the metadata. Initialize fetches that dimension once and keeps two interfaces of it; the lookups
// and script methods then read the tree interface until Uninitialize drops both. The script
// methods wrap the plain lookups and replace their failures with an error code of their own.
QX_SOURCE_FILE("CQxvRulesOMYears.cpp");

CQxvRulesOMYears::CQxvRulesOMYears() = default;

CQxvRulesOMYears::~CQxvRulesOMYears() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMYears::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMYears) ? S_OK : S_FALSE;
}

// A null pMetadata is refused before Uninitialize runs, so that call leaves an earlier
// initialisation intact. Any other call first drops the old state, so a second Initialize starts
// afresh.
HRESULT CQxvRulesOMYears::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    QxComPtr<IUnknown> years = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetYears, kQxSourceFile);
    QxvQueryRequired(years.Get(), m_pYearsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(years.Get(), m_pYears, u"IQxvDSYears", kQxSourceFile);
  });
}

// Also run by Initialize before it fetches anything. The current member goes back to -1, which ID
// and Member read as no current year.
void CQxvRulesOMYears::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pYearsTree.Reset();
    m_pYears.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMYears::GetMemberID(const CWideString& label, LONG* plID) {
  QxCriticalSectionLock lock(m_cs);
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Periodic, QXV_E_BAD_VALUE, m_bInitialized,
                           m_lValidationMode, m_pYearsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMYears::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pYearsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMYears::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1}, [&](HRESULT&) {
    // Whatever code the lookup failed with, the script sees QXV_E_IDFROMMEMBER.
    if (FAILED(GetMemberID(CWideString(bstrMember), plItemID))) QX_RAISE(QXV_E_IDFROMMEMBER, u"");
  });
}

HRESULT CQxvRulesOMYears::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    if (FAILED(GetMemberLabel(lItemID, pbstrMember))) QX_RAISE(QXV_E_MEMBERFROMID, u"");
  });
}

HRESULT CQxvRulesOMYears::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMYears::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // No current year is not an error here: with m_lCurrentMemberID at -1 the script gets an empty
    // text and the tree is not asked, while ID hands back the -1 itself.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pYearsTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMYears::IsFirst(VARIANT_BOOL* pbIsFirst) {
  return QxvNotYetBuilt(*this, pbIsFirst, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMYears::IsLast(VARIANT_BOOL* pbIsLast) {
  return QxvNotYetBuilt(*this, pbIsLast, VARIANT_BOOL{VARIANT_FALSE});
}
