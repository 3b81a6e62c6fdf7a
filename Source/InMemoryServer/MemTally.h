// MemTally.h - a process-wide count kept per thread: each thread adds to a
// slot of its own (a cache line no other thread writes) and a read sums the
// slots. Rules objects side by side update such counts on every record they
// create; one shared counter would make every core write the same line.
//
// A slot outlives its thread (a count may go up on one thread and down on
// another: the sum stays right). The peak is kept per slot, so the peak that
// PeakSum answers is exact while one thread does the work and an upper bound
// of the whole process's peak otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

namespace qx_mem {

// Tag: any type, so that each count has its own slots.
template <class Tag>
class CThreadTally {
 public:
  static void Add(int64_t delta) noexcept {
    Slot& s = Mine();
    if (&s == &s_spare) {
      // Shared by the threads whose slot could not be made: each adds in one step.
      const int64_t v = s.value.fetch_add(delta, std::memory_order_relaxed) + delta;
      for (int64_t peak = s.peak.load(std::memory_order_relaxed);
           v > peak && !s.peak.compare_exchange_weak(peak, v, std::memory_order_relaxed);) {
      }
      return;
    }
    const int64_t v = s.value.load(std::memory_order_relaxed) + delta;
    s.value.store(v, std::memory_order_relaxed);
    if (v > s.peak.load(std::memory_order_relaxed)) s.peak.store(v, std::memory_order_relaxed);
  }
  static int64_t Sum() noexcept {
    int64_t n = 0;
    for (const Slot* s = Head().load(std::memory_order_acquire); s; s = s->next)
      n += s->value.load(std::memory_order_relaxed);
    return n;
  }
  static int64_t PeakSum() noexcept {
    int64_t n = 0;
    for (const Slot* s = Head().load(std::memory_order_acquire); s; s = s->next)
      n += s->peak.load(std::memory_order_relaxed);
    return n;
  }
  // Each slot's peak to what it holds now.
  static void ResetPeaks() noexcept {
    for (Slot* s = Head().load(std::memory_order_acquire); s; s = s->next)
      s->peak.store(s->value.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }

 private:
  struct alignas(64) Slot {
    std::atomic<int64_t> value{0};
    std::atomic<int64_t> peak{0};
    Slot* next = nullptr;
  };
  static std::atomic<Slot*>& Head() noexcept {
    static std::atomic<Slot*> head{nullptr};
    return head;
  }
  // The calling thread's slot, made and linked in on its first use; slots are
  // never freed, so that sums taken after a thread ended still count it. A
  // thread whose slot cannot be made, for want of memory, counts in the spare
  // and tries again at its next count.
  static Slot& Mine() noexcept {
    thread_local Slot* mine = nullptr;
    if (!mine) {
      Slot* s = new (std::nothrow) Slot;
      if (!s) return Spare();
      Link(s);
      mine = s;
    }
    return *mine;
  }
  static void Link(Slot* s) noexcept {
    s->next = Head().load(std::memory_order_relaxed);
    while (!Head().compare_exchange_weak(s->next, s, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }
  // Made in place, so that it needs no memory, and linked in at its first use.
  static Slot& Spare() noexcept {
    if (!s_spareLinked.exchange(true, std::memory_order_acq_rel)) Link(&s_spare);
    return s_spare;
  }
  inline static Slot s_spare{};
  inline static std::atomic<bool> s_spareLinked{false};
};

}  // namespace qx_mem
