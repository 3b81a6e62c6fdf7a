// QxSafeArray.cpp - SAFEARRAY descriptors, their data and their elements.
//
// A descriptor is allocated with a 16-byte header in front of it; the last
// four bytes of the header hold the element VARTYPE (FADF_HAVEVARTYPE), where
// the home platform keeps it too. As there, the descriptor's rgsabound lists
// the dimensions in reverse: rgsabound[0] is the last dimension (nDim ==
// cDims), which varies slowest in memory, so SafeArrayRedim can resize it
// without moving elements. Indices and SafeArrayCreate's bounds are in
// natural order (the first entry is dimension 1).
//
// The kind of element (text, interface, VARIANT, plain bytes) is read from
// the FADF_ flags, which decide what clearing and copying an element means.
// An array is used by one thread at a time; its lock count is not atomic.
#include <cstring>

#include "QxOleAuto.h"
#include "QxPlatformInternal.h"

namespace {

constexpr size_t kHeader = 16;  // bytes in front of the descriptor; VARTYPE in the last four

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_ERROR: return 4;
    case VT_R8: return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

USHORT TypeFeatures(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_DISPATCH: return FADF_DISPATCH;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_VARIANT: return FADF_VARIANT;
    default: return 0;
  }
}

// Indexing through a pointer, because the declared rgsabound has one entry.
SAFEARRAYBOUND* Bounds(SAFEARRAY* psa) { return psa->rgsabound; }

unsigned char* HeaderOf(SAFEARRAY* psa) { return reinterpret_cast<unsigned char*>(psa) - kHeader; }

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  const DWORD v = vt;
  std::memcpy(HeaderOf(psa) + kHeader - sizeof v, &v, sizeof v);
}

VARTYPE LoadVartype(SAFEARRAY* psa) {
  DWORD v;
  std::memcpy(&v, HeaderOf(psa) + kHeader - sizeof v, sizeof v);
  return static_cast<VARTYPE>(v);
}

// A zeroed descriptor for cDims dimensions; null when memory is exhausted.
SAFEARRAY* AllocDescriptor(UINT cDims) {
  const size_t size = offsetof(SAFEARRAY, rgsabound) + static_cast<size_t>(cDims) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<unsigned char*>(qx_internal::AllocateZeroed(kHeader + size));
  if (!block) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeader);
  psa->cDims = static_cast<USHORT>(cDims);
  return psa;
}

// Elements and data bytes of the array; false when they overflow size_t.
bool DataSize(SAFEARRAY* psa, size_t* cells, size_t* bytes) {
  size_t n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d)
    if (__builtin_mul_overflow(n, static_cast<size_t>(Bounds(psa)[d].cElements), &n)) return false;
  *cells = n;
  return !__builtin_mul_overflow(n, static_cast<size_t>(psa->cbElements), bytes);
}

unsigned char* ElementPtr(SAFEARRAY* psa, size_t cell) {
  return static_cast<unsigned char*>(psa->pvData) + cell * psa->cbElements;
}

// Releases what count elements from first hold and zeroes them.
void ClearElements(SAFEARRAY* psa, size_t first, size_t count) {
  if (!psa->pvData || count == 0) return;
  for (size_t i = first; i < first + count; ++i) {
    unsigned char* e = ElementPtr(psa, i);
    if (psa->fFeatures & FADF_BSTR) {
      BSTR b;
      std::memcpy(&b, e, sizeof b);
      SysFreeString(b);
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown* p;
      std::memcpy(&p, e, sizeof p);
      if (p) p->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
      // A VARIANT that refuses to clear (it holds a locked array) is dropped.
      VariantClear(reinterpret_cast<VARIANT*>(e));
    }
  }
  std::memset(ElementPtr(psa, first), 0, count * psa->cbElements);
}

void FreeArray(SAFEARRAY* psa) {
  size_t cells = 0, bytes = 0;
  if (DataSize(psa, &cells, &bytes)) ClearElements(psa, 0, cells);
  qx_internal::Free(psa->pvData);
  qx_internal::Free(HeaderOf(psa));
}

constexpr USHORT kOwningFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;

