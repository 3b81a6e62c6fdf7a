// CQxvDSRulesOM_MemberListScript.cpp - the member-list script: the host's
// five methods of IQxvDSRulesOMInit and the script's properties and methods
// of IQxvDSRulesOM that declare a dimension's lists and fill them.
//
// The host sets a dimension, lets the script name its lists, reads the names,
// then for each list sets its number and dynamic POV, lets the script add
// members and reads them back. The state (m_lMemberListDimID ...
// m_memberListParentIDs) lives as long as the rules object, outside the data
// unit, and is touched only here, under m_csObject. Every failure is reported
// to m_pIUnkErrorHandler where it arises; a script method that calls one of
// the internal routines reports the routine's failure a second time.
#include "RulesObject/CQxvDSRulesOM.h"

#include "Dimensions/QxvRulesOMList.h"

QX_SOURCE_FILE("CQxvDSMemberListScript.cpp");

namespace {

HRESULT AddMemberIDToList(CQxvDSRulesOM& self, LONG lMemberID);
HRESULT AddEntityIDToList(CQxvDSRulesOM& self, LONG lParentID, LONG lEntityID);
void ResetMemberListPOV(CQxvDSRulesOM& self);

// ORDER: dimension IDs 0 to 11, as the host numbers them.
constexpr const OLECHAR* kDimensionNames[kQxvNumDimensions] = {
    u"Scenario", u"Year", u"Period", u"View", u"Entity", u"Value",
    u"Account",  u"ICP",  u"Custom1", u"Custom2", u"Custom3", u"Custom4"};

IQxvDSTreeInfo* TreeOf(CQxvDSRulesOM& rules, LONG dim) {
  IQxvDSTreeInfo* const trees[kQxvNumDimensions] = {
      rules.m_pScenariosTree.Get(), rules.m_pYearsTree.Get(),    rules.m_pPeriodsTree.Get(),   rules.m_pViewsTree.Get(),
      rules.m_pEntitiesTree.Get(),  rules.m_pValuesTree.Get(),   rules.m_pAccountsTree.Get(),  rules.m_pICPsTree.Get(),
      rules.m_pCustomTree[0].Get(), rules.m_pCustomTree[1].Get(), rules.m_pCustomTree[2].Get(), rules.m_pCustomTree[3].Get()};
  return dim >= 0 && dim < kQxvNumDimensions ? trees[dim] : nullptr;
}

// One member of the dynamic POV: its ID and label, or -1 and an empty label
// for an ID below 0 or one that has no label. A lookup that fails is no error.
void SetPOVMember(IQxvDSTreeInfo* pTree, LONG lID, LONG& id, CWideString& label) {
  id = kQxvNoMember;
  label.Empty();
  if (lID < 0 || !pTree) return;
  // Freed on every way out, also when the copy of the label cannot be made.
  CQxScopedBSTR text;
  const HRESULT hr = pTree->GetItemLabel(lID, text.Put());
  if (SUCCEEDED(hr) && text.Get()) {
    id = lID;
    label = CWideString(text.Get(), SysStringLen(text.Get()));
  } else if (FAILED(hr)) {
    DiscardErrorInfo();
  }
}

// Appends one 32-bit value to a list vector: grow by one, then write. A
// write that fails leaves the used count as it was, so a failed add puts no
// empty member into the list.
void Append(CQxSafeArray& vector, LONG value) {
  LONG used = 0;
  if (!vector.GetUsed(&used) || !vector.SetAtI4(vector.GetLBound() + used, value, TRUE))
    QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
}

// Copies a list vector out (cut to what was added) into a cleared VARIANT.
void CopyOut(CQxSafeArray& vector, VARIANT* out, LONG whereLine = __builtin_LINE()) {
  VARIANT lent;
  VariantInit(&lent);
  if (!vector.ToVariant(&lent)) throw CQMRException(QXV_E_SAFEARRAY_ACCESS, whereLine, 1, 1, kQxSourceFile, u"", u"");
  QxPassOnFailure(VariantCopy(out, &lent), kQxSourceFile, whereLine);
}

// The 32-bit IDs of a script's array: a one-dimensional VT_I4 array, or one
// of VARIANTs holding whole numbers, either directly or by reference (as a
// script passes an array variable). Any other shape answers false.
bool ScriptArrayIDs(const VARIANT& var, std::vector<LONG>* ids) {
  const VARIANT* v = &var;
  if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (!v || !(v->vt & VT_ARRAY)) return false;
  SAFEARRAY* psa = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
  const VARTYPE element = v->vt & VT_TYPEMASK;
  LONG lower = 0, upper = -1;
  if (!psa || SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetLBound(psa, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(psa, 1, &upper)) || (element != VT_I4 && element != VT_VARIANT))
    return false;
  for (LONG i = lower; i <= upper; ++i) {
    if (element == VT_I4) {
      LONG id = 0;
      if (FAILED(SafeArrayGetElement(psa, &i, &id))) return false;
      ids->push_back(id);
      continue;
    }
    VARIANT item;
    VariantInit(&item);
    if (FAILED(SafeArrayGetElement(psa, &i, &item))) return false;
    const VARTYPE vt = item.vt;
    const LONG id = vt == VT_I4 ? item.lVal : vt == VT_I2 ? item.iVal : vt == VT_UI1 ? item.bVal : 0;
    VariantClear(&item);
    if (vt != VT_I4 && vt != VT_I2 && vt != VT_UI1) return false;
    ids->push_back(id);
  }
  return true;
}

}  // namespace

