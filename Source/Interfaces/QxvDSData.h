// QxvDSData.h - the data component and, per data unit, its cubes, data buffer and
// temporary cube cache.
//
// IDs are member IDs: S scenario, Y year, P period, W view, E entity, Par parent,
// V value, A account, I ICP, C1 to C4 customs; thirteen IDs stand in POV order. A
// currency cube holds one entity's sub-cube in one group of three value members,
// a node cube one entity below one parent (values 1 to 8); their scenario, year
// and entity (and parent) are their own, and GetCell and SetCell name the rest.
// The no-data value is the double with all 64 bits set.
#pragma once

#include "QxSiblingPlaceholders.h"

// The status bit of a cell that holds no data: what a read answers for an
// empty cell and what a write gives to clear one.
inline constexpr LONG kQxvStatusNoData = 0x02;
// Whether a cell read with this status and value holds no data: the status
// bit or the no-data value says so.
inline constexpr bool QxvCellHoldsNoData(LONG status, DOUBLE value) noexcept {
  return (status & kQxvStatusNoData) || QxIsNoData(value);
}

// The data-buffer class: in-process, made with CoCreateInstance for IUnknown.
inline constexpr CLSID CLSID_QxvMDDataBuffer = QxGuid("8DBDE4B7-7089-4EB1-959D-D79D56B82744");

// A currency cube: one entity's sub-cube.
struct IQxvDSCurrencyCube2 : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  // slot 8. The cube's data unit.
  virtual HRESULT GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plValue) = 0;
  QX_PLACEHOLDER_SLOT(9)
  // slot 10. Status bit 0x02 (or the all-ones double): no data; bit 0x80: not real data.
  virtual HRESULT GetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                          LONG lCustom3, LONG lCustom4, DOUBLE* pdValue, BYTE* pbStatus) = 0;
  // slot 11. lStatus: 0x20, 0x10 or 0x02 (a cleared cell); bAdd adds to what the cell holds.
  virtual HRESULT SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                          LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) = 0;
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  // slot 22. Appends the matching records (-2: every member) to the buffer object.
  virtual HRESULT LoadDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                   LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved,
                                   IUnknown* pIUnkBuffer) = 0;
  // slot 23
  virtual HRESULT LoadAllDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lReserved, IUnknown* pIUnkBuffer) = 0;
  // slot 24
  virtual HRESULT LoadAllDataExceptICPNoneToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lReserved,
                                                   IUnknown* pIUnkBuffer) = 0;
  // slot 25
  virtual HRESULT LoadConsolidatableDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP,
                                                 LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                                 LONG lReserved, IUnknown* pIUnkBuffer) = 0;
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  QX_PLACEHOLDER_SLOT(29)
  QX_PLACEHOLDER_SLOT(30)
  QX_PLACEHOLDER_SLOT(31)
  QX_PLACEHOLDER_SLOT(32)
  QX_PLACEHOLDER_SLOT(33)
  QX_PLACEHOLDER_SLOT(34)
  QX_PLACEHOLDER_SLOT(35)
  QX_PLACEHOLDER_SLOT(36)
  QX_PLACEHOLDER_SLOT(37)
  QX_PLACEHOLDER_SLOT(38)
  QX_PLACEHOLDER_SLOT(39)
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  QX_PLACEHOLDER_SLOT(42)
  QX_PLACEHOLDER_SLOT(43)
  QX_PLACEHOLDER_SLOT(44)
  QX_PLACEHOLDER_SLOT(45)
  QX_PLACEHOLDER_SLOT(46)
  // slot 47
  virtual HRESULT GetNumRecords(LONG* plCount) = 0;
};
QX_DECLARE_IID(IQxvDSCurrencyCube2, "80B172AF-C92A-42A0-AAAF-0130725D99CE")

