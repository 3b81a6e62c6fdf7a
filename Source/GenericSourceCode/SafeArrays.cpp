// SafeArrays.cpp - the SAFEARRAY vector wrappers and the VARIANT list helpers.
#include "SafeArrays.h"

#include <algorithm>
#include <cstring>

#include "QMRException.h"

// Two classes each hold a pointer to a one-dimensional SAFEARRAY together with its lower bound and
// counts, and check indexes against those fields before calling the system. CQxSafeArray passes
// text arrays to an inner CQxBSTRArray and serves the other element types itself, through SetSize,
// Read and Write. An array comes in by Create, which makes it, or by Attach, which only takes over
// the pointer. It goes out by ToVariant, which shares the pointer, so Detach or Destroy must then
// settle which side frees it. The free functions build and read whole VARIANT arrays without a
// wrapper.
QX_SOURCE_FILE("SafeArrays");

namespace {

constexpr LONG kMaxLong = 0x7FFFFFFF;

// Callers pass their own __LINE__, so a report points at the call that failed and not at this
// helper.
void Report(HRESULT hr, LONG line) noexcept { ReportError(hr, line, 1, 1, u"", kQxSourceFile, u"", u"", nullptr); }

// The element types a wrapper serves.
bool IsElementType(VARTYPE base) {
  switch (base) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// VT_ARRAY with the element type, or 0 when vt names none of the nine.
VARTYPE ArrayTypeOf(VARTYPE vt) {
  // A flag outside the type mask other than VT_ARRAY, such as VT_BYREF, is refused here. VT_I4 and
  // VT_ARRAY | VT_I4 both give VT_ARRAY | VT_I4, so comparing the result with vt itself tests for
  // a complete array type.
  if (vt & ~(VT_ARRAY | VT_TYPEMASK)) return 0;
  VARTYPE base = static_cast<VARTYPE>(vt & VT_TYPEMASK);
  return IsElementType(base) ? static_cast<VARTYPE>(VT_ARRAY | base) : 0;
}

// Must agree with the element sizes the system uses, since VectorBounds compares the two. VT_BOOL
// is the two-byte VARIANT_BOOL, not the four-byte BOOL; the default covers the pointer types:
// text, dispatch and unknown.
ULONG ElementSizeOf(VARTYPE base) {
  switch (base) {
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_BOOL:
      return 2;
    case VT_I4:
      return 4;
    case VT_R8:
      return 8;
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return sizeof(void*);
  }
}

USHORT FeatureOf(VARTYPE base) {
  switch (base) {
    case VT_BSTR:
      return FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_VARIANT;
    default:
      return 0;
  }
}

// A vector of count elements of base from lLBound with its feature flag; null when it cannot be made.
SAFEARRAY* CreateVector(VARTYPE base, LONG lLBound, LONG lCount) {
  SAFEARRAY* psa = SafeArrayCreateVector(base, lLBound, static_cast<ULONG>(lCount));
  if (psa) psa->fFeatures = static_cast<USHORT>(psa->fFeatures | FeatureOf(base));
  return psa;
}

// The bounds of a one-dimensional array whose elements have the size base
// needs (a VARIANT that names another type than its array holds is refused,
// as reading it would overrun the caller's element).
bool VectorBounds(SAFEARRAY* psa, VARTYPE base, LONG& lLower, LONG& lUpper) {
  // The bounds are subtracted in 64 bits because bounds far apart would overflow a LONG. An empty
  // vector has its upper bound one below the lower, as 0 and -1, which gives the count 0 and is
  // accepted. The upper limit lets callers compute the count again in a LONG.
  if (!psa || SafeArrayGetDim(psa) != 1 || SafeArrayGetElemsize(psa) != ElementSizeOf(base)) return false;
  return SUCCEEDED(SafeArrayGetLBound(psa, 1, &lLower)) && SUCCEEDED(SafeArrayGetUBound(psa, 1, &lUpper)) &&
         static_cast<int64_t>(lUpper) - lLower + 1 >= 0 && static_cast<int64_t>(lUpper) - lLower + 1 <= kMaxLong;
}

bool IndexIn(LONG lIndex, LONG lLBound, LONG lCount) {
  // The sum is taken in 64 bits so that a high lower bound cannot wrap. With lower bound 1 and
  // count 3 the indexes 1 to 3 pass; with count 0 none does.
  return lIndex >= lLBound && static_cast<int64_t>(lIndex) < static_cast<int64_t>(lLBound) + lCount;
}

// Stores a text element from the caller's copy, which it frees; a null copy
// is an allocation that failed.
BOOL PutTextCopy(SAFEARRAY* psa, LONG lIndex, BSTR copy) noexcept {
  if (!copy) {
    Report(E_OUTOFMEMORY, __LINE__);
    return FALSE;
  }
  // SafeArrayPutElement stores a copy of the string, so this one is freed whether or not the call
  // succeeded.
  HRESULT hr = SafeArrayPutElement(psa, &lIndex, copy);
  SysFreeString(copy);
  if (FAILED(hr)) {
    Report(hr, __LINE__);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// ---- CQxBSTRArray -----------------------------------------------------------

BOOL CQxBSTRArray::Create(LONG lLBound, LONG lCount) noexcept {
  Destroy();
  // Kept even when the creation fails, because a later SetSize builds its array from this lower
  // bound.
  m_lLBound = lLBound;
  if (lCount < 0) return FALSE;
  SAFEARRAY* psa = CreateVector(VT_BSTR, lLBound, lCount);
  if (!psa) {
    Report(E_OUTOFMEMORY, __LINE__);
    return FALSE;
  }
  m_pArray = psa;
  m_lCount = lCount;
  return TRUE;
}

// Takes the pointer without copying: the VARIANT still names the same array, so only one of the
// two may destroy it. An array held before is dropped, not freed, and a refusal leaves the wrapper
// empty.
BOOL CQxBSTRArray::Attach(const VARIANT& var) noexcept {
  Detach();
  if (var.vt != (VT_ARRAY | VT_BSTR) || !var.parray) return FALSE;
  LONG lower = 0, upper = 0;
  if (!VectorBounds(var.parray, VT_BSTR, lower, upper)) return FALSE;
  m_pArray = var.parray;
  m_lLBound = lower;
  m_lCount = upper - lower + 1;
  return TRUE;
}

BOOL CQxBSTRArray::Attach(const VARIANT& var, LONG& lLower, LONG& lUpper, LONG& lCount) noexcept {
  if (!Attach(var)) return FALSE;
  lLower = m_lLBound;
  lUpper = m_lLBound + m_lCount - 1;
  lCount = m_lCount;
  return TRUE;
}

// The lower bound stays, so SetSize can start a new array at the same index.
void CQxBSTRArray::Detach() noexcept {
  m_pArray = nullptr;
  m_lCount = 0;
}

void CQxBSTRArray::Destroy() noexcept {
  if (m_pArray) SafeArrayDestroy(m_pArray);
  Detach();
}

BOOL CQxBSTRArray::GetCount(LONG* plCount) const noexcept {
  if (!plCount) return FALSE;
  *plCount = m_lCount;
  return TRUE;
}

BOOL CQxBSTRArray::GetLBound(LONG* plLBound) const noexcept {
  if (!plLBound) return FALSE;
  *plLBound = m_lLBound;
  return TRUE;
}

// Makes the array when there is none, otherwise resizes it in place. SafeArrayRedim frees the
// elements cut off and clears those added. A negative size or a failed resize destroys the array,
// so after FALSE the earlier elements must not be counted on.
BOOL CQxBSTRArray::SetSize(LONG n) noexcept {
  if (n < 0) {
    Destroy();
    return FALSE;
  }
  if (!m_pArray) {
    SAFEARRAY* psa = CreateVector(VT_BSTR, m_lLBound, n);
    if (!psa) {
      Report(E_OUTOFMEMORY, __LINE__);
      return FALSE;
    }
    m_pArray = psa;
    m_lCount = n;
    return TRUE;
  }
  if (m_lCount != n) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), m_lLBound};
    if (FAILED(SafeArrayRedim(m_pArray, &bound))) {
      Report(0, __LINE__);
      Destroy();
      return FALSE;
    }
    m_lCount = n;
  }
  return TRUE;
}

BOOL CQxBSTRArray::GrowByOne(LONG* plIndex) noexcept {
  LONG old = m_lCount;
  // The limit is tested first because old + 1 would overflow. With lower bound 1 and three
  // elements, the array grows to four and the new index is 1 + 3 = 4.
  if (old == kMaxLong || !SetSize(old + 1)) {
    if (plIndex) *plIndex = -1;
    return FALSE;
  }
  if (plIndex) *plIndex = m_lLBound + old;
  return TRUE;
}

bool CQxBSTRArray::InRange(LONG lIndex) const noexcept { return m_pArray && IndexIn(lIndex, m_lLBound, m_lCount); }

BOOL CQxBSTRArray::SetAt(LONG lIndex, const OLECHAR* psz) noexcept {
  // Only existing elements can be set; the array must be grown first.
  if (!psz || !InRange(lIndex)) return FALSE;
  return PutTextCopy(m_pArray, lIndex, SysAllocString(psz));
}

BOOL CQxBSTRArray::SetAt(LONG lIndex, const CWideString& str) noexcept {
  if (!InRange(lIndex)) return FALSE;
  return PutTextCopy(m_pArray, lIndex, str.AllocSysString());
}

BOOL CQxBSTRArray::GetAt(LONG lIndex, CWideString& str) const noexcept {
  if (!InRange(lIndex)) return FALSE;
  BSTR element = nullptr;
  // The element read is a copy that this method owns and must free. A null element counts as a
  // failure and leaves str as it was.
  if (FAILED(QxSafeArrayGetElement(m_pArray, lIndex, &element)) || !element) return FALSE;
  BOOL ok = TRUE;
  try {
    // The length comes from the BSTR itself, so zeros inside the text are kept.
    str = CWideString(std::u16string(element, SysStringLen(element)));
  } catch (...) {
    ok = FALSE;
  }
  SysFreeString(element);
  return ok;
}

BOOL CQxBSTRArray::GetAtCopy(LONG lIndex, LONG cbBuffer, OLECHAR* buffer) const noexcept {
  // Below two bytes there is no room for the terminating zero.
  if (!buffer || cbBuffer < 2) return FALSE;
  // Clearing the whole buffer supplies the terminating zero and makes it an empty text on the
  // failures that follow.
  std::memset(buffer, 0, static_cast<size_t>(cbBuffer));
  if (!InRange(lIndex)) return FALSE;
  BSTR element = nullptr;
  if (FAILED(QxSafeArrayGetElement(m_pArray, lIndex, &element)) || !element) return FALSE;
  // cbBuffer counts bytes: 10 bytes hold five characters, so at most four are copied before the
  // zero. A longer text is cut and the result is still TRUE.
  size_t room = static_cast<size_t>(cbBuffer / 2 - 1);
  size_t len = SysStringLen(element);
  std::memcpy(buffer, element, (len < room ? len : room) * sizeof(OLECHAR));
  SysFreeString(element);
  return TRUE;
}

// Shares the array and keeps the pointer, so the wrapper must be detached before the VARIANT is
// cleared, or the array would be destroyed twice. Without an array the VARIANT is empty and the
// result is still TRUE. Earlier contents of the VARIANT are overwritten, not freed.
BOOL CQxBSTRArray::ToVariant(VARIANT* pvar) const noexcept {
  if (!pvar) return FALSE;
  VariantInit(pvar);
  if (m_pArray) {
    pvar->vt = VT_ARRAY | VT_BSTR;
    pvar->parray = m_pArray;
  }
  return TRUE;
}

// ---- CQxSafeArray -----------------------------------------------------------

CQxSafeArray::CQxSafeArray(VARTYPE vt, LONG lLBound, LONG lGrowBy) noexcept
    : m_textArray(lLBound), m_lGrowBy(lGrowBy >= 1 && lGrowBy <= 1000 ? lGrowBy : 1), m_lLBound(lLBound) {
  VARTYPE type = ArrayTypeOf(vt);
  // An unsupported type is kept as given; SetSize then refuses it, as it is no complete array
  // type.
  m_vt = type ? type : vt;
}

LONG CQxSafeArray::TextLBound() const noexcept {
  LONG lb = 0;
  m_textArray.GetLBound(&lb);
  return lb;
}

BOOL CQxSafeArray::Create(VARTYPE vt, LONG lLBound, LONG lCount, LONG lGrowBy) noexcept {
  // Comes before m_vt is reset, because Destroy uses the old type to choose which of the two
  // arrays to free.
  Destroy();
  if (lGrowBy >= 1 && lGrowBy <= 1000) m_lGrowBy = lGrowBy;
  const VARTYPE type = ArrayTypeOf(vt);
  m_vt = 0;
  m_lLBound = lLBound;
  if (!type || lCount < 0) return FALSE;
  const VARTYPE base = static_cast<VARTYPE>(type & VT_TYPEMASK);
  if (base == VT_BSTR) {
    m_vt = type;
    if (!m_textArray.Create(lLBound, lCount)) {
      Destroy();
      return FALSE;
    }
    return TRUE;
  }
  SAFEARRAY* psa = CreateVector(base, lLBound, lCount);
  if (!psa) {
    Report(E_OUTOFMEMORY, __LINE__);
    return FALSE;
  }
  m_pArray = psa;
  m_vt = type;
  m_lCount = lCount;
  // Created elements count as used, so the first append goes after them: with lower bound 1 and
  // count 3, at index 4.
  m_lUsed = lCount;
  return TRUE;
}

BOOL CQxSafeArray::Attach(const VARIANT& var) noexcept {
  Detach();
  // Detach leaves the type of a text array set; clearing it here means that a refused VARIANT
  // leaves no type behind.
  m_vt = 0;
  if (!(var.vt & VT_ARRAY) || ArrayTypeOf(var.vt) != var.vt) return FALSE;
  const VARTYPE base = static_cast<VARTYPE>(var.vt & VT_TYPEMASK);
  if (base == VT_BSTR) {
    if (!m_textArray.Attach(var)) return FALSE;
    m_vt = var.vt;
    return TRUE;
  }
  LONG lower = 0, upper = 0;
  if (!VectorBounds(var.parray, base, lower, upper)) return FALSE;
  m_pArray = var.parray;
  m_vt = var.vt;
  m_lLBound = lower;
  m_lCount = upper - lower + 1;
  m_lUsed = m_lCount;
  return TRUE;
}

BOOL CQxSafeArray::Attach(const VARIANT& var, LONG& lLower, LONG& lUpper, LONG& lCount) noexcept {
  if (!Attach(var)) return FALSE;
  if (IsText()) return m_textArray.Attach(var, lLower, lUpper, lCount);
  lLower = m_lLBound;
  lUpper = m_lLBound + m_lUsed - 1;
  lCount = m_lUsed;
  return TRUE;
}

// A text wrapper keeps its type and can be sized again; any other loses it, and SetSize then fails
// until a Create or Attach sets one.
void CQxSafeArray::Detach() noexcept {
  if (IsText()) {
    m_textArray.Detach();
  } else {
    m_pArray = nullptr;
    m_vt = 0;
  }
  m_lCount = 0;
  m_lUsed = 0;
}

void CQxSafeArray::Destroy() noexcept {
  if (IsText()) {
    m_textArray.Destroy();
  } else {
    if (m_pArray) SafeArrayDestroy(m_pArray);
    m_pArray = nullptr;
    m_vt = 0;
  }
  m_lCount = 0;
  m_lUsed = 0;
}

// m_lCount is what is allocated and m_lUsed what callers may see. They differ only after an append
// in Write failed to store its element, and the next growth by one takes up that spare element
// without a resize.
BOOL CQxSafeArray::SetSize(LONG n, BOOL) noexcept {
  // A grow-by of 1 is all the component uses: the array always has exactly n elements.
  if (m_vt == 0 || ArrayTypeOf(m_vt) != m_vt) return FALSE;
  if (IsText()) return m_textArray.SetSize(n);
  if (n < 0) {
    Destroy();
    return FALSE;
  }
  if (!m_pArray) {
    SAFEARRAY* psa = CreateVector(static_cast<VARTYPE>(m_vt & VT_TYPEMASK), m_lLBound, n);
    if (!psa) {
      Report(E_OUTOFMEMORY, __LINE__);
      Destroy();
      return FALSE;
    }
    m_pArray = psa;
    m_lCount = n;
    m_lUsed = n;
    return TRUE;
  }
  if (m_lCount != n) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), m_lLBound};
    HRESULT hr = SafeArrayRedim(m_pArray, &bound);
    if (FAILED(hr)) {
      Report(hr, __LINE__);
      Destroy();
      return FALSE;
    }
    m_lCount = n;
  }
  m_lUsed = n;
  return TRUE;
}

