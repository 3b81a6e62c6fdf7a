// CQxvRulesOMEntities.cpp - QX.Entity and QX.Parent: construction,
// Initialize, the label lookups and counts, and the script methods; the sums
// over entities are in CQxvRulesOMEntities_Sums.cpp.
#include "Dimensions/CQxvRulesOMEntities.h"

#include "Dimensions/QxvRulesOMList.h"

// Answers script questions about one current entity (or parent) and about entities named by label,
// by turning labels into IDs, asking the metadata interfaces and turning IDs back into labels.
// Initialize must succeed first; the owner then writes the scenario, year, period, current member
// and error handler, because Initialize begins by clearing them. Script methods run inside shared
// wrappers that take the catch ladder and a start value for the result, and the bodies here raise
// exceptions instead of returning codes. Lookups and counts share the tree in m_pEntitiesTree,
// attributes come from m_pEntities, and an empty label generally stands for m_lCurrentMemberID.
QX_SOURCE_FILE("CQxvRulesOMEntities.cpp");

CQxvRulesOMEntities::CQxvRulesOMEntities() = default;

// Uninitialize takes no lock of its own, so the destructor takes m_cs before the interfaces are
// released.
CQxvRulesOMEntities::~CQxvRulesOMEntities() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMEntities::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMEntities) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMEntities::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                        IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // These checks come before Uninitialize, so a null argument leaves an earlier initialisation
  // untouched. pIUnkMemberList is not checked and is stored as given.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    // One metadata object answers for both the tree and the attributes, so it is queried twice.
    // The local reference ends with the block; the two members keep their own.
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntitiesTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);

    // Values and currencies serve DefCurrency alone in this file: a value leads to a currency, and
    // the currency to its label.
    QxComPtr<IUnknown> values = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetValues, kQxSourceFile);
    QxvQueryRequired(values.Get(), m_pValues, u"IQxvDSValues", kQxSourceFile);
    QxComPtr<IUnknown> currencies = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCurrencies, kQxSourceFile);
    QxvQueryRequired(currencies.Get(), m_pCurrencies, u"IQxvDSCurrencies", kQxSourceFile);

    // Both pointers are held without a reference because the rules object owns this one; counting
    // them would make a cycle that keeps both alive. They are therefore valid only until
    // Uninitialize.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);
    m_pIUnkMemberList = pIUnkMemberList;
    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
  });
}

void CQxvRulesOMEntities::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    // The flag goes down together with the pointers, so the guards that test it stop a late call
    // before it reaches a null interface. The IDs go back to -1, meaning no member, and not to 0,
    // which is a real answer of the label lookup.
    m_bInitialized = 0;
    m_lValidationMode = 0;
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

