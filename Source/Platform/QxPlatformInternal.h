// QxPlatformInternal.h - what the parts of the platform layer share among
// themselves: the fault points of the test hooks, checked allocation and the
// ICU locale of an LCID.
#pragma once

#include <cstdlib>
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

// The ICU locale of an LCID (the system and user defaults: the system
// language); false when ICU knows none.
bool IcuLocaleFor(LCID lcid, std::string& locale);

}  // namespace qx_internal
