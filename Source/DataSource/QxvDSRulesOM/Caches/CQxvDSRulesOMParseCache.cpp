// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>

#include "QMRException.h"
#include "QxAssert.h"
#include "QxRegistryProfile.h"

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

namespace {
// Takes the policy lock for an addition: a few tries first, since a holder
// is gone within a fraction of a microsecond and a sleep costs more.
std::unique_lock<std::mutex> LockPolicy(std::mutex& policy) noexcept {
  for (int tries = 0; tries < 64; ++tries) {
    if (policy.try_lock()) return std::unique_lock<std::mutex>(policy, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(policy);
}

// The moment of a hit. The steady clock never runs back, on any core, so a
// hit that follows another (on whichever thread) never gets an earlier one.
int64_t Now() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }
}  // namespace

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit) {
  m_sentinel.prev = m_sentinel.next = &m_sentinel;
  m_draining.reserve(kStripes * kRecordsPerStripe);  // a drain never allocates
  for (Shard& shard : m_shards) shard.map.reserve(BucketsPerShard());
}

template <class Value>
size_t CQxvParseCacheBase<Value>::BucketsPerShard() const noexcept {
  // Buckets for the whole limit (up to a million entries) from the start: a
  // rehash walks every node, cache miss after cache miss, while it holds the
  // shard's lock.
  return std::min<size_t>(static_cast<size_t>(m_nLimit) + 1, size_t{1} << 20) / std::size(m_shards) + 1;
}

template <class Value>
template <bool kAlone>
CQxvParseCacheBase<Value>::AllShards<kAlone>::AllShards(CQxvParseCacheBase& cache) noexcept : m_cache(cache) {
  for (Shard& shard : m_cache.m_shards) kAlone ? shard.lock.lock() : shard.lock.lock_shared();
}

template <class Value>
template <bool kAlone>
CQxvParseCacheBase<Value>::AllShards<kAlone>::~AllShards() {
  for (Shard& shard : m_cache.m_shards) kAlone ? shard.lock.unlock() : shard.lock.unlock_shared();
}

template <class Value>
size_t CQxvParseCacheBase<Value>::InMaps() const noexcept {
  size_t entries = 0;
  for (const Shard& shard : m_shards) entries += shard.map.size();
  return entries;
}

template <class Value>
bool CQxvParseCacheBase<Value>::InItsMap(const Usage& entry) const noexcept {
  const Shard& shard = ShardOf(entry.hash);
  const auto found = shard.map.find(Hashed<std::u16string_view>{*entry.pKey, entry.hash});
  return found != shard.map.end() && found->second.usage.get() == &entry;
}

template <class Value>
bool CQxvParseCacheBase<Value>::ListAgrees() const noexcept {
  const size_t count = GetCount();
  size_t inList = 0;
  // A walk that meets an entry twice runs past the count.
  for (const Links* at = m_sentinel.next; at != &m_sentinel; at = at->next)
    if (at->next->prev != at || ++inList > count || !InItsMap(*static_cast<const Usage*>(at))) return false;
  return m_sentinel.next->prev == &m_sentinel && inList == count && InMaps() == count;
}

template <class Value>
void CQxvParseCacheBase<Value>::Unlink(Usage& entry) noexcept {
  QX_ASSERT(entry.prev && entry.next);
  entry.prev->next = entry.next;
  entry.next->prev = entry.prev;
  entry.prev = entry.next = nullptr;
}

template <class Value>
void CQxvParseCacheBase<Value>::MoveToTail(Usage& entry) noexcept {
  Unlink(entry);
  entry.prev = m_sentinel.prev;
  entry.next = &m_sentinel;
  m_sentinel.prev->next = &entry;
  m_sentinel.prev = &entry;
}

template <class Value>
void CQxvParseCacheBase<Value>::LinkAtHead(Usage& entry) noexcept {
  QX_ASSERT(!entry.prev && !entry.next);
  entry.prev = &m_sentinel;
  entry.next = m_sentinel.next;
  m_sentinel.next->prev = &entry;
  m_sentinel.next = &entry;
}

