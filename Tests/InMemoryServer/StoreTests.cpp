// StoreTests.cpp - the record store behind the data buffer and the application's cells.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MemDataStore.h"
#include "MemDataBuffer.h"
#include "MemModel.h"
#include "MemSupport.h"
#include "MemTally.h"
#include "QxFailingNew.h"
#include "QxTestSupport.h"

namespace {

using Ids = std::array<LONG, 13>;
using Store = qx_mem::CRecordStore<CMemBufferRecord>;

Ids Cell(LONG e, LONG p, LONG a, LONG c1, LONG w = 2) { return {1, 2, p, w, e, -1, 17, a, kQxvICPNone, c1, 0, 0, 0}; }

// The order a block must enumerate in: A, I, C1 to C4 as unsigned numbers, then W.
bool DetailOrder(const Ids& x, const Ids& y) {
  auto key = [](const Ids& k) {
    std::array<uint32_t, 7> u{};
    const int at[7] = {7, 8, 9, 10, 11, 12, 3};
    for (int i = 0; i < 7; ++i) u[static_cast<size_t>(i)] = static_cast<uint32_t>(k[static_cast<size_t>(at[i])]);
    return u;
  };
  return key(x) < key(y);
}

void Put(Store& s, const Ids& ids, double v, LONG* count = nullptr) {
  bool created = false;
  LONG n = 0;
  s.FindOrAdd(ids, CMemBufferRecord{v, false}, &created, &n)->value = v;
  if (count) *count = n;
}

// Every record of a block, in the block's order.
template <class P>
std::vector<Ids> BlockIds(const qx_mem::CRecordStore<P>& s, LONG sc, LONG b) {
  std::vector<Ids> out;
  const qx_mem::SubCubeKey& k = s.Key(sc);
  for (LONG i = 0; i < s.NumRecords(sc, b); ++i) {
    const auto& r = s.RecordAt(sc, b, i);
    out.push_back({k[0], k[1], s.BlockPeriod(sc, b), r.key[0], k[2], k[3], k[4], r.key[1], r.key[2], r.key[3],
                   r.key[4], r.key[5], r.key[6]});
  }
  return out;
}

}  // namespace

TEST(MemStore, FilesBySubCubeBlockAndRecordWithCountsPerSubCube) {
  Store s;
  LONG n = 0;
  Put(s, Cell(4, 61, 30, 1), 1.0, &n);
  EXPECT_EQ(n, 1);
  Put(s, Cell(4, 62, 30, 1), 2.0, &n);  // another period: a second block of the same sub-cube
  EXPECT_EQ(n, 2);
  Put(s, Cell(9, 61, 30, 1), 3.0, &n);  // another entity: a new sub-cube with its own count
  EXPECT_EQ(n, 1);
  Put(s, Cell(4, 61, 30, 1), 4.0, &n);  // the same thirteen IDs: still one record
  EXPECT_EQ(n, 2);
  EXPECT_EQ(s.Total(), 3u);
  ASSERT_EQ(s.NumSubCubes(), 2);
  EXPECT_EQ(s.FindSubCube({1, 2, 4, -1, 17}), 0);  // sub-cubes in the order first written
  EXPECT_EQ(s.FindSubCube({1, 2, 9, -1, 17}), 1);
  EXPECT_EQ(s.FindSubCube({1, 2, 9, -1, 18}), -1);
  EXPECT_EQ(s.NumBlocks(0), 2);
  EXPECT_EQ(s.BlockPeriod(0, 1), 62);
  EXPECT_EQ(s.FindBlock(0, 62), 1);
  EXPECT_EQ(s.FindBlock(0, 63), -1);
  EXPECT_EQ(s.SubCubeCount(0), 2);
  ASSERT_NE(s.Find(Cell(4, 61, 30, 1)), nullptr);
  EXPECT_EQ(s.Find(Cell(4, 61, 30, 1))->value, 4.0);
  EXPECT_EQ(s.Find(Cell(4, 61, 30, 2)), nullptr);
  s.Clear();
  EXPECT_EQ(s.Total(), 0u);
  EXPECT_EQ(s.NumSubCubes(), 0);
}

