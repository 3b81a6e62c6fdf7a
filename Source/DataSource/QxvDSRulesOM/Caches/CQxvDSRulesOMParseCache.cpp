// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <atomic>
#include <new>
#include <stdexcept>

#include "QMRException.h"
#include "QxAssert.h"
#include "QxRegistryProfile.h"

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

// An application's POV as a key: the application, a zero and the POV (an
// application's name holds no zero), in a room of the thread's own, which
// lookups reuse.
std::u16string_view POVKey(const CWideString& strAppKey, std::u16string_view pov) {
  thread_local std::u16string key;
  key.assign(strAppKey.Str()).push_back(0);
  return key.append(pov);
}

}  // namespace

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit) {
  m_map.reserve(Buckets());
}

template <class Value>
void CQxvParseCacheBase<Value>::MoveBefore(Entry& at, Entry& entry) noexcept {
  if (entry.next) {
    QX_ASSERT(entry.prev->next == &entry && entry.next->prev == &entry);
    entry.prev->next = entry.next;
    entry.next->prev = entry.prev;
  }
  QX_ASSERT(at.prev->next == &at);
  entry.prev = at.prev;
  entry.next = &at;
  at.prev = at.prev->next = &entry;
}

template <class Value>
void CQxvParseCacheBase<Value>::Evict(ULONG count, std::vector<Node>& dropped) {
  QX_ASSERT(Holds());  // a walk of the whole list, once a batch
  dropped.reserve(count);
  for (; count > 0 && m_list.next != &m_list; --count) {
    Entry& victim = *m_list.next;
    QX_ASSERT(victim.next->prev == &victim);
    m_list.next = victim.next;
    victim.next->prev = &m_list;
    dropped.push_back(m_map.extract(*victim.key));  // within the reserve
    QX_ASSERT(&dropped.back().mapped() == &victim);
    --m_nCount;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::Holds() const noexcept {
  size_t length = 0;
  for (const Entry* at = m_list.next; at != &m_list; at = at->next, ++length) {
    if (length > m_nCount || at->next->prev != at) return false;  // also ends a walk in a circle
    const StoredKey& key = *at->key;
    const auto found = m_map.find(key);
    if (found == m_map.end() || &found->second != at || key.hash != CQxTextHash::Of(key.text)) return false;
  }
  return m_list.next->prev == &m_list && length == m_nCount && m_map.size() == m_nCount &&
         m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1;
}

template <class Value>
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  Map emptied;
  try {
    emptied.reserve(Buckets());
  } catch (...) {  // without the room the map only grows as it fills
  }
  std::lock_guard hold(m_lock);
  m_map.swap(emptied);
  m_list.prev = m_list.next = &m_list;
  m_nCount = 0;
  return TRUE;  // the entries are freed after the lock
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  std::lock_guard hold(m_lock);
  for (const Entry* at = m_list.next; at != &m_list; at = at->next) keys.emplace_back(at->key->text);
  return keys;
}

template <class Value>
template <class Read>
bool CQxvParseCacheBase<Value>::FindWith(std::u16string_view key, Read&& read) noexcept {
  try {
    const Hashed hashed{CQxTextHash::Of(key), key};
    std::lock_guard hold(m_lock);
    const auto it = m_map.find(hashed);
    if (it == m_map.end()) return false;
    Touch(it->second);
    return read(it->second.value);  // while the lock keeps the entry alive
  } catch (...) {
    return false;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::AddValue(std::u16string_view key, Value&& value) noexcept {
  try {
    // The node is made before the lock: a map of one bucket, kept by a load
    // factor no node reaches, makes it without a bucket array.
    const Hashed hashed{CQxTextHash::Of(key), key};
    Map staging;
    staging.max_load_factor(16.0f);
    staging.try_emplace(StoredKey{hashed.hash, std::u16string(key)}).first->second.value = std::move(value);
    Node node = staging.extract(staging.begin());
    std::vector<Node> dropped;  // what leaves the cache, freed after the lock
    std::lock_guard hold(m_lock);
    // Room first, the new entry no candidate; a key present evicts nothing.
    if (m_nCount > m_nLimit && m_map.find(hashed) == m_map.end()) Evict(m_nLimit / 10 + 1, dropped);
    auto added = m_map.insert(std::move(node));
    if (!added.inserted) {
      std::swap(added.position->second.value, added.node.mapped().value);
      Touch(added.position->second);
      node = std::move(added.node);  // the old value goes out with it, after the lock
      return true;
    }
    added.position->second.key = &added.position->first;
    MoveBefore(*m_list.next, added.position->second);  // at the head
    ++m_nCount;
    QX_ASSERT(m_nCount == m_map.size() && m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1);
    return true;
  } catch (...) {
    return false;
  }
}

template class CQxvParseCacheBase<CQxvExpParseFlat>;
template class CQxvParseCacheBase<QxvPOVDetailIDs>;

CQxvExpParseFlat::CQxvExpParseFlat(const CWideString& text, const CStringArray& tokenTexts,
                                   const CByteArray& tokenKinds) {
  if (tokenKinds.size() != tokenTexts.size()) throw std::length_error("token texts and kinds disagree");
  size_t units = 2 + tokenKinds.size() + 2 + text.GetLength();
  for (const CWideString& token : tokenTexts) units += 2 + token.GetLength();
  m_block = std::make_unique_for_overwrite<char16_t[]>(units);
  char16_t* at = m_block.get();
  const auto put = [&](size_t n, const char16_t* chars) {
    if (n > UINT32_MAX) throw std::length_error("a parse result too long for the cache");
    *at++ = static_cast<char16_t>(n);
    *at++ = static_cast<char16_t>(n >> 16);
    if (chars) at = std::copy_n(chars, n, at);
  };
  put(tokenKinds.size(), nullptr);
  at = std::copy(tokenKinds.begin(), tokenKinds.end(), at);
  put(text.GetLength(), text.c_str());
  for (const CWideString& token : tokenTexts) put(token.GetLength(), token.c_str());
}

void CQxvExpParseFlat::CopyTo(CWideString& text, CStringArray& tokenTexts, CByteArray& tokenKinds) const {
  const char16_t* at = m_block.get();
  const auto take = [&](CWideString* s) {
    const uint32_t n = uint32_t{at[0]} | uint32_t{at[1]} << 16;
    if (s) s->Assign(at + 2, n);
    at += 2 + (s ? n : 0);
    return n;
  };
  const uint32_t count = at ? take(nullptr) : 0;
  tokenKinds.resize(count);
  for (BYTE& kind : tokenKinds) kind = static_cast<BYTE>(*at++);
  tokenTexts.resize(count);
  if (!at) return text.Empty();
  take(&text);
  for (CWideString& token : tokenTexts) take(&token);
}

bool CQxvExpParseCache::FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                                   CByteArray& tokenKinds) noexcept {
  return FindWith(std::u16string_view(key.Str()), [&](const CQxvExpParseFlat& value) {
    value.CopyTo(text, tokenTexts, tokenKinds);
    return true;
  });
}

bool CQxvExpParseCache::AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                                  const CByteArray& tokenKinds) noexcept {
  try {
    return AddValue(std::u16string_view(key.Str()), CQxvExpParseFlat(text, tokenTexts, tokenKinds));
  } catch (...) {
    return false;
  }
}

bool CQxvPOVParseCache::FindLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                   LONG plDetailIDs[6]) noexcept {
  try {
    return plDetailIDs && FindWith(POVKey(strAppKey, strPOV), [&](const QxvPOVDetailIDs& ids) {
             std::copy(ids.begin(), ids.end(), plDetailIDs);
             return true;
           });
  } catch (...) {
    return false;
  }
}

bool CQxvPOVParseCache::AddLocked(const CWideString& strAppKey, std::u16string_view strPOV,
                                  const LONG plDetailIDs[6]) noexcept {
  try {
    if (!plDetailIDs) return false;
    QxvPOVDetailIDs ids;
    std::copy(plDetailIDs, plDetailIDs + ids.size(), ids.begin());
    return AddValue(POVKey(strAppKey, strPOV), std::move(ids));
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
