// MemDimensions.cpp - hierarchy, dimension attributes and currencies of the in-memory metadata.
#include "MemDimensions.h"

#include "MemSupport.h"

// ---- IQxvDSTreeInfo -----------------------------------------------------------

HRESULT CMemTree::UserDefined(LONG id, LONG index, BSTR* out) const {
  // Shared by the GetUserDefined methods of scenarios, entities, accounts and custom members. The
  // index counts from 1: index 1 reads userDefined[0] and index 3 reads userDefined[2], while 0
  // and 4 give E_INVALIDARG. It does not preset the out pointer; the public methods do that before
  // they call it.
  if (!out) return E_POINTER;
  const CMemMember* m = Find(id);
  // The range test has to come before the cast below: index 0 would turn into a huge size_t once 1
  // is subtracted and cast.
  if (!m || index < 1 || index > 3) return E_INVALIDARG;
  return QxMemPutBstr(m->userDefined[static_cast<size_t>(index - 1)], out);
}

// The pattern of the list getters: preset the result, open the operation, check the pointer, check
// the ID, then hand the dimension's list to QxMemPutIds, whose HRESULT is the method's own.
HRESULT CMemTree::GetChildren(LONG lTop, VARIANT* pvarIDs) {
  // The preset runs before the null check, so the helper has to accept a null pointer. It comes
  // first so that each later error return leaves the caller a defined variant.
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetChildren", Scope());
  if (!pvarIDs) return E_POINTER;
  if (!WholeOrMember(lTop)) return E_INVALIDARG;
  return QxMemPutIds(Dim().Children(lTop), pvarIDs);
}

