// RWLockTests.cpp - re-entry per thread, admission order of a waiting writer,
// refused takes (a full hold table, an upgrade), and a concurrency run.
#include <atomic>
#include <thread>
#include <vector>

#include "QxMemTestSupport.h"
#include "QxRWLock.h"
#include "QxThreadTestSupport.h"

namespace {

// Checks CQxRWLock from two sides: ReaderCount and HoldOfCurrentThread show its bookkeeping, and
// Attempt threads show who is kept waiting. Where blocking matters, an Attempt makes the competing
// call, Waits confirms that it is stuck, and the test thread then gives up its own hold and joins.
// Joining before that release would hang the test. Takes that cannot be granted at all return
// false instead of waiting.
class RWLockTest : public QxMemTest {};

// Sees the calling thread's hold only, so it must run on the thread whose counts are meant.
void ExpectHold(CQxRWLock& lock, LONG reads, LONG writes) {
  QxLockHold h = lock.HoldOfCurrentThread();
  EXPECT_EQ(h.lReadCount, reads);
  EXPECT_EQ(h.lWriteCount, writes);
}

// Runs fn on a thread. Waits answers true once the thread is seen waiting
// for the lock (blocked, or spinning as a writer does for the readers)
// before fn has returned, false when fn returns first: no pause decides it.
class Attempt {
 public:
  template <class Fn>
  explicit Attempt(Fn fn) : m_thread([this, fn] {
      // Stored before fn runs, because fn may block at once and Waits finds the thread by this id.
      m_tid = QxTestKernelThreadId();
      fn();
      m_done = true;
      m_finished.Set();
    }) {}
  // Covers tests that never call Join, since destroying a joinable std::thread ends the process.
  // The lock must be free by then, or this join never returns.
  ~Attempt() {
    if (m_thread.joinable()) m_thread.join();
  }
  bool Waits() { return QxTestWaitUntilWaiting(m_tid, [this] { return m_done.load(); }); }
  // Whether fn returns within the bound.
  bool Finishes() { return m_finished.Wait(); }
  void Join() { m_thread.join(); }

