// Critical sections, interlocked operations, thread IDs, the named mutex,
// message texts and the process heap with its fault hooks.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "QxTestSupport.h"
#include "QxThreadTestSupport.h"

namespace {

// Drives the Win32-style kernel calls with real threads and checks both the return value and
// GetLastError, since many of these calls report their outcome through the two together. The
// critical section tests put a time bound on their waits and share state by shared_ptr, so a lock
// that hangs becomes a named failure with its memory still alive. Fault tests arm a hook and then
// count calls: a count of 0 hits the next matching call, 1 the one after it. An armed fault
// outlasts the line that set it, so the fixture clears the hooks after each test.
class KernelTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the body early, so a fault that was armed but not used up
  // cannot reach the next test.
  void TearDown() override { QxTestClearFaults(); }
};

// Each step runs on a thread of its own within a bound: a section that waits
// for its owner's re-entry, or a leave that wakes no sleeper, fails by name.
TEST_F(KernelTest, ACriticalSectionIsReEnteredByItsOwnerAndCountsItsHolds) {
  // Captured by value below: if the bound runs out, the blocked step may still use the section
  // after this test has returned.
  auto cs = std::make_shared<QxCriticalSection>();
  // Probes from a fresh thread, because the owner's own try would succeed as a re-entry. TryEnter
  // does not wait, so the join ends, and a successful probe leaves again to keep the count
  // unchanged.
  const auto otherEnters = [cs] {
    BOOL entered = FALSE;
    std::thread other([&] {
      EXPECT_FALSE(cs->IsHeldByCurrentThread());
      entered = TryEnterCriticalSection(cs->Get());
      if (entered) LeaveCriticalSection(cs->Get());
    });
    other.join();
    return entered != FALSE;
  };
  EXPECT_FALSE(cs->IsHeldByCurrentThread());
  const bool returned = QxTestReturnsInTime([cs, otherEnters] {
    EnterCriticalSection(cs->Get());
    EnterCriticalSection(cs->Get());
    EXPECT_TRUE(TryEnterCriticalSection(cs->Get())) << "the owner enters again without waiting";
    EXPECT_TRUE(cs->IsHeldByCurrentThread());
    // Two enters and one successful try make three holds; the two leaves below bring the count to
    // 1, which still keeps others out.
    EXPECT_EQ(cs->RecursionCount(), 3);
    EXPECT_FALSE(otherEnters()) << "another thread must not enter";
    LeaveCriticalSection(cs->Get());
    LeaveCriticalSection(cs->Get());
    EXPECT_EQ(cs->RecursionCount(), 1);
    EXPECT_TRUE(cs->IsHeldByCurrentThread());
    EXPECT_FALSE(otherEnters()) << "held until the last leave";
    LeaveCriticalSection(cs->Get());
    EXPECT_EQ(cs->RecursionCount(), 0);
    EXPECT_FALSE(cs->IsHeldByCurrentThread());
    EXPECT_TRUE(otherEnters()) << "free after the last leave";
  });
  // Stops here on a timeout, as the section may then still be held and the last probe would mean
  // nothing.
  ASSERT_TRUE(returned) << "the owner waited for itself";
  EXPECT_TRUE(otherEnters());
}

// A thread that finds the section held sleeps in the kernel, not on a core,
// and the owner's last leave wakes it.
TEST_F(KernelTest, AWaiterSleepsUntilTheOwnerLeaves) {
  // Shared with the waiter by value, because a waiter that is never woken gets detached and
  // outlives this frame.
  auto cs = std::make_shared<QxCriticalSection>();
  auto tid = std::make_shared<std::atomic<pid_t>>(0);
  auto entered = std::make_shared<std::atomic<bool>>(false);
  EnterCriticalSection(cs->Get());
  // A second hold, so the waiter may enter only after two leaves.
  EnterCriticalSection(cs->Get());
  std::thread waiter([cs, tid, entered] {
    *tid = QxTestKernelThreadId();
    EnterCriticalSection(cs->Get());
    *entered = true;
    LeaveCriticalSection(cs->Get());
  });
  // Both holds are still in place here, so an entered flag would mean that two threads were inside
  // at once.
  EXPECT_TRUE(QxTestWaitUntilWaiting(*tid, [&] { return entered->load(); }, QxTestThreadIsAsleep))
      << "the waiter did not sleep, or entered while the section was held";
  LeaveCriticalSection(cs->Get());
  LeaveCriticalSection(cs->Get());
  // A bounded poll instead of a plain join, which would hang the whole run if the wake-up were
  // lost.
  const auto deadline = std::chrono::steady_clock::now() + kQxTestWaitBound;
  while (!entered->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(entered->load()) << "the last leave woke no one";
  // Destroying a joinable std::thread ends the process, so the waiter has to be joined or detached
  // on either path.
  if (entered->load())
    waiter.join();
  else
    waiter.detach();  // asleep for good, with what it shares
}

TEST_F(KernelTest, InterlockedOperationsAndThreadIds) {
  LONG v = 0;
  constexpr int kThreads = 8, kIncrements = 10000;
  std::vector<std::thread> threads;
  // Guards the set, which the threads fill concurrently; v needs no lock because its updates are
  // interlocked.
  std::mutex idsMutex;
  std::set<DWORD> ids;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) InterlockedIncrement(&v);
      DWORD id = GetCurrentThreadId();
      EXPECT_EQ(id, GetCurrentThreadId()) << "stable within a thread";
      std::lock_guard<std::mutex> lock(idsMutex);
      ids.insert(id);
    });
  for (auto& t : threads) t.join();
  // 8 threads times 10000 increments give 80000; a lost update would leave less.
  EXPECT_EQ(v, kThreads * kIncrements);
  // Eight entries mean no two threads got the same id, even if one ended before another began.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(ids.count(0), 0u);
  // The exchanges and ExchangeAdd return the value before the change, Decrement the one after: v
  // goes from 80000 to 5, stays 5 on the mismatch, then becomes 9, 12 and 11.
  EXPECT_EQ(InterlockedExchange(&v, 5), kThreads * kIncrements);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5) << "no exchange when the comparand differs";
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(InterlockedDecrement(&v), 11);
}

