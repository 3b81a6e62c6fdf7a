// QxKernel.h - kernel services: locks, interlocked operations, threads,
// the named mutex, the last-error slot, system message texts and the process heap.
//
// A critical section costs what the home platform's does: its state, its
// owner and the owner's recursion count sit in the structure itself. An
// uncontended enter is one interlocked compare-exchange and its leave one
// exchange; the owner's re-entry only counts. A thread that finds it held
// spins a little, then sleeps in the kernel until the owner leaves.
#pragma once

#include <mutex>

#include "QxAssert.h"
#include "QxTypes.h"

// ---- critical sections --------------------------------------------------

struct CRITICAL_SECTION {
  LONG LockState;       // 0 free, 1 held, 2 held while another thread may sleep on it
  LONG RecursionCount;  // the owner's holds
  DWORD OwningThread;   // 0 when free
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Never fails, as on the home platform: a section needs no memory.
QXP_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
QXP_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// ---- the lock order ----------------------------------------------------------

// The component's locks by rank, from the last taken to the first (its
// README gives them from the first). A thread that holds a lock takes
// another only of the same rank or a lower one; the locks of the rank
// Object nest either way, and a lock of any other rank nests only with
// itself, taken again by the thread that holds it. The checked builds abort
// when a thread takes a lock of a higher rank than one it holds, a second
// lock of a rank it holds (but Object), or again a lock that is not
// re-entrant, which would wait for itself. None: outside the order, not checked.
enum class QxLockRank : unsigned char {
  None,
  DataCache,       // a data cache's: the component's last
  MessageTexts,    // the rules object's holder of the message-text source
  StatutoryInfo,   // the statutory descendant information's reader/writer lock
  ParseCacheHits,  // a parse cache's buffer of hits for a share of the threads
  ParseCacheList,  // a parse cache's policy lock, over its usage list and count
  ParseCacheMap,   // a parse cache's shared lock over its table
  ParseCaches,     // the module's, over the parse caches' creation, clearing and destruction
  Object,          // a rules object's, a dimension object's, a data unit's: the first
};

// The calling thread takes lock, of that rank (again, when it holds it
// already and the lock is re-entrant): aborts when that goes against the
// order (checked builds), and counts the hold. QxLockLeft: one hold of it
// given back; a lock the thread does not hold is ignored. The per-thread
// record lives in this library, so that every library of the process shares it.
QXP_API void QxLockTaken(const void* lock, QxLockRank rank, bool reentrant) noexcept;
QXP_API void QxLockLeft(const void* lock) noexcept;

// The same, compiled out of the plain build.
inline void QxCheckLockTaken([[maybe_unused]] const void* lock, [[maybe_unused]] QxLockRank rank,
                             [[maybe_unused]] bool reentrant = true) noexcept {
#if defined(QX_CHECKED)
  if (rank != QxLockRank::None) QxLockTaken(lock, rank, reentrant);
#endif
}
inline void QxCheckLockLeft([[maybe_unused]] const void* lock, [[maybe_unused]] QxLockRank rank) noexcept {
#if defined(QX_CHECKED)
  if (rank != QxLockRank::None) QxLockLeft(lock);
#endif
}

// Owns a critical section for its lifetime, with its rank in the lock order.
class QxCriticalSection {
 public:
  explicit QxCriticalSection(QxLockRank rank = QxLockRank::None) : m_rank(rank) { InitializeCriticalSection(&m_cs); }
  ~QxCriticalSection() { DeleteCriticalSection(&m_cs); }
  QxCriticalSection(const QxCriticalSection&) = delete;
  QxCriticalSection& operator=(const QxCriticalSection&) = delete;
  void Lock() {
    QxCheckLockTaken(&m_cs, m_rank);
    EnterCriticalSection(&m_cs);
  }
  void Unlock() {
    LeaveCriticalSection(&m_cs);
    QxCheckLockLeft(&m_cs, m_rank);
  }
  LPCRITICAL_SECTION Get() { return &m_cs; }
  // Held by the calling thread (for assertions in tests).
  bool IsHeldByCurrentThread() const;
  LONG RecursionCount() const { return __atomic_load_n(&m_cs.RecursionCount, __ATOMIC_RELAXED); }

 private:
  CRITICAL_SECTION m_cs;
  QxLockRank m_rank;
};

// Holds a critical section for one scope.
class QxCriticalSectionLock {
 public:
  explicit QxCriticalSectionLock(QxCriticalSection& cs) : m_cs(cs) { cs.Lock(); }
  ~QxCriticalSectionLock() { m_cs.Unlock(); }
  QxCriticalSectionLock(const QxCriticalSectionLock&) = delete;
  QxCriticalSectionLock& operator=(const QxCriticalSectionLock&) = delete;

 private:
  QxCriticalSection& m_cs;
};

// A plain (not re-entrant) mutex with its rank in the lock order, for
// std::lock_guard and std::unique_lock.
class QxMutex {
 public:
  explicit QxMutex(QxLockRank rank) noexcept : m_rank(rank) {}
  QxMutex(const QxMutex&) = delete;
  QxMutex& operator=(const QxMutex&) = delete;
  void lock() {
    QxCheckLockTaken(this, m_rank, false);
    m_mutex.lock();
  }
  // Only a take that succeeds is checked against the order.
  bool try_lock() {
    if (!m_mutex.try_lock()) return false;
    QxCheckLockTaken(this, m_rank, false);
    return true;
  }
  void unlock() {
    m_mutex.unlock();
    QxCheckLockLeft(this, m_rank);
  }

