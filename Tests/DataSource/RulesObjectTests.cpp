// The rules object's guards, Initialize, reset and references.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "QxThreadTestSupport.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using RulesPtr = QxComPtr<CQxvObject<CQxvDSRulesOM>>;

// Gives each test its own in-memory server and a rules object that has not been initialised. Tests
// call Initialize themselves, because many of them look at the state before it or at its failures.
class RulesObjectTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    ASSERT_TRUE(m_rules);
  }
  void TearDown() override {
    // The rules object holds components of the server, so it is released first.
    m_rules.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // Returns the code instead of asserting it, since failing calls are tested too. The server is a
  // parameter so that one rules object can be initialised against a second one.
  HRESULT Initialize(CQxvDSRulesOM* rules, QxMemServer& s) {
    TestBstr app(u"SAMPLEAPP");
    return rules->Initialize(app.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(), s.SystemInfo(),
                             s.SQL(), s.OrgByPeriod(), s.Security());
  }
  HRESULT Initialize() { return Initialize(m_rules.Get(), *m_server); }

  std::unique_ptr<QxMemServer> m_server;
  RulesPtr m_rules;
};

// Invokes every entry of a table with empty arguments, as a script would.
std::vector<std::pair<std::string, HRESULT>> InvokeAll(const QxDispTable& table, IDispatch* disp) {
  std::vector<std::pair<std::string, HRESULT>> results;
  for (size_t i = 0; i < table.count; ++i) {
    const QxDispEntry& e = table.entries[i];
    // The arguments stay VT_EMPTY; only their count has to match the table entry.
    std::vector<VARIANT> args(e.argCount);
    for (VARIANT& v : args) VariantInit(&v);
    // By the IDispatch convention, the new value of a property put travels as an argument named
    // DISPID_PROPERTYPUT. The other kinds of call pass no named arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {args.data(), e.kind == DISPATCH_PROPERTYPUT ? &put : nullptr, e.argCount,
                         e.kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argErr = 0;
    HRESULT hr = disp->Invoke(e.DispId(), IID_NULL, 0, e.kind, &params, &result, &info, &argErr);
    // A failing method shows up as DISP_E_EXCEPTION with its own code in scode, so that code is
    // what gets recorded.
    results.push_back({U8(e.name), hr == DISP_E_EXCEPTION ? info.scode : hr});
    // The strings in EXCEPINFO belong to the caller, and SysFreeString accepts null for the calls
    // that did not fail.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    VariantClear(&result);
    for (VARIANT& v : args) VariantClear(&v);
  }
  return results;
}

TEST_F(RulesObjectTest, EveryMethodRefusesWorkBeforeInitialize) {
  // One entry for each of the three dispatch interfaces of the object. The casts choose which
  // interface's IDispatch is called, and it has to match the table beside it.
  struct Surface {
    const QxDispTable& table;
    IDispatch* disp;
  } surfaces[] = {
      {QxDispTableOf<IQxvDSRulesOMInit>(), static_cast<IQxvDSRulesOMInit*>(m_rules.Get())},
      {QxDispTableOf<IQxvDSRulesOM>(), static_cast<IQxvDSRulesOM*>(m_rules.Get())},
      {QxDispTableOf<IQxvDSRulesOMValidate>(), static_cast<IQxvDSRulesOMValidate*>(m_rules.Get())},
  };
  size_t calls = 0;
  for (const Surface& s : surfaces) {
    for (const auto& [name, hr] : InvokeAll(s.table, s.disp)) {
      ++calls;
      // Initialize is the one method allowed to run at this point. It gets past the initialised
      // test and then refuses its empty arguments.
      const HRESULT expected = name == "Initialize" ? E_INVALIDARG : E_UNEXPECTED;
      EXPECT_HR(expected, hr) << name;
    }
  }
  // The total of 109 makes the test fail when a table gains or loses an entry, and also shows that
  // the loops really ran.
  EXPECT_EQ(calls, 24u + 81u + 4u);
  EXPECT_TRUE(Reports().empty()) << "refusals are not reported";
}

// A call of one method with a null out-pointer or a valid one.
struct GuardRow {
  const char* name;
  // With nullOut true the lambda passes a null out-pointer; otherwise it passes the address of a
  // local.
  std::function<HRESULT(CQxvDSRulesOM&, bool nullOut)> call;
  HRESULT nullBefore, validBefore, nullAfter;  // before and after Initialize
};