HRESULT CMemTree::HasChildren(LONG lID, VARIANT_BOOL* pvbHasChildren) {
  QxMemPreset(pvbHasChildren, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::HasChildren", Scope());
  // Attr gets the pointer unchecked, together with a lambda that derives the value from the
  // member. This lambda captures `this` because the answer lies in the hierarchy and not in the
  // member's own fields.
  return Attr(lID, pvbHasChildren, [this](const CMemMember& m) { return QxMemBool(Dim().HasChildren(m.id)); });
}

// The count is the size of the list that GetChildren puts out for the same ID, so the two agree.
// GetNumBase and GetNumDescendants pair with their list methods in the same way.
HRESULT CMemTree::GetNumChildren(LONG lID, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetNumChildren", Scope());
  if (!plCount) return E_POINTER;
  if (!WholeOrMember(lID)) return E_INVALIDARG;
  *plCount = static_cast<LONG>(Dim().Children(lID).size());
  return S_OK;
}

// S_OK does not promise a string: for -1 the label stays null. Another ID that Find does not know
// gives E_INVALIDARG.
HRESULT CMemTree::GetItemLabel(LONG lID, BSTR* pbstrLabel) {
  QxMemPreset(pbstrLabel, nullptr);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetItemLabel", Scope());
  if (!pbstrLabel) return E_POINTER;
  if (lID == -1) return S_OK;  // no member: no label
  const CMemMember* m = Find(lID);
  if (!m) return E_INVALIDARG;
  return QxMemPutBstr(m->label, pbstrLabel);
}

// Returns S_OK whatever FindLabel answers, so a caller has to look at the ID and not just at the
// HRESULT. The length comes from SysStringLen and not from a terminator, and a null BSTR is looked
// up as an empty label, as is usual for BSTRs.
HRESULT CMemTree::GetItemID(BSTR bstrLabel, LONG* plID) {
  QxMemPreset(plID, -1);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetItemID", Scope());
  if (!plID) return E_POINTER;
  *plID = Dim().FindLabel(bstrLabel ? std::u16string_view(bstrLabel, SysStringLen(bstrLabel)) : std::u16string_view());
  return S_OK;
}

HRESULT CMemTree::GetAllItems(VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetAllItems", Scope());
  if (!pvarIDs) return E_POINTER;
  return QxMemPutIds(Dim().AllIds(), pvarIDs);
}

// The first parameter is ignored. The last is optional: it is preset to -1 and never checked for
// null or written again, whereas a null label pointer is an error.
HRESULT CMemTree::GetEnumValueLabel(LONG, VARIANT varCode, BSTR* pbstrLabel, LONG* plReserved) {
  QxMemPreset(pbstrLabel, nullptr);
  QxMemPreset(plReserved, -1);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetEnumValueLabel", Scope());
  if (!pbstrLabel) return E_POINTER;
  LONG code;
  // Only the union field that matches vt is read. A VT_I2 code is widened with its sign, so -1
  // stays -1. No other type is converted: a double or a by-reference variant gives E_INVALIDARG
  // even if it holds a usable number.
  if (varCode.vt == VT_I4)
    code = varCode.lVal;
  else if (varCode.vt == VT_I2)
    code = varCode.iVal;
  else
    return E_INVALIDARG;
  // Only the account tree has enumerated codes: account types and cell type codes.
  std::u16string label = m_dim == kMemDimAccount ? QxMemAccountTypeLabel(code) : std::u16string();
  // An empty label is the one sign of failure here. It covers both a code that the account table
  // does not know and any code asked of a tree other than the account tree.
  if (label.empty()) return E_INVALIDARG;
  return QxMemPutBstr(label, pbstrLabel);
}

// Separates "no" from "bad question": two known members that are not child and parent give S_OK
// with VARIANT_FALSE, an unknown ID gives E_INVALIDARG. The member must pass Find, while the
// parent goes through the wider WholeOrMember test.
HRESULT CMemTree::IsChild(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsChild) {
  QxMemPreset(pvbIsChild, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::IsChild", Scope());
  if (!pvbIsChild) return E_POINTER;
  if (!Find(lMember) || !WholeOrMember(lParent)) return E_INVALIDARG;
  *pvbIsChild = QxMemBool(Dim().IsChild(lMember, lParent));
  return S_OK;
}

// The unnamed second parameter is ignored, here and in GetNumBase, GetAncestors and
// GetDescendants, so a caller cannot narrow the result with it.
HRESULT CMemTree::GetBaseMembers(LONG lTop, LONG, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetBaseMembers", Scope());
  if (!pvarIDs) return E_POINTER;
  if (!WholeOrMember(lTop)) return E_INVALIDARG;
  return QxMemPutIds(Dim().BaseMembers(lTop), pvarIDs);
}

HRESULT CMemTree::GetNumBase(LONG lID, LONG, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetNumBase", Scope());
  if (!plCount) return E_POINTER;
  if (!WholeOrMember(lID)) return E_INVALIDARG;
  *plCount = static_cast<LONG>(Dim().BaseMembers(lID).size());
  return S_OK;
}

HRESULT CMemTree::GetAncestors(LONG lTop, LONG, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetAncestors", Scope());
  if (!pvarIDs) return E_POINTER;
  // -1 is answered before Find: S_OK with the variant as preset. Upward walks treat it on their
  // own like this, while the downward ones leave the choice of accepted tops to WholeOrMember.
  if (lTop == -1) return S_OK;
  if (!Find(lTop)) return E_INVALIDARG;
  return QxMemPutIds(Dim().Ancestors(lTop), pvarIDs);
}

HRESULT CMemTree::GetDescendants(LONG lTop, LONG, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetDescendants", Scope());
  if (!pvarIDs) return E_POINTER;
  if (!WholeOrMember(lTop)) return E_INVALIDARG;
  return QxMemPutIds(Dim().Descendants(lTop), pvarIDs);
}

// Takes no ignored parameter, unlike GetNumBase, but otherwise works the same: the size of the
// list that GetDescendants would return.
HRESULT CMemTree::GetNumDescendants(LONG lID, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetNumDescendants", Scope());
  if (!plCount) return E_POINTER;
  if (!WholeOrMember(lID)) return E_INVALIDARG;
  *plCount = static_cast<LONG>(Dim().Descendants(lID).size());
  return S_OK;
}

HRESULT CMemTree::GetParents(LONG lTop, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetParents", Scope());
  if (!pvarIDs) return E_POINTER;
  // The same shortcut as in GetAncestors; without it -1 would reach Find and be judged as an
  // ordinary ID.
  if (lTop == -1) return S_OK;
  if (!Find(lTop)) return E_INVALIDARG;
  return QxMemPutIds(Dim().Parents(lTop), pvarIDs);
}

// Differs from IsChild only in the question put to the dimension: any depth below the parent
// counts, not just the next level.
HRESULT CMemTree::IsDescendant(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsDescendant) {
  QxMemPreset(pvbIsDescendant, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::IsDescendant", Scope());
  if (!pvbIsDescendant) return E_POINTER;
  if (!Find(lMember) || !WholeOrMember(lParent)) return E_INVALIDARG;
  *pvbIsDescendant = QxMemBool(Dim().IsDescendant(lMember, lParent));
  return S_OK;
}

// Base means two things at once: the member has no children of its own, and it lies below lParent.
// A member with children gives VARIANT_FALSE even when it is a descendant.
HRESULT CMemTree::IsBase(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsBase) {
  QxMemPreset(pvbIsBase, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::IsBase", Scope());
  if (!pvbIsBase) return E_POINTER;
  if (!Find(lMember) || !WholeOrMember(lParent)) return E_INVALIDARG;
  *pvbIsBase = QxMemBool(!Dim().HasChildren(lMember) && Dim().IsDescendant(lMember, lParent));
  return S_OK;
}

// There is no out value, so the HRESULT is the whole answer. -1 gets no special treatment here,
// unlike in GetItemLabel, GetAncestors and GetParents.
HRESULT CMemTree::CheckItemID(LONG lID) {
  QX_MEM_SCOPED_OP("IQxvDSTreeInfo::CheckItemID", Scope());
  return Find(lID) ? S_OK : E_INVALIDARG;
}

// ---- IQxvDSScenarios ------------------------------------------------------------

HRESULT CMemScenarios::GetDefaultFreq(LONG lScenario, LONG* plFrequency) {
  // -1 is what the caller finds when the method leaves before a value is stored. The presets
  // differ between getters, so keep each one when copying a method.
  QxMemPreset(plFrequency, -1);
  // Methods of classes tied to one dimension give the operation just a name. CMemTree and
  // CMemCustom, whose code serves several dimensions, pass Scope() as well.
  QX_MEM_OP("IQxvDSScenarios::GetDefaultFreq");
  return Attr(lScenario, plFrequency, [](const CMemMember& m) { return m.scenario.defaultFrequency; });
}

HRESULT CMemScenarios::GetDefaultView(LONG lScenario, LONG* plView) {
  QxMemPreset(plView, -1);
  QX_MEM_OP("IQxvDSScenarios::GetDefaultView");
  return Attr(lScenario, plView, [](const CMemMember& m) { return m.scenario.defaultView; });
}

HRESULT CMemScenarios::GetConsolidateYTD(LONG lScenario, VARIANT_BOOL* pvbConsolidateYTD) {
  QxMemPreset(pvbConsolidateYTD, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSScenarios::GetConsolidateYTD");
  // The true value of a VARIANT_BOOL is -1 and not 1, so flags go through QxMemBool instead of
  // being returned as a plain bool.
  return Attr(lScenario, pvbConsolidateYTD, [](const CMemMember& m) { return QxMemBool(m.scenario.consolidateYTD); });
}

HRESULT CMemScenarios::GetSupportsProcessManagement(LONG lScenario, VARIANT_BOOL* pvbSupports) {
  QxMemPreset(pvbSupports, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSScenarios::GetSupportsProcessManagement");
  return Attr(lScenario, pvbSupports,
              [](const CMemMember& m) { return QxMemBool(m.scenario.supportsProcessManagement); });
}

HRESULT CMemScenarios::GetUserDefined(LONG lScenario, LONG lIndex, BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_OP("IQxvDSScenarios::GetUserDefined");
  // No null check is needed before this call: UserDefined tests the pointer, the member and the
  // index itself.
  return UserDefined(lScenario, lIndex, pbstrText);
}

HRESULT CMemScenarios::GetSecurityClass(LONG lScenario, LONG* plClass) {
  QxMemPreset(plClass, -1);
  QX_MEM_OP("IQxvDSScenarios::GetSecurityClass");
  // securityClass belongs to the member as such and not to its scenario part, so entities,
  // accounts and custom members read the same field.
  return Attr(lScenario, plClass, [](const CMemMember& m) { return m.securityClass; });
}

// Scans the whole dimension and keeps the IDs in member order. When no scenario has the flag, an
// empty list goes to QxMemPutIds; that is not treated as an error.
HRESULT CMemScenarios::GetProcessManagementScenarios(VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSScenarios::GetProcessManagementScenarios");
  if (!pvarIDs) return E_POINTER;
  std::vector<LONG> ids;
  for (const CMemMember& m : Dim().Members())
    if (m.scenario.supportsProcessManagement) ids.push_back(m.id);
  return QxMemPutIds(ids, pvarIDs);
}

HRESULT CMemScenarios::GetICTransactionFlag(LONG lScenario, VARIANT_BOOL* pvbFlag) {
  QxMemPreset(pvbFlag, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSScenarios::GetICTransactionFlag");
  return Attr(lScenario, pvbFlag, [](const CMemMember& m) { return QxMemBool(m.scenario.icTransactions); });
}

// ---- IQxvDSYears, IQxvDSPeriods ---------------------------------------------------

HRESULT CMemYears::GetYearRange(LONG* plFirstYear, LONG* plLastYear) {
  // The -1 presets do double duty: they are the failure value and also the "nothing seen yet" mark
  // that the loop below tests.
  QxMemPreset(plFirstYear, -1);
  QxMemPreset(plLastYear, -1);
  QX_MEM_OP("IQxvDSYears::GetYearRange");
  // Both results are required. If just one pointer is null the call fails, and the other result
  // keeps its -1.
  if (!plFirstYear || !plLastYear) return E_POINTER;
  // Finds the smallest and largest member ID in one pass, so member order does not matter. With
  // IDs 5, 3, 9 the first year goes 5, 3, 3 and the last 5, 5, 9. A dimension without members
  // leaves both at -1 and still returns S_OK.
  for (const CMemMember& y : Dim().Members()) {
    if (*plFirstYear == -1 || y.id < *plFirstYear) *plFirstYear = y.id;
    if (*plLastYear == -1 || y.id > *plLastYear) *plLastYear = y.id;
  }
  return S_OK;
}

HRESULT CMemPeriods::GetNumPeriodsInFreq(LONG lFrequency, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSPeriods::GetNumPeriodsInFreq");
  if (!plCount) return E_POINTER;
  // This check tells an unknown frequency, which is an error, from a known one without periods,
  // which gives a count of 0.
  if (!m_app->Frequency(lFrequency)) return E_INVALIDARG;
  *plCount = static_cast<LONG>(m_app->PeriodsOfFrequency(lFrequency).size());
  return S_OK;
}

// Counts the members of the whole period dimension, across all frequencies; GetNumPeriodsInFreq
// counts those of one.
HRESULT CMemPeriods::GetNumPeriods(LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSPeriods::GetNumPeriods");
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(Dim().Members().size());
  return S_OK;
}

// Reads the index stored with the member, while GetPeriodID uses the position in the list of the
// frequency's periods. The two methods undo each other only as long as the stored index equals
// that position, counted from 0.
HRESULT CMemPeriods::GetPeriodInfo(LONG lPeriod, LONG* plFrequency, LONG* plIndex) {
  QxMemPreset(plFrequency, -1);
  QxMemPreset(plIndex, -1);
  QX_MEM_OP("IQxvDSPeriods::GetPeriodInfo");
  if (!plFrequency || !plIndex) return E_POINTER;
  const CMemMember* m = Find(lPeriod);
  if (!m) return E_INVALIDARG;
  *plFrequency = m->period.frequency;
  *plIndex = m->period.index;
  return S_OK;
}

HRESULT CMemPeriods::GetPeriodID(LONG lFrequency, LONG lIndex, LONG* plPeriod) {
  QxMemPreset(plPeriod, -1);
  QX_MEM_OP("IQxvDSPeriods::GetPeriodID");
  if (!plPeriod) return E_POINTER;
  std::vector<LONG> ids = m_app->PeriodsOfFrequency(lFrequency);
  // The index counts from 0: with twelve periods 0 to 11 are valid and 12 gives E_INVALIDARG. The
  // negative test must stay ahead of the cast to size_t below. An empty list rejects every index,
  // so the frequency gets no check of its own.
  if (lIndex < 0 || lIndex >= static_cast<LONG>(ids.size())) return E_INVALIDARG;
  *plPeriod = ids[static_cast<size_t>(lIndex)];
  return S_OK;
}

// ---- IQxvDSEntities, IQxvDSValues ---------------------------------------------------

HRESULT CMemEntities::GetDefaultCurrencyValueID(LONG lEntity, LONG* plValue) {
  QxMemPreset(plValue, -1);
  QX_MEM_OP("IQxvDSEntities::GetDefaultCurrencyValueID");
  // The value member is worked out by the application from the entity, not read from a field,
  // hence the captured `this`.
  return Attr(lEntity, plValue, [this](const CMemMember& m) { return m_app->EntityCurrencyValueMember(m); });
}

HRESULT CMemEntities::GetAllowAdjs(LONG lEntity, VARIANT_BOOL* pvbAllow) {
  QxMemPreset(pvbAllow, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSEntities::GetAllowAdjs");
  return Attr(lEntity, pvbAllow, [](const CMemMember& m) { return QxMemBool(m.entity.allowAdjs); });
}

HRESULT CMemEntities::GetIsICP(LONG lEntity, VARIANT_BOOL* pvbIsICP) {
  QxMemPreset(pvbIsICP, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSEntities::GetIsICP");
  return Attr(lEntity, pvbIsICP, [](const CMemMember& m) { return QxMemBool(m.entity.isICP); });
}

HRESULT CMemEntities::GetAllowAdjFromChildren(LONG lEntity, VARIANT_BOOL* pvbAllow) {
  QxMemPreset(pvbAllow, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSEntities::GetAllowAdjFromChildren");
  return Attr(lEntity, pvbAllow, [](const CMemMember& m) { return QxMemBool(m.entity.allowAdjFromChildren); });
}

HRESULT CMemEntities::GetSecurityClass(LONG lEntity, LONG* plClass) {
  QxMemPreset(plClass, -1);
  QX_MEM_OP("IQxvDSEntities::GetSecurityClass");
  return Attr(lEntity, plClass, [](const CMemMember& m) { return m.securityClass; });
}

// The parameters run parent first, but the dimension's IsChild takes the child first, so they are
// swapped in the call below. Both IDs must be real members; WholeOrMember is not used here as it
// is in CMemTree::IsChild.
HRESULT CMemEntities::IsParentOf(LONG lParent, LONG lEntity, VARIANT_BOOL* pvbIsParent) {
  QxMemPreset(pvbIsParent, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSEntities::IsParentOf");
  if (!pvbIsParent) return E_POINTER;
  if (!Find(lParent) || !Find(lEntity)) return E_INVALIDARG;
  *pvbIsParent = QxMemBool(Dim().IsChild(lEntity, lParent));
  return S_OK;
}

HRESULT CMemEntities::GetUserDefined(LONG lEntity, LONG lIndex, BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_OP("IQxvDSEntities::GetUserDefined");
  return UserDefined(lEntity, lIndex, pbstrText);
}

HRESULT CMemEntities::GetHoldingCompany(LONG lEntity, LONG* plEntity) {
  QxMemPreset(plEntity, -1);
  QX_MEM_OP("IQxvDSEntities::GetHoldingCompany");
  // The stored ID is passed on as it is, with no check that it names a member of the entity
  // dimension.
  return Attr(lEntity, plEntity, [](const CMemMember& m) { return m.entity.holdingCompany; });
}

HRESULT CMemEntities::GetSecurityAsPartner(LONG lEntity, LONG* plClass) {
  QxMemPreset(plClass, -1);
  QX_MEM_OP("IQxvDSEntities::GetSecurityAsPartner");
  // A field of the entity part, separate from the securityClass that GetSecurityClass returns; the
  // two can differ for one entity.
  return Attr(lEntity, plClass, [](const CMemMember& m) { return m.entity.securityAsPartner; });
}

namespace {

// Splits pairs into two parallel lists, where equal positions belong together: (7,2) and (9,2)
// become {7,9} and {2,2}. Repeated parents are kept, since dropping one would shift the positions.
// The callers have already preset and checked both variants.
HRESULT PutPairs(const std::vector<std::pair<LONG, LONG>>& pairs, VARIANT* entities, VARIANT* parents) {
  std::vector<LONG> e, p;
  for (auto [entity, parent] : pairs) {
    e.push_back(entity);
    p.push_back(parent);
  }
  HRESULT hr = QxMemPutIds(e, entities);
  if (SUCCEEDED(hr)) hr = QxMemPutIds(p, parents);
  // By now the entities may be filled while the parents have failed. Both variants and the result
  // go through this helper, so that a caller is not left with half of the pairs.
  return QxMemBothOrNeither(hr, entities, parents);
}

}  // namespace

HRESULT CMemEntities::GetAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) {
  QxMemPresetVariant(pvarEntityIDs);
  QxMemPresetVariant(pvarParentIDs);
  QX_MEM_OP("IQxvDSEntities::GetAdjustmentEntities");
  // Must stand before the call, because PutPairs makes no null check of its own.
  if (!pvarEntityIDs || !pvarParentIDs) return E_POINTER;
  return PutPairs(m_app->AdjustmentEntities(), pvarEntityIDs, pvarParentIDs);
}

// Identical to GetAdjustmentEntities except for the list asked of the application.
HRESULT CMemEntities::GetParentAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) {
  QxMemPresetVariant(pvarEntityIDs);
  QxMemPresetVariant(pvarParentIDs);
  QX_MEM_OP("IQxvDSEntities::GetParentAdjustmentEntities");
  if (!pvarEntityIDs || !pvarParentIDs) return E_POINTER;
  return PutPairs(m_app->ParentAdjustmentEntities(), pvarEntityIDs, pvarParentIDs);
}

HRESULT CMemValues::GetCurrencyOfValue(LONG lValue, LONG* plCurrency) {
  QxMemPreset(plCurrency, -1);
  QX_MEM_OP("IQxvDSValues::GetCurrencyOfValue");
  return Attr(lValue, plCurrency, [](const CMemMember& m) { return m.value.currency; });
}

// ---- IQxvDSAccounts -------------------------------------------------------------------

HRESULT CMemAccounts::GetAccountType(LONG lAccount, SHORT* psType) {
  QxMemPreset(psType, -1);
  QX_MEM_OP("IQxvDSAccounts::GetAccountType");
  return Attr(lAccount, psType, [](const CMemMember& m) { return m.account.type; });
}

HRESULT CMemAccounts::GetIsCalculated(LONG lAccount, VARIANT_BOOL* pvbIsCalculated) {
  QxMemPreset(pvbIsCalculated, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSAccounts::GetIsCalculated");
  return Attr(lAccount, pvbIsCalculated, [](const CMemMember& m) { return QxMemBool(m.account.isCalculated); });
}

HRESULT CMemAccounts::GetIsConsolidated(LONG lAccount, VARIANT_BOOL* pvbIsConsolidated) {
  QxMemPreset(pvbIsConsolidated, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSAccounts::GetIsConsolidated");
  return Attr(lAccount, pvbIsConsolidated, [](const CMemMember& m) { return QxMemBool(m.account.isConsolidated); });
}

HRESULT CMemAccounts::GetIsICP(LONG lAccount, VARIANT_BOOL* pvbIsICP) {
  QxMemPreset(pvbIsICP, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSAccounts::GetIsICP");
  // The account's own flag. The entity flag of the same name is another field, read by
  // CMemEntities::GetIsICP.
  return Attr(lAccount, pvbIsICP, [](const CMemMember& m) { return QxMemBool(m.account.isICP); });
}

HRESULT CMemAccounts::GetPlugAccount(LONG lAccount, LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSAccounts::GetPlugAccount");
  return Attr(lAccount, plAccount, [](const CMemMember& m) { return m.account.plugAccount; });
}

HRESULT CMemAccounts::GetCustom1TopMember(LONG lAccount, LONG* plMember) {
  // The four custom top getters preset -2, where most ID getters here use -1.
  QxMemPreset(plMember, -2);
  QX_MEM_OP("IQxvDSAccounts::GetCustom1TopMember");
  // customTop counts from 0, so Custom1 reads entry 0 and Custom4 reads entry 3.
  return Attr(lAccount, plMember, [](const CMemMember& m) { return m.account.customTop[0]; });
}

HRESULT CMemAccounts::GetCustom2TopMember(LONG lAccount, LONG* plMember) {
  QxMemPreset(plMember, -2);
  QX_MEM_OP("IQxvDSAccounts::GetCustom2TopMember");
  return Attr(lAccount, plMember, [](const CMemMember& m) { return m.account.customTop[1]; });
}

HRESULT CMemAccounts::GetCustom3TopMember(LONG lAccount, LONG* plMember) {
  QxMemPreset(plMember, -2);
  QX_MEM_OP("IQxvDSAccounts::GetCustom3TopMember");
  return Attr(lAccount, plMember, [](const CMemMember& m) { return m.account.customTop[2]; });
}

HRESULT CMemAccounts::GetCustom4TopMember(LONG lAccount, LONG* plMember) {
  QxMemPreset(plMember, -2);
  QX_MEM_OP("IQxvDSAccounts::GetCustom4TopMember");
  return Attr(lAccount, plMember, [](const CMemMember& m) { return m.account.customTop[3]; });
}

HRESULT CMemAccounts::GetNumDecimals(LONG lAccount, SHORT* psDecimals) {
  // 0 can also be a real number of decimals, so only the HRESULT tells a failure from an account
  // without decimals.
  QxMemPreset(psDecimals, 0);
  QX_MEM_OP("IQxvDSAccounts::GetNumDecimals");
  return Attr(lAccount, psDecimals, [](const CMemMember& m) { return m.account.numDecimals; });
}

HRESULT CMemAccounts::GetUserDefined(LONG lAccount, LONG lIndex, BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_OP("IQxvDSAccounts::GetUserDefined");
  return UserDefined(lAccount, lIndex, pbstrText);
}

// Text results do not go through Attr: making the BSTR can fail too, so the method does its checks
// itself and returns the HRESULT of QxMemPutBstr.
HRESULT CMemAccounts::GetXBRLTags(LONG lAccount, BSTR* pbstrTags) {
  QxMemPreset(pbstrTags, nullptr);
  QX_MEM_OP("IQxvDSAccounts::GetXBRLTags");
  if (!pbstrTags) return E_POINTER;
  const CMemMember* m = Find(lAccount);
  if (!m) return E_INVALIDARG;
  return QxMemPutBstr(m->account.xbrlTags, pbstrTags);
}

HRESULT CMemAccounts::GetSecurityClass(LONG lAccount, LONG* plClass) {
  QxMemPreset(plClass, -1);
  QX_MEM_OP("IQxvDSAccounts::GetSecurityClass");
  return Attr(lAccount, plClass, [](const CMemMember& m) { return m.securityClass; });
}

HRESULT CMemAccounts::GetICPTopMember(LONG lAccount, LONG* plMember) {
  // Presets the constant for no ICP instead of -1, so that is what a caller sees after a failed
  // call.
  QxMemPreset(plMember, kQxvICPNone);
  QX_MEM_OP("IQxvDSAccounts::GetICPTopMember");
  return Attr(lAccount, plMember, [](const CMemMember& m) { return m.account.icpTop; });
}

HRESULT CMemAccounts::GetSubmissionGroup(LONG lAccount, LONG* plGroup) {
  QxMemPreset(plGroup, 0);
  QX_MEM_OP("IQxvDSAccounts::GetSubmissionGroup");
  return Attr(lAccount, plGroup, [](const CMemMember& m) { return m.submissionGroup; });
}

HRESULT CMemAccounts::GetICTransactionFlag(LONG lAccount, VARIANT_BOOL* pvbFlag) {
  QxMemPreset(pvbFlag, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSAccounts::GetICTransactionFlag");
  return Attr(lAccount, pvbFlag, [](const CMemMember& m) { return QxMemBool(m.account.icTransactions); });
}

// ---- IQxvDSICPs, IQxvDSCustom ----------------------------------------------------------

HRESULT CMemICPs::GetSubmissionGroup(LONG lMember, LONG* plGroup) {
  QxMemPreset(plGroup, 0);
  QX_MEM_OP("IQxvDSICPs::GetSubmissionGroup");
  return Attr(lMember, plGroup, [](const CMemMember& m) { return m.submissionGroup; });
}

// Looks the member up and leaves the rule to the overload below. An unknown ID becomes a null
// pointer there and so gives false.
bool QxMemIsValidBelowTop(const CMemDimension& custom, LONG top, LONG member) {
  return QxMemIsValidBelowTop(custom, top, custom.Find(member));
}

// Decides whether a member may be used under a top member. Callers that already hold the member
// use this form and save the lookup.
bool QxMemIsValidBelowTop(const CMemDimension& custom, LONG top, const CMemMember* member) {
  // Comes first because the next test reads member->id. It also means that even an open top does
  // not admit a missing member.
  if (!member) return false;
  // An open top admits any existing member, and the top itself is valid, so that case does not
  // depend on whether IsDescendant counts a member as below itself.
  if (top == kMemOpen || top == member->id) return true;
  // The top must exist before the hierarchy is asked about it; an unknown top gives false and not
  // an error.
  return custom.Has(top) && custom.IsDescendant(member->id, top);
}

HRESULT CMemCustom::GetSwitchSign(LONG lMember, VARIANT_BOOL* pvbSwitchSign) {
  QxMemPreset(pvbSwitchSign, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetSwitchSign", Scope());
  // The shortcut applies only with a usable pointer. With -1 and a null pointer the call goes on
  // to Attr, so the null is not answered with S_OK here.
  if (lMember == -1 && pvbSwitchSign) return S_OK;  // no member: no switch
  return Attr(lMember, pvbSwitchSign, [](const CMemMember& m) { return QxMemBool(m.custom.switchSign); });
}

HRESULT CMemCustom::GetSwitchType(LONG lMember, VARIANT_BOOL* pvbSwitchType) {
  QxMemPreset(pvbSwitchType, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetSwitchType", Scope());
  if (lMember == -1 && pvbSwitchType) return S_OK;
  return Attr(lMember, pvbSwitchType, [](const CMemMember& m) { return QxMemBool(m.custom.switchType); });
}

HRESULT CMemCustom::GetUserDefined(LONG lMember, LONG lIndex, BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetUserDefined", Scope());
  return UserDefined(lMember, lIndex, pbstrText);
}

HRESULT CMemCustom::GetSecurityClass(LONG lMember, LONG* plClass) {
  QxMemPreset(plClass, -1);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetSecurityClass", Scope());
  // -1 has no shortcut in this getter or the ones after it; only GetSwitchSign and GetSwitchType
  // answer it with S_OK themselves.
  return Attr(lMember, plClass, [](const CMemMember& m) { return m.securityClass; });
}

HRESULT CMemCustom::GetSubmissionGroup(LONG lMember, LONG* plGroup) {
  QxMemPreset(plGroup, 0);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetSubmissionGroup", Scope());
  return Attr(lMember, plGroup, [](const CMemMember& m) { return m.submissionGroup; });
}

HRESULT CMemCustom::GetIsCalculated(LONG lMember, VARIANT_BOOL* pvbIsCalculated) {
  QxMemPreset(pvbIsCalculated, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetIsCalculated", Scope());
  return Attr(lMember, pvbIsCalculated, [](const CMemMember& m) { return QxMemBool(m.custom.isCalculated); });
}

// Maps a currency to its custom member by arithmetic instead of a search: the ID is
// kMemCustomCurrencyBase plus the currency ID, so currency 3 gives the base plus 3. The member's
// ID must keep to that scheme or it will not be found.
HRESULT CMemCustom::GetCurrencyMember(LONG lCurrency, LONG* plMember) {
  QxMemPreset(plMember, -1);
  QX_MEM_SCOPED_OP("IQxvDSCustom::GetCurrencyMember", Scope());
  if (!plMember) return E_POINTER;
  LONG id = kMemCustomCurrencyBase + lCurrency;
  // The computed ID is looked up only when the application knows the currency; otherwise the null
  // pointer leads to E_INVALIDARG.
  const CMemMember* m = m_app->Currency(lCurrency) ? Find(id) : nullptr;
  // The member has to name the same currency in return. This rejects a member that merely happens
  // to have the computed ID.
  if (!m || m->custom.currency != lCurrency) return E_INVALIDARG;
  *plMember = id;
  return S_OK;
}

HRESULT CMemCustom::IsValidForTopMember(LONG lTopMember, LONG lMember, VARIANT_BOOL* pvbValid) {
  QxMemPreset(pvbValid, VARIANT_FALSE);
  QX_MEM_SCOPED_OP("IQxvDSCustom::IsValidForTopMember", Scope());
  if (!pvbValid) return E_POINTER;
  // Unknown IDs are reported as errors here, because QxMemIsValidBelowTop would answer them with a
  // plain false. kMemOpen is let through without a lookup, as it need not be a member.
  if ((lTopMember != kMemOpen && !Find(lTopMember)) || !Find(lMember)) return E_INVALIDARG;
  *pvbValid = QxMemBool(QxMemIsValidBelowTop(Dim(), lTopMember, lMember));
  return S_OK;
}

// ---- IQxvDSCurrencies ----------------------------------------------------------------------

HRESULT CMemCurrencies::GetCurrencyLabel(LONG lCurrency, BSTR* pbstrLabel) {
  QxMemPreset(pbstrLabel, nullptr);
  QX_MEM_OP("IQxvDSCurrencies::GetCurrencyLabel");
  if (!pbstrLabel) return E_POINTER;
  // Currencies are kept by the application and not as members of a dimension, so this class uses
  // m_app->Currency where the others use Find.
  const CMemCurrency* c = m_app->Currency(lCurrency);
  if (!c) return E_INVALIDARG;
  return QxMemPutBstr(c->label, pbstrLabel);
}

// IDs and labels are filled in one loop, so equal positions describe the same currency. As in
// PutPairs, the second list is put out only if the first succeeded, and both then pass through
// QxMemBothOrNeither.
HRESULT CMemCurrencies::GetCurrencies(VARIANT* pvarIDs, VARIANT* pvarLabels) {
  QxMemPresetVariant(pvarIDs);
  QxMemPresetVariant(pvarLabels);
  QX_MEM_OP("IQxvDSCurrencies::GetCurrencies");
  if (!pvarIDs || !pvarLabels) return E_POINTER;
  std::vector<LONG> ids;
  std::vector<std::u16string> labels;
  for (const CMemCurrency& c : m_app->Currencies()) {
    ids.push_back(c.id);
    labels.push_back(c.label);
  }
  HRESULT hr = QxMemPutIds(ids, pvarIDs);
  if (SUCCEEDED(hr)) hr = QxMemPutTexts(labels, pvarLabels);
  return QxMemBothOrNeither(hr, pvarIDs, pvarLabels);
}

// As with GetItemID, the lookup result is returned with S_OK whatever it is, so callers must test
// the ID.
HRESULT CMemCurrencies::GetCurrencyID(BSTR bstrLabel, LONG* plCurrency) {
  QxMemPreset(plCurrency, -1);
  QX_MEM_OP("IQxvDSCurrencies::GetCurrencyID");
  if (!plCurrency) return E_POINTER;
  *plCurrency = m_app->CurrencyByLabel(QxMemText(bstrLabel));
  return S_OK;
}

HRESULT CMemCurrencies::GetScale(LONG lCurrency, SHORT* psScale) {
  // -1 and not 0 as for decimals, so a failed call does not look like a scale of 0.
  QxMemPreset(psScale, -1);
  QX_MEM_OP("IQxvDSCurrencies::GetScale");
  if (!psScale) return E_POINTER;
  const CMemCurrency* c = m_app->Currency(lCurrency);
  if (!c) return E_INVALIDARG;
  *psScale = c->scale;
  return S_OK;
}

// ---- Making dimension objects -----------------------------------------------------------

HRESULT QxMemMakeDimensionObject(const std::shared_ptr<CMemApplication>& app, LONG dim, IUnknown** ppUnk) {
  // Picks the class for a dimension number; the new object is given the shared application. ppUnk
  // must not be null, as the default branch writes through it unchecked. A new dimension needs a
  // case here, or it ends in E_INVALIDARG.
  switch (dim) {
    case kMemDimScenario:
      return QxMemMakeUnknown<CMemScenarios>(ppUnk, app);
    case kMemDimYear:
      return QxMemMakeUnknown<CMemYears>(ppUnk, app);
    case kMemDimPeriod:
      return QxMemMakeUnknown<CMemPeriods>(ppUnk, app);
    case kMemDimView:
      return QxMemMakeUnknown<CMemViews>(ppUnk, app);
    case kMemDimEntity:
      return QxMemMakeUnknown<CMemEntities>(ppUnk, app);
    case kMemDimValue:
      return QxMemMakeUnknown<CMemValues>(ppUnk, app);
    case kMemDimAccount:
      return QxMemMakeUnknown<CMemAccounts>(ppUnk, app);
    case kMemDimICP:
      return QxMemMakeUnknown<CMemICPs>(ppUnk, app);
    // The four custom dimensions share one class, so only here is the dimension number passed on;
    // without it the object could not tell which of the four it serves.
    case kMemDimCustom1:
    case kMemDimCustom2:
    case kMemDimCustom3:
    case kMemDimCustom4:
      return QxMemMakeUnknown<CMemCustom>(ppUnk, app, dim);
    default:
      *ppUnk = nullptr;
      // The out pointer is cleared first, so a caller that releases whatever it finds there does
      // not meet an undefined value.
      return E_INVALIDARG;
  }
}
