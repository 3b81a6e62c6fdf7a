// CQxvRulesOMICPs.cpp - QX.ICP: construction, Initialize, the label lookups
// and the script methods.
#include "Dimensions/CQxvRulesOMICPs.h"

#include "Dimensions/QxvRulesOMList.h"

// Looks up intercompany partners by label or ID and builds lists of them for scripts, using one
// metadata object queried for its attributes and its tree. Initialize has to succeed before the
// lookups work, and Uninitialize returns the object to its empty state. There is no current
// member, so a list starts from a named top member or from the whole dimension. List first
// collects IDs in a work record, then turns them into labels and finally writes the caller's
// array.
QX_SOURCE_FILE("CQxvRulesOMICPs.cpp");

CQxvRulesOMICPs::CQxvRulesOMICPs() = default;

CQxvRulesOMICPs::~CQxvRulesOMICPs() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMICPs::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMICPs) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMICPs::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkMemberList) {
  // A null metadata or rules object is refused before the old state is dropped; the member list is
  // stored unchecked.
  if (!pMetadata || !pIUnkRulesOM) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    // These two pointers take no reference and must be cleared before the rules object goes away,
    // which Uninitialize does.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);
    QxComPtr<IUnknown> icps = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetICPs, kQxSourceFile);
    QxvQueryRequired(icps.Get(), m_pICPs, u"IQxvDSICPs", kQxSourceFile);
    QxvQueryRequired(icps.Get(), m_pICPsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    m_pIUnkMemberList = pIUnkMemberList;
  });
}

void CQxvRulesOMICPs::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_pICPs.Reset();
    m_pICPsTree.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMICPs::GetMemberID(std::u16string_view label, LONG* plID) {
  // The label kind and the error code are what set this lookup apart from the one for entities;
  // the rules themselves are shared.
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::ICP, QXV_E_BAD_ICP, m_bInitialized, m_lValidationMode,
                           m_pICPsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMICPs::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pICPsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMICPs::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMICPs::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

// ---- List ---------------------------------------------------------------------

namespace {

// Adds the system list to the common keywords; List below has the matching branch.
constexpr QxvListKeywords kICPKeywords = kQxvCommonListKeywords | QxvKeyword(QxvListSource::System);

}  // namespace

// "@POV" is the whole dimension: the object has no current member.
HRESULT CQxvRulesOMICPs::List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) {
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT&) {
    const CWideString name(bstrList);
    const QxvListTop top = QxvResolveListTop(*this, CWideString(bstrPOVOrTopMember), kQxvNoMember, 8, false,
                                             kQxSourceFile);
    const bool ask = QxvListAsksSources(m_lValidationMode);
    IQxvDSTreeInfo* tree = m_pICPsTree.Get();
    const QxvListSource source = QxvChooseListSource(name, kICPKeywords);
    // The whole dimension and its hierarchy are the base members, then the two parents of the partners.
    bool appendParents = false;
    // Both names take the base members below the top, so a named top never lists the parents
    // between it and its base members.
    if (source == QxvListSource::All || source == QxvListSource::Descendants) {
      if (ask) QxvListCheck(tree->GetBaseMembers(top.top, -1, &work.ids), kQxSourceFile);
      // Only the whole dimension gets the two parents. Under a named top they could lie outside
      // the requested branch.
      appendParents = top.top == kQxvNoMember;
    } else if (source == QxvListSource::System) {
      // The children of the fixed system member are the list, whatever top member the script
      // named.
      if (ask) QxvListCheck(tree->GetChildren(kQxvICPSystem, &work.ids), kQxSourceFile);
    } else if (!QxvTreeListSource(tree, source, top.top, ask, work, kQxSourceFile)) {
      // An empty top is passed because this object has no scenario, year, period or entity to
      // offer the service.
      QxvListFromService(m_pIUnkMemberList, kQxvICPDimension, name, ask, QxvListTop{}, work, kQxSourceFile);
    }
    if (ask) {
      QxvAddTreeLabels(tree, work.ids, QxvSystemFilter::None, work, kQxSourceFile);
      // The parents follow only when the tree returned an array, so an empty answer stays an empty
      // list. Base members "A" and "B" give "A", "B", "[ICP Top]", "[ICP Entities]"; adding the
      // parents after the tree labels is what puts them last.
      if (appendParents && (work.ids.vt & VT_ARRAY)) {
        work.labels.emplace_back(u"[ICP Top]");
        work.labels.emplace_back(u"[ICP Entities]");
      }
    }
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}

// An empty label is the system member 0x7F000000, as GetMemberID gives it.
HRESULT CQxvRulesOMICPs::SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) {
  // The attribute getter is passed as a pointer to member, so the label handling stays in the
  // shared helper.
  return QxvSubmissionGroup(*this, QX_CATCH_LADDER(), m_pICPs.Get(), &IQxvDSICPs::GetSubmissionGroup, bstrMember,
                            plSubmissionGroup);
}
