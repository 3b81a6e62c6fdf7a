// CQxvRulesOMViews.cpp - QX.View: construction, Initialize, the label lookups
// and the script methods.
#include "Dimensions/CQxvRulesOMViews.h"

// Gives rules scripts the label of the current view and translates between view labels and IDs,
// all through the one tree interface that Initialize acquires. The lookups and script methods hand
// their work to shared helpers and supply this object's state, so they depend on Initialize having
// succeeded. The current view has to be written after Initialize, which first resets it to -1.
QX_SOURCE_FILE("CQxvRulesOMViews.cpp");

CQxvRulesOMViews::CQxvRulesOMViews() = default;

CQxvRulesOMViews::~CQxvRulesOMViews() {
  // Taken for the whole teardown and released at the end of this body, while m_cs still exists.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMViews::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // S_FALSE tells a COM caller not to rely on error information for that interface.
  return IsEqualIID(riid, IID_IQxvRulesOMViews) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMViews::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  // Drops the tree of an earlier call first, so a failure below cannot leave the old one in use.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxComPtr<IUnknown> views = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetViews, kQxSourceFile);
    QxvQueryRequired(views.Get(), m_pViewsTree, u"IQxvDSTreeInfo", kQxSourceFile);
  });
}

void CQxvRulesOMViews::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pViewsTree.Reset();
    // Cleared without a Release, because the object holds no reference to the handler.
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMViews::GetMemberID(std::u16string_view label, LONG* plID) {
  // Takes no lock, so the caller must keep Uninitialize from running at the same time.
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Standard, QXV_E_BAD_VALUE, m_bInitialized,
                           m_lValidationMode, m_pViewsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMViews::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pViewsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMViews::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMViews::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMViews::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // No view set: the empty text, as the other dimension objects answer for no member.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pViewsTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}
