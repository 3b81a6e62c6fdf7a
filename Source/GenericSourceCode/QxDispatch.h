// QxDispatch.h - the table-driven IDispatch shared by every class of the component.
//
// Each dual interface has one table: per method its name, its vtable slot,
// its DISPID (slot - 6, unless the entry gives its own), its kind (method,
// property get, property put) and a thunk that the compiler generates from
// the method's own signature. The thunk coerces the script's arguments
// (which arrive in reverse order) to the parameter types, calls the method
// through the interface, writes by-reference outputs back and hands the
// [out, retval] parameter to the caller. `QxDispatchImpl<I>` serves
// GetIDsOfNames and Invoke of one interface from its table; a class with
// several dual interfaces derives from one QxDispatchImpl per interface, so
// each keeps its own IDispatch.
//
// Its type information (GetTypeInfo) describes the same table: each
// member's name, DISPID, kind, the arguments a script passes and the type of
// the value it answers.
//
// ORDER: a table lists its interface's methods in slot order; the test of
// each table checks every entry's slot against the vtable.
#pragma once

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QxPlatform.h"

using QxDispThunk = HRESULT (*)(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr, HRESULT* methodHr);

struct QxDispEntry {
  const char16_t* name;
  LONG slot;      // vtable slot of the method
  DISPID dispid;  // slot - 6, except in the few interfaces whose type library numbers them otherwise
  WORD kind;      // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
  QxDispThunk thunk;
  LONG (*vtableSlot)();  // the slot the compiler gave the method, for the table tests
  UINT argCount;         // arguments a script passes (the retval not counted)
  bool retval;           // the last parameter is [out, retval]: the member answers a value
  VARTYPE resultVt;      // the type of that value (VT_DISPATCH for an object); VT_EMPTY without one

  DISPID DispId() const { return dispid; }
};

struct QxDispTable {
  const IID* iid;
  const QxDispEntry* entries;
  size_t count;
  const char* interfaceName;
};

// Every dual interface of the component specialises this with its table.
template <class I>
const QxDispTable& QxDispTableOf();