// ---- host side: IQxvDSRulesOMInit ---------------------------------------------------

HRESULT CQxvDSRulesOM::SetDimensionID(LONG lDimID) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (lDimID < 0 || lDimID >= kQxvNumDimensions) QX_RAISE(QXV_E_UNEXPECTED, u"");
    m_lMemberListDimID = lDimID;
    m_strMemberListDimension = kDimensionNames[lDimID];
  });
  if (FAILED(hr)) {
    m_lMemberListDimID = -1;
    m_strMemberListDimension.Empty();
  }
  return hr;
}

namespace {

// No list and no point of view: the state before the host names a list.
void ResetMemberListPOV(CQxvDSRulesOM& self) {
  self.m_lMemberListID = -1;
  for (LONG* id :
       {&self.m_lMemberListScenario, &self.m_lMemberListYear, &self.m_lMemberListPeriod, &self.m_lMemberListEntity})
    *id = -1;
  for (CWideString* label : {&self.m_strMemberListScenario, &self.m_strMemberListYear, &self.m_strMemberListPeriod,
                             &self.m_strMemberListEntity})
    label->Empty();
}

}  // namespace

HRESULT CQxvDSRulesOM::SetMemberListIDAndDynamicPOV(LONG lMemberListID, LONG lScenario, LONG lYear, LONG lPeriod,
                                                    LONG lEntity) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_lMemberListID = lMemberListID;
    SetPOVMember(m_pScenariosTree.Get(), lScenario, m_lMemberListScenario, m_strMemberListScenario);
    SetPOVMember(m_pYearsTree.Get(), lYear, m_lMemberListYear, m_strMemberListYear);
    SetPOVMember(m_pPeriodsTree.Get(), lPeriod, m_lMemberListPeriod, m_strMemberListPeriod);
    SetPOVMember(m_pEntitiesTree.Get(), lEntity, m_lMemberListEntity, m_strMemberListEntity);
  });
  if (FAILED(hr)) ResetMemberListPOV(*this);
  return hr;
}

HRESULT CQxvDSRulesOM::GetMemberLists(VARIANT* pvarabstrListNames) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvarabstrListNames) return E_POINTER;
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxVariantReset(pvarabstrListNames);
    VARIANT lent;  // the names' own array, lent: copied, never cleared
    VariantInit(&lent);
    m_memberListNames.ToVariant(&lent);
    if (HRESULT copyHr = VariantCopy(pvarabstrListNames, &lent); FAILED(copyHr)) QX_PASS_ON(copyHr);
  });
  if (FAILED(hr)) QxVariantReset(pvarabstrListNames);
  return hr;
}

HRESULT CQxvDSRulesOM::GetMembersInList(VARIANT* pvaralMemberIDs, VARIANT* pvaralParentIDs) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvaralMemberIDs || !pvaralParentIDs) return E_POINTER;
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxVariantReset(pvaralMemberIDs);
    QxVariantReset(pvaralParentIDs);
    CopyOut(m_memberListIDs, pvaralMemberIDs);
    if (m_lMemberListDimID == kQxvEntityDimension) CopyOut(m_memberListParentIDs, pvaralParentIDs);
  });
  if (FAILED(hr)) {
    QxVariantReset(pvaralMemberIDs);
    QxVariantReset(pvaralParentIDs);
  }
  return hr;
}