// Random writes and erasures against a plain map, read now and then between
// them: every record stays findable, the counts agree, and each block
// enumerates in detail order whatever order its records came in.
TEST(MemStore, AgreesWithAMapUnderRandomWritesErasuresAndReads) {
  qx_mem::CRecordStore<CMemCell> s;
  std::map<Ids, double> ref;
  auto verify = [&] {
    ASSERT_EQ(s.Total(), ref.size());
    size_t seen = 0;
    for (LONG sc = 0; sc < s.NumSubCubes(); ++sc) {
      LONG inSubCube = 0;
      for (LONG b = 0; b < s.NumBlocks(sc); ++b) {
        std::vector<Ids> block = BlockIds(s, sc, b);
        EXPECT_TRUE(std::is_sorted(block.begin(), block.end(), DetailOrder));
        for (const Ids& ids : block) {
          ASSERT_EQ(ref.count(ids), 1u);
          EXPECT_EQ(s.Find(ids)->value, ref[ids]);
        }
        inSubCube += static_cast<LONG>(block.size());
        seen += block.size();
      }
      EXPECT_EQ(s.SubCubeCount(sc), inSubCube);
    }
    EXPECT_EQ(seen, ref.size());
  };
  std::mt19937 rng(20261216);
  auto pick = [&](LONG n) { return static_cast<LONG>(rng() % static_cast<uint32_t>(n)); };
  for (int step = 0; step < 20000; ++step) {
    // Negative markers and system members among the IDs, so the unsigned order matters.
    const LONG accounts[] = {30, 31, kQxvAccountPCon, -5, -2};
    Ids ids = Cell(pick(3), 61 + pick(2), accounts[pick(5)], pick(40), 1 + pick(2));
    if (pick(4) == 0) {
      EXPECT_EQ(s.Erase(ids), ref.erase(ids) == 1);
    } else {
      bool created = false;
      s.FindOrAdd(ids, CMemCell{0.0, 0}, &created, nullptr)->value = step;
      EXPECT_EQ(created, ref.count(ids) == 0);
      ref[ids] = step;
    }
    // Reads between the writes: erasures from a sorted block, merges of few new records.
    if (step % 397 == 0 || (step > 19000 && step % 7 == 0)) verify();
  }
  verify();
}

TEST(MemStore, AppendsGrowGeometricallyWhateverGrowSizeIsAsked) {
  for (LONG growSize : {1, 2000}) {
    auto buffer = QxMemMake<CMemDataBuffer>();
    ASSERT_HR(S_OK, buffer->SetGrowSize(growSize));
    LONG n = 0;
    const LONG kRecords = 100000;
    for (LONG i = 0; i < kRecords; ++i)  // in descending order: sorted once, when read
      ASSERT_HR(S_OK, buffer->SetData(1, 2, 61, 2, 4, -1, 17, kRecords - i, kQxvICPNone, 0, 0, 0, 0, 1.0,
                                      VARIANT_FALSE, VARIANT_FALSE, &n));
    EXPECT_EQ(n, kRecords);
    EXPECT_LE(buffer->Stats().reallocations, 16u) << "grow size " << growSize;  // doubling from 8
    EXPECT_EQ(buffer->GrowSize(), growSize);
    LONG a = 0, w = 0, i = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    DOUBLE d = 0;
    VARIANT_BOOL nd = 0;
    ASSERT_HR(S_OK, buffer->GetRecord(0, 0, 0, &w, &a, &i, &c1, &c2, &c3, &c4, &d, &nd));
    EXPECT_EQ(a, 1);
    ASSERT_HR(S_OK, buffer->GetRecord(0, 0, kRecords - 1, &w, &a, &i, &c1, &c2, &c3, &c4, &d, &nd));
    EXPECT_EQ(a, kRecords);
  }
}