// GetIDsOfNames over one table: the name is matched ignoring ASCII case.
// Parameter names are not supported: every further name is DISPID_UNKNOWN
// and the answer DISP_E_UNKNOWNNAME.
HRESULT QxDispGetIDsOfNames(const QxDispTable& table, LPOLESTR* names, UINT count, DISPID* ids);
// Invoke over one table. A failing method gives DISP_E_EXCEPTION with its
// HRESULT in pExcepInfo->scode. An argument that cannot be converted gives
// DISP_E_TYPEMISMATCH, or DISP_E_OVERFLOW, or E_OUTOFMEMORY when the copy
// could not be made, with *argErr its index; the method is not called.
HRESULT QxDispInvoke(const QxDispTable& table, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// The type information of one table, a new object with one reference the
// caller owns (QxTypeInfo.h): TKIND_DISPATCH, one FUNCDESC per entry in table
// order. Index 0 is the only one; another gives DISP_E_BADINDEX. It holds a
// reference on `owner` (the object that hands it out) while it lives, so that
// the object, and with it the module whose code and table it describes, stays
// loaded as long as a caller holds its type information.
HRESULT QxDispGetTypeInfo(const QxDispTable& table, UINT index, ITypeInfo** typeInfo, IUnknown* owner = nullptr);

template <class I>
class QxDispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override {
    return QxDispGetTypeInfo(QxDispTableOf<I>(), index, ppTInfo, static_cast<I*>(this));
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return QxDispGetIDsOfNames(QxDispTableOf<I>(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) override {
    return QxDispInvoke(QxDispTableOf<I>(), static_cast<I*>(this), id, flags, params, result, excepInfo, argErr);
  }
};

// ---- thunk generation -----------------------------------------------------

namespace qx_disp {

template <class T>
struct MethodTraits;
template <class I, class... A>
struct MethodTraits<HRESULT (I::*)(A...)> {
  using Itf = I;
  using Args = std::tuple<A...>;
  static constexpr size_t N = sizeof...(A);
};

template <class T>
struct VtOf;
template <> struct VtOf<LONG> { static constexpr VARTYPE vt = VT_I4; };
template <> struct VtOf<BYTE> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct VtOf<DOUBLE> { static constexpr VARTYPE vt = VT_R8; };
// SHORT and VARIANT_BOOL are one C++ type; parameters of it travel as
// VT_BOOL, and a table entry names the few short results (QX_DISP_METHOD_RETVAL_I2).
template <> struct VtOf<VARIANT_BOOL> { static constexpr VARTYPE vt = VT_BOOL; };
template <> struct VtOf<BSTR> { static constexpr VARTYPE vt = VT_BSTR; };
template <> struct VtOf<IDispatch*> { static constexpr VARTYPE vt = VT_DISPATCH; };
template <> struct VtOf<IUnknown*> { static constexpr VARTYPE vt = VT_UNKNOWN; };
template <> struct VtOf<VARIANT> { static constexpr VARTYPE vt = VT_VARIANT; };

// Reads and writes the value of a VARIANT of the type's own VARTYPE.
template <class T>
T& Field(VARIANT& v) {
  if constexpr (std::is_same_v<T, LONG>) return v.lVal;
  else if constexpr (std::is_same_v<T, BYTE>) return v.bVal;
  else if constexpr (std::is_same_v<T, DOUBLE>) return v.dblVal;
  else if constexpr (std::is_same_v<T, VARIANT_BOOL>) return v.boolVal;  // also iVal
  else if constexpr (std::is_same_v<T, BSTR>) return v.bstrVal;
  else if constexpr (std::is_same_v<T, IDispatch*>) return v.pdispVal;
  else return v.punkVal;
}

// Frees what a value of T owns.
template <class T>
void Free(T& value) {
  if constexpr (std::is_same_v<T, BSTR>) {
    SysFreeString(value);
    value = nullptr;
  } else if constexpr (std::is_same_v<T, IDispatch*> || std::is_same_v<T, IUnknown*>) {
    if (value) value->Release();
    value = nullptr;
  } else if constexpr (std::is_same_v<T, VARIANT>) {
    VariantClear(&value);
  }
}

// Moves a value of T into a VARIANT that owns nothing.
template <class T>
void Put(VARIANT* out, T& value, VARTYPE vt = VtOf<T>::vt) {
  if constexpr (std::is_same_v<T, VARIANT>) {
    *out = value;
    VariantInit(&value);
  } else {
    VariantInit(out);
    out->vt = vt;
    Field<T>(*out) = value;
    if constexpr (std::is_pointer_v<T>) value = nullptr;
  }
}

// A by-value argument: coerced into a VARIANT of the parameter's type, which
// the thunk owns and clears after the call. A VARIANT parameter gets the
// caller's argument as it came, a reference included and owned by the
// caller, because methods tell a script's array variable (VT_BYREF |
// VT_VARIANT) from other forms.
template <class T>
struct InArg {
  VARIANT v;
  InArg() { VariantInit(&v); }
  ~InArg() {
    if constexpr (!std::is_same_v<T, VARIANT>) VariantClear(&v);
  }
  InArg(const InArg&) = delete;
  InArg& operator=(const InArg&) = delete;
  HRESULT Load(VARIANTARG* src) {
    if constexpr (std::is_same_v<T, VARIANT>) {
      v = *src;
      return S_OK;
    } else {
      return VariantChangeType(&v, src, 0, VtOf<T>::vt);
    }
  }
  T Get() {
    if constexpr (std::is_same_v<T, VARIANT>) return v;
    else return Field<T>(v);
  }
  void StoreBack() {}
  void Retval(VARIANT*, VARTYPE) {}
};

// A pointer argument: by reference, or the [out, retval] value.
// A script variable passed by reference (VT_BYREF of the type) is handed to
// the method directly; a VT_BYREF VARIANT gets the value written back after
// the call; a value passed by value serves only as the input. A reference of
// any other type is refused: it could not receive the output.
template <class T>
struct OutArg {
  T local{};
  T* direct = nullptr;
  VARIANT* target = nullptr;
  OutArg() {
    if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&local);
  }
  ~OutArg() { Free<T>(local); }
  OutArg(const OutArg&) = delete;
  OutArg& operator=(const OutArg&) = delete;
  HRESULT Load(VARIANTARG* src) {
    constexpr VARTYPE vt = VtOf<T>::vt;
    if (src->vt == (VT_BYREF | vt)) {
      direct = static_cast<T*>(src->byref);
      return S_OK;
    }
    VARIANT* from = src;
    if (src->vt == (VT_BYREF | VT_VARIANT)) {
      target = src->pvarVal;
      if (!target) return DISP_E_TYPEMISMATCH;
      from = target;
    } else if (src->vt & VT_BYREF) {
      return DISP_E_TYPEMISMATCH;
    }
    if constexpr (std::is_same_v<T, VARIANT>) {
      return VariantCopyInd(&local, from);
    } else {
      VARIANT tmp;
      VariantInit(&tmp);
      HRESULT hr = VariantChangeType(&tmp, from, 0, vt);
      if (FAILED(hr)) return hr;
      local = Field<T>(tmp);  // takes over what tmp owned
      return S_OK;
    }
  }
  T* Get() { return direct ? direct : &local; }
  void StoreBack() {
    if (!target) return;
    VariantClear(target);
    Put<T>(target, local);
  }
  void Retval(VARIANT* out, VARTYPE vt) {
    if (out) Put<T>(out, local, vt ? vt : VtOf<T>::vt);
  }
};

template <class A>
using ArgFor = std::conditional_t<std::is_pointer_v<A> && !std::is_same_v<A, BSTR> && !std::is_same_v<A, IDispatch*> &&
                                      !std::is_same_v<A, IUnknown*>,
                                  OutArg<std::remove_pointer_t<A>>, InArg<A>>;

// Loads parameter Ix from the script's arguments, which arrive last first:
// parameter i is rgvarg[count - 1 - i]. The retval parameter loads nothing.
template <size_t Ix, class Args>
HRESULT LoadArg(Args& args, DISPPARAMS* params, UINT scriptArgs, UINT* argErr) {
  if (Ix >= scriptArgs) return S_OK;
  HRESULT hr = std::get<Ix>(args).Load(&params->rgvarg[scriptArgs - 1 - Ix]);
  if (FAILED(hr) && argErr) *argErr = static_cast<UINT>(scriptArgs - 1 - Ix);
  return hr;
}

template <auto M, bool HasRetval, VARTYPE RetvalVt, class I, class... A, size_t... Ix>
HRESULT InvokeImpl(void* itf, DISPPARAMS* params, VARIANT* result, [[maybe_unused]] UINT* argErr,
                   HRESULT* methodHr, std::index_sequence<Ix...>) {
  constexpr UINT kScriptArgs = static_cast<UINT>(sizeof...(A) - (HasRetval ? 1 : 0));
  if (params->cArgs != kScriptArgs) return DISP_E_BADPARAMCOUNT;
  std::tuple<ArgFor<A>...> args;
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? LoadArg<Ix>(args, params, kScriptArgs, argErr) : hr), ...);
  // An overflow and an allocation failure keep their codes: neither is the
  // script's mistake of type.
  if (FAILED(hr)) return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
  *methodHr = (static_cast<I*>(itf)->*M)(std::get<Ix>(args).Get()...);
  (std::get<Ix>(args).StoreBack(), ...);
  if constexpr (HasRetval) {
    if (SUCCEEDED(*methodHr)) std::get<sizeof...(A) - 1>(args).Retval(result, RetvalVt);
  }
  return S_OK;
}