HRESULT CQxvRulesOMEntities::GetMemberID(std::u16string_view label, LONG* plID) {
  // The validation mode is passed here but not to the reverse lookup below, so it can influence
  // how a label is resolved, never how an ID is turned into text.
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Entity, QXV_E_BAD_ENTITY, m_bInitialized,
                           m_lValidationMode, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMEntities::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

HRESULT CQxvRulesOMEntities::GetNumChildren(const CWideString& label, LONG* plCount) {
  // The braces bundle what a count needs from the object: the guard flag, the tree, the handler,
  // the member an empty label stands for, and the code for a bad label. The three counts differ
  // only in the kind and in the flag, which is fixed at 0 for children.
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Children,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMEntities::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Base,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMEntities::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Descendants,
                         {m_bInitialized, m_pEntitiesTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ENTITY},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMEntities::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  // CQxvRulesOMICPs hands itself to the same helper, so the members it uses must keep matching
  // names and meanings in both classes.
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMEntities::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMEntities::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // No current member is a normal state, as after Uninitialize, and gives an empty text instead
    // of an error. Asking the tree for the label of -1 would turn that state into QXV_E_MEMBER.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pEntitiesTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

HRESULT CQxvRulesOMEntities::ID(LONG* plItemID) {
  // The stored ID is returned without a check, so a script sees -1 when there is no current
  // member.
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

namespace {

// A flag of an entity (IsICP, AllowAdjs, AllowAdjFromChildren): the entity by
// the label rule; no entity (-1) is FALSE without a call; otherwise the
// attribute, whose failure raises the method's code.
HRESULT EntityFlag(CQxvRulesOMEntities& self, const QxCatchLadder& ladder, HRESULT code,
                   HRESULT (IQxvDSEntities::*getFlag)(LONG, VARIANT_BOOL*), BSTR bstrMember,
                   VARIANT_BOOL* pvarbFlag) noexcept {
  // The attribute is chosen by a pointer to member, and the code passed with it serves both a bad
  // label and a failed read. IsICP, for example, pairs GetIsICP with QXV_E_ISICP, so a new flag
  // needs only such a pair.
  return QxvRunScriptMethod(self, ladder, pvarbFlag, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG id = QxvMemberOfLabel(self, bstrMember, code, ladder.file, ladder.line);
    // The exception is built by hand to carry the file and line of the caller's ladder, so the
    // report points to the script method and not to this helper.
    if (id != kQxvNoMember && FAILED((self.m_pEntities.Get()->*getFlag)(id, pvarbFlag)))
      throw CQMRException(code, ladder.line, 1, 1, ladder.file, u"", u"");
  });
}

}  // namespace

HRESULT CQxvRulesOMEntities::DefCurrency(BSTR bstrMember, BSTR* pbstrDefCurrency) {
  // Goes from the entity to its default currency value, from there to a currency ID and last to
  // the currency's label.
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrDefCurrency, BSTR{}, [&](HRESULT&) {
    const CWideString label(bstrMember);
    LONG entity = m_lCurrentMemberID;
    // Only a label that was given is looked up; an empty one keeps the current member, which may
    // itself be -1 and is handled further down.
    if (!label.IsEmpty()) {
      // The tree alone, not GetMemberID: "NONE" is no entity here.
      HRESULT hr = QxvTreeItemID(m_pEntitiesTree.Get(), label, &entity);
      // Two errors result on purpose: the first goes straight to the handler and names the label,
      // the second ends the method with the code of the currency question. Raising only the second
      // would lose the label.
      if (FAILED(hr) || entity == kQxvNoMember) {
        CQMRException(QXV_E_BAD_ENTITY, __LINE__, 1, 1, kQxSourceFile, u"", label.c_str()).Report(m_pIUnkErrorHandler);
        QX_RAISE(QXV_E_CURRENCY, u"");
      }
    }
    // Both cases have no currency to look up and succeed with an empty text. A label that is not
    // found has already failed above, so -1 here can only be the missing current member.
    if (entity == kQxvNoMember || entity == kQxvNoneMember) {
      *pbstrDefCurrency = QxvNewEmptyText(kQxSourceFile);
      return;
    }
    LONG valueMember = -1, currency = -1;
    // The order matters, since each call takes the ID the previous one filled in and the first
    // failure stops the chain. A negative currency is refused even when the call succeeded, so it
    // is never used to ask for a label.
    if (FAILED(m_pEntities->GetDefaultCurrencyValueID(entity, &valueMember)) ||
        FAILED(m_pValues->GetCurrencyOfValue(valueMember, &currency)) || currency < 0 ||
        FAILED(m_pCurrencies->GetCurrencyLabel(currency, pbstrDefCurrency)))
      QX_RAISE(QXV_E_CURRENCY, u"");
  });
}

HRESULT CQxvRulesOMEntities::Holding(BSTR bstrMember, BSTR* pbstrHolding) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrHolding, BSTR{}, [&](HRESULT&) {
    // Without an entity the body ends successfully and leaves the result at its start value; only
    // failed lookups raise QXV_E_HOLDING.
    const LONG entity = QxvMemberOfLabel(*this, bstrMember, QXV_E_HOLDING, kQxSourceFile);
    if (entity == kQxvNoMember) return;
    LONG holding = -1;
    if (FAILED(m_pEntities->GetHoldingCompany(entity, &holding))) QX_RAISE(QXV_E_HOLDING, u"");
    // An entity without a holding company answers no ID: no label to ask.
    if (holding < 0) return;
    // The holding company is an entity of the same dimension, so its ID can go through this
    // object's own label lookup.
    if (FAILED(GetMemberLabel(holding, pbstrHolding))) QX_RAISE(QXV_E_HOLDING, u"");
  });
}

HRESULT CQxvRulesOMEntities::IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) {
  return EntityFlag(*this, QX_CATCH_LADDER(), QXV_E_ISICP, &IQxvDSEntities::GetIsICP, bstrMember, pvarbIsICP);
}

HRESULT CQxvRulesOMEntities::AllowAdjs(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjs) {
  return EntityFlag(*this, QX_CATCH_LADDER(), QXV_E_ALLOWADJS, &IQxvDSEntities::GetAllowAdjs, bstrMember,
                    pvarbAllowAdjs);
}

