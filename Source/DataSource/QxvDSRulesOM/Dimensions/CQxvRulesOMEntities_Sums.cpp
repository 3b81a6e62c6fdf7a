// CQxvRulesOMEntities_Sums.cpp - QX.Entity.SumFromBase and SumFromList, and
// the workers behind them that the embedded entity sums call directly.
//
// The workers take no lock: a script method calls them under m_cs, the
// embedded-function evaluator under the rules object's lock. Each cell is
// read through the rules object's GetCell, which takes the rules object's
// lock on the same thread (both locks are re-entrant).
#include <utility>

#include "Dimensions/CQxvRulesOMEntities.h"

#include "QxScopedVariant.h"
#include "Dimensions/QxvRulesOMList.h"
#include "SafeArrays.h"

QX_SOURCE_FILE("CQxvRulesOMEntities.cpp");

namespace {

// The 32-bit IDs of a one-dimensional array VARIANT, or false when it is none.
bool ReadIds(const VARIANT& var, std::vector<LONG>* ids) {
  return var.vt != VT_EMPTY && var.vt != VT_NULL && QxvReadListIDs(var, ids);
}

// Adds the cell of each entity: the POV text unchanged, ".E#" and the entity's
// label, read through the rules object's GetCell. A failing label or read is
// passed on. skipParents leaves out the entities that have children.
void AddCellsOfEntities(IQxvDSTreeInfo* pTree, IQxvDSRulesOM* pRulesOM, const CWideString& strPOV,
                        const std::vector<LONG>& ids, bool skipParents, DOUBLE* pdSum) {
  CWideString pov;
  for (LONG id : ids) {
    HRESULT hr = S_OK;
    if (skipParents) {
      VARIANT_BOOL hasChildren = VARIANT_FALSE;
      if (FAILED(hr = pTree->HasChildren(id, &hasChildren))) QX_PASS_ON(hr);
      if (hasChildren != VARIANT_FALSE) continue;
    }
    CQxScopedBSTR label;
    if (FAILED(hr = pTree->GetItemLabel(id, label.Put()))) QX_PASS_ON(hr);
    pov = strPOV;
    pov += u".E#";
    pov += label.Get();
    CQxScopedBSTR bstrPOV(pov);
    if (!bstrPOV.Get()) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    DOUBLE value = 0.0;
    if (FAILED(hr = pRulesOM->GetCell(bstrPOV.Get(), &value))) QX_PASS_ON(hr);
    *pdSum += value;
  }
}

// The shape of the three workers: the guards, the ladder, the sum 0.0 after a failure.
template <class Body>
HRESULT RunSum(CQxvRulesOMEntities& self, const QxCatchLadder& ladder, DOUBLE* pdSum, Body&& body) noexcept {
  if (!pdSum) return E_POINTER;
  *pdSum = 0.0;
  if (!self.m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(self.m_pIUnkErrorHandler, ladder, std::forward<Body>(body));
  if (FAILED(hr)) *pdSum = 0.0;
  return hr;
}

}  // namespace

HRESULT CQxvRulesOMEntities::GetSumFromBase(const CWideString& strPOV, const CWideString& strEntity, DOUBLE* pdSum) {
  return RunSum(*this, QX_CATCH_LADDER(), pdSum, [&](HRESULT&) {
    LONG entity = m_lCurrentMemberID;
    if (!strEntity.IsEmpty()) {
      HRESULT hr = QxvTreeItemID(m_pEntitiesTree.Get(), strEntity, &entity);
      if (FAILED(hr)) entity = kQxvNoMember;
    }
    if (entity == kQxvNoMember || strEntity.CompareNoCase(u"ALL") == 0) QX_RAISE(QXV_E_BAD_ENTITY, strEntity.c_str());

    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    HRESULT hr = m_pEntitiesTree->HasChildren(entity, &hasChildren);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (hasChildren == VARIANT_FALSE) return;

    QxScopedVariant base;
    if (FAILED(hr = m_pEntitiesTree->GetBaseMembers(entity, 0, base.Put()))) QX_PASS_ON(hr);
    std::vector<LONG> ids;
    if (!ReadIds(*base.Put(), &ids)) QX_RAISE(QXV_E_UNEXPECTED, u"");
    AddCellsOfEntities(m_pEntitiesTree.Get(), m_pRulesOM, strPOV, ids, false, pdSum);
  });
}

HRESULT CQxvRulesOMEntities::GetSumFromList(const CWideString& strPOV, const CWideString& strList, DOUBLE* pdSum) {
  return RunSum(*this, QX_CATCH_LADDER(), pdSum, [&](HRESULT&) {
    // The list of the current scenario, year, period and member; its parents are not used.
    QxvListWork list;
    QxvListTop pov;
    pov.scenario = m_lScenario;
    pov.year = m_lYear;
    pov.period = m_lPeriod;
    pov.entity = m_lCurrentMemberID;
    QxvListFromService(m_pIUnkMemberList, kQxvEntityDimension, strList, true, pov, list, kQxSourceFile);
    if (HRESULT hr = SumCellsOfBaseIDs(strPOV, &list.ids, pdSum); FAILED(hr)) QX_PASS_ON(hr);
  });
}

HRESULT CQxvRulesOMEntities::SumCellsOfBaseIDs(const CWideString& strPOV, VARIANT* pvarIDs, DOUBLE* pdSum) {
  return RunSum(*this, QX_CATCH_LADDER(), pdSum, [&](HRESULT&) {
    if (!pvarIDs || pvarIDs->vt == VT_EMPTY || pvarIDs->vt == VT_NULL) return;
    std::vector<LONG> ids;
    if (!ReadIds(*pvarIDs, &ids)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    AddCellsOfEntities(m_pEntitiesTree.Get(), m_pRulesOM, strPOV, ids, true, pdSum);
  });
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMEntities::SumFromBase(BSTR bstrPOV, BSTR bstrEntity, DOUBLE* pdSum) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pdSum, DOUBLE{0.0}, [&](HRESULT&) {
    if (FAILED(GetSumFromBase(CWideString(bstrPOV), CWideString(bstrEntity), pdSum)))
      QX_RAISE(QXV_E_SUMFROMBASE, u"");
  });
}

HRESULT CQxvRulesOMEntities::SumFromList(BSTR bstrPOV, BSTR bstrEntityList, DOUBLE* pdSum) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pdSum, DOUBLE{0.0}, [&](HRESULT&) {
    if (FAILED(GetSumFromList(CWideString(bstrPOV), CWideString(bstrEntityList), pdSum)))
      QX_RAISE(QXV_E_SUMFROMLIST, u"");
  });
}
