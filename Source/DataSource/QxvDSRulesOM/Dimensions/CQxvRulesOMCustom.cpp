// CQxvRulesOMCustom.cpp - QX.Custom1 to QX.Custom4: construction, Initialize,
// the label lookups and counts, and the script methods.
#include "Dimensions/CQxvRulesOMCustom.h"

#include "Dimensions/QxvRulesOMList.h"

// Serves one custom dimension per instance, chosen by the dimension ID given to Initialize. Most
// methods only pass this object's state, the tree or the attribute interface to helpers shared
// with other dimension objects; the logic of its own is in SwitchFlag and List. The tree answers
// labels, counts and relations, while m_pCustom answers attributes of the same members. The
// current member and validation mode steer several results, yet this code only resets them, so
// they must be written after Initialize. List gathers IDs and labels in a work record and fills
// the caller's array at the end.
QX_SOURCE_FILE("CQxvRulesOMCustom.cpp");

CQxvRulesOMCustom::CQxvRulesOMCustom() = default;

// The lock is taken here because Uninitialize does not take it.
CQxvRulesOMCustom::~CQxvRulesOMCustom() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMCustom::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMCustom) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMCustom::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, LONG lDimID,
                                      IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // The member list is not tested, so a null one is accepted and stored. These tests come before
  // Uninitialize, so a refused call leaves the earlier state untouched.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    // Both pointers are borrowed from one rules object without a reference, so that object has to
    // live until Uninitialize clears them.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);
    m_lDimID = lDimID;
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);

    QxvMetadataGetter getter = nullptr;
    // The ID decides which custom dimension this instance reads: 8 gives Custom1 and 11 gives
    // Custom4. Any other ID, such as 7 or 12, raises before a dimension object is fetched, so the
    // null getter is never used.
    switch (lDimID) {
      case 8: getter = &IQxvDSMetadata::GetCustom1; break;
      case 9: getter = &IQxvDSMetadata::GetCustom2; break;
      case 10: getter = &IQxvDSMetadata::GetCustom3; break;
      case 11: getter = &IQxvDSMetadata::GetCustom4; break;
      default: QX_RAISE(QXV_E_UNEXPECTED, u"");
    }
    QxComPtr<IUnknown> custom = QxvGetDimensionObject(pMetadata, getter, kQxSourceFile);
    // Both interfaces come from the same dimension object, so an ID found through the tree can be
    // handed to m_pCustom for its attributes.
    QxvQueryRequired(custom.Get(), m_pCustom, u"IQxvDSCustom", kQxSourceFile);
    QxvQueryRequired(custom.Get(), m_pCustomTree, u"IQxvDSTreeInfo", kQxSourceFile);

    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);

    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
    // Unlike the metadata and the security component, the member list is kept without a reference.
    m_pIUnkMemberList = pIUnkMemberList;
  });
}

void CQxvRulesOMCustom::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // -1 lies outside 8 to 11, so a reset object no longer counts as a custom dimension.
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

// Works on the values passed in and does not hand over m_cs, so the caller has to keep other
// threads from changing the object meanwhile. The same holds for the label lookup and the three
// counts below.
HRESULT CQxvRulesOMCustom::GetMemberID(std::u16string_view label, LONG* plID) {
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Standard, QXV_E_BAD_CUSTOM, m_bInitialized,
                           m_lValidationMode, m_pCustomTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMCustom::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

HRESULT CQxvRulesOMCustom::GetNumChildren(const CWideString& label, LONG* plCount) {
  // The braces gather the state for this one call, including the current member at this moment.
  // Counting children has no variant, so the flag is fixed at 0; the base and descendant counts
  // pass on the caller's flag.
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Children,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMCustom::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Base,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMCustom::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Descendants,
                         {m_bInitialized, m_pCustomTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_CUSTOM},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMCustom::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMCustom::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

// ---- the methods several dimension objects share ----

HRESULT CQxvRulesOMCustom::NumDep(BSTR bstrMember, LONG* plNumChildren) {
  // Asks for the same count as NumChild, so both give the same number for the same member.
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMCustom::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Base, bstrMember, plNumBase);
}
HRESULT CQxvRulesOMCustom::NumChild(BSTR bstrMember, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMCustom::NumDescendant(BSTR bstrMember, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Descendants, bstrMember, plNumDescendants);
}

HRESULT CQxvRulesOMCustom::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) {
  // Parent comes first and member second; swapping them would ask the opposite question. IsChild
  // differs only in the relation it names, while IsBase has a helper of its own.
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pCustomTree.Get(), QxvRelation::Descendant, bstrParentMember,
                         bstrMember, pvarbIsDescendant);
}
HRESULT CQxvRulesOMCustom::IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) {
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pCustomTree.Get(), QxvRelation::Child, bstrParentMember,
                         bstrMember, pvarbIsChild);
}
HRESULT CQxvRulesOMCustom::IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) {
  return QxvBaseTest(*this, QX_CATCH_LADDER(), m_pCustomTree.Get(), bstrParentMember, bstrMember, pvarbIsBase);
}

