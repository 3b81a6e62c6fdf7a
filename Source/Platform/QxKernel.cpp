// QxKernel.cpp - critical sections, interlocked operations, threads, the
// last-error slot, system message texts, handles and the named mutex.
//
// Handles are indexes into one process-wide table, so a stale or invented
// handle is refused instead of being dereferenced.
#include "QxKernel.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "QxHResult.h"
#include "QxPlatformInternal.h"

// ---- critical sections ------------------------------------------------------

namespace {

std::atomic<DWORD> g_nextThreadId{1};
// Every critical section asks for the thread's ID: the library is loaded with
// the program (never opened later), so its thread data may sit in the static
// block, reached without a call.
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_threadId = 0;

inline DWORD ThreadId() {
  if (t_threadId == 0) [[unlikely]]
    t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

// A section's states (CRITICAL_SECTION::LockState).
constexpr LONG kFree = 0, kHeld = 1, kHeldWithSleepers = 2;
// Reads of a held section before a thread sleeps: the component's sections
// are short, so a waiter that comes while one runs mostly finds it free
// within these, without a trip through the kernel. A section with sleepers
// already is not spun on.
constexpr int kSpins = 100;

LONG SpinWhileHeld(const LONG* state) {
  for (int i = 0;; ++i) {
    const LONG now = __atomic_load_n(state, __ATOMIC_RELAXED);
    if (now != kHeld || i == kSpins) return now;
    __builtin_ia32_pause();
  }
}

// The way in once the compare-exchange found the section held: spin, then
// sleep while it stays held. A thread that takes it here, or sleeps, leaves
// the state at kHeldWithSleepers, since others may sleep on it, so that the
// leave that frees it wakes one of them.
[[gnu::noinline]] void WaitForCriticalSection(LPCRITICAL_SECTION cs) {
  LONG state = SpinWhileHeld(&cs->LockState);
  if (state == kFree &&
      __atomic_compare_exchange_n(&cs->LockState, &state, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  for (;;) {
    if (state != kHeldWithSleepers &&
        __atomic_exchange_n(&cs->LockState, kHeldWithSleepers, __ATOMIC_ACQUIRE) == kFree)
      return;
    // Returns at once when the state is no longer kHeldWithSleepers.
    syscall(SYS_futex, &cs->LockState, FUTEX_WAIT_PRIVATE, kHeldWithSleepers, nullptr, nullptr, 0);
    state = SpinWhileHeld(&cs->LockState);
  }
}

// The owner check reads a word that other threads write: only this thread
// ever writes its own ID there, and clears it before it frees the section, so
// the word shows this thread's ID exactly while this thread owns it. The
// owner then counts one more hold: only the owner writes the count.
inline bool HeldAgainBy(LPCRITICAL_SECTION cs, DWORD self) {
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != self) return false;
  __atomic_store_n(&cs->RecursionCount, __atomic_load_n(&cs->RecursionCount, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
  return true;
}

// Takes a free section: the one interlocked step of an uncontended enter.
inline bool TakeIfFree(LPCRITICAL_SECTION cs) {
  LONG state = kFree;
  return __atomic_compare_exchange_n(&cs->LockState, &state, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// The first take's owner and its one hold.
inline void BecomeOwner(LPCRITICAL_SECTION cs, DWORD self) {
  __atomic_store_n(&cs->OwningThread, self, __ATOMIC_RELAXED);
  __atomic_store_n(&cs->RecursionCount, 1, __ATOMIC_RELAXED);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->LockState = kFree;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { cs->OwningThread = 0; }

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
#if defined(QX_CHECKED)
  QxRefuseInAssertion("took a critical section");
#endif
  const DWORD self = ThreadId();
  if (HeldAgainBy(cs, self)) return;
  if (!TakeIfFree(cs)) [[unlikely]]
    WaitForCriticalSection(cs);
  BecomeOwner(cs, self);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
#if defined(QX_CHECKED)
  QxRefuseInAssertion("took a critical section");
#endif
  const DWORD self = ThreadId();
  if (HeldAgainBy(cs, self)) return TRUE;
  if (!TakeIfFree(cs)) return FALSE;
  BecomeOwner(cs, self);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  const LONG holds = __atomic_load_n(&cs->RecursionCount, __ATOMIC_RELAXED) - 1;
  __atomic_store_n(&cs->RecursionCount, holds, __ATOMIC_RELAXED);
  if (holds > 0) return;
  __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELAXED);
  if (__atomic_exchange_n(&cs->LockState, kFree, __ATOMIC_RELEASE) == kHeldWithSleepers) [[unlikely]]
    syscall(SYS_futex, &cs->LockState, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool QxCriticalSection::IsHeldByCurrentThread() const {
  return __atomic_load_n(&m_cs.OwningThread, __ATOMIC_RELAXED) == ThreadId();
}

// ---- the lock order ----------------------------------------------------------------

namespace {

// The locks the thread holds, each once with its rank and its count of
// holds. A thread holds a few at once; more than this is a fault of its own.
struct HeldLock {
  const void* lock;
  QxLockRank rank;
  unsigned holds;
};
constexpr size_t kMostLocksHeld = 16;
thread_local HeldLock t_locksHeld[kMostLocksHeld];
thread_local size_t t_locksHeldCount = 0;

// Whether the thread may take lock, of rank, with what it holds.
[[maybe_unused]] bool InLockOrder(const void* lock, QxLockRank rank) noexcept {
  for (size_t i = 0; i < t_locksHeldCount; ++i) {
    const HeldLock& held = t_locksHeld[i];
    if (held.rank < rank) return false;
    if (held.rank == rank && held.lock != lock && rank != QxLockRank::Object) return false;
  }
  return true;
}

}  // namespace

void QxLockTaken(const void* lock, QxLockRank rank, bool reentrant) noexcept {
  QX_ASSERT(InLockOrder(lock, rank));
  for (size_t i = 0; i < t_locksHeldCount; ++i)
    if (t_locksHeld[i].lock == lock) {
      QX_ASSERT(reentrant);  // a plain mutex taken again by its holder waits for itself
      ++t_locksHeld[i].holds;
      return;
    }
  QX_ASSERT(t_locksHeldCount < kMostLocksHeld);
  if (t_locksHeldCount < kMostLocksHeld) t_locksHeld[t_locksHeldCount++] = {lock, rank, 1};
}

void QxLockLeft(const void* lock) noexcept {
  for (size_t i = 0; i < t_locksHeldCount; ++i)
    if (t_locksHeld[i].lock == lock) {
      if (--t_locksHeld[i].holds == 0) t_locksHeld[i] = t_locksHeld[--t_locksHeldCount];
      return;
    }
}

// ---- interlocked operations, threads, time ----------------------------------

LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* p, LONG value) {
  return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // the value found, whether or not it was exchanged
}

namespace {
thread_local unsigned long long t_sleptMilliseconds = 0;
}  // namespace

unsigned long long QxTestSleptMilliseconds() { return t_sleptMilliseconds; }

void Sleep(DWORD dwMilliseconds) {
  t_sleptMilliseconds += dwMilliseconds;
  if (dwMilliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

namespace {
thread_local DWORD t_lastError = 0;
}  // namespace

DWORD GetCurrentThreadId() { return ThreadId(); }

DWORD GetTickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

// ---- message texts ------------------------------------------------------------

namespace {

struct SystemText {
  DWORD code;
  const char16_t* text;
};

// The codes that the layer itself sets as last errors.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough storage is available to process this command.\r\n"},
    {ERROR_OUTOFMEMORY, u"Not enough storage is available to complete this operation.\r\n"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
    {ERROR_MORE_DATA, u"More data is available.\r\n"},
    {ERROR_NOT_OWNER, u"Attempt to release mutex not owned by caller.\r\n"},
};

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, const void*, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, void*) {
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* text = nullptr;
  for (const SystemText& t : kSystemTexts)
    if (t.code == dwMessageId) text = t.text;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t len = std::char_traits<char16_t>::length(text);
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* buf = static_cast<char16_t*>(qx_internal::Allocate((len + 1) * sizeof(char16_t)));
    if (!buf) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(buf, text, (len + 1) * sizeof(char16_t));
    *reinterpret_cast<LPWSTR*>(lpBuffer) = buf;
  } else {
    if (nSize < len + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpBuffer, text, (len + 1) * sizeof(char16_t));
  }
  return static_cast<DWORD>(len);
}

void* LocalFree(void* hMem) {
  qx_internal::Free(hMem);
  return nullptr;
}

// ---- handles and mutexes ----------------------------------------------------------

namespace {

struct KernelMutex {
  std::u16string name;
  std::mutex m;
  std::condition_variable cv;
  DWORD owner = 0;
  LONG recursion = 0;
};

struct HandleTable {
  std::mutex m;
  uintptr_t next = 0x100;
  std::map<uintptr_t, std::shared_ptr<KernelMutex>> handles;
};

// Outlives static destructors of callers.
HandleTable& Handles() { return qx_internal::ProcessWide<HandleTable>(); }

std::shared_ptr<KernelMutex> LookUp(HANDLE h) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.handles.find(reinterpret_cast<uintptr_t>(h));
  return it == t.handles.end() ? nullptr : it->second;
}

bool TryTake(KernelMutex& km, DWORD self) {
  if (km.owner == 0 || km.owner == self) {
    km.owner = self;
    ++km.recursion;
    return true;
  }
  return false;
}

}  // namespace

// The mutex, its name and its handle's entry are allocated: a lack of
// memory answers null with ERROR_NOT_ENOUGH_MEMORY, the table as it was.
HANDLE CreateMutexW(void*, BOOL bInitialOwner, LPCWSTR lpName) {
  if (qx_internal::FaultHit(QxFault::CreateMutex)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return qx_internal::AnswerWithLastError(HANDLE{nullptr}, [&] {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.m);
    std::shared_ptr<KernelMutex> km;
    if (lpName && *lpName) {
      for (auto& [h, obj] : t.handles)
        if (obj->name == lpName) {
          km = obj;
          break;
        }
    }
    const bool existed = km != nullptr;
    if (!existed) {
      km = std::make_shared<KernelMutex>();
      if (lpName) km->name = lpName;
    }
    uintptr_t h = t.next;
    t.next += 4;
    t.handles[h] = km;
    if (bInitialOwner && !existed) {
      std::lock_guard<std::mutex> own(km->m);
      TryTake(*km, GetCurrentThreadId());
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(h);
  });
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<KernelMutex> km = LookUp(hHandle);
  if (!km) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(km->m);
  const auto takeable = [&] { return km->owner == 0 || km->owner == self; };
  if (dwMilliseconds == INFINITE) {
    km->cv.wait(lock, takeable);
  } else if (!km->cv.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), takeable)) {
    return WAIT_TIMEOUT;
  }
  TryTake(*km, self);
  return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  std::shared_ptr<KernelMutex> km = LookUp(hMutex);
  if (!km) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(km->m);
  if (km->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--km->recursion == 0) {
    km->owner = 0;
    km->cv.notify_one();
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.m);
  if (t.handles.erase(reinterpret_cast<uintptr_t>(hObject)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
