// MemDataBuffer.h - the in-memory data buffer (IQxvMDDataBuffer), class QxvMDDataBuffer.
//
// Records live in a record store (MemDataStore.h): filed by sub-cube (S, Y,
// E, Par, V) in the order the sub-cubes were first written, within a
// sub-cube by block (one per period) in the same order, and within a block
// in ascending order of their detail members (account, ICP, Custom1 to
// Custom4 compared as unsigned numbers, then view), so that enumerations are
// stable and pair up record by record. One record per thirteen IDs; writes
// with the add flag add to the record's value. The buffer stands alone (no
// application behind it); it is the host's buffer of a data unit and the
// class that the component creates for its data caches. Not locked: one
// thread uses a buffer at a time.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "MemDataStore.h"
#include "MemFaults.h"
#include "QxvDSData.h"

struct CMemBufferRecord {
  double value = 0.0;
  bool noData = false;
};

class CMemDataBuffer : public CMemDual<IQxvMDDataBuffer> {
 public:
  CMemDataBuffer() = default;
  CMemDataBuffer(const CMemDataBuffer&) = delete;
  CMemDataBuffer& operator=(const CMemDataBuffer&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemDataBuffer)
  QX_INTERFACE(IQxvMDDataBuffer)
  QX_INTERFACE_VIA(IDispatch, IQxvMDDataBuffer)
  QX_END_INTERFACE_TABLE()

  HRESULT SetGrowSize(LONG lGrowSize) override;
  HRESULT Clear() override;
  HRESULT SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                  LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dValue,
                  VARIANT_BOOL vbNoData, VARIANT_BOOL vbAdd, LONG* plRecordCount) override;
  HRESULT GetNumSubCubes(LONG* plCount) override;
  HRESULT FindSubCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue, LONG* plIndex) override;
  HRESULT GetSubCubeKey(LONG lSubCube, LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent,
                        LONG* plValue) override;
  HRESULT GetNumBlocks(LONG lSubCube, LONG* plCount) override;
  HRESULT FindBlock(LONG lSubCube, LONG lPeriod, LONG* plBlock) override;
  HRESULT GetBlockPeriod(LONG lSubCube, LONG lBlock, LONG* plPeriod) override;
  HRESULT GetNumRecords(LONG lSubCube, LONG lBlock, LONG* plCount) override;
  HRESULT GetRecord(LONG lSubCube, LONG lBlock, LONG lRecord, LONG* plView, LONG* plAccount, LONG* plICP,
                    LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdValue,
                    VARIANT_BOOL* pvbNoData) override;
  HRESULT EndEnumeration() override;
  HRESULT SetLoadState(VARIANT_BOOL vbLoading) override;
  HRESULT FinishLoad(VARIANT_BOOL vbFinish) override;
  HRESULT SetDataNoCount(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                         LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                         DOUBLE dValue, VARIANT_BOOL vbNoData) override;

  // For tests and the host: what the buffer holds.
  LONG TotalRecords() const { return static_cast<LONG>(m_store.Total()); }
  // The record of thirteen IDs in POV order, or null.
  const CMemBufferRecord* Find(const std::array<LONG, 13>& ids) const { return m_store.Find(ids); }
  // Every record with its thirteen IDs, in enumeration order.
  std::vector<std::pair<std::array<LONG, 13>, CMemBufferRecord>> Records() const;
  // The state SetLoadState left (false after construction) and the flag of the
  // last FinishLoad (-1: none since construction or Clear).
  bool Loading() const { return m_loading; }
  int LastFinishFlag() const { return m_lastFinish; }
  // The grow size last asked for. Growth stays geometric whatever it is, so
  // appends are amortised O(1) and a small block reserves little.
  LONG GrowSize() const { return m_growSize; }
  const qx_mem::StoreStats& Stats() const { return m_store.Stats(); }
  // Records held by all data buffers of the process together, and the most
  // held at once since the last ResetPeakRecords: what a benchmark reports as
  // the peak records of the rules object's pool during one statement. Kept
  // per thread (MemTally.h): the peak is exact while one thread works.
  static int64_t LiveRecords() noexcept;
  static int64_t PeakRecords() noexcept;
  static void ResetPeakRecords() noexcept;
  ~CMemDataBuffer();

 private:
  // Writes one record; returns the records of its sub-cube afterwards.
  LONG Write(const std::array<LONG, 13>& ids, double value, bool noData, bool add);

  qx_mem::CRecordStore<CMemBufferRecord> m_store;
  LONG m_growSize = 0;
  bool m_loading = false;
  int m_lastFinish = -1;
};
