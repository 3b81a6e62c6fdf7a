// SharedLockTests.cpp - the reader/writer lock for many cores: readers side
// by side, a writer alone, and every wait asleep in the kernel once its short
// spin is over (a waiting thread burns no CPU).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "QxSharedLock.h"
#include "QxThreadTestSupport.h"

namespace {

// Runs fn on a thread; SeenAsleep answers whether the thread was seen asleep
// before fn returned (within the bound), Finished whether fn has returned.
class Attempt {
 public:
  template <class Fn>
  explicit Attempt(Fn fn) : m_thread([this, fn] {
      m_tid = QxTestKernelThreadId();
      fn();
      m_done = true;
    }) {}
  ~Attempt() { m_thread.join(); }
  bool SeenAsleep() { return QxTestWaitUntilWaiting(m_tid, [this] { return m_done.load(); }, QxTestThreadIsAsleep); }
  bool Finished() {
    const auto deadline = std::chrono::steady_clock::now() + kQxTestWaitBound;
    while (!m_done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return m_done;
  }
  bool Done() const { return m_done; }

 private:
  std::atomic<pid_t> m_tid{0};
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

TEST(SharedLockTest, ReadersHoldItSideBySide) {
  CQxSharedLock lock{QxLockRank::None};
  std::shared_lock first(lock);
  Attempt second([&] { std::shared_lock again(lock); });
  EXPECT_TRUE(second.Finished()) << "a second reader waited for the first";
}

// Each kind of wait: a writer for a reader, a reader for a writer, a writer
// for a writer. The waiting thread must go to sleep, not spin, and must get
// the lock once the holder lets go.
TEST(SharedLockTest, EveryWaitSleepsUntilTheHolderLetsGo) {
  struct Case {
    const char* name;
    bool holderReads, waiterReads;
  } cases[] = {{"a writer behind a reader", true, false},
               {"a reader behind a writer", false, true},
               {"a writer behind a writer", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQxSharedLock lock{QxLockRank::None};
    c.holderReads ? lock.lock_shared() : lock.lock();
    std::atomic<bool> got{false};
    {
      Attempt waiter([&] {
        c.waiterReads ? lock.lock_shared() : lock.lock();
        got = true;
        c.waiterReads ? lock.unlock_shared() : lock.unlock();
      });
      EXPECT_TRUE(waiter.SeenAsleep()) << "the waiter spun or did not wait";
      EXPECT_FALSE(got.load());
      c.holderReads ? lock.unlock_shared() : lock.unlock();
      EXPECT_TRUE(waiter.Finished()) << "the waiter was not woken";
    }
    EXPECT_TRUE(got.load());
  }
}

// A writer bars new readers while it waits for the old ones, and the readers
// it barred get the lock after it.
TEST(SharedLockTest, AWaitingWriterBarsNewReaders) {
  CQxSharedLock lock{QxLockRank::None};
  lock.lock_shared();
  std::atomic<int> order{0}, writerAt{0}, readerAt{0};
  Attempt writer([&] {
    lock.lock();
    writerAt = ++order;
    lock.unlock();
  });
  ASSERT_TRUE(writer.SeenAsleep());
  Attempt reader([&] {
    lock.lock_shared();
    readerAt = ++order;
    lock.unlock_shared();
  });
  EXPECT_TRUE(reader.SeenAsleep()) << "a new reader passed a waiting writer";
  lock.unlock_shared();
  ASSERT_TRUE(writer.Finished());
  ASSERT_TRUE(reader.Finished());
  EXPECT_EQ(writerAt.load(), 1);
  EXPECT_EQ(readerAt.load(), 2);
}

// Writers keep two plain counters equal, readers check them: a hole in the
// exclusion shows as a mismatch. More threads than reader slots share slots.
TEST(SharedLockTest, ReadersAndWritersExcludeEachOther) {
  CQxSharedLock lock{QxLockRank::None};
  long a = 0, b = 0;
  std::atomic<int> mismatches{0};
  const int threads = static_cast<int>(CQxSharedLock::kSlots) + 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 8 == 0) {
          std::lock_guard write(lock);
          ++a;
          ++b;
        } else {
          std::shared_lock read(lock);
          if (a != b) ++mismatches;
        }
      }
    });
  for (std::thread& t : running) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(a, threads * kRounds / 8);
  EXPECT_EQ(b, a);
}

}  // namespace