BOOL CQxSafeArray::GrowByOne(LONG* plIndex) noexcept {
  if (IsText()) return m_textArray.GrowByOne(plIndex);
  // Computed before SetSize, which changes m_lUsed.
  const LONG index = m_lLBound + m_lUsed;
  if (m_lUsed == kMaxLong || !SetSize(m_lUsed + 1, TRUE)) {
    if (plIndex) *plIndex = -1;
    return FALSE;
  }
  if (plIndex) *plIndex = index;
  return TRUE;
}

BOOL CQxSafeArray::GetUsed(LONG* plUsed) const noexcept {
  if (!plUsed) return FALSE;
  if (IsText()) return m_textArray.GetCount(plUsed);
  *plUsed = m_lUsed;
  return TRUE;
}

BOOL CQxSafeArray::ToVariant(VARIANT* pvar) noexcept {
  if (!pvar) return FALSE;
  if (IsText()) return m_textArray.ToVariant(pvar);
  VariantInit(pvar);
  // Cuts off a spare element left by a failed append, so the receiver sees only used ones. If that
  // fails, the VARIANT stays empty and the wrapper keeps its array.
  if (m_pArray && m_lUsed != m_lCount) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(m_lUsed), m_lLBound};
    HRESULT hr = SafeArrayRedim(m_pArray, &bound);
    if (FAILED(hr)) {
      Report(hr, __LINE__);
      return FALSE;
    }
    m_lCount = m_lUsed;
  }
  if (m_pArray) {
    pvar->vt = m_vt;
    pvar->parray = m_pArray;
  }
  return TRUE;
}

