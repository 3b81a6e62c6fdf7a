// MemDataBuffer.cpp - the in-memory data buffer.
#include "MemDataBuffer.h"

#include "MemSupport.h"
#include "MemTally.h"

namespace {

// Records of every data buffer, counted per thread: buffers of rules objects
// side by side create records on every core.
struct RecordsTag {};
using Records = qx_mem::CThreadTally<RecordsTag>;

// The tally moves only by deltas: Write adds one for each record it creates, while Clear and the
// destructor take back the store's whole total. A new path that adds or drops records must report
// here too, or the live count drifts.
void CountRecords(int64_t delta) { Records::Add(delta); }

}  // namespace

// Before the scope operator only a type or namespace is looked up, so Records here is the tally
// alias and not the method of the same name.
int64_t CMemDataBuffer::LiveRecords() noexcept { return Records::Sum(); }
int64_t CMemDataBuffer::PeakRecords() noexcept { return Records::PeakSum(); }
void CMemDataBuffer::ResetPeakRecords() noexcept { Records::ResetPeaks(); }

// Runs before m_store is destroyed, so Total() still gives the records to take off the tally.
CMemDataBuffer::~CMemDataBuffer() { CountRecords(-static_cast<int64_t>(m_store.Total())); }

// One FindOrAdd call both looks up and inserts. A created record already carries the value and
// flag, so the add flag matters only when the record existed.
LONG CMemDataBuffer::Write(const std::array<LONG, 13>& ids, double value, bool noData, bool add) {
  bool created = false;
  LONG count = 0;
  CMemBufferRecord* r = m_store.FindOrAdd(ids, CMemBufferRecord{value, noData}, &created, &count);
  if (created) CountRecords(1);
  if (!created) {
    // On an existing record of 5, adding 3 gives 8, and adding no data leaves 5. On a no-data
    // record, adding 3 gives 3. A plain write of no data turns the 5 into no data.
    if (add && !r->noData && !noData) {
      r->value += value;
    } else if (!(add && noData)) {
      // A plain write replaces the record; adding to a no-data record gives the added value.
      r->value = value;
      // The flag must follow the value, or a number added to a no-data record would still read as
      // no data.
      r->noData = noData;
    }
  }
  return count;
}

HRESULT CMemDataBuffer::SetGrowSize(LONG lGrowSize) {
  QX_MEM_OP("IQxvMDDataBuffer::SetGrowSize");
  if (lGrowSize < 0) return E_INVALIDARG;
  // The size is only kept for GrowSize(); it is not passed to the store. Zero is accepted.
  m_growSize = lGrowSize;
  return S_OK;
}

HRESULT CMemDataBuffer::Clear() {
  QX_MEM_OP("IQxvMDDataBuffer::Clear");
  // Must precede m_store.Clear(): afterwards the total no longer tells how many records to take
  // off the tally.
  CountRecords(-static_cast<int64_t>(m_store.Total()));
  m_store.Clear();
  // The finish flag goes back to "none", while the grow size and the loading state survive a
  // Clear.
  m_lastFinish = -1;
  return S_OK;
}

HRESULT CMemDataBuffer::SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                LONG lCustom4, DOUBLE dValue, VARIANT_BOOL vbNoData, VARIANT_BOOL vbAdd,
                                LONG* plRecordCount) {
  QxMemPreset(plRecordCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::SetData");
  // Refused before Write, so a call without a count pointer leaves the buffer unchanged.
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
  // With the add flag false this replaces an existing record, as SetData does without vbAdd; the
  // count Write returns is dropped. Any nonzero vbNoData counts as true.
  Write({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
         lCustom4},
        dValue, vbNoData != VARIANT_FALSE, false);
  return S_OK;
}

HRESULT CMemDataBuffer::GetNumSubCubes(LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::GetNumSubCubes");
  if (!plCount) return E_POINTER;
  *plCount = m_store.NumSubCubes();
  return S_OK;
}

HRESULT CMemDataBuffer::FindSubCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue,
                                    LONG* plIndex) {
  QxMemPreset(plIndex, -1);
  QX_MEM_OP("IQxvMDDataBuffer::FindSubCube");
  if (!plIndex) return E_POINTER;
  *plIndex = m_store.FindSubCube({lScenario, lYear, lEntity, lParent, lValue});
  return S_OK;
}

HRESULT CMemDataBuffer::GetSubCubeKey(LONG lSubCube, LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent,
                                      LONG* plValue) {
  // All five are preset and then checked together, so a refused call never hands out part of a
  // key.
  for (LONG* p : {plScenario, plYear, plEntity, plParent, plValue}) QxMemPreset(p, -1);
  QX_MEM_OP("IQxvMDDataBuffer::GetSubCubeKey");
  if (!plScenario || !plYear || !plEntity || !plParent || !plValue) return E_POINTER;
  // The index is checked before Key uses it.
  if (!m_store.ValidSubCube(lSubCube)) return E_INVALIDARG;
  const qx_mem::SubCubeKey& k = m_store.Key(lSubCube);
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
  if (!m_store.ValidSubCube(lSubCube)) return E_INVALIDARG;
  *plCount = m_store.NumBlocks(lSubCube);
  return S_OK;
}

