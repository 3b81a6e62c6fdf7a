// SafeArrays.h - one-dimensional SAFEARRAY vectors: CQxSafeArray for nine
// element types, CQxBSTRArray for text, and VARIANT list helpers.
//
// Every list that crosses the component's COM boundary is such an array
// inside a VARIANT. A wrapper owns its array until Detach; its destructor
// releases nothing, so the owner calls Destroy, or hands the array on and
// calls Detach. ToVariant lends the wrapper's own array to the VARIANT
// without copying: callers copy that VARIANT (VariantCopy) to hand the list
// out and never clear it. Each failure of a system array operation is
// reported to the error-handler component (file "SafeArrays", empty text)
// and answered with FALSE or its HRESULT; nothing is thrown. A wrapper is
// not guarded; its owner's lock serialises it.
#pragma once

#include <vector>

#include "QxPlatform.h"
#include "WideString.h"

class CQxBSTRArray {
 public:
  explicit CQxBSTRArray(LONG lLBound = 0) noexcept : m_lLBound(lLBound) {}
  CQxBSTRArray(const CQxBSTRArray&) = delete;
  CQxBSTRArray& operator=(const CQxBSTRArray&) = delete;

  // Destroys what it holds, then makes a VT_BSTR array of count elements
  // from lLBound. FALSE (reported, no array) when that fails or count < 0.
  BOOL Create(LONG lLBound, LONG lCount) noexcept;
  // Forgets the current array, then takes over (without copying) the array
  // of a VARIANT of type exactly VT_ARRAY|VT_BSTR with one dimension and
  // readable bounds; FALSE for anything else, a null array included.
  BOOL Attach(const VARIANT& var) noexcept;
  // Attach, then the bounds and the count.
  BOOL Attach(const VARIANT& var, LONG& lLower, LONG& lUpper, LONG& lCount) noexcept;
  // Forget, or release, the array; the count becomes 0, the lower bound stays.
  void Detach() noexcept;
  void Destroy() noexcept;

  BOOL GetCount(LONG* plCount) const noexcept;
  BOOL GetLBound(LONG* plLBound) const noexcept;
  SAFEARRAY* GetArray() const noexcept { return m_pArray; }

  // Makes or resizes the array to n elements. Any failure releases the whole
  // array (reported) and answers FALSE; n < 0 is refused.
  BOOL SetSize(LONG n) noexcept;
  // One more element; *plIndex (when not null) is its index, or -1 on failure.
  BOOL GrowByOne(LONG* plIndex) noexcept;

  // Stores a copy of the text at the index; refuses a null text, a missing
  // array and an index outside the array. A failed store is reported.
  BOOL SetAt(LONG lIndex, const OLECHAR* psz) noexcept;
  // Stores a copy of the whole string, embedded zeros kept.
  BOOL SetAt(LONG lIndex, const CWideString& str) noexcept;
  // A copy of the element; a null element answers FALSE and leaves str.
  BOOL GetAt(LONG lIndex, CWideString& str) const noexcept;
  // Zero-fills the cbBuffer bytes of buffer and copies at most cbBuffer / 2 - 1
  // characters of the element into it, so the copy is always terminated.
  // Refuses a null buffer, a size below 2 and a null element.
  BOOL GetAtCopy(LONG lIndex, LONG cbBuffer, OLECHAR* buffer) const noexcept;

  // Lends the array to *pvar as VT_ARRAY|VT_BSTR (no copy); without an array
  // *pvar is VT_EMPTY. FALSE only for a null pvar.
  BOOL ToVariant(VARIANT* pvar) const noexcept;

 private:
  bool InRange(LONG lIndex) const noexcept;

  LONG m_lCount = 0;
  LONG m_lLBound;
  SAFEARRAY* m_pArray = nullptr;
};

class CQxSafeArray {
 public:
  // vt: one of the nine element types, with or without VT_ARRAY (a text
  // type makes a text wrapper). A grow-by outside 1 to 1000 becomes 1.
  explicit CQxSafeArray(VARTYPE vt = 0, LONG lLBound = 0, LONG lGrowBy = 1) noexcept;
  CQxSafeArray(const CQxSafeArray&) = delete;
  CQxSafeArray& operator=(const CQxSafeArray&) = delete;

  // Destroys first; then an array of count elements (all in use) of the
  // type from lLBound. A grow-by within 1 to 1000 replaces the current one.
  // FALSE (the wrapper empty) for another type, a negative count or a
  // failed creation (reported).
  BOOL Create(VARTYPE vt, LONG lLBound, LONG lCount, LONG lGrowBy = -1) noexcept;
  // Detaches first; takes over the array of a VARIANT whose type is exactly
  // one of the nine array types, with one dimension and readable bounds.
  BOOL Attach(const VARIANT& var) noexcept;
  // Attach, then the lower bound, lower bound + used - 1 and the used count.
  BOOL Attach(const VARIANT& var, LONG& lLower, LONG& lUpper, LONG& lCount) noexcept;
  // Forget, or release, the array: counts and element type 0 (a text
  // wrapper keeps its type).
  void Detach() noexcept;
  void Destroy() noexcept;

