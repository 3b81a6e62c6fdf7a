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
// Locks, always taken in this order: the module's lock over creation,
// clearing and destruction; a cache's map lock (lookups read, additions and
// clearing write); its usage-list lock (a hit moves its entry while other
// lookups run beside it). A hit is copied out while the map lock is held,
// since another thread's addition may evict the entry once it is released.
// Eviction: an entry is linked at the head of the usage list when added and
// moved to its tail when hit; an addition that finds the count above the
// limit first evicts a tenth of the limit plus one from the head, so entries
// never hit since their addition, newest first, go before any that was hit.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "QxPlatform.h"
#include "QxRWLock.h"
#include "QxTokenizer.h"
#include "WideString.h"

// A parsed statement or right side. Copies are deep.
struct CQxvExpParseResult {
  CWideString text;         // the destination in the statement cache; empty in the expression cache
  CStringArray tokenTexts;  // postfix order
  CByteArray tokenKinds;    // QxvTokenKind of each text
};

// The detail member IDs of a destination POV: account, ICP, Custom1 to Custom4.
using QxvPOVDetailIDs = std::array<LONG, 6>;

// The map, the limit, the usage list and the two locks of one cache. The
// public members may be called from any thread; none throws.
template <class Value>
class CQxvParseCacheBase {
 public:
  // An empty cache of at most about limit entries. Throws std::bad_alloc.
  explicit CQxvParseCacheBase(ULONG limit);
  ~CQxvParseCacheBase() = default;
  CQxvParseCacheBase(const CQxvParseCacheBase&) = delete;
  CQxvParseCacheBase& operator=(const CQxvParseCacheBase&) = delete;

  // Empties the map and the usage list; the limit stays. FALSE when the
  // locks could not be taken (the cache is then unchanged).
  BOOL Clear() noexcept;

  ULONG GetLimit() const noexcept { return m_nLimit; }
  // Entries in the usage list.
  ULONG GetCount() noexcept;
  // For tests: the keys from the head of the usage list (evicted first) to
  // its tail, and whether list, map and count agree.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept;

 protected:
  // A copy of the key's value and true; false on a miss or any failure.
  bool FindValue(const CWideString& key, Value& out) noexcept;
  // Stores value under the key (a new entry, or over the old value); false,
  // with the cache as it was, when that fails.
  bool AddValue(const CWideString& key, Value&& value) noexcept;

 private:
  struct Entry {
    Entry* pNext = nullptr;  // usage list, toward the tail
    Entry* pPrev = nullptr;
    Value value{};
    const CWideString* pKey = nullptr;  // the map's own copy of the key
  };

  // With the map lock held: the key's entry (touched) or null.
  Entry* Find(const CWideString& key);
  // With the map lock held for writing: the key's value, the entry made,
  // room made and the entry linked at the head when it is new.
  Value& Add(const CWideString& key);
  void EvictEntry(Entry* entry) noexcept;
  // Moves a hit entry to the tail, under the usage-list lock.
  void Touch(Entry* entry) noexcept;
  void ResetUsageList() noexcept;
  // Inserts entry just before node.
  static void LinkUsageEntry(Entry* node, Entry* entry) noexcept;
  // Takes an entry out of the list when both its links are set, and clears them.
  static void UnlinkUsageEntry(Entry* entry) noexcept;

  std::map<CWideString, Entry> m_map;
  const ULONG m_nLimit;
  ULONG m_nCount = 0;
  CQxRWLock m_mapLock;
  Entry m_sentinel;  // never in the map: next is the head, previous the tail
  CQxRWLock m_usageLock;
};

// The statement cache and the expression cache: text keys, exact (no case
// folding, no trimming beyond the caller's).
class CQxvExpParseCache : public CQxvParseCacheBase<CQxvExpParseResult> {
 public:
  using CQxvParseCacheBase::CQxvParseCacheBase;

  // On a hit, a copy of the entry's text and tokens in result and true; on a
  // miss (or a failure, which counts as one) false, result unchanged.
  bool FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept;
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

  // The map key of an application's POV.
  static CWideString MakeKey(const CWideString& strAppKey, std::u16string_view strPOV);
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
