// CQxvRulesOMPeriods.cpp - QX.Period: construction, Initialize, the label
// lookups and the script methods.
#include "CQxvRulesOMPeriods.h"

// Serves the period dimension to rule scripts, turning labels into ids and back and reporting the
// current period. Initialize needs only the metadata, from which it takes the periods as tree and
// attributes, and the years. IDFromMember and MemberFromID wrap GetMemberID and GetMemberLabel and
// replace their failures with script error codes, while ID and Member read m_lCurrentMemberID.
// Initialize resets the object first, so the current period, validation mode and error handler
// have to be set after it.
QX_SOURCE_FILE("CQxvRulesOMPeriods.cpp");

CQxvRulesOMPeriods::CQxvRulesOMPeriods() = default;

CQxvRulesOMPeriods::~CQxvRulesOMPeriods() {
  // The destructor locks on behalf of Uninitialize, which does not do so itself.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMPeriods::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // The answer lies in S_OK against S_FALSE; both count as success for SUCCEEDED().
  return IsEqualIID(riid, IID_IQxvRulesOMPeriods) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMPeriods::Initialize(IQxvDSMetadata* pMetadata) {
  // Refused before the reset, so a null pointer does not undo an earlier initialisation.
  if (!pMetadata) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    QxComPtr<IUnknown> periods = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetPeriods, kQxSourceFile);
    // Both interfaces come from the one periods object: labels are resolved through the tree,
    // attributes through IQxvDSPeriods.
    QxvQueryRequired(periods.Get(), m_pPeriodsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(periods.Get(), m_pPeriods, u"IQxvDSPeriods", kQxSourceFile);
    QxComPtr<IUnknown> years = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetYears, kQxSourceFile);
    QxvQueryRequired(years.Get(), m_pYears, u"IQxvDSYears", kQxSourceFile);
  });
}

void CQxvRulesOMPeriods::Uninitialize() {
  // The error handler is the only borrowed pointer here, so it is set to null; the other three are
  // released by Reset.
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pPeriodsTree.Reset();
    m_pPeriods.Reset();
    m_pYears.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMPeriods::GetMemberID(const CWideString& label, LONG* plID) {
  // Period labels are looked up with the Periodic kind, not the Standard one used for scenarios,
  // so the kind must not be unified between the classes.
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Periodic, QXV_E_BAD_PERIOD, m_bInitialized,
                           m_lValidationMode, m_pPeriodsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMPeriods::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  QxCriticalSectionLock lock(m_cs);
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pPeriodsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMPeriods::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1}, [&](HRESULT&) {
    // The lookup writes straight into the caller's variable. Its own code, such as
    // QXV_E_BAD_PERIOD, is not passed on: any failure is raised as QXV_E_IDFROMMEMBER.
    if (FAILED(GetMemberID(CWideString(bstrMember), plItemID))) QX_RAISE(QXV_E_IDFROMMEMBER, u"");
  });
}

HRESULT CQxvRulesOMPeriods::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // As above, any failure of the label lookup is raised under the single code
    // QXV_E_MEMBERFROMID.
    if (FAILED(GetMemberLabel(lItemID, pbstrMember))) QX_RAISE(QXV_E_MEMBERFROMID, u"");
  });
}

HRESULT CQxvRulesOMPeriods::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMPeriods::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // The tree is asked only for a real id. For -1 the script receives an empty string of its own,
    // not an error.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pPeriodsTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMPeriods::IsFirst(VARIANT_BOOL* pbIsFirst) {
  return QxvNotYetBuilt(*this, pbIsFirst, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMPeriods::IsLast(VARIANT_BOOL* pbIsLast) {
  return QxvNotYetBuilt(*this, pbIsLast, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMPeriods::Number(LONG* plCurrentPeriodNumber) {
  // The value is -1, as in ID, and not the 0 that the count below uses.
  return QxvNotYetBuilt(*this, plCurrentPeriodNumber, LONG{-1});
}
HRESULT CQxvRulesOMPeriods::NumBase(BSTR, LONG* plNumBase) { return QxvNotYetBuilt(*this, plNumBase, LONG{0}); }
