// QxDispatch.cpp - name lookup and invocation over a dispatch table.
#include "QxDispatch.h"

#include <new>

#include "QxStringUtils.h"

namespace {

// A BSTR of an 8-bit text of the tables (a code's meaning, an interface's
// name), widened in place; null when it cannot be made. It allocates only
// the BSTR, so that a method's failure, or a name asked for, never becomes an
// exception out of the interface while memory runs short.
BSTR BstrOfTableText(const char* text) noexcept {
  // The first call only measures. For "Sum" it answers 4, so 3 characters are asked of
  // SysAllocStringLen, which adds room for the zero itself, and the second call may write all 4
  // units.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);  // the zero included
  if (units <= 0) return nullptr;
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(units - 1));
  // A conversion that writes a different number of units is treated as failed, and the half-filled
  // string is freed rather than returned.
  if (b && MultiByteToWideChar(CP_UTF8, 0, text, -1, b, units) != units) {
    SysFreeString(b);
    b = nullptr;
  }
  return b;
}

}  // namespace

// Scans the table from the start and stops at the first matching name. Where a property has a get
// and a put entry under one name, the earlier one supplies the DISPID, and QxDispInvoke later
// picks between them by kind.
HRESULT QxDispGetIDsOfNames(const QxDispTable& table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  // Filled before any lookup, so a failure from here on leaves no id unset. With two names of
  // which the first matches, the caller gets that member's DISPID, then -1, and
  // DISP_E_UNKNOWNNAME.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (size_t e = 0; e < table.count; ++e)
    if (CompareNoCaseN(table.entries[e].name, names[0], 0xFFFFFFFFu) == 0) {  // the whole names
      ids[0] = table.entries[e].DispId();
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  return DISP_E_UNKNOWNNAME;
}

// Picks the entry, checks the shape of the arguments, then lets the entry's thunk convert them and
// call the method. `itf` must point to the very interface the table describes, because the thunk
// casts it from void* without a check.
HRESULT QxDispInvoke(const QxDispTable& table, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  // Stands in for a null `params`, so that the code below and the thunk can read the counts
  // without testing the pointer.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  // Done before the first return, so a failed call leaves VT_EMPTY. VariantInit frees nothing:
  // what the caller's VARIANT held before is overwritten.
  if (result) VariantInit(result);
  const QxDispEntry* entry = nullptr;
  for (size_t e = 0; e < table.count && !entry; ++e) {
    const QxDispEntry& candidate = table.entries[e];
    // `kind` is one bit and `flags` may hold several. A script's call with DISPATCH_METHOD |
    // DISPATCH_PROPERTYGET (1 | 2) finds a method or a get, but not the put (4) that shares the
    // DISPID.
    if (candidate.DispId() == id && (candidate.kind & flags)) entry = &candidate;
  }
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  if (params->cNamedArgs > 0) {
    // Automation passes the new value of a property as one argument named DISPID_PROPERTYPUT. It
    // still lies in rgvarg, so the thunk reads it by position like an unnamed one.
    bool putValue = entry->kind == DISPATCH_PROPERTYPUT && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                    params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!putValue) return DISP_E_NONAMEDARGS;
  }
  // The thunk compares only the count before it indexes rgvarg.
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  HRESULT methodHr = S_OK;
  // Two results are kept apart: `hr` tells whether the arguments could be matched and converted,
  // `methodHr` what the method itself answered. Only the second becomes an exception for the
  // script.
  HRESULT hr = entry->thunk(itf, params, result, argErr, &methodHr);
  if (FAILED(hr)) return hr;
  if (FAILED(methodHr)) {
    // The caller owns the strings put here. The description stays null when the code has no known
    // meaning or memory runs short; scode carries the failure either way.
    if (excepInfo) {
      *excepInfo = EXCEPINFO{};
      excepInfo->bstrSource = SysAllocString(u"QxvDSRulesOM");
      if (const char* meaning = QxHResultMeaning(methodHr)) excepInfo->bstrDescription = BstrOfTableText(meaning);
      excepInfo->scode = methodHr;
    }
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

namespace {

// The type information of one dispatch table. The table is constant data of
// the module that made it: the object holds the one that handed it out, and
// that object the module.
class CQxDispTypeInfo final : public ITypeInfo {
 public:
  CQxDispTypeInfo(const QxDispTable& table, IUnknown* owner) : m_table(table), m_owner(owner) {
    // Balanced by the Release in the destructor.
    if (m_owner) m_owner->AddRef();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IDispatch is not among the answers: this object describes the interface and does not stand
    // in for it.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ITypeInfo)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<ITypeInfo*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return m_ref.AddRef(); }
  ULONG Release() override {
    // The count is kept in a local because the members are gone after `delete this`.
    const ULONG left = m_ref.Release();
    if (left == 0) delete this;
    return left;
  }

  // The structure comes from `new`, so the caller must hand it back to ReleaseTypeAttr and not
  // free it with another allocator.
  HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_POINTER;
    *ppTypeAttr = new (std::nothrow) TYPEATTR{};
    if (!*ppTypeAttr) return E_OUTOFMEMORY;
    (*ppTypeAttr)->guid = *m_table.iid;
    (*ppTypeAttr)->memidConstructor = DISPID_UNKNOWN;
    (*ppTypeAttr)->memidDestructor = DISPID_UNKNOWN;
    (*ppTypeAttr)->typekind = TKIND_DISPATCH;
    (*ppTypeAttr)->cFuncs = static_cast<WORD>(m_table.count);
    (*ppTypeAttr)->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));  // a dispatch interface's: IDispatch's
    (*ppTypeAttr)->cbAlignment = static_cast<WORD>(alignof(void*));
    (*ppTypeAttr)->tdescAlias.vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (!ppFuncDesc) return E_POINTER;
    *ppFuncDesc = nullptr;
    if (index >= m_table.count) return TYPE_E_ELEMENTNOTFOUND;
    const QxDispEntry& e = m_table.entries[index];
    FUNCDESC* d = new (std::nothrow) FUNCDESC{};
    if (!d) return E_OUTOFMEMORY;
    d->memid = e.DispId();
    d->funckind = FUNC_DISPATCH;
    // INVOKEKIND and the DISPATCH_ flags share their values for method, get and put, so the cast
    // needs no mapping.
    d->invkind = static_cast<INVOKEKIND>(e.kind);
    d->callconv = CC_STDCALL;
    d->cParams = static_cast<SHORT>(e.argCount);
    // A byte offset, not an index: slot 7 gives 56 with 8-byte pointers.
    d->oVft = static_cast<SHORT>(e.slot * static_cast<LONG>(sizeof(void*)));
    d->elemdescFunc.tdesc.vt = e.retval ? e.resultVt : VARTYPE{VT_VOID};
    *ppFuncDesc = d;
    return S_OK;
  }
  HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_POINTER;
    *pcNames = 0;
    // A get and a put with the same DISPID both match; the first in table order is used.
    const QxDispEntry* e = Find(memid);
    if (!e) return TYPE_E_ELEMENTNOTFOUND;
    if (cMaxNames == 0) return S_OK;  // parameters have no names here, so the member's is the only one
    rgBstrNames[0] = SysAllocString(e->name);
    if (!rgBstrNames[0]) return E_OUTOFMEMORY;
    *pcNames = 1;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    return QxDispGetIDsOfNames(m_table, rgszNames, cNames, pMemId);
  }
  HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    // Tested here because the thunk would call through the pointer unchecked.
    if (!pvInstance) return E_INVALIDARG;
    return QxDispInvoke(m_table, pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }
  HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override {
    // All outputs are optional, and each one present is cleared before the lookup, so an unknown
    // member leaves no stale pointer for the caller to free.
    if (pBstrDocString) *pBstrDocString = nullptr;
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    if (pBstrName) *pBstrName = nullptr;
    // MEMBERID_NIL (-1) asks about the interface itself.
    const QxDispEntry* e = memid == DISPID_UNKNOWN ? nullptr : Find(memid);
    if (memid != DISPID_UNKNOWN && !e) return TYPE_E_ELEMENTNOTFOUND;
    if (!pBstrName) return S_OK;
    *pBstrName = e ? SysAllocString(e->name) : BstrOfTableText(m_table.interfaceName);
    return *pBstrName ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
  void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override { delete pFuncDesc; }

  // What only a type library could describe.
  HRESULT GetTypeComp(ITypeComp** pp) override { return NotHere(pp); }
  HRESULT GetVarDesc(UINT, VARDESC** pp) override { return NotHere(pp); }
  HRESULT GetRefTypeOfImplType(UINT, HREFTYPE* p) override { return p ? (*p = 0, E_NOTIMPL) : E_POINTER; }
  HRESULT GetImplTypeFlags(UINT, INT* p) override { return p ? (*p = 0, E_NOTIMPL) : E_POINTER; }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR* dll, BSTR* name, WORD* ordinal) override {
    if (dll) *dll = nullptr;
    if (name) *name = nullptr;
    if (ordinal) *ordinal = 0;
    return E_NOTIMPL;
  }
  HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo** pp) override { return NotHere(pp); }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** pp) override { return NotHere(pp); }
  HRESULT CreateInstance(IUnknown*, REFIID, void** pp) override { return NotHere(pp); }
  HRESULT GetMops(MEMBERID, BSTR* p) override { return NotHere(p); }
  HRESULT GetContainingTypeLib(ITypeLib** pp, UINT* index) override {
    if (index) *index = 0;
    return NotHere(pp);
  }
  void ReleaseVarDesc(VARDESC*) override {}

 private:
  // Private, so the object can end only through Release and cannot be placed on the stack.
  ~CQxDispTypeInfo() {
    if (m_owner) m_owner->Release();
  }
  // Clears the output before refusing, so a caller that ignores E_NOTIMPL finds null.
  template <class T>
  static HRESULT NotHere(T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
  }
  const QxDispEntry* Find(MEMBERID memid) const {
    for (size_t e = 0; e < m_table.count; ++e)
      if (m_table.entries[e].DispId() == memid) return &m_table.entries[e];
    return nullptr;
  }

  // A reference, not a copy: the table must outlive this object, which is why the owner is held.
  const QxDispTable& m_table;
  IUnknown* const m_owner;
  QxRefCount m_ref;
};

}  // namespace

HRESULT QxDispGetTypeInfo(const QxDispTable& table, UINT index, ITypeInfo** typeInfo, IUnknown* owner) {
  if (!typeInfo) return E_POINTER;
  *typeInfo = nullptr;
  // Tested after the output is cleared, so a bad index also leaves null.
  if (index != 0) return DISP_E_BADINDEX;
  *typeInfo = new (std::nothrow) CQxDispTypeInfo(table, owner);
  return *typeInfo ? S_OK : E_OUTOFMEMORY;
}
