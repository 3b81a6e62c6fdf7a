// MemCubes.cpp - the in-memory currency and node cubes and the temporary cube cache.
#include "MemData.h"
#include "MemSupport.h"

namespace {

// One cell into a cube's outputs: no data as status 0x02 and the all-ones double.
void ReadInto(const CMemApplication& app, const CMemCellKey& key, DOUBLE* pdValue, BYTE* pbStatus) {
  CMemCell cell;
  // A missing cell is an answer, not an error. For a found cell just the 0x10 bit of the stored
  // status counts: 0x13 is reported as 0x80 and 0x03 as 0x00.
  if (!app.GetCell(key, &cell)) {
    *pdValue = QxNoData();
    *pbStatus = 0x02;
    return;
  }
  *pdValue = cell.value;
  *pbStatus = (cell.status & 0x10) ? 0x80 : 0x00;  // 0x80: not real data
}

}  // namespace

// ---- Currency cube ------------------------------------------------------------

bool CMemCurrencyCube::HoldsValue(LONG v) const {
  // Currency values come in runs of three, and integer division by 3 names the run: a cube made
  // for 16 holds 15, 16 and 17, as each gives 5. The lower bound keeps out members before the
  // first currency group. A cube made for kMemValueNone holds that value alone.
  if (m_v == kMemValueNone) return v == kMemValueNone;
  return v >= kMemValueFirstCurrencyGroup && v / 3 == m_v / 3;
}

// *plValue is the value the cube was created with. The cache may hand out the same cube for
// another value of its group, so a caller that asked for 17 can read 15 here.
HRESULT CMemCurrencyCube::GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plValue) {
  for (LONG* p : {plScenario, plYear, plEntity, plValue}) QxMemPreset(p, -1);
  QX_MEM_OP("IQxvDSCurrencyCube2::GetPOV");
  if (!plScenario || !plYear || !plEntity || !plValue) return E_POINTER;
  *plScenario = m_s;
  *plYear = m_y;
  *plEntity = m_e;
  *plValue = m_v;
  return S_OK;
}

HRESULT CMemCurrencyCube::GetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                  LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE* pdValue, BYTE* pbStatus) {
  QxMemPreset(pdValue, 0.0);
  QxMemPreset(pbStatus, 0x02);
  QX_MEM_OP("IQxvDSCurrencyCube2::GetCell");
  if (!pdValue || !pbStatus) return E_POINTER;
  // *pbStatus still holds the 0x02 from the preset, so value and status together say no data.
  if (!HoldsValue(lValue)) {  // a value of another group: the cube has no such cell
    *pdValue = QxNoData();
    return S_OK;
  }
  // The parent is -1 because currency-level cells belong to the entity alone; SetCell and the
  // loaders of this cube use the same -1, and a different one here would miss what they write.
  ReadInto(*m_app, {m_s, m_y, lPeriod, lView, m_e, -1, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
           pdValue, pbStatus);
  return S_OK;
}

HRESULT CMemCurrencyCube::SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                  LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) {
  QX_MEM_OP("IQxvDSCurrencyCube2::SetCell");
  // Writing is stricter than reading: GetCell answers no data for a value of another group, while
  // a write to it is refused and stores nothing.
  if (!HoldsValue(lValue)) return E_INVALIDARG;
  m_app->SetCell({m_s, m_y, lPeriod, lView, m_e, -1, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
                 dValue, lStatus, bAdd != FALSE);
  return S_OK;
}

// Common end of the four loaders below, which differ in their pattern and the two flags. A
// concrete value from another group succeeds and adds nothing to the buffer.
HRESULT CMemCurrencyCube::Load(CMemCellKey pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable) {
  if (!pIUnkBuffer) return E_POINTER;
  if (pattern[kV] != kMemOpen && !HoldsValue(pattern[kV])) return S_OK;  // holds none of that value
  // With an open value the pattern alone would also match values outside this cube's group; the
  // predicate holds the load to the cube's own.
  return QxMemLoadMatching(*m_app, pattern, pIUnkBuffer, exceptICPNone, consolidatable,
                           [this](LONG v) { return HoldsValue(v); });
}

HRESULT CMemCurrencyCube::LoadDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP,
                                           LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG,
                                           IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSCurrencyCube2::LoadDataToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, -1, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
              pIUnkBuffer, false, false);
}