BOOL CQxSafeArray::Read(VARTYPE vt, LONG lIndex, void* pOut) noexcept {
  // The exact type match ensures that the element fits the variable behind pOut. The index is held
  // against m_lUsed, so a spare element cannot be read.
  if (m_vt != (VT_ARRAY | vt) || !m_pArray || !IndexIn(lIndex, m_lLBound, m_lUsed)) return FALSE;
  return SUCCEEDED(QxSafeArrayGetElement(m_pArray, lIndex, pOut));
}

// Replaces a used element, or with bAppend adds one directly after the last. With lower bound 1
// and three used, index 4 appends, while 5 is refused because it would leave a gap.
BOOL CQxSafeArray::Write(VARTYPE vt, LONG lIndex, void* pElement, BOOL bAppend) noexcept {
  if (m_vt != (VT_ARRAY | vt) || !m_pArray || lIndex < m_lLBound) return FALSE;
  const int64_t offset = static_cast<int64_t>(lIndex) - m_lLBound;
  const bool appended = offset >= m_lUsed;
  if (appended) {
    if (offset != m_lUsed || !bAppend || !SetSize(m_lUsed + 1, TRUE)) return FALSE;
  }
  HRESULT hr = SafeArrayPutElement(m_pArray, &lIndex, pElement);
  if (FAILED(hr)) {
    Report(hr, __LINE__);
    // Parallel columns append in step: an append that stored nothing must not
    // leave an empty element counted. The element stays allocated and unused.
    if (appended) --m_lUsed;
    return FALSE;
  }
  return TRUE;
}

