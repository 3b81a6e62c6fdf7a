// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "CQxvDSRulesOMParseCache.h"

#include <atomic>
#include <new>
#include <string>

#include "QMRException.h"
#include "QxRegistryProfile.h"

// Keeps parsed rule text in process-wide maps so that repeated statements, right-hand sides and
// POVs need no second parse. A lookup or addition enters through a typed FindLocked or AddLocked,
// which forms the key or value and hands it to the shared template, where the map lock is taken
// and the map and usage list are changed together. The module-level functions make, empty and
// delete the caches under one further lock. Failures stay inside: lookups and additions turn them
// into false, while creation, clearing and destruction report them.
QX_SOURCE_FILE("CQxvDSRulesOMParseCache");

CQxvExpParseCache* g_pStatementParseCache = nullptr;
CQxvExpParseCache* g_pExpressionParseCache = nullptr;
CQxvPOVParseCache* g_pPOVParseCache = nullptr;

namespace {

constexpr ULONG kDefaultParseCacheSize = 100000;

// Orders creation, clearing and destruction of the caches. Made on first use
// and deleted by DestroyAllParseCaches, not by a static constructor and
// destructor: the library's load hook may run before this file's static
// initialisers, and at process exit its unload hook runs after their
// destructors.
std::atomic<QxCriticalSection*> g_csParseCaches{nullptr};

// Two threads may both find no lock and each build one; the compare-exchange lets one win. On
// failure it loads the winner's pointer into cs, so the loser deletes its own and both use the
// same lock.
QxCriticalSection& ParseCachesLock() {
  QxCriticalSection* cs = g_csParseCaches.load(std::memory_order_acquire);
  if (cs) return *cs;
  auto* made = new QxCriticalSection;
  if (!g_csParseCaches.compare_exchange_strong(cs, made, std::memory_order_acq_rel)) {
    delete made;  // another thread made it first
    return *cs;
  }
  return *made;
}

std::atomic<unsigned> g_creationsToPass{0};
std::atomic<unsigned> g_creationsToFail{0};

// With skip 1 and times 2, the first creation passes, the next two throw and the fourth passes.
// The separate loads and stores are enough because the caller holds the module lock.
void FailCreationWhenAsked() {
  if (g_creationsToFail.load() == 0) return;
  unsigned pass = g_creationsToPass.load();
  if (pass > 0) {
    g_creationsToPass.store(pass - 1);
    return;
  }
  g_creationsToFail.fetch_sub(1);
  throw std::bad_alloc();
}

void ReportCacheFailure(LONG line) noexcept {
  ReportError(QXV_E_UNEXPECTED, line, 1, 1, u"", kQxSourceFile, u"", u"", nullptr);
}

// An existing cache is kept together with its old limit, so a repeated start-up changes nothing.
// The size is read before the lock is taken, and line is the calling function's, which tells in
// the report which cache failed.
template <class Cache>
void CreateParseCache(Cache*& cache, LONG line) noexcept {
  try {
    const ULONG limit = GetParseCacheSize();
    QxCriticalSectionLock lock(ParseCachesLock());
    if (!cache) {
      FailCreationWhenAsked();
      cache = new Cache(limit);
    }
  } catch (...) {
    ReportCacheFailure(line);
  }
}

}  // namespace

// ---- one cache ------------------------------------------------------------------

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit) {
  // An empty list is the sentinel pointing at itself. The list is thus a ring, and linking and
  // unlinking need no special case for the first or last entry.
  m_sentinel.pNext = m_sentinel.pPrev = &m_sentinel;
}

template <class Value>
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  CQxRWLockGuard write(m_mapLock, QxLockMode::Write);
  if (!write.Held()) return FALSE;
  m_map.clear();
  ResetUsageList();
  return TRUE;
}

template <class Value>
ULONG CQxvParseCacheBase<Value>::GetCount() noexcept {
  // The count changes only under the map's write lock, so the read lock is enough here.
  CQxRWLockGuard read(m_mapLock, QxLockMode::Read);
  return read.Held() ? m_nCount : 0;
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  CQxRWLockGuard read(m_mapLock, QxLockMode::Read);
  // The map's read lock does not stop hits in other threads from relinking entries, so walking the
  // list needs the usage lock too.
  CQxRWLockGuard usage(m_usageLock, QxLockMode::Read);
  if (!read.Held() || !usage.Held()) return keys;
  for (const Entry* e = m_sentinel.pNext; e != &m_sentinel; e = e->pNext) keys.push_back(*e->pKey);
  return keys;
}