// Leaves account, partner and the four customs open; period, view and value still narrow the load.
HRESULT CMemCurrencyCube::LoadAllDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSCurrencyCube2::LoadAllDataToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, -1, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen},
              pIUnkBuffer, false, false);
}

// Same pattern as LoadAllDataToBuffer; just the exceptICPNone flag differs.
HRESULT CMemCurrencyCube::LoadAllDataExceptICPNoneToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG,
                                                           IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSCurrencyCube2::LoadAllDataExceptICPNoneToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, -1, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen},
              pIUnkBuffer, true, false);
}

// Takes the detail members as given, like LoadDataToBuffer, but sets the consolidatable flag.
HRESULT CMemCurrencyCube::LoadConsolidatableDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount,
                                                         LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                                         LONG lCustom4, LONG, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSCurrencyCube2::LoadConsolidatableDataToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, -1, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
              pIUnkBuffer, false, true);
}

HRESULT CMemCurrencyCube::GetNumRecords(LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSCurrencyCube2::GetNumRecords");
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(m_app->CountCells([this](const qx_mem::SubCubeKey& k) {
    // The sub-cube key runs scenario, year, entity, parent, value. Testing the parent for -1 keeps
    // the entity's node cells out of the count, and HoldsValue the other currency groups.
    return k[0] == m_s && k[1] == m_y && k[2] == m_e && k[3] == -1 && HoldsValue(k[4]);
  }, m_e));
  return S_OK;
}

// ---- Node cube -------------------------------------------------------------------

HRESULT CMemNodeCube::GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent) {
  // With -1 preset in each output, a caller that passes one null pointer still finds defined
  // values in the others.
  for (LONG* p : {plScenario, plYear, plEntity, plParent}) QxMemPreset(p, -1);
  QX_MEM_OP("IQxvDSNodeCube2::GetPOV");
  if (!plScenario || !plYear || !plEntity || !plParent) return E_POINTER;
  *plScenario = m_s;
  *plYear = m_y;
  *plEntity = m_e;
  *plParent = m_par;
  return S_OK;
}

// The currency cube and the number after it are ignored; the cell is read straight from the
// application.
HRESULT CMemNodeCube::GetCell(IQxvDSCurrencyCube2*, LONG, LONG lPeriod, LONG lView, LONG lValue, LONG lAccount,
                              LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE* pdValue,
                              BYTE* pbStatus) {
  QxMemPreset(pdValue, 0.0);
  QxMemPreset(pbStatus, 0x02);
  QX_MEM_OP("IQxvDSNodeCube2::GetCell");
  if (!pdValue || !pbStatus) return E_POINTER;
  // Unlike the currency cube, which answers no data, a value that is not a node value is an error
  // here. The outputs then keep 0.0 and 0x02.
  if (!QxMemIsNodeValue(lValue)) return E_INVALIDARG;
  ReadInto(*m_app,
           {m_s, m_y, lPeriod, lView, m_e, m_par, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
           pdValue, pbStatus);
  return S_OK;
}

HRESULT CMemNodeCube::SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                              LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) {
  QX_MEM_OP("IQxvDSNodeCube2::SetCell");
  if (!QxMemIsNodeValue(lValue)) return E_INVALIDARG;
  // The parent is part of the key, so an entity that sits under two parents has separate node
  // cells for each.
  m_app->SetCell({m_s, m_y, lPeriod, lView, m_e, m_par, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
                 dValue, lStatus, bAdd != FALSE);
  return S_OK;
}

HRESULT CMemNodeCube::Load(CMemCellKey pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable) {
  if (!pIUnkBuffer) return E_POINTER;
  // An open value passes and is narrowed by the predicate below; a concrete value that is no node
  // value is refused, where the currency cube would succeed with nothing loaded.
  if (pattern[kV] != kMemOpen && !QxMemIsNodeValue(pattern[kV])) return E_INVALIDARG;
  return QxMemLoadMatching(*m_app, pattern, pIUnkBuffer, exceptICPNone, consolidatable, QxMemIsNodeValue);
}

HRESULT CMemNodeCube::LoadDataToBuffer(IQxvDSCurrencyCube2*, LONG lPeriod, LONG lView, LONG lValue, LONG lAccount,
                                       LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG,
                                       IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSNodeCube2::LoadDataToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, m_par, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
              pIUnkBuffer, false, false);
}