HRESULT CQxvDSRulesOM::ClearMemberListVariables() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_lMemberListDimID = -1;
    m_strMemberListDimension.Empty();
    ResetMemberListPOV(*this);
    m_memberListNames.Destroy();
    // Emptied, they stay vectors of 32-bit integers.
    if (!m_memberListIDs.Create(VT_I4, 0, 0) || !m_memberListParentIDs.Create(VT_I4, 0, 0))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  });
}

// ---- script side: the properties ----------------------------------------------------

namespace {

// A property: the initialised test, then the out-pointer (E_INVALIDARG).
template <class T, class Get>
HRESULT ReadProperty(CQxvDSRulesOM& rules, const QxCatchLadder& ladder, T* out, Get&& get) noexcept {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  if (!out) return E_INVALIDARG;
  return QxRunMethod(rules.m_pIUnkErrorHandler, ladder, [&](HRESULT&) { *out = get(); });
}

// A text property: a new copy of the label for the caller; null after a failure.
HRESULT ReadText(CQxvDSRulesOM& rules, const QxCatchLadder& ladder, BSTR* out, const CWideString& text) noexcept {
  QxCriticalSectionLock lock(rules.m_csObject);  // re-entrant: ReadProperty takes it again
  if (out && rules.m_bInitialized) *out = nullptr;
  const HRESULT hr = ReadProperty(rules, ladder, out, [&] {
    BSTR copy = text.AllocSysString();
    if (!copy) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    return copy;
  });
  if (FAILED(hr) && out && rules.m_bInitialized) QxvResetOut(out, BSTR{});
  return hr;
}

}  // namespace

HRESULT CQxvDSRulesOM::get_Dimension(BSTR* pbstrDimension) {
  return ReadText(*this, QX_CATCH_LADDER(), pbstrDimension, m_strMemberListDimension);
}
HRESULT CQxvDSRulesOM::get_DimensionID(LONG* plDimensionID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plDimensionID, [&] { return m_lMemberListDimID; });
}
HRESULT CQxvDSRulesOM::get_MemberListID(LONG* plMemberListID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plMemberListID, [&] { return m_lMemberListID; });
}
HRESULT CQxvDSRulesOM::get_MemberListScenario(BSTR* pbstrMemberListScenario) {
  return ReadText(*this, QX_CATCH_LADDER(), pbstrMemberListScenario, m_strMemberListScenario);
}
HRESULT CQxvDSRulesOM::get_MemberListScenarioID(LONG* plMemberListScenarioID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plMemberListScenarioID, [&] { return m_lMemberListScenario; });
}
HRESULT CQxvDSRulesOM::get_MemberListYear(BSTR* pbstrMemberListYear) {
  return ReadText(*this, QX_CATCH_LADDER(), pbstrMemberListYear, m_strMemberListYear);
}
HRESULT CQxvDSRulesOM::get_MemberListYearID(LONG* plMemberListYearID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plMemberListYearID, [&] { return m_lMemberListYear; });
}
HRESULT CQxvDSRulesOM::get_MemberListPeriod(BSTR* pbstrMemberListPeriod) {
  return ReadText(*this, QX_CATCH_LADDER(), pbstrMemberListPeriod, m_strMemberListPeriod);
}
HRESULT CQxvDSRulesOM::get_MemberListPeriodID(LONG* plMemberListPeriodID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plMemberListPeriodID, [&] { return m_lMemberListPeriod; });
}
HRESULT CQxvDSRulesOM::get_MemberListEntity(BSTR* pbstrMemberListEntity) {
  return ReadText(*this, QX_CATCH_LADDER(), pbstrMemberListEntity, m_strMemberListEntity);
}
HRESULT CQxvDSRulesOM::get_MemberListEntityID(LONG* plMemberListEntityID) {
  return ReadProperty(*this, QX_CATCH_LADDER(), plMemberListEntityID, [&] { return m_lMemberListEntity; });
}

// ---- internal routines ----------------------------------------------------------------

