// CQxvRulesOMCustom.cpp - QX.Custom1 to QX.Custom4: construction, Initialize,
// the label lookups and counts, and the script methods.
#include "CQxvRulesOMCustom.h"

// Serves one of the four custom dimensions to rule scripts, chosen by lDimID when Initialize runs.
// Initialize asks the metadata for the matching dimension object and holds it twice: m_pCustomTree
// answers labels, counts and family tests, m_pCustom the attributes of a member. The methods hand
// their state to shared helpers, so what is decided here is mainly which interface, which kind of
// count and which error code apply. Initialize has to succeed before lookups have a tree to work
// on; Uninitialize undoes it, and runs at the start of a repeated Initialize as well as at
// destruction.
QX_SOURCE_FILE("CQxvRulesOMCustom.cpp");

CQxvRulesOMCustom::CQxvRulesOMCustom() = default;

CQxvRulesOMCustom::~CQxvRulesOMCustom() {
  // Uninitialize takes no lock of its own, so the destructor enters m_cs first. The lock is a
  // local of this body and is left before the members, m_cs among them, are destroyed.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMCustom::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED() would accept
  // any interface.
  return IsEqualIID(riid, IID_IQxvRulesOMCustom) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMCustom::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, LONG lDimID,
                                      IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // Tested before Uninitialize, so a null argument leaves an earlier initialisation as it was.
  // pIUnkMemberList is not tested and may be null.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // A repeated Initialize starts from the reset state. The reset also clears m_lValidationMode and
  // m_pIUnkErrorHandler, so values written to them before this call are lost.
  Uninitialize();
  return QxvRunInitialize(*this, QX_METHOD_SHAPE(), [&](HRESULT&) {
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);
    m_lDimID = lDimID;
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);

    // Ids 8 to 11 select Custom1 to Custom4, the custom number being lDimID - 7: 10 gives
    // GetCustom3. With any other id, such as 7 or 12, getter would stay null, so the default case
    // raises before it can be used.
    QxvMetadataGetter getter = nullptr;
    switch (lDimID) {
      case 8: getter = &IQxvDSMetadata::GetCustom1; break;
      case 9: getter = &IQxvDSMetadata::GetCustom2; break;
      case 10: getter = &IQxvDSMetadata::GetCustom3; break;
      case 11: getter = &IQxvDSMetadata::GetCustom4; break;
      default: QX_RAISE(QXV_E_UNEXPECTED, u"");
    }
    QxComPtr<IUnknown> custom = QxvGetDimensionObject(pMetadata, getter, kQxSourceFile);
    // One dimension object has to answer both interfaces. The local reference ends with the
    // lambda; the two members keep the object in use afterwards.
    QxvQueryRequired(custom.Get(), m_pCustom, u"IQxvDSCustom", kQxSourceFile);
    QxvQueryRequired(custom.Get(), m_pCustomTree, u"IQxvDSTreeInfo", kQxSourceFile);

    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);

    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
    // Copied as passed, null included, and without a reference, so the host must keep the list
    // alive until the reset.
    m_pIUnkMemberList = pIUnkMemberList;
  });
}

void CQxvRulesOMCustom::Uninitialize() {
  // Has to work on an object that was never initialised, because the first Initialize and the
  // destructor both come here.
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // -1 lies outside the ids Initialize accepts. For m_lCurrentMemberID it means that there is no
    // current member.
    m_lDimID = -1;
    m_lCurrentMemberID = -1;
    m_pMetadata.Reset();
    m_pCustomTree.Reset();
    m_pCustom.Reset();
    m_pCurrencies.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMCustom::GetMemberID(std::u16string_view label, LONG* plID) {
  // The state is passed afresh on each call; after a reset that is m_bInitialized 0 and a null
  // tree.
  return QxvLookupMemberID(QX_METHOD_SHAPE(), QxvLabelKind::Standard, QXV_E_BAD_CUSTOM, m_bInitialized,
                           m_lValidationMode, m_pCustomTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMCustom::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_METHOD_SHAPE(), m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

HRESULT CQxvRulesOMCustom::GetNumChildren(const CWideString& label, LONG* plCount) {
  // The braces fill the helper's context by position. The current member and the error code are
  // both integers, so keep their order when editing. The last argument is the flag, fixed at 0
  // because children are counted without one, while the two counts below pass on the caller's
  // lFlag.
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Children,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMCustom::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Base,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMCustom::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_METHOD_SHAPE(), QxvCount::Descendants,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMCustom::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_METHOD_SHAPE(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMCustom::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_METHOD_SHAPE(), lItemID, pbstrMember);
}

// ---- the methods several dimension objects share ----

HRESULT CQxvRulesOMCustom::NumDep(BSTR bstrMember, LONG* plNumChildren) {
  // Gives the same count as NumChild: both ask for QxvCount::Children, so a change to one belongs
  // in the other as well.
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMCustom::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Base, bstrMember, plNumBase);
}
HRESULT CQxvRulesOMCustom::NumChild(BSTR bstrMember, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMCustom::NumDescendant(BSTR bstrMember, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_METHOD_SHAPE(), QxvCount::Descendants, bstrMember, plNumDescendants);
}

HRESULT CQxvRulesOMCustom::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) {
  // The parent goes first and the member under test second; exchanging them would ask the opposite
  // question.
  return QxvRelationTest(*this, QX_METHOD_SHAPE(), m_pCustomTree.Get(), QxvRelation::Descendant, bstrParentMember,
                         bstrMember, pvarbIsDescendant);
}
HRESULT CQxvRulesOMCustom::IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) {
  return QxvRelationTest(*this, QX_METHOD_SHAPE(), m_pCustomTree.Get(), QxvRelation::Child, bstrParentMember,
                         bstrMember, pvarbIsChild);
}
HRESULT CQxvRulesOMCustom::IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) {
  // The base test has its own helper and takes no QxvRelation, unlike the two tests above.
  return QxvBaseTest(*this, QX_METHOD_SHAPE(), m_pCustomTree.Get(), bstrParentMember, bstrMember, pvarbIsBase);
}

