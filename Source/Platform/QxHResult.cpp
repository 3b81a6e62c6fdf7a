// QxHResult.cpp - names and meanings of the standard and component codes.
#include "QxHResult.h"

namespace {

struct CodeName {
  HRESULT hr;
  const char* name;
  const char* meaning;
};

// Component codes first: where a component code shares its number with a
// standard one (SELFREG_E_CLASS), the component's name is the useful one.
constexpr CodeName kCodes[] = {
#define QX_ERROR(name, value, meaning) {QxHr(value), #name, meaning},
#define QX_SIBLING_ERROR(name, value, meaning) {QxHr(value), #name, meaning},
#include "QxErrorCodes.def"
#define QX_STANDARD(name, value, meaning) {QxHr(value), #name, meaning},
    QX_STANDARD_HRESULTS(QX_STANDARD)
#undef QX_STANDARD
};

const CodeName* Find(HRESULT hr) {
  for (const CodeName& c : kCodes)
    if (c.hr == hr) return &c;
  return nullptr;
}

}  // namespace

const char* QxHResultName(HRESULT hr) {
  const CodeName* c = Find(hr);
  return c ? c->name : nullptr;
}

const char* QxHResultMeaning(HRESULT hr) {
  const CodeName* c = Find(hr);
  return c ? c->meaning : nullptr;
}
