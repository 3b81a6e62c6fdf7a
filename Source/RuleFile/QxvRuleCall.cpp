// QxvRuleCall.cpp - a rule statement's chain through IDispatch, and the texts
// of codes and answers.
#include "QxvRuleCall.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// The VARIANTs of one link's arguments, in the reverse order Invoke takes
// them, with what they refer to: the script variables of by-reference
// arguments and the arrays of Array arguments; all released at the end.
class LinkArgs {
 public:
  LinkArgs(size_t n, bool byReference) : m_args(n), m_values(byReference ? n : 0) {
    for (VARIANT& v : m_args) VariantInit(&v);
    for (VARIANT& v : m_values) VariantInit(&v);
  }
  ~LinkArgs() {
    for (VARIANT& v : m_args) VariantClear(&v);  // a by-reference VARIANT owns nothing
    for (VARIANT& v : m_values) VariantClear(&v);
  }
  LinkArgs(const LinkArgs&) = delete;
  LinkArgs& operator=(const LinkArgs&) = delete;

  // Where argument i (in script order) puts its value: the argument itself,
  // or the script variable the argument refers to.
  VARIANT& Value(size_t i) {
    const size_t at = m_args.size() - 1 - i;
    if (m_values.empty()) return m_args[at];
    m_args[at].vt = VT_BYREF | VT_VARIANT;
    m_args[at].pvarVal = &m_values[at];
    return m_values[at];
  }
  DISPPARAMS Params() {
    return DISPPARAMS{m_args.empty() ? nullptr : m_args.data(), nullptr, static_cast<UINT>(m_args.size()), 0};
  }
  // The script variables' values in script order, "" when there are none.
  std::string ValuesText() const;

  // Argument i as a script's array variable of the elements; false when the
  // array cannot be made.
  bool PutArray(size_t i, const std::vector<QxvRuleArg>& elements);

 private:
  // A script's variable holding the array by reference, and the array itself,
  // destroyed with it however the call ends.
  struct ArrayVariable {
    SAFEARRAY* array = nullptr;
    VARIANT variable;
    ~ArrayVariable() {
      if (array) SafeArrayDestroy(array);
    }
  };
  std::vector<VARIANT> m_args;
  std::vector<VARIANT> m_values;
  std::vector<std::unique_ptr<ArrayVariable>> m_arrays;
};

// The VARIANT of a literal; false when its text cannot be made (a null BSTR
// would pass for the empty string).
bool LiteralVariant(const QxvRuleArg& a, VARIANT* v) {
  VariantInit(v);
  switch (a.kind) {
    case QxvRuleArgKind::kString: {
      const std::u16string s = QxFromUtf8(a.text);
      BSTR text = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
      if (!text) return false;
      v->vt = VT_BSTR;
      v->bstrVal = text;
      break;
    }
    case QxvRuleArgKind::kInteger:
      v->vt = VT_I4;
      v->lVal = a.integer;
      break;
    case QxvRuleArgKind::kNumber:
      v->vt = VT_R8;
      v->dblVal = a.number;
      break;
    case QxvRuleArgKind::kBoolean:
      v->vt = VT_BOOL;
      v->boolVal = a.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      break;  // arrays and inner calls are made by the caller
  }
  return true;
}

bool LinkArgs::PutArray(size_t i, const std::vector<QxvRuleArg>& elements) {
  auto a = std::make_unique<ArrayVariable>();
  a->array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  if (!a->array) return false;
  for (LONG k = 0; k < static_cast<LONG>(elements.size()); ++k) {
    VARIANT element;
    if (!LiteralVariant(elements[static_cast<size_t>(k)], &element)) return false;
    const HRESULT hr = SafeArrayPutElement(a->array, &k, &element);
    VariantClear(&element);
    if (FAILED(hr)) return false;
  }
  VariantInit(&a->variable);
  a->variable.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  a->variable.pparray = &a->array;
  // The argument refers to the array variable itself, by reference or not.
  VARIANT& arg = m_args[m_args.size() - 1 - i];
  arg.vt = VT_BYREF | VT_VARIANT;
  arg.pvarVal = &a->variable;
  m_arrays.push_back(std::move(a));
  return true;
}