HRESULT CQxvRulesOMCustom::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  return QxvSecurityClassText(*this, QX_METHOD_SHAPE(), m_pCustom.Get(), &IQxvDSCustom::GetSecurityClass, bstrLabel,
                              pbstrSecurityClass);
}

HRESULT CQxvRulesOMCustom::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  // One metadata getter serves all three user-defined texts. The number selects the text and
  // counts from 1, so UD3 passes 3.
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 1,
                            pbstrCode1);
}
HRESULT CQxvRulesOMCustom::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 2,
                            pbstrCode2);
}
HRESULT CQxvRulesOMCustom::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_METHOD_SHAPE(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 3,
                            pbstrCode3);
}

HRESULT CQxvRulesOMCustom::SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) {
  return QxvSubmissionGroup(*this, QX_METHOD_SHAPE(), m_pCustom.Get(), &IQxvDSCustom::GetSubmissionGroup, bstrMember,
                            plSubmissionGroup);
}

// ---- the member's own flags ----

// "NONE" (0) and no member stand for the current member, which is asked for
// even when it is -1: the metadata's answer for it is the result.
HRESULT CQxvRulesOMCustom::SwitchFlag(BSTR bstrMember, HRESULT code,
                                      HRESULT (IQxvDSCustom::*getFlag)(LONG, VARIANT_BOOL*),
                                      VARIANT_BOOL* pvarbFlag) {
  return QxvRunScriptMethod(*this, QX_METHOD_SHAPE(), pvarbFlag, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    // The flag's own error code goes along, so a label that cannot be resolved and a getter that
    // fails are raised under the same code.
    LONG member = QxvMemberOfLabel(*this, bstrMember, code, kQxSourceFile);
    // The replacement has to come after the lookup, since "NONE" is recognised by its id. With
    // current member 12, a label that gives 0 asks for the flag of 12, and one that gives 5 keeps
    // 5.
    if (member == kQxvNoMember || member == kQxvNoneMember) member = m_lCurrentMemberID;
    // The outer parentheses are required: a call binds tighter than ->*, so without them getFlag
    // would be called as a plain function. The getter writes straight into the caller's variable.
    if (FAILED((m_pCustom.Get()->*getFlag)(member, pvarbFlag))) QX_RAISE(code, u"");
  });
}

HRESULT CQxvRulesOMCustom::SwitchType(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchType) {
  // Only the error code and the getter differ between the two flags; how the member is chosen is
  // settled in SwitchFlag.
  return SwitchFlag(bstrMember, QXV_E_SWITCHTYPE, &IQxvDSCustom::GetSwitchType, pvarbSwitchType);
}
HRESULT CQxvRulesOMCustom::SwitchSign(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchSign) {
  return SwitchFlag(bstrMember, QXV_E_SWITCHSIGN, &IQxvDSCustom::GetSwitchSign, pvarbSwitchSign);
}

// Built with their own issues; until then the guards and E_NOTIMPL.
HRESULT CQxvRulesOMCustom::List(BSTR, BSTR, VARIANT* pvaravarbstrMembers) {
  return QxvNotYetBuilt(*this, pvaravarbstrMembers, QxvEmptyVariant());
}
