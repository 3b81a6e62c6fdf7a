// CQxvDSRulesOMParseCache.h - the three process-wide parse caches (whole
// statements, right-hand sides, POV strings) shared by every rules object.
//
// The statement cache maps a cleaned statement to its destination text and
// the postfix tokens of its right side; the expression cache maps a right
// side to its tokens; the POV cache maps an application and a destination
// POV to its six detail member IDs. Module start-up makes the three caches,
// each limited to ParseCacheSize entries; every rules object's reset empties
// them; shut-down deletes them. A cache that could not be made is absent (a
// null pointer): its users treat it as a miss and skip their additions.
//
// How a cache works. One mutex guards all of it: a hash map from the key to
// its entry and the usage list threaded through the entries (a circle round
// a sentinel: next of it the head, evicted first; previous of it the tail).
// A hit moves its entry to the tail and copies the value into the caller's
// room, both under the lock, so the order is exact whatever the threads do.
// A new key's entry is linked at the head; an addition that finds more than
// the limit first evicts a tenth of the limit plus one from the head, so the
// count never passes the limit by more than one; adding a key present
// stores the new value over the old and moves the entry to the tail. The
// key's hash and the entry's node (its value one heap block) are made before
// the lock, and what leaves the cache is freed after it. The map's buckets
// are made for the whole limit at the start: it never rehashes as it fills.
#pragma once

#include <array>
#include <cstring>
#include <memory>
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

// A parsed statement or right side as the cache keeps it: one block of the
// texts' lengths, the kinds and then every text's characters, so that an entry
// costs the heap one chunk, not one for each text. Empty when made by default.
class CQxvExpParseFlat {
 public:
  CQxvExpParseFlat() noexcept = default;
  // The texts in one block. Throws std::bad_alloc; std::length_error when
  // the halves of the token list disagree or a size does not fit.
  CQxvExpParseFlat(const CWideString& text, const CStringArray& tokenTexts, const CByteArray& tokenKinds);
  // A copy into the caller's strings and arrays, reusing their room: into
  // parts that held as long texts and a list as long, it allocates nothing.
  // Throws std::bad_alloc, and may then leave them partly written.
  void CopyTo(CWideString& text, CStringArray& tokenTexts, CByteArray& tokenKinds) const;

 private:
  // At the start of the block: the token count, the text's length, then each
  // token text's length, all uint32_t; then the kinds, one byte each, padded
  // to an even count; then the characters of the text and of each token.
  std::unique_ptr<unsigned char[]> m_block;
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
  ~CQxvParseCacheBase() = default;
  CQxvParseCacheBase(const CQxvParseCacheBase&) = delete;
  CQxvParseCacheBase& operator=(const CQxvParseCacheBase&) = delete;

  // Empties the cache; the limit stays. TRUE.
  BOOL Clear() noexcept;

  ULONG GetLimit() const noexcept { return m_nLimit; }
  ULONG GetCount() noexcept;
  // For tests: the keys in eviction order (evicted first to evicted last);
  // whether map, list and count agree; the lock, to hold as another call would.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept;
  QxMutex& LockForTests() noexcept { return m_lock; }

 protected:
  // A lookup key with its hash, worked out before the lock.
  template <class Key>
  struct Hashed {
    const Key& key;
    size_t hash;
  };
  // The map's key: the text with its hash, so that the map hashes nothing again.
  struct StoredKey {
    size_t hash;
    std::u16string text;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const noexcept { return CQxTextHash::Of(key); }
    // An application and a POV, keyed as the application, a zero and the POV.
    size_t operator()(const std::array<std::u16string_view, 2>& key) const noexcept {
      CQxTextHash h;
      h.Add(key[0]);
      h.Add(std::u16string_view(u"", 1));
      h.Add(key[1]);
      return h.Finish();
    }
    size_t operator()(const StoredKey& key) const noexcept { return key.hash; }
    template <class Key>
    size_t operator()(const Hashed<Key>& key) const noexcept {
      return key.hash;
    }
  };
  struct KeyEqual {
    using is_transparent = void;
    // Equal texts are equal bytes: compared as memory.
    static bool Same(std::u16string_view a, std::u16string_view b) noexcept {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
    }
    static bool Same(const std::array<std::u16string_view, 2>& a, std::u16string_view b) noexcept {
      return b.size() == a[0].size() + 1 + a[1].size() && b[a[0].size()] == 0 && Same(b.substr(0, a[0].size()), a[0]) &&
             Same(b.substr(a[0].size() + 1), a[1]);
    }
    // The hashes first: the map compares none itself.
    bool operator()(const StoredKey& a, const StoredKey& b) const noexcept {
      return a.hash == b.hash && Same(a.text, b.text);
    }
    template <class Key>
    bool operator()(const Hashed<Key>& a, const StoredKey& b) const noexcept {
      return a.hash == b.hash && Same(a.key, b.text);
    }
    template <class Key>
    bool operator()(const StoredKey& a, const Hashed<Key>& b) const noexcept {
      return (*this)(b, a);
    }
  };