template <class Value>
bool CQxvParseCacheBase<Value>::IsConsistent() noexcept {
  CQxRWLockGuard read(m_mapLock, QxLockMode::Read);
  CQxRWLockGuard usage(m_usageLock, QxLockMode::Read);
  if (!read.Held() || !usage.Held()) return false;
  size_t linked = 0;
  for (const Entry* e = m_sentinel.pNext; e != &m_sentinel; e = e->pNext) {
    if (!e->pNext || e->pNext->pPrev != e || !e->pKey) return false;
    auto it = m_map.find(*e->pKey);
    // Compares addresses, not contents: the linked entry and its key must be the very objects
    // stored in the map.
    if (it == m_map.end() || &it->second != e || &it->first != e->pKey) return false;
    // Ends the walk if the links form a loop that never returns to the sentinel.
    if (++linked > m_map.size()) return false;
  }
  // One entry over the limit is legal, because Add evicts only when the count already exceeds it.
  // The sum is widened so that the largest possible limit does not wrap to 0.
  return linked == m_nCount && m_map.size() == m_nCount && m_sentinel.pPrev->pNext == &m_sentinel &&
         m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1;
}

template <class Value>
bool CQxvParseCacheBase<Value>::FindValue(const CWideString& key, Value& out) noexcept {
  try {
    CQxRWLockGuard read(m_mapLock, QxLockMode::Read);
    if (!read.Held()) return false;
    Entry* entry = Find(key);
    if (!entry) return false;
    Value copy(entry->value);  // while the lock keeps the entry alive
    // The copy may throw, so it goes into a local first and out keeps its old contents on failure.
    out = std::move(copy);
    return true;
  } catch (...) {
    return false;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::AddValue(const CWideString& key, Value&& value) noexcept {
  try {
    CQxRWLockGuard write(m_mapLock, QxLockMode::Write);
    if (!write.Held()) return false;
    // The value was copied before the lock; moving it in cannot fail, so no
    // entry is ever left holding an empty or partial value.
    Add(key) = std::move(value);
    return true;
  } catch (...) {
    return false;
  }
}

template <class Value>
typename CQxvParseCacheBase<Value>::Entry* CQxvParseCacheBase<Value>::Find(const CWideString& key) {
  auto it = m_map.find(key);
  if (it == m_map.end()) return nullptr;
  Touch(&it->second);
  return &it->second;
}

template <class Value>
Value& CQxvParseCacheBase<Value>::Add(const CWideString& key) {
  // Overwriting an existing key counts as a hit: the entry moves to the tail and nothing is
  // evicted.
  if (Entry* existing = Find(key)) return existing->value;
  auto [it, inserted] = m_map.try_emplace(key);  // may throw; the cache is then unchanged
  Entry* entry = &it->second;
  // Map nodes do not move when others are added or erased, so this pointer and the list links stay
  // valid until the entry itself is erased.
  entry->pKey = &it->first;
  // With a limit of 100, an addition at count 100 evicts nothing and gives 101; the next one
  // evicts 100 / 10 + 1 = 11, leaving 90, and ends at 91. The new entry is not linked yet, so the
  // loop cannot pick it.
  if (m_nCount > m_nLimit) {
    for (ULONG n = m_nLimit / 10 + 1; n > 0 && m_sentinel.pNext != &m_sentinel; --n) EvictEntry(m_sentinel.pNext);
  }
  LinkUsageEntry(m_sentinel.pNext, entry);
  ++m_nCount;
  return entry->value;
}

template <class Value>
void CQxvParseCacheBase<Value>::EvictEntry(Entry* entry) noexcept {
  // The key lives inside the map node, so it is looked up before the erase that destroys both key
  // and entry.
  auto it = m_map.find(*entry->pKey);
  UnlinkUsageEntry(entry);
  if (it != m_map.end()) m_map.erase(it);
  --m_nCount;
}

template <class Value>
void CQxvParseCacheBase<Value>::Touch(Entry* entry) noexcept {
  CQxRWLockGuard usage(m_usageLock, QxLockMode::Write);
  if (!usage.Held()) return;  // the hit stands; only its place in the list is not renewed
  UnlinkUsageEntry(entry);
  LinkUsageEntry(&m_sentinel, entry);
}

template <class Value>
void CQxvParseCacheBase<Value>::ResetUsageList() noexcept {
  // The map lock held for writing already keeps every lookup out.
  CQxRWLockGuard usage(m_usageLock, QxLockMode::Write);
  m_sentinel.pNext = m_sentinel.pPrev = &m_sentinel;
  m_nCount = 0;
}

// In a list A, B, passing the sentinel as node gives A, B, entry; passing A gives entry, A, B.
template <class Value>
void CQxvParseCacheBase<Value>::LinkUsageEntry(Entry* node, Entry* entry) noexcept {
  entry->pNext = node;
  entry->pPrev = node->pPrev;
  node->pPrev->pNext = entry;
  node->pPrev = entry;
}

template <class Value>
void CQxvParseCacheBase<Value>::UnlinkUsageEntry(Entry* entry) noexcept {
  if (entry->pNext && entry->pPrev) {
    entry->pPrev->pNext = entry->pNext;
    entry->pNext->pPrev = entry->pPrev;
  }
  entry->pNext = entry->pPrev = nullptr;
}

// The template's members are defined in this source file, so a cache of another value type needs
// its own instantiation here.
template class CQxvParseCacheBase<CQxvExpParseResult>;
template class CQxvParseCacheBase<QxvPOVDetailIDs>;

// ---- the two kinds ----------------------------------------------------------------

bool CQxvExpParseCache::FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept {
  return FindValue(key, result);
}

// The deep copy of text and tokens is made before AddValue takes the map lock, which keeps the
// time other threads are shut out short.
bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  try {
    if (tokenTexts.size() != tokenKinds.size()) return false;  // never keep a list whose halves disagree
    return AddValue(key, CQxvExpParseResult{text, tokenTexts, tokenKinds});
  } catch (...) {
    return false;
  }
}

// For application "A" and POV " X Y \n", first is 1 and last is 3, giving "A", a zero and "X Y";
// inner blanks stay. A blank POV gives just the name and the zero.
CWideString CQxvPOVParseCache::MakeKey(const CWideString& strAppKey, std::u16string_view pov) {
  // The POV trimmed as QxTrimBlanks would, without a copy of its own.
  const size_t first = pov.find_first_not_of(u" \n\t");
  const size_t last = first == std::u16string::npos ? first : pov.find_last_not_of(u" \n\t");
  std::u16string key;
  key.reserve(strAppKey.GetLength() + 1 + (first == std::u16string::npos ? 0 : last - first + 1));
  // Application names hold no zero character, so the first zero ends the application's part.
  key.append(strAppKey.Str()).push_back(0);
  if (first != std::u16string::npos) key.append(pov, first, last - first + 1);
  return CWideString(std::move(key));
}

bool CQxvPOVParseCache::FindLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                   LONG plDetailIDs[6]) noexcept {
  try {
    if (!plDetailIDs) return false;
    // The IDs arrive in a local array, so the caller's six values are untouched on a miss.
    QxvPOVDetailIDs ids{};
    if (!FindValue(MakeKey(strAppKey, strPOV), ids)) return false;
    for (size_t i = 0; i < ids.size(); ++i) plDetailIDs[i] = ids[i];
    return true;
  } catch (...) {
    return false;
  }
}

