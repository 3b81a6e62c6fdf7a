// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>

#include "QMRException.h"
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

// ---- the lock and the hash --------------------------------------------------------

namespace {
// The thread-local words of this file are initial-exec TLS. The component is
// loaded with dlopen, and LeakSanitizer's exit scan of a module's dynamic TLS
// blocks can read a stale block range and crash; static TLS is never scanned
// that way. No dynamic initialiser either: that would add a guard word of the
// default model.
#define QX_STATIC_TLS [[gnu::tls_model("initial-exec")]] thread_local

// Each thread's number, dealt out in turn when it first reads (0: none
// yet). It picks the thread's reader slot and tags its stamps on the clock.
std::atomic<unsigned> g_nextThreadNumber{0};
QX_STATIC_TLS unsigned t_threadNumberPlusOne = 0;

unsigned ThreadNumber() noexcept {
  if (t_threadNumberPlusOne == 0) t_threadNumberPlusOne = g_nextThreadNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_threadNumberPlusOne - 1;
}

// The stamps of hits: one process-wide clock for the three caches. Its word
// holds the latest stamp published and, in the low byte, the tag of the
// thread that published it. A thread reads it every kReadEvery hits and
// publishes its own stamp on its first hit and then every kPublishEvery
// hits; between those its stamps run on from its last one, or from the clock
// when that is ahead. So one thread's stamps always rise by its hits (one
// thread alone gets exactly the order of its hits), a hit seldom reads and
// more seldom writes a word that the hits of other threads write, and among
// threads a stamp is late by at most kPublishEvery hits. A stamp that is late
// only leaves an entry's later stamp alone while threads hit side by side
// (see Touch). A thread that finds another's tag on the clock when it
// publishes knows that others hit too. It counts as alone again only once
// it has found its own tag kAloneAfter times in a row: among threads that hit
// side by side, each now and then finds its own tag by chance, and a hit
// that takes itself for alone writes what the others read.
constexpr unsigned kReadEvery = 8;
constexpr unsigned kPublishEvery = 64;
constexpr unsigned kAloneAfter = 3;
constexpr unsigned kTagBits = 8;
std::atomic<uint64_t> g_hitClock{0};
QX_STATIC_TLS uint64_t t_lastHitStamp = 0;
QX_STATIC_TLS unsigned t_hitsToPublish = 0;
QX_STATIC_TLS unsigned t_ownTagsInARow = 0;
QX_STATIC_TLS bool t_hitsAlone = false;

struct HitStamp {
  uint64_t stamp;
  bool alone;  // no other thread published since this thread's last publication
};

HitStamp NextHitStamp() noexcept {
  uint64_t stamp = t_lastHitStamp + 1;
  if (t_hitsToPublish % kReadEvery == 0) {
    uint64_t seen = g_hitClock.load(std::memory_order_relaxed);
    stamp = std::max(stamp, (seen >> kTagBits) + 1);  // another thread has run on: catch up
    if (t_hitsToPublish == 0) {
      const uint64_t tag = ThreadNumber() % ((1u << kTagBits) - 1) + 1;
      while (!g_hitClock.compare_exchange_weak(seen, stamp << kTagBits | tag, std::memory_order_relaxed))
        stamp = std::max(stamp, (seen >> kTagBits) + 1);
      const bool own = seen == 0 || (seen & ((1u << kTagBits) - 1)) == tag;
      t_ownTagsInARow = own ? t_ownTagsInARow + 1 : 0;
      t_hitsAlone = seen == 0 || (own && (t_hitsAlone || t_ownTagsInARow >= kAloneAfter));
      t_hitsToPublish = kPublishEvery;
    }
  }
  --t_hitsToPublish;
  t_lastHitStamp = stamp;
  return {stamp, t_hitsAlone};
}
}  // namespace

unsigned CQxvSharedLock::SlotOfThisThread() noexcept { return ThreadNumber() % kSlots; }

