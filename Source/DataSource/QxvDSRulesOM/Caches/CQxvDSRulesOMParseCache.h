// CQxvDSRulesOMParseCache.h - the three process-wide parse caches shared by
// every rules object: the statement cache maps a cleaned statement to its
// destination text and the postfix tokens of its right side, the expression
// cache a right side to its tokens, the POV cache an application and a
// destination POV to its six detail member IDs. Module start-up makes them,
// each limited to ParseCacheSize entries; every rules object's reset empties
// them; shut-down deletes them. A cache that could not be made is absent (a
// null pointer): its users treat it as a miss and skip their additions.
//
// How a cache works. Its table (open addressing over slots made for twice
// the limit, up to a million) is read under a shared lock whose readers count
// themselves on lines of their own, and changed under it held alone. Each
// entry is one heap block: usage-list links (on lines of their own), hash,
// key and value. The usage list (a circle round a sentinel: next of it the
// head, evicted first) and the count belong to the policy lock. A hit, under
// the shared lock, copies the value and records the entry and the moment
// (steady clock) in its thread's stripe; the hit that fills a stripe drains
// every stripe into the list, each entry moved once by its latest moment, if
// the policy lock is free (else a hit that finds the stripe full is dropped),
// and so does every addition before it changes the table. So when calls come
// one at a time, from any thread, the order is exact. A new key's entry is
// linked at the head; an addition past the limit first evicts a tenth of the
// limit plus one from the head; a key added again takes its old entry's
// place, at the tail. Entries leave with the table held alone, after a drain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "QxPlatform.h"
#include "QxSharedLock.h"
#include "QxTokenizer.h"
#include "WideString.h"

// A parsed statement or right side. Copies are deep.
struct CQxvExpParseResult {
  CWideString text;         // the destination in the statement cache; empty in the expression cache
  CStringArray tokenTexts;  // postfix order
  CByteArray tokenKinds;    // QxvTokenKind of each text
};

// The table, the usage list, the hit stripes and the locks of one cache. The
// public members may be called from any thread; none throws but UsageOrder.
class CQxvParseCacheBase {
 public:
  // An empty cache of at most limit + 1 entries. Throws std::bad_alloc.
  explicit CQxvParseCacheBase(ULONG limit);
  ~CQxvParseCacheBase() { Chain all; TakeAll(all); }

  // Empties the cache; the limit stays. TRUE. An empty cache is left as it is.
  BOOL Clear() noexcept;
  ULONG GetLimit() const noexcept { return m_nLimit; }
  ULONG GetCount() noexcept { std::lock_guard hold(m_policy); return m_nCount; }
  // For tests: the keys in eviction order (evicted first to evicted last),
  // after the hits recorded so far; whether table, list and count agree; the
  // table's lock and the policy lock, to hold as another call would.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept;
  CQxSharedLock& LockForTests() noexcept { return m_table; }
  QxMutex& PolicyLockForTests() noexcept { return m_policy; }
  // The hits a thread's stripe holds: the one that fills it drains them all.
  static constexpr uint32_t kHitsPerStripe = 128;

 protected:
  // On a hit, read(value) under the table's lock and true; false on a miss or any failure.
  template <class Read>
  bool FindWith(std::u16string_view key, Read&& read) noexcept;
  // Stores a copy of makeValue()'s units under the key, new or over the old
  // value; false when that fails, the key's entry as it was (an eviction to
  // make room may stay). The key's slot is fetched while the value is made.
  template <class MakeValue>
  bool AddValue(std::u16string_view key, MakeValue&& makeValue) noexcept;

 private:
  // The usage list's links, the key's hash and length, then the key's and the value's units.
  static constexpr size_t kLinksLine = 64;
  struct Entry {
    Entry *prev, *next;
    uint64_t drain;  // the number of the last drain that placed it
    // The links on lines that the rest, which lookups read, does not share,
    // wherever the block starts (at 16 bytes' alignment): a drain that moves
    // entries leaves the lines of their keys and values alone.
    char linksLine[kLinksLine + 16 - 2 * sizeof(Entry*) - sizeof(uint64_t)];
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
  // A hit not yet in the usage list. The stripes of the threads' reader
  // slots, on lines of their own; each holds its hits in the order of their moments.
  struct Hit { Entry* entry; int64_t moment; };
  struct alignas(CQxSharedLock::kSlotAlign) Stripe {
    QxMutex lock{QxLockRank::ParseCacheHits};
    std::atomic<uint32_t> count{0};  // written under lock; a drain skips a stripe it reads empty
    Hit hits[kHitsPerStripe];
  };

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
  // With the table's lock held: the hit in the thread's stripe; a stripe it fills is drained.
  void RecordHit(Entry& entry) noexcept;
  // With the policy lock held: every stripe's hits into the list by their moments.
  // Each entry hit moves once, to its place by its latest hit.
  void DrainHits() noexcept;
  // Up to count entries from the head into dropped.
  void Evict(ULONG count, Chain& dropped) noexcept;
  // Every entry into dropped; the list and the count empty, the slots as they were.
  void TakeAll(Chain& dropped) noexcept;
  // With both locks held, the hits drained: whether the list links both ways
  // and holds exactly the table's entries, as many as the count, at most the
  // limit plus one.
  bool Holds() noexcept;

  const ULONG m_nLimit;
  CQxSharedLock m_table{QxLockRank::ParseCacheMap};  // over the slots
  QxMutex m_policy{QxLockRank::ParseCacheList};     // over the list, the count and the drain's room
  size_t m_nMask;  // the number of slots, a power of two, less one
  std::unique_ptr<Slot[]> m_slots;
  std::atomic<uintptr_t> m_seenSlots;
  std::atomic<size_t> m_seenMask;
  Entry m_list{&m_list, &m_list, 0, {}, 0, 0};  // the sentinel, in no slot
  uint64_t m_nDrains = 0;
  ULONG m_nCount = 0;
  Stripe m_stripes[CQxSharedLock::kSlots];
  Hit m_draining[CQxSharedLock::kSlots * kHitsPerStripe];  // the stripes' hits, one run after another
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
