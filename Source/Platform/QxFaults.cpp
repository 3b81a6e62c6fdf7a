// QxFaults.cpp - fault injection for the platform's test hooks.
//
// Each fault point keeps a call counter and an armed window (skip, times).
// The state is process-wide and guarded by one mutex: fault tests are
// single-threaded, but the points are passed by every thread.
#include <array>
#include <mutex>

#include "QxPlatformInternal.h"

namespace {

struct FaultPoint {
  unsigned calls = 0;
  unsigned skip = 0;
  unsigned times = 0;
  HRESULT hr = 0;
};

std::mutex g_faultMutex;
std::array<FaultPoint, static_cast<size_t>(QxFault::Count_)> g_faults;

}  // namespace

namespace qx_internal {

bool FaultHit(QxFault point, HRESULT* hr) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  FaultPoint& f = g_faults[static_cast<size_t>(point)];
  ++f.calls;
  if (f.times == 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  --f.times;
  if (hr) *hr = f.hr;
  return true;
}

void* Allocate(size_t bytes) {
  if (FaultHit(QxFault::Allocation)) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

void* AllocateZeroed(size_t bytes) {
  if (FaultHit(QxFault::Allocation)) return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

}  // namespace qx_internal

void QxTestInjectFault(QxFault point, unsigned skip, unsigned times, HRESULT hr) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  FaultPoint& f = g_faults[static_cast<size_t>(point)];
  f.skip = skip;
  f.times = times;
  f.hr = hr;
}

void QxTestClearFaults() {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  for (FaultPoint& f : g_faults) f = FaultPoint{};
}

unsigned QxTestFaultPointCalls(QxFault point) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_faults[static_cast<size_t>(point)].calls;
}
