// ConcurrencyTests.cpp - the shared locks and caches under many threads, and
// rules objects side by side over one in-memory server. The test script
// builds it once more under ThreadSanitizer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxParseCacheTestSupport.h"
#include "QxRWLock.h"
#include "QxTestSupport.h"
#include "QxThreadTestSupport.h"
#include "QxThreadsWorkload.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

CWideString Key(int i) { return CWideString(u"A#K" + std::u16string(QxFromUtf8(std::to_string(i)))); }

bool HoldsItsOwnValue(const CWideString& key, const CQxvExpParseResult& r) {
  return r.text == key && r.tokenTexts.size() == 2 && r.tokenTexts[0] == key && r.tokenKinds.size() == 2 &&
         r.tokenKinds[0] == QXV_TOKEN_POV && r.tokenKinds[1] == QXV_TOKEN_OPERATOR;
}

// Threads take one critical section, again inside it, and step two plain
// counters apart and together; some give up their core while they hold it,
// so that the others spin and then sleep on it. A hole in the exclusion shows
// as a mismatch or a count short (under ThreadSanitizer, as a race), a
// sleeper that no leave wakes as a run that does not return.
TEST(CriticalSectionConcurrencyTest, OwnersExcludeEachOtherAndSleepersWake) {
  struct Shared {
    QxCriticalSection cs;
    long a = 0, b = 0;
    std::atomic<int> mismatches{0};
  };
  auto shared = std::make_shared<Shared>();
  constexpr int kThreads = 8, kRounds = 4000;
  const bool returned = QxTestReturnsInTime([shared] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([shared, t] {
        for (int i = 0; i < kRounds; ++i) {
          QxCriticalSectionLock outer(shared->cs);
          QxCriticalSectionLock inner(shared->cs);
          if (shared->a != shared->b) ++shared->mismatches;
          ++shared->a;
          if ((i + t) % 64 == 0) std::this_thread::yield();
          ++shared->b;
        }
      });
    for (std::thread& th : threads) th.join();
  });
  ASSERT_TRUE(returned) << "a thread waited for ever";
  EXPECT_EQ(shared->mismatches.load(), 0);
  EXPECT_EQ(shared->a, kThreads * kRounds);
  EXPECT_EQ(shared->b, shared->a);
  EXPECT_EQ(shared->cs.RecursionCount(), 0);
}

// A leave hands the writes made inside to the next owner, and the leave of a
// hold taken again keeps the section and its owner: threads enter, enter
// again once or twice, leave an inner hold and enter again, and read and
// write plain shared data after every step but the last leave. Under
// ThreadSanitizer an enter or a leave that does not order those writes shows
// as a race; an inner leave that frees the section as another thread's writes
// seen inside (or a race), one that forgets the owner as a thread that waits
// for itself.
TEST(CriticalSectionConcurrencyTest, ALeaveHandsTheWritesInsideToTheNextOwner) {
  struct Shared {
    QxCriticalSection cs;
    int holder = -1;  // plain, as everything written inside
    long writes = 0;
    std::atomic<int> intruded{0}, wrongHolds{0};
  };
  auto shared = std::make_shared<Shared>();
  // Each round's enters (+) and leaves (-): entered again once, or twice.
  static constexpr const char* kSteps[] = {"++-+--", "+++--+--"};
  constexpr int kThreads = 6, kRounds = 3000;
  const bool returned = QxTestReturnsInTime([shared] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([shared, t] {
        Shared& s = *shared;
        for (int i = 0; i < kRounds; ++i) {
          s.cs.Lock();
          s.holder = t;
          const long before = s.writes;
          LONG held = 1, mine = 0;
          for (const char* step = kSteps[(i + t) % 2] + 1;; ++step) {
            if (*step == '+') {
              s.cs.Lock();
              ++held;
            } else {
              s.cs.Unlock();
              if (--held == 0) break;
              if ((i + t) % 16 == 0) std::this_thread::yield();
            }
            if (s.cs.RecursionCount() != held || !s.cs.IsHeldByCurrentThread()) ++s.wrongHolds;
            if (s.holder != t || s.writes != before + mine) ++s.intruded;
            ++s.writes;
            ++mine;
          }
        }
      });
    for (std::thread& th : threads) th.join();
  });
  ASSERT_TRUE(returned) << "a thread waited for ever";
  EXPECT_EQ(shared->intruded.load(), 0);
  EXPECT_EQ(shared->wrongHolds.load(), 0);
  EXPECT_EQ(shared->writes, kThreads * kRounds * 5L);  // half the rounds write 4 times, half 6
  EXPECT_EQ(shared->cs.RecursionCount(), 0);
  EXPECT_FALSE(shared->cs.IsHeldByCurrentThread());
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
// clears. Every hit must carry its own key's value, and afterwards the table,
// the list and the count must agree.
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

// Eight threads add fresh keys to a full cache side by side, so that most
// additions find it full or wait for one that evicts: the count never passes
// the limit by more than one, and afterwards table, list and count agree.
TEST(ParseCacheConcurrencyTest, AdditionsSideBySideNeverPassTheLimitByMoreThanOne) {
  constexpr ULONG kLimit = 50;
  constexpr int kThreads = 8, kKeys = 3000;
  CQxvExpParseCache cache(kLimit);
  std::atomic<bool> stop{false};
  std::atomic<ULONG> most{0};
  std::thread watcher([&] {
    while (!stop) most = std::max(most.load(), cache.GetCount());
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < kKeys; ++i) {
        const CWideString key = Key(t * kKeys + i);
        cache.AddLocked(key, key, {key, CWideString(u"*")}, {QXV_TOKEN_POV, QXV_TOKEN_OPERATOR});
      }
    });
  for (std::thread& a : adders) a.join();
  stop = true;
  watcher.join();
  EXPECT_LE(most.load(), kLimit + 1);
  EXPECT_GT(cache.GetCount(), 0u);
  EXPECT_TRUE(cache.IsConsistent());
}

