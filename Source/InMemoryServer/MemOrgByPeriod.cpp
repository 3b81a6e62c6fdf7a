// MemOrgByPeriod.cpp - the in-memory organisation by period.
#include "MemOrgByPeriod.h"

#include <algorithm>

#include "MemSupport.h"

// Answers questions about an entity hierarchy as it stands for one scenario, year and period. A
// query presets its result, checks the result pointer, fills a local Org through Open, then asks
// the entity tree with the Org's link filter, so nothing is kept between calls. Entity arguments
// fall into three cases: unknown to the tree gives E_INVALIDARG, known but outside this
// organisation gives S_OK with the preset result, and a member gets the real answer. Most queries
// also take -1 for the whole organisation.
bool CMemOrgByPeriod::Org::Has(LONG e) const { return std::find(members.begin(), members.end(), e) != members.end(); }

// A single entity is left to the tree's own filtered search. For -1 the members are scanned in
// their own order and kept when no holding link leads down from them, so an entity whose child
// links have all lapsed in this period counts as base. If A to B holds and A to C does not, the
// members A and B give just B.
std::vector<LONG> CMemOrgByPeriod::Org::BaseMembers(LONG e) const {
  if (e != -1) return entities->BaseMembers(e, &holds);
  std::vector<LONG> base;
  for (LONG m : members)
    if (!entities->HasChildren(m, &holds)) base.push_back(m);
  return base;
}

// Must succeed before anything else in the Org is used: entities starts as null, and a false
// return leaves holds and members unfilled. Callers therefore test it first in an || chain, which
// skips the entity checks on failure.
bool CMemOrgByPeriod::Open(LONG s, LONG y, LONG p, Org* org) const {
  org->entities = &m_app->Dim(kMemDimEntity);
  // All three must be -1 to get the unfiltered tree; a mix such as (-1, 5, 3) goes on to the
  // member lookups below.
  if (s == -1 && y == -1 && p == -1) {
    // No data unit (a rule-file check): the hierarchy of every period together.
    org->holds = [](LONG, LONG) { return true; };
    org->members.clear();
    for (const CMemMember& m : org->entities->Members()) org->members.push_back(m.id);
    return true;
  }
  // The scenario is checked for existence alone; the links and members below depend on year and
  // period.
  if (!m_app->Member(kMemDimScenario, s) || !m_app->Member(kMemDimYear, y) || !m_app->Member(kMemDimPeriod, p))
    return false;
  // The filter captures a plain pointer, which stays valid because m_app holds the application and
  // the Org lives no longer than the call that opened it.
  const CMemApplication* app = m_app.get();
  org->holds = [app, y, p](LONG parent, LONG child) { return app->LinkHolds(parent, child, y, p); };
  // Uses the same year and period as the filter, so that Has and the tree walks describe the same
  // organisation.
  org->members = m_app->OrgMembers(y, p);
  return true;
}

HRESULT CMemOrgByPeriod::GetMembers(LONG lScenario, LONG lYear, LONG lPeriod, VARIANT* pvarIDs) {
  // Presetting comes before the first return, so a failing call still leaves the preset value with
  // the caller.
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetMembers");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org)) return E_INVALIDARG;
  return QxMemPutIds(org.members, pvarIDs);
}

HRESULT CMemOrgByPeriod::GetAncestors(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, LONG, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetAncestors");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lTop)) return E_INVALIDARG;
  // Neither the whole organisation nor an entity outside it has ancestors to list, so the preset
  // result stands and the call succeeds.
  if (lTop == -1 || !org.Has(lTop)) return S_OK;
  return QxMemPutIds(org.entities->Ancestors(lTop, &org.holds), pvarIDs);
}

HRESULT CMemOrgByPeriod::GetBaseMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG,
                                        VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetBaseMembers");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lEntity)) return E_INVALIDARG;
  // This check is needed because an entity outside the organisation can still have holding links
  // below it, or be a base entity itself; walking the tree from it could return entities for a
  // period it is not part of.
  if (lEntity != -1 && !org.Has(lEntity)) return S_OK;
  return QxMemPutIds(org.BaseMembers(lEntity), pvarIDs);
}

HRESULT CMemOrgByPeriod::GetDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG,
                                        VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetDescendants");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lParent)) return E_INVALIDARG;
  // The whole organisation is its full member list, top entities included, whereas a named parent
  // yields what the tree finds below it.
  if (lParent == -1) return QxMemPutIds(org.members, pvarIDs);
  if (!org.Has(lParent)) return S_OK;
  return QxMemPutIds(org.entities->Descendants(lParent, &org.holds), pvarIDs);
}

