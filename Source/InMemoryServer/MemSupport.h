// MemSupport.h - small helpers of the in-memory siblings: outputs (BSTRs, ID and
// text arrays in VARIANTs, VARIANT_BOOLs) and the preset of out-parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MemFaults.h"
#include "MemModel.h"

inline VARIANT_BOOL QxMemBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Presets an out-parameter when the pointer is not null.
template <class T, class V>
inline void QxMemPreset(T* p, V v) {
  if (p) *p = static_cast<T>(v);
}
inline void QxMemPresetVariant(VARIANT* p) {
  if (p) VariantInit(p);
}

// A new BSTR of the text into *out; E_OUTOFMEMORY when it cannot be made.
HRESULT QxMemPutBstr(std::u16string_view text, BSTR* out);
// A one-dimensional VT_I4 array (lower bound 0) into *out; VT_EMPTY for no ID.
HRESULT QxMemPutIds(const std::vector<LONG>& ids, VARIANT* out);
// A one-dimensional VT_BSTR array (lower bound 0) into *out; VT_EMPTY for no text.
HRESULT QxMemPutTexts(const std::vector<std::u16string>& texts, VARIANT* out);
// A one-dimensional VT_R8 array (lower bound 0) into *out; VT_EMPTY for no value.
HRESULT QxMemPutDoubles(const std::vector<double>& values, VARIANT* out);
// Two array outputs that answer together: when hr failed both are cleared, so
// that a caller never holds one without the other. Answers hr.
HRESULT QxMemBothOrNeither(HRESULT hr, VARIANT* first, VARIANT* second);
// The VT_I4 elements of a one-dimensional array VARIANT (also VT_EMPTY: none);
// false for anything else.
bool QxMemReadIds(const VARIANT& v, std::vector<LONG>* ids);

std::u16string QxMemText(BSTR b);

// A text handed in or out, freed however the copy of it ends.
struct QxMemOwnedText {
  BSTR b = nullptr;
  QxMemOwnedText() = default;
  QxMemOwnedText(const QxMemOwnedText&) = delete;
  QxMemOwnedText& operator=(const QxMemOwnedText&) = delete;
  ~QxMemOwnedText() { SysFreeString(b); }
};
