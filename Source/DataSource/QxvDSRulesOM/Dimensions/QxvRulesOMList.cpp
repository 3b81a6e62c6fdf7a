// QxvRulesOMList.cpp - the pieces of the six List methods: keyword choice,
// POV resolution, the member-list service, labels and the result.
//
// Every report names the calling class's file, which the caller passes.
#include "Dimensions/QxvRulesOMList.h"

#include <iterator>

#include "QxMemberListKeywords.h"

namespace {

// Supplies the steps from which a List method builds its array of member labels.
// QxvChooseListSource maps the requested name to a source; QxvTreeListSource or QxvListFromService
// then puts member IDs into the shared QxvListWork, QxvAddTreeLabels turns IDs into labels there,
// and QxvPutListLabels hands the labels over as the result. QxvListPOVIDs resolves a point-of-view
// text to its 13 IDs. Failures leave as a thrown CQMRException carrying the caller's file and
// line, so callers need a handler around these steps.
struct KeywordName {
  const OLECHAR* name;
  QxvListSource source;
};

// ORDER: the order in which List tests the keywords; the first match wins.
constexpr KeywordName kKeywords[] = {
    {kQxMemberListKeywords[0], QxvListSource::Base},
    {kQxMemberListKeywords[1], QxvListSource::Children},
    {kQxMemberListKeywords[2], QxvListSource::Descendants},
    {kQxMemberListKeywords[3], QxvListSource::Descendants},
    {kQxMemberListKeywords[4], QxvListSource::Parents},
    {kQxMemberListKeywords[5], QxvListSource::Ancestors},
    {kQxMemberListKeywords[6], QxvListSource::System},
    {kQxMemberListKeywords[7], QxvListSource::ConsolMethods},
    {kQxMemberListKeywords[8], QxvListSource::Currencies},
    {kQxMemberListKeywords[9], QxvListSource::AdjustmentEntities},
    {kQxMemberListKeywords[10], QxvListSource::ParentAdjustmentEntities},
    {kQxMemberListKeywords[11], QxvListSource::ProcessManagement},
};
// Catches a keyword added to one table but not the other. It compares the counts alone, so the
// order of the entries must be kept by hand.
static_assert(std::size(kKeywords) == std::size(kQxMemberListKeywords));

// Does not return, so code after a failed check can rely on the condition it tested.
[[noreturn]] void Raise(HRESULT hr, LONG flags, const OLECHAR* file, LONG line, const OLECHAR* param = u"") {
  throw CQMRException(hr, line, flags, flags, file, u"", param);
}

bool KeptOut(QxvSystemFilter filter, LONG id) {
  switch (filter) {
    case QxvSystemFilter::None:
      return false;
    case QxvSystemFilter::Accounts:
      return QxvIsSystemAccount(id);
    case QxvSystemFilter::Custom:
      return QxvIsCurrencyMember(id) || QxvIsMethodMember(id);
  }
  // Reached only by a value that is none of the enumerators; nothing is filtered then.
  return false;
}

}  // namespace

// A keyword that is not in known is passed over and ends as MemberList, so its text is then
// treated as the name of a member list. An empty name means all members and skips the keywords.
QxvListSource QxvChooseListSource(const CWideString& name, QxvListKeywords known) {
  if (name.IsEmpty()) return QxvListSource::All;
  for (const KeywordName& k : kKeywords)
    if ((known & QxvKeyword(k.source)) && name.CompareNoCase(k.name) == 0) return k.source;
  return QxvListSource::MemberList;
}

void QxvListCheck(HRESULT hr, const OLECHAR* file, LONG whereLine) {
  if (FAILED(hr)) Raise(hr, 0, file, whereLine);
}

// The reference to an array of exactly 13 makes the compiler refuse a shorter one, which the call
// below would overrun. The contents of out are not to be used after a throw.
void QxvListPOVIDs(IQxvDSRulesOMInit* pRulesOMInit, const CWideString& text, BOOL bInitLHSDims, LONG (&out)[13],
                   const OLECHAR* file, LONG whereLine) {
  CQxScopedBSTR pov(text);
  if (!pov.Get()) Raise(QXV_E_OUTOFMEMORY, 1, file, whereLine);
  HRESULT hr = pRulesOMInit->GetIDsFromPOVString2(pov.Get(), bInitLHSDims, &out[0], &out[1], &out[2], &out[3],
                                                  &out[4], &out[5], &out[6], &out[7], &out[8], &out[9], &out[10],
                                                  &out[11], &out[12]);
  QxvListCheck(hr, file, whereLine);
}