// A script's view of QX, and of an object QX answers, describes the members
// of their script interfaces: what the host's checks of a rule file read.
TEST_F(RulesObjectTest, ItsDispatchHandsOutTheTypeInformationOfItsScriptInterface) {
  ASSERT_HR(S_OK, Initialize());
  QxComPtr<IDispatch> qx;
  ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, qx.PutVoid()));
  UINT count = 0;
  EXPECT_HR(S_OK, qx->GetTypeInfoCount(&count));
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_HR(S_OK, qx->GetTypeInfo(0, 0, &info));
  TYPEATTR* attr = nullptr;
  ASSERT_HR(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualIID(attr->guid, IID_IQxvDSRulesOM));
  // The type information must describe as many functions as the dispatch table holds, so the two
  // cannot drift apart in number.
  EXPECT_EQ(attr->cFuncs, QxDispTableOf<IQxvDSRulesOM>().count);
  // The attributes must be handed back to the ITypeInfo that allocated them, so this comes before
  // its Release.
  info->ReleaseTypeAttr(attr);
  info->Release();

  IDispatch* entities = nullptr;
  ASSERT_HR(S_OK, m_rules->get_Entity(&entities));
  // Reuses info and attr, whose earlier contents have been released above.
  ASSERT_HR(S_OK, entities->GetTypeInfo(0, 0, &info));
  ASSERT_HR(S_OK, info->GetTypeAttr(&attr));
  EXPECT_TRUE(IsEqualIID(attr->guid, IID_IQxvRulesOMEntities));
  info->ReleaseTypeAttr(attr);
  info->Release();
  entities->Release();
}

// Finds out which guard runs first by giving a method two reasons to refuse: a null pointer and no
// Initialize. get_Scenario answers E_INVALIDARG then, so it tests the pointer first. GetCell
// answers E_UNEXPECTED, so it tests for Initialize first, and its code for the pointer, E_POINTER,
// appears only once the object is initialised.
TEST_F(RulesObjectTest, GuardOrders) {
  // The lambdas capture this pointer, not a copy of the text, so it is freed only after the last
  // row has been called.
  BSTR pov = SysAllocString(u"A#Sales");
  const GuardRow rows[] = {
      {"Scenario: null first, E_INVALIDARG",
       [](CQxvDSRulesOM& r, bool n) {
         // A non-null marker that is never dereferenced. It makes visible that the method clears
         // the out-pointer even when it refuses the call.
         IDispatch* p = reinterpret_cast<IDispatch*>(1);
         HRESULT hr = r.get_Scenario(n ? nullptr : &p);
         if (!n) {
           EXPECT_EQ(p, nullptr) << "cleared before the initialised test";
         }
         return hr;
       },
       E_INVALIDARG, E_UNEXPECTED, E_INVALIDARG},
      {"CreateInputCache: null first, E_INVALIDARG",
       [](CQxvDSRulesOM& r, bool n) {
         IDispatch* p = nullptr;
         return r.CreateInputCache(n ? nullptr : &p);
       },
       E_INVALIDARG, E_UNEXPECTED, E_INVALIDARG},
      {"GetRulesFunction: null first, E_POINTER",
       [](CQxvDSRulesOM& r, bool n) {
         LONG l = 0;
         return r.GetRulesFunction(n ? nullptr : &l);
       },
       E_POINTER, E_UNEXPECTED, E_POINTER},
      {"IsZero: null first, E_POINTER",
       [](CQxvDSRulesOM& r, bool n) {
         BOOL b = 0;
         return r.IsZero(1.0, n ? nullptr : &b);
       },
       E_POINTER, E_UNEXPECTED, E_POINTER},
      {"GetCell: initialised first, then E_POINTER",
       [pov](CQxvDSRulesOM& r, bool n) {
         double d = 0;
         return r.GetCell(pov, n ? nullptr : &d);
       },
       E_UNEXPECTED, E_UNEXPECTED, E_POINTER},
      {"IsValidating: initialised first, then E_POINTER",
       [](CQxvDSRulesOM& r, bool n) {
         VARIANT_BOOL b = 0;
         return r.IsValidating(n ? nullptr : &b);
       },
       E_UNEXPECTED, E_UNEXPECTED, E_POINTER},
      {"GetUser: initialised first, then E_POINTER",
       [](CQxvDSRulesOM& r, bool n) {
         BSTR b = nullptr;
         return r.GetUser(n ? nullptr : &b);
       },
       E_UNEXPECTED, E_UNEXPECTED, E_POINTER},
      {"OpenDataUnit: initialised first, then E_INVALIDARG",
       [pov](CQxvDSRulesOM& r, bool n) {
         IDispatch* p = nullptr;
         return r.OpenDataUnit(pov, n ? nullptr : &p);
       },
       E_UNEXPECTED, E_UNEXPECTED, E_INVALIDARG},
      {"MemberListEntityID: initialised first, then E_INVALIDARG",
       [](CQxvDSRulesOM& r, bool n) {
         LONG l = 0;
         return r.get_MemberListEntityID(n ? nullptr : &l);
       },
       E_UNEXPECTED, E_UNEXPECTED, E_INVALIDARG},
  };
  for (const GuardRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_HR(row.nullBefore, row.call(*m_rules, true));
    EXPECT_HR(row.validBefore, row.call(*m_rules, false));
  }
  // From here on a null pointer is the only reason left to refuse.
  ASSERT_HR(S_OK, Initialize());
  for (const GuardRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_HR(row.nullAfter, row.call(*m_rules, true));
  }
  SysFreeString(pov);
  EXPECT_TRUE(Reports().empty());
}

