// QxScriptCall.h - calling a component's object through IDispatch the way a
// script engine does: the member by name, the arguments in script order
// (handed over last first), script variables passed by reference.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "QxPlatform.h"

// Argument VARIANTs. A text is a new BSTR that QxScriptCall frees with the other arguments.
inline VARIANT QxArgI4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
inline VARIANT QxArgText(const char16_t* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}
// A script variable: the callee writes an output through it.
inline VARIANT QxArgRef(VARIANT* variable) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BYREF | VT_VARIANT;
  x.pvarVal = variable;
  return x;
}

// Calls `name` (a method or property get) with the arguments; answers the
// member's own HRESULT (the exception code when Invoke reports one), or
// Invoke's failure. The arguments are cleared afterwards; *result, when
// given, holds the return value.
inline HRESULT QxScriptCall(IDispatch* object, const char16_t* name, std::vector<VARIANT> args,
                            VARIANT* result = nullptr) {
  std::u16string n(name);
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (SUCCEEDED(hr)) {
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO info{};
    if (result) VariantInit(result);
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, &info, nullptr);
    if (hr == DISP_E_EXCEPTION) hr = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
  for (VARIANT& v : args)
    if (!(v.vt & VT_BYREF)) VariantClear(&v);
  return hr;
}