// What a failed Invoke hands back, freed however the call ends: also when the
// text of the failure cannot be made.
struct CallException : EXCEPINFO {
  CallException() : EXCEPINFO{} {}
  ~CallException() {
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
  }
  CallException(const CallException&) = delete;
  CallException& operator=(const CallException&) = delete;
};

// Empties the chain's answer unless the chain answered: a failure, or a text
// of one that could not be made, leaves the caller nothing to clear.
struct ClearedUnlessAnswered {
  VARIANT* result;
  bool answered = false;
  ~ClearedUnlessAnswered() {
    if (!answered) VariantClear(result);
  }
};

std::string LinkArgs::ValuesText() const {
  std::string text;
  for (size_t a = m_values.size(); a-- > 0;) {
    const VARIANT& arg = m_args[a];
    const VARIANT& v = arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal != &m_values[a] ? *arg.pvarVal : m_values[a];
    text += (text.empty() ? "" : ", ") + QxvRuleValueText(v);
  }
  return text;
}

}  // namespace

std::string QxvRuleNumberText(double d) {
  if (QxIsNoData(d)) return "no data";  // no number to print
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : "?";
}

namespace {

std::string ArrayText(const VARIANT& v) {
  SAFEARRAY* psa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
  if (!psa) return "Array()";
  if (SafeArrayGetDim(psa) != 1) return "(an array of " + std::to_string(SafeArrayGetDim(psa)) + " dimensions)";
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
    return "(an array)";
  const VARTYPE vt = v.vt & VT_TYPEMASK;
  std::string s = "Array(";
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    HRESULT hr = S_OK;
    if (vt == VT_VARIANT) {
      hr = SafeArrayGetElement(psa, &i, &element);
    } else if (vt == VT_BSTR || vt == VT_I4 || vt == VT_I2 || vt == VT_R8 || vt == VT_BOOL || vt == VT_UI1) {
      element.vt = vt;
      hr = SafeArrayGetElement(psa, &i, vt == VT_BSTR ? static_cast<void*>(&element.bstrVal)
                                                      : static_cast<void*>(&element.lVal));
      if (FAILED(hr)) element.vt = VT_EMPTY;
    } else {
      return "(an array of type " + std::to_string(vt) + ")";
    }
    s += (i > lower ? ", " : "") + (SUCCEEDED(hr) ? QxvRuleValueText(element) : std::string("?"));
    VariantClear(&element);
  }
  return s + ")";
}

}  // namespace

