// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include "QMRException.h"
#include "QxAssert.h"
#include "QxRegistryProfile.h"
#include "QxTextHash.h"

QX_SOURCE_FILE("CQxvDSRulesOMParseCache");

CQxvExpParseCache* g_pStatementParseCache = nullptr;
CQxvExpParseCache* g_pExpressionParseCache = nullptr;
CQxvPOVParseCache* g_pPOVParseCache = nullptr;

namespace {

// Orders creation, clearing and destruction of the caches. Made on first use
// and deleted by DestroyAllParseCaches: the library's load hook may run before
// this file's static initialisers, and its unload hook after their destructors.
std::atomic<QxCriticalSection*> g_csParseCaches{nullptr};

QxCriticalSection& ParseCachesLock() {
  QxCriticalSection* cs = g_csParseCaches.load(std::memory_order_acquire);
  if (cs) return *cs;
  auto* made = new QxCriticalSection(QxLockRank::ParseCaches);
  if (g_csParseCaches.compare_exchange_strong(cs, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread made it first
  return *cs;
}

std::atomic<unsigned> g_creationsToPass{0}, g_creationsToFail{0};

void ReportCacheFailure(LONG line) noexcept {
  ReportError(QXV_E_UNEXPECTED, line, 1, 1, u"", kQxSourceFile, u"", u"", nullptr);
}

template <class Cache>
void CreateParseCache(Cache*& cache, LONG line) noexcept {
  try {
    const ULONG limit = GetParseCacheSize();
    QxCriticalSectionLock lock(ParseCachesLock());
    if (cache) return;
    if (g_creationsToFail > 0 && (g_creationsToPass == 0 || g_creationsToPass-- == 0)) {
      --g_creationsToFail;
      throw std::bad_alloc();  // as an exhausted memory would
    }
    cache = new Cache(limit);
  } catch (...) {
    ReportCacheFailure(line);
  }
}

// An application's POV as a key: the application, a zero (which no name holds)
// and the POV, in a room of the thread's own, which lookups reuse.
std::u16string_view POVKey(const CWideString& strAppKey, std::u16string_view pov) {
  thread_local std::u16string key;
  key.assign(strAppKey.Str()).push_back(0);
  return key.append(pov);
}

// A parsed statement or right side as an entry holds it, in 16-bit units: the
// token count (two units), each kind (one unit), then the text and each token
// text as its length (two units) and its characters; made in a room of the
// thread's own. std::length_error when the halves of the list disagree.
std::u16string_view Flat(const CWideString& text, const CStringArray& tokenTexts, const CByteArray& tokenKinds) {
  if (tokenKinds.size() != tokenTexts.size()) throw std::length_error("token texts and kinds disagree");
  thread_local std::u16string flat;
  const auto put = [&](size_t n, std::u16string_view chars) {
    if (n > UINT32_MAX) throw std::length_error("a parse result too long for the cache");
    flat.append({static_cast<char16_t>(n), static_cast<char16_t>(n >> 16)}).append(chars);
  };
  flat.clear();
  put(tokenKinds.size(), {});
  flat.append(tokenKinds.begin(), tokenKinds.end());
  put(text.GetLength(), text.Str());
  for (const CWideString& token : tokenTexts) put(token.GetLength(), token.Str());
  return flat;
}

// A copy into the caller's parts, reusing their room (see FindLocked); throws
// std::bad_alloc, and may then leave them partly written.
void FlatCopyTo(const char16_t* at, CWideString& text, CStringArray& tokenTexts, CByteArray& tokenKinds) {
  const auto take = [&](CWideString* s) {
    const uint32_t n = uint32_t{at[0]} | uint32_t{at[1]} << 16;
    if (s) s->Assign(at + 2, n);
    at += 2 + (s ? n : 0);
    return n;
  };
  const uint32_t count = take(nullptr);
  tokenKinds.resize(count);
  for (BYTE& kind : tokenKinds) kind = static_cast<BYTE>(*at++);
  tokenTexts.resize(count);
  take(&text);
  for (CWideString& token : tokenTexts) take(&token);
}

}  // namespace

CQxvParseCacheBase::CQxvParseCacheBase(ULONG limit)
    : m_nLimit(limit),
      m_nMask(std::bit_ceil(2 * std::min<size_t>(size_t{limit} + 1, size_t{1} << 20)) - 1),
      m_slots(new Slot[m_nMask + 1]()) {
  Publish();
}

size_t CQxvParseCacheBase::SlotOf(size_t hash, std::u16string_view key) noexcept {
  size_t i = hash & m_nMask;
  for (; m_slots[i].entry; i = (i + 1) & m_nMask)  // keys compared as memory: the traits compare unit by unit
    if (m_slots[i].hash == hash && m_slots[i].entry->keyLength == key.size() &&
        std::memcmp(m_slots[i].entry->Units(), key.data(), key.size() * sizeof(char16_t)) == 0)
      break;
  return i;
}

void CQxvParseCacheBase::EraseSlot(size_t i) noexcept {
  for (size_t j = (i + 1) & m_nMask; m_slots[j].entry; j = (j + 1) & m_nMask) {
    // The entry at j moves up to i unless its own slot lies after i, up to j.
    if (((j - m_slots[j].hash) & m_nMask) >= ((j - i) & m_nMask)) {
      m_slots[i] = m_slots[j];
      i = j;
    }
  }
  m_slots[i] = {};
}

void CQxvParseCacheBase::Grow() {
  std::unique_ptr<Slot[]> old(new Slot[(m_nMask + 1) * 2]());
  m_slots.swap(old);
  const size_t oldMask = std::exchange(m_nMask, m_nMask * 2 + 1);
  for (size_t i = 0; i <= oldMask; ++i)
    if (old[i].entry) m_slots[SlotOf(old[i].hash, old[i].entry->Key())] = old[i];
  Publish();
}

void CQxvParseCacheBase::MoveBefore(Entry& at, Entry& entry) noexcept {
  if (entry.next) Unlink(entry);
  QX_ASSERT(at.prev->next == &at);
  entry.prev = at.prev;
  entry.next = &at;
  at.prev = at.prev->next = &entry;
}

void CQxvParseCacheBase::Unlink(Entry& entry) noexcept {
  QX_ASSERT(entry.prev->next == &entry && entry.next->prev == &entry);
  entry.prev->next = entry.next;
  entry.next->prev = entry.prev;
}

void CQxvParseCacheBase::Evict(ULONG count, Chain& dropped) noexcept {
  QX_ASSERT(Holds());  // a walk of the whole list, once a batch
  for (; count > 0 && m_list.next != &m_list; --count) {
    Entry& victim = *m_list.next;
    EraseSlot(SlotOf(victim.hash, victim.Key()));
    Unlink(victim);
    dropped.Add(victim);
    --m_nCount;
  }
}

void CQxvParseCacheBase::TakeAll(Chain& dropped) noexcept {
  if (m_list.next == &m_list) return;
  m_list.prev->next = dropped.first;
  dropped.first = m_list.next;
  m_list.prev = m_list.next = &m_list;
  m_nCount = 0;
}

void CQxvParseCacheBase::RecordHit(Entry& entry) noexcept {
  Stripe& stripe = m_stripes[CQxSharedLock::SlotOfThisThread()];
  for (bool recorded = false; !recorded;) {
    bool full = false;
    {
      std::lock_guard hold(stripe.lock);
      uint32_t count = stripe.count.load(std::memory_order_relaxed);
      // The moment read under the stripe's lock: the stripe's hits rise. The
      // steady clock never runs back, on any core, so a hit that follows
      // another, on whichever thread, has the later moment.
      const int64_t moment = std::chrono::steady_clock::now().time_since_epoch().count();
      if (count > 0 && stripe.hits[count - 1].entry == &entry) {
        stripe.hits[count - 1].moment = moment;  // the same entry again: only its latest hit counts
        return;
      }
      if ((recorded = count < kHitsPerStripe)) {
        stripe.hits[count] = {&entry, moment};
        stripe.count.store(++count, std::memory_order_relaxed);
      }
      full = count == kHitsPerStripe;
    }
    if (!full) return;
    // A busy policy drains, or a later hit does: side by side, a hit that
    // finds its stripe full meanwhile is dropped. One thread alone always drains.
    std::unique_lock policy(m_policy, std::try_to_lock);
    if (!policy) return;
    DrainHits();
  }
}

void CQxvParseCacheBase::DrainHits() noexcept {
  size_t begin[std::size(m_stripes)], end[std::size(m_stripes)], runs = 0, n = 0;
  for (Stripe& stripe : m_stripes) {
    if (stripe.count.load(std::memory_order_relaxed) == 0) continue;  // a hit that came before is seen
    std::lock_guard hold(stripe.lock);
    begin[runs] = n;
    n = std::copy_n(stripe.hits, stripe.count.load(std::memory_order_relaxed), m_draining + n) - m_draining;
    end[runs++] = n;
    stripe.count.store(0, std::memory_order_relaxed);
  }
  // The runs merged from the latest hit back (equal moments: the later run's
  // as the later): each entry goes just before the one placed after it, at
  // its latest hit, as if every hit had moved it to the tail in turn.
  ++m_nDrains;
  for (Entry* after = &m_list;;) {
    size_t latest = runs;
    for (size_t r = 0; r < runs; ++r)
      if (end[r] > begin[r] && (latest == runs || m_draining[end[r] - 1].moment >= m_draining[end[latest] - 1].moment))
        latest = r;
    if (latest == runs) return;
    Entry& entry = *m_draining[--end[latest]].entry;  // live: entries leave only after a drain
    if (entry.drain == m_nDrains) continue;
    entry.drain = m_nDrains;
    if (after->prev != &entry) MoveBefore(*after, entry);
    after = &entry;
  }
}

bool CQxvParseCacheBase::Holds() noexcept {
  size_t length = 0, used = 0;
  for (Entry* at = m_list.next; at != &m_list; at = at->next, ++length) {
    if (length > m_nCount || at->next->prev != at) return false;  // also ends a walk in a circle
    if (m_slots[SlotOf(at->hash, at->Key())].entry != at || at->hash != CQxTextHash::Of(at->Key())) return false;
  }
  for (size_t i = 0; i <= m_nMask; ++i) used += m_slots[i].entry ? 1 : 0;
  return m_list.next->prev == &m_list && length == m_nCount && used == m_nCount &&
         m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1;
}

BOOL CQxvParseCacheBase::Clear() noexcept {
  const size_t slots = [&] { std::lock_guard hold(m_policy); return m_nCount == 0 ? 0 : m_nMask + 1; }();
  if (slots == 0) return TRUE;  // as every rules object's reset finds an empty cache: nothing to do
  // Fresh slots made before the lock, which lookups then wait for no longer
  // than a swap; without the room the old ones are emptied in place.
  std::unique_ptr<Slot[]> fresh(new (std::nothrow) Slot[slots]());
  Chain dropped;  // the entries, freed after the lock with the old slots
  std::lock_guard hold(m_table);
  std::lock_guard policy(m_policy);
  for (Stripe& stripe : m_stripes) {
    std::lock_guard hits(stripe.lock);
    stripe.count.store(0, std::memory_order_relaxed);  // they name entries about to go
  }
  if (fresh && m_nMask + 1 == slots)
    m_slots.swap(fresh);
  else
    std::fill_n(m_slots.get(), m_nMask + 1, Slot{});
  Publish();
  TakeAll(dropped);
  return TRUE;
}

bool CQxvParseCacheBase::IsConsistent() noexcept {
  std::lock_guard hold(m_table);
  std::lock_guard policy(m_policy);
  DrainHits();
  return Holds();
}

std::vector<CWideString> CQxvParseCacheBase::UsageOrder() {
  std::vector<CWideString> keys;
  std::lock_guard hold(m_table);
  std::lock_guard policy(m_policy);
  DrainHits();
  for (Entry* at = m_list.next; at != &m_list; at = at->next) keys.emplace_back(at->Key());
  return keys;
}

template <class Read>
bool CQxvParseCacheBase::FindWith(std::u16string_view key, Read&& read) noexcept {
  try {
    const size_t hash = CQxTextHash::Of(key);
    std::shared_lock hold(m_table);
    Entry* entry = m_slots[SlotOf(hash, key)].entry;
    if (!entry) return false;
    RecordHit(*entry);
    read(entry->Units() + entry->keyLength);  // while the lock keeps the entry alive
    return true;
  } catch (...) {
    return false;
  }
}

template <class MakeValue>
bool CQxvParseCacheBase::AddValue(std::u16string_view key, MakeValue&& makeValue) noexcept {
  try {
    const size_t hash = CQxTextHash::Of(key);  // a large cache's fill waits for little but its slot's line
    __builtin_prefetch(reinterpret_cast<const void*>(m_seenSlots + (hash & m_seenMask) * sizeof(Slot)), 1);
    const std::u16string_view value = makeValue();
    void* block = ::operator new(sizeof(Entry) + (key.size() + value.size()) * sizeof(char16_t));
    Chain made{new (block) Entry{nullptr, nullptr, 0, {}, hash, key.size()}};
    Entry& entry = *made.first;
    std::memcpy(std::copy(key.begin(), key.end(), entry.Units()), value.data(), value.size() * sizeof(char16_t));
    Chain dropped;  // what leaves the cache
    std::lock_guard hold(m_table);
    std::lock_guard policy(m_policy);
    DrainHits();  // no hit may name an entry that leaves
    size_t i = SlotOf(entry.hash, key);
    if (Entry* old = m_slots[i].entry) {  // present: the new entry takes its place, at the tail
      Unlink(*old);
      dropped.Add(*old);
      m_slots[i].entry = std::exchange(made.first, nullptr);
      MoveBefore(m_list, entry);
      return true;
    }
    // Room first, the new entry no candidate; a key present evicts nothing.
    if (m_nCount > m_nLimit) Evict(m_nLimit / 10 + 1, dropped);
    if (m_nCount >= (m_nMask + 1) / 2) Grow();
    m_slots[SlotOf(entry.hash, key)] = {entry.hash, std::exchange(made.first, nullptr)};  // the slots moved
    MoveBefore(*m_list.next, entry);  // at the head
    ++m_nCount;
    QX_ASSERT(m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1 && m_nCount <= (m_nMask + 1) / 2);
    return true;
  } catch (...) {
    return false;
  }
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                                   CByteArray& tokenKinds) noexcept {
  return FindWith(std::u16string_view(key.Str()),
                  [&](const char16_t* value) { FlatCopyTo(value, text, tokenTexts, tokenKinds); });
}

bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  return AddValue(std::u16string_view(key.Str()), [&] { return Flat(text, tokenTexts, tokenKinds); });
}

bool CQxvPOVParseCache::FindLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                   LONG plDetailIDs[6]) noexcept {
  try {
    return plDetailIDs && FindWith(POVKey(strAppKey, strPOV),
                                   [&](const char16_t* value) { std::memcpy(plDetailIDs, value, 6 * sizeof(LONG)); });
  } catch (...) {
    return false;
  }
}