BOOL CQxSafeArray::GetAtUI1(LONG lIndex, BYTE* pValue) noexcept {
  BYTE v = 0;
  if (!pValue || !Read(VT_UI1, lIndex, &v)) return FALSE;
  *pValue = v;
  return TRUE;
}

BOOL CQxSafeArray::GetAtI4(LONG lIndex, LONG* plValue) noexcept {
  LONG v = 0;
  if (!plValue || !Read(VT_I4, lIndex, &v)) return FALSE;
  *plValue = v;
  return TRUE;
}

BOOL CQxSafeArray::GetAtR8(LONG lIndex, double* pdValue, BOOL* pbNoData) noexcept {
  double v = 0.0;
  if (!pdValue || !Read(VT_R8, lIndex, &v)) return FALSE;
  // A no-data value is handed out as 0.0; only pbNoData tells it from a stored zero.
  const bool noData = QxIsNoData(v);
  *pdValue = noData ? 0.0 : v;
  if (pbNoData) *pbNoData = noData ? TRUE : FALSE;
  return TRUE;
}

BOOL CQxSafeArray::GetAtDispatch(LONG lIndex, IDispatch** ppDispatch) noexcept {
  IDispatch* p = nullptr;
  // SafeArrayGetElement adds a reference to the interface it returns, which the caller must
  // release.
  if (!ppDispatch || !Read(VT_DISPATCH, lIndex, &p)) return FALSE;
  *ppDispatch = p;
  return TRUE;
}

