// MemDataStore.h - the in-memory store of cell records behind the data buffer
// and the application's cells.
//
// Records are filed by sub-cube (S, Y, E, Par, V), within a sub-cube by block
// (one per period) and within a block by record: the detail members W, A, I,
// C1 to C4 and a payload (a value with a no-data flag in the buffer, a value
// with its status word in the application). One record per thirteen IDs.
//
// Sub-cubes and the blocks of a sub-cube stand in the order they were first
// written; the records of a block in ascending order of account, ICP and
// Custom1 to Custom4 compared as unsigned numbers, then the view, so that an
// enumeration is the same whatever order the records came in, and two blocks
// pair up record by record. A record is found by its thirteen IDs in constant
// time (a hash of sub-cubes, an open-addressing index per block), appended in
// amortised constant time (capacity doubles, whatever grow size a caller
// asks), and read by index in constant time: the sorted order is a list of
// record indexes, extended as records come in key order. Records that come
// out of order wait at its end until the next read, which sorts just them
// and merges them in (linear in the block); an erase takes its index out of
// the list in place. Each sub-cube keeps its record count.
//
// Not locked: the owner serialises access (the buffer is used by one thread,
// the application holds the mutex of the store's shard).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "QxPlatform.h"

namespace qx_mem {

using SubCubeKey = std::array<LONG, 5>;  // S, Y, E, Par, V
using DetailKey = std::array<LONG, 7>;   // W, A, I, C1 to C4

// The thirteen IDs in POV order, split into the three levels of the store.
inline SubCubeKey SubCubeOf(const std::array<LONG, 13>& ids) { return {ids[0], ids[1], ids[4], ids[5], ids[6]}; }
inline DetailKey DetailOf(const std::array<LONG, 13>& ids) {
  return {ids[3], ids[7], ids[8], ids[9], ids[10], ids[11], ids[12]};
}
// The thirteen IDs of a record, from its three levels.
inline std::array<LONG, 13> IdsOf(const SubCubeKey& s, LONG period, const DetailKey& d) {
  return {s[0], s[1], period, d[0], s[2], s[3], s[4], d[1], d[2], d[3], d[4], d[5], d[6]};
}

// The order of records within a block: A, I, C1 to C4 as unsigned numbers, then W.
inline bool DetailLess(const DetailKey& a, const DetailKey& b) {
  for (size_t i : {1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
    const uint32_t x = static_cast<uint32_t>(a[i]), y = static_cast<uint32_t>(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// The hash of member IDs that the store files by: a multiply-xorshift mix per
// ID, cheap, and member IDs that differ in one low bit land far apart. Inline,
// so that the fixed key lengths unroll it: every write hashes two keys.
inline uint64_t HashLongs(const LONG* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<uint32_t>(p[i]);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return h;
}

struct SubCubeKeyHash {
  size_t operator()(const SubCubeKey& k) const { return static_cast<size_t>(HashLongs(k.data(), k.size())); }
};

// Capacity growth of a block's records: doubling from 8.
inline size_t NextCapacity(size_t capacity) { return capacity < 8 ? 8 : capacity * 2; }

// Store-wide counters, for tests of the growth policy.
struct StoreStats {
  uint64_t reallocations = 0;  // times a block's record array grew
};

template <class Payload>
class CRecordStore {
 public:
  struct Record {
    DetailKey key;
    Payload payload;
  };

  CRecordStore() = default;
  CRecordStore(const CRecordStore&) = delete;
  CRecordStore& operator=(const CRecordStore&) = delete;

  // The record of thirteen IDs, made with `fresh` when missing. `created`
  // tells which. The pointer stays valid until the next write. A failed
  // allocation throws with nothing stored: a new block or sub-cube joins the
  // store only once it holds its record, and nothing changes before the last
  // allocation of the write.
  Payload* FindOrAdd(const std::array<LONG, 13>& ids, const Payload& fresh, bool* created, LONG* subCubeCount) {
    const uint32_t index = FindSubCubeIndex(SubCubeOf(ids));
    const LONG bi = index == kNone ? -1 : BlockIndex(m_subCubes[index], ids[2]);
    if (bi < 0) [[unlikely]]
      return AddInNewBlock(ids, fresh, index, created, subCubeCount);
    SubCube& sc = m_subCubes[index];
    Block& b = sc.blocks[static_cast<size_t>(bi)];
    const DetailKey dk = DetailOf(ids);
    const size_t s = b.Probe(dk);
    uint32_t at = s == kNoSlot ? kNone : b.slots[s];
    *created = at == kNone;
    if (*created) {
      at = b.Append(dk, fresh, s, &m_stats);
      ++sc.count;
      ++m_total;
    }
    if (subCubeCount) *subCubeCount = sc.count;
    return &b.records[at].payload;
  }

  const Payload* Find(const std::array<LONG, 13>& ids) const {
    const uint32_t index = FindSubCubeIndex(SubCubeOf(ids));
    if (index == kNone) return nullptr;
    const SubCube& sc = m_subCubes[index];
    const LONG bi = BlockIndex(sc, ids[2]);
    if (bi < 0) return nullptr;
    const Block& b = sc.blocks[static_cast<size_t>(bi)];
    uint32_t at = b.Find(DetailOf(ids));
    return at == kNone ? nullptr : &b.records[at].payload;
  }

  // Removes the record of thirteen IDs; false when there is none. Empty
  // blocks and sub-cubes stay (with no records).
  bool Erase(const std::array<LONG, 13>& ids) {
    const uint32_t index = FindSubCubeIndex(SubCubeOf(ids));
    if (index == kNone) return false;
    SubCube& sc = m_subCubes[index];
    const LONG bi = BlockIndex(sc, ids[2]);
    if (bi < 0 || !sc.blocks[static_cast<size_t>(bi)].Erase(DetailOf(ids))) return false;
    --sc.count;
    --m_total;
    return true;
  }

  // Empties the store. The first block's arrays, when small, are kept for the
  // next block made, so that a buffer emptied and refilled again and again
  // (a pooled data cache) does not allocate them anew each time.
  void Clear() {
    if (!m_subCubes.empty() && !m_subCubes.front().blocks.empty() &&
        m_subCubes.front().blocks.front().records.capacity() <= kSpareRecords) {
      m_spareBlocks = std::move(m_subCubes.front().blocks);
      m_spare = std::move(m_spareBlocks.front());
      m_spareBlocks.clear();
      m_spare.records.clear();
      m_spare.order.clear();
      m_hasSpare = true;
    }
    m_subCubes.clear();
    std::fill(m_subCubeSlots.begin(), m_subCubeSlots.end(), kNone);
    m_total = 0;
  }

  size_t Total() const { return m_total; }
  LONG NumSubCubes() const { return static_cast<LONG>(m_subCubes.size()); }
  LONG FindSubCube(const SubCubeKey& key) const {
    const uint32_t index = FindSubCubeIndex(key);
    return index == kNone ? -1 : static_cast<LONG>(index);
  }
  bool ValidSubCube(LONG sc) const { return sc >= 0 && sc < NumSubCubes(); }
  const SubCubeKey& Key(LONG sc) const { return m_subCubes[static_cast<size_t>(sc)].key; }
  // Records of a sub-cube over all its blocks.
  LONG SubCubeCount(LONG sc) const { return m_subCubes[static_cast<size_t>(sc)].count; }
  LONG NumBlocks(LONG sc) const { return static_cast<LONG>(m_subCubes[static_cast<size_t>(sc)].blocks.size()); }
  bool ValidBlock(LONG sc, LONG block) const { return ValidSubCube(sc) && block >= 0 && block < NumBlocks(sc); }
  LONG FindBlock(LONG sc, LONG period) const { return BlockIndex(m_subCubes[static_cast<size_t>(sc)], period); }
  LONG BlockPeriod(LONG sc, LONG block) const { return BlockAt(sc, block).period; }
  LONG NumRecords(LONG sc, LONG block) const { return static_cast<LONG>(BlockAt(sc, block).records.size()); }
  // Record i of a block in the block's order.
  const Record& RecordAt(LONG sc, LONG block, LONG i) const { return BlockAt(sc, block).Sorted(i); }

  const StoreStats& Stats() const { return m_stats; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kNoSlot = SIZE_MAX;
  static constexpr size_t kSpareRecords = 4096;  // the largest block whose arrays Clear keeps

  struct Block {
    LONG period;
    std::vector<Record> records;    // in the order they came
    std::vector<uint32_t> slots;    // open addressing over records; kNone is empty
    // Record indexes in key order for the first order.size() records; later
    // records wait to be merged in, and `rebuild` asks for a full sort.
    mutable std::vector<uint32_t> order;
    mutable bool rebuild = false;

    static size_t Hash(const DetailKey& k) { return static_cast<size_t>(HashLongs(k.data(), k.size())); }
    size_t Mask() const { return slots.size() - 1; }

    // The slot holding k, else the empty slot that ends its probe (where k
    // would go); kNoSlot while the block has no index.
    size_t Probe(const DetailKey& k) const {
      if (slots.empty()) return kNoSlot;
      for (size_t s = Hash(k) & Mask();; s = (s + 1) & Mask()) {
        const uint32_t at = slots[s];
        if (at == kNone || records[at].key == k) return s;
      }
    }
    // The slot holding k, or kNoSlot.
    size_t SlotOf(const DetailKey& k) const {
      const size_t s = Probe(k);
      return s == kNoSlot || slots[s] == kNone ? kNoSlot : s;
    }
    uint32_t Find(const DetailKey& k) const {
      const size_t s = SlotOf(k);
      return s == kNoSlot ? kNone : slots[s];
    }
    void Place(uint32_t at) {
      for (size_t s = Hash(records[at].key) & Mask();; s = (s + 1) & Mask())
        if (slots[s] == kNone) {
          slots[s] = at;
          return;
        }
    }
    // Appends k, which the block lacks, at the slot where Probe found room
    // for it. Within the arrays' capacities it allocates nothing.
    uint32_t Append(const DetailKey& k, const Payload& p, size_t slot, StoreStats* stats) {
      const auto at = static_cast<uint32_t>(records.size());
      const bool inOrder = !rebuild && order.size() == at && (at == 0 || !DetailLess(k, records[order.back()].key));
      if (at == records.capacity() || (at + 1) * 2 > slots.size() || (inOrder && at == order.capacity())) [[unlikely]]
        return AppendGrowing(k, p, inOrder, stats);
      records.push_back(Record{k, p});
      slots[slot] = at;
      if (inOrder) order.push_back(at);
      return at;
    }
    // Append's way when an array is full: allocates first, then changes, so
    // that a failed allocation throws with nothing appended.
    [[gnu::noinline]] uint32_t AppendGrowing(const DetailKey& k, const Payload& p, bool inOrder, StoreStats* stats) {
      if (records.size() == records.capacity()) {
        records.reserve(NextCapacity(records.capacity()));
        ++stats->reallocations;
      }
      if (inOrder && order.size() == order.capacity()) order.reserve(NextCapacity(order.capacity()));
      std::vector<uint32_t> grown;  // keep the index at most half full
      if ((records.size() + 1) * 2 > slots.size()) grown.assign(std::max<size_t>(16, slots.size() * 2), kNone);
      const auto at = static_cast<uint32_t>(records.size());
      records.push_back(Record{k, p});
      if (grown.empty()) {
        Place(at);
      } else {
        slots.swap(grown);
        for (uint32_t i = 0; i < records.size(); ++i) Place(i);
      }
      if (inOrder) order.push_back(at);
      return at;
    }
    bool Erase(const DetailKey& k) {
      size_t hole = SlotOf(k);
      if (hole == kNoSlot) return false;
      const uint32_t at = slots[hole];
      // Backward-shift deletion keeps every probe chain unbroken.
      for (size_t s = (hole + 1) & Mask(); slots[s] != kNone; s = (s + 1) & Mask()) {
        const size_t home = Hash(records[slots[s]].key) & Mask();
        if (((s - home) & Mask()) >= ((s - hole) & Mask())) {
          slots[hole] = slots[s];
          hole = s;
        }
      }
      slots[hole] = kNone;
      // The last record takes the freed place.
      const uint32_t last = static_cast<uint32_t>(records.size() - 1);
      const bool inOrder = !rebuild && order.size() == records.size();
      if (inOrder) order.erase(order.begin() + static_cast<std::ptrdiff_t>(OrderPosition(at)));
      if (at != last) {
        slots[SlotOf(records[last].key)] = at;
        if (inOrder) order[OrderPosition(last)] = at;
        records[at] = records[last];
      }
      records.pop_back();
      if (!inOrder) rebuild = true;
      return true;
    }
    const Record& Sorted(LONG i) const {
      if (order.size() != records.size() || rebuild) {
        auto less = [this](uint32_t a, uint32_t b) { return DetailLess(records[a].key, records[b].key); };
        if (rebuild) order.clear();
        const size_t sorted = order.size();
        order.resize(records.size());
        std::iota(order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), static_cast<uint32_t>(sorted));
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), less);
        std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), less);
        rebuild = false;
      }
      return records[order[static_cast<size_t>(i)]];
    }
    // Where record `at` stands in a complete order (keys are unique).
    size_t OrderPosition(uint32_t at) const {
      const DetailKey& k = records[at].key;
      return static_cast<size_t>(std::lower_bound(order.begin(), order.end(), k,
                                                  [this](uint32_t x, const DetailKey& key) {
                                                    return DetailLess(records[x].key, key);
                                                  }) -
                                 order.begin());
    }
  };

  struct SubCube {
    SubCubeKey key;
    std::vector<Block> blocks;
    LONG count;
  };

  // FindOrAdd's write into a period the sub-cube lacks, or a sub-cube the
  // store lacks (index kNone): a new block holding the record joins it.
  [[gnu::noinline]] Payload* AddInNewBlock(const std::array<LONG, 13>& ids, const Payload& fresh, uint32_t index,
                                           bool* created, LONG* subCubeCount) {
    *created = true;
    Payload* record = nullptr;
    if (index == kNone) {
      index = AddSubCube(SubCubeOf(ids), MakeBlock(ids[2], DetailOf(ids), fresh));
      record = &m_subCubes[index].blocks.back().records[0].payload;
    } else {
      std::vector<Block>& blocks = m_subCubes[index].blocks;
      Block block = MakeBlock(ids[2], DetailOf(ids), fresh);
      if (blocks.size() == blocks.capacity()) blocks.reserve(std::max<size_t>(4, blocks.size() * 2));
      blocks.push_back(std::move(block));
      record = &blocks.back().records[0].payload;
    }
    SubCube& sc = m_subCubes[index];
    ++sc.count;
    ++m_total;
    if (subCubeCount) *subCubeCount = sc.count;
    return record;
  }

  uint32_t FindSubCubeIndex(const SubCubeKey& key) const {
    if (m_subCubeSlots.empty()) return kNone;
    const size_t mask = m_subCubeSlots.size() - 1;
    for (size_t s = SubCubeKeyHash()(key) & mask;; s = (s + 1) & mask) {
      const uint32_t at = m_subCubeSlots[s];
      if (at == kNone || m_subCubes[at].key == key) return at;
    }
  }
  // Files a new sub-cube holding one block; nothing changes before the last allocation.
  uint32_t AddSubCube(const SubCubeKey& key, Block&& block) {
    std::vector<Block> blocks = std::move(m_spareBlocks);  // the emptied list Clear kept, or none
    m_spareBlocks.clear();
    blocks.clear();
    blocks.push_back(std::move(block));
    if (m_subCubes.size() == m_subCubes.capacity()) m_subCubes.reserve(std::max<size_t>(8, m_subCubes.size() * 2));
    std::vector<uint32_t> grown;
    if ((m_subCubes.size() + 1) * 2 > m_subCubeSlots.size())
      grown.assign(std::max<size_t>(16, m_subCubeSlots.size() * 2), kNone);
    const auto index = static_cast<uint32_t>(m_subCubes.size());
    m_subCubes.push_back(SubCube{key, std::move(blocks), 0});
    if (grown.empty()) {
      PlaceSubCube(index);
    } else {
      m_subCubeSlots.swap(grown);
      for (uint32_t i = 0; i < m_subCubes.size(); ++i) PlaceSubCube(i);
    }
    return index;
  }
  void PlaceSubCube(uint32_t index) {
    const size_t mask = m_subCubeSlots.size() - 1;
    size_t s = SubCubeKeyHash()(m_subCubes[index].key) & mask;
    while (m_subCubeSlots[s] != kNone) s = (s + 1) & mask;
    m_subCubeSlots[s] = index;
  }

  // A new block holding one record: the spare one when Clear kept it.
  Block MakeBlock(LONG period, const DetailKey& dk, const Payload& fresh) {
    Block b = m_hasSpare ? std::move(m_spare) : Block{};
    m_hasSpare = false;
    b.period = period;
    b.rebuild = false;
    std::fill(b.slots.begin(), b.slots.end(), kNone);
    b.Append(dk, fresh, b.Probe(dk), &m_stats);
    return b;
  }
  static LONG BlockIndex(const SubCube& sc, LONG period) {
    for (size_t i = 0; i < sc.blocks.size(); ++i)
      if (sc.blocks[i].period == period) return static_cast<LONG>(i);
    return -1;
  }
  const Block& BlockAt(LONG sc, LONG block) const {
    return m_subCubes[static_cast<size_t>(sc)].blocks[static_cast<size_t>(block)];
  }

  std::vector<SubCube> m_subCubes;
  std::vector<Block> m_spareBlocks;  // an emptied sub-cube's block list, for the next new sub-cube
  Block m_spare{};                   // an emptied block, valid while m_hasSpare
  bool m_hasSpare = false;
  // Open addressing over m_subCubes by key, at most half full; kNone is empty.
  std::vector<uint32_t> m_subCubeSlots;
  size_t m_total = 0;
  StoreStats m_stats;
};

}  // namespace qx_mem
