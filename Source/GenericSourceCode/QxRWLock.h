// QxRWLock.h - CQxRWLock, a reader/writer lock that is re-entrant per thread,
// and CQxRWLockGuard, which holds it for one scope.
//
// Many threads may hold the lock for reading at once; one thread holds it for
// writing, alone. A thread that holds it may take it again: for reading
// always, for writing only when it already writes. Only a thread's first take
// and its last release touch the shared state: the reader count (threads that
// read, each counted once) and the writer section (owned by the writing
// thread for its whole hold; a first read passes through it, so no new reader
// overtakes a waiting writer). A writer waits for the readers to leave by
// polling with a back-off and never times out. The hold table records, per
// thread, how often it reads and writes; it is guarded by its own section,
// never held while waiting for the writer section or for readers.
//
// A take can be refused, and then nothing is held: when the hold table
// cannot grow (it is made with room for seven threads, so only an eighth
// thread holding the lock at once can meet exhausted memory; the array
// template logs and reports it) and
// when a thread that only reads asks to write (an upgrade would deadlock
// against the other readers; refused and reported). Callers test the result,
// or use the guard and ask it whether it holds the lock. Holds are given back
// in the reverse order of taking; a release by a thread that holds nothing of
// that kind is a no-op. The owner destroys the lock only when no thread holds
// it or waits for it. A thread's first take and its last release count in
// the lock order (QxLockRank); the takes in between wait for nothing.
#pragma once

#include "ArrayTemplates.h"
#include "QxPlatform.h"

// One hold-table entry: how often its thread holds the lock for each kind.
struct QxLockHold {
  LONG lReadCount;
  LONG lWriteCount;
};

class CQxRWLock {
 public:
  // Throws std::bad_alloc when its sections cannot be made.
  explicit CQxRWLock(QxLockRank rank = QxLockRank::None);
  ~CQxRWLock() noexcept;
  CQxRWLock(const CQxRWLock&) = delete;
  CQxRWLock& operator=(const CQxRWLock&) = delete;

  // Takes the lock for reading; TRUE once it is held, FALSE when the hold
  // could not be recorded (nothing is held then).
  [[nodiscard]] BOOL LockRead() noexcept;
  // Gives one read hold of the calling thread back.
  void UnlockRead() noexcept;
  // Takes the lock for writing; TRUE once it is held exclusively. FALSE when
  // the hold could not be recorded, or when the thread holds the lock only
  // for reading (refused and reported); nothing more is held then.
  [[nodiscard]] BOOL LockWrite() noexcept;
  // Gives one write hold back; the last one also drops the read holds the
  // thread took while writing.
  void UnlockWrite() noexcept;

  // For tests: the number of reading threads, and the calling thread's holds
  // (both counts 0 when it holds nothing).
  LONG ReaderCount() const noexcept;
  QxLockHold HoldOfCurrentThread() noexcept;

 private:
  // Under the table section: forgets one hold of the kind that a take
  // recorded but could not complete.
  void ForgetHold(bool write) noexcept;
  // Enters the table section; false when it cannot be entered.
  bool EnterTable() noexcept;
  // Polls the reader count until it is 0, with the writer's back-off.
  void WaitForReaders() noexcept;

  const QxLockRank m_rank;
  LONG volatile m_lReaderCount;
  CRITICAL_SECTION m_csWriter;
  CRITICAL_SECTION m_csTable;
  CQxSortedArray<QxLockHold> m_holds{8};
};

enum class QxLockMode { Read, Write };

// Takes the lock on construction and gives back what it took on every path.
class CQxRWLockGuard {
 public:
  CQxRWLockGuard(CQxRWLock& lock, QxLockMode mode) noexcept
      : m_lock(lock), m_mode(mode), m_bHeld(mode == QxLockMode::Read ? lock.LockRead() : lock.LockWrite()) {}
  ~CQxRWLockGuard() noexcept {
    if (!m_bHeld) return;
    if (m_mode == QxLockMode::Read)
      m_lock.UnlockRead();
    else
      m_lock.UnlockWrite();
  }
  CQxRWLockGuard(const CQxRWLockGuard&) = delete;
  CQxRWLockGuard& operator=(const CQxRWLockGuard&) = delete;

  // Whether the take succeeded; a guard that does not hold guards nothing.
  bool Held() const noexcept { return m_bHeld != FALSE; }

 private:
  CQxRWLock& m_lock;
  QxLockMode m_mode;
  BOOL m_bHeld;
};