TEST_F(KernelTest, NamedMutexIsSharedByNameAndOwnedPerThread) {
  HANDLE a = CreateMutexW(nullptr, FALSE, u"QxvTestMutex");
  ASSERT_NE(a, nullptr);
  // Success is written as well, since a valid handle alone does not tell a new mutex from an
  // existing one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexW(nullptr, FALSE, u"QxvTestMutex");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  ASSERT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
  // The second hold, taken with a zero timeout so that a mutex without re-entry fails here instead
  // of blocking.
  ASSERT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "re-entrant for its owner, through either handle";
  // The other thread makes its checks while this one surely holds the mutex:
  // this thread releases nothing before the event says they are done.
  std::atomic<bool> acquired{false};
  QxTestEvent checked;
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(b, 10), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    checked.Set();
    EXPECT_EQ(WaitForSingleObject(b, INFINITE), WAIT_OBJECT_0);
    acquired = true;
    EXPECT_TRUE(ReleaseMutex(b));
  });
  // Not an ASSERT: returning now would destroy a joinable thread, and the releases below are what
  // let it finish.
  EXPECT_TRUE(checked.Wait()) << "the other thread never made its checks";
  // Holds belong to the mutex and its owner, not to a handle, so a releases the hold taken through
  // b: two holds become one.
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_FALSE(acquired) << "still held once";
  EXPECT_TRUE(ReleaseMutex(a));
  other.join();
  EXPECT_TRUE(acquired);

  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  // The second close must be refused, and the wait below must fail at once.
  EXPECT_FALSE(CloseHandle(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_FAILED);

  QxTestInjectFault(QxFault::CreateMutex, 0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"QxvTestMutex"), nullptr);
}

TEST_F(KernelTest, FormatMessageGivesSystemTexts) {
  // With ALLOCATE_BUFFER the call stores a pointer to its own buffer here, hence the cast of the
  // address; the caller frees it with LocalFree.
  LPWSTR text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, ERROR_NOT_ENOUGH_MEMORY, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(U8(text), "Not enough storage is available to process this command.\r\n");
  LocalFree(text);

  // Cleared so that the check below can tell whether the failed call stored a pointer.
  text = nullptr;
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(text, nullptr);
}

TEST_F(KernelTest, HeapZeroesNewBytesAndFailsOnRequest) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  // Baseline for the leak check at the end, after both blocks are freed.
  long before = QxTestHeapBlocks();
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  // A non-zero pattern makes the 16 old bytes distinguishable from the 48 zeroed ones added by
  // growing to 64.
  std::memset(p, 0xAB, 16);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 64u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xAB) << "kept";
  for (int i = 16; i < 64; ++i) EXPECT_EQ(p[i], 0) << "added bytes are zero";

  QxTestInjectFault(QxFault::Allocation, 1, 1);  // the second allocation from now fails
  // Uses up the one call let through, so the fault falls on the reallocation below.
  void* q = HeapAlloc(heap, 0, 8);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 128), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(p[0], 0xAB) << "a failed reallocation leaves the old block valid";
  EXPECT_EQ(HeapAlloc(heap, 0, SIZE_MAX), nullptr) << "a size that cannot fit is a failed allocation";

  QxTestInjectFault(QxFault::HeapFree, 0);
  // The refused free leaves q allocated; the same pointer is then freed for real, as the fault was
  // spent.
  EXPECT_FALSE(HeapFree(heap, 0, q));
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_EQ(QxTestHeapBlocks(), before);

  EXPECT_GT(HeapCompact(heap, 0), 0u);
  QxTestInjectFault(QxFault::HeapCompact, 0);
  EXPECT_EQ(HeapCompact(heap, 0), 0u);
  QxTestInjectFault(QxFault::ProcessHeap, 0);
  // The fault covers one call, so asking again gives the heap.
  EXPECT_EQ(GetProcessHeap(), nullptr);
  EXPECT_NE(GetProcessHeap(), nullptr);
  EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