// Copies the element at e of psa into the raw storage out, duplicating what
// it owns; on failure out is left as it was.
HRESULT CopyElement(const SAFEARRAY* psa, const unsigned char* e, void* out) {
  if (psa->fFeatures & FADF_BSTR) {
    BSTR b;
    std::memcpy(&b, e, sizeof b);
    BSTR copy = nullptr;
    if (b && !(copy = SysAllocStringLen(b, SysStringLen(b)))) return E_OUTOFMEMORY;
    std::memcpy(out, &copy, sizeof copy);
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p;
    std::memcpy(&p, e, sizeof p);
    if (p) p->AddRef();
    std::memcpy(out, &p, sizeof p);
  } else if (psa->fFeatures & FADF_VARIANT) {
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, reinterpret_cast<const VARIANT*>(e));
    if (FAILED(hr)) return hr;
    std::memcpy(out, &copy, sizeof copy);
  } else {
    std::memcpy(out, e, psa->cbElements);
  }
  return S_OK;
}

// Copies count elements from src into the zeroed dst, duplicating what they own.
HRESULT CopyElements(SAFEARRAY* src, SAFEARRAY* dst, size_t count) {
  if (count == 0) return S_OK;
  if (!(src->fFeatures & kOwningFeatures)) {
    std::memcpy(dst->pvData, src->pvData, count * src->cbElements);
    return S_OK;
  }
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(src, ElementPtr(src, i), ElementPtr(dst, i));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The element that rgIndices names (rgIndices[0] is dimension 1, which varies fastest).
HRESULT LocateElement(SAFEARRAY* psa, const LONG* rgIndices, unsigned char** element) {
  if (psa->cDims == 0 || !psa->pvData) return DISP_E_BADINDEX;
  size_t cell = 0, stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = Bounds(psa)[psa->cDims - 1 - i];
    const int64_t rel = static_cast<int64_t>(rgIndices[i]) - b.lLbound;
    if (rel < 0 || rel >= static_cast<int64_t>(b.cElements)) return DISP_E_BADINDEX;
    cell += static_cast<size_t>(rel) * stride;
    stride *= b.cElements;
  }
  *element = ElementPtr(psa, cell);
  return S_OK;
}

SAFEARRAY* CreateArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
  const ULONG cb = ElementSize(vt);
  if (cb == 0 || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  SAFEARRAY* psa = AllocDescriptor(cDims);
  if (!psa) return nullptr;
  psa->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | TypeFeatures(vt));
  psa->cbElements = cb;
  for (UINT i = 0; i < cDims; ++i) Bounds(psa)[cDims - 1 - i] = rgsabound[i];
  StoreVartype(psa, vt);
  size_t cells = 0, bytes = 0;
  if (!DataSize(psa, &cells, &bytes)) {
    qx_internal::Free(HeaderOf(psa));
    return nullptr;
  }
  if (bytes) {
    psa->pvData = qx_internal::AllocateZeroed(bytes);
    if (!psa->pvData) {
      qx_internal::Free(HeaderOf(psa));
      return nullptr;
    }
  }
  return psa;
}

#define QX_FAULT_POINT(point)                                 \
  do {                                                        \
    HRESULT injected = E_FAIL;                                \
    if (qx_internal::FaultHit(QxFault::point, &injected))     \
      return injected ? injected : E_FAIL;                    \
  } while (0)

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (qx_internal::FaultHit(QxFault::SafeArrayCreate)) return nullptr;
  return CreateArray(vt, cDims, rgsabound);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  if (qx_internal::FaultHit(QxFault::SafeArrayCreate)) return nullptr;
  const SAFEARRAYBOUND bound{cElements, lLbound};
  return CreateArray(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  HRESULT injected = E_FAIL;
  if (qx_internal::FaultHit(QxFault::SafeArrayDestroy, &injected)) {
    if (psa) qx_internal::KeepRefusedFree(HeaderOf(psa));
    return injected ? injected : E_FAIL;
  }
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  FreeArray(psa);
  return S_OK;
}