  // On a hit, read(value) under the lock, and its answer; false on a miss or
  // any failure.
  template <class Key, class Read>
  bool FindWith(const Key& key, Read&& read) noexcept;
  // Stores value under the key, a text or an application and a POV (a new
  // entry, or over the old value); false when that fails, with the key's
  // entry as it was (an eviction made to make room for it may stay).
  template <class Key>
  bool AddValue(const Key& key, Value&& value) noexcept;

 private:
  struct Links {
    Links* prev = nullptr;
    Links* next = nullptr;
  };
  // The usage list's links and the value, in the map's node, which the map
  // never moves.
  struct Entry : Links {
    const StoredKey* key = nullptr;  // the map's own
    Value value{};
  };
  using Map = std::unordered_map<StoredKey, Entry, KeyHash, KeyEqual>;
  using Node = typename Map::node_type;

  size_t Buckets() const noexcept;
  // The entry linked just before at; taken out of the list; moved to the tail.
  static void LinkBefore(Links& at, Entry& entry) noexcept;
  static void Unlink(Entry& entry) noexcept;
  void Touch(Entry& entry) noexcept;
  // Takes up to count entries from the head out of the list and the map into
  // dropped. Throws std::bad_alloc before it changes anything.
  void Evict(ULONG count, std::vector<Node>& dropped);
  // With the lock held: whether the list links both ways, and holds exactly
  // the map's entries, as many as the count, at most the limit plus one.
  bool Holds() const noexcept;

  const ULONG m_nLimit;
  QxMutex m_lock{QxLockRank::ParseCache};
  Map m_map;
  Links m_list;  // the sentinel
  ULONG m_nCount = 0;
};

// The statement cache and the expression cache: text keys, exact (no case
// folding, no trimming beyond the caller's).
class CQxvExpParseCache : public CQxvParseCacheBase<CQxvExpParseFlat> {
 public:
  using CQxvParseCacheBase::CQxvParseCacheBase;

  // On a hit, a copy of the entry's text and tokens in result and true; on a
  // miss false, result unchanged. A failure counts as a miss, and may leave
  // result partly written. The copy reuses result's own room: a hit into a
  // result that held as long a list allocates nothing.
  bool FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept;
  // The same into the three parts of the caller's own work area.
  bool FindLocked(const CWideString& key, CWideString& text, CStringArray& tokenTexts,
                  CByteArray& tokenKinds) noexcept;
  // Adds or overwrites the key's entry; false when that failed and the cache
  // holds no entry for a new key.
  bool AddLocked(const CWideString& key, const CWideString& text, const CStringArray& tokenTexts,
                 const CByteArray& tokenKinds) noexcept;
};

// The POV cache. Member IDs belong to one application, so an entry is keyed
// by the application (its name, as the rules object holds it) and by the
// POV text with its blanks trimmed, the same for lookups and additions.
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
// Module shut-down, after the last rules object is gone: empties and deletes
// the three caches, then the lock that orders them.
void DestroyAllParseCaches();
// The reset of every rules object: empties each cache that exists.
void ClearAllParseCaches();

// For tests: lets `skip` further cache creations pass, then makes the
// following `times` fail as an exhausted memory would.
void QxvTestFailParseCacheCreation(unsigned skip, unsigned times = 1) noexcept;
