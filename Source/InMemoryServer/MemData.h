// MemData.h - the in-memory data component, currency and node cubes, and the
// temporary cube cache.
//
// Every one of them reads and writes the model's one store of cells
// (CMemApplication::GetCell, SetCell and FindCells over the record store of
// MemDataStore.h): a cube is a window on the cells of its data unit, so what
// a cube writes the data component reads at once. A currency cube (S, Y, E,
// V) serves the group of three value members of V (V / 3; for V = 0 only 0),
// a node cube (S, Y, E, Par) the node values 1 to 8. A missing cell reads as
// no data: status 0x02 and the all-ones double. Cell status 0x10 written by
// the rules reads back as "not real data" (0x10 from the data component, 0x80
// from a cube). Loads append the matching cells to the target buffer through
// its IQxvMDDataBuffer::SetData, in the store's fixed order; a load that
// names its sub-cube and period reads only that block.
// The cubes of the temporary cube cache are kept alive by the cache and handed
// out borrowed, as the component expects.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "MemFaults.h"
#include "MemModel.h"
#include "QxvDSData.h"

// Whether a cell's account consolidates (system accounts do not).
bool QxMemConsolidates(const CMemApplication& app, const CMemCellKey& key);
// Appends cells to a target buffer given as IUnknown (queried for IQxvMDDataBuffer).
HRESULT QxMemAppendCells(IUnknown* pIUnkBuffer, std::span<const std::pair<CMemCellKey, CMemCell>> cells);
// The loads of the data component and the cubes: the cells matching a pattern
// whose value the loader holds, less "[ICP None]" cells or cells of accounts
// that do not consolidate when asked, appended to the target buffer. A
// list of cells that cannot be made is E_OUTOFMEMORY, as a sibling answers.
template <class HoldsValue>
HRESULT QxMemLoadMatching(const CMemApplication& app, const CMemCellKey& pattern, IUnknown* pIUnkBuffer,
                          bool exceptICPNone, bool consolidatable, HoldsValue holdsValue) try {
  // The filter reaches its state through one pointer, so that the
  // std::function holding it needs no allocation of its own.
  struct Filter {
    const CMemApplication& app;
    bool exceptICPNone, consolidatable;
    HoldsValue& holdsValue;
    bool operator()(const CMemCellKey& k) const {
      return holdsValue(k[kV]) && (!exceptICPNone || k[kI] != kQxvICPNone) &&
             (!consolidatable || QxMemConsolidates(app, k));
    }
  } filter{app, exceptICPNone, consolidatable, holdsValue};
  // A pattern that names one whole cell (a single-cell read) looks that cell
  // up straight, with no list built for it: the same cell, filter and append
  // as the search would give.
  const CMemCellKey whole = CMemApplication::Normalize(pattern);
  if (std::none_of(whole.begin(), whole.end(), [](LONG id) { return id == kMemOpen; })) {
    std::pair<CMemCellKey, CMemCell> one{whole, CMemCell{}};
    const bool found = app.GetCell(whole, &one.second) && filter(whole);
    return QxMemAppendCells(pIUnkBuffer, std::span<const std::pair<CMemCellKey, CMemCell>>(&one, found ? 1 : 0));
  }
  return QxMemAppendCells(pIUnkBuffer, app.FindCells(pattern, [&filter](const CMemCellKey& k) { return filter(k); }));
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

class CMemData : public CMemDual<IQxvDSData2> {
 public:
  explicit CMemData(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemData(const CMemData&) = delete;
  CMemData& operator=(const CMemData&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemData)
  QX_INTERFACE(IQxvDSData2)
  QX_INTERFACE_VIA(IDispatch, IQxvDSData2)
  QX_END_INTERFACE_TABLE()

  HRESULT ReadCell(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                   LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                   LONG lReserved1, LONG lReserved2, LONG lReserved3, DOUBLE dTimestamp, DOUBLE* pdValue,
                   LONG* plStatus) override;
  HRESULT LoadDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                           LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                           LONG lCustom4, LONG lReserved, DOUBLE dTimestamp, IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                              LONG lValue, LONG lReserved, DOUBLE dTimestamp, IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataExceptICPNoneToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                           LONG lParent, LONG lValue, LONG lReserved, DOUBLE dTimestamp,
                                           IUnknown* pIUnkBuffer) override;
  HRESULT LoadConsolidatableDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                         LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                         LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved, DOUBLE dTimestamp,
                                         IUnknown* pIUnkBuffer) override;
  HRESULT GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue, DOUBLE dTimestamp,
                          IUnknown** ppUnkCube) override;
  HRESULT GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, DOUBLE dTimestamp,
                      IUnknown** ppUnkCube) override;
  HRESULT ContainsCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                           LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                           VARIANT_BOOL* pvbContainsText) override;
  HRESULT GetCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                        LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                        LONG lReserved1, LONG lReserved2, LONG lReserved3, LONG lReserved4, LONG lReserved5,
                        LONG* plStatus) override;
  HRESULT GetCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue, LONG lAccount,
                      LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, BSTR* pbstrText) override;
  HRESULT GetLineItemDetails(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lAccount, LONG lICP,
                             LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, VARIANT* pvarAmounts,
                             VARIANT* pvarDescriptions) override;
  HRESULT WriteConsolidationDetails(VARIANT varColumn0, VARIANT varColumn1, VARIANT varColumn2, VARIANT varColumn3,
                                    VARIANT varColumn4, VARIANT varColumn5, VARIANT varColumn6, VARIANT varColumn7,
                                    VARIANT varColumn8, VARIANT varColumn9, VARIANT varColumn10, VARIANT varColumn11,
                                    VARIANT varColumn12, VARIANT varColumn13, VARIANT varColumn14, VARIANT varColumn15,
                                    VARIANT varColumn16, VARIANT varColumn17, VARIANT varColumn18, VARIANT varColumn19,
                                    VARIANT varColumn20, VARIANT varColumn21, VARIANT varColumn22, VARIANT varColumn23,
                                    VARIANT varColumn24, VARIANT varColumn25, VARIANT varColumn26, VARIANT varColumn27,
                                    VARIANT varColumn28, VARIANT varColumn29) override;

 private:
  // Whether the data-unit members of a key name members of the application.
  bool KnownDataUnit(LONG s, LONG y, LONG p, LONG w, LONG e, LONG v) const;
  HRESULT Load(const CMemCellKey& pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable);

  std::shared_ptr<CMemApplication> m_app;
};

class CMemCurrencyCube : public CMemDual<IQxvDSCurrencyCube2> {
 public:
  CMemCurrencyCube(std::shared_ptr<CMemApplication> app, LONG s, LONG y, LONG e, LONG v)
      : m_app(std::move(app)), m_s(s), m_y(y), m_e(e), m_v(v) {}
  CMemCurrencyCube(const CMemCurrencyCube&) = delete;
  CMemCurrencyCube& operator=(const CMemCurrencyCube&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemCurrencyCube)
  QX_INTERFACE(IQxvDSCurrencyCube2)
  QX_INTERFACE_VIA(IDispatch, IQxvDSCurrencyCube2)
  QX_END_INTERFACE_TABLE()

  HRESULT GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plValue) override;
  HRESULT GetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                  LONG lCustom3, LONG lCustom4, DOUBLE* pdValue, BYTE* pbStatus) override;
  HRESULT SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                  LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) override;
  HRESULT LoadDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                           LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved, IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lReserved, IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataExceptICPNoneToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lReserved,
                                           IUnknown* pIUnkBuffer) override;
  HRESULT LoadConsolidatableDataToBuffer(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                         LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved,
                                         IUnknown* pIUnkBuffer) override;
  HRESULT GetNumRecords(LONG* plCount) override;

  // Whether a value member belongs to the cube's group.
  bool HoldsValue(LONG v) const;
  LONG Scenario() const { return m_s; }
  LONG Year() const { return m_y; }
  LONG Entity() const { return m_e; }
  LONG Value() const { return m_v; }

 private:
  HRESULT Load(CMemCellKey pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable);

  std::shared_ptr<CMemApplication> m_app;
  LONG m_s, m_y, m_e, m_v;
};

class CMemNodeCube : public CMemDual<IQxvDSNodeCube2> {
 public:
  CMemNodeCube(std::shared_ptr<CMemApplication> app, LONG s, LONG y, LONG e, LONG par)
      : m_app(std::move(app)), m_s(s), m_y(y), m_e(e), m_par(par) {}
  CMemNodeCube(const CMemNodeCube&) = delete;
  CMemNodeCube& operator=(const CMemNodeCube&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemNodeCube)
  QX_INTERFACE(IQxvDSNodeCube2)
  QX_INTERFACE_VIA(IDispatch, IQxvDSNodeCube2)
  QX_END_INTERFACE_TABLE()

  HRESULT GetPOV(LONG* plScenario, LONG* plYear, LONG* plEntity, LONG* plParent) override;
  HRESULT GetCell(IQxvDSCurrencyCube2* pCurrencyCube, LONG lReserved, LONG lPeriod, LONG lView, LONG lValue,
                  LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE* pdValue,
                  BYTE* pbStatus) override;
  HRESULT SetCell(LONG lPeriod, LONG lView, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                  LONG lCustom3, LONG lCustom4, DOUBLE dValue, LONG lStatus, BOOL bAdd) override;
  HRESULT LoadDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue, LONG lAccount,
                           LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lReserved,
                           IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue, LONG lReserved,
                              IUnknown* pIUnkBuffer) override;
  HRESULT LoadAllDataExceptICPNoneToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue,
                                           LONG lReserved, IUnknown* pIUnkBuffer) override;
  HRESULT LoadConsolidatableDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, LONG lPeriod, LONG lView, LONG lValue,
                                         LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                         LONG lCustom4, LONG lReserved, IUnknown* pIUnkBuffer) override;
  HRESULT GetNumRecords(LONG* plCount) override;
  HRESULT LoadICPDataToBuffer(IQxvDSCurrencyCube2* pCurrencyCube, IQxvDSCurrencyCube2* pParentCube, LONG lEntity,
                              LONG lPeriod, LONG lView, LONG lValue, LONG lReserved, IUnknown* pIUnkBuffer) override;

  LONG Scenario() const { return m_s; }
  LONG Year() const { return m_y; }
  LONG Entity() const { return m_e; }
  LONG Parent() const { return m_par; }

 private:
  HRESULT Load(CMemCellKey pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable);

  std::shared_ptr<CMemApplication> m_app;
  LONG m_s, m_y, m_e, m_par;
};

class CMemTempCubeCache : public CMemDual<IQxvDSTempCubeCache> {
 public:
  explicit CMemTempCubeCache(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemTempCubeCache(const CMemTempCubeCache&) = delete;
  CMemTempCubeCache& operator=(const CMemTempCubeCache&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemTempCubeCache)
  QX_INTERFACE(IQxvDSTempCubeCache)
  QX_INTERFACE_VIA(IDispatch, IQxvDSTempCubeCache)
  QX_END_INTERFACE_TABLE()

  HRESULT GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue, IQxvDSCurrencyCube2** ppCube,
                          LONG* plReserved1, LONG* plReserved2, LONG* plReserved3) override;
  HRESULT GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, IQxvDSNodeCube2** ppCube,
                      LONG* plReserved1, LONG* plReserved2, LONG* plReserved3) override;

  // The cache holds no cube until told to; these add one (or find the one it
  // holds) and answer it, borrowed.
  IQxvDSCurrencyCube2* HoldCurrencyCube(LONG s, LONG y, LONG e, LONG v);
  IQxvDSNodeCube2* HoldNodeCube(LONG s, LONG y, LONG e, LONG par);

 private:
  // The cube the cache holds for the members, or null.
  CMemCurrencyCube* FindCurrencyCube(LONG s, LONG y, LONG e, LONG v) const;
  CMemNodeCube* FindNodeCube(LONG s, LONG y, LONG e, LONG par) const;

  std::shared_ptr<CMemApplication> m_app;
  std::vector<QxComPtr<CMemObject<CMemCurrencyCube>>> m_currencyCubes;
  std::vector<QxComPtr<CMemObject<CMemNodeCube>>> m_nodeCubes;
};
