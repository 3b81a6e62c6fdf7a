// MemDataBuffer.cpp - the in-memory data buffer.
#include "MemDataBuffer.h"

#include <algorithm>
#include <tuple>

#include "MemSupport.h"

namespace {

// The order of records within a block: detail members as unsigned numbers, then the view.
auto DetailKey(const CMemBufferRecord& r) {
  auto u = [](LONG v) { return static_cast<uint32_t>(v); };
  return std::make_tuple(u(r.account), u(r.icp), u(r.custom[0]), u(r.custom[1]), u(r.custom[2]), u(r.custom[3]),
                         u(r.view));
}

}  // namespace

LONG CMemDataBuffer::Write(const std::array<LONG, 13>& ids, double value, bool noData, bool add) {
  const std::array<LONG, 5> key{ids[0], ids[1], ids[4], ids[5], ids[6]};
  auto sc = std::find_if(m_subCubes.begin(), m_subCubes.end(), [&](const SubCube& s) { return s.key == key; });
  if (sc == m_subCubes.end()) {
    m_subCubes.push_back(SubCube{key, {}});
    sc = m_subCubes.end() - 1;
  }
  auto bl = std::find_if(sc->blocks.begin(), sc->blocks.end(), [&](const Block& b) { return b.period == ids[2]; });
  if (bl == sc->blocks.end()) {
    sc->blocks.push_back(Block{ids[2], {}});
    bl = sc->blocks.end() - 1;
  }
  CMemBufferRecord rec{ids[3], ids[7], ids[8], {ids[9], ids[10], ids[11], ids[12]}, value, noData};
  auto at = std::lower_bound(
      bl->records.begin(), bl->records.end(), rec,
      [](const CMemBufferRecord& a, const CMemBufferRecord& b) { return DetailKey(a) < DetailKey(b); });
  if (at != bl->records.end() && DetailKey(*at) == DetailKey(rec)) {
    if (add && !at->noData && !noData) {
      at->value += value;
    } else if (!(add && noData)) {
      // A plain write replaces the record; adding to a no-data record gives the added value.
      at->value = value;
      at->noData = noData;
    }
  } else {
    bl->records.insert(at, rec);
  }
  LONG count = 0;
  for (const Block& b : sc->blocks) count += static_cast<LONG>(b.records.size());
  return count;
}

const CMemDataBuffer::Block* CMemDataBuffer::BlockAt(LONG subCube, LONG block) const {
  if (subCube < 0 || subCube >= static_cast<LONG>(m_subCubes.size())) return nullptr;
  const SubCube& sc = m_subCubes[static_cast<size_t>(subCube)];
  if (block < 0 || block >= static_cast<LONG>(sc.blocks.size())) return nullptr;
  return &sc.blocks[static_cast<size_t>(block)];
}

HRESULT CMemDataBuffer::SetGrowSize(LONG lGrowSize) {
  QX_MEM_OP("IQxvMDDataBuffer::SetGrowSize");
  if (lGrowSize < 0) return E_INVALIDARG;
  m_growSize = lGrowSize;
  return S_OK;
}

HRESULT CMemDataBuffer::Clear() {
  QX_MEM_OP("IQxvMDDataBuffer::Clear");
  m_subCubes.clear();
  return S_OK;
}

HRESULT CMemDataBuffer::SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                LONG lCustom4, DOUBLE dValue, VARIANT_BOOL vbNoData, VARIANT_BOOL vbAdd,
                                LONG* plRecordCount) {
  QxMemPreset(plRecordCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::SetData");
  if (!plRecordCount) return E_POINTER;
  *plRecordCount = Write({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1,
                          lCustom2, lCustom3, lCustom4},
                         dValue, vbNoData != VARIANT_FALSE, vbAdd != VARIANT_FALSE);
  return S_OK;
}

HRESULT CMemDataBuffer::SetDataNoCount(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                       LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                       LONG lCustom3, LONG lCustom4, DOUBLE dValue, VARIANT_BOOL vbNoData) {
  QX_MEM_OP("IQxvMDDataBuffer::SetDataNoCount");
  Write({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
         lCustom4},
        dValue, vbNoData != VARIANT_FALSE, false);
  return S_OK;
}

HRESULT CMemDataBuffer::GetNumSubCubes(LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::GetNumSubCubes");
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(m_subCubes.size());
  return S_OK;
}

HRESULT CMemDataBuffer::FindSubCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue,
                                    LONG* plIndex) {
  QxMemPreset(plIndex, -1);
  QX_MEM_OP("IQxvMDDataBuffer::FindSubCube");
  if (!plIndex) return E_POINTER;
  const std::array<LONG, 5> key{lScenario, lYear, lEntity, lParent, lValue};
  for (size_t i = 0; i < m_subCubes.size(); ++i)
    if (m_subCubes[i].key == key) *plIndex = static_cast<LONG>(i);
  return S_OK;
}

HRESULT CMemDataBuffer::GetSubCubeKey(LONG lSubCube, LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent,
                                      LONG* plValue) {
  for (LONG* p : {plScenario, plYear, plEntity, plParent, plValue}) QxMemPreset(p, -1);
  QX_MEM_OP("IQxvMDDataBuffer::GetSubCubeKey");
  if (!plScenario || !plYear || !plEntity || !plParent || !plValue) return E_POINTER;
  if (lSubCube < 0 || lSubCube >= static_cast<LONG>(m_subCubes.size())) return E_INVALIDARG;
  const std::array<LONG, 5>& k = m_subCubes[static_cast<size_t>(lSubCube)].key;
  *plScenario = k[0];
  *plYear = k[1];
  *plEntity = k[2];
  *plParent = k[3];
  *plValue = k[4];
  return S_OK;
}

