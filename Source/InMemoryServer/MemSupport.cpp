// MemSupport.cpp - output helpers of the in-memory siblings.
#include "MemSupport.h"

// Carries texts and number lists between C++ containers and Automation types. The three array
// writers share one template and differ only in element type and in how they store an element.
// QxMemReadIds goes the other way, for IDs only.
HRESULT QxMemPutBstr(std::u16string_view text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

template <class T, class Put>
HRESULT PutArray(VARTYPE vt, const std::vector<T>& items, VARIANT* out, Put put) {
  // Overwrites without freeing, so a caller must clear any value *out still owns. A failure below
  // leaves VT_EMPTY here.
  VariantInit(out);
  if (items.empty()) return S_OK;
  SAFEARRAY* sa = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(items.size()));
  if (!sa) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    HRESULT hr = put(sa, i, items[static_cast<size_t>(i)]);
    if (FAILED(hr)) {
      SafeArrayDestroy(sa);
      return hr;
    }
  }
  // Attached only once every element is stored; from here the VARIANT owns the array and
  // VariantClear frees it.
  out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  out->parray = sa;
  return S_OK;
}

}  // namespace

HRESULT QxMemPutIds(const std::vector<LONG>& ids, VARIANT* out) {
  return PutArray(VT_I4, ids, out, [](SAFEARRAY* sa, LONG i, LONG v) { return SafeArrayPutElement(sa, &i, &v); });
}

HRESULT QxMemPutDoubles(const std::vector<double>& values, VARIANT* out) {
  return PutArray(VT_R8, values, out, [](SAFEARRAY* sa, LONG i, double v) { return SafeArrayPutElement(sa, &i, &v); });
}

HRESULT QxMemPutTexts(const std::vector<std::u16string>& texts, VARIANT* out) {
  return PutArray(VT_BSTR, texts, out, [](SAFEARRAY* sa, LONG i, const std::u16string& t) {
    BSTR b = nullptr;
    HRESULT hr = QxMemPutBstr(t, &b);
    if (FAILED(hr)) return hr;
    hr = SafeArrayPutElement(sa, &i, b);  // stores a copy
    SysFreeString(b);
    return hr;
  });
}

HRESULT QxMemBothOrNeither(HRESULT hr, VARIANT* first, VARIANT* second) {
  if (FAILED(hr)) {
    VariantClear(first);
    VariantClear(second);
  }
  return hr;
}

// Accepts any lower bound: bounds 5 to 7 give three IDs. When an element read fails, *ids keeps
// those read before it.
bool QxMemReadIds(const VARIANT& v, std::vector<LONG>* ids) {
  ids->clear();
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return true;
  if (v.vt != (VT_ARRAY | VT_I4) || !v.parray || SafeArrayGetDim(v.parray) != 1) return false;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi))) return false;
  for (LONG i = lo; i <= hi; ++i) {
    LONG x = 0;
    if (FAILED(SafeArrayGetElement(v.parray, &i, &x))) return false;
    ids->push_back(x);
  }
  return true;
}

// Takes the length from the BSTR's prefix, so embedded null characters survive; a null BSTR gives
// an empty text.
std::u16string QxMemText(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