BOOL CQxSafeArray::SetAtUI1(LONG lIndex, BYTE value, BOOL bAppend) noexcept {
  return Write(VT_UI1, lIndex, &value, bAppend);
}

BOOL CQxSafeArray::SetAtI4(LONG lIndex, LONG value, BOOL bAppend) noexcept {
  return Write(VT_I4, lIndex, &value, bAppend);
}

BOOL CQxSafeArray::SetAtR8(LONG lIndex, double value, BOOL bAppend) noexcept {
  return Write(VT_R8, lIndex, &value, bAppend);
}

BOOL CQxSafeArray::SetAtDispatch(LONG lIndex, IDispatch* pDispatch, BOOL bAppend) noexcept {
  // For an interface SafeArrayPutElement expects the pointer itself, not its address as for the
  // numeric types, and adds its own reference.
  return Write(VT_DISPATCH, lIndex, pDispatch, bAppend);
}

BOOL CQxSafeArray::PeekAtUI1(LONG lIndex, BYTE* pValue) const noexcept {
  // Reads the memory directly, without the lock or the retries of QxSafeArrayGetElement, so the
  // array must not be resized or freed by another thread meanwhile.
  if (!pValue || m_vt != (VT_ARRAY | VT_UI1) || !m_pArray || !m_pArray->pvData ||
      !IndexIn(lIndex, m_lLBound, m_lUsed))
    return FALSE;
  *pValue = static_cast<const BYTE*>(m_pArray->pvData)[static_cast<int64_t>(lIndex) - m_lLBound];
  return TRUE;
}

