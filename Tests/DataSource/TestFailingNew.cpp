// TestFailingNew.cpp - the program's own operator new and delete, which
// QxTestFailNextNew arms to fail once (see QxFailingNew.h).
#include "QxFailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_failAtLeast{0};  // 0: nothing armed
std::atomic<long> g_live{0};           // blocks made and not yet freed

// Every form of new ends here and every form of delete in Free, so malloc pairs with free and the
// live count balances.
void* Allocate(size_t bytes) {
  size_t armed = g_failAtLeast.load(std::memory_order_relaxed);
  // Armed with 100, a request for 40 passes and one for 100 throws. The exchange disarms before
  // the throw, so when threads race only one fails and the others allocate normally.
  if (armed != 0 && bytes >= armed && g_failAtLeast.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory, so zero bytes become one.
  if (void* p = std::malloc(bytes ? bytes : 1)) {
    g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}

void Free(void* p) noexcept {
  // Deleting null is legal and must not lower the count.
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

// A later call replaces the threshold; 0 disarms it.
void QxTestFailNextNew(size_t bytes) { g_failAtLeast.store(bytes); }
long QxTestLiveNews() { return g_live.load(std::memory_order_relaxed); }

void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would terminate the program, so the armed failure
  // becomes null here.
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
