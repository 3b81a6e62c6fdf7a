// MemDataBuffer.h - the in-memory data buffer (IQxvMDDataBuffer), class QxvMDDataBuffer.
//
// Records are filed by sub-cube (S, Y, E, Par, V) in the order the sub-cubes
// were first written, within a sub-cube by block (one per period) in the same
// order, and within a block in ascending order of their detail members
// (account, ICP, Custom1 to Custom4 compared as unsigned numbers, then view),
// so that enumerations are stable and pair up record by record. One record per
// thirteen IDs. The buffer stands alone (no application behind it); it is the
// host's buffer of a data unit and the class that the component creates for
// its data caches. Not locked: one thread uses a buffer at a time.
#pragma once

#include <array>
#include <vector>

#include "MemFaults.h"
#include "QxvDSData.h"

struct CMemBufferRecord {
  LONG view;
  LONG account;
  LONG icp;
  std::array<LONG, 4> custom;
  double value;
  bool noData;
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
  LONG TotalRecords() const;
  // The record of thirteen IDs in POV order, or null.
  const CMemBufferRecord* Find(const std::array<LONG, 13>& ids) const;
  bool Loading() const { return m_loading; }
  LONG GrowSize() const { return m_growSize; }

 private:
  struct Block {
    LONG period;
    std::vector<CMemBufferRecord> records;
  };
  struct SubCube {
    std::array<LONG, 5> key;  // S, Y, E, Par, V
    std::vector<Block> blocks;
  };
  // Writes one record; returns the records of its sub-cube afterwards.
  LONG Write(const std::array<LONG, 13>& ids, double value, bool noData, bool add);
  const Block* BlockAt(LONG subCube, LONG block) const;

  std::vector<SubCube> m_subCubes;
  LONG m_growSize = 0;
  bool m_loading = false;
};

// The class factory's creation function (registered by QxMemClassRegistration).
HRESULT QxMemCreateDataBuffer(REFIID riid, void** ppv);
