// ArrayTemplates.cpp - the growth policy and the assertion report shared by the array templates.
#include "ArrayTemplates.h"

#include <cstdint>

#include "QMRException.h"
#include "QxDiagnosticReport.h"

QX_SOURCE_FILE("ArrayTemplates");

short CompareEntityKey(const ULONG* a, const ULONG* b, LONG) noexcept {
  if (*a < *b) return -1;
  return *a > *b ? 1 : 0;
}

namespace qx_array {

ULONG CapacityFor(ULONG n) noexcept {
  if (n <= 1) return 1;
  if (n <= 8) return 8;
  if (n <= 32) return 32;
  if (n <= 131072) {
    ULONG c = 32;
    while (c < n) c *= 2;
    return c;
  }
  if (n <= 140000) return 140000;
  const uint64_t steps = (static_cast<uint64_t>(n) - 140000 + 19999) / 20000;
  const uint64_t c = 140000 + 20000 * steps;
  return c > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(c);
}

void AssertFailed(LONG line) noexcept {
  QxLogDiagnostic(QxDiagnosticLevel::Error, 12, kQxSourceFile, line, u"Assertion Failed", 1, u"");
}

BOOL SetSize(CQxMemory& heap, void*& data, ULONG& count, ULONG& capacity, size_t elementSize, ULONG n) noexcept {
  try {
    if (n == 0) {
      heap.Free(data);
      count = 0;
      capacity = 0;
      heap.Reset();
      return TRUE;
    }
    if (n <= capacity) {
      count = n;
      return TRUE;
    }
    // A capacity that 32 bits cannot count, or a size that overflows, asks
    // the heap for everything: it fails and is reported as any failed allocation.
    const ULONG newCapacity = CapacityFor(n);
    size_t bytes = SIZE_MAX;
    if (newCapacity != 0 && __builtin_mul_overflow(static_cast<size_t>(newCapacity), elementSize, &bytes))
      bytes = SIZE_MAX;
    void* block = data ? heap.ReAlloc(data, bytes) : heap.Alloc(bytes);
    if (!block) {
      AssertFailed(__LINE__);
      return FALSE;
    }
    data = block;
    count = n;
    capacity = newCapacity;
    return TRUE;
  } catch (...) {
    AssertFailed(__LINE__);
    return FALSE;
  }
}

}  // namespace qx_array
