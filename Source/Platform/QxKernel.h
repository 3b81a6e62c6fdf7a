// QxKernel.h - kernel services: locks, interlocked operations, threads,
// the named mutex, the last-error slot, system message texts and the process heap.
//
// A critical section is a recursive mutex that also records its owner and
// recursion count, so tests can see that a method left its lock.
#pragma once

#include <mutex>

#include "QxAssert.h"
#include "QxTypes.h"

// ---- critical sections --------------------------------------------------

struct CRITICAL_SECTION {
  std::recursive_mutex* mutex;  // made by InitializeCriticalSection
  DWORD OwningThread;           // 0 when free
  LONG RecursionCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

QXP_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
QXP_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
QXP_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// Owns a critical section for its lifetime.
class QxCriticalSection {
 public:
  QxCriticalSection() { InitializeCriticalSection(&m_cs); }
  ~QxCriticalSection() { DeleteCriticalSection(&m_cs); }
  QxCriticalSection(const QxCriticalSection&) = delete;
  QxCriticalSection& operator=(const QxCriticalSection&) = delete;
  void Lock() { EnterCriticalSection(&m_cs); }
  void Unlock() { LeaveCriticalSection(&m_cs); }
  LPCRITICAL_SECTION Get() { return &m_cs; }
  // Held by the calling thread (for assertions in tests).
  bool IsHeldByCurrentThread() const;
  LONG RecursionCount() const { return m_cs.RecursionCount; }
  // Marks the lock as the last one a thread takes: while a thread holds it,
  // the checked builds refuse that thread any other (QxCriticalSectionLock).
  void MarkTakenLast() { m_takenLast = true; }
  bool IsTakenLast() const { return m_takenLast; }

 private:
  CRITICAL_SECTION m_cs;
  bool m_takenLast = false;
};

// The lock marked last that the calling thread holds (checked builds only).
inline thread_local const QxCriticalSection* t_qxLastLockHeld = nullptr;

// Holds a critical section for one scope.
class QxCriticalSectionLock {
 public:
  explicit QxCriticalSectionLock(LPCRITICAL_SECTION cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  explicit QxCriticalSectionLock(QxCriticalSection& cs) : m_cs(cs.Get()) {
#if defined(QX_CHECKED)
    // The lock order: nothing is taken under a lock marked last but that lock again.
    QX_ASSERT(t_qxLastLockHeld == nullptr || t_qxLastLockHeld == &cs);
    if (cs.IsTakenLast() && !t_qxLastLockHeld) {
      t_qxLastLockHeld = &cs;
      m_heldLast = true;
    }
#endif
    EnterCriticalSection(m_cs);
  }
  ~QxCriticalSectionLock() {
    LeaveCriticalSection(m_cs);
#if defined(QX_CHECKED)
    if (m_heldLast) t_qxLastLockHeld = nullptr;
#endif
  }
  QxCriticalSectionLock(const QxCriticalSectionLock&) = delete;
  QxCriticalSectionLock& operator=(const QxCriticalSectionLock&) = delete;

 private:
  LPCRITICAL_SECTION m_cs;
#if defined(QX_CHECKED)
  bool m_heldLast = false;
#endif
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