std::string QxvRuleValueText(const VARIANT& v) {
  if (v.vt & VT_ARRAY) return ArrayText(v);
  switch (v.vt) {
    case VT_EMPTY: return "Empty";
    case VT_R8: return QxvRuleNumberText(v.dblVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_UI1: return std::to_string(v.bVal);
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_BSTR: return QxvRuleQuoted(QxToUtf8(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
    case VT_DISPATCH:
    case VT_UNKNOWN: return v.punkVal ? "(an object)" : "Nothing";
    case VT_NULL: return "Null";
    default: return "(a VARIANT of type " + std::to_string(v.vt) + ")";
  }
}

bool QxvCallChain(IDispatch* qx, const std::vector<QxvRuleCall>& chain, VARIANT* result, std::string* failure,
                  HRESULT* phr) {
  return QxvCallChainFrom(qx, qx, "QX", false, chain, result, failure, phr, nullptr);
}

bool QxvCallChainFrom(IDispatch* qx, IDispatch* start, const std::string& startName, bool byReference,
                      const std::vector<QxvRuleCall>& chain, VARIANT* result, std::string* failure, HRESULT* phr,
                      std::string* afterwards) {
  QxComPtr<IDispatch> target = QxComPtr<IDispatch>::Share(start);
  VariantInit(result);
  ClearedUnlessAnswered answer{result};
  std::string path = startName;
  if (phr) *phr = S_OK;
  for (size_t i = 0; i < chain.size(); ++i) {
    const QxvRuleCall& call = chain[i];
    std::u16string name = QxFromUtf8(call.name);
    LPOLESTR names[1] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      if (phr) *phr = hr;
      *failure = QxvHostHrText(hr) + ": " + path + " has no property or method " + call.name;
      return false;
    }
    const std::string member = path + "." + call.name;
    LinkArgs args(call.args.size(), byReference);
    for (size_t a = 0; a < call.args.size(); ++a) {
      const QxvRuleArg& arg = call.args[a];
      if (arg.kind == QxvRuleArgKind::kArray) {
        if (!args.PutArray(a, QxvRuleArrayElements(arg))) {
          if (phr) *phr = E_OUTOFMEMORY;
          *failure = "argument " + std::to_string(a + 1) + " of " + member + ": the array cannot be made";
          return false;
        }
      } else if (arg.kind == QxvRuleArgKind::kCall) {
        // Evaluated first, as VBScript evaluates an argument before the call.
        std::string inner;
        if (!QxvCallChain(qx, QxvRuleInnerChain(arg), &args.Value(a), &inner, phr)) {
          *failure = "argument " + std::to_string(a + 1) + " of " + member + ", " + arg.text + ", failed: " + inner;
          return false;
        }
      } else if (!LiteralVariant(arg, &args.Value(a))) {
        if (phr) *phr = E_OUTOFMEMORY;
        *failure = "argument " + std::to_string(a + 1) + " of " + member + ": its text cannot be made";
        return false;
      }
    }
    DISPPARAMS params = args.Params();
    CallException info;
    UINT argErr = 0;
    VariantClear(result);
    hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result,
                        &info, &argErr);
    if (hr == DISP_E_EXCEPTION) {
      *failure = QxvHostRefusalText(info.scode);
      // The description is the code's meaning, already printed, unless the member wrote its own.
      const std::string description =
          info.bstrDescription ? QxToUtf8(info.bstrDescription, SysStringLen(info.bstrDescription)) : "";
      const char* meaning = QxHResultMeaning(info.scode);
      if (!description.empty() && (!meaning || description != meaning)) *failure += " \"" + description + "\"";
    } else if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
      *failure = QxvHostHrText(hr) + ": argument " + std::to_string(call.args.size() - argErr) + " of " + member +
                 " does not fit its parameter";
    } else if (hr == DISP_E_BADPARAMCOUNT) {
      *failure = QxvHostHrText(hr) + ": " + member + " takes another number of arguments";
    } else if (FAILED(hr)) {
      *failure = QxvHostRefusalText(hr);
    }
    const HRESULT code = hr == DISP_E_EXCEPTION ? info.scode : hr;
    if (afterwards && SUCCEEDED(hr) && i + 1 == chain.size()) *afterwards = args.ValuesText();
    if (FAILED(hr)) {
      if (phr) *phr = code;
      return false;
    }
    path = member;
    if (i + 1 < chain.size()) {
      if (result->vt != VT_DISPATCH || !result->pdispVal) {
        if (phr) *phr = DISP_E_TYPEMISMATCH;
        *failure = member + " answers " + QxvRuleValueText(*result) + ", not an object with members";
        return false;
      }
      target = QxComPtr<IDispatch>::Adopt(result->pdispVal);
      VariantInit(result);  // the reference moved to `target`
    }
  }
  answer.answered = true;
  return true;
}

std::string QxvHostHrText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  const char* name = QxHResultName(hr);
  if (!name) return buf;
  if (hr == S_OK) return name;
  return std::string(name) + " (" + buf + ")";
}

std::string QxvHostRefusalText(HRESULT hr) {
  const char* meaning = FAILED(hr) ? QxHResultMeaning(hr) : nullptr;
  return meaning ? QxvHostHrText(hr) + ": " + meaning : QxvHostHrText(hr);
}
