// ConcurrencyTests.cpp - the shared locks and caches under many threads, and
// rules objects side by side over one in-memory server. The test script
// builds it once more under ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CQxvDSRulesOMParseCache.h"
#include "CQxvStatutoryDescendantInfo.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxRWLock.h"
#include "QxTestSupport.h"
#include "QxThreadsWorkload.h"
#include "QxvDSRulesOMModule.h"

namespace {

CWideString Key(int i) { return CWideString(u"A#K" + std::u16string(QxFromUtf8(std::to_string(i)))); }

bool HoldsItsOwnValue(const CWideString& key, const CQxvExpParseResult& r) {
  return r.text == key && r.tokenTexts.size() == 2 && r.tokenTexts[0] == key && r.tokenKinds.size() == 2 &&
         r.tokenKinds[0] == QXV_TOKEN_POV && r.tokenKinds[1] == QXV_TOKEN_OPERATOR;
}

// Writers keep two plain counters equal under the write lock, readers check
// them under the read lock; a hole in the exclusion shows as a mismatch (or,
// under ThreadSanitizer, as a race).
TEST(RWLockConcurrencyTest, ReadersAndWritersExcludeEachOther) {
  CQxRWLock lock;
  long a = 0, b = 0;
  std::atomic<int> mismatches{0};
  std::atomic<bool> failedTake{false};
  constexpr int kThreads = 8, kRounds = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 4 == 0) {
          CQxRWLockGuard write(lock, QxLockMode::Write);
          CQxRWLockGuard nested(lock, QxLockMode::Read);
          if (!write.Held() || !nested.Held()) failedTake = true;
          ++a;
          ++b;
        } else {
          CQxRWLockGuard read(lock, QxLockMode::Read);
          CQxRWLockGuard again(lock, QxLockMode::Read);
          if (!read.Held() || !again.Held()) failedTake = true;
          if (a != b) ++mismatches;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_FALSE(failedTake.load());
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(a, kThreads * kRounds / 4);
  EXPECT_EQ(b, a);
  EXPECT_EQ(lock.ReaderCount(), 0);
}

// Eight threads find and add overlapping keys at limit 10 while another
// clears. Every hit must carry its own key's value, and afterwards the list,
// the map and the count must agree.
TEST(ParseCacheConcurrencyTest, FindAddAndClearSideBySide) {
  CQxvExpParseCache cache(10);
  CQxvPOVParseCache povCache(10);
  constexpr int kThreads = 8, kRounds = 1500, kKeys = 24;
  std::atomic<int> wrongHits{0}, hits{0};
  std::atomic<bool> stop{false};
  std::thread clearer([&] {
    while (!stop) {
      cache.Clear();
      povCache.Clear();
      if (!cache.IsConsistent() || !povCache.IsConsistent()) ++wrongHits;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // pacing, not waiting: room for hits between clears
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      const CWideString app(t % 2 ? u"Finance" : u"Planning");
      for (int i = 0; i < kRounds; ++i) {
        const int k = (i * 7 + t * 5) % kKeys;
        const CWideString key = Key(k);
        CQxvExpParseResult r;
        std::shared_ptr<const CQxvExpParseResult> shared;
        if (cache.FindLocked(key, shared)) {
          // Read after the lock is released, while others evict and clear.
          ++hits;
          if (!HoldsItsOwnValue(key, *shared)) ++wrongHits;
        }
        if (cache.FindLocked(key, r)) {
          ++hits;
          if (!HoldsItsOwnValue(key, r)) ++wrongHits;
        } else {
          cache.AddLocked(key, key, {key, CWideString(u"*")}, {QXV_TOKEN_POV, QXV_TOKEN_OPERATOR});
        }
        const LONG mark = (t % 2) * 1000 + k;
        LONG ids[6] = {};
        if (povCache.FindLocked(app, key, ids)) {
          if (ids[0] != mark || ids[5] != mark) ++wrongHits;
        } else {
          const LONG value[6] = {mark, 0, 0, 0, 0, mark};
          povCache.AddLocked(app, key, value);
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  stop = true;
  clearer.join();
  EXPECT_EQ(wrongHits.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_TRUE(cache.IsConsistent());
  EXPECT_TRUE(povCache.IsConsistent());
  EXPECT_LE(cache.GetCount(), 11u);
  EXPECT_LE(povCache.GetCount(), 11u);
}

// One thread builds the statutory information of West and of Group in turn
// while readers ask the getters. Every answer must be one of West's records
// or one of Group's, never a mixture (a node of one, the records of the
// other) nor the empty store of a build under way.
TEST(StatutoryInfoConcurrencyTest, ReadersSeeOneNodeWholeWhileTheNextIsBuilt) {
  using namespace qx_sample;
  QxMemClassRegistration classes;  // the data buffer of a build
  QxMemServer server(QxMemBuildSampleApp());
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  ASSERT_HR(S_OK, info->Initialize(server.Metadata(), server.Data(), server.OrgByPeriod(), server.ErrorHandler(), 0));
  ASSERT_HR(S_OK, info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));

  constexpr int kReaders = 6, kBuilds = 120;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, failed{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        VARIANT_BOOL found = VARIANT_FALSE;
        DOUBLE own = 0.0;
        LONG germany = 0, east = 0;
        if (FAILED(info->GetPOwn(kActual, k2025, kJan, kWest, kFrance, &found, &own)) ||
            FAILED(info->GetImmediateChildOfConsolidationParent(kGermany, &germany)) ||
            FAILED(info->GetImmediateChildOfConsolidationParent(kEast, &east)))
          ++failed;
        // West: France owned at 80 %, Germany its own child, East none of its.
        // Group: West's France not asked for, Germany reached through West, East a child.
        const bool west = found == VARIANT_TRUE && own == 0.8;
        const bool group = found == VARIANT_FALSE && own == 0.0;
        if (!(west || group) || (germany != kGermany && germany != kWest) || (east != -1 && east != kEast))
          ++wrong;
        ++reads;
      }
    });
  }
  // On a loaded machine the builds could all end before a reader runs.
  while (reads.load() == 0) std::this_thread::yield();
  for (int i = 0; i < kBuilds; ++i)
    if (FAILED(info->InitStatutoryDescendantArray(kActual, k2025, kJan, i % 2 ? kWest : kGroup))) ++failed;
  done = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(info->m_lock.ReaderCount(), 0);
}

// Eight rules objects, one per thread and entity, run a few passes of a
// consolidation's statements over one server side by side: every thread's
// cells must equal those of one thread alone (and, under ThreadSanitizer, no
// two threads touch shared state unguarded).
TEST(RulesObjectsConcurrencyTest, SideBySideEachThreadWritesWhatOneThreadAloneWrites) {
  EXPECT_EQ(qx_threads::CompareWithOneThread(qx_threads::kMaxThreads, 10), "");
}

}  // namespace
