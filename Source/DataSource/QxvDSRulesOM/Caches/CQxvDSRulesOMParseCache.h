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
// How a cache works, in one paragraph. The keys are split over eight shards by
// their hash; a shard's map is read under a shared lock (CQxSharedLock) and
// changed under it held alone, and its usage list has a small mutex of its own.
// Each entry carries a stamp from one cache-wide tick: a new entry gets minus
// the tick and goes to its list's head, a hit or an overwrite gets the tick and
// goes to its list's tail, so each list stays sorted by stamp and the eviction
// order (never-hit entries newest first, then hit entries least recent first)
// is the merge of the lists by stamp. An addition of a new key takes only its
// shard's locks, the tick and a place in the count, which never passes the
// limit by more than one; when the count is full, one addition takes the drain
// lock and evicts a tenth of the limit plus one from the merged heads; the
// others wait a little for the room it makes, then take their turn at the drain
// lock (and evict again if others took the room). A hit holds its map's lock
// shared and only tries its stripe's flag: it writes a record of the entry in a
// small buffer of its thread's stripe (with the moment of the hit, from the
// steady clock, once another stripe holds records too), and drops it when the
// stripe is busy, or full while another thread drains; the hit that fills its
// stripe and wins the drain lock drains there, still under its map's lock. The
// holder of the drain lock stamps the buffered hits in the order of their
// moments: a hit that fills its stripe (with a try-lock), an overwrite and an
// eviction, each before its own move. So when hits and additions come one at a
// time, from any thread, the order is exactly the usage list's, provided the
// clock gives two hits that follow each other on two threads different moments
// (equal ones fall back to stripe order); side by side, hits at nearly the same
// moment may be dropped or swapped. An eviction unlinks its victims, takes them
// out of their maps one map lock (held alone) at a time, and drains again,
// dropping the records that name them: no record ever names an entry that
// left its map; a hit's value is copied while its map lock is held. The
// addition that evicted then keeps the nodes as spares of their shards, which
// the shards' next additions fill in place of new nodes, and frees the rest.
// Locks are taken in this order: the module's lock over creation, clearing and
// destruction; the drain lock; map locks, in shard order; list locks, in shard
// order; a shard's spare lock. A stripe's flag is held only around a few
// stores, with no lock taken under it. A hit only tries the drain lock, under
// its map's.
#pragma once

#include <array>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QxPlatform.h"
#include "QxSharedLock.h"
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

