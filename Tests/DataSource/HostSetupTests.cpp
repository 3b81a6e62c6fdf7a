// The host's set-up calls and the sixteen dimension objects the rules object hands out.
#include <memory>
#include <string>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// Plays the host: it builds the in-memory sample application, initialises a rules object with the
// server's services and checks what the set-up calls leave in its fields. The tests share
// m_server, m_rules and m_unit. They choose a rules function before InitMembers, because the
// default view depends on it. Later tests drop the host while a script still holds an object, and
// reach the objects through IDispatch.
class HostSetupTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr app(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(app.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
  }
  void TearDown() override {
    // The unit's interface pointers go first, then the rules object, and the server they came from
    // last. A test may already have emptied m_rules and m_server, so both resets must accept empty
    // pointers.
    m_unit = QxMemDataUnit{};
    m_rules.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // Without cubes, m_unit is emptied and the four cube and buffer arguments are null. With cubes,
  // the unit stays in the member, so its pointers outlive the call. The timestamp is fixed at
  // 45000.5, which a later comparison relies on.
  HRESULT InitMembers(LONG scenario, LONG year, LONG period, LONG entity, LONG parent, LONG value,
                      bool withCubes = true) {
    m_unit = withCubes ? m_server->MakeDataUnit(scenario, year, entity, parent, value) : QxMemDataUnit{};
    TestBstr user(u"admin");
    return m_rules->InitMembers(user.Get(), scenario, year, period, entity, parent, value, 45000.5,
                                m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                                m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_unit;
};

TEST_F(HostSetupTest, SetAndGetTheRulesFunction) {
  EXPECT_HR(S_OK, m_rules->SetRulesFunction(42));
  LONG f = 0;
  EXPECT_HR(S_OK, m_rules->GetRulesFunction(&f));
  EXPECT_EQ(f, 42);
}

TEST_F(HostSetupTest, InitMembersWritesTheDataUnitIntoTheObjects) {
  // Values 3 and 8 keep the parent, and the currency object then looks at that parent; 0 and 9 do
  // not. With value 9 and parent kWest, m_lParent becomes -1 and the currency entity is kGermany,
  // even though a parent was passed.
  struct Row {
    const char* name;
    LONG value;
    LONG expectedParent;
    LONG currencyEntity;
  } rows[] = {
      {"a currency value: no parent", 0, -1, kGermany},
      {"a node value keeps the parent", 3, kWest, kWest},
      {"value 8 is a node value", 8, kWest, kWest},
      {"value 9 is not", 9, -1, kGermany},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
    ASSERT_HR(S_OK, InitMembers(kActual, k2025, kFeb, kGermany, kWest, r.value, false));
    CQxvDSRulesOM& q = *m_rules;
    EXPECT_EQ(q.m_lParent, r.expectedParent);
    EXPECT_EQ(q.m_pParentObj->m_lCurrentMemberID, r.expectedParent);
    EXPECT_EQ(q.m_pValueObj->m_lParent, r.expectedParent);
    EXPECT_EQ(q.m_pCurrencyObj->m_lEntity, r.currencyEntity);
    EXPECT_EQ(q.m_pValueObj->m_lCurrentMemberID, r.value);
    EXPECT_EQ(q.m_pValueObj->m_lEntity, kGermany);
    EXPECT_EQ(q.m_pEntityObj->m_lCurrentMemberID, kGermany);
    EXPECT_EQ(q.m_pEntityObj->m_lPeriod, kFeb);
    EXPECT_EQ(q.m_pParentObj->m_lYear, k2025);
    EXPECT_EQ(q.m_pScenarioObj->m_lCurrentMemberID, kActual);
    EXPECT_EQ(q.m_pYearObj->m_lCurrentMemberID, k2025);
    EXPECT_EQ(q.m_pPeriodObj->m_lCurrentMemberID, kFeb);
    // InitMembers takes no account, so none is current after it.
    EXPECT_EQ(q.m_pAccountObj->m_lCurrentMemberID, -1);
    EXPECT_EQ(q.m_pNodeObj->m_lEntity, kGermany);
    EXPECT_EQ(q.m_pNodeObj->m_lParent, r.expectedParent);
    EXPECT_EQ(q.m_pICPObj->m_pIUnkErrorHandler, m_server->ErrorHandler());
    // Index 3 is the last of the four custom objects. The error handler has to reach the objects
    // that receive no member from the data unit as well.
    EXPECT_EQ(q.m_pCustomObj[3]->m_pIUnkErrorHandler, m_server->ErrorHandler());
    // 45000.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(q.m_dConsolidationTimestamp, 45000.5);
    EXPECT_EQ(U8Bstr(q.m_bstrUser), "admin");
  }
}

TEST_F(HostSetupTest, DefaultView) {
  // View 2 is year-to-date and 1 is periodic. The two scenarios give the same pair under both
  // rules functions, so these rows prove the resulting view but not which scenario property was
  // asked for it.
  struct Row {
    const char* name;
    LONG rulesFunction, scenario;
    LONG view;
  } rows[] = {
      {"Consolidate, year-to-date scenario", 2, kActual, 2},
      {"Consolidate, periodic scenario", 2, kBudget, 1},
      {"Calculate: the scenario's default view (YTD)", 0, kActual, 2},
      {"Calculate: the scenario's default view (Periodic)", 0, kBudget, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    m_rules->SetRulesFunction(r.rulesFunction);
    ASSERT_HR(S_OK, InitMembers(r.scenario, k2025, kJan, kEast, -1, 0));
    EXPECT_EQ(m_rules->m_lDefaultView, r.view);
  }
}

TEST_F(HostSetupTest, ScenarioMinusOneClearsTheRulesFunctionAndKeepsTheView) {
  // The budget scenario is used because it gives view 1. The assertion before the second call
  // makes sure there is a known view to keep.
  m_rules->SetRulesFunction(0);
  ASSERT_HR(S_OK, InitMembers(kBudget, k2025, kJan, kEast, -1, 0));
  ASSERT_EQ(m_rules->m_lDefaultView, 1);
  // The first InitMembers has already asked the scenarios for a view. Resetting here starts the
  // call counts again, so the zeros at the end speak for the second call alone.
  QxMemResetFaults();
  ASSERT_HR(S_OK, InitMembers(-1, k2025, kJan, kEast, -1, 0, false));
  EXPECT_EQ(m_rules->m_lRulesFunction, -1);
  EXPECT_EQ(m_rules->m_lDefaultView, 1);
  EXPECT_EQ(QxMemCallCount("IQxvDSScenarios::GetDefaultView"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSScenarios::GetConsolidateYTD"), 0u);
}

TEST_F(HostSetupTest, WriteStatusCheck) {
  // With an entity, values 2, 7, 10, 13, 16 and 19 switch the check on, while 0, 1, 15 and 17 do
  // not. For a currency value the entity decides: Germany, a base entity, gives TRUE and West, a
  // parent, gives FALSE. The first row uses value 2, so only the absent entity can make it FALSE.
  struct Row {
    const char* name;
    LONG entity, value;
    BOOL expected;
  } rows[] = {
      {"no entity", -1, 2, FALSE},          {"value 2", kGermany, 2, TRUE},
      {"value 7", kGermany, 7, TRUE},       {"value 10", kGermany, 10, TRUE},
      {"value 13", kGermany, 13, TRUE},     {"value 16", kGermany, 16, TRUE},
      {"value 19", kGermany, 19, TRUE},     {"value 0", kGermany, 0, FALSE},
      {"value 1", kGermany, 1, FALSE},      {"value 15", kGermany, 15, FALSE},
      {"value 17", kGermany, 17, FALSE},    {"base entity in its currency", kGermany, kValueEUR, TRUE},
      {"parent entity in its currency", kWest, kValueEUR, FALSE},
  };
  m_rules->SetRulesFunction(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, InitMembers(kActual, k2025, kJan, r.entity, -1, r.value, false));
    EXPECT_EQ(m_rules->m_bCheckCalculatedOnWrite, r.expected);
  }
}

TEST_F(HostSetupTest, AFailingCubeQueryLeavesNoDataUnitCurrent) {
  m_rules->SetRulesFunction(0);
  TestBstr user(u"admin");
  // The metadata object does not answer IQxvDSNodeCube2.
  EXPECT_HR(E_NOINTERFACE, m_rules->InitMembers(user.Get(), kActual, k2025, kJan, kEast, -1, 0, 45000.0, nullptr,
                                                m_server->Metadata(), nullptr, nullptr, m_server->ErrorHandler()));
  CQxvDSRulesOM& q = *m_rules;
  // A failed call takes back the timestamp, scenario, entity and value, so no half-set unit counts
  // as current. The user name and the rules function stay: a scenario reset by failure does not
  // turn the function into -1, as passing -1 for the scenario does.
  EXPECT_EQ(q.m_dConsolidationTimestamp, 0.0);
  EXPECT_EQ(q.m_lScenario, -1);
  EXPECT_EQ(q.m_lEntity, -1);
  EXPECT_EQ(q.m_lValue, -1);
  EXPECT_EQ(q.m_lRulesFunction, 0);
  EXPECT_EQ(q.m_lDefaultView, 2);
  EXPECT_EQ(U8Bstr(q.m_bstrUser), "admin");
  EXPECT_EQ(q.m_pEntityObj->m_lCurrentMemberID, kEast) << "the objects keep what was written";
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, 1) << "through the handler the call has just stored";
  EXPECT_HR(E_NOINTERFACE, reports[0].hr);
  // Flag 1 marks a failure found by the rules object itself; compare the 0 expected at the end of
  // this test.
  EXPECT_EQ(reports[0].flag1, 1);

  // The query is made to answer S_OK, yet the call must still fail. It does so with
  // QXV_E_NOINTERFACE instead of E_NOINTERFACE, and the report's parameter names the interface.
  QxMemFailQueryInterface(IID_IQxvMDDataBuffer, S_OK);
  ClearReports();
  EXPECT_HR(QXV_E_NOINTERFACE, InitMembers(kActual, k2025, kJan, kEast, -1, 0));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(U8(Reports()[0].param), "IQxvMDDataBuffer");

  QxMemFailOperation("IQxvDSScenarios::GetDefaultView", E_FAIL);
  EXPECT_HR(E_FAIL, InitMembers(kActual, k2025, kJan, kEast, -1, 0));
  // The earlier report has not been cleared, so the newest one is read from the back.
  EXPECT_EQ(Reports().back().flag1, 0) << "a callee's failure is passed on with flags 0, 0";
}

TEST_F(HostSetupTest, InitMembersWithoutCubesAndTheConsolidationSource) {
  m_rules->SetRulesFunction(2);
  ASSERT_HR(S_OK, InitMembers(kActual, k2025, kJan, kWest, kGroup, 3));
  EXPECT_TRUE(m_rules->m_pNodeCube);
  ASSERT_HR(S_OK, m_rules->InitConsolSourceMembers(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99.0));
  // The array does not follow the argument order: the fourth argument lands at index 6, and 5, 6
  // and 7 move down to indexes 3, 4 and 5. From 8 on, each argument sits at its own position.
  const LONG expected[13] = {1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(m_rules->m_lConsolSource[i], expected[i]) << i;
  EXPECT_EQ(m_rules->m_dConsolSourceData, 99.0);
  // The source also becomes current in the dimension objects: argument 8 as the account, 10 to 13
  // as the four customs.
  EXPECT_EQ(m_rules->m_pAccountObj->m_lCurrentMemberID, 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_rules->m_pCustomObj[i]->m_lCurrentMemberID, 10 + i);

  // Set by hand to a value other than 0, so that the 0.0 expected below can only come from
  // InitMembers.
  m_rules->m_dRoundingValue = 0.5;
  // The first call left cubes in the rules object. Null arguments must replace them, or the rules
  // would go on reading the former unit.
  ASSERT_HR(S_OK, InitMembers(kActual, k2025, kJan, kEast, -1, 0, false));
  EXPECT_FALSE(m_rules->m_pCurrencyCube);
  EXPECT_FALSE(m_rules->m_pNodeCube);
  EXPECT_FALSE(m_rules->m_pMDDataBuffer);
  EXPECT_FALSE(m_rules->m_pTempCubeCache);
  EXPECT_EQ(m_rules->m_lConsolSource[0], -1) << "InitMembers clears the source";
  EXPECT_EQ(m_rules->m_dConsolSourceData, 0.0);
  EXPECT_EQ(m_rules->m_dRoundingValue, 0.0);
}

TEST_F(HostSetupTest, InitStatutoryMembersOnlyUnderConsolidateOutsideValidation) {
  m_rules->SetRulesFunction(0);
  ASSERT_HR(S_OK, InitMembers(kActual, k2025, kJan, kWest, kGroup, 3));
  // Function 0 with validation off is refused. Either change alone is enough: validation mode 1
  // under function 0, or function 2 with validation back at 0.
  EXPECT_HR(QXV_E_UNEXPECTED, m_rules->InitStatutoryMembers(m_server->PElims(), nullptr, nullptr));
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(S_OK, m_rules->InitStatutoryMembers(m_server->PElims(), nullptr, nullptr));
  EXPECT_TRUE(m_rules->m_pPElims);
  m_rules->m_lValidationMode = 0;
  m_rules->SetRulesFunction(2);
  // Null is a valid argument and drops the eliminations object stored by the call above.
  EXPECT_HR(S_OK, m_rules->InitStatutoryMembers(nullptr, nullptr, nullptr));
  EXPECT_FALSE(m_rules->m_pPElims) << "released";
  EXPECT_FALSE(m_rules->m_pStatutoryDescendantInfo);
  // Here too a query that answers S_OK without a usable interface must end in an error that names
  // the interface.
  QxMemFailQueryInterface(IID_IQxvDSPElims, S_OK);
  EXPECT_HR(QXV_E_NOINTERFACE, m_rules->InitStatutoryMembers(m_server->PElims(), nullptr, nullptr));
  EXPECT_EQ(U8(Reports().back().param), "IQxvDSPElims");
}

TEST_F(HostSetupTest, TheSixteenObjects) {
  QxComPtr<IDispatch> entity, parent, custom[4];
  // No InitMembers has run: the objects exist from Initialize on, before any data unit is current.
  ASSERT_HR(S_OK, m_rules->get_Entity(entity.Put()));
  ASSERT_HR(S_OK, m_rules->get_Parent(parent.Put()));
  EXPECT_NE(entity.Get(), parent.Get()) << "two objects of one class";
  ASSERT_HR(S_OK, m_rules->get_Custom1(custom[0].Put()));
  ASSERT_HR(S_OK, m_rules->get_Custom2(custom[1].Put()));
  ASSERT_HR(S_OK, m_rules->get_Custom3(custom[2].Put()));
  ASSERT_HR(S_OK, m_rules->get_Custom4(custom[3].Put()));
  // Compares each of the six pairs once; a getter wired to the wrong index would make one pair
  // equal.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(custom[i].Get(), custom[j].Get());
  // The getters hand out IDispatch, so the typed interface is queried for. Index 2 is Custom3.
  QxComPtr<IQxvRulesOMCustom> typed;
  EXPECT_HR(S_OK, custom[2].As(&typed));
  EXPECT_EQ(m_rules->m_pCustomObj[2]->m_lDimID, 10);
}

TEST_F(HostSetupTest, AnObjectHeldAfterTheResetAnswersUnexpected) {
  QxComPtr<IDispatch> account;
  ASSERT_HR(S_OK, m_rules->get_Account(account.Put()));
  QxComPtr<IQxvRulesOMAccounts> accounts;
  ASSERT_HR(S_OK, account.As(&accounts));
  TestBstr label(u"Sales");
  LONG id = 0;
  // This lookup must succeed first. It shows that the later error comes from the reset, and it
  // leaves kSales in id, so the -1 at the end proves that the failing call overwrites its out
  // value.
  EXPECT_HR(S_OK, accounts->IDFromMember(label.Get(), &id));
  EXPECT_EQ(id, kSales);
  m_rules.Reset();  // the rules object goes; the script still holds the account object
  // With the server gone too, the account object has to refuse before it touches any service it
  // was given.
  m_server.reset();
  EXPECT_HR(E_UNEXPECTED, accounts->IDFromMember(label.Get(), &id));
  EXPECT_EQ(id, -1);
}

// Calls a member of an object through IDispatch by name, as a script engine would.
HRESULT CallByName(IDispatch* object, const char16_t* name, std::vector<VARIANT> argsLastFirst, VARIANT* result) {
  // GetIDsOfNames takes its names through a non-const pointer; the cast only satisfies that
  // signature.
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // IDispatch expects the arguments in reverse order, the last one first, so the caller passes
  // them that way. There are no named arguments.
  DISPPARAMS params = {argsLastFirst.data(), nullptr, static_cast<UINT>(argsLastFirst.size()), 0};
  EXCEPINFO info{};
  // Both flags are set because a script's obj.Name may mean a property or a method without
  // arguments.
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, &info, nullptr);
  // The caller owns the strings in EXCEPINFO. SysFreeString accepts null, so this also holds when
  // Invoke succeeded and filled nothing in.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  return hr;
}

TEST_F(HostSetupTest, ScriptsReachTheObjectsByName) {
  m_rules->SetRulesFunction(0);
  ASSERT_HR(S_OK, InitMembers(kActual, k2025, kJan, kEast, -1, 0));
  IDispatch* qx = static_cast<IQxvDSRulesOM*>(m_rules.Get());

  VARIANT entity;
  VariantInit(&entity);
  // The lower-case name must find Entity, since script names ignore case.
  ASSERT_HR(S_OK, CallByName(qx, u"entity", {}, &entity));  // QX.Entity
  ASSERT_EQ(entity.vt, VT_DISPATCH);
  VARIANT member;
  VariantInit(&member);
  ASSERT_HR(S_OK, CallByName(entity.pdispVal, u"Member", {}, &member));  // QX.Entity.Member
  ASSERT_EQ(member.vt, VT_BSTR);
  EXPECT_EQ(U8Bstr(member.bstrVal), "East");
  // The entity variant holds the reference that keeps the object alive, so it is cleared only
  // after the member has been read.
  VariantClear(&member);
  VariantClear(&entity);

  VARIANT account;
  VariantInit(&account);
  ASSERT_HR(S_OK, CallByName(qx, u"Account", {}, &account));
  VARIANT label;
  VariantInit(&label);
  label.vt = VT_BSTR;
  // The variant is copied into the argument vector bit by bit, so both copies share this string.
  // It is freed once, by clearing label.
  label.bstrVal = SysAllocString(u"cogs");
  VARIANT id;
  VariantInit(&id);
  ASSERT_HR(S_OK, CallByName(account.pdispVal, u"IDFromMember", {label}, &id));  // QX.Account.IDFromMember
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, kCOGS);
  VariantClear(&label);
  VariantClear(&account);
}

}  // namespace

namespace {

TEST_F(HostSetupTest, PostProcessingOnlyUnderItsRulesFunction) {
  using Fn = HRESULT (CQxvDSRulesOM::*)();
  const struct {
    const char* name;
    Fn fn;
    LONG rulesFunction;
  } rows[] = {
      {"SubCalculatePostProcessing", &CQxvDSRulesOM::SubCalculatePostProcessing, 0},
      {"SubTranslatePostProcessing", &CQxvDSRulesOM::SubTranslatePostProcessing, 1},
      {"SubConsolidatePostProcessing", &CQxvDSRulesOM::SubConsolidatePostProcessing, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each routine runs under five functions and accepts one of them; 7 and -1 belong to no
    // routine.
    for (LONG f : {0, 1, 2, 7, -1}) {
      m_rules->SetRulesFunction(f);
      // Switched on again in each pass, because a routine that ran turns it off when it writes its
      // summary.
      m_rules->m_vbLogDebugInfo = VARIANT_TRUE;
      m_rules->m_lNumExpCalls = 3;
      const HRESULT expected = f == r.rulesFunction ? S_OK : E_UNEXPECTED;
      EXPECT_HR(expected, ((*m_rules).*(r.fn))()) << f;
      // A refused call must not touch the counters: the 3 set above stays, and only the matching
      // function brings it to 0.
      EXPECT_EQ(m_rules->m_lNumExpCalls, f == r.rulesFunction ? 0 : 3) << "the debug counters end with the routine";
    }
  }
  // One routine summary from each method that ran, and nothing else.
  EXPECT_EQ(Reports().size(), 3u);
  // Equal to the total above, so no report of another kind is among the three.
  EXPECT_EQ(QxMemReportsOfKind(QX_MSG_INFORMATION).size(), 3u);
}

}  // namespace