// Starts from an initialised object, so that a refused call which reset anything would be noticed.
TEST_F(RulesObjectTest, InitializeRefusesANullArgumentAndChangesNothing) {
  ASSERT_HR(S_OK, Initialize());
  QxMemServer& s = *m_server;
  TestBstr app(u"SAMPLEAPP");
  // Kept in the parameter order of Initialize, so that index i drops exactly one argument.
  IUnknown* c[8] = {s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                    s.SystemInfo(), s.SQL(),      s.OrgByPeriod(), s.Security()};
  // Nine calls: -1 leaves out the application name, and 0 to 7 leave out one component each.
  for (int missing = -1; missing < 8; ++missing) {
    SCOPED_TRACE(missing);
    IUnknown* a[8];
    for (int i = 0; i < 8; ++i) a[i] = i == missing ? nullptr : c[i];
    BSTR name = missing == -1 ? nullptr : app.Get();
    EXPECT_HR(E_INVALIDARG, m_rules->Initialize(name, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
    EXPECT_TRUE(m_rules->m_bInitialized) << "an initialised object stays initialised";
    EXPECT_TRUE(m_rules->m_pMetadata);
  }
  EXPECT_TRUE(Reports().empty());
}

struct InitFailureRow {
  const char* name;
  // Arms the single fault of the row, just before Initialize is called.
  std::function<void()> arm;
  HRESULT expected;
  LONG flag;
  // Names the interface when a query succeeded but gave null. It is empty when a call failed with
  // a code of its own or a getter answered null.
  const char* param;
};

TEST_F(RulesObjectTest, InitializeFailuresAreReportedOnceAndLeaveTheObjectUninitialised) {
  // A fault of S_OK means success with a null result, which the object must turn into a failure of
  // its own. A failing code must come back unchanged. The inner lambda keeps a reference to the
  // IID, which works because the rows pass global constants.
  auto nullQuery = [](const IID& iid) { return [&iid] { QxMemFailQueryInterface(iid, S_OK); }; };
  auto failQuery = [](const IID& iid) { return [&iid] { QxMemFailQueryInterface(iid, E_NOINTERFACE); }; };
  auto failOp = [](const char* op, HRESULT hr) { return [op, hr] { QxMemFailOperation(op, hr); }; };
  const InitFailureRow rows[] = {
      {"system info missing", nullQuery(IID_IQxvDSSystemInfo), QXV_E_NOINTERFACE, 1, "IQxvDSSystemInfo"},
      {"system info refused", failQuery(IID_IQxvDSSystemInfo), E_NOINTERFACE, 1, ""},
      {"metadata missing", nullQuery(IID_IQxvDSMetadata), QXV_E_NOINTERFACE, 1, "IQxvDSMetadata"},
      {"scenarios getter fails", failOp("IQxvDSMetadata::GetScenarios", E_OUTOFMEMORY), E_OUTOFMEMORY, 1, ""},
      {"custom3 getter answers null", failOp("IQxvDSMetadata::GetCustom3", S_OK), QXV_E_UNEXPECTED, 1, ""},
      {"currencies getter fails", failOp("IQxvDSMetadata::GetCurrencies", E_FAIL), E_FAIL, 1, ""},
      {"accounts interface missing", nullQuery(IID_IQxvDSAccounts), QXV_E_NOINTERFACE, 1, "IQxvDSAccounts"},
      {"a tree missing", nullQuery(IID_IQxvDSTreeInfo), QXV_E_NOINTERFACE, 1, "IQxvDSTreeInfo"},
      {"currencies interface missing", nullQuery(IID_IQxvDSCurrencies), QXV_E_NOINTERFACE, 1, "IQxvDSCurrencies"},
      {"data missing", nullQuery(IID_IQxvDSData2), QXV_E_NOINTERFACE, 1, "IQxvDSData2"},
      {"SQL missing", nullQuery(IID_IQxvDSSQL), QXV_E_NOINTERFACE, 1, "IQxvDSSQL"},
      {"org by period refused", failQuery(IID_IQxvDSOrgByPeriod), E_NOINTERFACE, 1, ""},
      {"calc status missing", nullQuery(IID_IQxvDSCalcStatus), QXV_E_NOINTERFACE, 1, "IQxvDSCalcStatus"},
      {"security missing", nullQuery(IID_IQxxDSSecurity), QXV_E_NOINTERFACE, 1, "IQxxDSSecurity"},
  };
  for (const InitFailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears faults and records from the previous row, so that the single report counted below
    // belongs to this one.
    QxMemResetFaults();
    ClearReports();
    row.arm();
    EXPECT_HR(row.expected, Initialize());
    EXPECT_FALSE(m_rules->m_bInitialized);
    LONG l = 0;
    // Shows the failed state from outside as well: the guards refuse work again.
    EXPECT_HR(E_UNEXPECTED, m_rules->GetRulesFunction(&l));
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, 0) << "a new error-handler instance: the reset cleared the host's";
    EXPECT_HR(row.expected, reports[0].hr);
    EXPECT_EQ(reports[0].flag1, row.flag);
    EXPECT_EQ(reports[0].flag2, row.flag);
    EXPECT_EQ(U8(reports[0].param), row.param);
    EXPECT_EQ(U8(reports[0].file), "CQxvDSRulesOM.cpp");
  }
  QxMemResetFaults();
  EXPECT_HR(S_OK, Initialize()) << "the next Initialize starts afresh";
}

// A dimension object's failing Initialize, passed on by the rules object,
// names the line where that object is made: two objects, two lines.
TEST_F(RulesObjectTest, AFailingDimensionObjectIsNamedByItsLine) {
  std::set<LONG> lines;
  // The second call of each getter is the dimension object's own.
  for (const char* op : {"IQxvDSMetadata::GetYears", "IQxvDSMetadata::GetValues"}) {
    SCOPED_TRACE(op);
    QxMemResetFaults();
    ClearReports();
    // The fault is aimed past the rules object's own call of the getter, so that call succeeds and
    // the failure arises inside the dimension object.
    QxMemFailOperation(op, E_OUTOFMEMORY, 1, 1);
    EXPECT_HR(E_OUTOFMEMORY, Initialize());
    const std::vector<QxMemReport> reports = Reports();
    // More than one report is allowed here. The last one is taken, as the rules object reports
    // after the object whose failure it passes on.
    ASSERT_FALSE(reports.empty());
    // Flag 0 marks a failure handed on from another object, whereas failures the rules object
    // raises itself carry 1 in the tests around this one.
    EXPECT_EQ(reports.back().flag1, 0) << "passed on";
    EXPECT_EQ(U8(reports.back().file), "CQxvDSRulesOM.cpp");
    lines.insert(reports.back().line);
  }
  QxMemResetFaults();
  // A set drops equal lines, so a report that named one shared line for both objects would leave a
  // size of 1.
  EXPECT_EQ(lines.size(), 2u) << "not the line of the helper that raises both";
}

// Runs 26 cases, 13 getters with two faults each, so that no getter's result goes unchecked in
// Initialize.
TEST_F(RulesObjectTest, EveryDimensionGetterFailingOrAnsweringNull) {
  for (const char* getter : {"GetScenarios", "GetYears", "GetPeriods", "GetViews", "GetEntities", "GetValues",
                             "GetAccounts", "GetICPs", "GetCustom1", "GetCustom2", "GetCustom3", "GetCustom4",
                             "GetCurrencies"}) {
    // S_OK stands for a getter that succeeds but gives no object, which must come back as
    // QXV_E_UNEXPECTED.
    for (HRESULT injected : {E_OUTOFMEMORY, S_OK}) {
      SCOPED_TRACE(std::string(getter) + (injected == S_OK ? " answers null" : " fails"));
      QxMemResetFaults();
      ClearReports();
      QxMemFailOperation(std::string("IQxvDSMetadata::") + getter, injected);
      const HRESULT expected = injected == S_OK ? QXV_E_UNEXPECTED : injected;
      EXPECT_HR(expected, Initialize());
      EXPECT_FALSE(m_rules->m_bInitialized);
      IDispatch* p = nullptr;
      EXPECT_HR(E_UNEXPECTED, m_rules->get_Scenario(&p));
      // A null text is enough, because Clear refuses the call for want of Initialize.
      BSTR pov = nullptr;
      EXPECT_HR(E_UNEXPECTED, m_rules->Clear(pov));
      ASSERT_EQ(Reports().size(), 1u);
      EXPECT_EQ(Reports()[0].flag1, 1);
    }
  }
}

// A dimension getter reads the object only once it holds the rules object's
// lock: one that waits for the lock while Initialize replaces the objects
// hands out the new object, not the one it would have read before.
TEST_F(RulesObjectTest, ADimensionGetterReadsItsObjectUnderTheLock) {
  ASSERT_HR(S_OK, Initialize());
  QxComPtr<IDispatch> old;
  // While this reference is held the first object's address cannot be reused, so comparing
  // addresses with the new object below is meaningful.
  ASSERT_HR(S_OK, m_rules->get_Scenario(old.Put()));  // keeps the first object alive
  IDispatch* got = nullptr;
  HRESULT hr = E_FAIL;
  // Taken before the thread starts, so that the getter cannot get through before Initialize has
  // replaced the objects.
  EnterCriticalSection(m_rules->m_csObject.Get());
  std::atomic<pid_t> tid{0};
  // Lets the wait below end if the getter returns without blocking, in which case the test fails
  // and does not hang.
  std::atomic<bool> returned{false};
  std::thread getter([&] {
    tid = QxTestKernelThreadId();
    hr = m_rules->get_Scenario(&got);
    returned = true;
  });
  // Must come before Initialize. If the getter had not yet reached the lock, it would find the new
  // object either way and the test would show nothing.
  EXPECT_TRUE(QxTestWaitUntilWaiting(tid, [&] { return returned.load(); })) << "the getter waits for the lock";
  EXPECT_HR(S_OK, Initialize());  // re-entrant: this thread holds the lock
  // Read while the lock is still held. It is a borrowed pointer, kept alive by the rules object.
  IDispatch* const current = static_cast<IDispatch*>(m_rules->m_pScenarioObj.Get());
  LeaveCriticalSection(m_rules->m_csObject.Get());
  // hr and got are plain variables written by the other thread, so they may be read only after the
  // join.
  getter.join();
  EXPECT_HR(S_OK, hr);
  EXPECT_NE(current, old.Get());
  EXPECT_EQ(got, current) << "the getter handed out the object it read before it had the lock";
  // The getter handed out a reference that the test owns.
  if (got) got->Release();
}

// Initialize stops at the first failure and does not undo earlier steps. Index 1 (Custom2) is
// therefore set, index 2 (Custom3) is not, and the data component, which is fetched later, is
// still null. Set pointers are thus no sign of an initialised object; m_bInitialized is.
TEST_F(RulesObjectTest, AFailedInitializeKeepsWhatItAcquiredUntilTheNext) {
  QxMemFailOperation("IQxvDSMetadata::GetCustom3", S_OK);
  EXPECT_HR(QXV_E_UNEXPECTED, Initialize());
  EXPECT_TRUE(m_rules->m_pScenarios);
  EXPECT_TRUE(m_rules->m_pCustom[1]);
  EXPECT_FALSE(m_rules->m_pCustom[2]);
  EXPECT_FALSE(m_rules->m_pData);
}

TEST_F(RulesObjectTest, ASecondInitializeReleasesTheFirstComponents) {
  auto other = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
  // A weak pointer, so the test itself does not keep the application alive.
  std::weak_ptr<CMemApplication> otherApp = other->App();
  ASSERT_HR(S_OK, Initialize(m_rules.Get(), *other));
  ASSERT_HR(S_OK, Initialize());
  // Drops the server's own references. The weak pointer then expires only if the second Initialize
  // let go of everything taken from this server.
  other.reset();
  EXPECT_TRUE(otherApp.expired()) << "every object of the first server was released";
}

TEST_F(RulesObjectTest, EnableRulesCachingIsReadAtEveryInitialize) {
  // Creates the key if needed and writes the value. A failed ASSERT in here leaves only the
  // lambda, not the test.
  auto setValue = [](DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessarin Solutions\\Calvora\\Server", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, u"EnableRulesCaching", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(h);
  };
  ASSERT_HR(S_OK, Initialize());
  EXPECT_EQ(m_rules->m_bEnableRulesCaching, 1) << "missing: on";
  // Any non-zero number has to end up as exactly 1, so 7 is stored and 1 is expected.
  DWORD zero = 0, seven = 7;
  setValue(REG_DWORD, &zero, 4);
  ASSERT_HR(S_OK, Initialize());
  EXPECT_EQ(m_rules->m_bEnableRulesCaching, 0);
  setValue(REG_DWORD, &seven, 4);
  ASSERT_HR(S_OK, Initialize());
  EXPECT_EQ(m_rules->m_bEnableRulesCaching, 1);
  // The text "0" with its terminator takes 4 bytes, just like a DWORD. Only the value's type tells
  // them apart, and reading the bytes without checking it would give a wrong setting.
  setValue(REG_SZ, u"0", 4);
  ASSERT_HR(S_OK, Initialize());
  EXPECT_EQ(m_rules->m_bEnableRulesCaching, 1) << "a text value gives the default";
}

TEST_F(RulesObjectTest, InterfacesAndErrorInfoSupport) {
  QxComPtr<IDispatch> disp;
  ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, disp.PutVoid()));
  // The object has several IDispatch bases, and a script that asks for IDispatch must get the one
  // whose names are the QX methods.
  EXPECT_EQ(disp.Get(), static_cast<IDispatch*>(static_cast<IQxvDSRulesOM*>(m_rules.Get())))
      << "IDispatch is the IQxvDSRulesOM part";
  EXPECT_HR(S_OK, m_rules->InterfaceSupportsErrorInfo(IID_IQxvDSRulesOM));
  // S_FALSE is the standard answer for an interface that does not supply error information.
  EXPECT_HR(S_FALSE, m_rules->InterfaceSupportsErrorInfo(IID_IQxvDSRulesOMInit));
  EXPECT_HR(S_FALSE, m_rules->InterfaceSupportsErrorInfo(IID_IDispatch));
  void* p = nullptr;
  EXPECT_HR(E_NOINTERFACE, m_rules->QueryInterface(IID_IClassFactory, &p));
}