// Gives every cell of the node that fits period, view and value, whatever its account, partner or
// customs.
HRESULT CMemNodeCube::LoadAllDataToBuffer(IQxvDSCurrencyCube2*, LONG lPeriod, LONG lView, LONG lValue, LONG,
                                          IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSNodeCube2::LoadAllDataToBuffer");
  return Load(
      {m_s, m_y, lPeriod, lView, m_e, m_par, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen},
      pIUnkBuffer, false, false);
}

// Differs from LoadAllDataToBuffer just in the exceptICPNone flag.
HRESULT CMemNodeCube::LoadAllDataExceptICPNoneToBuffer(IQxvDSCurrencyCube2*, LONG lPeriod, LONG lView, LONG lValue,
                                                       LONG, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSNodeCube2::LoadAllDataExceptICPNoneToBuffer");
  return Load(
      {m_s, m_y, lPeriod, lView, m_e, m_par, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen, kMemOpen},
      pIUnkBuffer, true, false);
}

HRESULT CMemNodeCube::LoadConsolidatableDataToBuffer(IQxvDSCurrencyCube2*, LONG lPeriod, LONG lView, LONG lValue,
                                                     LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                                     LONG lCustom3, LONG lCustom4, LONG, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSNodeCube2::LoadConsolidatableDataToBuffer");
  return Load({m_s, m_y, lPeriod, lView, m_e, m_par, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
              pIUnkBuffer, false, true);
}

HRESULT CMemNodeCube::GetNumRecords(LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvDSNodeCube2::GetNumRecords");
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(m_app->CountCells([this](const qx_mem::SubCubeKey& k) {
    // Same key order as in the currency cube, but with this node's parent: the same entity under
    // another parent is not counted.
    return k[0] == m_s && k[1] == m_y && k[2] == m_e && k[3] == m_par && QxMemIsNodeValue(k[4]);
  }, m_e));
  return S_OK;
}

// Copies cells from the parent entity's currency cube into the buffer under this node's address.
// The parent entity is whatever pParentCube reports, not m_par, and lEntity picks the partner
// member to look for.
HRESULT CMemNodeCube::LoadICPDataToBuffer(IQxvDSCurrencyCube2*, IQxvDSCurrencyCube2* pParentCube, LONG lEntity,
                                          LONG lPeriod, LONG lView, LONG lValue, LONG, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSNodeCube2::LoadICPDataToBuffer");
  if (!pParentCube || !pIUnkBuffer) return E_POINTER;
  LONG s = -1, y = -1, parent = -1, v = -1;
  // The third output is the cube's entity, which plays the parent here. The value is the one the
  // cube was made with, so the search covers that single value and not its whole group.
  HRESULT hr = pParentCube->GetPOV(&s, &y, &parent, &v);
  if (FAILED(hr)) return hr;
  // The parent's cells that name the entity as intercompany partner (its
  // ownership and method), filed under this node and the value asked for.
  std::vector<std::pair<CMemCellKey, CMemCell>> cells =
      m_app->FindCells({s, y, lPeriod, lView, parent, -1, v, kMemOpen, lEntity, kMemOpen, kMemOpen, kMemOpen, kMemOpen},
                       nullptr);
  // Only the local copies are readdressed; the stored cells stay as they are. The five members
  // overwritten were fixed in the search, so two different cells cannot end up on one key. A cell
  // of parent 10 with partner 42 keeps partner 42, its period, view, account and customs, and
  // moves to m_e under m_par with lValue.
  for (auto& cell : cells) {
    CMemCellKey& k = cell.first;
    k[kS] = m_s, k[kY] = m_y, k[kE] = m_e, k[kPar] = m_par, k[kV] = lValue;
  }
  // With no match this still asks the buffer for its interface, so a wrong buffer object fails
  // even when there is nothing to add.
  return QxMemAppendCells(pIUnkBuffer, cells);
}

// ---- Temporary cube cache ---------------------------------------------------------------

CMemCurrencyCube* CMemTempCubeCache::FindCurrencyCube(LONG s, LONG y, LONG e, LONG v) const {
  // HoldsValue rather than equality: a cube made for 15 also answers a search for 17, so one cube
  // serves the whole group.
  for (const auto& c : m_currencyCubes)
    if (c->Scenario() == s && c->Year() == y && c->Entity() == e && c->HoldsValue(v)) return c.Get();
  return nullptr;
}

// A node cube carries no value of its own, so scenario, year, entity and parent identify it.
CMemNodeCube* CMemTempCubeCache::FindNodeCube(LONG s, LONG y, LONG e, LONG par) const {
  for (const auto& c : m_nodeCubes)
    if (c->Scenario() == s && c->Year() == y && c->Entity() == e && c->Parent() == par) return c.Get();
  return nullptr;
}

// Searching first keeps a second cube for the same currency group from being added. The returned
// pointer is borrowed from the cache's reference, and it points at the cube, not at a list slot,
// so later additions do not disturb it.
IQxvDSCurrencyCube2* CMemTempCubeCache::HoldCurrencyCube(LONG s, LONG y, LONG e, LONG v) {
  if (CMemCurrencyCube* held = FindCurrencyCube(s, y, e, v)) return held;
  m_currencyCubes.push_back(QxMemMake<CMemCurrencyCube>(m_app, s, y, e, v));
  return m_currencyCubes.back().Get();
}

// Same find-or-create as HoldCurrencyCube, with the exact parent in place of the value group.
IQxvDSNodeCube2* CMemTempCubeCache::HoldNodeCube(LONG s, LONG y, LONG e, LONG par) {
  if (CMemNodeCube* held = FindNodeCube(s, y, e, par)) return held;
  m_nodeCubes.push_back(QxMemMake<CMemNodeCube>(m_app, s, y, e, par));
  return m_nodeCubes.back().Get();
}

// Only looks up and never creates: a cube that HoldCurrencyCube has not added gives S_OK with a
// null *ppCube, so callers have to test the pointer as well as the result.
HRESULT CMemTempCubeCache::GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue,
                                           IQxvDSCurrencyCube2** ppCube, LONG* plReserved1, LONG* plReserved2,
                                           LONG* plReserved3) {
  QxMemPreset(ppCube, nullptr);
  for (LONG* p : {plReserved1, plReserved2, plReserved3}) QxMemPreset(p, 0);
  QX_MEM_OP("IQxvDSTempCubeCache::GetCurrencyCube");
  if (!ppCube || !plReserved1 || !plReserved2 || !plReserved3) return E_POINTER;
  *ppCube = FindCurrencyCube(lScenario, lYear, lEntity, lValue);  // borrowed: the cache keeps it alive
  return S_OK;
}

// As with the currency cube, not held means S_OK and null, and the pointer is borrowed: a caller
// must not release it without taking its own reference.
HRESULT CMemTempCubeCache::GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, IQxvDSNodeCube2** ppCube,
                                       LONG* plReserved1, LONG* plReserved2, LONG* plReserved3) {
  QxMemPreset(ppCube, nullptr);
  for (LONG* p : {plReserved1, plReserved2, plReserved3}) QxMemPreset(p, 0);
  QX_MEM_OP("IQxvDSTempCubeCache::GetNodeCube");
  if (!ppCube || !plReserved1 || !plReserved2 || !plReserved3) return E_POINTER;
  *ppCube = FindNodeCube(lScenario, lYear, lEntity, lParent);
  return S_OK;
}