HRESULT CMemDataBuffer::GetNumBlocks(LONG lSubCube, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::GetNumBlocks");
  if (!plCount) return E_POINTER;
  if (lSubCube < 0 || lSubCube >= static_cast<LONG>(m_subCubes.size())) return E_INVALIDARG;
  *plCount = static_cast<LONG>(m_subCubes[static_cast<size_t>(lSubCube)].blocks.size());
  return S_OK;
}

HRESULT CMemDataBuffer::FindBlock(LONG lSubCube, LONG lPeriod, LONG* plBlock) {
  QxMemPreset(plBlock, -1);
  QX_MEM_OP("IQxvMDDataBuffer::FindBlock");
  if (!plBlock) return E_POINTER;
  if (lSubCube < 0 || lSubCube >= static_cast<LONG>(m_subCubes.size())) return E_INVALIDARG;
  const SubCube& sc = m_subCubes[static_cast<size_t>(lSubCube)];
  for (size_t i = 0; i < sc.blocks.size(); ++i)
    if (sc.blocks[i].period == lPeriod) *plBlock = static_cast<LONG>(i);
  return S_OK;
}

HRESULT CMemDataBuffer::GetBlockPeriod(LONG lSubCube, LONG lBlock, LONG* plPeriod) {
  QxMemPreset(plPeriod, -1);
  QX_MEM_OP("IQxvMDDataBuffer::GetBlockPeriod");
  if (!plPeriod) return E_POINTER;
  const Block* b = BlockAt(lSubCube, lBlock);
  if (!b) return E_INVALIDARG;
  *plPeriod = b->period;
  return S_OK;
}

HRESULT CMemDataBuffer::GetNumRecords(LONG lSubCube, LONG lBlock, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::GetNumRecords");
  if (!plCount) return E_POINTER;
  const Block* b = BlockAt(lSubCube, lBlock);
  if (!b) return E_INVALIDARG;
  *plCount = static_cast<LONG>(b->records.size());
  return S_OK;
}

HRESULT CMemDataBuffer::GetRecord(LONG lSubCube, LONG lBlock, LONG lRecord, LONG* plView, LONG* plAccount, LONG* plICP,
                                  LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdValue,
                                  VARIANT_BOOL* pvbNoData) {
  for (LONG* p : {plView, plAccount, plICP, plCustom1, plCustom2, plCustom3, plCustom4}) QxMemPreset(p, -1);
  QxMemPreset(pdValue, 0.0);
  QxMemPreset(pvbNoData, VARIANT_TRUE);
  QX_MEM_OP("IQxvMDDataBuffer::GetRecord");
  if (!plView || !plAccount || !plICP || !plCustom1 || !plCustom2 || !plCustom3 || !plCustom4 || !pdValue || !pvbNoData)
    return E_POINTER;
  const Block* b = BlockAt(lSubCube, lBlock);
  if (!b || lRecord < 0 || lRecord >= static_cast<LONG>(b->records.size())) return E_INVALIDARG;
  const CMemBufferRecord& r = b->records[static_cast<size_t>(lRecord)];
  *plView = r.view;
  *plAccount = r.account;
  *plICP = r.icp;
  *plCustom1 = r.custom[0];
  *plCustom2 = r.custom[1];
  *plCustom3 = r.custom[2];
  *plCustom4 = r.custom[3];
  *pdValue = r.value;
  *pvbNoData = QxMemBool(r.noData);
  return S_OK;
}

HRESULT CMemDataBuffer::EndEnumeration() {
  QX_MEM_OP("IQxvMDDataBuffer::EndEnumeration");
  return S_OK;
}

HRESULT CMemDataBuffer::SetLoadState(VARIANT_BOOL vbLoading) {
  QX_MEM_OP("IQxvMDDataBuffer::SetLoadState");
  m_loading = vbLoading != VARIANT_FALSE;
  return S_OK;
}

HRESULT CMemDataBuffer::FinishLoad(VARIANT_BOOL) {
  QX_MEM_OP("IQxvMDDataBuffer::FinishLoad");
  return S_OK;
}

LONG CMemDataBuffer::TotalRecords() const {
  LONG n = 0;
  for (const SubCube& sc : m_subCubes)
    for (const Block& b : sc.blocks) n += static_cast<LONG>(b.records.size());
  return n;
}

const CMemBufferRecord* CMemDataBuffer::Find(const std::array<LONG, 13>& ids) const {
  const std::array<LONG, 5> key{ids[0], ids[1], ids[4], ids[5], ids[6]};
  for (const SubCube& sc : m_subCubes) {
    if (sc.key != key) continue;
    for (const Block& b : sc.blocks) {
      if (b.period != ids[2]) continue;
      for (const CMemBufferRecord& r : b.records)
        if (r.view == ids[3] && r.account == ids[7] && r.icp == ids[8] &&
            r.custom == std::array<LONG, 4>{ids[9], ids[10], ids[11], ids[12]})
          return &r;
    }
  }
  return nullptr;
}

HRESULT QxMemCreateDataBuffer(REFIID riid, void** ppv) {
  auto obj = QxMemMake<CMemDataBuffer>();
  return obj->QueryInterface(riid, ppv);
}
