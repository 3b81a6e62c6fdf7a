// QxScriptCallSupport.h - calls a component object by name through IDispatch,
// as a script engine does (GetIDsOfNames, then Invoke with the arguments last
// first), and shows the result as text, so that table tests can compare it.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "QxTestSupport.h"

// A literal argument of a script call: a text, a whole number or a double.
class QxScriptArg {
 public:
  QxScriptArg(const char16_t* text) : m_kind(kText), m_text(text) {}  // NOLINT: literals read naturally
  QxScriptArg(int n) : m_kind(kLong), m_long(n) {}                      // NOLINT
  QxScriptArg(double d) : m_kind(kDouble), m_double(d) {}               // NOLINT

  // A new VARIANT of the argument; the caller clears it.
  VARIANT Make() const {
    VARIANT v;
    VariantInit(&v);
    switch (m_kind) {
      case kText:
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(m_text.c_str());
        break;
      case kLong:
        v.vt = VT_I4;
        v.lVal = m_long;
        break;
      case kDouble:
        v.vt = VT_R8;
        v.dblVal = m_double;
        break;
    }
    return v;
  }
  std::string Text() const {
    switch (m_kind) {
      case kText: return "\"" + U8(m_text) + "\"";
      case kLong: return std::to_string(m_long);
      case kDouble: return std::to_string(m_double);
    }
    return "?";
  }

 private:
  enum Kind { kText, kLong, kDouble } m_kind;
  std::u16string m_text;
  LONG m_long = 0;
  double m_double = 0.0;
};

inline std::string QxScriptShow(const VARIANT& v);

// A one-dimensional array of VARIANTs as ['a', 'b'] (its elements shown as
// results are), led by "from N " when its lower bound is not 1; an empty
// array is [].
inline std::string QxScriptShowArray(const VARIANT& v) {
  SAFEARRAY* psa = v.parray;
  LONG lower = 0, upper = -1;
  if (!psa || SafeArrayGetDim(psa) != 1 || FAILED(SafeArrayGetLBound(psa, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(psa, 1, &upper)))
    return "(a malformed array)";
  std::string s = lower == 1 ? "[" : "from " + std::to_string(lower) + " [";
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    if (FAILED(SafeArrayGetElement(psa, &i, &element))) return "(an unreadable array)";
    s += (i > lower ? ", " : "") + QxScriptShow(element);
    VariantClear(&element);
  }
  return s + "]";
}

// A script result as text: 'text' (null for a null text), TRUE or FALSE, a
// number, "(object)", an array of VARIANTs as ['a', 'b'], "(empty)" when the
// call gave nothing back.
inline std::string QxScriptShow(const VARIANT& v) {
  if (v.vt == (VT_ARRAY | VT_VARIANT)) return QxScriptShowArray(v);
  switch (v.vt) {
    case VT_EMPTY: return "(empty)";
    case VT_BSTR: return v.bstrVal ? "'" + U8Bstr(v.bstrVal) + "'" : "null";
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "TRUE" : v.boolVal == VARIANT_FALSE ? "FALSE" : "?BOOL";
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_R8: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.10g", v.dblVal);
      return buf;
    }
    case VT_DISPATCH: return v.pdispVal ? "(object)" : "Nothing";
    default: return "(VARIANT type " + std::to_string(v.vt) + ")";
  }
}

struct QxScriptResult {
  HRESULT hr;        // the method's own HRESULT (from the exception information), or Invoke's
  std::string text;  // QxScriptShow of the result; "(empty)" after a failure
};

// Calls `name` of `object` with the arguments as a script writes them.
// `live`, when given, hears true just before Invoke and false just after it,
// so that a fault sweep arms the component's calls and not the caller's.
inline QxScriptResult QxScriptCall(IDispatch* object, const std::u16string& name,
                                   const std::vector<QxScriptArg>& args, void (*live)(bool) = nullptr) {
  std::u16string n = name;
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return {hr, "(empty)"};
  std::vector<VARIANT> argv(args.size());
  for (size_t i = 0; i < args.size(); ++i) argv[args.size() - 1 - i] = args[i].Make();
  DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT argErr = 0;
  if (live) live(true);
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, &info, &argErr);
  if (live) live(false);
  for (VARIANT& v : argv) VariantClear(&v);
  if (hr == DISP_E_EXCEPTION) hr = info.scode;
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  QxScriptResult r{hr, QxScriptShow(result)};
  VariantClear(&result);
  return r;
}

// The object a property of `object` answers (QX.Account and the like), or null.
inline QxComPtr<IDispatch> QxScriptObject(IDispatch* object, const std::u16string& name) {
  std::u16string n = name;
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  QxComPtr<IDispatch> out;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return out;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) &&
      result.vt == VT_DISPATCH) {
    out = QxComPtr<IDispatch>::Adopt(result.pdispVal);
    VariantInit(&result);
  }
  VariantClear(&result);
  return out;
}