template <class Value>
void CQxvParseCacheBase<Value>::RecordHit(Usage& entry) noexcept {
  const unsigned index = CQxSharedLock::SlotOfThisThread() % kStripes;
  const uint32_t bit = uint32_t{1} << index;
  Stripe& stripe = m_stripes[index];
  // Another thread of the same slot records here at this moment, or a drain
  // empties the stripe: the hit is dropped.
  if (stripe.busy.exchange(true, std::memory_order_acquire)) return;
  const size_t count = stripe.count.load(std::memory_order_relaxed);
  if (count == 0) {
    m_recording.fetch_or(bit, std::memory_order_relaxed);
    stripe.timed = false;
  }
  // A moment only once another stripe holds records: the records made before
  // that, all in this stripe, carry none and so come first in a drain.
  if (!stripe.timed && (m_recording.load(std::memory_order_relaxed) & ~bit) != 0) stripe.timed = true;
  const bool recorded = count < kRecordsPerStripe;
  if (recorded) {
    stripe.records[count] = {&entry, stripe.timed ? Now() : 0, 0};
    stripe.count.store(count + 1, std::memory_order_relaxed);
  }
  const bool full = count + 1 >= kRecordsPerStripe;
  stripe.busy.store(false, std::memory_order_release);
  if (!full) return;
  // A full stripe goes into the list now, unless the policy is busy: its
  // holder, or a later hit, drains it. One thread alone always gets here.
  std::unique_lock policy(m_policy, std::try_to_lock);
  if (!policy) return;
  DrainHits();
  if (!recorded) MoveToTail(entry);  // the latest hit, after all that were recorded
}

template <class Value>
void CQxvParseCacheBase<Value>::DrainHits() noexcept {
  m_draining.clear();
  size_t stripes = 0;
  for (Stripe& stripe : m_stripes) {
    if (stripe.count.load(std::memory_order_relaxed) == 0) continue;  // a hit that came before is seen
    for (unsigned spins = 0; stripe.busy.exchange(true, std::memory_order_acquire); ++spins) {
      if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        std::this_thread::yield();  // its hit was preempted inside
      }
    }
    const size_t n = stripe.count.load(std::memory_order_relaxed);
    const uint32_t bit = uint32_t{1} << (&stripe - m_stripes);
    QX_ASSERT(n <= kRecordsPerStripe && (m_recording.load(std::memory_order_relaxed) & bit) != 0);
    for (size_t i = 0; i < n; ++i)  // within the reserve
      m_draining.push_back({stripe.records[i].entry, stripe.records[i].moment, static_cast<uint32_t>(m_draining.size())});
    stripe.count.store(0, std::memory_order_relaxed);
    m_recording.fetch_and(~bit, std::memory_order_relaxed);
    stripe.busy.store(false, std::memory_order_release);
    ++stripes;
  }
  // A stripe's records stand in the order of its hits; those of several
  // stripes are merged by their moments (none, zero, for the records made
  // while their stripe alone held any), equal moments in the order in which
  // they were gathered.
  if (stripes > 1)
    std::sort(m_draining.begin(), m_draining.end(), [](const HitRecord& a, const HitRecord& b) {
      return a.moment != b.moment ? a.moment < b.moment : a.order < b.order;
    });
  for (const HitRecord& hit : m_draining) {
    // An entry out of the list is an eviction's victim, still alive (see Evict).
    if (!hit.entry->prev) {
      QX_ASSERT(m_evicting);
      continue;
    }
    QX_ASSERT(InItsMap(*hit.entry));
    MoveToTail(*hit.entry);
  }
}