TEST(MemStore, BufferAddSemantics) {
  struct Row {
    const char* name;
    double first;
    bool firstNoData;
    double second;
    bool secondNoData, add;
    double value;
    bool noData;
  } rows[] = {
      {"a plain write replaces", 5, false, 2, false, false, 2, false},
      {"an add sums", 5, false, 2, false, true, 7, false},
      {"adding to a no-data record gives the added value", 5, true, 2, false, true, 2, false},
      {"adding no data leaves the record", 5, false, 2, true, true, 5, false},
      {"writing no data replaces", 5, false, 0, true, false, 0, true},
  };
  for (const Row& r : rows) {
    auto buffer = QxMemMake<CMemDataBuffer>();
    LONG n = 0;
    const Ids k = Cell(4, 61, 30, 1);
    buffer->SetData(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], r.first,
                    QxMemBool(r.firstNoData), VARIANT_FALSE, &n);
    buffer->SetData(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], r.second,
                    QxMemBool(r.secondNoData), QxMemBool(r.add), &n);
    EXPECT_EQ(n, 1) << r.name;
    ASSERT_NE(buffer->Find(k), nullptr) << r.name;
    EXPECT_EQ(buffer->Find(k)->value, r.value) << r.name;
    EXPECT_EQ(buffer->Find(k)->noData, r.noData) << r.name;
  }
}

// A write keeps its record or throws, never both: whichever allocation of a
// write fails, the buffer and the application hold what they held before it
// (no record, no count stepped, no empty block or sub-cube), and the same
// write then succeeds.
TEST(MemStore, AWriteWhoseAllocationFailsStoresNothing) {
  // Each row's last write makes what the earlier ones left room for: a new
  // sub-cube, a new block, the record array's, the key order's and the
  // index's growth together, the key order's growth alone (records written
  // out of key order, then read, which sorts them into an order just full),
  // the sub-cube index's growth.
  std::vector<std::vector<Ids>> rows = {{Cell(4, 61, 30, 1)}, {Cell(4, 61, 30, 1), Cell(4, 62, 30, 1)}, {}, {}, {}};
  for (LONG a = 30; a < 39; ++a) rows[2].push_back(Cell(4, 61, a, 1));
  for (LONG a = 38; a >= 30; --a) rows[3].push_back(Cell(4, 61, a, 1));
  rows[3].push_back(Cell(4, 61, 39, 1));
  for (LONG e = 1; e <= 9; ++e) rows[4].push_back(Cell(e, 61, 30, 1));
  const LONG open = kMemOpen;
  const CMemCellKey all = {1, 2, open, open, open, open, open, open, open, open, open, open, open};
  const auto write = [](CMemDataBuffer& b, const Ids& k, double v) {
    LONG n = 0;
    b.SetData(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12], v, VARIANT_FALSE,
              VARIANT_FALSE, &n);
    return n;
  };
  const auto subCubes = [](CMemDataBuffer& b) {
    LONG n = -1;
    b.GetNumSubCubes(&n);
    return n;
  };
  const auto counted = [](const CMemApplication& app) {
    return app.CountCells([](const qx_mem::SubCubeKey&) { return true; });
  };
  for (size_t row = 0; row < rows.size(); ++row) {
    const std::vector<Ids>& writes = rows[row];
    const Ids& last = writes.back();
    SCOPED_TRACE("row " + std::to_string(row));
    // The records of the last write's sub-cube once it is stored, as the write answers them.
    const LONG inItsSubCube = static_cast<LONG>(std::count_if(writes.begin(), writes.end(), [&](const Ids& k) {
      return qx_mem::SubCubeOf(k) == qx_mem::SubCubeOf(last);
    }));
    bool threw = true;
    uint64_t skip = 0;
    for (; threw; ++skip) {  // until the write's last allocation has passed
      auto buffer = QxMemMake<CMemDataBuffer>();
      CMemApplication app(u"STORE");
      for (size_t i = 0; i + 1 < writes.size(); ++i) {
        write(*buffer, writes[i], 1.0);
        app.SetCell(writes[i], 1.0, 0, false);
      }
      const size_t records = buffer->Records().size(), cells = app.FindCells(all).size();
      const LONG blocks = subCubes(*buffer);
      threw = false;
      QxTestFailNewAfter(skip);
      try {
        write(*buffer, last, 2.0);
      } catch (const std::bad_alloc&) {
        threw = true;
        EXPECT_EQ(buffer->Records().size(), records) << skip;
        EXPECT_EQ(buffer->TotalRecords(), static_cast<LONG>(records)) << skip;
        EXPECT_EQ(subCubes(*buffer), blocks) << skip;
        EXPECT_EQ(buffer->Find(last), nullptr) << skip;
      }
      QxTestFailNewAfter(skip);
      try {
        app.SetCell(last, 2.0, 0, false);
      } catch (const std::bad_alloc&) {
        threw = true;
        EXPECT_EQ(app.FindCells(all).size(), cells) << skip;
        EXPECT_EQ(app.NumCells(), cells) << skip;
        EXPECT_EQ(counted(app), cells) << skip;
      }
      QxTestClearNewFaults();
      EXPECT_EQ(write(*buffer, last, 2.0), inItsSubCube);
      app.SetCell(last, 2.0, 0, false);
      ASSERT_NE(buffer->Find(last), nullptr);
      EXPECT_EQ(buffer->Find(last)->value, 2.0);
      EXPECT_EQ(buffer->Records().size(), records + 1);
      EXPECT_EQ(buffer->TotalRecords(), static_cast<LONG>(records + 1));
      CMemCell cell;
      EXPECT_TRUE(app.GetCell(last, &cell));
      EXPECT_EQ(app.FindCells(all).size(), cells + 1);
      EXPECT_EQ(app.NumCells(), cells + 1);
      EXPECT_EQ(counted(app), cells + 1);
    }
    EXPECT_GT(skip, 1u) << "the last write allocated nothing, so no failure was armed on it";
  }
}

