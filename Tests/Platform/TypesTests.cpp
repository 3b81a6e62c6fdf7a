// Types, HRESULT numbers and names, GUIDs, QueryInterface tables, the smart pointer.
#include <cstring>
#include <set>
#include <string>

#include "QxTestSupport.h"

// Two interfaces of one object, to check identity and the table.
struct IFirst : IUnknown {
  // IUnknown's QueryInterface, AddRef and Release fill slots 0 to 2, so the first method declared
  // here lands in slot 3.
  virtual LONG First() = 0;  // slot 3
};
QX_DECLARE_IID(IFirst, "11111111-2222-3333-4444-555555555555")
struct ISecond : IDispatch {
  // IDispatch adds four methods in slots 3 to 6. SlotsAreInDeclarationOrder calls this one by
  // index 7, so a virtual declared before it would break that test.
  virtual LONG Second(LONG x) = 0;  // slot 7
};
QX_DECLARE_IID(ISecond, "11111111-2222-3333-4444-666666666666")

namespace {

TEST(HResults, StandardCodesKeepTheirNumbers) {
  struct Row {
    HRESULT hr;
    uint32_t value;
    const char* name;
  } rows[] = {
      {E_NOINTERFACE, 0x80004002, "E_NOINTERFACE"},   {E_INVALIDARG, 0x80070057, "E_INVALIDARG"},
      {E_POINTER, 0x80004003, "E_POINTER"},           {E_UNEXPECTED, 0x8000FFFF, "E_UNEXPECTED"},
      {E_FAIL, 0x80004005, "E_FAIL"},                 {E_NOTIMPL, 0x80004001, "E_NOTIMPL"},
      {DISP_E_BADINDEX, 0x8002000B, "DISP_E_BADINDEX"}, {DISP_E_TYPEMISMATCH, 0x80020005, "DISP_E_TYPEMISMATCH"},
      {DISP_E_ARRAYISLOCKED, 0x8002000D, "DISP_E_ARRAYISLOCKED"}, {DISP_E_OVERFLOW, 0x8002000A, "DISP_E_OVERFLOW"},
      {DISP_E_EXCEPTION, 0x80020009, "DISP_E_EXCEPTION"}, {REGDB_E_CLASSNOTREG, 0x80040154, "REGDB_E_CLASSNOTREG"},
      {CLASS_E_CLASSNOTAVAILABLE, 0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
      {CLASS_E_NOAGGREGATION, 0x80040110, "CLASS_E_NOAGGREGATION"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // HRESULT is signed and failure codes have the top bit set, so both sides are compared as
    // unsigned numbers.
    EXPECT_EQ(static_cast<uint32_t>(r.hr), r.value);
    EXPECT_STREQ(QxHResultName(r.hr), r.name);
  }
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  // Error 5 becomes 0x80070005: the failure bit, facility 7 and the code in the low 16 bits.
  EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 0x80070005u);
  // Success must stay 0. Adding the facility bits to it as well would give 0x80070000, a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
}

TEST(HResults, ComponentTableHasUniqueNamesAndValues) {
  std::set<std::string> names;
  std::set<uint32_t> values;
  int rows = 0;
// Each row of the included table expands to these checks. A set's insert returns false in second
// when the key is already there, which is how a repeated name or number shows up.
#define QX_ERROR(name, value, meaning)                   \
  ++rows;                                                \
  EXPECT_TRUE(names.insert(#name).second) << #name;      \
  EXPECT_TRUE(values.insert(value).second) << #name;     \
  EXPECT_STREQ(QxHResultName(QxHr(value)), #name);       \
  EXPECT_GT(std::strlen(meaning), 0u) << #name;
#include "QxErrorCodes.def"
  // Without a lower bound the test would also pass if the include expanded to no rows at all.
  EXPECT_GT(rows, 50);
  EXPECT_STREQ(QxHResultName(QXV_E_UNEXPECTED), "QXV_E_UNEXPECTED");
  EXPECT_EQ(static_cast<uint32_t>(QXV_E_UNEXPECTED), 0x80042800u);
  EXPECT_EQ(static_cast<uint32_t>(QXV_E_WRONG_RULES_FUNCTION), 0x80042876u);
  // A number outside the tables has no name, so callers must expect null here. QxHrText gives the
  // eight hex digits instead.
  EXPECT_EQ(QxHResultName(QxHr(0x8BADF00D)), nullptr);
  EXPECT_EQ(QxHrText(QxHr(0x8BADF00D)), "0x8BADF00D");
}

TEST(Types, TheNoDataValueIsToldByItsBitsAlone) {
  const double noData = QxNoData();
  uint64_t bits = 0;
  // The value is a NaN, which compares unequal even to itself, so the test has to look at its bits
  // and not use == on doubles.
  std::memcpy(&bits, &noData, sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0}) << "all 64 bits set";
  EXPECT_TRUE(QxIsNoData(noData));
  // Other NaNs, the infinities and the numbers near it are data.
  const uint64_t others[] = {0x7FF8000000000000, 0xFFF8000000000000, 0xFFFFFFFFFFFFFFFE, 0x7FFFFFFFFFFFFFFF,
                             0x7FF0000000000000, 0xFFF0000000000000, 0, 0x8000000000000000};
  for (uint64_t b : others) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    // 0xFFFFFFFFFFFFFFFE differs from the no-data value in one bit and is a NaN too, so a plain
    // NaN test would fail here.
    EXPECT_FALSE(QxIsNoData(d)) << std::hex << b;
  }
  static_assert(QxIsNoData(QxNoData()) && !QxIsNoData(0.0), "usable in constant expressions");
}

TEST(Types, TheAsciiFoldChangesTheLettersAToZAlone) {
  // The characters @ [ ` { stand directly before and after the two letter ranges, so a bound that
  // is off by one changes one of them.
  EXPECT_EQ(QxAsciiUpper(std::u16string_view(u"azAZ09_@[`{\u00E9\u00C9\u0131")), u"AZAZ09_@[`{\u00E9\u00C9\u0131")
      << "only a to z change; accented and dotless letters stay";
  EXPECT_EQ(QxAsciiLower(std::u16string_view(u"azAZ09_@[`{\u00C9\u0130")), u"azaz09_@[`{\u00C9\u0130");
  EXPECT_EQ(QxAsciiUpper(std::string_view("az-AZ@[`{")), "AZ-AZ@[`{");
  EXPECT_EQ(QxAsciiLower(std::string_view("az-AZ@[`{")), "az-az@[`{");
  struct Row {
    std::u16string_view a, b;
    bool equal;
  } rows[] = {{u"Entity", u"ENTITY", true},
              {u"zaZA", u"ZAza", true},
              {u"", u"", true},
              {u"@", u"`", false},
              {u"[", u"{", false},
              {u"\u00E9", u"\u00C9", false},
              {u"ALL", u"AL", false},
              {u"ABC", std::u16string_view(u"ABC", 2), false}};  // lengths differ though the letters beyond match
  for (const Row& r : rows) {
    // @ and `, like [ and {, differ only in bit 0x20, as a letter's two cases do. A comparison
    // that ignored that bit everywhere would call them equal.
    EXPECT_EQ(QxAsciiEqualNoCase(r.a, r.b), r.equal) << QxToUtf8(r.a.data(), r.a.size());
    // The UTF-8 overload must agree. U+00E9 and U+00C9 become C3 A9 and C3 89, whose last bytes
    // also differ by 0x20 but are not ASCII letters.
    EXPECT_EQ(QxAsciiEqualNoCase(QxToUtf8(r.a.data(), r.a.size()), QxToUtf8(r.b.data(), r.b.size())), r.equal);
  }
}

TEST(Guids, ParseFormatAndCompare) {
  constexpr GUID g = QxGuid("{2B2F57C7-119F-49D5-B902-DCC680A0199B}");
  static_assert(g.Data1 == 0x2B2F57C7 && g.Data2 == 0x119F && g.Data3 == 0x49D5);
  // Data4 keeps the text's byte order: B9 opens the fourth group and 9B ends the last one.
  static_assert(g.Data4[0] == 0xB9 && g.Data4[7] == 0x9B);
  // 38 characters with braces and hyphens, plus the terminating zero.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  EXPECT_EQ(U8(text), "{2B2F57C7-119F-49D5-B902-DCC680A0199B}");
  // One element less leaves no room for the terminator, and the call reports that with 0, not with
  // a shortened text.
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);

  CLSID parsed{};
  EXPECT_HR(S_OK, CLSIDFromString(u"{2b2f57c7-119f-49d5-b902-dcc680a0199b}", &parsed));
  EXPECT_TRUE(parsed == g);
  // Each text breaks one rule: empty, no braces, a digit short, a wrong separator, a letter that
  // is no hex digit, and text after the closing brace.
  struct Bad {
    const char16_t* text;
  } bad[] = {{u""}, {u"2B2F57C7-119F-49D5-B902-DCC680A0199B"}, {u"{2B2F57C7-119F-49D5-B902-DCC680A0199}"},
             {u"{2B2F57C7+119F-49D5-B902-DCC680A0199B}"}, {u"{2B2F57C7-119F-49D5-B902-DCC680A0199G}"},
             {u"{2B2F57C7-119F-49D5-B902-DCC680A0199B}x"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(U8(b.text));
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromString(b.text, &parsed));
  }
  // A null pointer is a bad argument, told apart from text that is malformed.
  EXPECT_HR(E_INVALIDARG, CLSIDFromString(nullptr, &parsed));
  EXPECT_TRUE(g != GUID_NULL);
}

// Objects of CBoth now alive. The tests read it to see that the last release ran the destructor.
int g_alive = 0;

// Both bases derive from IUnknown separately, so one object holds two IUnknown subobjects at
// different addresses. That makes the identity check in QueryInterfaceTableAndIdentity meaningful.
class CBoth : public IFirst, public ISecond {
 public:
  CBoth() { ++g_alive; }
  virtual ~CBoth() { --g_alive; }
  // IDispatch is not a direct base, so its entry goes through ISecond, whose pointer serves as an
  // IDispatch pointer too.
  QX_BEGIN_INTERFACE_TABLE(CBoth)
  QX_INTERFACE(IFirst)
  QX_INTERFACE(ISecond)
  QX_INTERFACE_VIA(IDispatch, ISecond)
  QX_END_INTERFACE_TABLE()
  LONG First() override { return 1; }
  LONG Second(LONG x) override { return x * 2; }
  // The comma expression stores 0, for no type information, and then yields S_OK. A null pointer
  // is refused before the store.
  HRESULT GetTypeInfoCount(UINT* p) override { return p ? (*p = 0, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

TEST(ComObject, QueryInterfaceTableAndIdentity) {
  auto obj = QxMakeObject<CBoth>();
  ASSERT_TRUE(obj);
  EXPECT_EQ(g_alive, 1);
  QxComPtr<IUnknown> unk1, unk2;
  QxComPtr<ISecond> second;
  QxComPtr<IDispatch> disp;
  ASSERT_HR(S_OK, obj->QueryInterface(IID_IUnknown, unk1.PutVoid()));
  ASSERT_HR(S_OK, obj->QueryInterface(IID_ISecond, second.PutVoid()));
  ASSERT_HR(S_OK, second->QueryInterface(IID_IUnknown, unk2.PutVoid()));
  // The two pointers were asked for through different interfaces. COM callers compare IUnknown
  // pointers to tell whether two interfaces belong to one object, so the answer must not depend on
  // the route.
  EXPECT_EQ(unk1.Get(), unk2.Get()) << "every interface answers the same IUnknown";
  ASSERT_HR(S_OK, obj.As(&disp));
  EXPECT_EQ(static_cast<IDispatch*>(second.Get()), disp.Get());
  EXPECT_EQ(second->Second(21), 42);

  // Starts as a non-null value so that the null check below proves that the failed query cleared
  // it.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_HR(E_NOINTERFACE, obj->QueryInterface(IID_IClassFactory, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_HR(E_POINTER, obj->QueryInterface(IID_IUnknown, nullptr));

  // Each pointer holds a reference of its own, obj included, so all of them must let go before the
  // count of live objects can be 0.
  unk1.Reset();
  unk2.Reset();
  second.Reset();
  disp.Reset();
  obj.Reset();
  EXPECT_EQ(g_alive, 0) << "the last release deletes the object";
}

TEST(ComObject, SlotsAreInDeclarationOrder) {
  auto obj = QxMakeObject<CBoth>();
  // The conversion moves the pointer to the ISecond part of the object. The vtable read from the
  // start of that part is the one with Second in slot 7.
  ISecond* s = obj.Get();
  // Call through raw vtable slots: slot 1 AddRef, slot 2 Release, slot 7 Second.
  void** vtbl = *reinterpret_cast<void***>(s);
  using AddRefFn = ULONG (*)(ISecond*);
  using SecondFn = LONG (*)(ISecond*, LONG);
  // The object starts with the one reference that obj holds, so AddRef answers 2. The object is
  // passed explicitly as the first argument, where a member function expects this.
  EXPECT_EQ(reinterpret_cast<AddRefFn>(vtbl[1])(s), 2u);
  // Release has the same signature as AddRef, so the same function type serves. It also gives back
  // the extra reference, leaving obj's own.
  EXPECT_EQ(reinterpret_cast<AddRefFn>(vtbl[2])(s), 1u);
  EXPECT_EQ(reinterpret_cast<SecondFn>(vtbl[7])(s, 5), 10);
}

TEST(ComObject, SmartPointerAdoptAndShare) {
  // Declared outside the block so that it outlives every pointer to it and its count can be read
  // after they are gone.
  CountingDispatch fake;
  {
    auto shared = QxComPtr<IDispatch>::Share(&fake);
    EXPECT_EQ(fake.refs, 1);
    QxComPtr<IDispatch> copy = shared;
    EXPECT_EQ(fake.refs, 2);
    // A move hands over the reference and leaves copy empty, so the count stays at 2.
    QxComPtr<IDispatch> moved = std::move(copy);
    EXPECT_EQ(fake.refs, 2);
    IDispatch* out = nullptr;
    EXPECT_HR(S_OK, moved.CopyTo(&out));
    EXPECT_EQ(fake.refs, 3);
    // CopyTo added a reference for the raw pointer. Adopt takes that one over without adding
    // another; Share here would leave the count at 1 after the block.
    auto adopted = QxComPtr<IDispatch>::Adopt(out);
    EXPECT_EQ(fake.refs, 3);
  }
  // shared, moved and adopted each released one reference: 3 down to 0.
  EXPECT_EQ(fake.refs, 0);
}

TEST(ComObjectDeathTest, ReleaseBelowZeroAborts) {
  // The statement runs in a child process, so the abort does not end the test program. The text is
  // matched against what the child wrote to stderr.
  EXPECT_DEATH(
      {
        QxRefCount rc;
        rc.Release();
        rc.Release();
      },
      "Release below zero");
}

}  // namespace