 private:
  std::atomic<pid_t> m_tid{0};
  std::atomic<bool> m_done{false};
  QxTestEvent m_finished;
  // Must stay the last member: members are initialised in declaration order, and the new thread
  // uses the three above as soon as it starts.
  std::thread m_thread;
};

TEST_F(RWLockTest, ReadsReenterAndOnlyTheLastReleaseLeaves) {
  CQxRWLock lock;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(lock.LockRead());
    EXPECT_EQ(lock.ReaderCount(), 1) << "a thread counts once however often it reads";
  }
  ExpectHold(lock, 3, 0);
  // Three reads gave a hold of 3 but a reader count of 1. Two releases leave hold 1 and count 1;
  // the third brings both to 0.
  lock.UnlockRead();
  lock.UnlockRead();
  EXPECT_EQ(lock.ReaderCount(), 1);
  lock.UnlockRead();
  EXPECT_EQ(lock.ReaderCount(), 0);
  ExpectHold(lock, 0, 0);
  lock.UnlockRead();  // holds nothing: no-op
  lock.UnlockWrite();
  EXPECT_EQ(lock.ReaderCount(), 0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RWLockTest, WriterReentersAndReadsWithoutCounting) {
  CQxRWLock lock;
  ASSERT_TRUE(lock.LockWrite());
  ASSERT_TRUE(lock.LockWrite());
  ASSERT_TRUE(lock.LockRead());
  // A read nested in a write shows in the thread's hold, not in the lock's reader count.
  EXPECT_EQ(lock.ReaderCount(), 0);
  ExpectHold(lock, 1, 2);
  lock.UnlockRead();
  lock.UnlockWrite();
  ExpectHold(lock, 0, 1);

  Attempt reader([&] {
    ASSERT_TRUE(lock.LockRead());
    lock.UnlockRead();
  });
  EXPECT_TRUE(reader.Waits()) << "the first UnlockWrite keeps the lock";
  // Taken again so that the final UnlockWrite has a nested read to drop: the hold goes from one
  // read and one write straight to none.
  ASSERT_TRUE(lock.LockRead());
  lock.UnlockWrite();  // the last write hold ends, and the nested read goes with it
  ExpectHold(lock, 0, 0);
  reader.Join();
  lock.UnlockRead();  // already gone: no-op
  EXPECT_EQ(lock.ReaderCount(), 0);
}

TEST_F(RWLockTest, WaitingWriterBarsNewReadersButNotReentry) {
  CQxRWLock lock;
  std::atomic<int> order{0};
  // Plain ints will do, because they are read only after both threads are joined.
  int writerTurn = 0, readerTurn = 0;
  ASSERT_TRUE(lock.LockRead());

  Attempt writer([&] {
    ASSERT_TRUE(lock.LockWrite());
    writerTurn = ++order;
    lock.UnlockWrite();
  });
  // The writer must be seen waiting before the second reader starts; otherwise that reader could
  // get in first and prove nothing.
  EXPECT_TRUE(writer.Waits()) << "a writer waits for the reader";
  Attempt secondReader([&] {
    ASSERT_TRUE(lock.LockRead());
    readerTurn = ++order;
    lock.UnlockRead();
  });
  EXPECT_TRUE(secondReader.Waits()) << "a first read waits behind the writer";

  ASSERT_TRUE(lock.LockRead()) << "re-entry does not wait behind the writer";
  lock.UnlockRead();
  EXPECT_EQ(order.load(), 0);
  lock.UnlockRead();
  writer.Join();
  secondReader.Join();
  EXPECT_EQ(writerTurn, 1);
  EXPECT_EQ(readerTurn, 2);
}

TEST_F(RWLockTest, UpgradeIsRefusedLoudly) {
  CQxRWLock lock;
  ASSERT_TRUE(lock.LockRead());
  {
    // The scope ends the refused guard before the hold is checked: its destructor must not give
    // back the read that the thread took itself.
    CQxRWLockGuard write(lock, QxLockMode::Write);
    EXPECT_FALSE(write.Held());
  }
  ExpectHold(lock, 1, 0);
  EXPECT_EQ(lock.ReaderCount(), 1);
  lock.UnlockRead();
  EXPECT_EQ(lock.ReaderCount(), 0);
  std::vector<QxMemReport> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(U8(reports[0].file), "QxRWLock");
  EXPECT_EQ(U8(reports[0].message), "Lock upgrade refused");

  CQxRWLockGuard write(lock, QxLockMode::Write);
  EXPECT_TRUE(write.Held()) << "the thread may write once it has stopped reading";
}

TEST_F(RWLockTest, HoldsOfSevenThreadsNeedNoMemoryAndAnEighthIsRefused) {
  CQxRWLock lock;
  QxTestInjectFault(QxFault::Allocation, 0, 1000000);  // the heap, and the reports' texts with it
  {
    CQxRWLockGuard write(lock, QxLockMode::Write);
    EXPECT_TRUE(write.Held()) << "the table was made with room";
  }
  std::atomic<int> tried{0}, holding{0};
  QxTestEvent allTried, release;
  std::vector<std::thread> readers;
  for (int i = 0; i < 7; ++i) {
    readers.emplace_back([&] {
      CQxRWLockGuard read(lock, QxLockMode::Read);
      if (read.Held()) ++holding;
      // Refused takes are counted as well, so the event is set even if a reader gets no hold, and
      // holding then tells how many did.
      if (++tried == 7) allTried.Set();
      // Keeps all seven holds in place; a reader that left early would make room for the eighth.
      EXPECT_TRUE(release.Wait());
    });
  }
  EXPECT_TRUE(allTried.Wait()) << "the seven readers did not all try";
  EXPECT_EQ(holding.load(), 7);
  EXPECT_FALSE(lock.LockRead()) << "an eighth holder needs a larger table";
  // Has to be refused rather than wait, since the seven readers leave only after this thread sets
  // release.
  EXPECT_FALSE(lock.LockWrite());
  QxTestClearFaults();
  EXPECT_FALSE(Reports().empty()) << "the array reports that it could not grow";
  ExpectHold(lock, 0, 0);
  EXPECT_EQ(lock.ReaderCount(), 7);
  release.Set();
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(lock.ReaderCount(), 0);
  CQxRWLockGuard write(lock, QxLockMode::Write);
  EXPECT_TRUE(write.Held()) << "nothing of the refused takes was left behind";
}

TEST_F(RWLockTest, GuardsReleaseOnLeavingTheScope) {
  CQxRWLock lock;
  {
    CQxRWLockGuard write(lock, QxLockMode::Write);
    // The order matters: a read inside a write is granted, while a write inside a read would be a
    // refused upgrade.
    CQxRWLockGuard read(lock, QxLockMode::Read);
    ASSERT_TRUE(write.Held() && read.Held());
    ExpectHold(lock, 1, 1);
  }
  ExpectHold(lock, 0, 0);
  // Tried from another thread, because this one could re-enter a hold that had wrongly stayed
  // behind.
  Attempt writer([&] { CQxRWLockGuard w(lock, QxLockMode::Write); });
  EXPECT_TRUE(writer.Finishes());
}

}  // namespace