template <auto M, bool HasRetval, VARTYPE RetvalVt = 0>
HRESULT Invoke(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr, HRESULT* methodHr) {
  return []<class I, class... A>(HRESULT (I::*)(A...), void* itf, DISPPARAMS* params, VARIANT* result,
                                  UINT* argErr, HRESULT* methodHr) {
    return InvokeImpl<M, HasRetval, RetvalVt, I, A...>(itf, params, result, argErr, methodHr,
                                             std::index_sequence_for<A...>{});
  }(M, itf, params, result, argErr, methodHr);
}

template <auto M>
constexpr UINT ArgCount(bool hasRetval) {
  return static_cast<UINT>(MethodTraits<decltype(M)>::N - (hasRetval ? 1 : 0));
}

// The type of the value a member answers: its [out, retval] parameter's, or
// the entry's own (a short result), VT_EMPTY without one.
template <auto M, bool HasRetval, VARTYPE EntryVt>
constexpr VARTYPE ResultVt() {
  using Args = typename MethodTraits<decltype(M)>::Args;
  if constexpr (!HasRetval || std::tuple_size_v<Args> == 0) {
    return VT_EMPTY;
  } else if constexpr (EntryVt != 0) {
    return EntryVt;
  } else {
    return VtOf<std::remove_pointer_t<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>>::vt;
  }
}

