// CQxvDSRulesOMParseCache.h - the three process-wide parse caches shared by
// every rules object: the statement cache maps a cleaned statement to its
// destination text and the postfix tokens of its right side, the expression
// cache a right side to its tokens, the POV cache an application and a
// destination POV to its six detail member IDs. Module start-up makes them,
// each limited to ParseCacheSize entries; every rules object's reset empties
// them; shut-down deletes them. A cache that could not be made is absent (a
// null pointer): its users treat it as a miss and skip their additions.
//
// How a cache works. One mutex guards all of it: a hash map from the key to
// its entry and the usage list threaded through the entries (a circle round a
// sentinel: next of it the head, evicted first; previous of it the tail). A
// hit moves its entry to the tail and copies the value into the caller's room,
// both under the lock, so the order is exact whatever the threads do. A new
// key's entry is linked at the head; an addition that finds more than the
// limit first evicts a tenth of the limit plus one from the head, so the count
// never passes the limit by more than one; adding a key present stores the new
// value over the old and moves the entry to the tail. The key's hash and the
// entry's node (its value one heap block) are made before the lock, and what
// leaves the cache is freed after it. The map's buckets are made for the whole
// limit (up to a million entries) at the start: it does not rehash as it fills.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QxPlatform.h"
#include "QxTextHash.h"
#include "QxTokenizer.h"
#include "WideString.h"

// A parsed statement or right side. Copies are deep.
struct CQxvExpParseResult {
  CWideString text;         // the destination in the statement cache; empty in the expression cache
  CStringArray tokenTexts;  // postfix order
  CByteArray tokenKinds;    // QxvTokenKind of each text
};

// A parsed statement or right side as the cache keeps it, in one heap block of
// 16-bit units: the token count (two units), each kind (one unit), then the
// text and each token text as its length (two units) and its characters.
class CQxvExpParseFlat {
 public:
  CQxvExpParseFlat() noexcept = default;
  // Throws std::bad_alloc; std::length_error when the halves of the list disagree or a length does not fit.
  CQxvExpParseFlat(const CWideString& text, const CStringArray& tokenTexts, const CByteArray& tokenKinds);
  // A copy into the caller's strings and arrays, reusing their room: into
  // parts that held as long texts and a list as long, it allocates nothing.
  // Throws std::bad_alloc, and may then leave them partly written.
  void CopyTo(CWideString& text, CStringArray& tokenTexts, CByteArray& tokenKinds) const;

 private:
  std::unique_ptr<char16_t[]> m_block;
};

// The detail member IDs of a destination POV: account, ICP, Custom1 to Custom4.
using QxvPOVDetailIDs = std::array<LONG, 6>;

// The map, the usage list and the lock of one cache. The public members may
// be called from any thread; none throws.
template <class Value>
class CQxvParseCacheBase {
 public:
  // An empty cache of at most limit + 1 entries. Throws std::bad_alloc.
  explicit CQxvParseCacheBase(ULONG limit);