// True means the source is one the tree can answer, even if ask is false and the tree was not
// called. False leaves the source to the caller.
bool QxvTreeListSource(IQxvDSTreeInfo* pTree, QxvListSource source, LONG top, bool ask, QxvListWork& work,
                       const OLECHAR* file, LONG whereLine) {
  HRESULT hr = S_OK;
  switch (source) {
    case QxvListSource::All:
      if (ask) hr = pTree->GetAllItems(&work.ids);
      break;
    case QxvListSource::Base:
      if (ask) hr = pTree->GetBaseMembers(top, -1, &work.ids);
      break;
    case QxvListSource::Children:
      if (ask) hr = pTree->GetChildren(top, &work.ids);
      break;
    case QxvListSource::Descendants:
      if (ask) hr = pTree->GetDescendants(top, -1, &work.ids);
      break;
    case QxvListSource::Parents:
      // A negative top has no parents to ask for: work.ids stays as it was and the source still
      // counts as handled. The same holds for ancestors.
      if (ask && top >= 0) hr = pTree->GetParents(top, &work.ids);
      break;
    case QxvListSource::Ancestors:
      if (ask && top >= 0) hr = pTree->GetAncestors(top, -1, &work.ids);
      break;
    default:
      return false;
  }
  QxvListCheck(hr, file, whereLine);
  return true;
}

void QxvListFromService(IUnknown* pIUnkMemberList, LONG lDimensionID, const CWideString& name, bool enumerate,
                        const QxvListTop& pov, QxvListWork& work, const OLECHAR* file, LONG whereLine) {
  // The member-list object is the host's; its service is asked for at each use.
  HRESULT hr = pIUnkMemberList ? pIUnkMemberList->QueryInterface(IID_IQxvDSRulesOMEvents, work.lists.PutVoid())
                               : S_OK;
  // A null member-list object gets past this check with S_OK and is caught by the next one, since
  // work.lists is then still empty.
  if (FAILED(hr)) Raise(hr, 1, file, whereLine);
  if (!work.lists) Raise(QXV_E_NOINTERFACE, 1, file, whereLine, u"IQxvDSRulesOMEvents");

  CQxScopedBSTR bstrName(name);
  if (!bstrName.Get()) Raise(QXV_E_OUTOFMEMORY, 1, file, whereLine);
  LONG listID = -1;
  hr = work.lists->GetMemberListIDFromName(lDimensionID, bstrName.Get(), &listID);
  // The service can refuse in two ways, by a failing HRESULT or by success with the ID still -1.
  if (FAILED(hr) || listID == -1) {
    // Every refusal is an unknown list; one for want of memory is noted, so
    // that the rule-file check can still tell it from a misspelt name.
    if (QxIsLackOfResources(hr)) ++QxCaughtLacksOfMemory();
    Raise(QXV_E_UNKNOWN_MEMBERLIST, 1, file, whereLine, name.c_str());
  }
  // With enumerate false the call only proves that the list exists; work.ids and work.parents are
  // not filled.
  if (!enumerate) return;
  hr = work.lists->EnumMembersInList(lDimensionID, listID, pov.scenario, pov.year, pov.period, pov.entity,
                                     &work.ids, &work.parents);
  QxvListCheck(hr, file, whereLine);
}

// Appends to *ids without clearing it. An empty or null VARIANT is a valid list with no members;
// anything else must be an array of exactly VT_I4, or the answer is false. After false, *ids may
// hold a partial list.
bool QxvReadListIDs(const VARIANT& var, std::vector<LONG>* ids) {
  if (var.vt == VT_EMPTY || var.vt == VT_NULL) return true;
  CQxSafeArray array;
  LONG lower = 0, upper = 0, count = 0;
  if (!array.Attach(var, lower, upper, count)) return false;
  bool ok = array.GetType() == (VT_ARRAY | VT_I4);
  // SAFEARRAY bounds are inclusive, and the lower one need not be 0. An array with bounds 0 and -1
  // runs no round and is a valid empty list.
  for (LONG i = lower; ok && i <= upper; ++i) {
    LONG id = -1;
    ok = array.GetAtI4(i, &id) != FALSE;
    ids->push_back(id);
  }
  // Needed on the failure path too, which is why the loop ends through ok instead of returning.
  array.Detach();  // the VARIANT keeps its array
  return ok;
}

// Adds to the labels already in work, so several ID lists can be joined by repeated calls, in call
// order and with duplicates kept.
void QxvAddTreeLabels(IQxvDSTreeInfo* pTree, const VARIANT& ids, QxvSystemFilter filter, QxvListWork& work,
                      const OLECHAR* file, LONG whereLine) {
  std::vector<LONG> list;
  if (!QxvReadListIDs(ids, &list)) Raise(QXV_E_SAFEARRAY_ACCESS, 1, file, whereLine);
  for (LONG id : list) {
    // Negative IDs name no item to label and are dropped silently, as are those the filter keeps
    // out; the result can be shorter than ids.
    if (id < 0 || KeptOut(filter, id)) continue;
    CQxScopedBSTR label;
    HRESULT hr = pTree->GetItemLabel(id, label.Put());
    if (FAILED(hr)) Raise(hr, 0, file, whereLine);
    work.labels.emplace_back(label.Get());
  }
}

void QxvPutListLabels(const QxvListWork& work, VARIANT* pResult, const OLECHAR* file, LONG whereLine) {
  // Without labels *pResult is not written, so the caller must have given it the value that stands
  // for an empty list.
  if (work.labels.empty()) return;
  if (!QxStringArrayToVariant(pResult, work.labels)) Raise(QXV_E_SAFEARRAY_CREATE, 1, file, whereLine);
}
