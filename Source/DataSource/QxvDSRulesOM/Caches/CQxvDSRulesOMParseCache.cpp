// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "Caches/CQxvDSRulesOMParseCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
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
  auto* made = new QxCriticalSection(QxLockRank::ParseCaches);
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

template <class Value>
CQxvParseCacheBase<Value>::CQxvParseCacheBase(ULONG limit) : m_nLimit(limit) {
  m_list.prev = m_list.next = &m_list;
  m_map.reserve(Buckets());
}

template <class Value>
size_t CQxvParseCacheBase<Value>::Buckets() const noexcept {
  // For the whole limit (up to a million entries): a rehash walks every node
  // while it holds the lock.
  return std::min<size_t>(static_cast<size_t>(m_nLimit) + 1, size_t{1} << 20);
}

template <class Value>
ULONG CQxvParseCacheBase<Value>::GetCount() noexcept {
  std::lock_guard hold(m_lock);
  return m_nCount;
}

template <class Value>
void CQxvParseCacheBase<Value>::LinkBefore(Links& at, Entry& entry) noexcept {
  QX_ASSERT(at.prev->next == &at);
  entry.prev = at.prev;
  entry.next = &at;
  at.prev->next = &entry;
  at.prev = &entry;
}

template <class Value>
void CQxvParseCacheBase<Value>::Unlink(Entry& entry) noexcept {
  QX_ASSERT(entry.prev->next == &entry && entry.next->prev == &entry);
  entry.prev->next = entry.next;
  entry.next->prev = entry.prev;
}

template <class Value>
void CQxvParseCacheBase<Value>::Touch(Entry& entry) noexcept {
  if (m_list.prev == &entry) return;  // at the tail already
  Unlink(entry);
  LinkBefore(m_list, entry);
}

template <class Value>
void CQxvParseCacheBase<Value>::Evict(ULONG count, std::vector<Node>& dropped) {
  QX_ASSERT(Holds());  // a walk of the whole list, once a batch
  dropped.reserve(count);
  for (; count > 0 && m_list.next != &m_list; --count) {
    Entry& victim = static_cast<Entry&>(*m_list.next);
    const auto it = m_map.find(Hashed<std::u16string_view>{victim.key->text, victim.key->hash});
    QX_ASSERT(it != m_map.end() && &it->second == &victim);
    Unlink(victim);
    dropped.push_back(m_map.extract(it));  // within the reserve
    --m_nCount;
  }
}

template <class Value>
bool CQxvParseCacheBase<Value>::Holds() const noexcept {
  size_t length = 0;
  for (const Links* at = m_list.next; at != &m_list; at = at->next, ++length) {
    if (length > m_nCount || at->next->prev != at) return false;  // also ends a walk in a circle
    const Entry& entry = static_cast<const Entry&>(*at);
    const std::u16string_view text = entry.key->text;
    const auto found = m_map.find(Hashed<std::u16string_view>{text, entry.key->hash});
    if (found == m_map.end() || &found->second != &entry || entry.key->hash != KeyHash{}(text)) return false;
  }
  return m_list.next->prev == &m_list && length == m_nCount && m_map.size() == m_nCount &&
         m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1;
}

template <class Value>
BOOL CQxvParseCacheBase<Value>::Clear() noexcept {
  Map emptied;
  try {
    emptied.reserve(Buckets());
  } catch (...) {
    // Without the room the map only grows as it fills.
  }
  {
    std::lock_guard hold(m_lock);
    m_map.swap(emptied);
    m_list.prev = m_list.next = &m_list;
    m_nCount = 0;
  }
  return TRUE;  // the entries are freed here, outside the lock
}

template <class Value>
std::vector<CWideString> CQxvParseCacheBase<Value>::UsageOrder() {
  std::vector<CWideString> keys;
  std::lock_guard hold(m_lock);
  for (const Links* at = m_list.next; at != &m_list; at = at->next)
    keys.emplace_back(static_cast<const Entry*>(at)->key->text);
  return keys;
}

template <class Value>
bool CQxvParseCacheBase<Value>::IsConsistent() noexcept {
  std::lock_guard hold(m_lock);
  return Holds();
}

template <class Value>
template <class Key, class Read>
bool CQxvParseCacheBase<Value>::FindWith(const Key& key, Read&& read) noexcept {
  try {
    const size_t hash = KeyHash{}(key);
    std::lock_guard hold(m_lock);
    const auto it = m_map.find(Hashed<Key>{key, hash});
    if (it == m_map.end()) return false;
    Touch(it->second);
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
    // The node is made before the lock: a map of one bucket, kept by a load
    // factor no node reaches, makes it without a bucket array.
    const size_t hash = KeyHash{}(key);
    Map staging;
    staging.max_load_factor(16.0f);
    std::u16string text;
    AssignKey(text, key);
    staging.try_emplace(StoredKey{hash, std::move(text)}).first->second.value = std::move(value);
    Node node = staging.extract(staging.begin());
    std::vector<Node> dropped;  // what leaves the cache, freed after the lock

    std::lock_guard hold(m_lock);
    const auto present = m_map.find(Hashed<Key>{key, hash});
    if (present != m_map.end()) {
      std::swap(present->second.value, node.mapped().value);  // the old value goes out with the node
      Touch(present->second);
      return true;
    }
    if (m_nCount > m_nLimit) Evict(m_nLimit / 10 + 1, dropped);  // room first: the new entry is no candidate
    const auto it = m_map.insert(std::move(node)).position;
    it->second.key = &it->first;
    LinkBefore(*m_list.next, it->second);  // at the head
    ++m_nCount;
    QX_ASSERT(m_nCount == m_map.size() && m_nCount <= static_cast<unsigned long long>(m_nLimit) + 1);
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