TEST(MemStore, ApplicationFindsCellsByPatternInTheFixedOrder) {
  CMemApplication app(u"STORE");
  // Written out of order across two entities, two periods and two value members.
  for (LONG e : {9, 4})
    for (LONG p : {62, 61})
      for (LONG a : {33, 31, 32}) {
        app.SetCell({1, 2, p, 2, e, -1, 17, a, kQxvICPNone, 0, 0, 0, 0}, a * 100.0 + p, 0, false);
        app.SetCell({1, 2, p, 2, e, -1, 16, a, kQxvICPNone, 0, 0, 0, 0}, -1.0, 0x10, false);
      }
  const LONG open = kMemOpen;
  auto accounts = [](const std::vector<std::pair<CMemCellKey, CMemCell>>& cells) {
    std::vector<LONG> r;
    for (const auto& [k, c] : cells) r.push_back(k[kA]);
    return r;
  };
  // One sub-cube, one period: only that block, in detail order.
  auto block = app.FindCells({1, 2, 61, open, 4, 5, 17, open, open, open, open, open, open});
  EXPECT_EQ(accounts(block), (std::vector<LONG>{31, 32, 33}));  // the parent of a currency value does not count
  EXPECT_EQ(block[0].second.value, 3161.0);
  // Open entity and period: sub-cubes and blocks in the order first written.
  auto all = app.FindCells({1, 2, open, 2, open, -1, 17, 32, kQxvICPNone, 0, 0, 0, 0});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ((std::vector<LONG>{all[0].first[kE], all[0].first[kP], all[3].first[kE], all[3].first[kP]}),
            (std::vector<LONG>{9, 62, 4, 61}));
  // One cell; and the filter.
  EXPECT_EQ(app.FindCells({1, 2, 62, 2, 4, -1, 16, 33, kQxvICPNone, 0, 0, 0, 0}).size(), 1u);
  EXPECT_EQ(app.FindCells({1, 2, 62, 2, 4, -1, open, open, open, 0, 0, 0, 0},
                          [](const CMemCellKey& k) { return k[kV] == 16; })
                .size(),
            3u);
  EXPECT_EQ(app.CountCells([](const qx_mem::SubCubeKey& k) { return k[2] == 4; }), 12u);
  // Clearing a cell takes it out of its sub-cube's count.
  app.SetCell({1, 2, 61, 2, 4, -1, 17, 31, kQxvICPNone, 0, 0, 0, 0}, 0.0, 0x02, false);
  EXPECT_EQ(app.CountCells([](const qx_mem::SubCubeKey& k) { return k[2] == 4; }), 11u);
  EXPECT_EQ(accounts(app.FindCells({1, 2, 61, open, 4, -1, 17, open, open, open, open, open, open})),
            (std::vector<LONG>{32, 33}));
}