HRESULT CQxvRulesOMEntities::AllowAdjFromChildren(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjFromChildren) {
  return EntityFlag(*this, QX_CATCH_LADDER(), QXV_E_ALLOWADJFROMCHILDREN, &IQxvDSEntities::GetAllowAdjFromChildren,
                    bstrMember, pvarbAllowAdjFromChildren);
}

HRESULT CQxvRulesOMEntities::IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbIsBase, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG member = QxvMemberOfLabel(*this, bstrMember, QXV_E_ISBASE, kQxSourceFile);
    // Unlike the flag methods, which answer FALSE when there is no entity, this test needs a
    // member and fails without one.
    if (member == kQxvNoMember) QX_RAISE(QXV_E_ISBASE, u"");
    // No parent: whether the member is a base entity at all. A parent label
    // that is no entity never reaches the tree as if it were one.
    LONG parent = kQxvNoMember;
    if (!CWideString(bstrParentMember).IsEmpty()) {
      // The second condition catches a lookup that succeeds but yields -1. Passed on, that -1
      // would change the question from "base below this parent" to "base at all" and could answer
      // TRUE for the wrong reason.
      if (FAILED(GetMemberID(CWideString(bstrParentMember), &parent)) || parent == kQxvNoMember)
        QX_RAISE(QXV_E_ISBASE, u"");
    }
    if (FAILED(m_pEntitiesTree->IsBase(member, parent, pvarbIsBase))) QX_RAISE(QXV_E_ISBASE, u"");
  });
}

HRESULT CQxvRulesOMEntities::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) {
  // Descendant and child tests leave the label rules for both arguments to one helper and differ
  // only in the relation. IsBase stays apart because it gives a missing parent a meaning of its
  // own.
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pEntitiesTree.Get(), QxvRelation::Descendant, bstrParentMember,
                         bstrMember, pvarbIsDescendant);
}

HRESULT CQxvRulesOMEntities::IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) {
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pEntitiesTree.Get(), QxvRelation::Child, bstrParentMember,
                         bstrMember, pvarbIsChild);
}

HRESULT CQxvRulesOMEntities::NumDep(BSTR bstrMember, LONG* plNumChildren) {
  // Counts direct children, exactly as NumChild does; the two names give the same answer and
  // should be changed together.
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}

HRESULT CQxvRulesOMEntities::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Base, bstrMember, plNumBase);
}

HRESULT CQxvRulesOMEntities::NumChild(BSTR bstrMember, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}

HRESULT CQxvRulesOMEntities::NumDescendant(BSTR bstrMember, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Descendants, bstrMember, plNumDescendants);
}

// The three user-defined texts share one getter, and the number 1, 2 or 3 selects which text it
// reads.
HRESULT CQxvRulesOMEntities::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pEntities.Get(), &IQxvDSEntities::GetUserDefined, bstrLabel,
                            1, pbstrCode1);
}

HRESULT CQxvRulesOMEntities::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pEntities.Get(), &IQxvDSEntities::GetUserDefined, bstrLabel,
                            2, pbstrCode2);
}

HRESULT CQxvRulesOMEntities::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pEntities.Get(), &IQxvDSEntities::GetUserDefined, bstrLabel,
                            3, pbstrCode3);
}

HRESULT CQxvRulesOMEntities::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  return QxvSecurityClassText(*this, QX_CATCH_LADDER(), m_pEntities.Get(), &IQxvDSEntities::GetSecurityClass,
                              bstrLabel, pbstrSecurityClass);
}

// Passes its own failure code as the last argument, where SecurityClass leaves that argument at
// its default.
HRESULT CQxvRulesOMEntities::SecurityAsPartner(BSTR bstrLabel, BSTR* pbstrSecurityAsPartner) {
  return QxvSecurityClassText(*this, QX_CATCH_LADDER(), m_pEntities.Get(), &IQxvDSEntities::GetSecurityAsPartner,
                              bstrLabel, pbstrSecurityAsPartner, QXV_E_SECURITYASPARTNER);
}

// ---- List ---------------------------------------------------------------------