// The vtable slot of a virtual member function, read from its member pointer
// (the Itanium C++ ABI stores 1 + the slot's byte offset for a virtual one).
template <auto M>
LONG VtableSlot() {
  struct Raw {
    uintptr_t ptr;
    ptrdiff_t adj;
  };
  static_assert(sizeof(M) == sizeof(Raw));
  auto m = M;
  Raw raw;
  std::memcpy(&raw, &m, sizeof raw);
  if (!(raw.ptr & 1)) return -1;  // not virtual
  return static_cast<LONG>((raw.ptr - 1) / sizeof(void*));
}

}  // namespace qx_disp

#define QX_DISP_ENTRY_FULL(I, member, name, slot, dispid, kind, retval, vt)                                    \
  QxDispEntry {                                                                                              \
    u"" name, slot, dispid, kind, &qx_disp::Invoke<&I::member, retval, vt>, &qx_disp::VtableSlot<&I::member>, \
        qx_disp::ArgCount<&I::member>(retval), retval, qx_disp::ResultVt<&I::member, retval, vt>()              \
  }
#define QX_DISP_ENTRY_VT(I, member, name, slot, kind, retval, vt) \
  QX_DISP_ENTRY_FULL(I, member, name, slot, (slot) - 6, kind, retval, vt)
#define QX_DISP_ENTRY(I, member, name, slot, kind, retval) QX_DISP_ENTRY_VT(I, member, name, slot, kind, retval, 0)
// A method without a return value for scripts.
#define QX_DISP_METHOD(I, Name, slot) QX_DISP_ENTRY(I, Name, #Name, slot, DISPATCH_METHOD, false)
// A method whose last parameter is [out, retval].
#define QX_DISP_METHOD_RETVAL(I, Name, slot) QX_DISP_ENTRY(I, Name, #Name, slot, DISPATCH_METHOD, true)
// A method whose [out, retval] is a short (VT_I2) rather than a VARIANT_BOOL.
#define QX_DISP_METHOD_RETVAL_I2(I, Name, slot) QX_DISP_ENTRY_VT(I, Name, #Name, slot, DISPATCH_METHOD, true, VT_I2)
// QX_DISP_METHOD and QX_DISP_METHOD_RETVAL for an interface whose DISPIDs do not follow its slots.
#define QX_DISP_METHOD_ID(I, Name, slot, dispid) \
  QX_DISP_ENTRY_FULL(I, Name, #Name, slot, dispid, DISPATCH_METHOD, false, 0)
#define QX_DISP_METHOD_RETVAL_ID(I, Name, slot, dispid) \
  QX_DISP_ENTRY_FULL(I, Name, #Name, slot, dispid, DISPATCH_METHOD, true, 0)
#define QX_DISP_PROPGET(I, Name, slot) QX_DISP_ENTRY(I, get_##Name, #Name, slot, DISPATCH_PROPERTYGET, true)
#define QX_DISP_PROPPUT(I, Name, slot) QX_DISP_ENTRY(I, put_##Name, #Name, slot, DISPATCH_PROPERTYPUT, false)

#define QX_DEFINE_DISP_TABLE(I, ...)                                                  \
  template <>                                                                       \
  const QxDispTable& QxDispTableOf<I>() {                                           \
    static const QxDispEntry entries[] = {__VA_ARGS__};                             \
    static const QxDispTable table = {&QxUuidOf<I>::value, entries,                 \
                                      sizeof(entries) / sizeof(entries[0]), #I};    \
    return table;                                                                   \
  }
