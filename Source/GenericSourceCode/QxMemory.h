// QxMemory.h - CQxMemory, a holder of the process heap whose operations never throw.
//
// Allocation, reallocation and release answer what happened (a null
// pointer) instead of raising; every failure is written to the diagnostic
// logger and reported to the error-handler component under the file name
// "QxMemory", and an allocation that fails is tried once more after
// compacting the heap. The holder never creates or destroys a heap: it takes
// the process heap on first use and forgets it on Reset. It relies on the
// process heap's own serialisation, so any thread may use it; one holder
// belongs to one owner (an array), which serialises its own use.
#pragma once

#include "QxPlatform.h"

class CQxMemory {
 public:
  CQxMemory() noexcept = default;
  ~CQxMemory() noexcept;
  CQxMemory(const CQxMemory&) = delete;
  CQxMemory& operator=(const CQxMemory&) = delete;

  // Forgets the handle, then takes the process heap; when the system gives
  // none the handle stays empty (reported by the next allocation).
  void Init() noexcept;
  // A zero-filled block of size bytes; null for size 0 (nothing reported)
  // and on failure (reported).
  void* Alloc(size_t size) noexcept;
  // Resizes the block in place or moves it; added bytes are zero. A null
  // pointer allocates as Alloc; size 0 releases the block and answers null.
  // Null on failure, the old block then staying valid.
  void* ReAlloc(void* p, size_t size) noexcept;
  // Releases the block and nulls the pointer; a null pointer, or a holder
  // without heap, only nulls it. A failed release is reported and leaves
  // the pointer as it was.
  void Free(void*& p) noexcept;
  template <class T>
  void Free(T*& p) noexcept {
    void* v = p;
    Free(v);
    p = static_cast<T*>(v);
  }
  // Forgets the heap handle.
  void Reset() noexcept { m_hHeap = nullptr; }

  HANDLE Heap() const noexcept { return m_hHeap; }

 private:
  HANDLE m_hHeap = nullptr;
};
