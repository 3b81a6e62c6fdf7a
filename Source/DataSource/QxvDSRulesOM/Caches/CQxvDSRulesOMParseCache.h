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
// clearing and destruction; a cache's map locks, one for each shard of its
// keys, in shard order (lookups share one, additions hold one alone, and an
// addition that evicts, and clearing, hold all). A map lock is built for
// many readers on many cores: a reader marks itself in a slot of its own
// thread's and takes no lock that other readers take, so hits from every
// rules object of a consolidation run side by side. A hit is copied (or
// shared, for the token lists) while the map lock is held, since another
// thread's addition may evict the entry once it is released. A shared hit
// hands out the entry's handle for the reader slot (its own reference count
// over one reference to the entry's value), so that threads hitting the same
// entry do not all write one count. Additions make their map node before
// taking the lock and free what they evict after releasing it.
//
// Eviction: an entry is evicted first while it has never been hit since its
// addition, the newest such entry first; after all of those, the entry hit
// least recently. A hit records its moment in the entry (a stamp of a
// process-wide clock, written without any exclusive lock); an addition
// records its own. An addition that finds the count above the limit first
// evicts a tenth of the limit plus one in that order, found at that moment
// from the stamps. In a single-threaded run this evicts exactly the entries
// that a usage list would: new entries linked at its head, hit entries moved
// to its tail, evictions taken from the head. (Exactly once the thread counts
// as hitting alone: from the process's first hit, or, after other threads hit,
// some 200 hits of its own.) While other threads hit too, a
// hit leaves the stamp alone when the entry was stamped less than a
// sixteenth of the limit ago (so an entry that every thread hits is not
// written by all of them), and stamps of threads at nearly the same moment
// may be ordered either way: the entries evicted are the least recent within
// that window. An entry's first hit is always recorded.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The detail member IDs of a destination POV: account, ICP, Custom1 to Custom4.
using QxvPOVDetailIDs = std::array<LONG, 6>;

// A reader/writer lock for data read on many cores at once: each reader
// counts itself in a slot chosen by its thread, on cache lines of its own; a
// writer (one at a time) bars new readers and waits until every slot is
// empty. Not re-entrant; a reader never asks to write. Nothing fails. The
// members carry the standard names, so std::shared_lock and std::lock_guard
// hold it.
class CQxvSharedLock {
 public:
  static constexpr size_t kSlots = 16;
  // Two lines: a core that fetches a line may fetch its neighbour with it.
  static constexpr size_t kSlotAlign = 128;

  CQxvSharedLock() = default;
  CQxvSharedLock(const CQxvSharedLock&) = delete;
  CQxvSharedLock& operator=(const CQxvSharedLock&) = delete;

  void lock_shared() noexcept;
  void unlock_shared() noexcept;
  void lock() noexcept;
  void unlock() noexcept;

  // The slot of the calling thread, below kSlots; the same for the thread's life.
  static unsigned SlotOfThisThread() noexcept;

 private:
  struct alignas(kSlotAlign) Slot {
    std::atomic<int> readers{0};
  };
  Slot m_slots[kSlots];
  alignas(kSlotAlign) std::atomic<bool> m_writing{false};
  std::mutex m_writer;
};

// Hash of a text held in several pieces, the same as of the pieces joined.
class CQxvTextHash {
 public:
  void Add(std::u16string_view piece) noexcept;
  size_t Finish() const noexcept;

 private:
  // Words go to the two lanes in turn, so that the multiplications of
  // neighbouring words do not wait for each other.
  void Mix(uint64_t word) noexcept;
  static uint64_t MixInto(uint64_t lane, uint64_t word) noexcept;
  uint64_t m_h[2] = {0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull};
  size_t m_nWords = 0;
  uint64_t m_pending = 0;  // up to three characters not yet mixed, the first in the low bits
  unsigned m_nPending = 0;
  size_t m_length = 0;
};