 private:
  std::mutex m_mutex;
  QxLockRank m_rank;
};

// ---- interlocked operations, threads, time --------------------------------

QXP_API LONG InterlockedIncrement(LONG volatile* p);
QXP_API LONG InterlockedDecrement(LONG volatile* p);
QXP_API LONG InterlockedExchange(LONG volatile* p, LONG value);
QXP_API LONG InterlockedExchangeAdd(LONG volatile* p, LONG value);
QXP_API LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);

QXP_API void Sleep(DWORD dwMilliseconds);
// A 32-bit number unique to the calling thread for the life of the process, never 0.
QXP_API DWORD GetCurrentThreadId();
// Milliseconds since an arbitrary start, wrapping at 2^32.
QXP_API DWORD GetTickCount();

// ---- last error, message texts ------------------------------------------

QXP_API DWORD GetLastError();
QXP_API void SetLastError(DWORD dwErrCode);

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

// Only FORMAT_MESSAGE_FROM_SYSTEM is served: the system's text for a Win32
// error code, ending in "\r\n". With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer
// is really an LPWSTR* that receives a buffer to free with LocalFree.
// Answers the number of characters written without the zero, or 0 with the
// last error ERROR_MR_MID_NOT_FOUND when the code has no text.
QXP_API DWORD FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                             LPWSTR lpBuffer, DWORD nSize, void* Arguments);
QXP_API void* LocalFree(void* hMem);

// ---- handles and the named mutex -----------------------------------------

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Creates or opens the mutex of that name (names are process-local; a null
// name makes an unnamed one). Opening an existing one sets the last error
// ERROR_ALREADY_EXISTS. Null on failure.
QXP_API HANDLE CreateMutexW(void* lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// Mutexes are recursive per thread. WAIT_TIMEOUT when the time passes first,
// WAIT_FAILED (last error ERROR_INVALID_HANDLE) for a bad handle.
QXP_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
QXP_API BOOL ReleaseMutex(HANDLE hMutex);
QXP_API BOOL CloseHandle(HANDLE hObject);

// ---- the process heap ---------------------------------------------------

inline constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
inline constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

QXP_API HANDLE GetProcessHeap();
// Null on failure (last error ERROR_NOT_ENOUGH_MEMORY).
QXP_API void* HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// With HEAP_ZERO_MEMORY the added bytes are zero. Null on failure, the old block staying valid.
QXP_API void* HeapReAlloc(HANDLE hHeap, DWORD dwFlags, void* lpMem, SIZE_T dwBytes);
QXP_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, void* lpMem);
QXP_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, const void* lpMem);
// The size of the largest free block; 0 (with a last error) on failure.
QXP_API SIZE_T HeapCompact(HANDLE hHeap, DWORD dwFlags);

// ---- test hooks ------------------------------------------------------------

enum class QxFault {
  Allocation,     // every allocation of the layer: heap, BSTR, SAFEARRAY, error objects
  ProcessHeap,    // GetProcessHeap answers null
  HeapFree,       // HeapFree answers FALSE
  HeapCompact,    // HeapCompact answers 0 with ERROR_NOT_ENOUGH_MEMORY
  SafeArrayCreate,
  SafeArrayRedim,
  SafeArrayDestroy,
  SafeArrayGetElement,
  SafeArrayPutElement,
  SafeArrayAccessData,
  SafeArrayGetBound,  // SafeArrayGetLBound and SafeArrayGetUBound
  CreateMutex,
  Count_
};
// Lets `skip` further calls of the fault point pass, then fails the following
// `times` calls. SAFEARRAY points fail with hr; the others ignore it.
QXP_API void QxTestInjectFault(QxFault point, unsigned skip, unsigned times = 1, HRESULT hr = 0);
// Disarms every point and stops counting; the counters return to 0.
QXP_API void QxTestClearFaults();
// Starts or stops counting the calls of every point (off at start: a point
// that counts nothing and has nothing armed costs one relaxed load).
QXP_API void QxTestCountFaultPoints(bool on);
// Calls of the fault point counted since QxTestClearFaults.
QXP_API unsigned QxTestFaultPointCalls(QxFault point);
// While paused, no point counts a call or fails one (an armed point keeps its
// window for after): for a test's own platform calls between the calls it
// sweeps. QxTestClearFaults ends a pause.
QXP_API void QxTestPauseFaultPoints(bool paused);
// Blocks of the process heap currently allocated.
QXP_API long QxTestHeapBlocks();
// Starts (from 0) or stops counting the platform's blocks: BSTRs, SAFEARRAY
// descriptors and data, heap blocks, message buffers. Off at start: then an
// allocation costs one relaxed load more.
QXP_API void QxTestCountPlatformBlocks(bool on);
// Blocks allocated less blocks freed since counting started: above 0, blocks
// made since then are still held (or were leaked).
QXP_API long QxTestPlatformBlocks();
// Milliseconds the calling thread has asked Sleep for since it started, so
// that a test sees a retry pause without timing it.
QXP_API unsigned long long QxTestSleptMilliseconds();
