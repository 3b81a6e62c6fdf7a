// HostMembersTests.cpp - the host's reading of an object's members from its
// type information, in the test program against type information of its own
// that counts what it hands out: each description, type attribute, name and
// reference the host is given, it gives back, also when a part of the
// reading fails.
#include <set>
#include <string>
#include <vector>

#include "QxTestSupport.h"
#include "QxTypeInfo.h"
#include "QxvHostMembers.h"

namespace {

struct FakeMember {
  const char16_t* name;
  INVOKEKIND kind;
  SHORT args;
  VARTYPE result;
};

constexpr MEMBERID kFirstId = 100;  // member i's DISPID is kFirstId + i

// Describes its members, keeps what it hands out until it is given back
// (deleting what is left when it goes), fails where a test says, and fails
// the test when it is asked anything else.
class CountingTypeInfo : public ITypeInfo {
 public:
  explicit CountingTypeInfo(std::vector<FakeMember> members) : m_members(std::move(members)) {}
  ~CountingTypeInfo() {
    for (TYPEATTR* a : attrs) delete a;
    for (FUNCDESC* d : descs) delete d;
  }
  CountingTypeInfo(const CountingTypeInfo&) = delete;
  CountingTypeInfo& operator=(const CountingTypeInfo&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ITypeInfo)) return E_NOINTERFACE;
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    EXPECT_GT(refs, 0) << "released below zero";
    return static_cast<ULONG>(--refs);
  }

  HRESULT GetTypeAttr(TYPEATTR** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (failTypeAttr) return E_OUTOFMEMORY;
    auto* a = new TYPEATTR{};
    a->typekind = TKIND_DISPATCH;
    a->cFuncs = static_cast<WORD>(m_members.size());
    attrs.insert(a);
    *pp = a;
    return S_OK;
  }
  HRESULT GetFuncDesc(UINT index, FUNCDESC** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index >= m_members.size()) return TYPE_E_ELEMENTNOTFOUND;
    if (static_cast<int>(index) == failDescAt) return E_OUTOFMEMORY;
    const FakeMember& m = m_members[index];
    auto* d = new FUNCDESC{};
    d->memid = kFirstId + static_cast<MEMBERID>(index);
    d->funckind = FUNC_DISPATCH;
    d->invkind = m.kind;
    d->cParams = m.args;
    d->elemdescFunc.tdesc.vt = m.result;
    descs.insert(d);
    ++descsHandedOut;
    *pp = d;
    return S_OK;
  }
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_POINTER;
    *count = 0;
    const MEMBERID index = memid - kFirstId;
    if (index < 0 || index >= static_cast<MEMBERID>(m_members.size())) return TYPE_E_ELEMENTNOTFOUND;
    if (index == failNameAt) return E_OUTOFMEMORY;
    if (maxNames == 0) return S_OK;
    names[0] = SysAllocString(m_members[static_cast<size_t>(index)].name);
    if (!names[0]) return E_OUTOFMEMORY;
    *count = 1;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* a) override {
    EXPECT_EQ(attrs.erase(a), 1u) << "type attributes given back that are not out";
    delete a;
  }
  void ReleaseFuncDesc(FUNCDESC* d) override {
    EXPECT_EQ(descs.erase(d), 1u) << "a description given back that is not out";
    delete d;
  }
  void ReleaseVarDesc(VARDESC*) override { Unexpected("ReleaseVarDesc"); }

  // What the host has no use for: it reads only the members' descriptions and names.
  HRESULT GetTypeComp(ITypeComp**) override { return Unexpected("GetTypeComp"); }
  HRESULT GetVarDesc(UINT, VARDESC**) override { return Unexpected("GetVarDesc"); }
  HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return Unexpected("GetRefTypeOfImplType"); }
  HRESULT GetImplTypeFlags(UINT, INT*) override { return Unexpected("GetImplTypeFlags"); }
  HRESULT GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return Unexpected("GetIDsOfNames"); }
  HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return Unexpected("Invoke");
  }
  HRESULT GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override { return Unexpected("GetDocumentation"); }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return Unexpected("GetDllEntry"); }
  HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return Unexpected("GetRefTypeInfo"); }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return Unexpected("AddressOfMember"); }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return Unexpected("CreateInstance"); }
  HRESULT GetMops(MEMBERID, BSTR*) override { return Unexpected("GetMops"); }
  HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return Unexpected("GetContainingTypeLib"); }

  bool failTypeAttr = false;
  int failDescAt = -1;  // the member whose description, or whose name, fails
  int failNameAt = -1;
  int refs = 0;  // references held by others; the test owns the object itself
  int descsHandedOut = 0;
  std::set<TYPEATTR*> attrs;  // handed out and not given back
  std::set<FUNCDESC*> descs;

 private:
  static HRESULT Unexpected(const char* method) {
    ADD_FAILURE() << "the host called ITypeInfo::" << method;
    return E_NOTIMPL;
  }
  std::vector<FakeMember> m_members;
};

