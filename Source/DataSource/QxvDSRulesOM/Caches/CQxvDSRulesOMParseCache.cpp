// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <new>
#include <stdexcept>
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
void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Takes the drain lock for an overwrite or an eviction: a few tries first,
// since a holder is gone within a fraction of a microsecond and a sleep
// costs more.
std::unique_lock<std::mutex> LockDrain(std::mutex& drain) noexcept {
  for (int tries = 0; tries < 64; ++tries) {
    if (drain.try_lock()) return std::unique_lock<std::mutex>(drain, std::adopt_lock);
    Pause();
  }
  return std::unique_lock<std::mutex>(drain);
}

// An addition that finds the cache full while another evicts: up to this
// many waits of a few spins and a yield, each followed by a new try, before
// it queues for the drain lock.
constexpr unsigned kWaitsForRoom = 16;
constexpr unsigned kSpinsForRoom = 64;

// The moment of a hit. The steady clock never runs back, on any core, so a
// hit that follows another (on whichever thread) never gets an earlier one;
// the order is exact only while it also never gives the two the same moment
// (a TSC clock source, some tens of nanoseconds apart at least).
int64_t Now() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }
}  // namespace

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit) {
  m_draining.reserve(kStripes * kRecordsPerStripe);  // a drain never allocates
  for (Shard& shard : m_shards) {
    shard.list.prev = shard.list.next = &shard.list;
    shard.map.reserve(BucketsPerShard());
    shard.spares.reserve(SparesPerShard());
  }
}

template <class Value>
size_t CQxvParseCacheBase<Value>::SparesPerShard() const noexcept {
  // A shard's share of one eviction, and a few for uneven shares: the spares
  // hold about a tenth of the limit more at most, their old texts included.
  return std::min<size_t>(static_cast<size_t>(m_nLimit) / 10 + 1, size_t{1} << 17) / std::size(m_shards) + 4;
}