HRESULT QxUnpackMemberLists(VARIANT varNames, VARIANT* pvarOut) {
  if (!pvarOut) return E_POINTER;
  VariantInit(pvarOut);
  // The form of a script's array variable: a VARIANT by reference holding, by
  // reference, a one-dimensional array of VARIANTs from 0 or 1.
  const VARIANT* inner = varNames.vt == (VT_BYREF | VT_VARIANT) ? varNames.pvarVal : nullptr;
  SAFEARRAY* psa =
      inner && inner->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && inner->pparray ? *inner->pparray : nullptr;
  LONG lower = 0, upper = 0;
  if (!psa || SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetLBound(psa, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(psa, 1, &upper)) || (lower != 0 && lower != 1))
    return E_FAIL;
  // List k is element k. An array without element 1 (Array(), upper bound -1) declares no lists.
  if (upper < 1) return S_OK;
  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, static_cast<ULONG>(upper));
  if (!names) return E_FAIL;
  pvarOut->vt = VT_ARRAY | VT_BSTR;
  pvarOut->parray = names;
  for (LONG k = 1; k <= upper; ++k) {
    VARIANT element;
    VariantInit(&element);
    HRESULT hr = SafeArrayGetElement(psa, &k, &element);
    BSTR text = nullptr;
    if (SUCCEEDED(hr) && element.vt == VT_BSTR)
      text = SysAllocStringLen(element.bstrVal, SysStringLen(element.bstrVal));
    else if (SUCCEEDED(hr) && element.vt == VT_EMPTY)
      text = SysAllocString(u"");  // an empty name, which SetMemberLists refuses
    if (text) hr = SafeArrayPutElement(names, &k, text);
    const bool ok = SUCCEEDED(hr) && text;
    SysFreeString(text);
    VariantClear(&element);
    if (!ok) {
      QxVariantReset(pvarOut);
      return E_FAIL;
    }
  }
  return S_OK;
}

namespace {

// Run under m_csObject; each reports its own failure (to m_pIUnkErrorHandler)
// and returns its HRESULT. Appends a member ID as given to the list being
// filled; 0x80042800 while the dimension is Entity.
HRESULT AddMemberIDToList(CQxvDSRulesOM& self, LONG lMemberID) {
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    // Entities travel with their parents: AddEntityIDToList.
    if (self.m_lMemberListDimID == kQxvEntityDimension) QX_RAISE(QXV_E_UNEXPECTED, u"");
    Append(self.m_memberListIDs, lMemberID);
  });
}

// Appends an entity with its parent (-1 or 0: none, unchecked); 0x80042800
// unless the dimension is Entity, for an entity below 0 and for a parent
// above 0 that the metadata does not know as the entity's parent.
HRESULT AddEntityIDToList(CQxvDSRulesOM& self, LONG lParentID, LONG lEntityID) {
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (self.m_lMemberListDimID != kQxvEntityDimension || lEntityID < 0) QX_RAISE(QXV_E_UNEXPECTED, u"");
    if (lParentID > 0) {
      VARIANT_BOOL isParent = VARIANT_FALSE;
      if (HRESULT hr = self.m_pEntities->IsParentOf(lParentID, lEntityID, &isParent); FAILED(hr)) QX_PASS_ON(hr);
      if (isParent == VARIANT_FALSE) QX_RAISE(QXV_E_UNEXPECTED, u"");
    }
    LONG used = 0;
    if (!self.m_memberListIDs.GetUsed(&used)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    Append(self.m_memberListIDs, lEntityID);
    try {
      Append(self.m_memberListParentIDs, lParentID);
    } catch (...) {
      // The two vectors stay in step: the entity goes again (a cut that
      // fails releases the list, reported).
      self.m_memberListIDs.SetSize(used);
      throw;
    }
  });
}

}  // namespace

// ---- script side: the methods ---------------------------------------------------------