// Hands out the type information above, with a reference of the caller's.
class TypedDispatch : public CountingDispatch {
 public:
  explicit TypedDispatch(CountingTypeInfo& info) : m_info(info) {}
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    m_info.AddRef();
    *pp = &m_info;
    return S_OK;
  }

 private:
  CountingTypeInfo& m_info;
};

std::vector<std::string> Names(const std::vector<QxvHostMember>& members) {
  std::vector<std::string> names;
  for (const QxvHostMember& m : members) names.push_back(m.name);
  return names;
}

}  // namespace

// Whatever part fails, each description and the type attributes go back, each
// name is freed and the reference is released; a member whose description or
// name cannot be read is left out, the others are read.
TEST(HostMembersTest, EachDescriptionReadIsGivenBack) {
  const std::vector<FakeMember> members = {
      {u"Exp", INVOKE_FUNC, 1, VT_VOID},
      {u"Entity", INVOKE_PROPERTYGET, 0, VT_DISPATCH},
      {u"GetCell", INVOKE_FUNC, 1, VT_R8},
  };
  struct Row {
    const char* name;
    bool failTypeAttr;
    int failDescAt, failNameAt;
    std::vector<std::string> read;
    int descs;  // descriptions handed out
  } rows[] = {
      {"every part read", false, -1, -1, {"Exp", "Entity", "GetCell"}, 3},
      {"a name that cannot be read", false, -1, 1, {"Exp", "GetCell"}, 3},
      {"a description that cannot be read", false, 1, -1, {"Exp", "GetCell"}, 2},
      {"type attributes that cannot be read", true, -1, -1, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CountingTypeInfo info(members);
    info.failTypeAttr = r.failTypeAttr;
    info.failDescAt = r.failDescAt;
    info.failNameAt = r.failNameAt;
    TypedDispatch object(info);
    QxTestCountPlatformBlocks(true);
    const std::vector<QxvHostMember> read = QxvHostMembersOf(&object);
    const long namesHeld = QxTestPlatformBlocks();
    QxTestCountPlatformBlocks(false);
    EXPECT_EQ(Names(read), r.read);
    EXPECT_EQ(info.descsHandedOut, r.descs);
    EXPECT_TRUE(info.descs.empty()) << info.descs.size() << " descriptions not given back";
    EXPECT_TRUE(info.attrs.empty()) << "the type attributes not given back";
    EXPECT_EQ(namesHeld, 0) << "names not freed";
    EXPECT_EQ(info.refs, 0) << "the type information's reference not released";
    EXPECT_EQ(object.refs, 0);
  }
  // What the host reads of each member.
  CountingTypeInfo info(members);
  TypedDispatch object(info);
  const std::vector<QxvHostMember> read = QxvHostMembersOf(&object);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].kind, DISPATCH_PROPERTYGET);
  EXPECT_EQ(read[1].result, VT_DISPATCH);
  EXPECT_EQ(read[2].args, 1);
  EXPECT_EQ(read[2].result, VT_R8);
}