// The new data block is made before anything changes, so a failure leaves
// the array as it was.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  QX_FAULT_POINT(SafeArrayRedim);
  if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  size_t oldCells = 0, oldBytes = 0;
  if (!DataSize(psa, &oldCells, &oldBytes)) return E_UNEXPECTED;
  size_t others = 1;
  for (USHORT d = 1; d < psa->cDims; ++d)
    if (__builtin_mul_overflow(others, static_cast<size_t>(Bounds(psa)[d].cElements), &others))
      return E_OUTOFMEMORY;
  size_t newCells = 0, newBytes = 0;
  if (__builtin_mul_overflow(others, static_cast<size_t>(psaboundNew->cElements), &newCells) ||
      __builtin_mul_overflow(newCells, static_cast<size_t>(psa->cbElements), &newBytes))
    return E_OUTOFMEMORY;
  if (newCells != oldCells) {
    void* data = nullptr;
    if (newBytes) {
      data = qx_internal::AllocateZeroed(newBytes);
      if (!data) return E_OUTOFMEMORY;
      if (oldBytes) std::memcpy(data, psa->pvData, newBytes < oldBytes ? newBytes : oldBytes);
    }
    if (newCells < oldCells) ClearElements(psa, newCells, oldCells - newCells);
    qx_internal::Free(psa->pvData);
    psa->pvData = data;
  }
  Bounds(psa)[0] = *psaboundNew;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa || psa->cDims == 0) return E_INVALIDARG;
  size_t cells = 0, bytes = 0;
  if (!DataSize(psa, &cells, &bytes)) return E_OUTOFMEMORY;
  SAFEARRAY* copy = AllocDescriptor(psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  copy->fFeatures = psa->fFeatures;
  copy->cbElements = psa->cbElements;
  std::memcpy(Bounds(copy), Bounds(psa), psa->cDims * sizeof(SAFEARRAYBOUND));
  if (psa->fFeatures & FADF_HAVEVARTYPE) StoreVartype(copy, LoadVartype(psa));
  if (bytes) {
    copy->pvData = qx_internal::AllocateZeroed(bytes);
    if (!copy->pvData) {
      FreeArray(copy);
      return E_OUTOFMEMORY;
    }
    HRESULT hr = psa->pvData ? CopyElements(psa, copy, cells) : S_OK;
    if (FAILED(hr)) {
      FreeArray(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  QX_FAULT_POINT(SafeArrayGetBound);
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Bounds(psa)[psa->cDims - nDim].lLbound;
  return S_OK;
}

// An empty dimension answers lbound - 1; the sum wraps like the home platform's 32-bit one.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  QX_FAULT_POINT(SafeArrayGetBound);
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = Bounds(psa)[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    *pvt = LoadVartype(psa);
  } else if (psa->fFeatures & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

// pv is raw storage for one element: whatever it held is overwritten, not released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  QX_FAULT_POINT(SafeArrayGetElement);
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  unsigned char* e = nullptr;
  HRESULT hr = LocateElement(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  return CopyElement(psa, e, pv);
}

// A text element takes pv as the BSTR itself and an interface element as
// the interface pointer itself (null clears the element); other elements
// take pv as a pointer to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  QX_FAULT_POINT(SafeArrayPutElement);
  if (!psa || !rgIndices) return E_INVALIDARG;
  const bool byPointer = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
  if (!pv && !byPointer) return E_INVALIDARG;
  unsigned char* e = nullptr;
  HRESULT hr = LocateElement(psa, rgIndices, &e);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    auto b = static_cast<BSTR>(pv);
    BSTR copy = nullptr;
    if (b && !(copy = SysAllocStringLen(b, SysStringLen(b)))) return E_OUTOFMEMORY;
    BSTR old;
    std::memcpy(&old, e, sizeof old);
    SysFreeString(old);
    std::memcpy(e, &copy, sizeof copy);
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto p = static_cast<IUnknown*>(pv);
    if (p) p->AddRef();  // before the release: the element may already hold p
    IUnknown* old;
    std::memcpy(&old, e, sizeof old);
    if (old) old->Release();
    std::memcpy(e, &p, sizeof p);
  } else if (psa->fFeatures & FADF_VARIANT) {
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, static_cast<VARIANT*>(pv));
    if (FAILED(hr)) return hr;
    hr = VariantClear(reinterpret_cast<VARIANT*>(e));
    if (FAILED(hr)) {
      VariantClear(&copy);
      return hr;
    }
    std::memcpy(e, &copy, sizeof copy);
  } else {
    std::memcpy(e, pv, psa->cbElements);
  }
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFFFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  QX_FAULT_POINT(SafeArrayAccessData);
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }
