// CQxvRulesOMAccounts.cpp - QX.Account: construction, Initialize, the label
// lookups and counts, and the script methods.
#include "CQxvRulesOMAccounts.h"

// Answers questions about account members: label to ID and back, counts below a member, parent
// tests, and texts or numbers kept per account. Initialize collects the dimension objects from the
// metadata, and the methods then pass them, or the whole object, to shared Qxv helpers along with
// the choice that sets one method apart from the next. Initialize therefore has to succeed before
// the lookups have a tree to work on. Uninitialize drops all of this state, and runs both at the
// start of Initialize and on destruction.
QX_SOURCE_FILE("CQxvRulesOMAccounts.cpp");

CQxvRulesOMAccounts::CQxvRulesOMAccounts() = default;

// The lock is a local of the destructor body, so it is released before the members are destroyed.
// m_cs therefore still exists when the lock lets go of it.
CQxvRulesOMAccounts::~CQxvRulesOMAccounts() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMAccounts::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMAccounts) ? S_OK : S_FALSE;
}

// The metadata, rules object and security pointers are required; pIUnkMemberList may be null and
// is stored as it comes. The test stands before Uninitialize, so a call refused with E_POINTER
// leaves an earlier initialisation untouched.
HRESULT CQxvRulesOMAccounts::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                        IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // A second Initialize starts from the cleared state, so objects from the old metadata are not
  // mixed with the new ones if a later query fails. It also clears the validation mode and current
  // member, so values set before this call do not survive it.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    // Both pointers to the rules object are held without a counted reference, so this object does
    // not keep the rules object alive. They may be used only while that object exists, and
    // Uninitialize must forget them.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);

    // One accounts object supplies two interfaces: the tree for labels, counts and parent tests,
    // and IQxvDSAccounts for the properties of a single account. The local reference goes at the
    // end of the step, and the two members keep the object alive.
    QxComPtr<IUnknown> accounts = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetAccounts, kQxSourceFile);
    QxvQueryRequired(accounts.Get(), m_pAccountsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(accounts.Get(), m_pAccounts, u"IQxvDSAccounts", kQxSourceFile);

    // The order of the getters fixes the meaning of the index: m_pCustomTree[i] belongs to custom
    // dimension i + 1, so m_pCustomTree[2] comes from GetCustom3. Reordering the list would
    // silently swap dimensions.
    const QxvMetadataGetter customs[4] = {&IQxvDSMetadata::GetCustom1, &IQxvDSMetadata::GetCustom2,
                                          &IQxvDSMetadata::GetCustom3, &IQxvDSMetadata::GetCustom4};
    for (int i = 0; i < 4; ++i) {
      QxComPtr<IUnknown> custom = QxvGetDimensionObject(pMetadata, customs[i], kQxSourceFile);
      QxvQueryRequired(custom.Get(), m_pCustomTree[i], u"IQxvDSTreeInfo", kQxSourceFile);
    }
    QxComPtr<IUnknown> icps = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetICPs, kQxSourceFile);
    QxvQueryRequired(icps.Get(), m_pICPsTree, u"IQxvDSTreeInfo", kQxSourceFile);

    // Security is queried from the caller's own argument, not from the metadata like the dimension
    // objects above.
    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
    // Neither queried nor tested for null, so code that uses the member list has to allow for its
    // absence.
    m_pIUnkMemberList = pIUnkMemberList;
  });
}

// Brings the object back to its state before Initialize. Running it again is harmless, as
// resetting an empty pointer does nothing; Initialize relies on this when it calls it on a new
// object.
void CQxvRulesOMAccounts::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    // The flag goes down before the pointers do, so it does not claim a ready object while they
    // are being dropped.
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // -1 marks that there is no current member, the same mark DistributeBase tests for an entity.
    m_lCurrentMemberID = -1;
    m_pAccountsTree.Reset();
    m_pAccounts.Reset();
    for (QxComPtr<IQxvDSTreeInfo>& tree : m_pCustomTree) tree.Reset();
    m_pICPsTree.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    // These raw pointers are set to null without a Release, unlike the Reset calls above, because
    // this object owns no reference to give back.
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

// The one lookup here that passes the validation mode on. An account-specific error code goes with
// it, so the shared helper can report a bad label as a bad account.
HRESULT CQxvRulesOMAccounts::GetMemberID(const CWideString& label, LONG* plID) {
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Standard, QXV_E_BAD_ACCOUNT, m_bInitialized,
                           m_lValidationMode, m_pAccountsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

// Works from an ID, so neither the validation mode nor the bad-account code is passed on.
HRESULT CQxvRulesOMAccounts::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// The three counts differ in the QxvCount value and in the flag. Direct children take no flag from
// the caller, so 0 is passed; GetNumBase and GetNumDescendants hand theirs through unchanged.
HRESULT CQxvRulesOMAccounts::GetNumChildren(const CWideString& label, LONG* plCount) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Children,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMAccounts::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Base,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMAccounts::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Descendants,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMAccounts::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  // Script methods pass the whole object, where the lookups above pass single fields.
  return QxvIDFromMember(*this, QX_METHOD_SHAPE(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMAccounts::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_METHOD_SHAPE(), lItemID, pbstrMember);
}

// ---- the methods several dimension objects share ----

HRESULT CQxvRulesOMAccounts::NumDep(BSTR bstrMember, LONG* plNumChildren) {
  // NumDep and NumChild make the same request, QxvCount::Children, so both mean direct children. A
  // count through all levels is what NumDescendant asks for.
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMAccounts::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Base, bstrMember, plNumBase);
}
HRESULT CQxvRulesOMAccounts::NumChild(BSTR bstrMember, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMAccounts::NumDescendant(BSTR bstrMember, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Descendants, bstrMember, plNumDescendants);
}

// UD1, UD2 and UD3 share one getter and differ only in the number passed to it, which counts from
// 1 and matches the method's name.
HRESULT CQxvRulesOMAccounts::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            1, pbstrCode1);
}
HRESULT CQxvRulesOMAccounts::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            2, pbstrCode2);
}
HRESULT CQxvRulesOMAccounts::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            3, pbstrCode3);
}

// The parent comes first and the member second, both here and in the helper call. Swapping them
// would ask the reverse question.
HRESULT CQxvRulesOMAccounts::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) {
  return QxvRelationTest(*this, QX_METHOD_SHAPE(), m_pAccountsTree.Get(), QxvRelation::Descendant, bstrParentMember,
                         bstrMember, pvarbIsDescendant);
}
HRESULT CQxvRulesOMAccounts::IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) {
  return QxvRelationTest(*this, QX_METHOD_SHAPE(), m_pAccountsTree.Get(), QxvRelation::Child, bstrParentMember,
                         bstrMember, pvarbIsChild);
}
// Has a helper of its own instead of a QxvRelation value, but keeps the same parent-then-member
// order.
HRESULT CQxvRulesOMAccounts::IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) {
  return QxvBaseTest(*this, QX_METHOD_SHAPE(), m_pAccountsTree.Get(), bstrParentMember, bstrMember, pvarbIsBase);
}

// Reads from m_pAccounts, not the tree, since the class is a property of the account and not of
// its place in the hierarchy. The getter is passed as a member pointer, which keeps the helper
// independent of the dimension.
HRESULT CQxvRulesOMAccounts::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  return QxvSecurityClassText(*this, QX_METHOD_SHAPE(), m_pAccounts.Get(), &IQxvDSAccounts::GetSecurityClass,
                              bstrLabel, pbstrSecurityClass);
}

HRESULT CQxvRulesOMAccounts::SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) {
  return QxvSubmissionGroup(*this, QX_METHOD_SHAPE(), m_pAccounts.Get(), &IQxvDSAccounts::GetSubmissionGroup,
                            bstrMember, plSubmissionGroup);
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMAccounts::AccountType(BSTR, BSTR* pbstrAccountType) {
  return QxvNotYetBuilt(*this, pbstrAccountType, BSTR{});
}
// The last argument carries the value's type as well as the value: -1 here, 0 for Decimal, a null
// BSTR for the texts. COM reads a null BSTR as an empty string.
HRESULT CQxvRulesOMAccounts::AccountTypeID(BSTR, SHORT* psAccountTypeID) {
  return QxvNotYetBuilt(*this, psAccountTypeID, SHORT{-1});
}
HRESULT CQxvRulesOMAccounts::IsICP(BSTR, VARIANT_BOOL* pvarbIsICP) {
  return QxvNotYetBuilt(*this, pvarbIsICP, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMAccounts::PlugAcct(BSTR, BSTR* pbstrPlugAcct) { return QxvNotYetBuilt(*this, pbstrPlugAcct, BSTR{}); }
HRESULT CQxvRulesOMAccounts::C1Top(BSTR, BSTR* pbstrC1Top) { return QxvNotYetBuilt(*this, pbstrC1Top, BSTR{}); }
HRESULT CQxvRulesOMAccounts::C2Top(BSTR, BSTR* pbstrC2Top) { return QxvNotYetBuilt(*this, pbstrC2Top, BSTR{}); }
HRESULT CQxvRulesOMAccounts::C3Top(BSTR, BSTR* pbstrC3Top) { return QxvNotYetBuilt(*this, pbstrC3Top, BSTR{}); }
HRESULT CQxvRulesOMAccounts::C4Top(BSTR, BSTR* pbstrC4Top) { return QxvNotYetBuilt(*this, pbstrC4Top, BSTR{}); }
HRESULT CQxvRulesOMAccounts::List(BSTR, BSTR, VARIANT* pvaravarbstrMembers) {
  return QxvNotYetBuilt(*this, pvaravarbstrMembers, QxvEmptyVariant());
}
HRESULT CQxvRulesOMAccounts::IsConsolidated(BSTR, VARIANT_BOOL* pvarbIsConsolidated) {
  return QxvNotYetBuilt(*this, pvarbIsConsolidated, VARIANT_BOOL{VARIANT_FALSE});
}
HRESULT CQxvRulesOMAccounts::ICPTopMember(BSTR, BSTR* pbstrICPTopMember) {
  return QxvNotYetBuilt(*this, pbstrICPTopMember, BSTR{});
}
HRESULT CQxvRulesOMAccounts::XBRLTags(BSTR, BSTR* pbstrXBRLTags) { return QxvNotYetBuilt(*this, pbstrXBRLTags, BSTR{}); }
HRESULT CQxvRulesOMAccounts::Decimal(BSTR, SHORT* psDecimal) { return QxvNotYetBuilt(*this, psDecimal, SHORT{0}); }
HRESULT CQxvRulesOMAccounts::IsCalculated(BSTR, VARIANT_BOOL* pvarbIsCalculated) {
  return QxvNotYetBuilt(*this, pvarbIsCalculated, VARIANT_BOOL{VARIANT_FALSE});
}