template <class Value>
void CQxvParseCacheBase<Value>::KeepAsSpares(std::vector<Node>& dropped) noexcept {
  // One node a lock: the lock is held for a push, whatever the batch.
  for (Node& node : dropped) {
    Shard& shard = ShardOf(node.key().hash);
    std::lock_guard hold(shard.spareLock);
    if (shard.spares.size() == shard.spares.capacity()) continue;  // freed with the rest
    QX_ASSERT(Unrecorded(node.mapped().usage()));  // a record would name its next key
    shard.spares.push_back(std::move(node));  // within the reserve
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::Unrecorded(const Usage& entry) noexcept {
  bool found = false;
  for (Stripe& stripe : m_stripes) {
    stripe.Hold();
    const size_t n = stripe.count.load(std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) found = found || stripe.records[i].entry == &entry;
    stripe.busy.store(false, std::memory_order_release);
  }
  return !found;
}

template <class Value>
typename CQxvParseCacheBase<Value>::Node CQxvParseCacheBase<Value>::TakeSpare(Shard& shard) noexcept {
  std::lock_guard hold(shard.spareLock);
  if (shard.spares.empty()) return Node();
  Node node = std::move(shard.spares.back());
  shard.spares.pop_back();
  return node;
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
CQxvParseCacheBase<Value>::AllLists::AllLists(CQxvParseCacheBase& cache) noexcept : m_cache(cache) {
  for (Shard& shard : m_cache.m_shards) shard.listLock.lock();
}

template <class Value>
CQxvParseCacheBase<Value>::AllLists::~AllLists() {
  for (Shard& shard : m_cache.m_shards) shard.listLock.unlock();
}

template <class Value>
bool CQxvParseCacheBase<Value>::InItsMap(const Shard& shard, const Usage& entry) const noexcept {
  const auto found = shard.map.find(Hashed<std::u16string_view>{*entry.pKey, entry.hash});
  return &ShardOf(entry.hash) == &shard && found != shard.map.end() && &found->second.usage() == &entry;
}

template <class Value>
size_t CQxvParseCacheBase<Value>::SortedLength(const Shard& shard) const noexcept {
  size_t length = 0;
  // Stamps that rise also end a walk that would run in a circle.
  for (const Links* at = shard.list.next; at != &shard.list; at = at->next, ++length)
    if (at->next->prev != at ||
        (at->next != &shard.list && static_cast<const Usage*>(at->next)->stamp <= static_cast<const Usage*>(at)->stamp))
      return kBroken;
  return shard.list.next->prev == &shard.list ? length : kBroken;
}

template <class Value>
CQxvParseCacheBase<Value>::Merge::Merge(CQxvParseCacheBase& cache) noexcept : m_cache(cache) {
  for (size_t i = 0; i < std::size(m_at); ++i) {
    m_at[i] = &m_cache.m_shards[i].list;
    Step(i);
  }
}

template <class Value>
size_t CQxvParseCacheBase<Value>::Merge::Least() const noexcept {
  // The stamps kept beside the places: no entry is read again, and the
  // comparisons need no branch.
  size_t from = 0;
  for (size_t i = 1; i < std::size(m_stamp); ++i) from = m_stamp[i] < m_stamp[from] ? i : from;
  return m_stamp[from] == kEnd ? std::size(m_stamp) : from;
}

template <class Value>
void CQxvParseCacheBase<Value>::Merge::Step(size_t shard) noexcept {
  m_at[shard] = m_at[shard]->next;
  m_stamp[shard] = m_at[shard] == &m_cache.m_shards[shard].list ? kEnd : static_cast<const Usage*>(m_at[shard])->stamp;
}

template <class Value>
bool CQxvParseCacheBase<Value>::MoveToTail(Usage& entry, int64_t stamp) noexcept {
  Shard& shard = ShardOf(entry.hash);
  std::lock_guard hold(shard.listLock);
  return MoveToTailLocked(shard, entry, stamp);
}

template <class Value>
bool CQxvParseCacheBase<Value>::MoveToTailLocked(Shard& shard, Usage& entry, int64_t stamp) noexcept {
  if (!entry.prev) return false;  // an eviction's victim, still alive (see Evict)
  entry.prev->next = entry.next;
  entry.next->prev = entry.prev;
  Links& list = shard.list;
  // Only the holder of the drain lock stamps at the tails, with ticks that rise.
  // Tail stamps stay above zero, head stamps below: the merge of the lists relies on it.
  QX_ASSERT(&ShardOf(entry.hash) == &shard && stamp > 0 &&
            (list.prev == &list || static_cast<Usage*>(list.prev)->stamp < stamp));
  entry.stamp = stamp;
  entry.prev = list.prev;
  entry.next = &list;
  list.prev->next = &entry;
  list.prev = &entry;
  return true;
}

template <class Value>
bool CQxvParseCacheBase<Value>::Reserve() noexcept {
  ULONG count = m_nCount.load(std::memory_order_relaxed);
  while (count <= m_nLimit)
    if (m_nCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
  QX_ASSERT(count == static_cast<unsigned long long>(m_nLimit) + 1);
  return false;
}

template <class Value>
void CQxvParseCacheBase<Value>::GiveBack(ULONG n) noexcept {
  const ULONG was = m_nCount.fetch_sub(n, std::memory_order_relaxed);
  QX_ASSERT(was >= n);
}

template <class Value>
void CQxvParseCacheBase<Value>::InsertNew(Shard& shard, Node& node) {
  typename Map::iterator it;
  try {
    it = shard.map.insert(std::move(node)).position;
  } catch (...) {
    GiveBack();
    throw;
  }
  Usage& entry = it->second.usage();
  entry.pKey = &it->first.text;
  QX_ASSERT(&ShardOf(entry.hash) == &shard && !entry.prev && !entry.next);
  std::lock_guard hold(shard.listLock);
  // Taken under the shard's map lock held alone, so the shard's new heads
  // get ticks that rise, and stamps that fall.
  entry.stamp = -Ticks();
  QX_ASSERT(entry.stamp < 0 &&
            (shard.list.next == &shard.list || entry.stamp < static_cast<Usage*>(shard.list.next)->stamp));
  entry.prev = &shard.list;
  entry.next = shard.list.next;
  shard.list.next->prev = &entry;
  shard.list.next = &entry;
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
  // A full stripe goes into the lists now, unless the drain lock is busy:
  // its holder, or a later hit, drains it. One thread alone always gets here.
  std::unique_lock drain(m_drain, std::try_to_lock);
  if (!drain) return;
  DrainHits();
  if (!recorded) MoveToTail(entry, Ticks());  // the latest hit, after all that were recorded
}

template <class Value>
void CQxvParseCacheBase<Value>::Stripe::Hold() noexcept {
  for (unsigned spins = 0; busy.exchange(true, std::memory_order_acquire); ++spins) {
    if (spins < 64) {
      Pause();
    } else {
      std::this_thread::yield();
    }
  }
}

template <class Value>
void CQxvParseCacheBase<Value>::DrainHits() noexcept {
  m_draining.clear();
  size_t stripes = 0;
  for (Stripe& stripe : m_stripes) {
    if (stripe.count.load(std::memory_order_relaxed) == 0) continue;  // a hit that came before is seen
    stripe.Hold();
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
  if (m_draining.empty()) return;
  // A stripe's records stand in the order of its hits; those of several
  // stripes are merged by their moments (none, zero, for the records made
  // while their stripe alone held any), equal moments in the order in which
  // they were gathered.
  if (stripes > 1)
    std::sort(m_draining.begin(), m_draining.end(), [](const HitRecord& a, const HitRecord& b) {
      return a.moment != b.moment ? a.moment < b.moment : a.order < b.order;
    });
  // The i-th record's stamp is the i-th of the drain's ticks. Every list's
  // lock at once: eight locks a drain cost less than one a record.
  const int64_t first = Ticks(static_cast<int64_t>(m_draining.size()));
  AllLists hold(*this);
  for (size_t i = 0; i < m_draining.size(); ++i) {
    Usage& entry = *m_draining[i].entry;
    const bool moved = MoveToTailLocked(ShardOf(entry.hash), entry, first + static_cast<int64_t>(i));
    QX_ASSERT(moved || m_evicting);
    static_cast<void>(moved);
  }
}

template <class Value>
ULONG CQxvParseCacheBase<Value>::Evict(ULONG count, std::vector<Node>& dropped) {
  std::vector<Usage*> victims;
  victims.reserve(count);
  dropped.reserve(dropped.size() + count);
  DrainHits();  // the victims are then the least recent
  {
    AllLists hold(*this);
    for (const Shard& shard : m_shards) QX_ASSERT(SortedLength(shard) != kBroken);  // a walk of every list, once a batch
    // The merge of the lists' heads: the least stamp first.
    Merge heads(*this);
    for (size_t from; victims.size() < count && (from = heads.Least()) != std::size(m_shards);) {
      Usage& victim = heads.At(from);
      heads.Step(from);
      victim.next->prev = &m_shards[from].list;
      m_shards[from].list.next = victim.next;
      victim.prev = victim.next = nullptr;
      victims.push_back(&victim);  // within the reserve
    }
  }
  // A hit that found a victim has recorded it before the victim's shard is
  // held alone, and none finds it after.
  m_evicting = true;
  for (Shard& shard : m_shards) {
    std::unique_lock hold(shard.lock, std::defer_lock);
    ULONG taken = 0;
    for (Usage* victim : victims) {
      if (&ShardOf(victim->hash) != &shard) continue;
      if (!hold) hold.lock();
      const auto it = shard.map.find(ByRecord{victim->pKey, victim->hash});
      QX_ASSERT(it != shard.map.end() && &it->second.usage() == victim);
      dropped.push_back(shard.map.extract(it));  // within the reserve
      ++taken;
    }
    if (hold) hold.unlock();
    if (taken > 0) GiveBack(taken);  // one write of the shared count a shard
  }
  DrainHits();  // drops the victims' records while their nodes still live
  m_evicting = false;
  return static_cast<ULONG>(victims.size());
}

template <class Value>
bool CQxvParseCacheBase<Value>::Overwrite(Shard& shard, size_t hash, Node& node) noexcept {
  const auto present = shard.map.find(Hashed<std::u16string_view>{node.key().text, hash});
  if (present == shard.map.end()) return false;
  DrainHits();
  const bool moved = MoveToTail(present->second.usage(), Ticks());
  QX_ASSERT(moved);  // no eviction runs: it holds the drain lock
  static_cast<void>(moved);
  std::swap(present->second.value, node.mapped().value);  // the old value goes out with the node
  return true;
}

template <class Value>
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  Map emptied[std::size(m_shards)];
  std::vector<Node> spares[std::size(m_shards)];
  try {
    for (Map& map : emptied) map.reserve(BucketsPerShard());
    for (std::vector<Node>& room : spares) room.reserve(SparesPerShard());
  } catch (...) {
    // Without the room the maps only grow as they fill, and keep fewer spares.
  }
  {
    std::lock_guard drain(m_drain);
    AllShards<true> hold(*this);
    DrainHits();  // the records name entries about to go
    // Every map lock held alone: no addition is under way, so the count has
    // no reservation in it.
    for (size_t i = 0; i < std::size(m_shards); ++i) {
      m_shards[i].map.swap(emptied[i]);
      std::lock_guard list(m_shards[i].listLock);
      m_shards[i].list.prev = m_shards[i].list.next = &m_shards[i].list;
      std::lock_guard kept(m_shards[i].spareLock);
      m_shards[i].spares.swap(spares[i]);
    }
    m_nCount.store(0, std::memory_order_relaxed);
  }
  return TRUE;  // the entries are freed here, outside the locks
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  std::lock_guard drain(m_drain);
  AllShards<false> hold(*this);
  DrainHits();
  AllLists lists(*this);
  Merge at(*this);
  for (size_t from; (from = at.Least()) != std::size(m_shards); at.Step(from)) keys.emplace_back(*at.At(from).pKey);
  return keys;
}

template <class Value>
bool CQxvParseCacheBase<Value>::IsConsistent() noexcept {
  std::lock_guard drain(m_drain);
  AllShards<false> hold(*this);
  DrainHits();
  AllLists lists(*this);
  size_t inMaps = 0;
  for (Shard& shard : m_shards) {
    inMaps += shard.map.size();
    for (const auto& [key, entry] : shard.map)
      if (entry.usage().pKey != &key.text || entry.usage().hash != key.hash ||
          key.hash != KeyHash{}(std::u16string_view(key.text)) ||
          &ShardOf(entry.usage().hash) != &shard || !entry.usage().prev || !entry.usage().next)
        return false;
    if (SortedLength(shard) != shard.map.size()) return false;
    for (const Links* at = shard.list.next; at != &shard.list; at = at->next)
      if (!InItsMap(shard, *static_cast<const Usage*>(at))) return false;
  }
  return inMaps == GetCount() && GetCount() <= static_cast<unsigned long long>(m_nLimit) + 1;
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
    RecordHit(it->second.usage());
    return read(it->second.value);  // while the lock keeps the entry alive
  } catch (...) {
    return false;
  }
}

namespace {
// The text of a key: a text, or an application, a zero and a POV (an
// application's name holds no zero, so the first ends the application's part).
void AssignKey(std::u16string& text, std::u16string_view key) { text.assign(key); }
void AssignKey(std::u16string& text, const std::array<std::u16string_view, 2>& key) {
  text.reserve(key[0].size() + 1 + key[1].size());
  text.assign(key[0]).push_back(0);
  text.append(key[1]);
}
}  // namespace

template <class Value>
template <class Key>
bool CQxvParseCacheBase<Value>::AddValue(const Key& key, Value&& value) noexcept {
  try {
    // The node is made before the locks and handed to the map under them;
    // whatever leaves the cache is kept or freed after them.
    const size_t hash = KeyHash{}(key);
    Node node = TakeSpare(ShardOf(hash));
    if (node) {
      // The spare's key text keeps its room when that is enough; its old
      // value goes.
      AssignKey(node.key().text, key);
      node.key().hash = hash;
      node.mapped().value = std::move(value);
    } else {
      // A map of one bucket, kept by a load factor no node reaches, makes
      // the node without a bucket array.
      Map staging;
      staging.max_load_factor(16.0f);
      std::u16string text;
      AssignKey(text, key);
      staging.try_emplace(StoredKey{hash, std::move(text)}).first->second.value = std::move(value);
      node = staging.extract(staging.begin());
    }
    node.mapped().usage().hash = hash;
    Shard& shard = ShardOf(hash);
    std::vector<Node> dropped;  // what leaves the cache
    // Most additions: a new key, with room. When the cache is full, one
    // addition takes the drain lock and evicts; the others wait a little for
    // the room it makes rather than queue for its lock, each waking in turn.
    std::unique_lock<std::mutex> drain(m_drain, std::defer_lock);
    for (unsigned waits = 0;; ++waits) {
      {
        std::lock_guard hold(shard.lock);
        if (shard.map.find(Hashed<std::u16string_view>{node.key().text, hash}) != shard.map.end()) break;  // an overwrite
        if (Reserve()) {
          InsertNew(shard, node);
          return true;
        }
      }
      if (drain.try_lock() || waits == kWaitsForRoom) break;
      for (unsigned spins = 0; GetCount() > m_nLimit && spins < kSpinsForRoom; ++spins) Pause();
      if (GetCount() > m_nLimit) std::this_thread::yield();
    }
    // An overwrite, or a full cache.
    if (!drain) drain = LockDrain(m_drain);
    for (bool added = false; !added;) {
      {
        std::lock_guard hold(shard.lock);
        if (Overwrite(shard, hash, node)) break;
        if (Reserve()) {
          InsertNew(shard, node);
          added = true;
          continue;
        }
      }
      // Room first: the new entry is no candidate. Other additions may take
      // the room before this one gets back its map's lock; then it evicts
      // again. Nothing to evict: the places are reserved by additions that
      // have not yet linked their entries.
      if (Evict(m_nLimit / 10 + 1, dropped) == 0) std::this_thread::yield();
    }
    drain.unlock();
    KeepAsSpares(dropped);  // after the drain lock: other evictions need not wait for it
    return true;
  } catch (...) {
    return false;
  }
}

template class CQxvParseCacheBase<CQxvExpParseFlat>;
template class CQxvParseCacheBase<QxvPOVDetailIDs>;

// ---- the two kinds ----------------------------------------------------------------

namespace {
uint32_t ReadCount(const unsigned char* at) noexcept {
  uint32_t n;
  std::memcpy(&n, at, sizeof n);
  return n;
}

void WriteCount(unsigned char* at, size_t n) {
  if (n > UINT32_MAX) throw std::length_error("a parse result too long for the cache");
  const uint32_t value = static_cast<uint32_t>(n);
  std::memcpy(at, &value, sizeof value);
}

// The n characters at chars over the string's own, in its room when it has enough.
void AssignChars(CWideString& s, const unsigned char* chars, uint32_t n) {
  s.Assign(reinterpret_cast<const char16_t*>(chars), n);
}
}  // namespace

CQxvExpParseFlat::CQxvExpParseFlat(const CWideString& text, const CStringArray& tokenTexts,
                                   const CByteArray& tokenKinds) {
  const size_t count = tokenTexts.size();
  if (tokenKinds.size() != count) throw std::length_error("token texts and kinds disagree");
  size_t chars = text.GetLength();
  for (const CWideString& token : tokenTexts) chars += token.GetLength();
  // The characters start at an even place, aligned for char16_t.
  const size_t head = 2 * sizeof(uint32_t) + count * sizeof(uint32_t) + count + (count & 1);
  m_block = std::make_unique_for_overwrite<unsigned char[]>(head + chars * sizeof(char16_t));
  unsigned char* at = m_block.get();
  WriteCount(at, count);
  WriteCount(at + sizeof(uint32_t), text.GetLength());
  unsigned char* lengths = at + 2 * sizeof(uint32_t);
  unsigned char* kinds = lengths + count * sizeof(uint32_t);
  unsigned char* out = at + head;
  if (count > 0) std::memcpy(kinds, tokenKinds.data(), count);
  if (count & 1) kinds[count] = 0;
  std::memcpy(out, text.c_str(), text.GetLength() * sizeof(char16_t));
  out += text.GetLength() * sizeof(char16_t);
  for (size_t i = 0; i < count; ++i) {
    const size_t n = tokenTexts[i].GetLength();
    WriteCount(lengths + i * sizeof(uint32_t), n);
    std::memcpy(out, tokenTexts[i].c_str(), n * sizeof(char16_t));
    out += n * sizeof(char16_t);
  }
}

void CQxvExpParseFlat::CopyTo(CWideString& text, CStringArray& tokenTexts, CByteArray& tokenKinds) const {
  if (!m_block) {
    text.Empty();
    tokenTexts.clear();
    tokenKinds.clear();
    return;
  }
  const unsigned char* at = m_block.get();
  const uint32_t count = ReadCount(at);
  const unsigned char* lengths = at + 2 * sizeof(uint32_t);
  const unsigned char* kinds = lengths + size_t{count} * sizeof(uint32_t);
  const unsigned char* chars = kinds + count + (count & 1);
  const uint32_t textLength = ReadCount(at + sizeof(uint32_t));
  AssignChars(text, chars, textLength);
  chars += size_t{textLength} * sizeof(char16_t);
  tokenTexts.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = ReadCount(lengths + size_t{i} * sizeof(uint32_t));
    AssignChars(tokenTexts[i], chars, n);
    chars += size_t{n} * sizeof(char16_t);
  }
  tokenKinds.assign(kinds, kinds + count);
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept {
  return FindLocked(key, result.text, result.tokenTexts, result.tokenKinds);
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                                   CByteArray& tokenKinds) noexcept {
  // Copied under the lock: another thread's addition may evict the entry once it is released.
  return FindWith(std::u16string_view(key.Str()), [&](const CQxvExpParseFlat& value) {
    value.CopyTo(text, tokenTexts, tokenKinds);
    return true;
  });
}

bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  try {
    if (tokenTexts.size() != tokenKinds.size()) return false;  // never keep a list whose halves disagree
    return AddValue(std::u16string_view(key.Str()), CQxvExpParseFlat(text, tokenTexts, tokenKinds));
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

// The key of an application's POV, in its two parts: the application and
// the trimmed POV.
std::array<std::u16string_view, 2> POVKey(const CWideString& strAppKey, std::u16string_view strPOV) {
  return {std::u16string_view(strAppKey.Str()), TrimmedPOV(strPOV)};
}
}  // namespace

bool CQxvPOVParseCache::FindLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                   LONG plDetailIDs[6]) noexcept {
  if (!plDetailIDs) return false;
  // Looked up in its two parts: no key is built for a lookup.
  const std::array<std::u16string_view, 2> key = POVKey(strAppKey, strPOV);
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
    const std::array<std::u16string_view, 2> key = POVKey(strAppKey, strPOV);
    return AddValue(key, std::move(ids));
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