// A node cube: one entity below one parent.
struct IQxvDSNodeCube2 : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  // slot 8. The cube's data unit.
  virtual HRESULT GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent) = 0;
  QX_PLACEHOLDER_SLOT(9)
  // slot 10. pCurrencyCube: the entity's cube in the parent's currency, or null; lReserved is 0.
  virtual HRESULT GetCell(IQxvDSCurrencyCube2* pCurrencyCube, LONG lReserved, LONG lPeriod, LONG lView, LONG lValue,
                          LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                          DOUBLE* pdValue, BYTE* pbStatus) = 0;
  // slot 11. As the currency cube's SetCell.
  virtual HRESULT SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                          LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) = 0;
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  // slot 17
  virtual HRESULT LoadDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue,
                                   LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                   LONG lReserved, IUnknown* pIUnkBuffer) = 0;
  // slot 18
  virtual HRESULT LoadAllDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue,
                                      LONG lReserved, IUnknown* pIUnkBuffer) = 0;
  // slot 19
  virtual HRESULT LoadAllDataExceptICPNoneToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView,
                                                   LONG lValue, LONG lReserved, IUnknown* pIUnkBuffer) = 0;
  // slot 20
  virtual HRESULT LoadConsolidatableDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView,
                                                 LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                                 LONG lCustom3, LONG lCustom4, LONG lReserved,
                                                 IUnknown* pIUnkBuffer) = 0;
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  QX_PLACEHOLDER_SLOT(23)
  QX_PLACEHOLDER_SLOT(24)
  QX_PLACEHOLDER_SLOT(25)
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  QX_PLACEHOLDER_SLOT(29)
  QX_PLACEHOLDER_SLOT(30)
  QX_PLACEHOLDER_SLOT(31)
  QX_PLACEHOLDER_SLOT(32)
  QX_PLACEHOLDER_SLOT(33)
  QX_PLACEHOLDER_SLOT(34)
  QX_PLACEHOLDER_SLOT(35)
  // slot 36
  virtual HRESULT GetNumRecords(LONG* plCount) = 0;
  QX_PLACEHOLDER_SLOT(37)
  QX_PLACEHOLDER_SLOT(38)
  QX_PLACEHOLDER_SLOT(39)
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  QX_PLACEHOLDER_SLOT(42)
  // slot 43. The intercompany records of an entity against the parent's cube (value 0x7F000003).
  virtual HRESULT LoadICPDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, IQxvDSCurrencyCube2* pParentCube,
                                      LONG lEntity, LONG lPeriod, LONG lView, LONG lValue, LONG lReserved,
                                      IUnknown* pIUnkBuffer) = 0;
};
QX_DECLARE_IID(IQxvDSNodeCube2, "00F769F5-4D81-4527-98BB-ED7C4D458E3C")

// Records filed by sub-cube (S, Y, E, Par, V), within it by block (one per period), within it
// by record (W, A, I, C1 to C4, value, no-data flag); one record per thirteen IDs. Indexes
// count from 0 and stay stable until the buffer changes.
struct IQxvMDDataBuffer : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  // slot 7
  virtual HRESULT SetGrowSize(LONG lGrowSize) = 0;
  // slot 8. Empties the buffer.
  virtual HRESULT Clear() = 0;
  QX_PLACEHOLDER_SLOT(9)
  // slot 10. Writes one record; with vbAdd the value is added to a record of the same thirteen IDs. The count is
  // that of the record's sub-cube after the write.
  virtual HRESULT SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                          LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                          DOUBLE dValue, VARIANT_BOOL vbNoData, VARIANT_BOOL vbAdd, LONG* plRecordCount) = 0;
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  // slot 19
  virtual HRESULT GetNumSubCubes(LONG* plCount) = 0;
  // slot 20. Index of a sub-cube, or -1.
  virtual HRESULT FindSubCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue, LONG* plIndex) = 0;
  // slot 21
  virtual HRESULT GetSubCubeKey(LONG lSubCube, LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent,
                                LONG* plValue) = 0;
  // slot 22
  virtual HRESULT GetNumBlocks(LONG lSubCube, LONG* plCount) = 0;
  // slot 23. Index of the block of a period, or -1.
  virtual HRESULT FindBlock(LONG lSubCube, LONG lPeriod, LONG* plBlock) = 0;
  // slot 24
  virtual HRESULT GetBlockPeriod(LONG lSubCube, LONG lBlock, LONG* plPeriod) = 0;
  QX_PLACEHOLDER_SLOT(25)
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  QX_PLACEHOLDER_SLOT(29)
  QX_PLACEHOLDER_SLOT(30)
  // slot 31
  virtual HRESULT GetNumRecords(LONG lSubCube, LONG lBlock, LONG* plCount) = 0;
  QX_PLACEHOLDER_SLOT(32)
  QX_PLACEHOLDER_SLOT(33)
  // slot 34. Records of a block stand in ascending order of their detail members.
  virtual HRESULT GetRecord(LONG lSubCube, LONG lBlock, LONG lRecord, LONG* plView, LONG* plAccount, LONG* plICP,
                            LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdValue,
                            VARIANT_BOOL* pvbNoData) = 0;
  QX_PLACEHOLDER_SLOT(35)
  QX_PLACEHOLDER_SLOT(36)
  // slot 37. Closes an enumeration.
  virtual HRESULT EndEnumeration() = 0;
  QX_PLACEHOLDER_SLOT(38)
  QX_PLACEHOLDER_SLOT(39)
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  QX_PLACEHOLDER_SLOT(42)
  // slot 43
  virtual HRESULT SetLoadState(VARIANT_BOOL vbLoading) = 0;
  QX_PLACEHOLDER_SLOT(44)
  // slot 45
  virtual HRESULT FinishLoad(VARIANT_BOOL vbFinish) = 0;
  // slot 46: slot not fixed by the components we talk to; ours. Sets the record of the thirteen IDs to the value
  // (no add, no count).
  virtual HRESULT SetDataNoCount(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                 LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                 LONG lCustom4, DOUBLE dValue, VARIANT_BOOL vbNoData) = 0;
};
QX_DECLARE_IID(IQxvMDDataBuffer, "AF5587E5-1336-4917-94A8-1CA55AEF4D46")

// Cubes of other data units that the host keeps alive during a run.
struct IQxvDSTempCubeCache : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  // slot 12. A cube the cache holds, or null; the pointer is borrowed (no reference for the caller). The three
  // further outputs are not used.
  virtual HRESULT GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue, IQxvDSCurrencyCube2** ppCube,
                                  LONG* plReserved1, LONG* plReserved2, LONG* plReserved3) = 0;
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  // slot 23. As slot 12, for node cubes.
  virtual HRESULT GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, IQxvDSNodeCube2** ppCube,
                              LONG* plReserved1, LONG* plReserved2, LONG* plReserved3) = 0;
};
QX_DECLARE_IID(IQxvDSTempCubeCache, "F716FAF0-DED5-4658-8C27-BA459DD8D170")

