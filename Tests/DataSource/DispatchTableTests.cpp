// DispatchTableTests.cpp - the dispatch tables of the component's own interfaces
// and the table-driven Invoke behind them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QxDispatch.h"
#include "QxFailingNew.h"
#include "QxTestSupport.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"

namespace {

// ---- the tables ---------------------------------------------------------------

struct TableCase {
  const char* name;
  const QxDispTable& (*table)();
  // Written out by hand and not taken from the table, so an entry dropped or added by mistake
  // shows up.
  size_t count;
  std::vector<DISPID> dispids;  // in slot order; empty means slot - 6
};

// Built on first use and shared by the tests that walk all the tables. A new interface needs its
// row here to be covered by them.
const std::vector<TableCase>& AllTables() {
  static const std::vector<TableCase> tables = {
      {"IQxvDSRulesOMInit", &QxDispTableOf<IQxvDSRulesOMInit>, 24, {}},
      {"IQxvDSRulesOM", &QxDispTableOf<IQxvDSRulesOM>, 81, {}},
      {"IQxvDSRulesOMValidate", &QxDispTableOf<IQxvDSRulesOMValidate>, 4, {}},
      {"IQxvDSRulesOMEvents", &QxDispTableOf<IQxvDSRulesOMEvents>, 2, {}},
      {"IQxvRulesOMScenarios", &QxDispTableOf<IQxvRulesOMScenarios>, 14, {}},
      {"IQxvRulesOMYears", &QxDispTableOf<IQxvRulesOMYears>, 6, {}},
      {"IQxvRulesOMPeriods", &QxDispTableOf<IQxvRulesOMPeriods>, 8, {}},
      {"IQxvRulesOMViews", &QxDispTableOf<IQxvRulesOMViews>, 3, {}},
      {"IQxvRulesOMEntities", &QxDispTableOf<IQxvRulesOMEntities>, 24, {}},
      {"IQxvRulesOMValues", &QxDispTableOf<IQxvRulesOMValues>, 7, {}},
      {"IQxvRulesOMAccounts", &QxDispTableOf<IQxvRulesOMAccounts>, 28, {}},
      {"IQxvRulesOMICPs", &QxDispTableOf<IQxvRulesOMICPs>, 4, {}},
      {"IQxvRulesOMCustom", &QxDispTableOf<IQxvRulesOMCustom>, 17, {}},
      {"IQxvRulesOMApplication", &QxDispTableOf<IQxvRulesOMApplication>, 8, {}},
      {"IQxvRulesOMNodes", &QxDispTableOf<IQxvRulesOMNodes>, 16, {}},
      {"IQxvRulesOMCurrencies", &QxDispTableOf<IQxvRulesOMCurrencies>, 1, {}},
      {"IQxvRulesOMDataCache", &QxDispTableOf<IQxvRulesOMDataCache>, 11, {}},
      {"IQxvRulesDataUnit", &QxDispTableOf<IQxvRulesDataUnit>, 5, {1, 2, 3, 4, 5}},
      {"IQxvStatutoryDescendantInfo", &QxDispTableOf<IQxvStatutoryDescendantInfo>, 11,
       {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  return tables;
}

TEST(DispatchTables, MatchTheirInterfaces) {
  for (const TableCase& tc : AllTables()) {
    SCOPED_TRACE(tc.name);
    const QxDispTable& t = tc.table();
    EXPECT_STREQ(t.interfaceName, tc.name);
    // Fatal, because the loop below indexes the expected DISPIDs by the table's count and would
    // run past the vector if the table were longer.
    ASSERT_EQ(t.count, tc.count);
    std::vector<std::u16string> names;
    std::vector<DISPID> ids;
    for (size_t i = 0; i < t.count; ++i) {
      const QxDispEntry& e = t.entries[i];
      SCOPED_TRACE(U8(e.name));
      // Slots run from 7 without a gap, and each is the one the compiler gave the method.
      EXPECT_EQ(e.slot, static_cast<LONG>(7 + i));
      EXPECT_EQ(e.vtableSlot(), e.slot);
      // By default slot 7 has DISPID 1, slot 8 has 2, and so on. With a list, the position
      // decides: the fourth entry of IQxvStatutoryDescendantInfo has slot 10 but DISPID 5, since 4
      // is left out.
      EXPECT_EQ(e.DispId(), tc.dispids.empty() ? e.slot - 6 : tc.dispids[i]);
      // Names are looked up without regard to ASCII case, so two that differ in case alone could
      // not be told apart by a script.
      std::u16string upper = QxAsciiUpper(e.name);
      for (const std::u16string& n : names) EXPECT_NE(n, upper) << "name repeated ignoring case";
      for (DISPID id : ids) EXPECT_NE(id, e.DispId()) << "DISPID repeated";
      // Added after the comparisons, so that an entry is not compared with itself.
      names.push_back(upper);
      ids.push_back(e.DispId());
    }
  }
}

// Compares with case, unlike the lookup under test, so a table name with changed spelling isn't
// found. Answers null then, and the caller must check.
const QxDispEntry* FindEntry(const QxDispTable& t, const char16_t* name) {
  for (size_t i = 0; i < t.count; ++i)
    if (std::u16string(t.entries[i].name) == name) return &t.entries[i];
  return nullptr;
}

// The entries where an out-parameter is, or is not, the script's result.
TEST(DispatchTables, ScriptArgumentsOfOutParameterMethods) {
  struct Row {
    const QxDispTable& (*table)();
    const char16_t* name;
    // The number of arguments a script passes, where a parameter that serves as the result is not
    // counted. GetNumItems has a single LONG* and so 0, while Initialize has no result and counts
    // all 21.
    UINT scriptArgs;
    WORD kind;
  };
  const Row rows[] = {
      {&QxDispTableOf<IQxvDSRulesOMInit>, u"GetRulesFunction", 1, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOMInit>, u"ValidateVBScript", 10, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOMInit>, u"GetIDsFromPOVString2", 15, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOM>, u"Scenario", 0, DISPATCH_PROPERTYGET},
      {&QxDispTableOf<IQxvDSRulesOM>, u"MemberListEntityID", 0, DISPATCH_PROPERTYGET},
      {&QxDispTableOf<IQxvDSRulesOM>, u"GetCellNoData", 2, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOM>, u"GetLID", 3, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOM>, u"IsAlmostEqual", 2, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOMValidate>, u"EndRulesValidation", 1, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOMValidate>, u"IsValidating", 0, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvDSRulesOMEvents>, u"GetMemberListIDFromName", 3, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvRulesOMNodes>, u"List", 3, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvRulesOMDataCache>, u"BeginEnumerationOfOneSubCube", 1, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvRulesOMDataCache>, u"GetCacheItem", 16, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvRulesDataUnit>, u"Initialize", 21, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvRulesDataUnit>, u"GetNumItems", 0, DISPATCH_METHOD},
      {&QxDispTableOf<IQxvStatutoryDescendantInfo>, u"GetPCon", 7, DISPATCH_METHOD},
  };
  for (const Row& r : rows) {
    const QxDispTable& t = r.table();
    SCOPED_TRACE(std::string(t.interfaceName) + "::" + U8(r.name));
    const QxDispEntry* e = FindEntry(t, r.name);
    // Fatal, because the entry is read right below.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->argCount, r.scriptArgs);
    EXPECT_EQ(e->kind, r.kind);
  }
}

TEST(DispatchTables, GetIDsOfNamesIgnoresAsciiCaseOnly) {
  struct Row {
    const QxDispTable& (*table)();
    const char16_t* name;
    HRESULT hr;
    DISPID id;
  };
  // DISPIDs belong to their table: the same name, currency, is 62 in IQxvDSRulesOM and 1 in
  // IQxvRulesOMApplication. A prefix, a longer name and the accessor's C++ name must all fail.
  const Row rows[] = {
      {&QxDispTableOf<IQxvDSRulesOM>, u"GetUser", S_OK, 0x28},
      {&QxDispTableOf<IQxvDSRulesOM>, u"gettask", S_OK, 0x29},
      {&QxDispTableOf<IQxvDSRulesOM>, u"LOGINFO", S_OK, 0x49},
      {&QxDispTableOf<IQxvDSRulesOM>, u"currency", S_OK, 62},
      {&QxDispTableOf<IQxvDSRulesOMInit>, u"subConsolidatePostProcessing", S_OK, 7},
      {&QxDispTableOf<IQxvRulesOMApplication>, u"Currency", S_OK, 1},
      {&QxDispTableOf<IQxvRulesDataUnit>, u"GETITEMIDS2", S_OK, 5},
      {&QxDispTableOf<IQxvStatutoryDescendantInfo>, u"getpconprior", S_OK, 5},
      {&QxDispTableOf<IQxvStatutoryDescendantInfo>, u"GetMethodPrior", S_OK, 12},
      {&QxDispTableOf<IQxvDSRulesOM>, u"GetCel", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {&QxDispTableOf<IQxvDSRulesOM>, u"GetCellX", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {&QxDispTableOf<IQxvDSRulesOM>, u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {&QxDispTableOf<IQxvDSRulesOM>, u"get_Scenario", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      // U+0130 (capital dotted I) is no ASCII case of 'i'.
      {&QxDispTableOf<IQxvRulesOMYears>, u"\u0130D", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.name));
    OLECHAR* names[] = {const_cast<OLECHAR*>(r.name)};
    // A value no row expects, so that a failed lookup is seen to write DISPID_UNKNOWN and not
    // merely to leave the variable alone.
    DISPID id = 12345;
    EXPECT_HR(r.hr, QxDispGetIDsOfNames(r.table(), names, 1, &id));
    EXPECT_EQ(id, r.id);
  }
  // Parameter names are not served: the member is found, the parameter is not.
  OLECHAR* names[] = {const_cast<OLECHAR*>(u"getcell"), const_cast<OLECHAR*>(u"bstrPOV")};
  // The call fails as a whole, yet the id of the member that was found is still filled in. The
  // zeros make both writes visible.
  DISPID ids[2] = {0, 0};
  EXPECT_HR(DISP_E_UNKNOWNNAME, QxDispGetIDsOfNames(QxDispTableOf<IQxvDSRulesOM>(), names, 2, ids));
  EXPECT_EQ(ids[0], 18);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

// The type information describes each table as it stands: what a script
// engine or the host's checks read of the members a script may call.
TEST(DispatchTables, TypeInformationDescribesEachEntry) {
  const struct {
    std::string table, member;
    VARTYPE vt;
  } kResultTypes[] = {
      {"IQxvDSRulesOM", "Exp", VT_VOID},           {"IQxvDSRulesOM", "GetCellNoData", VT_R8},
      {"IQxvDSRulesOM", "Entity", VT_DISPATCH},    {"IQxvRulesOMEntities", "Member", VT_BSTR},
      {"IQxvRulesOMEntities", "NumBase", VT_I4},   {"IQxvRulesOMEntities", "List", VT_VARIANT},
      {"IQxvRulesOMAccounts", "IsBase", VT_BOOL},  {"IQxvRulesOMAccounts", "AccountTypeID", VT_I2},
  };
  // Counts the rows of kResultTypes that met their entry. Without it a misspelt member name would
  // match nothing and its check would be skipped in silence.
  size_t resultTypesSeen = 0;
  for (const TableCase& tc : AllTables()) {
    SCOPED_TRACE(tc.name);
    const QxDispTable& t = tc.table();
    ITypeInfo* info = nullptr;
    ASSERT_HR(S_OK, QxDispGetTypeInfo(t, 0, &info));
    TYPEATTR* attr = nullptr;
    ASSERT_HR(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // The type information must carry the IID of the interface itself, as that is how a reader
    // tells which interface is described.
    EXPECT_TRUE(IsEqualIID(attr->guid, *t.iid));
    EXPECT_EQ(attr->cFuncs, t.count);
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < t.count; ++i) {
      const QxDispEntry& e = t.entries[i];
      SCOPED_TRACE(U8(e.name));
      FUNCDESC* f = nullptr;
      ASSERT_HR(S_OK, info->GetFuncDesc(i, &f));
      EXPECT_EQ(f->memid, e.DispId());
      EXPECT_EQ(static_cast<WORD>(f->invkind), e.kind);
      // The result is described by the function's return type and not as a parameter, so the count
      // agrees with what a script passes.
      EXPECT_EQ(f->cParams, static_cast<SHORT>(e.argCount));
      // A member answers a value exactly where its last parameter is its result, of that parameter's type.
      const VARTYPE vt = f->elemdescFunc.tdesc.vt;
      // Both directions are checked: a result must have a real type, and a member without one must
      // be VT_VOID, or an engine would expect a value that never comes.
      if (e.retval) {
        EXPECT_TRUE(vt != VT_VOID && vt != VT_EMPTY) << vt;
      } else {
        EXPECT_EQ(vt, VT_VOID);
      }
      for (const auto& [table, member, type] : kResultTypes)
        if (tc.name == table && U8(e.name) == member) {
          EXPECT_EQ(vt, type);
          ++resultTypesSeen;
        }
      BSTR name = nullptr;
      UINT names = 0;
      // There is room for one name, which is the member's own; parameter names are not asked for
      // here.
      EXPECT_HR(S_OK, info->GetNames(f->memid, &name, 1, &names));
      EXPECT_EQ(names, 1u);
      EXPECT_EQ(U8Bstr(name), U8(e.name));
      SysFreeString(name);
      info->ReleaseFuncDesc(f);
    }
    // Starts as some pointer that is not null, so the null afterwards shows that the failing call
    // cleared it. Indexes run from 0, which makes the count itself the first one out of range.
    FUNCDESC* past = reinterpret_cast<FUNCDESC*>(&info);
    EXPECT_HR(TYPE_E_ELEMENTNOTFOUND, info->GetFuncDesc(static_cast<UINT>(t.count), &past));
    EXPECT_EQ(past, nullptr);
    BSTR name = nullptr;
    // DISPID_UNKNOWN is -1, the member id that asks for the documentation of the interface as a
    // whole, so the name is the interface's.
    EXPECT_HR(S_OK, info->GetDocumentation(DISPID_UNKNOWN, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(U8Bstr(name), tc.name);
    SysFreeString(name);
    // Zero means that the reference from QxDispGetTypeInfo was the last one, and that none of the
    // calls above left another behind.
    EXPECT_EQ(info->Release(), 0u);
  }
  EXPECT_EQ(resultTypesSeen, std::size(kResultTypes));
  // Its own address serves as a start value that is not null. Index 0 is the one type information
  // a table has, so 1 is refused.
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(&none);
  EXPECT_HR(DISP_E_BADINDEX, QxDispGetTypeInfo(QxDispTableOf<IQxvDSRulesOM>(), 1, &none));
  EXPECT_EQ(none, nullptr);
}

// ---- Invoke -------------------------------------------------------------------

VARIANT Var(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT I4(LONG x) {
  VARIANT v = Var(VT_I4);
  v.lVal = x;
  return v;
}
VARIANT I2(SHORT x) {
  VARIANT v = Var(VT_I2);
  v.iVal = x;
  return v;
}
VARIANT R8(double x) {
  VARIANT v = Var(VT_R8);
  v.dblVal = x;
  return v;
}
// Allocates the text, so whoever ends up with the VARIANT must clear it. Args does so for what is
// streamed into it.
VARIANT Str(const char16_t* s) {
  VARIANT v = Var(VT_BSTR);
  v.bstrVal = SysAllocString(s);
  return v;
}
// Clearing a by-reference VARIANT does not free what it points to, so variables passed this way
// stay the test's to read and clear after Args is gone.
VARIANT Ref(VARTYPE vt, void* p) {
  VARIANT v = Var(static_cast<VARTYPE>(VT_BYREF | vt));
  v.byref = p;
  return v;
}
VARIANT Obj(VARTYPE vt, IUnknown* p) {  // the caller's reference, not the VARIANT's
  VARIANT v = Var(vt);
  v.punkVal = p;
  return v;
}

// Script arguments, kept in the reverse order Invoke receives them. Owns
// the values it was given, except interfaces passed with Obj.
class Args {
 public:
  Args() = default;
  // A copy would hold the same BSTR pointers, and the two destructors would free them twice.
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  ~Args() {
    // Obj takes no reference, so clearing an interface VARIANT here would release one that belongs
    // to the test.
    for (VARIANT& v : m_rev)
      if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) VariantClear(&v);
  }
  Args& operator<<(VARIANT v) {
    // Invoke expects the last argument first. Streaming 1, 2, 3 leaves 3, 2, 1, and an argument's
    // index, as argErr reports it, therefore counts from the end.
    m_rev.insert(m_rev.begin(), v);
    return *this;
  }
  // Points into the vector, so the result is good until the next argument is streamed in or the
  // Args object ends.
  DISPPARAMS Params() { return {m_rev.data(), nullptr, static_cast<UINT>(m_rev.size()), 0}; }

 private:
  std::vector<VARIANT> m_rev;
};

HRESULT Call(IDispatch* d, DISPID id, Args& args, VARIANT* result = nullptr, EXCEPINFO* ei = nullptr,
             UINT* argErr = nullptr, WORD flags = DISPATCH_METHOD) {
  DISPPARAMS p = args.Params();
  return d->Invoke(id, GUID_NULL, 0, flags, &p, result, ei, argErr);
}

// A data unit whose methods record what they were given.
class TestDataUnit : public QxDispatchImpl<IQxvRulesDataUnit> {
 public:
  QX_BEGIN_INTERFACE_TABLE(TestDataUnit)
  QX_INTERFACE(IQxvRulesDataUnit)
  QX_INTERFACE(IDispatch)
  QX_END_INTERFACE_TABLE()

  HRESULT Initialize(BSTR bstrText, IUnknown* pRulesOM, IUnknown* pMetadata, IUnknown* pData, LONG lScenario,
                     LONG lYear, LONG lEntity, LONG lParent, LONG lValue, LONG lPeriod, LONG lView, LONG lAccount,
                     LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dTimestamp,
                     IUnknown* pCurrencyCube, IUnknown* pNodeCube, IUnknown* pErrorHandler) override {
    // A null BSTR is a valid empty string and is recorded as one.
    text = std::u16string(bstrText ? bstrText : u"");
    // Kept in the order of the declaration, so that one comparison of the whole vector finds two
    // arguments that changed places.
    longs = {lScenario, lYear, lEntity, lParent, lValue, lPeriod, lView,
             lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4};
    timestamp = dTimestamp;
    // Bare pointers without references, meant for comparing addresses after the call and not for
    // calling through.
    units = {pRulesOM, pMetadata, pData, pCurrencyCube, pNodeCube, pErrorHandler};
    ++calls;
    return S_OK;
  }
  HRESULT GetNumItems(LONG* plNumItems) override {
    ++calls;
    *plNumItems = 42;
    // The output has already been written when a failure is returned here. That lets a test see
    // whether Invoke throws the value away.
    return numItemsHr;
  }
  HRESULT GetItemIDs(LONG lItem, LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3,
                     LONG* plCustom4, DOUBLE* pdData) override {
    ++calls;
    LONG* outs[] = {plAccount, plICP, plCustom1, plCustom2, plCustom3, plCustom4};
    // Gives each output its own number, so a mix-up shows: item 4 writes 40, 41, 42, 43, 44 and
    // 45, and 4.5 as the data.
    for (int k = 0; k < 6; ++k) *outs[k] = lItem * 10 + k;
    *pdData = lItem + 0.5;
    return S_OK;
  }
  HRESULT GetItem(LONG lItem, VARIANT* pvarbstrAccount, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                  VARIANT* pvardData) override {
    ++calls;
    // The VARIANT is the caller's own and may hold a text, which would leak if it were overwritten
    // without being cleared.
    VariantClear(pvarbstrAccount);
    pvarbstrAccount->vt = VT_BSTR;
    pvarbstrAccount->bstrVal = SysAllocString(u"Sales");
    VariantClear(pvardData);
    pvardData->vt = VT_R8;
    pvardData->dblVal = lItem * 2.0;
    return S_OK;
  }
  HRESULT GetItemIDs2(LONG lItem, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    ++calls;
    // A negative item is the tests' way to make a method fail with a code of its own.
    return lItem < 0 ? static_cast<HRESULT>(0x80042800) : S_OK;
  }

  std::u16string text;
  std::vector<LONG> longs;
  double timestamp = 0;
  std::vector<IUnknown*> units;
  int calls = 0;
  HRESULT numItemsHr = S_OK;
};

class DispatchInvokeTest : public ::testing::Test {
 protected:
  QxComPtr<QxComObject<TestDataUnit>> m_unit = QxMakeObject<TestDataUnit>();
  IDispatch* Disp() { return m_unit.Get(); }
};

TEST_F(DispatchInvokeTest, ArgumentsArriveInParameterOrderCoerced) {
  CountingDispatch rulesOM, data;
  VARIANT scriptVar = I4(9);  // a script variable passed by reference for an in-parameter
  Args a;
  // One argument for each of the 21 parameters, many in another type than the parameter's: a
  // number for the text, a short and a text for longs, a long for the timestamp, and empty values
  // where interfaces are expected.
  a << I4(123) << Obj(VT_DISPATCH, &rulesOM) << Var(VT_EMPTY) << Obj(VT_UNKNOWN, &data)  //
    << I2(3) << Str(u"7") << I4(10) << I4(11) << Ref(VT_VARIANT, &scriptVar)            //
    << I4(13) << I4(14) << I4(15) << I4(16) << I4(17) << I4(18) << I4(19) << I4(20)       //
    << I4(2) << Var(VT_EMPTY) << Var(VT_EMPTY) << Var(VT_EMPTY);
  ASSERT_HR(S_OK, Call(Disp(), 1, a));
  EXPECT_EQ(U8(m_unit->text), "123");
  // The 3 came as a short, the 7 as a text and the 9 through a reference to a script variable. All
  // have become longs in their declared places.
  EXPECT_EQ(m_unit->longs, (std::vector<LONG>{3, 7, 10, 11, 9, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(m_unit->timestamp, 2.0);
  // An empty argument reaches an interface parameter as null, and the two objects arrive as the
  // same pointers the caller passed.
  EXPECT_EQ(m_unit->units, (std::vector<IUnknown*>{&rulesOM, nullptr, &data, nullptr, nullptr, nullptr}));
  EXPECT_EQ(rulesOM.refs, 0);  // every reference the call took was given back
  EXPECT_EQ(data.refs, 0);
}

TEST_F(DispatchInvokeTest, ByReferenceOutputsAreWrittenBack) {
  LONG account = -1;
  double amount = 0;
  VARIANT icp = Var(VT_EMPTY), custom1 = I2(5);
  Args a;
  // The zeros stand where outputs are expected. A script may pass a plain value there; the call
  // succeeds and what the method wrote is dropped.
  a << I4(4) << Ref(VT_I4, &account) << Ref(VT_VARIANT, &icp) << Ref(VT_VARIANT, &custom1) << I4(0) << I4(0)
    << I4(0) << Ref(VT_R8, &amount);
  ASSERT_HR(S_OK, Call(Disp(), 3, a));
  EXPECT_EQ(account, 40);
  // The written value brings its own type, so an empty variable and one that held a short both end
  // up as VT_I4.
  EXPECT_EQ(icp.vt, VT_I4);
  EXPECT_EQ(icp.lVal, 41);
  EXPECT_EQ(custom1.vt, VT_I4);
  EXPECT_EQ(custom1.lVal, 42);
  EXPECT_EQ(amount, 4.5);

  // VARIANT* parameters reach the caller's VARIANT itself.
  VARIANT label = Str(u"old"), data = Var(VT_EMPTY);
  Args b;
  // The item arrives as the text 3 and is converted to a long, from which the method makes 3 * 2.0
  // = 6.0.
  b << Str(u"3") << Ref(VT_VARIANT, &label) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << Ref(VT_VARIANT, &data);
  ASSERT_HR(S_OK, Call(Disp(), 4, b));
  ASSERT_EQ(label.vt, VT_BSTR);
  EXPECT_EQ(U8Bstr(label.bstrVal), "Sales");
  EXPECT_EQ(data.vt, VT_R8);
  EXPECT_EQ(data.dblVal, 6.0);
  // The new text belongs to the test. Args saw just a reference to this VARIANT and does not free
  // it.
  VariantClear(&label);
}

TEST_F(DispatchInvokeTest, RetvalIsTheResult) {
  Args none;
  VARIANT result;
  VariantInit(&result);
  // The method's LONG* is not among the arguments, which are empty; Invoke supplies it and turns
  // what was written into the result.
  ASSERT_HR(S_OK, Call(Disp(), 2, none, &result));
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 42);
  EXPECT_HR(S_OK, Call(Disp(), 2, none));  // no place for a result: nothing leaks
}

TEST_F(DispatchInvokeTest, AnArgumentThatCannotBeCopiedIsOutOfMemory) {
  struct Row {
    const char* name;
    DISPID id;
    void (*build)(Args&);
    // Counted from the last argument: the first of 21 is 20, and the second of 8 is 6.
    UINT argErr;
  } rows[] = {
      {"a number converted for a text parameter", 1,
       [](Args& a) {
         a << I4(123) << Var(VT_EMPTY) << Var(VT_EMPTY) << Var(VT_EMPTY);
         for (int i = 0; i < 13; ++i) a << I4(i);
         a << R8(0) << Var(VT_EMPTY) << Var(VT_EMPTY) << Var(VT_EMPTY);
       },
       20},
      {"a text passed by value for an output", 4,
       [](Args& a) {
         a << I4(0) << Str(u"old");
         for (int i = 0; i < 6; ++i) a << Var(VT_EMPTY);
       },
       6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Args a;
    r.build(a);
    UINT argErr = 99;
    // Set after the arguments are built, since building a text allocates too and could use up the
    // fault before Invoke is reached.
    QxTestInjectFault(QxFault::Allocation, 0);
    const HRESULT hr = Call(Disp(), r.id, a, nullptr, nullptr, &argErr);
    QxTestClearFaults();
    EXPECT_HR(E_OUTOFMEMORY, hr) << "not the script's mistake of type";
    EXPECT_EQ(argErr, r.argErr);
    EXPECT_EQ(m_unit->calls, 0);
    // Uses the same arguments again, which shows that the failed call left them whole.
    EXPECT_HR(S_OK, Call(Disp(), r.id, a)) << "the same call with memory to spare";
    // The repeated call reached the method and was counted, so the count goes back to zero for the
    // next row's check.
    m_unit->calls = 0;
  }
}

TEST_F(DispatchInvokeTest, RefusedCalls) {
  struct Row {
    const char* name;
    DISPID id;
    WORD flags;
    void (*build)(Args&);
    HRESULT hr;
    UINT argErr;  // checked for the coercion failures only
  };
  // Static, because the lambdas below are stored as plain function pointers and so can't capture a
  // local variable.
  static LONG s_long;
  static SHORT s_short;
  const Row rows[] = {
      {"too few arguments", 5, DISPATCH_METHOD, [](Args& a) { a << I4(1) << I4(2); }, DISP_E_BADPARAMCOUNT, 0},
      {"retval passed as argument", 2, DISPATCH_METHOD, [](Args& a) { a << Ref(VT_I4, &s_long); },
       DISP_E_BADPARAMCOUNT, 0},
      {"unused DISPID", 6, DISPATCH_METHOD, [](Args&) {}, DISP_E_MEMBERNOTFOUND, 0},
      {"DISPID_VALUE", 0, DISPATCH_METHOD, [](Args&) {}, DISP_E_MEMBERNOTFOUND, 0},
      {"property put of a method", 2, DISPATCH_PROPERTYPUT, [](Args&) {}, DISP_E_MEMBERNOTFOUND, 0},
      {"text that is no number", 5, DISPATCH_METHOD,
       [](Args& a) { a << Str(u"abc") << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0); },
       DISP_E_TYPEMISMATCH, 7},
      {"number too large", 5, DISPATCH_METHOD,
       [](Args& a) { a << R8(1e12) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0); },
       DISP_E_OVERFLOW, 7},
      {"reference of another type", 3, DISPATCH_METHOD,
       [](Args& a) {
         a << I4(1) << Ref(VT_I2, &s_short) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << R8(0);
       },
       DISP_E_TYPEMISMATCH, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Args a;
    r.build(a);
    UINT argErr = 99;
    EXPECT_HR(r.hr, Call(Disp(), r.id, a, nullptr, nullptr, &argErr, r.flags));
    // The argument index has a meaning where one argument could not be converted. The other
    // refusals concern the call as a whole. The first of 8 arguments is 7, the second 6.
    if (r.hr == DISP_E_TYPEMISMATCH || r.hr == DISP_E_OVERFLOW) {
      EXPECT_EQ(argErr, r.argErr);
    }
  }
  EXPECT_EQ(m_unit->calls, 0) << "no refused call may reach a method";

  // Named arguments are not served.
  Args a;
  DISPID named = 1;
  DISPPARAMS p = a.Params();
  // There are no values to go with the name; the count of named arguments alone has to be enough
  // for the refusal.
  p.rgdispidNamedArgs = &named;
  p.cNamedArgs = 1;
  EXPECT_HR(DISP_E_NONAMEDARGS, Disp()->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr));
  // DISPID 4 of the statutory descendant information is a gap, not slot 10.
  Args none;
  DISPPARAMS q = none.Params();
  // The object is null, so the call also relies on the DISPID being looked up and refused before
  // the object is used.
  EXPECT_HR(DISP_E_MEMBERNOTFOUND, QxDispInvoke(QxDispTableOf<IQxvStatutoryDescendantInfo>(), nullptr, 4,
                                                DISPATCH_METHOD, &q, nullptr, nullptr, nullptr));
}

TEST_F(DispatchInvokeTest, FailingMethodIsAnExceptionWithItsCode) {
  Args a;
  // The item -1 makes the method fail. Invoke answers DISP_E_EXCEPTION and puts the method's own
  // code in scode, where a script engine finds it.
  a << I4(-1) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0);
  EXCEPINFO ei{};
  EXPECT_HR(DISP_E_EXCEPTION, Call(Disp(), 5, a, nullptr, &ei));
  EXPECT_HR(static_cast<HRESULT>(0x80042800), ei.scode);
  EXPECT_EQ(U8Bstr(ei.bstrSource), "QxvDSRulesOM");
  // The strings in EXCEPINFO are handed to the caller, who has to free them.
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrDescription);
  EXPECT_HR(DISP_E_EXCEPTION, Call(Disp(), 5, a));  // without EXCEPINFO too

  // A failed method hands out no result.
  m_unit->numItemsHr = E_FAIL;
  Args none;
  // Starts with a value, so that VT_EMPTY afterwards shows that it was cleared. The method did
  // write 42 before it failed, and that must not come through.
  VARIANT result = I4(7);
  EXCEPINFO ei2{};
  EXPECT_HR(DISP_E_EXCEPTION, Call(Disp(), 2, none, &result, &ei2));
  EXPECT_HR(E_FAIL, ei2.scode);
  EXPECT_EQ(result.vt, VT_EMPTY);
  SysFreeString(ei2.bstrSource);
  SysFreeString(ei2.bstrDescription);
}

// A method's failure reaches the script as its exception also while memory
// runs short, and so does a name the type information is asked for: the
// layer makes their texts without operator new, so that no exception leaves
// the interface.
TEST_F(DispatchInvokeTest, AFailureAndANameNeedNoOperatorNew) {
  ITypeInfo* info = nullptr;
  // Fetched before any failure is armed, so that the loop measures the name lookups and not the
  // making of the type information.
  ASSERT_HR(S_OK, Disp()->GetTypeInfo(0, 0, &info));
  Args failing;
  failing << I4(-1) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0) << I4(0);
  EXCEPINFO ei{};
  BSTR itfName = nullptr, memberName = nullptr;
  // Each starts with the opposite of what is expected, so a call that never ran can't pass.
  HRESULT hr[3] = {S_OK, E_FAIL, E_FAIL};
  uint64_t news[3] = {};
  // The function objects are made here, ahead of the loop, so that an allocation of their own
  // can't be counted against the interface.
  const std::function<void()> calls[3] = {
      [&] { hr[0] = Call(Disp(), 5, failing, nullptr, &ei); },
      [&] { hr[1] = info->GetDocumentation(DISPID_UNKNOWN, &itfName, nullptr, nullptr, nullptr); },
      [&] { hr[2] = info->GetDocumentation(3, &memberName, nullptr, nullptr, nullptr); },
  };
  for (int i = 0; i < 3; ++i) {
    QxTestCountNews(true);
    // Zero makes the very first operator new fail, so a single use within the call is enough to be
    // noticed.
    QxTestFailNewAfter(0);
    try {
      calls[i]();
    } catch (...) {
      ADD_FAILURE() << "an exception left the interface in call " << i;
    }
    // Read right after the call and before the clearing, so that the number covers this one call.
    news[i] = QxTestNewCalls();
    QxTestClearNewFaults();
  }
  // The checks wait until the failing is switched off, because comparing and printing strings may
  // use operator new themselves.
  EXPECT_HR(DISP_E_EXCEPTION, hr[0]);
  EXPECT_HR(static_cast<HRESULT>(0x80042800), ei.scode);
  EXPECT_EQ(U8Bstr(ei.bstrDescription), QxHResultMeaning(ei.scode));
  EXPECT_HR(S_OK, hr[1]);
  EXPECT_EQ(U8Bstr(itfName), "IQxvRulesDataUnit");
  EXPECT_HR(S_OK, hr[2]);
  EXPECT_EQ(U8Bstr(memberName), "GetItemIDs");
  EXPECT_EQ(news[0] + news[1] + news[2], 0u) << news[0] << ", " << news[1] << ", " << news[2];
  // SysFreeString accepts null, so the loop also holds when one of the calls gave no text.
  for (BSTR b : {ei.bstrSource, ei.bstrDescription, itfName, memberName}) SysFreeString(b);
  info->Release();
}

// A short result travels as VT_I2, not as the VT_BOOL of its C++ type.
class TestCurrencies : public QxDispatchImpl<IQxvRulesOMCurrencies> {
 public:
  QX_BEGIN_INTERFACE_TABLE(TestCurrencies)
  QX_INTERFACE(IQxvRulesOMCurrencies)
  QX_END_INTERFACE_TABLE()
  HRESULT Scale(BSTR bstrMember, SHORT* psScale) override {
    *psScale = static_cast<SHORT>(SysStringLen(bstrMember));
    return S_OK;
  }
};

TEST(DispatchInvoke, ShortResultIsI2) {
  auto cur = QxMakeObject<TestCurrencies>();
  Args a;
  a << Str(u"EUR");
  VARIANT result;
  VariantInit(&result);
  ASSERT_HR(S_OK, Call(cur.Get(), 1, a, &result));
  EXPECT_EQ(result.vt, VT_I2);
  // Scale answers the length of the member name it was given, and EUR has three characters.
  EXPECT_EQ(result.iVal, 3);
}

}  // namespace

// A VARIANT parameter gets the argument exactly as the caller passed it.
struct IDispatchProbe : IDispatch {
  // IDispatch takes slots 0 to 6, which makes this the first free one; slot - 6 then gives DISPID
  // 1, the id the test below calls.
  virtual HRESULT TakeVariant(VARIANT varValue, LONG* plVt) = 0;  // slot 7
};
QX_DECLARE_IID(IDispatchProbe, "0E0B8C1A-3E55-4F7B-9A51-2C1D3B6A7F10")
QX_DEFINE_DISP_TABLE(IDispatchProbe, QX_DISP_METHOD_RETVAL(IDispatchProbe, TakeVariant, 7))

namespace {

class TestProbe : public QxDispatchImpl<IDispatchProbe> {
 public:
  QX_BEGIN_INTERFACE_TABLE(TestProbe)
  QX_INTERFACE(IDispatchProbe)
  QX_END_INTERFACE_TABLE()
  HRESULT TakeVariant(VARIANT varValue, LONG* plVt) override {
    // The pointers in a VARIANT share their storage, so byref shows the payload whether the
    // argument is a reference or a BSTR.
    seen = varValue.byref;
    *plVt = varValue.vt;
    return S_OK;
  }
  void* seen = nullptr;
};

TEST(DispatchInvoke, VariantParameterIsPassedAsReceived) {
  auto probe = QxMakeObject<TestProbe>();
  // A script's array variable: a reference to a VARIANT holding a reference to an array.
  SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // A by-reference array is held as the address of the SAFEARRAY pointer. With the reference in
  // the first row there are two levels, and an Invoke that resolved either would change the type
  // or the payload seen.
  VARIANT arrayRef = Ref(static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT), &names);
  VARIANT text = Str(u"East");
  struct Row {
    const char* name;
    VARIANT arg;
    VARTYPE vt;
    void* payload;
  } rows[] = {
      {"array variable", Ref(VT_VARIANT, &arrayRef), static_cast<VARTYPE>(VT_BYREF | VT_VARIANT), &arrayRef},
      {"text by value", text, VT_BSTR, text.bstrVal},
      {"empty", Var(VT_EMPTY), VT_EMPTY, nullptr},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Built by hand and not with Args, which would free the text at the end of the row although
    // the test still reads it after the loop.
    DISPPARAMS p = {&r.arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_HR(S_OK, probe->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr));
    EXPECT_EQ(result.lVal, r.vt);
    EXPECT_EQ(probe->seen, r.payload);
  }
  EXPECT_EQ(U8Bstr(text.bstrVal), "East");  // still the caller's
  VariantClear(&text);
  // The array was passed by reference all the way, so it is still the test's to destroy; arrayRef
  // itself holds nothing to clear.
  SafeArrayDestroy(names);
}

}  // namespace