HRESULT CQxvRulesOMCustom::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  // The helper gets a pointer to the attribute method, which lets dimension objects with different
  // interfaces share it.
  return QxvSecurityClassText(*this, QX_CATCH_LADDER(), m_pCustom.Get(), &IQxvDSCustom::GetSecurityClass, bstrLabel,
                              pbstrSecurityClass);
}

HRESULT CQxvRulesOMCustom::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  // One metadata method serves the three user-defined texts, and the number 1, 2 or 3 selects
  // which is read. It has to match the method's name.
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 1,
                            pbstrCode1);
}
HRESULT CQxvRulesOMCustom::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 2,
                            pbstrCode2);
}
HRESULT CQxvRulesOMCustom::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pCustom.Get(), &IQxvDSCustom::GetUserDefined, bstrLabel, 3,
                            pbstrCode3);
}

HRESULT CQxvRulesOMCustom::SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) {
  return QxvSubmissionGroup(*this, QX_CATCH_LADDER(), m_pCustom.Get(), &IQxvDSCustom::GetSubmissionGroup, bstrMember,
                            plSubmissionGroup);
}

// ---- the member's own flags ----

// "NONE" (0) and no member stand for the current member, which is asked for
// even when it is -1: the metadata's answer for it is the result.
HRESULT CQxvRulesOMCustom::SwitchFlag(BSTR bstrMember, HRESULT code,
                                      HRESULT (IQxvDSCustom::*getFlag)(LONG, VARIANT_BOOL*),
                                      VARIANT_BOOL* pvarbFlag) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbFlag, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    LONG member = QxvMemberOfLabel(*this, bstrMember, code, kQxSourceFile);
    // With current member 25, the label "NONE" resolves to 0 and is replaced by 25, whereas a
    // label that resolves to 7 stays 7.
    if (member == kQxvNoMember || member == kQxvNoneMember) member = m_lCurrentMemberID;
    // A failing call raises the method's own code; the HRESULT from the metadata is not passed on.
    if (FAILED((m_pCustom.Get()->*getFlag)(member, pvarbFlag))) QX_RAISE(code, u"");
  });
}

HRESULT CQxvRulesOMCustom::SwitchType(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchType) {
  return SwitchFlag(bstrMember, QXV_E_SWITCHTYPE, &IQxvDSCustom::GetSwitchType, pvarbSwitchType);
}
HRESULT CQxvRulesOMCustom::SwitchSign(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchSign) {
  return SwitchFlag(bstrMember, QXV_E_SWITCHSIGN, &IQxvDSCustom::GetSwitchSign, pvarbSwitchSign);
}

// ---- List ---------------------------------------------------------------------

namespace {

// Each source added here beyond the common ones needs its own case in List, since the default
// branch would treat it as a tree or member list.
constexpr QxvListKeywords kCustomKeywords =
    kQxvCommonListKeywords | QxvKeyword(QxvListSource::ConsolMethods) | QxvKeyword(QxvListSource::Currencies);

// The label of each consolidation method ID of at least 0, from the metadata.
void AddMethodLabels(IQxvDSMetadata* pMetadata, QxvListWork& work) {
  std::vector<LONG> ids;
  // The IDs are copied out of the VARIANT first, so the loop runs over a plain vector.
  if (!QxvReadListIDs(work.ids, &ids)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  for (LONG id : ids) {
    // IDs of -1, 0 and 3 therefore lead to two metadata calls, for 0 and 3.
    if (id < 0) continue;
    // Freed also when the copy cannot be made.
    CQxScopedBSTR label;
    // The metadata call fills these along with the label, but only the label is used.
    LONG toPercentControl = 0, usedByCalcRoutine = 0, isHoldingMethod = 0, control = 0;
    DOUBLE percentConsol = 0.0, percentControl = 0.0;
    HRESULT hr = pMetadata->GetConsolidationMethodInfo(id, label.Put(), &toPercentControl, &usedByCalcRoutine,
                                                       &isHoldingMethod, &percentConsol, &percentControl, &control);
    CWideString text(label.Get());
    // The result is checked before the label is added, so a failed call must not leave an entry in
    // the list.
    QxvListCheck(hr, kQxSourceFile);
    work.labels.push_back(std::move(text));
  }
}

// The currency labels that GetCurrencies gave (its IDs are not used); an
// empty list has none. A labels VARIANT that cannot be copied raises 0x80042800.
void AddCurrencyLabels(const VARIANT& labels, QxvListWork& work) {
  // Without a value there is nothing to convert, and work.labels stays as it is.
  if (labels.vt == VT_EMPTY || labels.vt == VT_NULL) return;
  if (!QxVariantToStringArray(labels, work.labels)) {
    // The conversion also returns false for an array without elements, which is no error. Such an
    // array has an upper bound below its lower one: bounds 0 and -1 count as empty, while 0 and 2
    // mean three strings that could not be read, and that raises. The tests run left to right, so
    // the type and the array pointer are checked before the bounds are asked for, and the preset
    // bounds count only if both calls succeed.
    LONG lower = 0, upper = -1;
    const bool emptyArray = labels.vt == (VT_ARRAY | VT_BSTR) && labels.parray &&
                            SafeArrayGetDim(labels.parray) == 1 &&
                            SUCCEEDED(SafeArrayGetLBound(labels.parray, 1, &lower)) &&
                            SUCCEEDED(SafeArrayGetUBound(labels.parray, 1, &upper)) && upper < lower;
    if (!emptyArray) QX_RAISE(QXV_E_UNEXPECTED, u"");
  }
}

}  // namespace

HRESULT CQxvRulesOMCustom::List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) {
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT& hr) {
    const CWideString topText(bstrPOVOrTopMember), name(bstrList);
    // A POV text names the member at this instance's place: Custom1 to Custom4 are outputs 9 to 12.
    const bool customDimension = m_lDimID >= 8 && m_lDimID <= 11;
    // A text with # is a POV, and without a valid custom dimension there is no place in it to
    // read. This test is what makes the fallback output 9 below harmless.
    if (!customDimension && topText.Find(u'#') != CWideString::npos) QX_RAISE_FLAGS(E_UNEXPECTED, 0, 0, u"");
    // Dimension 8 reads output 9 + 0 = 9 and dimension 11 reads 9 + 3 = 12. The top is worked out
    // for every list, though only the tree lists in the default branch use it.
    const QxvListTop top = QxvResolveListTop(*this, topText, m_lCurrentMemberID,
                                             customDimension ? 9 + (m_lDimID - 8) : 9, false, kQxSourceFile);
    // Depends on the validation mode. When false, no labels are fetched: the currencies are not
    // asked at all, and the consolidation methods are asked for their IDs only.
    const bool ask = QxvListAsksSources(m_lValidationMode);
    const QxvListSource source = QxvChooseListSource(name, kCustomKeywords);
    switch (source) {
      case QxvListSource::ConsolMethods:
        // Asked in every mode; a failure leaves through the last handler with its own HRESULT.
        if (HRESULT callHr = m_pMetadata->GetConsolidationMethodIDs(&work.ids); FAILED(callHr)) {
          // Set before the throw, because the thrown 0 carries no information about the failure.
          hr = callHr;
          throw LONG(0);
        }
        if (ask) AddMethodLabels(m_pMetadata.Get(), work);
        break;
      case QxvListSource::Currencies:
        if (ask) {
          QxvListCheck(m_pCurrencies->GetCurrencies(&work.ids, &work.extra), kQxSourceFile);
          AddCurrencyLabels(work.extra, work);
        }
        // Currencies write their own output and return, bypassing QxvPutListLabels. With no labels
        // nothing is written here, so the output keeps the value it had on entry to this step.
        if (!work.labels.empty() && !QxStringArrayToVariant(pvaravarbstrMembers, work.labels))
          QX_RAISE(QXV_E_UNEXPECTED, u"");
        return;
      default:
        // False means the source is not one of the tree's own lists, and the name is then looked
        // up through the member list.
        if (QxvTreeListSource(m_pCustomTree.Get(), source, top.top, ask, work, kQxSourceFile)) {
          if (ask) QxvAddTreeLabels(m_pCustomTree.Get(), work.ids, QxvSystemFilter::Custom, work, kQxSourceFile);
        } else {
          // An empty top is passed, so the top member given by the script does not narrow these
          // lists.
          QxvListFromService(m_pIUnkMemberList, m_lDimID, name, ask, QxvListTop{}, work, kQxSourceFile);
          // The service delivers IDs, which this dimension's tree turns into labels. No system
          // filter applies here, unlike for the tree lists above.
          if (ask) QxvAddTreeLabels(m_pCustomTree.Get(), work.ids, QxvSystemFilter::None, work, kQxSourceFile);
        }
        break;
    }
    // Reached by the consolidation methods and the default branch once all labels are collected,
    // so a failure on the way has not put a partial list in the output.
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}
