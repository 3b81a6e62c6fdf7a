// QxBenchHeapCounter.h - a benchmark program's own operator new and delete,
// counting heap bytes and allocations while a measurement asks for it.
//
// Include it in exactly one file of a program: it replaces the global
// allocation functions. While g_countBytes is set, every block's usable size
// is added to the live bytes (and taken off when it is freed), the highest
// live figure is kept as the peak, and every allocation is counted. Memory
// the C runtime hands out directly (malloc, the strings of the platform
// layer) is not seen.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace qx_bench {
inline std::atomic<bool> g_countBytes{false};
inline std::atomic<long long> g_liveBytes{0};
inline std::atomic<long long> g_peakBytes{0};
inline std::atomic<long long> g_allocations{0};

// Starts a measurement from zero.
inline void StartCounting() {
  g_liveBytes = 0;
  g_peakBytes = 0;
  g_allocations = 0;
  g_countBytes = true;
}
inline void StopCounting() { g_countBytes = false; }

inline void* CountedNew(size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  if (g_countBytes.load(std::memory_order_relaxed)) {
    const long long live =
        g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  return p;
}

inline void CountedDelete(void* p) noexcept {
  if (!p) return;
  if (g_countBytes.load(std::memory_order_relaxed))
    g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace qx_bench

void* operator new(size_t bytes) { return qx_bench::CountedNew(bytes); }
void* operator new[](size_t bytes) { return qx_bench::CountedNew(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return qx_bench::CountedNew(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { qx_bench::CountedDelete(p); }
void operator delete[](void* p) noexcept { qx_bench::CountedDelete(p); }
void operator delete(void* p, size_t) noexcept { qx_bench::CountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { qx_bench::CountedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qx_bench::CountedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qx_bench::CountedDelete(p); }
