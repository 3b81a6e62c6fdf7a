// QxVariant.cpp - VARIANT lifetime, copying and type conversion.
//
// Only the types of VARENUM exist here; any other VARTYPE is unknown and
// answers DISP_E_BADVARTYPE. Every operation that replaces a VARIANT builds
// the new value first and clears the old one last, so a failure leaves the
// destination as it was and a source that lives inside the destination is
// read before it is released.
//
// Texts are read and written with the number format of QxGetNumberFormat(),
// never with the C runtime's own parsing or printing, so the decimal point is
// the one the format names even when the process locale differs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "QxAscii.h"
#include "QxLocale.h"
#include "QxOleAuto.h"
#include "QxPlatformInternal.h"

namespace {

bool IsScalarType(VARTYPE t) {
  switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1: return true;
    default: return false;
  }
}

// Types that arrays hold and references point at.
bool IsElementType(VARTYPE t) { return t == VT_VARIANT || (t != VT_EMPTY && t != VT_NULL && IsScalarType(t)); }

bool IsValidVt(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  switch (vt & ~VT_TYPEMASK) {
    case 0: return IsScalarType(base);
    case VT_ARRAY:
    case VT_BYREF:
    case VT_ARRAY | VT_BYREF: return IsElementType(base);
    default: return false;
  }
}

bool IsValidTarget(VARTYPE vt) {
  if (vt & VT_ARRAY) return (vt & ~VT_ARRAY) == (vt & VT_TYPEMASK) && IsElementType(vt & VT_TYPEMASK);
  return IsScalarType(vt);
}

// A non-owning view of the value a valid src stands for: a by-reference
// source is followed, through one VT_VARIANT level. E_INVALIDARG for a null
// reference or a reference to a by-reference VT_VARIANT.
HRESULT ValueView(const VARIANT* src, VARIANT* view) {
  const VARIANT* v = src;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    v = v->pvarVal;
    if (!v || v->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (!IsValidVt(v->vt)) return DISP_E_BADVARTYPE;
  }
  *view = *v;
  if (!(v->vt & VT_BYREF)) return S_OK;
  if (!v->byref) return E_INVALIDARG;
  view->vt = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
  if (v->vt & VT_ARRAY) {
    view->parray = *v->pparray;
    return S_OK;
  }
  switch (view->vt) {
    case VT_I2: view->iVal = *v->piVal; break;
    case VT_I4: view->lVal = *v->plVal; break;
    case VT_R8: view->dblVal = *v->pdblVal; break;
    case VT_BOOL: view->boolVal = *v->pboolVal; break;
    case VT_ERROR: view->scode = *v->pscode; break;
    case VT_UI1: view->bVal = *v->pbVal; break;
    case VT_BSTR: view->bstrVal = *v->pbstrVal; break;
    case VT_DISPATCH: view->pdispVal = *v->ppdispVal; break;
    case VT_UNKNOWN: view->punkVal = *v->ppunkVal; break;
    default: return E_INVALIDARG;
  }
  return S_OK;
}

// Makes *out an owning copy of the valid *v: texts and arrays duplicated,
// interfaces referenced, references copied as references. On failure *out is empty.
HRESULT CopyValue(VARIANT* out, const VARIANT* v) {
  *out = *v;
  if (v->vt & VT_BYREF) return S_OK;
  HRESULT hr = S_OK;
  if (v->vt & VT_ARRAY) {
    if (v->parray) hr = SafeArrayCopy(v->parray, &out->parray);
  } else if (v->vt == VT_BSTR) {
    if (v->bstrVal && !(out->bstrVal = SysAllocStringLen(v->bstrVal, SysStringLen(v->bstrVal))))
      hr = E_OUTOFMEMORY;
  } else if (v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) {
    if (v->punkVal) v->punkVal->AddRef();
  }
  if (FAILED(hr)) VariantInit(out);
  return hr;
}

// Clears dest and moves value into it; when dest refuses to clear, value is
// released instead and dest stays as it was.
HRESULT Replace(VARIANT* dest, VARIANT* value) {
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(value);
    return hr;
  }
  *dest = *value;
  return S_OK;
}