BOOL CQxSafeArray::Exchange(LONG lIndexA, LONG lIndexB) noexcept {
  if (IsText() || !m_pArray || !IndexIn(lIndexA, m_lLBound, m_lUsed) || !IndexIn(lIndexB, m_lLBound, m_lUsed))
    return FALSE;
  // The one step that can fail comes before anything changes; once the data
  // is reached, the exchange is a move of bytes that cannot.
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(m_pArray, &data);
  if (FAILED(hr)) {
    Report(hr, __LINE__);
    return FALSE;
  }
  const size_t size = m_pArray->cbElements;
  // With four-byte elements and lower bound 1, index 3 lies at byte (3 - 1) * 4 = 8. Moving the
  // bytes also moves any references held in the elements, so no count changes.
  auto* a = static_cast<unsigned char*>(data) + (static_cast<int64_t>(lIndexA) - m_lLBound) * size;
  auto* b = static_cast<unsigned char*>(data) + (static_cast<int64_t>(lIndexB) - m_lLBound) * size;
  std::swap_ranges(a, a + size, b);
  SafeArrayUnaccessData(m_pArray);  // the access above holds the lock this gives back
  return TRUE;
}

// ---- free functions ---------------------------------------------------------

BOOL QxVariantArrayCreate(VARIANT* pvar, VARTYPE vt, LONG lCount, BOOL bOneBased) noexcept {
  if (!pvar) return FALSE;
  // Earlier contents are not freed; a VARIANT that holds something goes through QxVariantReset
  // first. After a failure it is empty.
  VariantInit(pvar);
  if ((vt != (VT_ARRAY | VT_UI1) && vt != (VT_ARRAY | VT_I2) && vt != (VT_ARRAY | VT_I4) &&
       vt != (VT_ARRAY | VT_R8)) ||
      lCount < 0)
    return FALSE;
  SAFEARRAY* psa = CreateVector(static_cast<VARTYPE>(vt & VT_TYPEMASK), bOneBased ? 1 : 0, lCount);
  if (!psa) {
    Report(E_OUTOFMEMORY, __LINE__);
    return FALSE;
  }
  pvar->vt = vt;
  pvar->parray = psa;
  return TRUE;
}