namespace {

// List has branches for the two adjustment keywords, so they are added to the common set here; a
// new keyword needs both an entry and a branch.
constexpr QxvListKeywords kEntityKeywords = kQxvCommonListKeywords |
                                            QxvKeyword(QxvListSource::AdjustmentEntities) |
                                            QxvKeyword(QxvListSource::ParentAdjustmentEntities);

// The label of an adjustment pair: "Parent.Entity", the one that is there
// when the other ID is negative, an empty text when neither is.
CWideString PairLabel(IQxvDSTreeInfo* pTree, LONG entity, LONG parent) {
  // The text is copied into a CWideString because the scoped BSTR frees its string when the lambda
  // returns.
  auto label = [&](LONG id) {
    CQxScopedBSTR text;
    HRESULT hr = pTree->GetItemLabel(id, text.Put());
    CWideString s(text.Get());
    QxvListCheck(hr, kQxSourceFile);
    return s;
  };
  // With entity 12 labelled "Lyon" and parent 5 labelled "France" the result is "France.Lyon";
  // with parent -1 it is "Lyon". The negative cases must come first, as the tree is asked only for
  // IDs of 0 or more.
  if (entity < 0 && parent < 0) return CWideString();
  if (entity < 0) return label(parent);
  if (parent < 0) return label(entity);
  return label(parent) + u"." + label(entity);
}

// The pairs of an adjustment list, entities in the first VARIANT and their
// parents in the second, index by index. Unless both hold arrays the list is
// empty; arrays of other lengths or of anything but 32-bit IDs are refused.
void AddPairLabels(IQxvDSTreeInfo* pTree, QxvListWork& work) {
  if (!(work.ids.vt & VT_ARRAY) || !(work.parents.vt & VT_ARRAY)) return;
  std::vector<LONG> entities, parents;
  // The lengths are compared before the loop because it indexes both vectors with one counter:
  // three entities with two parents raise the error instead of reading past the end.
  if (!QxvReadListIDs(work.ids, &entities) || !QxvReadListIDs(work.parents, &parents) ||
      entities.size() != parents.size())
    QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  // One label is added for each pair, even an empty one, so the list is as long as the arrays and
  // keeps their order and duplicates.
  for (size_t i = 0; i < entities.size(); ++i) work.labels.push_back(PairLabel(pTree, entities[i], parents[i]));
}

}  // namespace

HRESULT CQxvRulesOMEntities::List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) {
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT&) {
    const CWideString topText(bstrPOVOrTopMember), name(bstrList);
    QxvListTop top = QxvResolveListTop(*this, topText, m_lCurrentMemberID, 4, true, kQxSourceFile);
    // Only the POV keyword fills in the full point of view, which the member-list service receives
    // through top. Any other top text leaves these fields as QxvResolveListTop returned them.
    if (QxvIsPOVKeyword(topText, kQxSourceFile)) {
      top.scenario = m_lScenario;
      top.year = m_lYear;
      top.period = m_lPeriod;
      top.entity = m_lCurrentMemberID;
    }
    // When the validation mode says not to ask, the list name still passes through the same
    // branches, but the sources are not read for members.
    const bool ask = QxvListAsksSources(m_lValidationMode);
    IQxvDSTreeInfo* tree = m_pEntitiesTree.Get();
    const QxvListSource source = QxvChooseListSource(name, kEntityKeywords);
    if (source == QxvListSource::AdjustmentEntities || source == QxvListSource::ParentAdjustmentEntities) {
      // Adjustment lists need a real top member: with top.top at -1 neither getter is called and
      // the script gets an empty list.
      if (ask && top.top >= 0) {
        QxvListCheck(source == QxvListSource::AdjustmentEntities
                         ? m_pEntities->GetAdjustmentEntities(&work.ids, &work.parents)
                         : m_pEntities->GetParentAdjustmentEntities(&work.ids, &work.parents),
                     kQxSourceFile);
        // The pairs are the list; the top member does not limit them further.
        AddPairLabels(tree, work);
      }
      // Returning here is necessary. work.ids still holds the entities of the pairs, and falling
      // through would add each of their labels a second time without the parent.
      QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
      return;
    }
    // A false result means the source is not one the tree can supply, so the name is passed on to
    // the host's member-list service.
    if (!QxvTreeListSource(tree, source, top.top, ask, work, kQxSourceFile))
      QxvListFromService(m_pIUnkMemberList, kQxvEntityDimension, name, ask, top, work, kQxSourceFile);
    // Both sources above leave their result as IDs in work.ids, so labels can be added only after
    // one of them has run.
    if (ask) QxvAddTreeLabels(tree, work.ids, QxvSystemFilter::None, work, kQxSourceFile);
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}
