// QxSharedLock.cpp - the reader/writer lock for many cores.
#include "QxSharedLock.h"

namespace {
// Each thread's number, dealt out in turn when it first asks: it picks the
// thread's reader slot. Initial-exec TLS without a dynamic initialiser: the
// component is loaded with dlopen, and LeakSanitizer's exit scan of a
// module's dynamic TLS blocks can read a stale block range.
std::atomic<unsigned> g_nextThreadNumber{0};
[[gnu::tls_model("initial-exec")]] thread_local unsigned t_threadNumberPlusOne = 0;

// Spins before a wait sleeps: about a microsecond, what a holder's map
// insertion takes.
constexpr unsigned kSpinsBeforeSleep = 128;

void RelaxCpu() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Sleeps while value holds old, counted among the lock's sleepers first
// (both sequentially consistent): a release that then reads no sleeper has
// changed the value before, and the wait returns at once.
void Sleep(std::atomic<int>& value, int old, std::atomic<int>& sleepers) noexcept {
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  value.wait(old, std::memory_order_seq_cst);
  sleepers.fetch_sub(1, std::memory_order_seq_cst);
}
}  // namespace


unsigned CQxSharedLock::SlotOfThisThread() noexcept {
  if (t_threadNumberPlusOne == 0) t_threadNumberPlusOne = g_nextThreadNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  return (t_threadNumberPlusOne - 1) % kSlots;
}

void CQxSharedLock::lock_shared() noexcept {
  QxCheckLockTaken(this, m_rank, false);
  Slot& slot = m_slots[SlotOfThisThread()];
  for (;;) {
    // Counted first, then the writer flag read (both sequentially
    // consistent): a writer that set its flag before sees this count and
    // waits; one that sets it after finds the count and waits for it to drop.
    slot.readers.fetch_add(1, std::memory_order_seq_cst);
    if (m_writing.load(std::memory_order_seq_cst) == 0) return;
    Leave(slot);  // wakes the writer when this was the slot's last reader
    for (unsigned spins = 0; m_writing.load(std::memory_order_acquire) != 0; ++spins) {
      if (spins < kSpinsBeforeSleep)
        RelaxCpu();
      else
        Sleep(m_writing, 1, m_sleepers);
    }
  }
}

void CQxSharedLock::unlock_shared() noexcept {
  Leave(m_slots[SlotOfThisThread()]);
  QxCheckLockLeft(this, m_rank);
}

void CQxSharedLock::Leave(Slot& slot) noexcept {
  // Only a slot that empties while a writer waits wakes anyone: the writer
  // sleeps on a slot only until it reads zero.
  if (slot.readers.fetch_sub(1, std::memory_order_seq_cst) == 1 && m_writing.load(std::memory_order_seq_cst) != 0 &&
      m_sleepers.load(std::memory_order_seq_cst) != 0)
    slot.readers.notify_all();
}

void CQxSharedLock::lock() noexcept {
  QxCheckLockTaken(this, m_rank, false);
  // The writers' mutex tried while spinning first: a sleep and the wake-up
  // after it cost more than a holder's whole insertion.
  bool owned = false;
  for (unsigned spins = 0; spins < kSpinsBeforeSleep && !(owned = m_writer.try_lock()); ++spins)
    RelaxCpu();
  if (!owned) m_writer.lock();
  m_writing.store(1, std::memory_order_seq_cst);
  for (Slot& slot : m_slots) {
    unsigned spins = 0;
    for (int readers; (readers = slot.readers.load(std::memory_order_seq_cst)) != 0; ++spins) {
      if (spins < kSpinsBeforeSleep)
        RelaxCpu();
      else
        Sleep(slot.readers, readers, m_sleepers);
    }
  }
}

void CQxSharedLock::unlock() noexcept {
  m_writing.store(0, std::memory_order_seq_cst);
  if (m_sleepers.load(std::memory_order_seq_cst) != 0) m_writing.notify_all();
  m_writer.unlock();
  QxCheckLockLeft(this, m_rank);
}