// The maps, the limit, the stamps and the locks of one cache. The public
// members may be called from any thread; none throws.
template <class Value>
class CQxvParseCacheBase {
 public:
  // An empty cache of at most about limit entries. Throws std::bad_alloc.
  explicit CQxvParseCacheBase(ULONG limit);
  ~CQxvParseCacheBase() = default;
  CQxvParseCacheBase(const CQxvParseCacheBase&) = delete;
  CQxvParseCacheBase& operator=(const CQxvParseCacheBase&) = delete;

  // Empties the cache; the limit stays. TRUE.
  BOOL Clear() noexcept;

  ULONG GetLimit() const noexcept { return m_nLimit; }
  // Entries held.
  ULONG GetCount() noexcept;
  // For tests: the keys in eviction order (evicted first to evicted last),
  // and whether map, count and limit agree.
  std::vector<CWideString> UsageOrder();
  bool IsConsistent() noexcept;

 protected:
  template <class Key>
  struct Hashed {
    const Key& key;
    size_t hash;
  };
  // Not noexcept on purpose: the standard map then keeps each entry's hash
  // beside it and never hashes a stored key again to walk its buckets.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const {
      CQxvTextHash h;
      h.Add(key);
      return h.Finish();
    }
    // An application and a POV, keyed as the application, a zero and the POV.
    size_t operator()(const std::array<std::u16string_view, 2>& key) const {
      CQxvTextHash h;
      h.Add(key[0]);
      h.Add(std::u16string_view(u"", 1));
      h.Add(key[1]);
      return h.Finish();
    }
    // A lookup key whose hash was worked out to choose the shard.
    template <class Key>
    size_t operator()(const Hashed<Key>& key) const noexcept {
      return key.hash;
    }
  };
  struct KeyEqual {
    using is_transparent = void;
    // Equal texts are equal bytes: compared as memory, not character by
    // character as the standard comparison of char16_t texts does.
    static bool Same(std::u16string_view a, std::u16string_view b) noexcept {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
    }
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return Same(a, b); }
    bool operator()(const std::array<std::u16string_view, 2>& a, std::u16string_view b) const noexcept {
      return b.size() == a[0].size() + 1 + a[1].size() && b[a[0].size()] == 0 && Same(b.substr(0, a[0].size()), a[0]) &&
             Same(b.substr(a[0].size() + 1), a[1]);
    }
    bool operator()(std::u16string_view a, const std::array<std::u16string_view, 2>& b) const noexcept {
      return (*this)(b, a);
    }
    template <class Key>
    bool operator()(const Hashed<Key>& a, std::u16string_view b) const noexcept {
      return (*this)(a.key, b);
    }
    template <class Key>
    bool operator()(std::u16string_view a, const Hashed<Key>& b) const noexcept {
      return (*this)(b.key, a);
    }
  };

  // On a hit, read(entry, alone) with the entry's map lock held, and its
  // answer (alone: no other thread hit lately); false on a miss or any failure.
  template <class Key, class Read>
  bool FindWith(const Key& key, Read&& read) noexcept;
  // On a hit, the entry's value and true: while other threads hit too, the
  // handle of the calling thread's reader slot on it (one whose count the
  // hits of other slots do not write). False on a miss or any failure. For
  // values held as shared pointers.
  template <class Key>
  bool FindShared(const Key& key, Value& out) noexcept;
  // Stores value under the key (a new entry, or over the old value); false,
  // with the cache as it was, when that fails.
  bool AddValue(std::u16string&& key, Value&& value) noexcept;

 private:
  // Each reader slot's handle on an entry's value, made by the slot's first
  // shared hit: a pointer to share with its own reference count, which holds
  // one reference to the value. Written once for each slot, then only read.
  struct SlotHandles {
    std::atomic<Value*> bySlot[CQxvSharedLock::kSlots] = {};
    SlotHandles() = default;
    SlotHandles(const SlotHandles&) = delete;
    SlotHandles& operator=(const SlotHandles&) = delete;
    ~SlotHandles() {
      for (std::atomic<Value*>& handle : bySlot) delete handle.load(std::memory_order_relaxed);
    }
  };
  struct Entry {
    Value value{};
    uint64_t added = 0;                 // the addition's number in this cache
    std::atomic<uint64_t> lastHit{0};   // the last hit's stamp; 0: never hit since the addition
    const std::u16string* pKey = nullptr;  // the map's own copy of the key
    size_t slot = 0;                       // its place in its shard's list of entries
    std::atomic<SlotHandles*> handles{nullptr};  // none before the first shared hit
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { delete handles.load(std::memory_order_relaxed); }
  };
  using Map = std::unordered_map<std::u16string, Entry, KeyHash, KeyEqual>;
  using Node = typename Map::node_type;
  // What an exclusive hold took out of the cache, freed once it is released.
  struct Dropped {
    std::vector<Node> nodes;
  };

  // The map of one share of the keys, chosen by their hash, with its lock:
  // additions of keys in different shards run side by side.
  static constexpr unsigned kShardBits = 3;
  struct Shard {
    Map map;
    // The map's entries side by side, for the eviction's walk: loads of
    // entries in a list run at once, where a walk of the map's nodes waits
    // for each before the next.
    std::vector<Entry*> entries;
    CQxvSharedLock lock;
  };
  Shard& ShardOf(size_t hash) noexcept { return m_shards[hash >> (8 * sizeof(size_t) - kShardBits)]; }
  // Every shard's lock, taken in shard order, alone or shared.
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

  // A hit: the entry's stamp becomes the calling thread's next one, unless
  // other threads hit too and the stamp is recent enough. True while the
  // calling thread hits alone.
  bool Touch(Entry& entry) noexcept;
  // The entry's place in eviction order: the smaller, the sooner.
  static std::pair<bool, uint64_t> EvictionRank(const Entry& entry) noexcept;
  // With the shard's lock held alone (or, with mayEvict, every shard's):
  // stores the node's value under its key, over an entry of the key (whose
  // old value goes into the node) or as a new entry. Without mayEvict, false
  // with nothing changed when the addition would have to evict first.
  bool Place(Shard& shard, size_t hash, Node& node, bool mayEvict, Dropped& dropped);
  // With every shard's lock held alone: moves count entries in eviction
  // order, never `keep`, out of the maps into dropped.
  void Evict(ULONG count, const Entry* keep, Dropped& dropped);
  // The entries in eviction order, with every shard's lock held.
  std::vector<const Entry*> InEvictionOrder() const;

  Shard m_shards[1u << kShardBits];
  const ULONG m_nLimit;
  const uint64_t m_nHitWindow;  // stamps closer than this are left alone while threads hit side by side
  // Entries held, and additions so far: counted under a shard's lock.
  alignas(CQxvSharedLock::kSlotAlign) std::atomic<ULONG> m_nCount{0};
  std::atomic<uint64_t> m_nAdded{0};
};

// The statement cache and the expression cache: text keys, exact (no case
// folding, no trimming beyond the caller's). Entries hold their token lists
// shared and never change them, so a hit may hand out the list itself.
class CQxvExpParseCache : public CQxvParseCacheBase<std::shared_ptr<const CQxvExpParseResult>> {
 public:
  using CQxvParseCacheBase::CQxvParseCacheBase;

  // On a hit, a copy of the entry's text and tokens in result and true; on a
  // miss (or a failure, which counts as one) false, result unchanged.
  bool FindLocked(const CWideString& key, CQxvExpParseResult& result) noexcept;
  // The same without the copy: on a hit the entry's own value, which stays
  // valid while the caller holds it (an eviction only lets it go).
  bool FindLocked(const CWideString& key, std::shared_ptr<const CQxvExpParseResult>& result) noexcept;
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

  // The map key of an application's POV: the application, a zero, the trimmed POV.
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