// Replaces dest with an owning copy of the valid *v; a failed copy leaves dest as it was.
HRESULT ReplaceWithCopy(VARIANT* dest, const VARIANT* v) {
  VARIANT copy;
  HRESULT hr = CopyValue(&copy, v);
  if (FAILED(hr)) return hr;
  return Replace(dest, &copy);
}

// ---- text and numbers -----------------------------------------------------

bool IsBlank(OLECHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

std::u16string FormatText(const char* text) { return text ? QxFromUtf8(text) : std::u16string(); }

// The format's decimal point; "." when it names none.
std::u16string DecimalPoint(const QxNumberFormat& fmt) {
  std::u16string point = FormatText(fmt.decimal_point);
  return point.empty() ? std::u16string(u".") : point;
}

// Reads a number: blanks, a sign, digits (the format's thousands separator
// allowed between them), the format's decimal point, more digits, an
// exponent, blanks. *nonzero tells whether any digit is significant, so that
// a text too large for a double still reads as true. E_OUTOFMEMORY when the
// format's texts or the digits cannot be copied.
HRESULT ReadNumber(const OLECHAR* s, size_t len, double* value, bool* nonzero) {
  const QxNumberFormat fmt = QxGetNumberFormat();
  const std::u16string point = DecimalPoint(fmt);
  std::u16string sep = FormatText(fmt.thousands_sep);
  if (sep == point) sep.clear();
  auto digitAt = [&](size_t i) { return i < len && IsDigit(s[i]); };
  auto textAt = [&](size_t i, const std::u16string& t) {
    return !t.empty() && i <= len && len - i >= t.size() && std::equal(t.begin(), t.end(), s + i);
  };

  size_t i = 0;
  while (i < len && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < len && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';

  std::string text;  // the digits in the form std::from_chars reads
  size_t intDigits = 0, fracDigits = 0;
  int64_t intSignificant = 0, fracZeros = 0;
  bool significant = false;
  for (;;) {
    if (digitAt(i)) {
      const char c = static_cast<char>(s[i++]);
      text += c;
      ++intDigits;
      if (c != '0') significant = true;
      if (significant) ++intSignificant;
    } else if (intDigits > 0 && textAt(i, sep) && digitAt(i + sep.size())) {
      i += sep.size();
    } else {
      break;
    }
  }
  if (textAt(i, point) && (intDigits > 0 || digitAt(i + point.size()))) {
    i += point.size();
    if (intDigits == 0) text += '0';
    if (digitAt(i)) text += '.';
    while (digitAt(i)) {
      const char c = static_cast<char>(s[i++]);
      text += c;
      ++fracDigits;
      if (!significant) {
        if (c == '0')
          ++fracZeros;
        else
          significant = true;
      }
    }
  }
  if (intDigits + fracDigits == 0) return DISP_E_TYPEMISMATCH;

  int64_t exponent = 0;
  if (i < len && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < len && (s[j] == u'+' || s[j] == u'-')) expNegative = s[j++] == u'-';
    if (!digitAt(j)) return DISP_E_TYPEMISMATCH;
    while (digitAt(j)) {
      if (exponent < 100000000) exponent = exponent * 10 + (s[j] - u'0');  // far beyond any double
      ++j;
    }
    if (expNegative) exponent = -exponent;
    text += 'e';
    text += std::to_string(exponent);
    i = j;
  }
  while (i < len && IsBlank(s[i])) ++i;
  if (i != len) return DISP_E_TYPEMISMATCH;

  *nonzero = significant;
  double d = 0.0;
  if (significant) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, d, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      // Too large or too small: the decimal exponent of the first significant digit decides.
      const int64_t magnitude = (intSignificant > 0 ? intSignificant - 1 : -fracZeros - 1) + exponent;
      if (magnitude > 0) return DISP_E_OVERFLOW;
      d = 0.0;
    } else if (ec != std::errc() || p != end) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  *value = negative ? -d : d;
  return S_OK;
}

HRESULT ParseNumber(const OLECHAR* s, size_t len, double* value, bool* nonzero) {
  return qx_internal::Answer(E_OUTOFMEMORY, [&] { return ReadNumber(s, len, value, nonzero); });
}