  // Empties the cache; the limit stays. TRUE.
  BOOL Clear() noexcept;
  ULONG GetLimit() const noexcept { return m_nLimit; }
  ULONG GetCount() noexcept {
    std::lock_guard hold(m_lock);
    return m_nCount;
  }
  // For tests: the keys in eviction order (evicted first to evicted last);
  // whether map, list and count agree; the lock, to hold as another call would.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept {
    std::lock_guard hold(m_lock);
    return Holds();
  }
  QxMutex& LockForTests() noexcept { return m_lock; }

 protected:
  // On a hit, read(value) under the lock, and its answer; false on a miss or any failure.
  template <class Read>
  bool FindWith(std::u16string_view key, Read&& read) noexcept;
  // Stores value under the key, new or over the old value; false when that
  // fails, the key's entry as it was (an eviction to make room may stay).
  bool AddValue(std::u16string_view key, Value&& value) noexcept;

 private:
  // A key's text with its hash, worked out before the lock: the map's own
  // keys (Text a string) and lookup keys (a view).
  template <class Text>
  struct HashedKey {
    size_t hash;
    Text text;
  };
  using StoredKey = HashedKey<std::u16string>;
  using Hashed = HashedKey<std::u16string_view>;
  // Hashes a key by its hash and compares two by the hashes first, then
  // the texts as memory.
  struct KeyRules {
    using is_transparent = void;
    template <class Text>
    size_t operator()(const HashedKey<Text>& key) const noexcept { return key.hash; }
    template <class A, class B>
    bool operator()(const HashedKey<A>& a, const HashedKey<B>& b) const noexcept {
      return a.hash == b.hash && a.text.size() == b.text.size() &&
             std::memcmp(a.text.data(), b.text.data(), a.text.size() * sizeof(char16_t)) == 0;
    }
  };
  // The usage list's links and the value, in the map's node, which the map
  // never moves.
  struct Entry {
    Entry* prev = nullptr;
    Entry* next = nullptr;
    const StoredKey* key = nullptr;  // the map's own
    Value value{};
  };
  using Map = std::unordered_map<StoredKey, Entry, KeyRules, KeyRules>;
  using Node = typename Map::node_type;

  // Buckets for the whole limit, up to a million entries: no rehash under the lock.
  size_t Buckets() const noexcept { return std::min<size_t>(size_t{m_nLimit} + 1, size_t{1} << 20); }
  // The entry linked just before at (out of its place first); moved to the tail.
  static void MoveBefore(Entry& at, Entry& entry) noexcept;
  void Touch(Entry& entry) noexcept { if (m_list.prev != &entry) MoveBefore(m_list, entry); }
  // Up to count entries from the head into dropped; std::bad_alloc before any change.
  void Evict(ULONG count, std::vector<Node>& dropped);
  // With the lock held: whether the list links both ways and holds exactly
  // the map's entries, as many as the count, at most the limit plus one.
  bool Holds() const noexcept;

  const ULONG m_nLimit;
  QxMutex m_lock{QxLockRank::ParseCache};
  Map m_map;
  Entry m_list{&m_list, &m_list};  // the sentinel, in no map
  ULONG m_nCount = 0;
};

// The statement cache and the expression cache: text keys, exact (no case
// folding, no trimming beyond the caller's).
class CQxvExpParseCache : public CQxvParseCacheBase<CQxvExpParseFlat> {
 public:
  using CQxvParseCacheBase::CQxvParseCacheBase;

  // On a hit, a copy of the entry's text and tokens in the caller's parts and
  // true; on a miss false, the parts unchanged. A failure counts as a miss,
  // and may leave them partly written. The copy reuses their room: a hit into
  // parts that held as long a list allocates nothing.
  bool FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                  CByteArray& tokenKinds) noexcept;
  bool FindLocked(const CWideString& key, CQxvExpParseResult& r) noexcept {
    return FindLocked(key, r.text, r.tokenTexts, r.tokenKinds);
  }
  // Adds or overwrites the key's entry; false when that failed and the cache
  // holds no entry for a new key.
  bool AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                 const CByteArray& tokenKinds) noexcept;
};

// The POV cache. Member IDs belong to one application, so an entry is keyed
// by the application (its name, as the rules object holds it) and by the
// POV text, exact.
class CQxvPOVParseCache : public CQxvParseCacheBase<QxvPOVDetailIDs> {
 public:
  using CQxvParseCacheBase::CQxvParseCacheBase;

  // On a hit, the six detail IDs into plDetailIDs and true; else false, plDetailIDs unchanged.
  bool FindLocked(const CWideString& strAppKey, std::u16string_view strPOV, LONG plDetailIDs[6]) noexcept;
  bool AddLocked(const CWideString& strAppKey, std::u16string_view strPOV, const LONG plDetailIDs[6]) noexcept;
};

// The three caches; null while absent. Set only by start-up and shut-down,
// read by every rules object without further lock.
extern CQxvExpParseCache* g_pStatementParseCache;
extern CQxvExpParseCache* g_pExpressionParseCache;
extern CQxvPOVParseCache* g_pPOVParseCache;

// ParseCacheSize of the section Server; 100000 when missing or 0.
ULONG GetParseCacheSize() noexcept;
// Module start-up: each reads ParseCacheSize and makes its cache when none
// exists; a cache that cannot be made is reported and stays absent.
void CreateStatementParseCache();
void CreateExpressionParseCache();
void CreatePOVParseCache();
// Module shut-down, after the last rules object is gone: deletes the three
// caches, then the lock that orders them.
void DestroyAllParseCaches();
// The reset of every rules object: empties each cache that exists.
void ClearAllParseCaches();
// For tests: lets `skip` further cache creations pass, then makes the
// following `times` fail as an exhausted memory would.
void QxvTestFailParseCacheCreation(unsigned skip, unsigned times = 1) noexcept;
