// QxRWLock.cpp - the re-entrant reader/writer lock.
#include "QxRWLock.h"

#include <algorithm>
#include <new>

#include "QMRException.h"
#include "QxDiagnosticReport.h"

QX_SOURCE_FILE("QxRWLock");

namespace {

constexpr LONG kCategory = 12;
// Zero-length sleeps (yields) before a waiting writer starts to back off, and the ceiling of the back-off.
constexpr ULONG kYieldPolls = 4001;
constexpr DWORD kMaxSleepMs = 1000;
// How long the destructor waits for readers that are still inside.
constexpr DWORD kDestroyWaitMs = 10000;
// Threads whose holds fit in the hold table as made.
constexpr ULONG kReservedHolds = 7;

}  // namespace

CQxRWLock::CQxRWLock(QxLockRank rank) : m_rank(rank) {
  InterlockedExchange(&m_lReaderCount, 0);
  // Room for the holds of kReservedHolds threads, taken now so that their
  // takes never need memory; a placeholder under key 0 (no thread's ID)
  // keeps the block when no thread holds the lock.
  if (!m_holds.SetSize(kReservedHolds + 1) || !m_holds.SetSize(1)) throw std::bad_alloc();
  InitializeCriticalSection(&m_csWriter);
  try {
    InitializeCriticalSection(&m_csTable);
  } catch (...) {
    DeleteCriticalSection(&m_csWriter);
    throw;
  }
}

CQxRWLock::~CQxRWLock() noexcept {
  try {
    EnterCriticalSection(&m_csWriter);
    DWORD slept = 0;
    for (DWORD ms = 0; ReaderCount() > 0 && slept <= kDestroyWaitMs; ms = std::min(ms + 1, kMaxSleepMs)) {
      Sleep(ms);
      slept += ms;
    }
    LeaveCriticalSection(&m_csWriter);
    EnterCriticalSection(&m_csTable);
    m_holds.RemoveAll();
    LeaveCriticalSection(&m_csTable);
  } catch (...) {
  }
  DeleteCriticalSection(&m_csTable);
  DeleteCriticalSection(&m_csWriter);
}

BOOL CQxRWLock::LockRead() noexcept {
  if (!EnterTable()) return FALSE;
  BOOL inserted = FALSE;
  QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), TRUE, &inserted);
  bool first = false;
  if (hold) {
    if (hold->lReadCount <= 0 && hold->lWriteCount <= 0) {
      hold->lReadCount = 1;
      hold->lWriteCount = 0;
      first = true;
    } else {
      ++hold->lReadCount;  // already reading, or writing: no shared state to touch
    }
  }
  LeaveCriticalSection(&m_csTable);
  if (!hold) return FALSE;  // the table could not grow (logged by the array)
  if (!first) return TRUE;

  QxCheckLockTaken(this, m_rank);
  try {
    // Blocks while a writer holds or waits for the lock, so new readers never overtake it.
    EnterCriticalSection(&m_csWriter);
  } catch (...) {
    ForgetHold(false);
    QxCheckLockLeft(this, m_rank);
    return FALSE;
  }
  InterlockedIncrement(&m_lReaderCount);
  LeaveCriticalSection(&m_csWriter);
  return TRUE;
}

void CQxRWLock::UnlockRead() noexcept {
  if (!EnterTable()) return;
  bool last = false;
  QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), FALSE, nullptr);
  if (hold && hold->lReadCount > 0) {
    --hold->lReadCount;
    if (hold->lReadCount < 1 && hold->lWriteCount < 1) {
      m_holds.RemoveKey(GetCurrentThreadId());
      last = true;
    }
  }
  LeaveCriticalSection(&m_csTable);
  if (!last) return;
  InterlockedDecrement(&m_lReaderCount);
  QxCheckLockLeft(this, m_rank);
}

BOOL CQxRWLock::LockWrite() noexcept {
  if (!EnterTable()) return FALSE;
  BOOL inserted = FALSE;
  QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), TRUE, &inserted);
  bool acquire = false, upgrade = false;
  if (hold) {
    if (hold->lReadCount <= 0 && hold->lWriteCount <= 0) {
      hold->lReadCount = 0;
      hold->lWriteCount = 1;
      acquire = true;
    } else if (hold->lWriteCount > 0) {
      ++hold->lWriteCount;
    } else {
      upgrade = true;
    }
  }
  LeaveCriticalSection(&m_csTable);
  if (!hold) return FALSE;
  if (upgrade) {
    // The thread's own read hold would keep the reader count above 0 for ever.
    QxLogDiagnostic(QxDiagnosticLevel::Error, kCategory, kQxSourceFile, __LINE__, u"Lock upgrade refused", 1,
                    u"Lock upgrade refused");
    return FALSE;
  }
  if (!acquire) return TRUE;

  QxCheckLockTaken(this, m_rank);
  try {
    EnterCriticalSection(&m_csWriter);  // held until the matching last UnlockWrite
  } catch (...) {
    ForgetHold(true);
    QxCheckLockLeft(this, m_rank);
    return FALSE;
  }
  WaitForReaders();
  return TRUE;
}

void CQxRWLock::UnlockWrite() noexcept {
  if (!EnterTable()) return;
  bool ended = false;
  QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), FALSE, nullptr);
  if (hold && hold->lWriteCount > 0) {
    --hold->lWriteCount;
    if (hold->lWriteCount < 1) {
      m_holds.RemoveKey(GetCurrentThreadId());  // read holds taken while writing go with it
      ended = true;
    }
  }
  LeaveCriticalSection(&m_csTable);
  if (!ended) return;
  LeaveCriticalSection(&m_csWriter);
  QxCheckLockLeft(this, m_rank);
}

LONG CQxRWLock::ReaderCount() const noexcept {
  // An aligned 32-bit load; the count changes only through interlocked operations.
  return __atomic_load_n(&m_lReaderCount, __ATOMIC_ACQUIRE);
}

QxLockHold CQxRWLock::HoldOfCurrentThread() noexcept {
  QxLockHold result{0, 0};
  if (!EnterTable()) return result;
  if (const QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), FALSE, nullptr)) result = *hold;
  LeaveCriticalSection(&m_csTable);
  return result;
}

void CQxRWLock::ForgetHold(bool write) noexcept {
  if (!EnterTable()) return;
  if (QxLockHold* hold = m_holds.Lookup(GetCurrentThreadId(), FALSE, nullptr)) {
    --(write ? hold->lWriteCount : hold->lReadCount);
    if (hold->lReadCount < 1 && hold->lWriteCount < 1) m_holds.RemoveKey(GetCurrentThreadId());
  }
  LeaveCriticalSection(&m_csTable);
}

bool CQxRWLock::EnterTable() noexcept {
  try {
    EnterCriticalSection(&m_csTable);
    return true;
  } catch (...) {
    return false;
  }
}

void CQxRWLock::WaitForReaders() noexcept {
  for (ULONG poll = 0; ReaderCount() > 0; ++poll) {
    Sleep(poll < kYieldPolls ? 0 : std::min<DWORD>(poll - kYieldPolls + 1, kMaxSleepMs));
  }
}