// While watched, each cell written or cleared is noted once, normalized, in
// the order first written; unwatched writes are not, and watching anew
// forgets what was noted.
TEST(MemStore, WatchedWritesAreNotedOnceInTheOrderFirstWritten) {
  CMemApplication app(u"STORE");
  const CMemCellKey a = Cell(4, 61, 31, 0), b = Cell(4, 61, 32, 0);
  CMemCellKey withParent = b;
  withParent[kPar] = 9;  // no node value: stored without its parent
  app.SetCell(a, 1.0, 0, false);
  app.WatchWrites(true);
  app.SetCell(b, 5.0, 0x10, false);
  app.SetCell(a, -1.0, 0x10, true);
  app.SetCell(withParent, 0.0, 0x02, false);
  EXPECT_EQ(app.WrittenCells(), (std::vector<CMemCellKey>{b, a}));
  app.WatchWrites(false);
  app.SetCell(Cell(4, 62, 31, 0), 2.0, 0, false);
  EXPECT_EQ(app.WrittenCells(), (std::vector<CMemCellKey>{b, a}));
  app.WatchWrites(true);
  EXPECT_TRUE(app.WrittenCells().empty());
}

// The process-wide counts of records and objects are kept per thread and
// summed when read: buffers made and filled on several threads count whole,
// and released on another thread the counts return to where they were.
TEST(MemStore, RecordAndObjectCountsAddUpOverThreads) {
  const int64_t records = CMemDataBuffer::LiveRecords();
  const long objects = QxMemLiveObjects();
  constexpr int kThreads = 4;
  std::vector<QxComPtr<CMemObject<CMemDataBuffer>>> buffers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&buffers, t] {
      buffers[static_cast<size_t>(t)] = QxMemMake<CMemDataBuffer>();
      for (LONG i = 0; i <= t; ++i) {
        const Ids k = Cell(4, 61, 30 + i, 1);
        buffers[static_cast<size_t>(t)]->SetDataNoCount(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9],
                                                        k[10], k[11], k[12], 1.0, VARIANT_FALSE);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(CMemDataBuffer::LiveRecords(), records + 1 + 2 + 3 + 4);
  EXPECT_EQ(QxMemLiveObjects(), objects + kThreads);
  CMemDataBuffer::ResetPeakRecords();
  EXPECT_EQ(CMemDataBuffer::PeakRecords(), CMemDataBuffer::LiveRecords());
  buffers.clear();
  EXPECT_EQ(CMemDataBuffer::LiveRecords(), records);
  EXPECT_EQ(QxMemLiveObjects(), objects);
}

// A thread whose slot of a count cannot be made, for want of memory, counts
// in a spare the threads share, and no count is lost, next to a thread that
// has its own.
TEST(ThreadTally, AThreadWhoseSlotCannotBeMadeStillCounts) {
  struct Tag {};
  using Tally = qx_mem::CThreadTally<Tag>;
  const auto count = [](bool slotFails) {
    bool failed = false;
    std::thread([&] {
      if (slotFails) QxTestFailNewAfter(0);
      Tally::Add(5);
      failed = slotFails && QxTestNewFailureFired();
      QxTestClearNewFaults();
      Tally::Add(-2);
    }).join();
    return failed;
  };
  EXPECT_TRUE(count(true)) << "the slot was made";
  count(false);
  EXPECT_TRUE(count(true)) << "the slot was made";
  EXPECT_EQ(Tally::Sum(), 3 * 3);
}