HRESULT CMemDataBuffer::FindBlock(LONG lSubCube, LONG lPeriod, LONG* plBlock) {
  QxMemPreset(plBlock, -1);
  QX_MEM_OP("IQxvMDDataBuffer::FindBlock");
  if (!plBlock) return E_POINTER;
  // A bad sub-cube index is an error, but a period is not checked: the store's answer for it is
  // returned with S_OK.
  if (!m_store.ValidSubCube(lSubCube)) return E_INVALIDARG;
  *plBlock = m_store.FindBlock(lSubCube, lPeriod);
  return S_OK;
}

HRESULT CMemDataBuffer::GetBlockPeriod(LONG lSubCube, LONG lBlock, LONG* plPeriod) {
  QxMemPreset(plPeriod, -1);
  QX_MEM_OP("IQxvMDDataBuffer::GetBlockPeriod");
  if (!plPeriod) return E_POINTER;
  if (!m_store.ValidBlock(lSubCube, lBlock)) return E_INVALIDARG;
  *plPeriod = m_store.BlockPeriod(lSubCube, lBlock);
  return S_OK;
}

HRESULT CMemDataBuffer::GetNumRecords(LONG lSubCube, LONG lBlock, LONG* plCount) {
  QxMemPreset(plCount, 0);
  QX_MEM_OP("IQxvMDDataBuffer::GetNumRecords");
  if (!plCount) return E_POINTER;
  if (!m_store.ValidBlock(lSubCube, lBlock)) return E_INVALIDARG;
  *plCount = m_store.NumRecords(lSubCube, lBlock);
  return S_OK;
}

HRESULT CMemDataBuffer::GetRecord(LONG lSubCube, LONG lBlock, LONG lRecord, LONG* plView, LONG* plAccount, LONG* plICP,
                                  LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdValue,
                                  VARIANT_BOOL* pvbNoData) {
  for (LONG* p : {plView, plAccount, plICP, plCustom1, plCustom2, plCustom3, plCustom4}) QxMemPreset(p, -1);
  QxMemPreset(pdValue, 0.0);
  // Preset to no data, so the 0.0 of a failed call is not taken for a real zero.
  QxMemPreset(pvbNoData, VARIANT_TRUE);
  QX_MEM_OP("IQxvMDDataBuffer::GetRecord");
  if (!plView || !plAccount || !plICP || !plCustom1 || !plCustom2 || !plCustom3 || !plCustom4 || !pdValue || !pvbNoData)
    return E_POINTER;
  // ValidBlock comes first because NumRecords needs valid indexes. With 3 records, lRecord may be
  // 0 to 2.
  if (!m_store.ValidBlock(lSubCube, lBlock) || lRecord < 0 || lRecord >= m_store.NumRecords(lSubCube, lBlock))
    return E_INVALIDARG;
  // The key holds the view first, although records are sorted by view last.
  const auto& r = m_store.RecordAt(lSubCube, lBlock, lRecord);
  *plView = r.key[0];
  *plAccount = r.key[1];
  *plICP = r.key[2];
  *plCustom1 = r.key[3];
  *plCustom2 = r.key[4];
  *plCustom3 = r.key[5];
  *plCustom4 = r.key[6];
  *pdValue = r.payload.value;
  *pvbNoData = QxMemBool(r.payload.noData);
  return S_OK;
}

HRESULT CMemDataBuffer::EndEnumeration() {
  // Reads go by index and the buffer keeps no cursor, so there is nothing to release.
  QX_MEM_OP("IQxvMDDataBuffer::EndEnumeration");
  return S_OK;
}

HRESULT CMemDataBuffer::SetLoadState(VARIANT_BOOL vbLoading) {
  QX_MEM_OP("IQxvMDDataBuffer::SetLoadState");
  // Only recorded for Loading(); writes behave the same in either state.
  m_loading = vbLoading != VARIANT_FALSE;
  return S_OK;
}

HRESULT CMemDataBuffer::FinishLoad(VARIANT_BOOL vbFinish) {
  QX_MEM_OP("IQxvMDDataBuffer::FinishLoad");
  m_lastFinish = vbFinish != VARIANT_FALSE ? 1 : 0;
  return S_OK;
}

std::vector<std::pair<std::array<LONG, 13>, CMemBufferRecord>> CMemDataBuffer::Records() const {
  std::vector<std::pair<std::array<LONG, 13>, CMemBufferRecord>> out;
  // Reserving the total up front spares the vector from reallocating during the walk.
  out.reserve(m_store.Total());
  for (LONG sc = 0; sc < m_store.NumSubCubes(); ++sc) {
    const qx_mem::SubCubeKey& k = m_store.Key(sc);
    for (LONG b = 0; b < m_store.NumBlocks(sc); ++b)
      for (LONG i = 0; i < m_store.NumRecords(sc, b); ++i) {
        const auto& r = m_store.RecordAt(sc, b, i);
        // The thirteen IDs are put together from five sub-cube members, the block's period and
        // seven detail members.
        out.push_back({qx_mem::IdsOf(k, m_store.BlockPeriod(sc, b), r.key), r.payload});
      }
  }
  return out;
}