namespace {
// Waits until done() holds: a short spin first, since a writer holds the
// lock for a map insertion and is gone within a microsecond or so; then the
// processor is yielded, for a holder that was itself preempted.
template <class Done>
void SpinUntil(Done&& done) noexcept {
  for (unsigned spins = 0; !done(); ++spins) {
    if (spins < 256) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}
}  // namespace

void CQxvSharedLock::lock_shared() noexcept {
  Slot& slot = m_slots[SlotOfThisThread()];
  for (;;) {
    // Counted first, then the writer flag read: a writer that set its flag
    // before sees this count and waits; one that sets it after finds the
    // count and waits for it to drop.
    slot.readers.fetch_add(1, std::memory_order_seq_cst);
    if (!m_writing.load(std::memory_order_seq_cst)) return;
    slot.readers.fetch_sub(1, std::memory_order_release);
    SpinUntil([&] { return !m_writing.load(std::memory_order_acquire); });
  }
}

void CQxvSharedLock::unlock_shared() noexcept {
  m_slots[SlotOfThisThread()].readers.fetch_sub(1, std::memory_order_release);
}

void CQxvSharedLock::lock() noexcept {
  // The writers' mutex tried while spinning first: a wait in the kernel and
  // the wake-up after it cost more than the holder's whole insertion.
  SpinUntil([&] { return m_writer.try_lock(); });
  m_writing.store(true, std::memory_order_seq_cst);
  for (Slot& slot : m_slots) SpinUntil([&] { return slot.readers.load(std::memory_order_seq_cst) == 0; });
}

void CQxvSharedLock::unlock() noexcept {
  m_writing.store(false, std::memory_order_release);
  m_writer.unlock();
}

uint64_t CQxvTextHash::MixInto(uint64_t lane, uint64_t word) noexcept {
  lane = (lane ^ word) * 0xBF58476D1CE4E5B9ull;
  return lane ^ (lane >> 31);
}

void CQxvTextHash::Mix(uint64_t word) noexcept {
  uint64_t& lane = m_h[m_nWords++ & 1];
  lane = MixInto(lane, word);
}

void CQxvTextHash::Add(std::u16string_view piece) noexcept {
  const char16_t* p = piece.data();
  size_t n = piece.size();
  m_length += n;
  // Four characters to a word, whatever the pieces' borders.
  while (m_nPending != 0 && n != 0) {
    m_pending |= static_cast<uint64_t>(*p++) << (16 * m_nPending);
    --n;
    if (++m_nPending == 4) {
      Mix(m_pending);
      m_pending = 0;
      m_nPending = 0;
    }
  }
  const auto word = [](const char16_t* at) {
    return static_cast<uint64_t>(at[0]) | static_cast<uint64_t>(at[1]) << 16 | static_cast<uint64_t>(at[2]) << 32 |
           static_cast<uint64_t>(at[3]) << 48;
  };
  if (n >= 4 && (m_nWords & 1) != 0) {
    Mix(word(p));
    p += 4, n -= 4;
  }
  // Eight characters at a time, a word to each lane.
  uint64_t even = m_h[0], odd = m_h[1];
  for (; n >= 8; n -= 8, p += 8) {
    even = MixInto(even, word(p));
    odd = MixInto(odd, word(p + 4));
    m_nWords += 2;
  }
  m_h[0] = even, m_h[1] = odd;
  if (n >= 4) {
    Mix(word(p));
    p += 4, n -= 4;
  }
  for (; n != 0; --n) m_pending |= static_cast<uint64_t>(*p++) << (16 * m_nPending++);
}

size_t CQxvTextHash::Finish() const noexcept {
  uint64_t h = m_h[0] ^ (m_h[1] * 0x9E3779B97F4A7C15ull);
  h = (h ^ m_pending ^ (static_cast<uint64_t>(m_length) << 56 | m_length)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// ---- one cache ------------------------------------------------------------------

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit), m_nHitWindow(limit / 16) {}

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
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  Map emptied[std::size(m_shards)];
  {
    AllShards<true> hold(*this);
    for (size_t i = 0; i < std::size(m_shards); ++i) {
      m_shards[i].map.swap(emptied[i]);
      m_shards[i].entries.clear();
    }
    m_nCount.store(0, std::memory_order_relaxed);
  }
  return TRUE;  // the entries are freed here, outside the locks
}

template <class Value>
ULONG CQxvParseCacheBase<Value>::GetCount() noexcept {
  return m_nCount.load(std::memory_order_relaxed);
}

template <class Value>
std::vector<const typename CQxvParseCacheBase<Value>::Entry*> CQxvParseCacheBase<Value>::InEvictionOrder() const {
  std::vector<const Entry*> order;
  for (const Shard& shard : m_shards) order.insert(order.end(), shard.entries.begin(), shard.entries.end());
  std::sort(order.begin(), order.end(),
            [](const Entry* a, const Entry* b) { return EvictionRank(*a) < EvictionRank(*b); });
  return order;
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  AllShards<false> hold(*this);
  for (const Entry* e : InEvictionOrder()) keys.emplace_back(*e->pKey);
  return keys;
}

template <class Value>
bool CQxvParseCacheBase<Value>::IsConsistent() noexcept {
  AllShards<false> hold(*this);
  const uint64_t added = m_nAdded.load(std::memory_order_relaxed);
  size_t size = 0;
  for (Shard& shard : m_shards) {
    size += shard.map.size();
    if (shard.entries.size() != shard.map.size()) return false;
    for (const auto& [key, entry] : shard.map)
      if (entry.pKey != &key || entry.added == 0 || entry.added > added || &ShardOf(KeyHash{}(key)) != &shard ||
          entry.slot >= shard.entries.size() || shard.entries[entry.slot] != &entry)
        return false;
  }
  const ULONG count = m_nCount.load(std::memory_order_relaxed);
  return size == count && count <= static_cast<unsigned long long>(m_nLimit) + 1;
}

template <class Value>
std::pair<bool, uint64_t> CQxvParseCacheBase<Value>::EvictionRank(const Entry& entry) noexcept {
  // Never hit (false) before hit; among the never hit the newest first, among the hit the least recent first.
  const uint64_t hit = entry.lastHit.load(std::memory_order_relaxed);
  return {hit != 0, hit != 0 ? hit : ~entry.added};
}

template <class Value>
bool CQxvParseCacheBase<Value>::Touch(Entry& entry) noexcept {
  const HitStamp now = NextHitStamp();
  if (!now.alone) {
    // Read before written: a line that every core reads stays shared as long as no one writes it.
    // A late stamp never moves an entry back.
    const uint64_t last = entry.lastHit.load(std::memory_order_relaxed);
    if (last != 0 && last + m_nHitWindow >= now.stamp) return false;
  }
  entry.lastHit.store(now.stamp, std::memory_order_relaxed);
  return now.alone;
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
    const bool alone = Touch(it->second);
    return read(it->second, alone);  // while the lock keeps the entry alive
  } catch (...) {
    return false;
  }
}

