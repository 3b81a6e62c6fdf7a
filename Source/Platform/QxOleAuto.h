// QxOleAuto.h - OLE Automation data: BSTR, VARIANT and SAFEARRAY.
//
// The functions keep the home platform's names, arguments, results and
// ownership rules, because the component's code and its callers depend on
// exactly those: a BSTR is freed by its receiver, VariantCopy deep-copies
// texts and arrays and adds references to interfaces, VariantClear releases
// them, a locked array refuses destruction and resizing.
#pragma once

#include "QxHResult.h"
#include "QxUnknown.h"

// ---- BSTR -----------------------------------------------------------------

// A copy of the zero-terminated text; null for a null argument or exhausted memory.
QXP_API BSTR SysAllocString(const OLECHAR* psz);
// A text of exactly len characters (embedded zeros kept), zero-terminated;
// with a null psz the characters are zero. Null when memory is exhausted.
QXP_API BSTR SysAllocStringLen(const OLECHAR* psz, UINT len);
// Replaces *pbstr by a copy of psz; FALSE when memory is exhausted (then *pbstr is kept).
QXP_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// Makes *pbstr (which may be null) a text of exactly len characters, copied
// from psz (which may point into *pbstr; null gives zeros); the old block is
// reused when it has room. FALSE when memory is exhausted (then *pbstr is kept).
QXP_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
QXP_API void SysFreeString(BSTR bstr);
// Not of OLE Automation: the calling thread's own scratch BSTR, refilled with
// len characters of psz by each call, for a text handed to a callee that
// only reads it. Valid until the thread's next call; the caller never frees
// it. A thread allocates only when a text outgrows every earlier one. Null
// when memory is exhausted.
QXP_API BSTR QxThreadScratchBSTR(const OLECHAR* psz, UINT len);
// A BSTR's block: 4 bytes the allocator keeps for itself (0 here: a block
// laid out so is never reallocated), the text's length in bytes (32 bits),
// then its characters and a zero. QxLayOutBSTR writes the prefix and the
// zero for a text of len characters into a block of
// kQxBstrPrefix + (len + 1) * sizeof(OLECHAR) bytes and answers the text,
// whose characters are the caller's to write.
inline constexpr size_t kQxBstrPrefix = 8;
inline BSTR QxLayOutBSTR(unsigned char* block, UINT len) noexcept {
  const uint32_t byteLen = len * static_cast<uint32_t>(sizeof(OLECHAR));
  __builtin_memset(block, 0, 4);
  __builtin_memcpy(block + 4, &byteLen, sizeof byteLen);
  BSTR text = reinterpret_cast<BSTR>(block + kQxBstrPrefix);
  text[len] = 0;
  return text;
}
// Not of OLE Automation: a BSTR laid out in the holder's own storage, for a
// short text handed to a callee that only reads it; it spares the heap and
// the thread's scratch alike. Set answers null for a text of more than N
// characters, which the caller then hands over another way. Valid while the
// holder lives and until its next Set; never freed or reallocated by anyone.
template <UINT N>
class CQxLocalBSTR {
 public:
  BSTR Set(const OLECHAR* psz, UINT len) noexcept {
    if (len > N) return nullptr;
    BSTR text = QxLayOutBSTR(m_block, len);
    if (len) __builtin_memcpy(text, psz, len * sizeof(OLECHAR));
    return text;
  }

 private:
  alignas(8) unsigned char m_block[kQxBstrPrefix + (N + 1) * sizeof(OLECHAR)];
};
// Characters in the text, embedded zeros included; 0 for null.
QXP_API UINT SysStringLen(BSTR bstr);
QXP_API UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT --------------------------------------------------------------

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_VOID = 24,  // no value: the result type of a member that answers none
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAY;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};
static_assert(sizeof(VARIANT) == 8 + (sizeof(void*) > 8 ? sizeof(void*) : 8), "VARIANT layout");

inline VARTYPE& V_VT(VARIANT* v) { return v->vt; }

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;

QXP_API void VariantInit(VARIANT* pvarg);
// Releases what the VARIANT owns (text, array, interface) and makes it VT_EMPTY.
// A by-reference VARIANT owns nothing. E_INVALIDARG for null,
// DISP_E_BADVARTYPE for an unknown type, DISP_E_ARRAYISLOCKED for a locked array.
QXP_API HRESULT VariantClear(VARIANT* pvarg);
// Clears dest, then copies src into it: texts and arrays are duplicated,
// interfaces gain a reference, by-reference VARIANTs are copied as references.
QXP_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// Like VariantCopy, but a by-reference source is dereferenced.
QXP_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc);
// Converts src to vt into dest (dest may be src). DISP_E_TYPEMISMATCH when the
// conversion does not exist or a text is not a number, DISP_E_OVERFLOW when the
// value does not fit, DISP_E_BADVARTYPE for an unknown type. dest is left as it
// was on failure.
QXP_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags,
                                  VARTYPE vt);

// ---- SAFEARRAY ------------------------------------------------------------

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];  // cDims entries
};

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// Element types: VT_I2, VT_I4, VT_R8, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
// VT_VARIANT, VT_UNKNOWN, VT_UI1. Zero elements are allowed. Null on a bad
// type, a bad dimension count or exhausted memory.
QXP_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
QXP_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Releases the elements (texts, interfaces, VARIANTs) and the array.
QXP_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// Changes the element count and lower bound of rgsabound[0] (the last
// dimension; for a vector, its only one); released
// elements are cleared, new ones are zero.
QXP_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
// Deep copy: texts duplicated, interfaces referenced, VARIANTs copied.
QXP_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
QXP_API UINT SafeArrayGetDim(SAFEARRAY* psa);
QXP_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// nDim counts from 1. DISP_E_BADINDEX for a dimension outside the array.
QXP_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
QXP_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
QXP_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Copies an element out (texts duplicated, interfaces referenced, VARIANTs
// copied). rgIndices has one index per dimension; DISP_E_BADINDEX outside.
QXP_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy of *pv (a text is passed as the BSTR itself, an interface as
// the pointer itself), releasing what the element held.
QXP_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
QXP_API HRESULT SafeArrayLock(SAFEARRAY* psa);
QXP_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and hands out its data; SafeArrayUnaccessData unlocks it.
QXP_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
QXP_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