// The data component: every stored cell of the application.
struct IQxvDSData2 : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  // slot 12. One cell; the three constants after the thirteen IDs are -1, 0, 0. Status bit 0x02 (or the all-ones
  // double): no data; bit 0x10: not real data.
  virtual HRESULT ReadCell(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                           LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                           LONG lCustom4, LONG lReserved1, LONG lReserved2, LONG lReserved3, DOUBLE dTimestamp,
                           DOUBLE* pdValue, LONG* plStatus) = 0;
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  // slot 19. Appends the stored records matching the thirteen IDs (-2: every member) to the buffer object given
  // as IUnknown.
  virtual HRESULT LoadDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                   LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                   LONG lCustom4, LONG lReserved, DOUBLE dTimestamp, IUnknown* pIUnkBuffer) = 0;
  // slot 20. Every record of one sub-cube, period and view.
  virtual HRESULT LoadAllDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                      LONG lValue, LONG lReserved, DOUBLE dTimestamp, IUnknown* pIUnkBuffer) = 0;
  // slot 21. As slot 20 without the records of ICP 0x7F000000.
  virtual HRESULT LoadAllDataExceptICPNoneToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                   LONG lParent, LONG lValue, LONG lReserved, DOUBLE dTimestamp,
                                                   IUnknown* pIUnkBuffer) = 0;
  // slot 22. As slot 19, only the records that consolidate.
  virtual HRESULT LoadConsolidatableDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                 LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                                 LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved,
                                                 DOUBLE dTimestamp, IUnknown* pIUnkBuffer) = 0;
  QX_PLACEHOLDER_SLOT(23)
  QX_PLACEHOLDER_SLOT(24)
  // slot 25. The currency cube of (scenario, year, entity, value member); the object answers
  // IQxvDSCurrencyCube2.
  virtual HRESULT GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue, DOUBLE dTimestamp,
                                  IUnknown** ppUnkCube) = 0;
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  // slot 28. The node cube of (scenario, year, entity, parent); the object answers IQxvDSNodeCube2.
  virtual HRESULT GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, DOUBLE dTimestamp,
                              IUnknown** ppUnkCube) = 0;
  QX_PLACEHOLDER_SLOT(29)
  QX_PLACEHOLDER_SLOT(30)
  QX_PLACEHOLDER_SLOT(31)
  // slot 32. Twelve IDs: no view.
  virtual HRESULT ContainsCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                                   LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                   VARIANT_BOOL* pvbContainsText) = 0;
  QX_PLACEHOLDER_SLOT(33)
  QX_PLACEHOLDER_SLOT(34)
  QX_PLACEHOLDER_SLOT(35)
  QX_PLACEHOLDER_SLOT(36)
  QX_PLACEHOLDER_SLOT(37)
  // slot 38. Calculation status word of a data unit; the five constants after the IDs are 0, 0, -1, 0, -1.
  virtual HRESULT GetCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                LONG lCustom4, LONG lReserved1, LONG lReserved2, LONG lReserved3, LONG lReserved4,
                                LONG lReserved5, LONG* plStatus) = 0;
  QX_PLACEHOLDER_SLOT(39)
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  QX_PLACEHOLDER_SLOT(42)
  QX_PLACEHOLDER_SLOT(43)
  QX_PLACEHOLDER_SLOT(44)
  QX_PLACEHOLDER_SLOT(45)
  QX_PLACEHOLDER_SLOT(46)
  QX_PLACEHOLDER_SLOT(47)
  QX_PLACEHOLDER_SLOT(48)
  // slot 49. Twelve IDs: no view.
  virtual HRESULT GetCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                              LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                              BSTR* pbstrText) = 0;
  // slot 50. Amounts (VT_R8 array) first, then descriptions. 0x80040239: the cell has no line items.
  virtual HRESULT GetLineItemDetails(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lAccount, LONG lICP,
                                     LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, VARIANT* pvarAmounts,
                                     VARIANT* pvarDescriptions) = 0;
  // slot 51: slot not fixed by the components we talk to; ours. Thirty columns of consolidation detail rows:
  // 0-25 VT_I4, 26-28 VT_R8, 29 VT_BSTR arrays, lower bound 0, one element per row; valid only during the call.
  virtual HRESULT WriteConsolidationDetails(
      VARIANT varColumn0, VARIANT varColumn1, VARIANT varColumn2, VARIANT varColumn3, VARIANT varColumn4,
      VARIANT varColumn5, VARIANT varColumn6, VARIANT varColumn7, VARIANT varColumn8, VARIANT varColumn9,
      VARIANT varColumn10, VARIANT varColumn11, VARIANT varColumn12, VARIANT varColumn13, VARIANT varColumn14,
      VARIANT varColumn15, VARIANT varColumn16, VARIANT varColumn17, VARIANT varColumn18, VARIANT varColumn19,
      VARIANT varColumn20, VARIANT varColumn21, VARIANT varColumn22, VARIANT varColumn23, VARIANT varColumn24,
      VARIANT varColumn25, VARIANT varColumn26, VARIANT varColumn27, VARIANT varColumn28, VARIANT varColumn29) = 0;
};
QX_DECLARE_IID(IQxvDSData2, "AFCAA3D1-B789-402B-A2F9-DF2DD0F0EC16")