TEST_F(RulesObjectTest, InitializeThroughIDispatchByName) {
  // Goes through the Init interface, because plain IDispatch leads to the script interface.
  IDispatch* disp = static_cast<IQxvDSRulesOMInit*>(m_rules.Get());
  // Written in lower case on purpose: the table has "Initialize", and names must match regardless
  // of case.
  LPOLESTR name = const_cast<LPOLESTR>(u"initialize");
  DISPID id = 0;
  ASSERT_HR(S_OK, disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
  EXPECT_EQ(id, 1);
  QxMemServer& s = *m_server;
  IUnknown* components[8] = {s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                             s.SystemInfo(), s.SQL(),      s.OrgByPeriod(), s.Security()};
  VARIANT args[9];
  for (int i = 0; i < 8; ++i) {  // the last argument first
    VariantInit(&args[i]);
    args[i].vt = VT_UNKNOWN;
    // With i = 0 this is Security and with i = 7 it is MemberList; the name follows in slot 8. The
    // pointers are borrowed without AddRef, so these variants must not be cleared afterwards.
    args[i].punkVal = components[7 - i];
  }
  VariantInit(&args[8]);
  args[8].vt = VT_BSTR;
  args[8].bstrVal = SysAllocString(u"SAMPLEAPP");
  DISPPARAMS params = {args, nullptr, 9, 0};
  EXCEPINFO info{};
  EXPECT_HR(S_OK, disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr));
  // The only argument the test owns, hence the only one freed.
  SysFreeString(args[8].bstrVal);
  EXPECT_TRUE(m_rules->m_bInitialized);
  EXPECT_TRUE(m_rules->m_strAppName == u"SAMPLEAPP");
}

}  // namespace