bool CQxvPOVParseCache::AddLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                  const LONG plDetailIDs[6]) noexcept {
  try {
    if (!plDetailIDs) return false;
    QxvPOVDetailIDs ids{};
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = plDetailIDs[i];
    return AddValue(MakeKey(strAppKey, strPOV), std::move(ids));
  } catch (...) {
    return false;
  }
}

// ---- module level -----------------------------------------------------------------

ULONG GetParseCacheSize() noexcept {
  CQxRegistryProfile profile(kQxRegistryCompany, kQxRegistryApplication, TRUE);
  // The fallback of 0 makes a missing setting and an explicit 0 take the same path to the default.
  const UINT size = profile.GetProfileInt(kQxRegistrySectionServer, kQxSettingParseCacheSize, 0);
  return size == 0 ? kDefaultParseCacheSize : size;
}

void CreateStatementParseCache() { CreateParseCache(g_pStatementParseCache, __LINE__); }
void CreateExpressionParseCache() { CreateParseCache(g_pExpressionParseCache, __LINE__); }
void CreatePOVParseCache() { CreateParseCache(g_pPOVParseCache, __LINE__); }

void ClearAllParseCaches() {
  // An absent cache counts as cleared. One failed Clear does not keep the others from being
  // emptied, and each failure is reported after the lock is released.
  bool cleared[3] = {true, true, true};
  try {
    QxCriticalSectionLock lock(ParseCachesLock());
    if (g_pStatementParseCache) cleared[0] = g_pStatementParseCache->Clear();
    if (g_pExpressionParseCache) cleared[1] = g_pExpressionParseCache->Clear();
    if (g_pPOVParseCache) cleared[2] = g_pPOVParseCache->Clear();
  } catch (...) {
    ReportCacheFailure(__LINE__);
    return;
  }
  for (bool ok : cleared)
    if (!ok) ReportCacheFailure(__LINE__);
}

void DestroyAllParseCaches() {
  try {
    // This guard ends with the try block, so the lock is released before it is deleted below.
    QxCriticalSectionLock lock(ParseCachesLock());
    auto destroy = [](auto*& cache) {
      if (!cache) return;
      cache->Clear();  // the destructor frees whatever a failed Clear left
      delete cache;
      cache = nullptr;
    };
    destroy(g_pStatementParseCache);
    destroy(g_pExpressionParseCache);
    destroy(g_pPOVParseCache);
  } catch (...) {
    ReportCacheFailure(__LINE__);
  }
  // Shut-down runs after the last rules object is gone, so no one waits for
  // the lock any more; a later start-up (tests) makes a new one.
  delete g_csParseCaches.exchange(nullptr, std::memory_order_acq_rel);
}

void QxvTestFailParseCacheCreation(unsigned skip, unsigned times) noexcept {
  // The number to pass is stored first, since a nonzero failure count is what arms the test hook.
  g_creationsToPass.store(skip);
  g_creationsToFail.store(times);
}
