// QxBenchHeap.h - keeps every heap page a benchmark program has touched.
#pragma once

#include <malloc.h>

#include <cstdint>

namespace qx_bench {
// Freed memory stays with the process and large blocks come from the heap, so
// that a run touches pages the runs before it touched: the figures measure the
// code, not the page faults of memory handed back after the previous run.
inline void KeepHeapPages() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
}
}  // namespace qx_bench
