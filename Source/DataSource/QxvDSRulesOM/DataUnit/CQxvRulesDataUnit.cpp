// CQxvRulesDataUnit.cpp - the data unit: loading and filtering its items,
// counting and handing them out.
#include "DataUnit/CQxvRulesDataUnit.h"

#include <utility>

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QMRException.h"
#include "QxStringUtils.h"
#include "QxvRulesFunction.h"

QX_SOURCE_FILE("CQxvRulesDataUnit.cpp");

namespace {

constexpr DOUBLE kZeroTolerance = 1e-10;

// An optional interface of an optional argument: null stays null.
template <class I>
void QueryOptional(IUnknown* pUnk, QxComPtr<I>& out, const OLECHAR* name, LONG whereLine = __builtin_LINE()) {
  if (pUnk) QxvQueryRequired(pUnk, out, name, kQxSourceFile, 1, whereLine);
}

// Record i of a cache: its thirteen IDs, value and no-data flag; raises a failed read (0, 0).
void ReadCacheRecord(IQxvRulesOMDataCache* pCache, LONG i, LONG (&id)[13], DOUBLE* pdValue, VARIANT_BOOL* pvbNoData,
                     LONG whereLine = __builtin_LINE()) {
  HRESULT hr = pCache->GetCacheItem(i, &id[kS], &id[kY], &id[kP], &id[kW], &id[kE], &id[kPar], &id[kV], &id[kA],
                                    &id[kI], &id[kC1], &id[kC2], &id[kC3], &id[kC4], pdValue, pvbNoData);
  QxPassOnFailure(hr, kQxSourceFile, whereLine);
}

// The labels of an item's six detail members, freed on every path.
struct ItemLabels {
  BSTR text[6] = {};
  ItemLabels() = default;
  ~ItemLabels() {
    for (BSTR& b : text) SysFreeString(b);
  }
  ItemLabels(const ItemLabels&) = delete;
  ItemLabels& operator=(const ItemLabels&) = delete;
};

// The value GetItem gives out: near zero is zero, the rest rounded to 15
// significant digits where that can be done.
DOUBLE ItemValue(DOUBLE d) {
  if (d >= -kZeroTolerance && d <= kZeroTolerance) return 0.0;
  BOOL ok = FALSE;
  const DOUBLE rounded = QxRoundTo15Digits(d, &ok);
  return ok ? rounded : d;
}

}  // namespace

CQxvRulesDataUnit::CQxvRulesDataUnit() = default;

CQxvRulesDataUnit::~CQxvRulesDataUnit() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesDataUnit::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesDataUnit) ? S_OK : S_FALSE;
}

void CQxvRulesDataUnit::Uninitialize() noexcept {
  m_bInitialized = 0;
  m_lNumItems = 0;
  m_pItemCache.Reset();
  m_pRulesOM.Reset();
  m_pRulesOMInit.Reset();
  m_pAccounts.Reset();
  m_pAccountsTree.Reset();
  m_pICPs.Reset();
  m_pICPsTree.Reset();
  for (auto& custom : m_pCustom) custom.Reset();
  for (auto& tree : m_pCustomTree) tree.Reset();
  m_pMetadata.Reset();
  m_pIUnkErrorHandler.Reset();
}

bool CQxvRulesDataUnit::IsValidRecord(const LONG (&id)[13]) {
  // Asked in this order, stopping at the first refusal.
  for (LONG c = 0; c < 4; ++c) {
    VARIANT_BOOL valid = VARIANT_FALSE;
    HRESULT hr = m_pMetadata->IsValidCustomForAccount(8 + c, id[kC1 + c], id[kA], &valid);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (valid == VARIANT_FALSE) return false;
  }
  VARIANT_BOOL valid = VARIANT_FALSE;
  HRESULT hr = m_pMetadata->IsValidIntersection(id[kE], id[kV], id[kA], id[kI], id[kC1], id[kC2], id[kC3], id[kC4],
                                                &valid);
  if (FAILED(hr)) QX_PASS_ON(hr);
  return valid != VARIANT_FALSE;
}

