// QxFailingNew.cpp - the program's own operator new and delete, which the
// hooks of QxFailingNew.h arm to fail (see there).
#include "QxFailingNew.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "QxAssert.h"

namespace {

// The smallest request that fails. It works once: the call that fails sets it back to 0.
std::atomic<size_t> g_failAtLeast{0};  // 0: nothing armed
// Derived from g_paused, g_counting and g_failIn, so that an ordinary allocation reads one flag
// and not three.
std::atomic<bool> g_indexHooks{false};  // counting, or a failure armed by index
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_calls{0};
// With 2 armed, two calls pass (2 to 1, 1 to 0) and the third finds 0, fails and leaves -1.
std::atomic<int64_t> g_failIn{-1};  // calls to let pass before the one that fails; -1: none armed
std::atomic<bool> g_fired{false};
std::atomic<bool> g_paused{false};
std::atomic<long> g_live{0};  // blocks made and not yet freed
std::atomic<bool> g_measuring{false};
// Falls below 0 when blocks made before measuring started are freed during it.
std::atomic<int64_t> g_held{0};  // bytes made less bytes freed since measuring started
std::atomic<int64_t> g_peak{0};

void Held(int64_t bytes) {
  // fetch_add returns the value before the addition, so bytes is added again to get the new total.
  const int64_t held = g_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  for (int64_t peak = g_peak.load(std::memory_order_relaxed);
       held > peak && !g_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed);) {
  }
}

// Must run after each change to the three values it reads, or Allocate goes on using the old
// answer.
void UpdateIndexHooks() {
  g_indexHooks.store(!g_paused.load() && (g_counting.load() || g_failIn.load() >= 0));
}

// Whether this call is the one armed by index to fail.
bool IndexedFailure() {
  // The call that is about to fail is counted too.
  if (g_counting.load(std::memory_order_relaxed)) g_calls.fetch_add(1, std::memory_order_relaxed);
  const int64_t left = g_failIn.load(std::memory_order_relaxed);
  if (left < 0) return false;
  g_failIn.store(left - 1, std::memory_order_relaxed);
  if (left > 0) return false;
  g_fired.store(true);
  // g_failIn is now -1, so this turns the flag off unless calls are still being counted.
  UpdateIndexHooks();
  return true;
}

// An alignment of 0 is the default one (malloc's); a larger one, of an
// over-aligned type, is made with aligned_alloc, which free releases too.
void* Allocate(size_t bytes, size_t align = 0) {
#if defined(QX_CHECKED)
  QxRefuseInAssertion("allocated with operator new");
#endif
  size_t armed = g_failAtLeast.load(std::memory_order_relaxed);
  // The exchange lets just one thread take the failure; one that loses the race carries on with
  // its allocation. A request failed here does not reach the index hooks and is not counted.
  if (armed != 0 && bytes >= armed && g_failAtLeast.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  if (g_indexHooks.load(std::memory_order_relaxed) && IndexedFailure()) throw std::bad_alloc();
  // malloc may return null for 0 bytes, which would look like lack of memory, while operator new
  // has to return a real pointer.
  if (!bytes) bytes = 1;
  // The size is rounded up to a multiple of the alignment for aligned_alloc: 70 bytes at 64 become
  // 133 / 64 * 64 = 128.
  if (void* p = align ? std::aligned_alloc(align, (bytes + align - 1) / align * align) : std::malloc(bytes)) {
    g_live.fetch_add(1, std::memory_order_relaxed);
    // Counts the block's usable size, not the requested one, because Free can find out the same
    // number from the pointer alone and the two cancel out.
    if (g_measuring.load(std::memory_order_relaxed)) Held(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
  }
  throw std::bad_alloc();
}

void Free(void* p) noexcept {
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  // The size has to be read before the block is freed.
  if (g_measuring.load(std::memory_order_relaxed)) Held(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void QxTestFailNextNew(size_t bytes) { g_failAtLeast.store(bytes); }
long QxTestLiveNews() { return g_live.load(std::memory_order_relaxed); }

void QxTestCountNews(bool on) {
  // Only switching on resets the count, so it can still be read after counting stops.
  if (on) g_calls.store(0);
  g_counting.store(on);
  UpdateIndexHooks();
}

uint64_t QxTestNewCalls() { return g_calls.load(); }

// A skip of 0 fails the very next call. Clearing g_fired first keeps an earlier failure from being
// taken for this one.
void QxTestFailNewAfter(uint64_t skip) {
  g_fired.store(false);
  g_failIn.store(static_cast<int64_t>(skip));
  UpdateIndexHooks();
}

// Tells of failures armed by index only; one armed by size does not set it.
bool QxTestNewFailureFired() { return g_fired.load(); }

// While paused, calls are neither counted nor taken off the countdown, which resumes where it
// stood. A failure armed by size still strikes.
void QxTestPauseNews(bool paused) {
  g_paused.store(paused);
  UpdateIndexHooks();
}

// Leaves the call count and the fired flag as they are, so a test can read them after disarming.
void QxTestClearNewFaults() {
  g_paused.store(false);
  g_failAtLeast.store(0);
  g_failIn.store(-1);
  g_counting.store(false);
  UpdateIndexHooks();
}

void QxTestMeasureNewBytes(bool on) {
  // Start from zero before measuring begins; after it stops, both figures stay readable.
  if (on) {
    g_held.store(0);
    g_peak.store(0);
  }
  g_measuring.store(on);
}

int64_t QxTestPeakNewBytes() { return g_peak.load(); }
int64_t QxTestHeldNewBytes() { return g_held.load(); }

void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
// Goes through the same hooks, so an armed failure reaches the caller as null and not as an
// exception.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void* operator new(size_t bytes, std::align_val_t align) { return Allocate(bytes, static_cast<size_t>(align)); }
void* operator new[](size_t bytes, std::align_val_t align) { return Allocate(bytes, static_cast<size_t>(align)); }
void* operator new(size_t bytes, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes, static_cast<size_t>(align));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, align, tag);
}
// All forms of delete end in Free and ignore size and alignment, since free needs neither for
// malloc or aligned_alloc blocks.
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