template <class Value>
void CQxvParseCacheBase<Value>::Evict(ULONG count, std::vector<Node>& dropped) {
  std::vector<Usage*> victims;
  victims.reserve(count);
  dropped.reserve(dropped.size() + count);
  DrainHits();  // the victims are then the least recent
  for (ULONG i = 0; i < count && m_sentinel.next != &m_sentinel; ++i) {
    Usage& victim = static_cast<Usage&>(*m_sentinel.next);
    Unlink(victim);
    victims.push_back(&victim);  // within the reserve
  }
  // A hit that found a victim has recorded it before the victim's shard is
  // held alone, and none finds it after.
  m_evicting = true;
  for (Shard& shard : m_shards) {
    std::unique_lock hold(shard.lock, std::defer_lock);
    for (Usage* victim : victims) {
      if (&ShardOf(victim->hash) != &shard) continue;
      if (!hold) hold.lock();
      const auto it = shard.map.find(Hashed<std::u16string_view>{*victim->pKey, victim->hash});
      QX_ASSERT(it != shard.map.end() && it->second.usage.get() == victim);
      dropped.push_back(shard.map.extract(it));  // within the reserve
      m_nCount.store(m_nCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
  }
  DrainHits();  // drops the victims' records while their nodes still live
  m_evicting = false;
}

template <class Value>
bool CQxvParseCacheBase<Value>::Overwrite(Shard& shard, size_t hash, Node& node) noexcept {
  const auto present = shard.map.find(Hashed<std::u16string_view>{node.key(), hash});
  if (present == shard.map.end()) return false;
  DrainHits();
  MoveToTail(*present->second.usage);
  std::swap(present->second.value, node.mapped().value);  // the old value goes out with the node
  return true;
}

template <class Value>
typename CQxvParseCacheBase<Value>::Entry& CQxvParseCacheBase<Value>::InsertUnlinked(Shard& shard, Node& node) {
  const auto it = shard.map.insert(std::move(node)).position;  // may throw; nothing has changed then
  it->second.usage->pKey = &it->first;
  QX_ASSERT(&ShardOf(it->second.usage->hash) == &shard);
  return it->second;
}

template <class Value>
void CQxvParseCacheBase<Value>::LinkNew(Entry& entry) noexcept {
  LinkAtHead(*entry.usage);
  m_nCount.store(m_nCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  QX_ASSERT(InMaps() == GetCount() && GetCount() <= static_cast<unsigned long long>(m_nLimit) + 1);
}

template <class Value>
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  Map emptied[std::size(m_shards)];
  try {
    for (Map& map : emptied) map.reserve(BucketsPerShard());
  } catch (...) {
    // Without the room the maps only grow as they fill.
  }
  {
    std::lock_guard policy(m_policy);
    AllShards<true> hold(*this);
    DrainHits();  // the records name entries about to go
    for (size_t i = 0; i < std::size(m_shards); ++i) m_shards[i].map.swap(emptied[i]);
    m_sentinel.prev = m_sentinel.next = &m_sentinel;
    m_nCount.store(0, std::memory_order_relaxed);
  }
  return TRUE;  // the entries are freed here, outside the locks
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  std::lock_guard policy(m_policy);
  AllShards<false> hold(*this);
  DrainHits();
  for (const Links* at = m_sentinel.next; at != &m_sentinel; at = at->next)
    keys.emplace_back(*static_cast<const Usage*>(at)->pKey);
  return keys;
}

template <class Value>
bool CQxvParseCacheBase<Value>::IsConsistent() noexcept {
  std::lock_guard policy(m_policy);
  AllShards<false> hold(*this);
  DrainHits();
  size_t inMaps = 0;
  for (Shard& shard : m_shards) {
    inMaps += shard.map.size();
    for (const auto& [key, entry] : shard.map)
      if (!entry.usage || entry.usage->pKey != &key || entry.usage->hash != KeyHash{}(std::u16string_view(key)) ||
          &ShardOf(entry.usage->hash) != &shard || !entry.usage->prev || !entry.usage->next)
        return false;
  }
  return ListAgrees() && inMaps == GetCount() && GetCount() <= static_cast<unsigned long long>(m_nLimit) + 1;
}

template <class Value>
template <class Key, class Read>
bool CQxvParseCacheBase<Value>::FindWith(const Key& key, Read&& read) noexcept {
  try {
    const size_t hash = KeyHash{}(key);
    Shard& shard = ShardOf(hash);
    std::shared_lock hold(shard.lock);
    auto it = shard.map.find(Hashed<Key>{key, hash});
    if (it == shard.map.end()) return false;
    RecordHit(*it->second.usage);
    return read(it->second.value);  // while the lock keeps the entry alive
  } catch (...) {
    return false;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::AddValue(std::u16string&& key, Value&& value) noexcept {
  try {
    // The node is made before the locks and handed to the map under them;
    // whatever leaves the cache is freed after them.
    Map staging;
    Entry& made = staging.try_emplace(std::move(key)).first->second;
    made.value = std::move(value);
    made.usage = std::make_unique<Usage>();
    Node node = staging.extract(staging.begin());
    const size_t hash = KeyHash{}(std::u16string_view(node.key()));
    node.mapped().usage->hash = hash;
    Shard& shard = ShardOf(hash);
    std::vector<Node> dropped;  // what leaves the cache
    const auto policy = LockPolicy(m_policy);
    {
      std::lock_guard hold(shard.lock);
      if (Overwrite(shard, hash, node)) return true;
      if (GetCount() <= m_nLimit) {
        Entry& entry = InsertUnlinked(shard, node);
        DrainHits();  // the buffers then hold no hit from before the new head
        LinkNew(entry);
        return true;
      }
    }
    // Room first: the new entry is no candidate. No other addition runs
    // while the policy lock is held, so the key stays absent meanwhile.
    Evict(m_nLimit / 10 + 1, dropped);
    {
      std::lock_guard hold(shard.lock);
      LinkNew(InsertUnlinked(shard, node));
    }
    QX_ASSERT(ListAgrees());  // a walk of the whole list, once in a tenth of the limit's additions
    return true;
  } catch (...) {
    return false;
  }
}

template class CQxvParseCacheBase<CQxvExpParseResult>;
template class CQxvParseCacheBase<QxvPOVDetailIDs>;

// ---- the two kinds ----------------------------------------------------------------

bool CQxvExpParseCache::FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept {
  return FindLocked(key, result.text, result.tokenTexts, result.tokenKinds);
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                                   CByteArray& tokenKinds) noexcept {
  // Copied under the lock: another thread's addition may evict the entry once it is released.
  return FindWith(std::u16string_view(key.Str()), [&](const CQxvExpParseResult& value) {
    text = value.text;
    tokenTexts = value.tokenTexts;
    tokenKinds = value.tokenKinds;
    return true;
  });
}

bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  try {
    if (tokenTexts.size() != tokenKinds.size()) return false;  // never keep a list whose halves disagree
    return AddValue(std::u16string(key.Str()), CQxvExpParseResult{text, tokenTexts, tokenKinds});
  } catch (...) {
    return false;
  }
}

namespace {
// The POV trimmed as QxTrimBlanks would, without a copy.
std::u16string_view TrimmedPOV(std::u16string_view pov) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\t'; };
  size_t first = 0, end = pov.size();
  while (first < end && blank(pov[first])) ++first;
  while (end > first && blank(pov[end - 1])) --end;
  return pov.substr(first, end - first);
}
}  // namespace

CWideString CQxvPOVParseCache::MakeKey(const CWideString& strAppKey, std::u16string_view pov) {
  const std::u16string_view trimmed = TrimmedPOV(pov);
  std::u16string key;
  key.reserve(strAppKey.GetLength() + 1 + trimmed.size());
  // Application names hold no zero character, so the first zero ends the application's part.
  key.append(strAppKey.Str()).push_back(0);
  key.append(trimmed);
  return CWideString(std::move(key));
}

bool CQxvPOVParseCache::FindLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                   LONG plDetailIDs[6]) noexcept {
  if (!plDetailIDs) return false;
  // Looked up in its two parts: no key is built for a lookup.
  const std::array<std::u16string_view, 2> key{std::u16string_view(strAppKey.Str()), TrimmedPOV(strPOV)};
  return FindWith(key, [&](const QxvPOVDetailIDs& ids) {
    for (size_t i = 0; i < ids.size(); ++i) plDetailIDs[i] = ids[i];
    return true;
  });
}

bool CQxvPOVParseCache::AddLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                  const LONG plDetailIDs[6]) noexcept {
  try {
    if (!plDetailIDs) return false;
    QxvPOVDetailIDs ids{};
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = plDetailIDs[i];
    std::u16string key = MakeKey(strAppKey, strPOV).Str();
    return AddValue(std::move(key), std::move(ids));
  } catch (...) {
    return false;
  }
}

// ---- module level -----------------------------------------------------------------

ULONG GetParseCacheSize() noexcept {
  CQxRegistryProfile profile(kQxRegistryCompany, kQxRegistryApplication, TRUE);
  const UINT size = profile.GetProfileInt(kQxRegistrySectionServer, kQxSettingParseCacheSize, 0);
  return size == 0 ? kDefaultParseCacheSize : size;
}

void CreateStatementParseCache() { CreateParseCache(g_pStatementParseCache, __LINE__); }
void CreateExpressionParseCache() { CreateParseCache(g_pExpressionParseCache, __LINE__); }
void CreatePOVParseCache() { CreateParseCache(g_pPOVParseCache, __LINE__); }

void ClearAllParseCaches() {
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
  g_creationsToPass.store(skip);
  g_creationsToFail.store(times);
}