template <class Value>
template <class Key>
bool CQxvParseCacheBase<Value>::FindShared(const Key& key, Value& out) noexcept {
  return FindWith(key, [&](Entry& entry, bool alone) {
    if (!entry.value) return false;
    if (alone) {
      out = entry.value;  // no other thread writes its count lately
      return true;
    }
    // Made by the first hit that needs it; a thread that loses the race uses the winner's.
    SlotHandles* handles = entry.handles.load(std::memory_order_acquire);
    if (!handles) {
      auto made = std::make_unique<SlotHandles>();
      if (entry.handles.compare_exchange_strong(handles, made.get(), std::memory_order_acq_rel)) handles = made.release();
    }
    std::atomic<Value*>& mine = handles->bySlot[CQxvSharedLock::SlotOfThisThread()];
    Value* handle = mine.load(std::memory_order_acquire);
    if (!handle) {
      auto made = std::make_unique<Value>(entry.value.get(), [keep = entry.value](const void*) {});
      if (mine.compare_exchange_strong(handle, made.get(), std::memory_order_acq_rel)) handle = made.release();
    }
    out = *handle;
    return true;
  });
}

template <class Value>
bool CQxvParseCacheBase<Value>::AddValue(std::u16string&& key, Value&& value) noexcept {
  try {
    // The node is made before the lock and handed to the map under it;
    // whatever leaves the cache is freed after the lock.
    Map staging;
    staging.try_emplace(std::move(key)).first->second.value = std::move(value);
    Node node = staging.extract(staging.begin());
    const size_t hash = KeyHash{}(std::u16string_view(node.key()));
    Shard& shard = ShardOf(hash);
    Dropped dropped;
    {
      std::lock_guard hold(shard.lock);
      if (Place(shard, hash, node, false, dropped)) return true;
    }
    // Room must be made first: the least recent entries of every shard.
    AllShards<true> hold(*this);
    Place(shard, hash, node, true, dropped);
    return true;
  } catch (...) {
    return false;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::Place(Shard& shard, size_t hash, Node& node, bool mayEvict, Dropped& dropped) {
  const std::u16string_view key(node.key());
  const auto present = shard.map.find(Hashed<std::u16string_view>{key, hash});
  if (present != shard.map.end()) {
    Touch(present->second);
    // The old value and its handles go out with the node.
    std::swap(present->second.value, node.mapped().value);
    node.mapped().handles.store(present->second.handles.exchange(nullptr, std::memory_order_relaxed),
                                std::memory_order_relaxed);
    return true;
  }
  shard.entries.reserve(shard.entries.size() + 1);  // may throw; nothing has changed yet
  typename Map::iterator it;
  if (!mayEvict) {
    // The count is taken before the insertion, so that additions side by
    // side never pass the limit by more than one.
    if (m_nCount.fetch_add(1, std::memory_order_relaxed) > m_nLimit) {
      m_nCount.fetch_sub(1, std::memory_order_relaxed);
      return false;
    }
    try {
      it = shard.map.insert(std::move(node)).position;
    } catch (...) {
      m_nCount.fetch_sub(1, std::memory_order_relaxed);
      throw;
    }
  } else {
    it = shard.map.insert(std::move(node)).position;  // may throw; the cache is then unchanged
    if (m_nCount.load(std::memory_order_relaxed) > m_nLimit) {
      try {
        Evict(m_nLimit / 10 + 1, &it->second, dropped);
      } catch (...) {
        node = shard.map.extract(it);
        throw;
      }
    }
    m_nCount.fetch_add(1, std::memory_order_relaxed);
  }
  it->second.slot = shard.entries.size();
  shard.entries.push_back(&it->second);
  it->second.pKey = &it->first;
  it->second.added = m_nAdded.fetch_add(1, std::memory_order_relaxed) + 1;
  return true;
}

template <class Value>
void CQxvParseCacheBase<Value>::Evict(ULONG count, const Entry* keep, Dropped& dropped) {
  // The victims are the first `count` in eviction order among all but the
  // new entry; their order among themselves does not matter.
  struct Candidate {
    std::pair<bool, uint64_t> rank;
    Shard* shard;
    Entry* entry;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(m_nCount.load(std::memory_order_relaxed));
  for (Shard& shard : m_shards)
    for (Entry* entry : shard.entries)
      if (entry != keep) candidates.push_back({EvictionRank(*entry), &shard, entry});
  const size_t n = std::min<size_t>(count, candidates.size());
  std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  dropped.nodes.reserve(n);  // nothing below throws
  for (size_t i = 0; i < n; ++i) {
    Shard& shard = *candidates[i].shard;
    Entry* const entry = candidates[i].entry;
    // Out of the list: the last entry takes its place.
    shard.entries[entry->slot] = shard.entries.back();
    shard.entries[entry->slot]->slot = entry->slot;
    shard.entries.pop_back();
    dropped.nodes.push_back(shard.map.extract(*entry->pKey));
    m_nCount.fetch_sub(1, std::memory_order_relaxed);
  }
}

template class CQxvParseCacheBase<std::shared_ptr<const CQxvExpParseResult>>;
template class CQxvParseCacheBase<QxvPOVDetailIDs>;

// ---- the two kinds ----------------------------------------------------------------

bool CQxvExpParseCache::FindLocked(const CWideString& key, std::shared_ptr<const CQxvExpParseResult>& result) noexcept {
  return FindShared(std::u16string_view(key.Str()), result);
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept {
  // Copied under the lock, so that the hit leaves the entry's reference count alone.
  return FindWith(std::u16string_view(key.Str()), [&](const auto& entry, bool) {
    if (!entry.value) return false;
    CQxvExpParseResult copy(*entry.value);
    result = std::move(copy);
    return true;
  });
}

bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  try {
    if (tokenTexts.size() != tokenKinds.size()) return false;  // never keep a list whose halves disagree
    auto value = std::make_shared<const CQxvExpParseResult>(CQxvExpParseResult{text, tokenTexts, tokenKinds});
    return AddValue(std::u16string(key.Str()), std::move(value));
  } catch (...) {
    return false;
  }
}

namespace {
// The POV trimmed as QxTrimBlanks would, without a copy.
std::u16string_view TrimmedPOV(std::u16string_view pov) {
  const size_t first = pov.find_first_not_of(u" \n\t");
  if (first == std::u16string_view::npos) return {};
  return pov.substr(first, pov.find_last_not_of(u" \n\t") - first + 1);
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
  return FindWith(key, [&](const auto& entry, bool) {
    for (size_t i = 0; i < entry.value.size(); ++i) plDetailIDs[i] = entry.value[i];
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
