// QxvHostMembers.cpp - the members of an object by its type information.
#include "QxvHostMembers.h"

#include "QxvHostOutput.h"

// Reads an object's members from its type information and uses them to explain, in words, why a
// chain of calls cannot work. The parsed calls are reduced to names and argument counts, then
// checked link by link from the root object. To reach the next object the walk really reads
// properties without arguments, but it calls no methods. An empty answer means that no mistake was
// found, not that the chain is right.
std::vector<QxvHostMember> QxvHostMembersOf(IDispatch* object) {
  std::vector<QxvHostMember> members;
  ITypeInfo* info = nullptr;
  if (!object || FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info) return members;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      if (FAILED(info->GetFuncDesc(i, &f)) || !f) continue;
      BSTR name = nullptr;
      UINT names = 0;
      // Room for one name asks for the member's own name without those of its parameters.
      if (SUCCEEDED(info->GetNames(f->memid, &name, 1, &names)) && names == 1)
        members.push_back(QxvHostMember{QxToUtf8(name, SysStringLen(name)), static_cast<WORD>(f->invkind), f->cParams,
                                        f->elemdescFunc.tdesc.vt});
      SysFreeString(name);
      info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
  }
  info->Release();
  return members;
}

std::vector<QxvRuleChainLink> QxvHostChainLinks(const std::vector<QxvRuleCall>& chain) {
  std::vector<QxvRuleChainLink> links;
  for (const QxvRuleCall& call : chain) links.push_back(QxvRuleChainLink{call.name, static_cast<int>(call.args.size())});
  return links;
}

namespace {

std::string Arguments(int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// What a member answers that holds no members, in words; null for an object, a value of any type or none.
const char* NoObject(VARTYPE result) {
  switch (result) {
    case VT_BSTR: return "a text";
    case VT_BOOL: return "True or False";
    case VT_I2: case VT_I4: case VT_R8: case VT_UI1: return "a number";
    default: return nullptr;
  }
}

}  // namespace

std::string QxvHostChainMistake(IDispatch* root, const std::string& rootName,
                                const std::vector<QxvRuleChainLink>& links) {
  QxComPtr<IDispatch> object = QxComPtr<IDispatch>::Share(root);
  std::string path = rootName;
  for (size_t i = 0; i < links.size() && object; ++i) {
    const QxvRuleChainLink& link = links[i];
    const std::vector<QxvHostMember> members = QxvHostMembersOf(object.Get());
    if (members.empty()) return "";  // nothing to judge by
    const QxvHostMember* member = nullptr;
    for (const QxvHostMember& m : members)
      if (QxAsciiEqualNoCase(m.name, link.name)) member = &m;
    const std::string name(link.name);
    if (!member) {
      std::vector<std::string> names;
      for (const QxvHostMember& m : members) names.push_back(m.name);
      return path + " has no property or method " + name + QxvHostDidYouMean(name, names);
    }
    // The path takes the member's own spelling: root QX and link "entity" give "QX.Entity", which
    // the next message then starts with.
    path += "." + member->name;
    // A negative count means the number of arguments is not to be checked.
    if (link.args >= 0 && link.args != member->args)
      return path + " takes " + Arguments(member->args) + ", not " + std::to_string(link.args);
    // The last link may answer a text or a number, since nothing is called on it.
    if (i + 1 == links.size()) break;
    if (const char* what = NoObject(member->result)) return path + " answers " + what + ", not an object with members";
    // A method, or a property that needs arguments, is not run just to check the chain; the links
    // after it stay unchecked.
    if (member->kind != DISPATCH_PROPERTYGET || member->args != 0) break;
    // A property without arguments (QX.Entity): its object holds the next link.
    std::u16string wide = QxFromUtf8(member->name);
    // The array points into wide, which must live until GetIDsOfNames returns.
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) break;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT answer;
    VariantInit(&answer);
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
    if (FAILED(hr) || answer.vt != VT_DISPATCH || !answer.pdispVal) {
      VariantClear(&answer);
      break;
    }
    // The reference held by answer passes to object, so answer is not cleared on this path; that
    // would release it twice.
    object = QxComPtr<IDispatch>::Adopt(answer.pdispVal);
  }
  return "";
}
