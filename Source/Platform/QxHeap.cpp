// QxHeap.cpp - the process heap.
//
// Each block carries a small header with its size, so that a reallocation
// can zero exactly the added bytes and HeapSize can answer.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "QxHResult.h"
#include "QxKernel.h"
#include "QxPlatformInternal.h"

namespace {

// The header sits directly before the pointer a caller holds. Its 16-byte alignment also rounds
// its size to a multiple of 16, so the caller's bytes stay as aligned as the raw block.
struct alignas(16) BlockHeader {
  size_t size;
  uint64_t magic;
};
constexpr uint64_t kMagic = 0x5158484541504231ull;  // "QXHEAPB1"

int g_processHeap;  // its address is the heap's handle
std::atomic<long> g_blocks{0};

bool IsProcessHeap(HANDLE h) { return h == &g_processHeap; }

// Reads the bytes just before p, so callers rule out null first. Null comes back when the mark
// does not match.
BlockHeader* HeaderOf(const void* p) {
  auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
  return h->magic == kMagic ? h : nullptr;
}

// Subtracting on the limit's side avoids the sum of header and bytes, which could wrap round to a
// small allocation.
bool SizeFits(SIZE_T bytes) { return bytes <= SIZE_MAX - sizeof(BlockHeader); }

}  // namespace

HANDLE GetProcessHeap() {
  if (qx_internal::FaultHit(QxFault::ProcessHeap)) return nullptr;
  return &g_processHeap;
}

void* HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!SizeFits(dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* raw = (dwFlags & HEAP_ZERO_MEMORY) ? qx_internal::AllocateZeroed(sizeof(BlockHeader) + dwBytes)
                                           : qx_internal::Allocate(sizeof(BlockHeader) + dwBytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* h = static_cast<BlockHeader*>(raw);
  h->size = dwBytes;
  h->magic = kMagic;
  ++g_blocks;
  return h + 1;
}

void* HeapReAlloc(HANDLE hHeap, DWORD dwFlags, void* lpMem, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap) || !lpMem) {
    SetLastError(!lpMem ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  BlockHeader* h = HeaderOf(lpMem);
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Reallocation calls std::realloc directly, so it passes the allocation fault point itself;
  // HeapAlloc passes it inside Allocate. The block counts stay as they are, since one block
  // replaces another.
  if (!SizeFits(dwBytes) || qx_internal::FaultHit(QxFault::Allocation)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Read before the realloc, which may move the block and end the old header's life.
  size_t old = h->size;
  void* raw = std::realloc(h, sizeof(BlockHeader) + (dwBytes ? dwBytes : 1));
  // A failed realloc leaves the old block and its header intact, and the caller still owns it.
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h = static_cast<BlockHeader*>(raw);
  h->size = dwBytes;
  // Growing from 10 to 24 bytes clears bytes 10 to 23; shrinking clears nothing.
  if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, dwBytes - old);
  return h + 1;
}

BOOL HeapFree(HANDLE hHeap, DWORD, void* lpMem) {
  if (!IsProcessHeap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  // An injected refusal leaves the block allocated, marked and still counted in g_blocks.
  if (qx_internal::FaultHit(QxFault::HeapFree)) {
    qx_internal::KeepRefusedFree(lpMem);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlockHeader* h = HeaderOf(lpMem);
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The mark is cleared while the header may still be written, before Free gives the block back.
  h->magic = 0;
  qx_internal::Free(h);
  --g_blocks;
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, const void* lpMem) {
  BlockHeader* h = (IsProcessHeap(hHeap) && lpMem) ? HeaderOf(lpMem) : nullptr;
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Zero cannot signal failure here, because an empty block has size 0.
    return static_cast<SIZE_T>(-1);
  }
  return h->size;
}

SIZE_T HeapCompact(HANDLE hHeap, DWORD) {
  if (!IsProcessHeap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (qx_internal::FaultHit(QxFault::HeapCompact)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Nothing is compacted: success answers a fixed 1048576 bytes.
  return SIZE_T(1) << 20;
}

long QxTestHeapBlocks() { return g_blocks.load(); }