void QxVariantReset(VARIANT* pvar) noexcept {
  if (!pvar) return;
  VariantClear(pvar);
  // Leaves the VARIANT empty even when VariantClear fails, as it does on a locked array.
  VariantInit(pvar);
}

HRESULT QxSafeArrayGetElement(SAFEARRAY* psa, LONG lIndex, void* pElement) noexcept {
  HRESULT hr = SafeArrayGetElement(psa, &lIndex, pElement);
  // E_UNEXPECTED: another user holds the array locked for a moment.
  for (int retry = 0; retry < 10 && hr == E_UNEXPECTED; ++retry) {
    Sleep(10);
    hr = SafeArrayGetElement(psa, &lIndex, pElement);
  }
  if (FAILED(hr)) {
    Report(hr, __LINE__);
    return hr;
  }
  return S_OK;
}

// Makes a one-based array of VARIANTs that each hold a text, so list[0] lands at index 1. An empty
// list gives an array without elements and TRUE.
BOOL QxStringArrayToVariant(VARIANT* pvar, const std::vector<CWideString>& list) noexcept {
  if (!pvar) return FALSE;
  VariantInit(pvar);
  if (list.size() > static_cast<size_t>(kMaxLong)) return FALSE;
  SAFEARRAY* psa = CreateVector(VT_VARIANT, 1, static_cast<LONG>(list.size()));
  if (!psa) {
    Report(E_OUTOFMEMORY, __LINE__);
    return FALSE;
  }
  // An incomplete list is not handed out: the caller would pass it on as whole.
  for (size_t i = 0; i < list.size(); ++i) {
    VARIANT element;
    VariantInit(&element);
    element.bstrVal = list[i].AllocSysString();
    if (!element.bstrVal) {
      Report(E_OUTOFMEMORY, __LINE__);
      SafeArrayDestroy(psa);
      return FALSE;
    }
    element.vt = VT_BSTR;
    LONG index = static_cast<LONG>(i) + 1;
    HRESULT hr = SafeArrayPutElement(psa, &index, &element);
    // The array holds its own copy by now, so this one is freed before the result is looked at.
    VariantClear(&element);
    if (FAILED(hr)) {
      Report(hr, __LINE__);
      SafeArrayDestroy(psa);
      return FALSE;
    }
  }
  pvar->vt = VT_ARRAY | VT_VARIANT;
  pvar->parray = psa;
  return TRUE;
}

// Takes only an array of plain texts, not the VARIANT elements that QxStringArrayToVariant makes.
// An empty array or a negative lower bound is refused.
BOOL QxVariantToStringArray(const VARIANT& var, std::vector<CWideString>& list) noexcept {
  if (var.vt != (VT_ARRAY | VT_BSTR)) return FALSE;
  LONG lower = 0, upper = 0;
  if (!VectorBounds(var.parray, VT_BSTR, lower, upper) || lower < 0 || upper < lower) return FALSE;
  BSTR* data = nullptr;
  HRESULT hr = SafeArrayAccessData(var.parray, reinterpret_cast<void**>(&data));
  if (FAILED(hr)) {
    Report(hr, __LINE__);
    return FALSE;
  }
  BOOL ok = TRUE;
  try {
    std::vector<CWideString> strings(static_cast<size_t>(upper - lower) + 1);
    for (size_t i = 0; i < strings.size(); ++i) strings[i] = data[i];
    // Swapped in only once complete, so a failure leaves the caller's list unchanged.
    list.swap(strings);
  } catch (...) {
    ok = FALSE;
  }
  // Reached after an exception too; otherwise the array would stay locked and could not be resized
  // or destroyed.
  SafeArrayUnaccessData(var.parray);
  return ok;
}
