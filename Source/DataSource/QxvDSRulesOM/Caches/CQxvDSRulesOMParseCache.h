// CQxvDSRulesOMParseCache.h - the three process-wide parse caches shared by
// every rules object: the statement cache maps a cleaned statement to its
// destination text and the postfix tokens of its right side, the expression
// cache a right side to its tokens, the POV cache an application and a
// destination POV to its six detail member IDs. Module start-up makes them,
// each limited to ParseCacheSize entries; every rules object's reset empties
// them; shut-down deletes them. A cache that could not be made is absent (a
// null pointer): its users treat it as a miss and skip their additions.
//
// How a cache works. One mutex guards all of it: a hash table of the entries
// and the usage list threaded through them (a circle round a sentinel: next of
// it the head, evicted first; previous of it the tail). A hit moves its entry
// to the tail and copies the value into the caller's room, both under the
// lock, so the order is exact whatever the threads do. A new key's entry is
// linked at the head; an addition that finds more than the limit first evicts
// a tenth of the limit plus one from the head, so the count never passes the
// limit by more than one; adding a key present puts the new entry in the old
// one's place, at the tail. An entry is one heap block (links, hash, key and
// value), made before the lock; what leaves the cache is freed after it. The
// table's slots (a hash and its entry, probed in turn from the hash's own
// slot, an entry read only when its hash matches) are made for twice the
// limit (limits up to a million), so the table does not grow as it fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "QxPlatform.h"
#include "QxTokenizer.h"
#include "WideString.h"

// A parsed statement or right side. Copies are deep.
struct CQxvExpParseResult {
  CWideString text;         // the destination in the statement cache; empty in the expression cache
  CStringArray tokenTexts;  // postfix order
  CByteArray tokenKinds;    // QxvTokenKind of each text
};

// The table, the usage list and the lock of one cache. The public members may
// be called from any thread; none throws but UsageOrder.
class CQxvParseCacheBase {
 public:
  // An empty cache of at most limit + 1 entries. Throws std::bad_alloc.
  explicit CQxvParseCacheBase(ULONG limit);
  ~CQxvParseCacheBase() { Chain all; TakeAll(all); }

  // Empties the cache; the limit stays. TRUE. An empty cache is left as it is.
  BOOL Clear() noexcept;
  ULONG GetLimit() const noexcept { return m_nLimit; }
  ULONG GetCount() noexcept { std::lock_guard hold(m_lock); return m_nCount; }
  // For tests: the keys in eviction order (evicted first to evicted last);
  // whether table, list and count agree; the lock, to hold as another call would.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept { std::lock_guard hold(m_lock); return Holds(); }
  QxMutex& LockForTests() noexcept { return m_lock; }

 protected:
  // On a hit, read(value) under the lock and true; false on a miss or any failure.
  template <class Read>
  bool FindWith(std::u16string_view key, Read&& read) noexcept;
  // Stores a copy of makeValue()'s units under the key, new or over the old
  // value; false when that fails, the key's entry as it was (an eviction to
  // make room may stay). The key's slot is fetched while the value is made.
  template <class MakeValue>
  bool AddValue(std::u16string_view key, MakeValue&& makeValue) noexcept;

 private:
  // The usage list's links, the key's hash and length, then the key's and the value's units.
  struct Entry {
    Entry *prev, *next;
    size_t hash, keyLength;
    char16_t* Units() noexcept { return reinterpret_cast<char16_t*>(this + 1); }
    std::u16string_view Key() noexcept { return {Units(), keyLength}; }
  };
  // Entries chained through next, freed with the chain: what leaves the cache
  // (after the lock), or a new entry until it is in.
  struct Chain {
    Entry* first = nullptr;
    ~Chain() { while (first) ::operator delete(std::exchange(first, first->next)); }
    void Add(Entry& entry) noexcept { entry.next = std::exchange(first, &entry); }
  };
  struct Slot { size_t hash; Entry* entry; };  // empty while entry is null

  // The slot of the key, else the empty one where it belongs.
  size_t SlotOf(size_t hash, std::u16string_view key) noexcept;
  // Empties slot i, moving up the entries probed past it.
  void EraseSlot(size_t i) noexcept;
  // Twice the slots (limits past a million only); std::bad_alloc before any change.
  void Grow();
  // The slots and the mask for additions to read before the lock, to fetch a
  // slot's line early: a pair half seen after a swap fetches in vain.
  void Publish() noexcept { m_seenSlots = reinterpret_cast<uintptr_t>(m_slots.get()); m_seenMask = m_nMask; }
  // The entry linked just before at (out of its place first); moved to the tail.
  static void MoveBefore(Entry& at, Entry& entry) noexcept;
  static void Unlink(Entry& entry) noexcept;
  void Touch(Entry& entry) noexcept { if (m_list.prev != &entry) MoveBefore(m_list, entry); }
  // Up to count entries from the head into dropped.
  void Evict(ULONG count, Chain& dropped) noexcept;
  // Every entry into dropped; the list and the count empty, the slots as they were.
  void TakeAll(Chain& dropped) noexcept;
  // With the lock held: whether the list links both ways and holds exactly
  // the table's entries, as many as the count, at most the limit plus one.
  bool Holds() noexcept;

  const ULONG m_nLimit;
  QxMutex m_lock{QxLockRank::ParseCache};
  size_t m_nMask;  // the number of slots, a power of two, less one
  std::unique_ptr<Slot[]> m_slots;
  std::atomic<uintptr_t> m_seenSlots;
  std::atomic<size_t> m_seenMask;
  Entry m_list{&m_list, &m_list, 0, 0};  // the sentinel, in no slot
  ULONG m_nCount = 0;
};

// The statement cache and the expression cache: text keys, exact (no case
// folding, no trimming beyond the caller's).
class CQxvExpParseCache : public CQxvParseCacheBase {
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
class CQxvPOVParseCache : public CQxvParseCacheBase {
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