// Hot keys, hit first of all and then by other threads, stay while fresh
// keys are added past the limit; the cold keys, hit once in order before the
// threads start, go from the least recent on. Two threads hit in strict
// turns, and a value stored over another must reach them; eight threads hit
// freely while the additions run, so that hits wait for evictions.
TEST(ParseCacheConcurrencyTest, EvictionTakesTheLeastRecentWhileThreadsHit) {
  struct Case {
    const char* name;
    int threads;
    bool inTurns;  // one hit each in turn, the additions after; else side by side with them
  } cases[] = {{"two threads in turns", 2, true}, {"eight threads with the additions", 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr ULONG kLimit = 1000;
    constexpr int kHot = 100, kCold = 850, kFresh = 300;
    CQxvExpParseCache cache(kLimit);
    const auto named = [](const char16_t* kind, int i) {
      return CWideString(u"A#" + std::u16string(kind) + std::u16string(QxFromUtf8(std::to_string(i))));
    };
    const auto add = [&](const CWideString& key) {
      return cache.AddLocked(key, key, {key, CWideString(u"*")}, {QXV_TOKEN_POV, QXV_TOKEN_OPERATOR});
    };
    std::vector<CWideString> hot, cold;
    for (int i = 0; i < kHot; ++i) hot.push_back(named(u"Hot", i));
    for (int i = 0; i < kCold; ++i) cold.push_back(named(u"Cold", i));
    CQxvExpParseResult r;
    for (const auto* keys : {&hot, &cold})
      for (const CWideString& key : *keys) {
        ASSERT_TRUE(add(key));
        ASSERT_TRUE(cache.FindLocked(key, r));
      }

    std::atomic<int> warm{0}, turn{0}, done{0}, wrongHits{0}, missedHot{0};
    std::atomic<bool> added{false}, overwritten{false};
    std::vector<std::thread> hitters;
    for (int t = 0; t < c.threads; ++t) {
      hitters.emplace_back([&, t] {
        // Two rounds before the additions start, then on until they end (bounded all the same).
        const int rounds = c.inTurns ? 3 : 2000;
        for (int round = 0; round < rounds && (round < 2 || !added); ++round) {
          if (round == 2) ++warm;
          for (int i = 0; i < kHot; ++i) {
            if (c.inTurns)
              while (turn % c.threads != t) std::this_thread::yield();
            const CWideString& key = hot[static_cast<size_t>((i + t * 13) % kHot)];
            CQxvExpParseResult copy;
            if (!cache.FindLocked(key, copy))
              ++missedHot;
            else if (!HoldsItsOwnValue(key, copy))
              ++wrongHits;
            ++turn;
          }
        }
        if (!c.inTurns) return;
        // A value stored over another reaches every thread.
        ++done;
        while (!overwritten) std::this_thread::yield();
        while (turn % c.threads != t) std::this_thread::yield();
        CQxvExpParseResult over;
        if (!cache.FindLocked(hot[0], over) || over.text != CWideString(u"A#Over")) ++wrongHits;
        ++turn;
      });
    }
    if (c.inTurns) {
      while (done < c.threads) std::this_thread::yield();
      ASSERT_TRUE(cache.AddLocked(hot[0], CWideString(u"A#Over"), {hot[0], CWideString(u"*")},
                                  {QXV_TOKEN_POV, QXV_TOKEN_OPERATOR}));
      overwritten = true;
      for (std::thread& h : hitters) h.join();
      ASSERT_TRUE(add(hot[0]));
    }
    while (warm < c.threads) std::this_thread::yield();
    for (int i = 0; i < kFresh; ++i) add(named(u"Fresh", i));
    added = true;
    for (std::thread& h : hitters)
      if (h.joinable()) h.join();

    EXPECT_EQ(wrongHits.load(), 0);
    EXPECT_EQ(missedHot.load(), 0);
    for (const CWideString& key : hot) EXPECT_TRUE(cache.FindLocked(key, r)) << "a hot key was evicted";
    EXPECT_TRUE(cache.IsConsistent());
    // The cold keys left are the most recent ones, a run up to the last.
    int firstLeft = kCold;
    for (int i = kCold - 1; i >= 0 && cache.FindLocked(cold[static_cast<size_t>(i)], r); --i) firstLeft = i;
    EXPECT_GT(firstLeft, 0) << "the additions evicted no cold key";
    for (int i = 0; i < firstLeft; ++i) EXPECT_FALSE(cache.FindLocked(cold[static_cast<size_t>(i)], r)) << i;
  }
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
// With the default cache size, and with caches of five entries, whose
// additions keep evicting what other threads hit.
TEST(RulesObjectsConcurrencyTest, SideBySideEachThreadWritesWhatOneThreadAloneWrites) {
  for (DWORD size : {0u, 5u}) {
    SCOPED_TRACE("ParseCacheSize " + std::to_string(size));
    DestroyAllParseCaches();  // the next server makes them with this size
    QxTestSetParseCacheSize(size);
    if (HasFatalFailure()) return;
    EXPECT_EQ(qx_threads::CompareWithOneThread(qx_threads::kMaxThreads, 10), "");
    ASSERT_NE(g_pStatementParseCache, nullptr);
    EXPECT_EQ(g_pStatementParseCache->GetLimit(), size == 0 ? 100000u : size);
    EXPECT_TRUE(g_pStatementParseCache->IsConsistent());
    EXPECT_TRUE(g_pPOVParseCache->IsConsistent());
  }
  DestroyAllParseCaches();
}

}  // namespace
