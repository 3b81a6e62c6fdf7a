// QxSharedLock.h - a reader/writer lock for data read on many cores at once.
//
// Each reader counts itself in a slot chosen by its thread, on cache lines of
// its own, so that readers on different cores write no common line. A writer
// (one at a time) bars new readers and waits until every slot is empty. Every
// wait spins briefly (a holder is usually gone within a microsecond) and then
// sleeps in the kernel until it is woken, so waiting threads burn no CPU when
// threads outnumber cores. Not re-entrant; a reader never asks to write.
// Nothing fails. The members carry the standard names, so std::shared_lock,
// std::unique_lock and std::lock_guard hold it. Its rank in the lock order is
// checked as a plain mutex's: a thread that holds it (either way) and asks
// for it again aborts in the checked builds.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "QxPlatform.h"

class CQxSharedLock {
 public:
  static constexpr size_t kSlots = 16;
  // Two lines: a core that fetches a line may fetch its neighbour with it.
  static constexpr size_t kSlotAlign = 128;

  explicit CQxSharedLock(QxLockRank rank) noexcept : m_rank(rank) {}
  CQxSharedLock(const CQxSharedLock&) = delete;
  CQxSharedLock& operator=(const CQxSharedLock&) = delete;

  void lock_shared() noexcept;
  void unlock_shared() noexcept;
  void lock() noexcept;
  void unlock() noexcept;

  // The slot of the calling thread, below kSlots; the same for the thread's life.
  static unsigned SlotOfThisThread() noexcept;

 private:
  struct alignas(kSlotAlign) Slot {
    std::atomic<int> readers{0};
  };
  Slot m_slots[kSlots];
  alignas(kSlotAlign) std::atomic<int> m_writing{0};  // 1 while a writer holds or waits for the readers
  // Threads asleep, or about to sleep, in a wait on this lock: a release
  // that finds none wakes no one (a wake-up is a system call).
  std::atomic<int> m_sleepers{0};
  std::mutex m_writer;
  const QxLockRank m_rank;

  void Leave(Slot& slot) noexcept;
};