namespace {

// A script method: the initialised test, then the body under the ladder.
template <class Body>
HRESULT RunScript(CQxvDSRulesOM& rules, const QxCatchLadder& ladder, Body&& body) noexcept {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(rules.m_pIUnkErrorHandler, ladder, std::forward<Body>(body));
}

// An internal routine's failure, already reported there, raised again.
void Again(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// An entity label's ID in the entity tree: -1 when the dimension does not have it.
LONG EntityID(IQxvDSTreeInfo* pTree, const CWideString& label) {
  LONG id = kQxvNoMember;
  Again(QxvTreeItemID(pTree, label, &id));
  return id;
}

}  // namespace

HRESULT CQxvDSRulesOM::SetMemberLists(VARIANT varabstrListNames) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_memberListNames.Destroy();
    if (varabstrListNames.vt == VT_EMPTY) return;  // the dimension has no lists
    VARIANT names;
    Again(QxUnpackMemberLists(varabstrListNames, &names));
    if (names.vt == VT_EMPTY) return;  // an array without names
    if (!m_memberListNames.Attach(names)) {
      VariantClear(&names);
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    }
    // The names own the array now.
    LONG lower = 0, count = 0;
    CWideString name;
    bool ok = m_memberListNames.GetLBound(&lower) && m_memberListNames.GetCount(&count);
    for (LONG k = lower; ok && k < lower + count; ++k) {
      ok = m_memberListNames.GetAt(k, name) != FALSE;
      if (ok && name.IsEmpty()) {
        m_memberListNames.Destroy();
        QX_RAISE(QXV_E_UNKNOWN_MEMBERLIST, u"");
      }
    }
    if (!ok) {
      m_memberListNames.Destroy();
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    }
  });
}

HRESULT CQxvDSRulesOM::AddMemberToList(BSTR bstrLabel) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG id = kQxvNoMember;
    if (IQxvDSTreeInfo* tree = TreeOf(*this, m_lMemberListDimID))
      if (HRESULT hr = tree->GetItemID(bstrLabel, &id); FAILED(hr)) QX_PASS_ON(hr);
    // A label the dimension does not have, or no dimension set.
    if (id < 0) QX_RAISE(QXV_E_UNEXPECTED, u"");
    Again(AddMemberIDToList(*this, id));
  });
}

HRESULT CQxvDSRulesOM::AddMemberToListUsingIDs(LONG lMemberID) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) { Again(AddMemberIDToList(*this, lMemberID)); });
}

HRESULT CQxvDSRulesOM::AddMembersToListUsingIDs(VARIANT varalMemberIDs) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (m_lMemberListDimID == kQxvEntityDimension) QX_RAISE(QXV_E_UNEXPECTED, u"");
    std::vector<LONG> ids;
    if (!ScriptArrayIDs(varalMemberIDs, &ids)) QX_RAISE(E_INVALIDARG, u"");
    for (LONG id : ids) Again(AddMemberIDToList(*this, id));
  });
}

HRESULT CQxvDSRulesOM::AddEntityToList(BSTR bstrParent, BSTR bstrEntity) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (m_lMemberListDimID != kQxvEntityDimension) QX_RAISE(QXV_E_UNEXPECTED, u"");
    CWideString parent(bstrParent), entity(bstrEntity);
    // "Parent.Entity": a parent given on its own wins over the one before the dot.
    const CWideString::size_type dot = entity.Find(u'.');
    if (dot != CWideString::npos) {
      if (parent.IsEmpty()) parent = entity.Left(dot);
      entity = entity.Mid(dot + 1);
    }
    // A parent the dimension does not have counts as none.
    const LONG parentID = parent.IsEmpty() ? kQxvNoMember : EntityID(m_pEntitiesTree.Get(), parent);
    if (entity.IsEmpty()) return;
    Again(AddEntityIDToList(*this, parentID, EntityID(m_pEntitiesTree.Get(), entity)));
  });
}

HRESULT CQxvDSRulesOM::AddEntityToListUsingIDs(LONG lParentID, LONG lEntityID) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) { Again(AddEntityIDToList(*this, lParentID, lEntityID)); });
}

HRESULT CQxvDSRulesOM::AddEntitiesToListUsingIDs(VARIANT varalEntityIDs, VARIANT varalParentIDs) {
  return RunScript(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (m_lMemberListDimID != kQxvEntityDimension) QX_RAISE(QXV_E_UNEXPECTED, u"");
    std::vector<LONG> entities, parents;
    if (!ScriptArrayIDs(varalEntityIDs, &entities) || !ScriptArrayIDs(varalParentIDs, &parents) ||
        entities.size() != parents.size())
      QX_RAISE(E_INVALIDARG, u"");
    for (size_t i = 0; i < entities.size(); ++i) Again(AddEntityIDToList(*this, parents[i], entities[i]));
  });
}