  // The array has exactly n elements, all in use. Any failure releases the
  // whole array (reported; a typed wrapper then has no type either) and
  // answers FALSE.
  BOOL SetSize(LONG n, BOOL bGrowExtra = FALSE) noexcept;
  // *plIndex (when not null) receives lower bound + used, the index of the
  // element about to be added, then the array grows by one; -1 on failure.
  BOOL GrowByOne(LONG* plIndex) noexcept;
  BOOL GetUsed(LONG* plUsed) const noexcept;
  // Lends the array to *pvar (no copy), first cut to the used count; without
  // an array *pvar is VT_EMPTY and the answer TRUE.
  BOOL ToVariant(VARIANT* pvar) noexcept;

  VARTYPE GetType() const noexcept { return m_vt; }
  LONG GetLBound() const noexcept { return IsText() ? TextLBound() : m_lLBound; }
  SAFEARRAY* GetArray() const noexcept { return IsText() ? m_textArray.GetArray() : m_pArray; }
  // The inner text array of a VT_BSTR wrapper.
  CQxBSTRArray& TextArray() noexcept { return m_textArray; }

  // Typed reads: the type must match and the index lie in the used range.
  BOOL GetAtUI1(LONG lIndex, BYTE* pValue) noexcept;
  BOOL GetAtI4(LONG lIndex, LONG* plValue) noexcept;
  // The no-data value (all 64 bits set) reads as 0.0 with *pbNoData TRUE.
  BOOL GetAtR8(LONG lIndex, double* pdValue, BOOL* pbNoData = nullptr) noexcept;
  // Adds a reference the caller releases.
  BOOL GetAtDispatch(LONG lIndex, IDispatch** ppDispatch) noexcept;
  // An element read straight from the array's memory, past every system
  // array operation: for checks that must change nothing of what they check
  // (an assertion passes no fault point, takes no lock, reports nothing).
  BOOL PeekAtUI1(LONG lIndex, BYTE* pValue) const noexcept;

  // Typed writes: in place inside the used range; at lower bound + used with
  // bAppend set the array first grows by one, and a failed store then leaves
  // the used count as it was. Anything else answers FALSE.
  // They never throw: a caller that must stop on a failed write raises the FALSE itself (0x80040211).
  BOOL SetAtUI1(LONG lIndex, BYTE value, BOOL bAppend) noexcept;
  BOOL SetAtI4(LONG lIndex, LONG value, BOOL bAppend) noexcept;
  BOOL SetAtR8(LONG lIndex, double value, BOOL bAppend) noexcept;
  // The array adds its own reference.
  BOOL SetAtDispatch(LONG lIndex, IDispatch* pDispatch, BOOL bAppend) noexcept;
  // Two elements of the used range change places as they stand: nothing is
  // copied, added or released, so interface elements keep their references.
  // Both change or, on FALSE (reported when the data cannot be reached),
  // neither. Not for a text wrapper.
  BOOL Exchange(LONG lIndexA, LONG lIndexB) noexcept;

 private:
  // A text wrapper serves everything through its inner array, also when made without Create.
  bool IsText() const noexcept { return m_vt == (VT_ARRAY | VT_BSTR); }
  LONG TextLBound() const noexcept;
  BOOL Read(VARTYPE vt, LONG lIndex, void* pOut) noexcept;
  BOOL Write(VARTYPE vt, LONG lIndex, void* pElement, BOOL bAppend) noexcept;

  CQxBSTRArray m_textArray;
  LONG m_lGrowBy = 1;
  VARTYPE m_vt = 0;
  LONG m_lCount = 0;
  LONG m_lLBound = 0;
  SAFEARRAY* m_pArray = nullptr;
  LONG m_lUsed = 0;
};

// Initialises *pvar and puts into it a new vector of count elements of vt
// (VT_ARRAY with VT_UI1, VT_I2, VT_I4 or VT_R8), from 1 when bOneBased is
// set, else from 0. Any other type, a negative count or a failed creation
// (reported) answers FALSE with *pvar empty.
// The lower bound is not a number argument: callers pick 1 or 0 with bOneBased, after the count.
BOOL QxVariantArrayCreate(VARIANT* pvar, VARTYPE vt, LONG lCount, BOOL bOneBased) noexcept;
// Clears, then initialises the VARIANT.
void QxVariantReset(VARIANT* pvar) noexcept;
// SafeArrayGetElement of a vector, tried up to ten more times 10 ms apart
// while the array is locked by another user (E_UNEXPECTED). A failure that
// remains is reported and returned.
HRESULT QxSafeArrayGetElement(SAFEARRAY* psa, LONG lIndex, void* pElement) noexcept;
// A VT_ARRAY|VT_VARIANT vector from 1 holding each string as a VT_BSTR. When
// an element cannot be made or stored the failure is reported, nothing is
// handed out (*pvar empty) and the answer is FALSE.
BOOL QxStringArrayToVariant(VARIANT* pvar, const std::vector<CWideString>& list) noexcept;
// The strings of a VT_ARRAY|VT_BSTR vector whose lower bound is at least 0
// and which has an element (else FALSE, nothing reported, the list untouched);
// a null element becomes an empty string. A failed data access is reported.
BOOL QxVariantToStringArray(const VARIANT& var, std::vector<CWideString>& list) noexcept;