HRESULT CQxvRulesDataUnit::Initialize(BSTR bstrInputParametersForErrorLogging, IUnknown* pIQxvDSRulesOMUnk,
                                      IUnknown* pIMetadataUnk, IUnknown* pIDSDataUnk, LONG lScenario, LONG lYear,
                                      LONG lEntity, LONG lParent, LONG lValue, LONG lPeriod, LONG lView,
                                      LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                      LONG lCustom4, DOUBLE dConsolidationTimestamp,
                                      IUnknown* pIQxvDSCurrencyCubeUnk, IUnknown* pIQxvDSNodeCubeUnk,
                                      IUnknown* pIUnkQMRErrorHandler) {
  QxCriticalSectionLock lock(m_cs);
  // A second Initialize starts afresh, also when it is refused: no items of
  // an earlier POV may survive it.
  Uninitialize();
  if (!pIQxvDSRulesOMUnk || !pIMetadataUnk || !pIDSDataUnk) return E_POINTER;
  m_pIUnkErrorHandler = QxComPtr<IUnknown>::Share(pIUnkQMRErrorHandler);
  m_lScenario = lScenario;
  m_lYear = lYear;
  m_lEntity = lEntity;
  m_lParent = lParent;
  m_lValue = lValue;
  m_dConsolidationTimestamp = dConsolidationTimestamp;

  IUnknown* const handler = m_pIUnkErrorHandler.Get();
  HRESULT result = QxRunMethod(handler, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxvQueryRequired(pIMetadataUnk, m_pMetadata, u"IQxvDSMetadata", kQxSourceFile);
    IQxvDSMetadata* md = m_pMetadata.Get();
    QxvAcquireDimension(md, &IQxvDSMetadata::GetAccounts, m_pAccounts, u"IQxvDSAccounts", m_pAccountsTree,
                        kQxSourceFile);
    QxvAcquireDimension(md, &IQxvDSMetadata::GetICPs, m_pICPs, u"IQxvDSICPs", m_pICPsTree, kQxSourceFile);
    const QxvMetadataGetter customs[4] = {&IQxvDSMetadata::GetCustom1, &IQxvDSMetadata::GetCustom2,
                                          &IQxvDSMetadata::GetCustom3, &IQxvDSMetadata::GetCustom4};
    for (int c = 0; c < 4; ++c)
      QxvAcquireDimension(md, customs[c], m_pCustom[c], u"IQxvDSCustom", m_pCustomTree[c], kQxSourceFile);
    QxvQueryRequired(pIQxvDSRulesOMUnk, m_pRulesOM, u"IQxvDSRulesOM", kQxSourceFile);
    QxvQueryRequired(pIQxvDSRulesOMUnk, m_pRulesOMInit, u"IQxvDSRulesOMInit", kQxSourceFile);

    // The two caches hold no module lock: the data unit holds it for them.
    auto loadCache = QxvMakeObjectNoLock<CQxvRulesOMDataCache>();
    if (!loadCache) QX_RAISE(QXV_E_CREATE_OBJECT, u"QxvRulesOMDataCacher");
    m_pItemCache = QxvMakeObjectNoLock<CQxvRulesOMDataCache>();
    if (!m_pItemCache) QX_RAISE(QXV_E_CREATE_OBJECT, u"QxvRulesOMDataCacher");

    QxComPtr<IQxvDSData2> data;
    QxComPtr<IQxvDSCurrencyCube2> currencyCube;
    QxComPtr<IQxvDSNodeCube2> nodeCube;
    QxvQueryRequired(pIDSDataUnk, data, u"IQxvDSData2", kQxSourceFile);
    QueryOptional(pIQxvDSCurrencyCubeUnk, currencyCube, u"IQxvDSCurrencyCube2");
    QueryOptional(pIQxvDSNodeCubeUnk, nodeCube, u"IQxvDSNodeCube2");
    for (CQxvRulesOMDataCache* cache : {static_cast<CQxvRulesOMDataCache*>(loadCache.Get()),
                                        static_cast<CQxvRulesOMDataCache*>(m_pItemCache.Get())}) {
      HRESULT hr = cache->Initialize(bstrInputParametersForErrorLogging, m_pMetadata.Get(), data.Get(), lScenario,
                                     lYear, lEntity, lParent, lValue, dConsolidationTimestamp, currencyCube.Get(),
                                     nodeCube.Get(), nullptr);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }

    LONG rulesFunction = -1;
    HRESULT hr = m_pRulesOMInit->GetRulesFunction(&rulesFunction);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // Consolidation loops see only what the source offers for consolidation.
    hr = rulesFunction == QXV_RF_CONSOLIDATE
             ? loadCache->LoadConsolidatableDataToCache(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue,
                                                        lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4)
             : loadCache->LoadDataToCache(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount,
                                          lICP, lCustom1, lCustom2, lCustom3, lCustom4);
    if (FAILED(hr)) QX_PASS_ON(hr);

    LONG numLoaded = 0;
    hr = loadCache->GetNumItemsInCache(&numLoaded);
    if (FAILED(hr)) QX_PASS_ON(hr);
    for (LONG i = 0; i < numLoaded; ++i) {
      LONG id[13];
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      ReadCacheRecord(loadCache.Get(), i, id, &value, &noData);
      if (!IsValidRecord(id)) continue;
      // A record without data arrives as 0.0 and is kept as 0.0 with data.
      hr = m_pItemCache->SetData(id[kS], id[kY], id[kP], id[kW], id[kE], id[kPar], id[kV], id[kA], id[kI], id[kC1],
                                 id[kC2], id[kC3], id[kC4], value, FALSE);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
    hr = m_pItemCache->GetNumItemsInCache(&m_lNumItems);
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
  if (SUCCEEDED(result))
    m_bInitialized = 1;
  else
    Uninitialize();
  return result;
}

HRESULT CQxvRulesDataUnit::GetNumItems(LONG* plNumItems) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plNumItems) return E_INVALIDARG;
  *plNumItems = m_lNumItems;
  return S_OK;
}

