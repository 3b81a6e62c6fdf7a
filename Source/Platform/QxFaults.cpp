// QxFaults.cpp - fault injection for the platform's test hooks.
//
// Each fault point keeps a call counter and an armed window (skip, times).
// The state is process-wide: fault tests are single-threaded, but the points
// are passed by every thread, on every allocation and SAFEARRAY element read.
// So a point first reads one process-wide word, relaxed, that says whether
// any point is armed or calls are counted; while neither is the case that is
// all it costs. Counters are touched only while a test counts, and only an
// armed point takes the mutex that guards its window.
#include <array>
#include <atomic>
#include <mutex>

#include "QxPlatformInternal.h"

namespace {

struct FaultPoint {
  std::atomic<unsigned> calls{0};
  std::atomic<bool> armed{false};  // times > 0
  // Under g_faultMutex.
  unsigned skip = 0;
  unsigned times = 0;
  HRESULT hr = 0;
};

// Bits of g_faultHooks.
constexpr unsigned kAnyArmed = 1;  // set by an injection, cleared by QxTestClearFaults
constexpr unsigned kCounting = 2;
constexpr unsigned kPaused = 4;

std::mutex g_faultMutex;
std::array<FaultPoint, static_cast<size_t>(QxFault::Count_)> g_faults;
std::atomic<unsigned> g_faultHooks{0};
// The platform's blocks (texts, arrays, heap blocks) live now, counted only
// while a test asks: the count is shared by every thread.
std::atomic<bool> g_countingBlocks{false};
std::atomic<long> g_liveBlocks{0};

void CountBlock(const void* block, long change) {
  if (block && g_countingBlocks.load(std::memory_order_relaxed))
    g_liveBlocks.fetch_add(change, std::memory_order_relaxed);
}

}  // namespace

namespace qx_internal {

bool FaultHit(QxFault point, HRESULT* hr) {
#if defined(QX_CHECKED)
  QxRefuseInAssertion("passed a fault point of the platform");
#endif
  const unsigned hooks = g_faultHooks.load(std::memory_order_relaxed);
  if (hooks == 0 || (hooks & kPaused)) return false;
  FaultPoint& f = g_faults[static_cast<size_t>(point)];
  if (hooks & kCounting) f.calls.fetch_add(1, std::memory_order_relaxed);
  if (!f.armed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_faultMutex);
  if (f.times == 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  if (--f.times == 0) f.armed.store(false, std::memory_order_relaxed);
  if (hr) *hr = f.hr;
  return true;
}

void KeepRefusedFree(const void* block) {
  struct Kept {
    const void* block;
    Kept* next;
  };
  static std::mutex keptMutex;
  static Kept* kept = nullptr;
  // Plain malloc: neither a fault point nor the test program's operator new.
  auto* k = static_cast<Kept*>(std::malloc(sizeof(Kept)));
  if (!k) return;
  std::lock_guard<std::mutex> lock(keptMutex);
  *k = Kept{block, kept};
  kept = k;
}

void* Allocate(size_t bytes) {
  if (FaultHit(QxFault::Allocation)) return nullptr;
  void* block = std::malloc(bytes ? bytes : 1);
  CountBlock(block, 1);
  return block;
}

void* AllocateZeroed(size_t bytes) {
  if (FaultHit(QxFault::Allocation)) return nullptr;
  void* block = std::calloc(bytes ? bytes : 1, 1);
  CountBlock(block, 1);
  return block;
}

void Free(void* block) {
  CountBlock(block, -1);
  std::free(block);
}

}  // namespace qx_internal

#if defined(QX_CHECKED)
int& QxAssertionDepth() noexcept {
  thread_local int depth = 0;
  return depth;
}
#endif

void QxTestInjectFault(QxFault point, unsigned skip, unsigned times, HRESULT hr) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  FaultPoint& f = g_faults[static_cast<size_t>(point)];
  f.skip = skip;
  f.times = times;
  f.hr = hr;
  f.armed.store(times > 0, std::memory_order_release);
  if (times > 0) g_faultHooks.fetch_or(kAnyArmed, std::memory_order_relaxed);
}

void QxTestCountFaultPoints(bool on) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  if (on)
    g_faultHooks.fetch_or(kCounting, std::memory_order_relaxed);
  else
    g_faultHooks.fetch_and(~kCounting, std::memory_order_relaxed);
}

void QxTestClearFaults() {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  for (FaultPoint& f : g_faults) {
    f.armed.store(false, std::memory_order_relaxed);
    f.calls.store(0, std::memory_order_relaxed);
    f.skip = f.times = 0;
    f.hr = 0;
  }
  g_faultHooks.store(0, std::memory_order_relaxed);
}

void QxTestPauseFaultPoints(bool paused) {
  if (paused)
    g_faultHooks.fetch_or(kPaused, std::memory_order_relaxed);
  else
    g_faultHooks.fetch_and(~kPaused, std::memory_order_relaxed);
}

void QxTestCountPlatformBlocks(bool on) {
  g_liveBlocks.store(0, std::memory_order_relaxed);
  g_countingBlocks.store(on, std::memory_order_relaxed);
}

long QxTestPlatformBlocks() { return g_liveBlocks.load(std::memory_order_relaxed); }

unsigned QxTestFaultPointCalls(QxFault point) {
  return g_faults[static_cast<size_t>(point)].calls.load(std::memory_order_relaxed);
}
