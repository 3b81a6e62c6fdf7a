// CQxvDSRulesOM_DataCachePool.cpp - the rules object's pool of ten data caches
// and the caches it makes for scripts.
//
// Statements borrow caches by slot number (0 to 9; -1 is none) and give them
// all back at their end. The pool vectors hold one reference to each cache
// for the object's lifetime and record which slot is lent; beside them the
// object keeps each cache's interface and a bit per lent slot, so that
// lending and giving back read no vector element and touch no reference
// count. A lent cache is keyed for the current data unit, a free one is
// empty and keyed to nothing. Everything here runs under the lock of the
// calling method.
#include "RulesObject/CQxvDSRulesOM.h"

#include <new>
#include <optional>
#include <utility>

#include "Caches/CQxvRulesOMDataCache.h"
#include "Module/QxvDSRulesOMModule.h"

QX_SOURCE_FILE("CQxvDSRulesOM_DataCachePool.cpp");

namespace {

constexpr LONG kPoolSize = 10;

// A cache's own interface, asked of the object the pool holds (a reference the result owns).
QxComPtr<IQxvRulesOMDataCache> CacheInterface(IDispatch* disp) {
  if (!disp) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvRulesOMDataCache");
  QxComPtr<IQxvRulesOMDataCache> cache;
  HRESULT hr = disp->QueryInterface(IID_IQxvRulesOMDataCache, cache.PutVoid());
  if (FAILED(hr)) QX_RAISE(hr, u"");
  if (!cache) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvRulesOMDataCache");
  return cache;
}

// Whether a slot number names a slot of the built pool.
bool IsPoolSlot(const CQxvDSRulesOM& self, LONG lSlot) noexcept {
  // Without the vectors (no pool was built) no slot can be read.
  return self.m_dataCacheInUse.GetArray() && lSlot >= 0 && lSlot < self.m_lNumDataCaches && lSlot < kPoolSize;
}

// Whether a slot of the pool is lent.
bool IsLent(const CQxvDSRulesOM& self, LONG lSlot) noexcept { return (self.m_lentSlots >> lSlot) & 1u; }

// A slot's cache: 0x80040211 for no slot, 0x8004020F for a slot without one.
IQxvRulesOMDataCache* PooledCache(const CQxvDSRulesOM& self, LONG lSlot) {
  if (!IsPoolSlot(self, lSlot)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  IQxvRulesOMDataCache* cache = self.m_pPooledCaches[lSlot];
  if (!cache) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvRulesOMDataCache");
  return cache;
}

}  // namespace

bool CQxvDSRulesOM::PoolAgrees() const noexcept {
  if (!m_dataCacheInUse.GetArray()) return m_lentSlots == 0;
  if (m_lNumDataCaches < 0 || m_lNumDataCaches > kPoolSize) return false;
  if ((m_lentSlots >> m_lNumDataCaches) != 0) return false;  // a lent bit beyond the pool
  for (LONG slot = 0; slot < m_lNumDataCaches; ++slot) {
    // Read from the vector's memory, past the system's array calls: a check
    // must not pass a fault point, or an armed fault would stop it and the
    // checked builds would count the calls apart from the plain one.
    BYTE flag = 0;
    if (!m_dataCacheInUse.PeekAtUI1(slot, &flag)) return false;
    if ((flag != 0) != IsLent(*this, slot)) return false;  // the vector and the bits tell the same
    if (IsLent(*this, slot) && !m_pPooledCaches[slot]) return false;  // a lent slot has its cache
  }
  return true;
}

void CQxvDSRulesOM::MakeDataCachePool() {
  try {
    m_lNumDataCaches = kPoolSize;
    if (!m_dataCaches.Create(VT_DISPATCH, 0, m_lNumDataCaches) ||
        !m_dataCacheInUse.Create(VT_UI1, 0, m_lNumDataCaches))
      QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
    for (LONG slot = 0; slot < m_lNumDataCaches; ++slot) {
      QxComPtr<IDispatch> cache;  // the creation's own reference, released once the pool holds one
      HRESULT hr = CreateDataCache(cache.Put(), nullptr, nullptr, nullptr);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (!m_dataCaches.SetAtDispatch(slot, cache.Get(), FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
      if (!m_dataCacheInUse.SetAtUI1(slot, 0, FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
      // The vector keeps the object alive: the interface is held without a reference.
      m_pPooledCaches[slot] = CacheInterface(cache.Get()).Get();
    }
    m_lentSlots = 0;
    QX_ASSERT(PoolAgrees());
  } catch (...) {
    // No object counts as initialised with an incomplete pool.
    m_bInitialized = 0;
    throw;
  }
}

HRESULT CQxvDSRulesOM::CreateDataCache(IDispatch** ppIDispCache, IUnknown* pIUnkCurrencyCube,
                                       IUnknown* pIUnkNodeCube, IUnknown* pIUnkTempCubeCache) {
  if (!ppIDispCache) return E_INVALIDARG;
  *ppIDispCache = nullptr;
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)pIUnkTempCubeCache;  // a new cache gets its temporary cube cache from InitMembers
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    auto cache = QxvMakeObject<CQxvRulesOMDataCache>();
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    // The cube arguments arrive as IUnknown; the cache takes them typed.
    QxComPtr<IQxvDSCurrencyCube2> currencyCube;
    QxComPtr<IQxvDSNodeCube2> nodeCube;
    if (pIUnkCurrencyCube) {
      HRESULT hr = pIUnkCurrencyCube->QueryInterface(IID_IQxvDSCurrencyCube2, currencyCube.PutVoid());
      if (FAILED(hr)) QX_RAISE(hr, u"");
      if (!currencyCube) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvDSCurrencyCube2");
    }
    if (pIUnkNodeCube) {
      HRESULT hr = pIUnkNodeCube->QueryInterface(IID_IQxvDSNodeCube2, nodeCube.PutVoid());
      if (FAILED(hr)) QX_RAISE(hr, u"");
      if (!nodeCube) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvDSNodeCube2");
    }
    HRESULT hr = cache->Initialize(m_strInputParametersForErrorLogging.c_str(), m_pMetadata.Get(), m_pData.Get(),
                                   m_lScenario, m_lYear, m_lEntity, m_lParent, m_lValue, m_dConsolidationTimestamp,
                                   currencyCube.Get(), nodeCube.Get(), nullptr);
    if (FAILED(hr)) QX_PASS_ON(hr);
    QxComPtr<IDispatch> disp;
    hr = cache->QueryInterface(IID_IDispatch, disp.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!disp) QX_RAISE(QXV_E_NOINTERFACE, u"IDispatch");
    *ppIDispCache = disp.Detach();  // now the object's only reference
  });
}

HRESULT CQxvDSRulesOM::AcquireDataCache(IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube,
                                        IUnknown* pIUnkTempCubeCache, LONG* plSlot) {
  if (!plSlot) return E_INVALIDARG;
  *plSlot = -1;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (!IsPoolSlot(*this, 0)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    LONG lSlot = -1;
    for (LONG i = 0; IsPoolSlot(*this, i) && lSlot < 0; ++i)  // the lowest free slot wins
      if (!IsLent(*this, i)) lSlot = i;
    if (lSlot < 0) QX_RAISE(QXV_E_UNEXPECTED, u"");
    *plSlot = lSlot;
    IQxvRulesOMDataCache* cache = PooledCache(*this, lSlot);
    const CWideString& text = m_strInputParametersForErrorLogging;
    if (!SysReAllocStringLen(&m_bstrPoolCallText, text.c_str(), text.GetLength())) throw std::bad_alloc();
    HRESULT hr = cache->InitMembers(m_bstrPoolCallText, m_lScenario, m_lYear, m_lEntity, m_lParent, m_lValue,
                                    m_dConsolidationTimestamp, pIUnkCurrencyCube, pIUnkNodeCube, pIUnkTempCubeCache);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // Only now is the slot lent; after any failure above it stays free.
    QX_ASSERT(!IsLent(*this, lSlot));  // a slot is never lent twice
    if (!m_dataCacheInUse.SetAtUI1(lSlot, 1, FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    m_lentSlots |= 1u << lSlot;
    QX_ASSERT(PoolAgrees());
  });
}

HRESULT CQxvDSRulesOM::GetDataCache(LONG lSlot, IQxvRulesOMDataCache** ppCache) {
  if (!ppCache) return E_INVALIDARG;
  *ppCache = nullptr;
  if (lSlot == -1) return S_OK;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (!IsPoolSlot(*this, lSlot)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    if (!IsLent(*this, lSlot)) return;
    // Handed out without a reference of its own: the pool keeps the cache alive.
    *ppCache = PooledCache(*this, lSlot);
  });
}

HRESULT CQxvDSRulesOM::ReleaseDataCache(LONG lSlot) {
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (!IsPoolSlot(*this, lSlot)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    if (!IsLent(*this, lSlot)) return;
    IQxvRulesOMDataCache* cache = PooledCache(*this, lSlot);
    // A cache that could not be emptied stays lent, out of every later
    // statement's reach, until a release empties it: a load would add to its
    // old records.
    HRESULT hr = cache->ClearCache();
    if (FAILED(hr)) QX_PASS_ON(hr);
    hr = cache->InitMembers(nullptr, -1, -1, -1, -1, -1, 0.0, nullptr, nullptr, nullptr);
    if (FAILED(hr)) QX_PASS_ON(hr);
    QX_ASSERT(IsLent(*this, lSlot));  // what is given back was lent
    if (!m_dataCacheInUse.SetAtUI1(lSlot, 0, FALSE)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    m_lentSlots &= ~(1u << lSlot);
    QX_ASSERT(PoolAgrees());
  });
}

HRESULT CQxvDSRulesOM::ReleaseAllDataCaches() {
  if (m_lentSlots == 0 && IsPoolSlot(*this, 0)) return S_OK;  // the common end of a statement: nothing lent
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (!IsPoolSlot(*this, 0)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    QX_ASSERT(PoolAgrees());
    // Every lent slot is tried, so that one that cannot be given back leaves
    // no other lent; the first failure is the answer.
    std::optional<CQMRException> first;
    for (LONG slot = 0; IsPoolSlot(*this, slot); ++slot) {
      if (!IsLent(*this, slot)) continue;
      try {
        HRESULT hr = ReleaseDataCache(slot);
        if (FAILED(hr)) QX_PASS_ON(hr);
      } catch (const CQMRException& e) {
        if (!first) first = e;
      }
    }
    if (first) throw *first;
  });
}

void CQxvDSRulesOM::SwapPoolSlots(LONG lSlotA, LONG lSlotB) {
  if (!IsPoolSlot(*this, lSlotA) || !IsPoolSlot(*this, lSlotB)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  // A free slot's cache is empty and keyed to nothing: only lent caches change places.
  QX_ASSERT(IsLent(*this, lSlotA) && IsLent(*this, lSlotB));
  // Both slots change or neither: two element writes in a row could fail
  // between them, leaving one cache in both slots and the other released
  // while its interface was still named here.
  if (!m_dataCaches.Exchange(lSlotA, lSlotB)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  std::swap(m_pPooledCaches[lSlotA], m_pPooledCaches[lSlotB]);
}

HRESULT CQxvDSRulesOM::NewDataCache(IDispatch** ppIDispCache) {
  if (!ppIDispCache) return E_INVALIDARG;
  *ppIDispCache = nullptr;
  return CreateDataCache(ppIDispCache, m_pCurrencyCube.Get(), m_pNodeCube.Get(), m_pTempCubeCache.Get());
}

HRESULT CQxvDSRulesOM::CreateInputCache(IDispatch** ppIDispCache) {
  QxCriticalSectionLock lock(m_csObject);
  if (!ppIDispCache) return E_INVALIDARG;
  *ppIDispCache = nullptr;
  if (!m_bInitialized) return E_UNEXPECTED;
  // The script owns the cache; CreateDataCache has reported its own failure.
  return CreateDataCache(ppIDispCache, m_pCurrencyCube.Get(), m_pNodeCube.Get(), m_pTempCubeCache.Get());
}

IQxvRulesOMDataCache* CQxvDSRulesOM::LoadPooledCache(const LONG (&id)[13], LONG* plCount) {
  LONG slot = -1;
  HRESULT hr = AcquireDataCache(m_pCurrencyCube.Get(), m_pNodeCube.Get(), m_pTempCubeCache.Get(), &slot);
  if (FAILED(hr)) QX_PASS_ON(hr);
  IQxvRulesOMDataCache* cache = nullptr;
  hr = GetDataCache(slot, &cache);
  if (FAILED(hr)) QX_PASS_ON(hr);
  if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
  hr = cache->LoadDataToCache(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                              id[12]);
  if (FAILED(hr)) QX_PASS_ON(hr);
  hr = cache->GetNumItemsInCache(plCount);
  if (FAILED(hr)) QX_PASS_ON(hr);
  return cache;
}

HRESULT CQxvDSRulesOM::GetCacheRecord(IQxvRulesOMDataCache* pCache, LONG i, LONG (&r)[13], DOUBLE* pdValue,
                                      VARIANT_BOOL* pvbNoData) {
  return pCache->GetCacheItem(i, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11],
                              &r[12], pdValue, pvbNoData);
}