// The interface keeps this slot, but a script engine cannot pass the plain out
// pointers it takes: scripts read IDs through GetItemIDs2. No lock, no work.
HRESULT CQxvRulesDataUnit::GetItemIDs(LONG, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, DOUBLE*) { return E_NOTIMPL; }

void CQxvRulesDataUnit::ReadItem(LONG lItem, LONG (&id)[13], DOUBLE* pdValue) {
  if (lItem < 0 || lItem >= m_lNumItems) QX_RAISE(QXV_E_BAD_ITEM_INDEX, u"");
  VARIANT_BOOL noData = VARIANT_FALSE;
  ReadCacheRecord(m_pItemCache.Get(), lItem, id, pdValue, &noData);
  if (noData != VARIANT_FALSE) *pdValue = 0.0;
}

void CQxvRulesDataUnit::HandOver(const LONG (&id)[13], DOUBLE dValue) {
  HRESULT hr = m_pRulesOMInit->InitConsolSourceMembers(m_lScenario, m_lYear, id[kP], id[kW], m_lEntity, m_lParent,
                                                       m_lValue, id[kA], id[kI], id[kC1], id[kC2], id[kC3], id[kC4],
                                                       dValue);
  if (FAILED(hr)) QX_PASS_ON(hr);
}

namespace {

// The shape of the two item readers: lock, pointer tests, initialised test,
// the outputs cleared, the body under the catch ladder, the outputs empty
// again after a failure.
template <class Body>
HRESULT RunItemReader(CQxvRulesDataUnit& unit, VARIANT* const (&outs)[7], Body&& body) {
  QxCriticalSectionLock lock(unit.m_cs);
  for (VARIANT* out : outs)
    if (!out) return E_POINTER;
  if (!unit.m_bInitialized) return E_UNEXPECTED;
  for (VARIANT* out : outs) VariantClear(out);
  IUnknown* const handler = unit.m_pIUnkErrorHandler.Get();
  HRESULT hr = QxRunMethod(handler, QX_CATCH_LADDER(), std::forward<Body>(body));
  if (FAILED(hr))
    for (VARIANT* out : outs) VariantClear(out);
  return hr;
}

}  // namespace

HRESULT CQxvRulesDataUnit::GetItemIDs2(LONG lItem, VARIANT* pvarlAccount, VARIANT* pvarlICP, VARIANT* pvarlCustom1,
                                       VARIANT* pvarlCustom2, VARIANT* pvarlCustom3, VARIANT* pvarlCustom4,
                                       VARIANT* pvardData) {
  VARIANT* const outs[7] = {pvarlAccount, pvarlICP, pvarlCustom1, pvarlCustom2, pvarlCustom3, pvarlCustom4, pvardData};
  return RunItemReader(*this, outs, [&](HRESULT&) {
    LONG id[13];
    DOUBLE value = 0.0;
    ReadItem(lItem, id, &value);
    HandOver(id, value);
    for (int d = 0; d < 6; ++d) {
      outs[d]->vt = VT_I4;
      outs[d]->lVal = id[kA + d];
    }
    pvardData->vt = VT_R8;
    pvardData->dblVal = value;
  });
}

HRESULT CQxvRulesDataUnit::GetItem(LONG lItem, VARIANT* pvarbstrAccount, VARIANT* pvarbstICP,
                                   VARIANT* pvarbstrCustom1, VARIANT* pvarbstrCustom2, VARIANT* pvarbstrCustom3,
                                   VARIANT* pvarbstrCustom4, VARIANT* pvardData) {
  VARIANT* const outs[7] = {pvarbstrAccount, pvarbstICP,      pvarbstrCustom1, pvarbstrCustom2,
                            pvarbstrCustom3, pvarbstrCustom4, pvardData};
  return RunItemReader(*this, outs, [&](HRESULT&) {
    LONG id[13];
    DOUBLE value = 0.0;
    ReadItem(lItem, id, &value);
    // The labels first, so that a failed lookup leaves the source cell as it was.
    IQxvDSTreeInfo* const trees[6] = {m_pAccountsTree.Get(), m_pICPsTree.Get(),     m_pCustomTree[0].Get(),
                                      m_pCustomTree[1].Get(), m_pCustomTree[2].Get(), m_pCustomTree[3].Get()};
    ItemLabels labels;
    for (int d = 0; d < 6; ++d) {
      HRESULT hr = trees[d]->GetItemLabel(id[kA + d], &labels.text[d]);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
    value = ItemValue(value);
    HandOver(id, value);
    // Each output is cleared just before it is written: a script may pass one
    // variable for several of them, whose earlier label would leak.
    for (int d = 0; d < 6; ++d) {
      VariantClear(outs[d]);
      outs[d]->vt = VT_BSTR;
      outs[d]->bstrVal = labels.text[d];  // the output owns the label now
      labels.text[d] = nullptr;
    }
    VariantClear(pvardData);
    pvardData->vt = VT_R8;
    pvardData->dblVal = value;
  });
}