// The maps, the usage list, the hit buffers and the locks of one cache. The
// public members may be called from any thread; none throws.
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
  // Entries held (with those that additions under way have a place for, and
  // those an eviction has taken out and not yet given back).
  ULONG GetCount() const noexcept { return m_nCount.load(std::memory_order_relaxed); }
  // For tests: the keys in eviction order (evicted first to evicted last),
  // after the hits recorded so far; and whether maps, list and count agree.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept;
  // For tests: the drain lock, to hold as a drain on another thread would.
  std::mutex& DrainLockForTests() noexcept { return m_drain; }

 protected:
  template <class Key>
  struct Hashed {
    const Key& key;
    size_t hash;
  };
  // The map's key: the text with its hash, worked out once before the
  // addition takes its locks, so that handing the node to the map hashes
  // nothing again.
  struct StoredKey {
    size_t hash;  // first, on the line of the node's link
    std::u16string text;
  };
  // An entry's own node, found by the address of the map's copy of its key.
  struct ByRecord {
    const std::u16string* pKey;
    size_t hash;
  };
  // The map hashes a stored key by reading its hash, which is noexcept, so
  // the map keeps no copy of it at the node's end: a bucket walk reads one
  // line of each node it passes.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const { return CQxTextHash::Of(key); }
    // An application and a POV, keyed as the application, a zero and the POV.
    size_t operator()(const std::array<std::u16string_view, 2>& key) const {
      CQxTextHash h;
      h.Add(key[0]);
      h.Add(std::u16string_view(u"", 1));
      h.Add(key[1]);
      return h.Finish();
    }
    size_t operator()(const StoredKey& key) const noexcept { return key.hash; }
    // A lookup key whose hash was worked out to choose the shard.
    template <class Key>
    size_t operator()(const Hashed<Key>& key) const noexcept {
      return key.hash;
    }
    size_t operator()(const ByRecord& key) const noexcept { return key.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    // Equal texts are equal bytes: compared as memory, not character by
    // character as the standard comparison of char16_t texts does.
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
    // No text is compared.
    bool operator()(const ByRecord& a, const StoredKey& b) const noexcept { return a.pKey == &b.text; }
    bool operator()(const StoredKey& a, const ByRecord& b) const noexcept { return b.pKey == &a.text; }
  };

  // On a hit, read(value) with the entry's map lock held, and its answer;
  // false on a miss or any failure.
  template <class Key, class Read>
  bool FindWith(const Key& key, Read&& read) noexcept;
  // Stores value under the key, a text or an application and a POV (a new
  // entry, or over the old value); false when that fails, with the key's
  // entry as it was (an eviction made to make room for it may stay).
  template <class Key>
  bool AddValue(const Key& key, Value&& value) noexcept;

 private:
  // The two links of a usage list; a list's sentinel is links alone.
  struct Links {
    Links* prev = nullptr;
    Links* next = nullptr;
  };
  // An entry's place in its shard's usage list.
  struct Usage : Links {
    const std::u16string* pKey = nullptr;  // the map's own copy of the key
    size_t hash = 0;                       // the key's, for the eviction's lookup
    int64_t stamp = 0;                     // minus the tick of its addition, or the tick of its last move
  };
  // The value and the usage record, in the map's node: a map never moves
  // its nodes, so the record stays where the list links it. The record has a
  // cache line of the node to itself, found in room that spans one whatever
  // the node's alignment: the list's writes never touch a line that hits
  // read, and the node needs no aligned allocation.
  struct Entry {
    Entry() noexcept { ::new (static_cast<void*>(RecordAt())) Usage(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Usage& usage() noexcept { return *std::launder(reinterpret_cast<Usage*>(RecordAt())); }
    const Usage& usage() const noexcept { return const_cast<Entry*>(this)->usage(); }

    Value value{};

   private:
    static constexpr size_t kLine = 64;
    static_assert(sizeof(Usage) <= kLine && alignof(Usage) <= kLine);
    unsigned char* RecordAt() noexcept {
      return m_room + (-reinterpret_cast<uintptr_t>(m_room) & (kLine - 1));  // the room's first line start
    }
    unsigned char m_room[2 * kLine - 1];  // a whole line starts within its first kLine bytes
  };
  using Map = std::unordered_map<StoredKey, Entry, KeyHash, KeyEqual>;
  using Node = typename Map::node_type;

  // One share of the keys, chosen by their hash: its map with the map's lock,
  // and the usage list of its entries (sorted by stamp from the head) with
  // the list's lock, on lines of their own. Additions of keys in different
  // shards run side by side.
  static constexpr unsigned kShardBits = 3;
  struct Shard {
    Map map;
    CQxSharedLock lock;
    alignas(64) std::mutex listLock;
    Links list;  // the sentinel: next is the head, previous the tail
    // Nodes evicted from the map, under their own lock: the shard's next
    // additions fill them in place of new ones, so that the heap sees no
    // node freed on one thread that another made. A node becomes a spare
    // only after the drain that drops the records naming it.
    alignas(64) std::mutex spareLock;
    std::vector<Node> spares;
  };
  // Spares a shard keeps at most, its share of one eviction (of up to a
  // million entries) and four more; reserved at the start and at Clear.
  size_t SparesPerShard() const noexcept;
  // After the drain that follows an eviction: each evicted node kept as a
  // spare of its shard while the shard has room for it, else left to be freed.
  void KeepAsSpares(std::vector<Node>& dropped) noexcept;
  // Whether no stripe holds a record of the entry.
  bool Unrecorded(const Usage& entry) noexcept;
  // A spare of the shard, or an empty node when it has none.
  Node TakeSpare(Shard& shard) noexcept;
  size_t BucketsPerShard() const noexcept;
  Shard& ShardOf(size_t hash) noexcept { return m_shards[hash >> (8 * sizeof(size_t) - kShardBits)]; }
  const Shard& ShardOf(size_t hash) const noexcept { return m_shards[hash >> (8 * sizeof(size_t) - kShardBits)]; }
  // Every shard's map lock, taken in shard order, alone or shared.
  template <bool kAlone>
  class AllShards {
   public:
    explicit AllShards(CQxvParseCacheBase& cache) noexcept;
    ~AllShards();
    AllShards(const AllShards&) = delete;
    AllShards& operator=(const AllShards&) = delete;

   private:
    CQxvParseCacheBase& m_cache;
  };
  // Every shard's list lock, taken in shard order.
  class AllLists {
   public:
    explicit AllLists(CQxvParseCacheBase& cache) noexcept;
    ~AllLists();
    AllLists(const AllLists&) = delete;
    AllLists& operator=(const AllLists&) = delete;

   private:
    CQxvParseCacheBase& m_cache;
  };

  // A hit not yet in the usage lists: the entry and the moment of the hit.
  struct HitRecord {
    Usage* entry;
    int64_t moment;
    uint32_t order;  // in a drain: where it was gathered, for equal moments
  };
  static constexpr size_t kStripes = CQxSharedLock::kSlots;
  static constexpr size_t kRecordsPerStripe = 32;
  // The records of the threads of one reader slot, on lines of their own.
  // Its lock is a flag: a hit only tries it, and a drain waits the few
  // instructions a hit holds it.
  struct alignas(CQxSharedLock::kSlotAlign) Stripe {
    std::atomic<bool> busy{false};
    std::atomic<size_t> count{0};  // written while busy; a drain skips a stripe it reads empty
    bool timed = false;            // written while busy: its new records carry moments
    HitRecord records[kRecordsPerStripe];
    // The flag, for a drain or a check: a few spins, then yields, since a hit
    // holds it for a few stores unless it was preempted inside.
    void Hold() noexcept;
  };
  static_assert(kStripes <= 32, "a stripe's bit in m_recording");

  // A hit, with the entry's map lock held: recorded in the calling thread's
  // stripe; a stripe it fills is drained when the drain lock is free.
  void RecordHit(Usage& entry) noexcept;
  // With the drain lock held: every stripe's records stamped, in the order of
  // their moments, and moved to their lists' tails; the stripes emptied.
  void DrainHits() noexcept;
  // With the drain lock held: the entry, when still in its list, stamped and
  // moved to the list's tail; false for an eviction's victim.
  bool MoveToTail(Usage& entry, int64_t stamp) noexcept;
  // The same with the entry's shard's list lock held.
  bool MoveToTailLocked(Shard& shard, Usage& entry, int64_t stamp) noexcept;
  // A place in the count for a new entry, when it holds at most the limit;
  // and a place given back.
  bool Reserve() noexcept;
  void GiveBack(ULONG n = 1) noexcept;
  // With the shard's map lock held alone and a place reserved: the node into
  // the map and its entry at the head of the shard's list. Gives the place
  // back and throws std::bad_alloc when the map cannot take it.
  void InsertNew(Shard& shard, Node& node);
  // With the drain lock and the shard's map lock held alone: the node's
  // value over the key's entry, whose old value goes into the node, and the
  // entry moved to the tail; false when the key has none.
  bool Overwrite(Shard& shard, size_t hash, Node& node) noexcept;
  // With the drain lock held and no shard's lock: takes up to count entries
  // from the merged heads out of the lists, then out of their maps (one map
  // lock at a time) into dropped, then drains the buffers, dropping the
  // records that name them; the number taken. Throws std::bad_alloc before
  // it changes anything.
  ULONG Evict(ULONG count, std::vector<Node>& dropped);
  // The merge of the lists by stamp, which evictions and UsageOrder walk,
  // with every list lock held: a place in each list, from its head, and the
  // stamp there (above every stamp once walked to the sentinel).
  class Merge {
   public:
    explicit Merge(CQxvParseCacheBase& cache) noexcept;
    // The shard whose place holds the least stamp, the next in the eviction
    // order; the shard count when every list is walked to its end.
    size_t Least() const noexcept;
    Usage& At(size_t shard) const noexcept { return static_cast<Usage&>(*m_at[shard]); }
    // The shard's place moved to the next entry of its list.
    void Step(size_t shard) noexcept;

   private:
    static constexpr int64_t kEnd = INT64_MAX;
    CQxvParseCacheBase& m_cache;
    Links* m_at[1u << kShardBits];
    int64_t m_stamp[1u << kShardBits];
  };
  // With the shard's map lock held, shared or alone: whether
  // the entry is in the shard's map. With the shard's list lock held: the
  // entries of its list, walked from the head, or kBroken when the list does
  // not link both ways or its stamps do not rise.
  bool InItsMap(const Shard& shard, const Usage& entry) const noexcept;
  static constexpr size_t kBroken = ~size_t{0};
  size_t SortedLength(const Shard& shard) const noexcept;
  // The next tick, or the first of n.
  int64_t Ticks(int64_t n = 1) noexcept { return m_tick.fetch_add(n, std::memory_order_relaxed) + 1; }

  Shard m_shards[1u << kShardBits];
  const ULONG m_nLimit;
  // Orders the drains, overwrites, evictions and clearing; holds the drain's
  // work area.
  std::mutex m_drain;
  bool m_evicting = false;  // while Evict takes its victims out
  std::vector<HitRecord> m_draining;
  // Entries held, and reserved by additions under way; and the tick. Both
  // change with each addition, so they share one line.
  alignas(CQxSharedLock::kSlotAlign) std::atomic<ULONG> m_nCount{0};
  std::atomic<int64_t> m_tick{0};
  // A bit for each stripe that holds records, set and cleared while the
  // stripe is busy; a thread that hits alone only reads it.
  alignas(CQxSharedLock::kSlotAlign) std::atomic<uint32_t> m_recording{0};
  Stripe m_stripes[kStripes];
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