bool CQxvPOVParseCache::AddLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                  const LONG plDetailIDs[6]) noexcept {
  try {
    const auto ids = [&] { return std::u16string_view(reinterpret_cast<const char16_t*>(plDetailIDs), 12); };
    return plDetailIDs && AddValue(POVKey(strAppKey, strPOV), ids);
  } catch (...) {
    return false;
  }
}

ULONG GetParseCacheSize() noexcept {
  CQxRegistryProfile profile(kQxRegistryCompany, kQxRegistryApplication, TRUE);
  const UINT size = profile.GetProfileInt(kQxRegistrySectionServer, kQxSettingParseCacheSize, 0);
  return size == 0 ? 100000 : size;
}

void CreateStatementParseCache() { CreateParseCache(g_pStatementParseCache, __LINE__); }
void CreateExpressionParseCache() { CreateParseCache(g_pExpressionParseCache, __LINE__); }
void CreatePOVParseCache() { CreateParseCache(g_pPOVParseCache, __LINE__); }

void ClearAllParseCaches() {
  try {
    QxCriticalSectionLock lock(ParseCachesLock());
    if (g_pStatementParseCache) g_pStatementParseCache->Clear();
    if (g_pExpressionParseCache) g_pExpressionParseCache->Clear();
    if (g_pPOVParseCache) g_pPOVParseCache->Clear();
  } catch (...) {
    ReportCacheFailure(__LINE__);
  }
}

void DestroyAllParseCaches() {
  try {
    QxCriticalSectionLock lock(ParseCachesLock());
    delete std::exchange(g_pStatementParseCache, nullptr);
    delete std::exchange(g_pExpressionParseCache, nullptr);
    delete std::exchange(g_pPOVParseCache, nullptr);
  } catch (...) {
    ReportCacheFailure(__LINE__);
  }
  // No rules object is left to wait for it; a later start-up (tests) makes a new one.
  delete g_csParseCaches.exchange(nullptr, std::memory_order_acq_rel);
}

void QxvTestFailParseCacheCreation(unsigned skip, unsigned times) noexcept {
  g_creationsToPass.store(skip);
  g_creationsToFail.store(times);
}