HRESULT CMemOrgByPeriod::GetNumDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetNumDescendants");
  if (!plCount) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lEntity)) return E_INVALIDARG;
  // Follows the cases of GetDescendants so the count equals the length of that list: -1 counts the
  // members, and an entity outside the organisation keeps the preset 0.
  if (lEntity == -1)
    *plCount = static_cast<LONG>(org.members.size());
  else if (org.Has(lEntity))
    *plCount = static_cast<LONG>(org.entities->Descendants(lEntity, &org.holds).size());
  return S_OK;
}

HRESULT CMemOrgByPeriod::GetChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetChildren");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lParent)) return E_INVALIDARG;
  if (lParent != -1 && !org.Has(lParent)) return S_OK;
  // Here -1 is handed to the tree as the parent rather than answered from members, still with the
  // period's filter applied.
  return QxMemPutIds(org.entities->Children(lParent, &org.holds), pvarIDs);
}

HRESULT CMemOrgByPeriod::GetParents(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetParents");
  if (!pvarIDs) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lTop)) return E_INVALIDARG;
  // Same early success as in GetAncestors; the tree is asked for the direct parents of a member
  // only.
  if (lTop == -1 || !org.Has(lTop)) return S_OK;
  return QxMemPutIds(org.entities->Parents(lTop, &org.holds), pvarIDs);
}

HRESULT CMemOrgByPeriod::GetNumBase(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetNumBase");
  if (!plCount) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lEntity)) return E_INVALIDARG;
  // Builds the same list as GetBaseMembers and takes its size, so a change to the base rule in Org
  // reaches both.
  if (lEntity == -1 || org.Has(lEntity)) *plCount = static_cast<LONG>(org.BaseMembers(lEntity).size());
  return S_OK;
}

HRESULT CMemOrgByPeriod::GetNumChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSOrgByPeriod::GetNumChildren");
  if (!plCount) return E_POINTER;
  Org org;
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.WholeOrMember(lEntity)) return E_INVALIDARG;
  // The condition is the reverse of the early return in GetChildren, which keeps count and list in
  // step, -1 included.
  if (lEntity == -1 || org.Has(lEntity))
    *plCount = static_cast<LONG>(org.entities->Children(lEntity, &org.holds).size());
  return S_OK;
}

HRESULT CMemOrgByPeriod::HasChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity,
                                     VARIANT_BOOL* pvbHasChildren) {
  QxMemPreset(pvbHasChildren, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSOrgByPeriod::HasChildren");
  if (!pvbHasChildren) return E_POINTER;
  Org org;
  // Asks the tree directly instead of using WholeOrMember, so -1 gets no special acceptance here.
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.entities->Has(lEntity)) return E_INVALIDARG;
  *pvbHasChildren = QxMemBool(org.Has(lEntity) && org.entities->HasChildren(lEntity, &org.holds));
  return S_OK;
}

HRESULT CMemOrgByPeriod::IsChild(LONG lScenario, LONG lYear, LONG lPeriod, LONG lMember, LONG lParent,
                                 VARIANT_BOOL* pvbIsChild) {
  QxMemPreset(pvbIsChild, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSOrgByPeriod::IsChild");
  if (!pvbIsChild) return E_POINTER;
  Org org;
  // The two arguments have different rules: the member has to be an entity of the tree, while the
  // parent may also be -1.
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.entities->Has(lMember) || !org.WholeOrMember(lParent))
    return E_INVALIDARG;
  *pvbIsChild = QxMemBool(org.Has(lMember) && org.entities->IsChild(lMember, lParent, &org.holds));
  return S_OK;
}

HRESULT CMemOrgByPeriod::IsDescendant(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                                      VARIANT_BOOL* pvbIsDescendant) {
  QxMemPreset(pvbIsDescendant, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSOrgByPeriod::IsDescendant");
  if (!pvbIsDescendant) return E_POINTER;
  Org org;
  // As in IsChild, just the parent may stand for the whole; an entity known to the tree but not in
  // this period passes and is answered with false.
  if (!Open(lScenario, lYear, lPeriod, &org) || !org.entities->Has(lEntity) || !org.WholeOrMember(lParent))
    return E_INVALIDARG;
  // Parent -1: whether the entity belongs to the organisation at all.
  *pvbIsDescendant = QxMemBool(org.Has(lEntity) && org.entities->IsDescendant(lEntity, lParent, &org.holds));
  return S_OK;
}
