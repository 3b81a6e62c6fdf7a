// QxPlatformInternal.h - what the parts of the platform layer share among
// themselves: the fault points of the test hooks, checked allocation and the
// ICU locale of an LCID.
#pragma once

#include <cstdlib>
#include <new>
#include <string>

#include "QxHResult.h"
#include "QxKernel.h"

namespace qx_internal {

// Counts a call of the fault point; true when this call is to fail, with the
// injected HRESULT in *hr (when hr is not null).
bool FaultHit(QxFault point, HRESULT* hr = nullptr);

// Keeps a block whose free an armed fault refused reachable for the rest of
// the process, as the block of a refused free stays allocated: the leak is
// the one the test asked for, and a sanitizer's leak check does not report it.
void KeepRefusedFree(const void* block);

// malloc/calloc that pass through the Allocation fault point; null on failure.
void* Allocate(size_t bytes);
void* AllocateZeroed(size_t bytes);
// Frees a block of Allocate or AllocateZeroed (null is nothing).
void Free(void* block);

// The frame of a function that stands in for a C, COM, kernel, registry or
// locale function: such a function answers its failure, never an exception,
// as the one it stands for does, since its callers (C code among them) test
// results. What can throw inside is the standard containers' std::bad_alloc
// (a name, a key, a scratch text that could not be had), so what escapes the
// body is answered as a lack of memory: `failure`, and with the last error
// ERROR_NOT_ENOUGH_MEMORY for the functions that report through it.
template <class R, class Body>
R Answer(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}
template <class R, class Body>
R AnswerWithLastError(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

// The process's one T, made in place at its first use and never destroyed,
// so that a call made during static destruction still finds it. Making it
// allocates nothing (T's constructor allocates nothing either), so the first
// call of a function that cannot fail cannot fail on it.
template <class T>
T& ProcessWide() noexcept {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const object = new (storage) T;
  return *object;
}

// The ICU locale of an LCID (the system and user defaults: the system
// language); false when ICU knows none.
bool IcuLocaleFor(LCID lcid, std::string& locale);

}  // namespace qx_internal