// Up to 15 significant digits in the shortest form, as the home platform
// prints doubles: 0.1 -> "0.1", 1e20 -> "1E+20", 1e-5 -> "1E-05".
std::u16string FormatDouble(double d) {
  const std::u16string point = DecimalPoint(QxGetNumberFormat());
  std::u16string out;
  if (std::isnan(d) || std::isinf(d)) {
    if (std::signbit(d)) out += u'-';
    out += u'1';
    out += point;
    out += std::isnan(d) ? u"#QNAN" : u"#INF";
    return out;
  }
  if (d == 0.0) return u"0";  // also for -0.0
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  (void)ec;  // 15 digits always fit
  for (const char* c = buf; c < p; ++c) {
    if (*c == '.')
      out += point;
    else
      out += static_cast<OLECHAR>(*c == 'e' ? 'E' : *c);
  }
  return out;
}

std::u16string FormatInteger(int64_t v) {
  const std::string digits = std::to_string(v);
  return std::u16string(digits.begin(), digits.end());
}

bool EqualsNoCase(const OLECHAR* s, size_t len, const char* word) {
  size_t n = std::strlen(word);
  if (len != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (QxAsciiLower(s[i]) != static_cast<OLECHAR>(word[i])) return false;
  }
  return true;
}

// Rounds half to even, as OLE Automation does when a double becomes an integer.
double RoundHalfEven(double d) {
  double f = std::floor(d);
  const double diff = d - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return f;
}

struct Number {
  bool isInteger;
  int64_t i;
  double d;
};

// The numeric value of a scalar that is not an object, VT_NULL or VT_ERROR.
HRESULT NumberOf(const VARIANT& v, Number* n) {
  *n = Number{true, 0, 0.0};
  switch (v.vt) {
    case VT_EMPTY: return S_OK;
    case VT_I2: n->i = v.iVal; return S_OK;
    case VT_I4: n->i = v.lVal; return S_OK;
    case VT_UI1: n->i = v.bVal; return S_OK;
    case VT_BOOL: n->i = v.boolVal; return S_OK;
    case VT_R8:
      n->isInteger = false;
      n->d = v.dblVal;
      return S_OK;
    case VT_BSTR: {
      bool nonzero = false;
      n->isInteger = false;
      return ParseNumber(v.bstrVal, SysStringLen(v.bstrVal), &n->d, &nonzero);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToNumber(const VARIANT& v, VARTYPE vt, VARIANT* out) {
  if (v.vt == VT_BOOL && vt == VT_UI1) {  // TRUE becomes 255, as on the home platform
    out->vt = VT_UI1;
    out->bVal = static_cast<BYTE>(v.boolVal);
    return S_OK;
  }
  Number n;
  HRESULT hr = NumberOf(v, &n);
  if (FAILED(hr)) return hr;
  if (vt == VT_R8) {
    out->vt = VT_R8;
    out->dblVal = n.isInteger ? static_cast<double>(n.i) : n.d;
    return S_OK;
  }
  int64_t lo, hi;
  switch (vt) {
    case VT_I2: lo = INT16_MIN, hi = INT16_MAX; break;
    case VT_I4: lo = INT32_MIN, hi = INT32_MAX; break;
    case VT_UI1: lo = 0, hi = UINT8_MAX; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  int64_t value = n.i;
  if (!n.isInteger) {
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    const double r = RoundHalfEven(n.d);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return DISP_E_OVERFLOW;
    value = static_cast<int64_t>(r);
  }
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  out->vt = vt;
  if (vt == VT_I2)
    out->iVal = static_cast<SHORT>(value);
  else if (vt == VT_I4)
    out->lVal = static_cast<LONG>(value);
  else
    out->bVal = static_cast<BYTE>(value);
  return S_OK;
}

// "True" and "False" (ASCII case ignored, blanks around allowed) or any number.
HRESULT ToBool(const VARIANT& v, VARIANT* out) {
  bool value = false;
  if (v.vt == VT_BSTR) {
    const OLECHAR* s = v.bstrVal;
    size_t len = SysStringLen(v.bstrVal);
    size_t first = 0;
    while (first < len && IsBlank(s[first])) ++first;
    while (len > first && IsBlank(s[len - 1])) --len;
    if (EqualsNoCase(s + first, len - first, "true")) {
      value = true;
    } else if (!EqualsNoCase(s + first, len - first, "false")) {
      double d = 0.0;
      HRESULT hr = ParseNumber(s, SysStringLen(v.bstrVal), &d, &value);
      if (FAILED(hr) && hr != DISP_E_OVERFLOW) return hr;
    }
  } else {
    Number n;
    HRESULT hr = NumberOf(v, &n);
    if (FAILED(hr)) return hr;
    value = n.isInteger ? n.i != 0 : n.d != 0.0;
  }
  out->vt = VT_BOOL;
  out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// E_OUTOFMEMORY when the text or the format's decimal point cannot be made.
HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
  return qx_internal::Answer(E_OUTOFMEMORY, [&] {
    std::u16string text;
    switch (v.vt) {
      case VT_EMPTY: break;
      case VT_I2: text = FormatInteger(v.iVal); break;
      case VT_I4: text = FormatInteger(v.lVal); break;
      case VT_UI1: text = FormatInteger(v.bVal); break;
      case VT_R8: text = FormatDouble(v.dblVal); break;
      case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
          text = v.boolVal ? u"True" : u"False";
        else
          text = FormatInteger(v.boolVal);
        break;
      default: return DISP_E_TYPEMISMATCH;
    }
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
  });
}

// From VT_EMPTY both give a null pointer.
HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT* out) {
  if (v.vt != VT_EMPTY && v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN) {
    IUnknown* p = v.vt == VT_EMPTY ? nullptr : v.punkVal;
    if (p) p->AddRef();
    out->vt = VT_UNKNOWN;
    out->punkVal = p;
    return S_OK;
  }
  IDispatch* p = nullptr;
  if (v.vt == VT_UNKNOWN && v.punkVal) {
    void* q = nullptr;
    if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, &q)) || !q) return E_NOINTERFACE;
    p = static_cast<IDispatch*>(q);
  }
  out->vt = VT_DISPATCH;
  out->pdispVal = p;
  return S_OK;
}

HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out);

// An object becomes a plain value through its value property (DISPID_VALUE),
// unless the caller forbids it; a value that is itself an object is refused.
HRESULT FromObject(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out) {
  if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
  IDispatch* disp = nullptr;
  if (v.vt == VT_DISPATCH) {
    disp = v.pdispVal;
    if (disp) disp->AddRef();
  } else if (v.punkVal) {
    void* q = nullptr;
    if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, &q))) disp = static_cast<IDispatch*>(q);
  }
  if (!disp) return DISP_E_TYPEMISMATCH;
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr = disp->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                            nullptr, nullptr);
  disp->Release();
  if (FAILED(hr) || !IsValidVt(value.vt)) return DISP_E_TYPEMISMATCH;
  VARIANT view;
  VariantInit(&view);
  hr = ValueView(&value, &view);
  if (SUCCEEDED(hr))
    hr = (view.vt == VT_DISPATCH || view.vt == VT_UNKNOWN) ? DISP_E_TYPEMISMATCH : Convert(view, flags, vt, out);
  VariantClear(&value);
  return hr;
}

// Converts the plain (not by-reference) value v into *out, which it owns.
HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  if (v.vt == vt) return CopyValue(out, &v);
  if ((v.vt | vt) & VT_ARRAY) return DISP_E_TYPEMISMATCH;  // arrays convert only to themselves
  if (vt == VT_EMPTY) return S_OK;
  if (v.vt == VT_NULL || v.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) {
    if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return ToInterface(v, vt, out);
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return FromObject(v, flags, vt, out);
  if (vt == VT_BSTR) return ToText(v, flags, out);
  if (vt == VT_BOOL) return ToBool(v, out);
  return ToNumber(v, vt, out);
}

}  // namespace

void VariantInit(VARIANT* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVt(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      if (pvarg->parray) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        if (FAILED(hr)) return hr;
      }
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVt(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  return ReplaceWithCopy(pvargDest, pvargSrc);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANT* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVt(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  VARIANT view;
  VariantInit(&view);
  HRESULT hr = ValueView(pvargSrc, &view);
  if (FAILED(hr)) return hr;
  return ReplaceWithCopy(pvarDest, &view);
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVt(pvarSrc->vt) || !IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  VariantInit(&view);
  HRESULT hr = ValueView(pvarSrc, &view);
  if (FAILED(hr)) return hr;
  VARIANT result;
  hr = Convert(view, wFlags, vt, &result);
  if (FAILED(hr)) return hr;
  return Replace(pvargDest, &result);
}
