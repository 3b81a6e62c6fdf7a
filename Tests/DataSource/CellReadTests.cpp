// CellReadTests.cpp - reading cells: where ReadCell finds a cell, GetCell
// through the pool, the flag-returning reads and the tolerance tests.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

using namespace qx_sample;

namespace {

// Reads cells of the sample application through a rules object that is set up on an in-memory
// server. The fixture seeds cells with telling amounts, initialises the object and then selects a
// current data unit, which decides what counts as current for later reads. The tests compare
// values and flags, and count the calls that reached each cube, cache or component to prove which
// way a read went. Resetting the faults also resets those counts, so it has to come before the
// call under test. After each test the fixture checks that no pooled cache is still lent.
constexpr LONG kYTD = kMemViewYTD;

// Setup runs from the base fixture to the server, the rules object and the data unit, and TearDown
// goes back in the opposite order.
class CellReadTest : public QxMemTest {
 protected:
  // The extra cells are stored before the rules object is initialised. Their amounts differ from
  // each other, so a value tells which cell was read.
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    // Node values of Germany below West and of West below Group.
    CMemApplication& app = *m_server->App();
    // These node cells share account, ICP and customs and differ in entity, parent or value.
    // Reading 666, for example, proves that value 6 of Germany below West was found.
    for (auto [entity, parent, value, amount] : {std::tuple{kGermany, kWest, 3, 111.0}, {kGermany, kWest, 6, 666.0},
                                                 {kGermany, kWest, 8, 888.0}, {kWest, kGroup, 3, 333.0}})
      app.SetCell({kActual, k2025, kJan, kYTD, entity, parent, value, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, amount, 0,
                  false);
    // East's cells in the other two members of its USD group, and a derived
    // (rules-written) cell of Germany that only the data component serves.
    app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD - 2, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 1515, 0,
                false);
    // The USD group is three neighbouring IDs: kValueUSD - 2 is read as USD Total (1515) and
    // kValueUSD - 1 as USD Adjs (1616).
    app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD - 1, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 1616, 0,
                false);
    // Status 0x10 marks the cell as derived. It holds data, 44, but does not count as real data.
    app.SetCell({kActual, k2025, kJan, kYTD, kGermany, -1, kValueEUR, kRent, kQxvICPNone, 0, 0, 0, 0}, 44, 0x10, false);
    // The same cell of East a year before, which the current currency cube does not hold.
    app.SetCell({kActual, k2024, kJan, kYTD, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 777, 0,
                false);
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    // East in USD is the data unit of every test that does not select another.
    ASSERT_HR(S_OK, Unit(kEast, -1, kValueUSD));
  }
  // m_rules is null when SetUp stopped early. The in-use flags belong to the rules object, so they
  // are read before it is released.
  void TearDown() override {
    if (m_rules) {
      for (LONG i = 0; i < 10; ++i) {
        // Starts as 1 so that a slot whose flag could not be read does not pass as free.
        BYTE inUse = 1;
        EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse));
        EXPECT_EQ(inUse, 0) << "pool slot " << i << " stayed lent";
      }
    }
    // The rules object goes first because it was initialised with the server's components and the
    // unit's cubes; the server goes last.
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // Makes a data unit the current one. It can be called again within a test, and each call
  // replaces the cubes, the data buffer and the temporary cube cache.
  HRESULT Unit(LONG entity, LONG parent, LONG value) {
    // Kept in a member because tests put cubes into its cache after this call.
    m_unit = m_server->MakeDataUnit(kActual, k2025, entity, parent, value);
    m_rules->SetRulesFunction(0);
    TestBstr user(u"admin");
    HRESULT hr = m_rules->InitMembers(user.Get(), kActual, k2025, kJan, entity, parent, value, 0.0,
                                      m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                                      m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
    // Drops the calls and reports that the setup caused, so a test counts just its own.
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  HRESULT GetCell(const char16_t* pov, double* value) {
    TestBstr b(pov);
    return m_rules->GetCell(b.Get(), value);
  }
  // GetCellNoData (or GetCellRealData): the result, the value and the flag's VT_I2.
  HRESULT Flagged(const char16_t* pov, bool realData, double* value, SHORT* flag) {
    TestBstr b(pov);
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = realData ? m_rules->GetCellRealData(b.Get(), &v, value) : m_rules->GetCellNoData(b.Get(), &v, value);
    // The VARIANT starts as VT_EMPTY, so the type proves that the method wrote the flag. This must
    // hold after a failed read too.
    EXPECT_EQ(v.vt, VT_I2);
    *flag = v.iVal;
    return hr;
  }
  std::vector<HRESULT> Codes() const {
    std::vector<HRESULT> codes;
    for (const QxMemReport& r : Reports()) codes.push_back(r.hr);
    return codes;
  }

  // The rules object and the data unit work on this server's objects, so it has to outlive both.
  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_unit;
};

// A cell of the current scenario, year and entity in the current currency group comes from the
// current currency cube, and a node value of the current entity and parent from the current node
// cube. Otherwise the temporary cube cache is asked, and if it has no cube the data component
// reads the cell. The exact call counts prove the route, since the right value alone could have
// come from a slower source.
TEST_F(CellReadTest, ReadCellTakesTheFastestSourceThatHoldsTheCell) {
  // Names the cube placed in the temporary cube cache before the read; the same POV is tried with
  // and without it.
  enum Hold { kNothing, kGermanyCube, kWestNodeCube };
  // The six counts are expected calls in the order of the checks below. The companion count is for
  // IQxvDSData2::GetCurrencyCube, which is called for node values 6 and 8 and for entity values
  // read by the data component, but not for value 3.
  struct Row {
    const char* name;
    LONG entity, parent, value;  // the current data unit
    Hold hold;                   // what the temporary cube cache holds
    const char16_t* pov;
    double expected;
    unsigned currencyCube, nodeCube, cacheCurrency, cacheNode, data, companion;
    bool derived = false;  // written by rules: no real data
  } rows[] = {
      {"another period from the current currency cube", kEast, -1, kValueUSD, kNothing,
       u"P#Feb.A#Sales.C1#Widgets", 2100, 1, 0, 0, 0, 0, 0},
      {"another entity: no cube in the cache, so the data component", kEast, -1, kValueUSD, kNothing,
       u"E#Germany.V#<Entity Currency>.A#Sales.C1#Widgets", 2000, 0, 0, 1, 0, 1, 0},
      {"the current currency's total from the current currency cube", kEast, -1, kValueUSD, kNothing,
       u"V#USD Total.A#Sales.C1#Widgets", 1515, 1, 0, 0, 0, 0, 0},
      {"the current currency's adjustments too", kEast, -1, kValueUSD, kNothing, u"V#USD Adjs.A#Sales.C1#Widgets",
       1616, 1, 0, 0, 0, 0, 0},
      {"a derived cell from the data component is no real data", kEast, -1, kValueUSD, kNothing,
       u"E#Germany.V#<Entity Currency>.A#Rent", 44, 0, 0, 1, 0, 1, 0, true},
      {"another entity from a cube of the temporary cube cache", kEast, -1, kValueUSD, kGermanyCube,
       u"E#Germany.V#<Entity Currency>.A#Sales.C1#Widgets", 2000, 1, 0, 1, 0, 0, 0},
      {"another currency of the current entity", kEast, -1, kValueUSD, kNothing, u"V#EUR.A#Sales.C1#Widgets", 0, 0,
       0, 1, 0, 1, 0},
      {"a node value from the current node cube, no companion", kGermany, kWest, 3, kNothing,
       u"A#Sales.C1#Widgets", 111, 0, 1, 0, 0, 0, 0},
      {"value 6 passes the entity's cube in the parent's currency", kGermany, kWest, 3, kNothing,
       u"V#[Contribution Adjs].A#Sales.C1#Widgets", 666, 0, 1, 0, 0, 0, 1},
      {"value 8 too", kGermany, kWest, 3, kNothing, u"V#[Parent].A#Sales.C1#Widgets", 888, 0, 1, 0, 0, 0, 1},
      {"another parent: no node cube in the cache, so the data component", kGermany, kWest, 3, kNothing,
       u"E#Group.West.V#[Proportion].A#Sales.C1#Widgets", 333, 0, 0, 0, 1, 1, 0},
      {"another parent through the temporary cube cache", kGermany, kWest, 3, kWestNodeCube,
       u"E#Group.West.V#[Proportion].A#Sales.C1#Widgets", 333, 0, 1, 0, 1, 0, 0},
      {"another year of the current entity: the data component, not the current currency cube", kEast, -1,
       kValueUSD, kNothing, u"Y#2024.A#Sales.C1#Widgets", 777, 0, 0, 1, 0, 1, 0},
      {"a year outside the application reads nothing", kEast, -1, kValueUSD, kNothing,
       u"Y#NEXT+1.A#Sales.C1#Widgets", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Selecting the unit again for each row empties the cache of the previous row and sets the
    // counts to 0.
    ASSERT_HR(S_OK, Unit(r.entity, r.parent, r.value));
    // This has to follow Unit, which replaces the cache along with the rest of the data unit.
    if (r.hold == kGermanyCube) m_unit.cache->HoldCurrencyCube(kActual, k2025, kGermany, kValueEUR);
    if (r.hold == kWestNodeCube) m_unit.cache->HoldNodeCube(kActual, k2025, kWest, kGroup);
    // None of these start values is a possible answer, so each out value must have been written by
    // the call.
    double value = -1;
    VARIANT_BOOL noData = 7, realData = 7;
    EXPECT_HR(S_OK, m_rules->ReadCell(CWideString(r.pov), &value, &noData, &realData));
    EXPECT_EQ(value, r.expected);
    // V#EUR is read once and found empty, so its no-data flag is TRUE. The year outside the
    // application is not read at all, so its flag is FALSE although the value is 0 as well.
    const bool read = r.currencyCube + r.nodeCube + r.data > 0;  // a cell not read has both flags FALSE
    EXPECT_EQ(noData, read && r.expected == 0 ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(realData, r.expected != 0 && !r.derived ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::GetCell"), r.currencyCube);
    EXPECT_EQ(QxMemCallCount("IQxvDSNodeCube2::GetCell"), r.nodeCube);
    EXPECT_EQ(QxMemCallCount("IQxvDSTempCubeCache::GetCurrencyCube"), r.cacheCurrency);
    EXPECT_EQ(QxMemCallCount("IQxvDSTempCubeCache::GetNodeCube"), r.cacheNode);
    EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), r.data);
    EXPECT_EQ(QxMemCallCount("IQxvDSData2::GetCurrencyCube"), r.companion);
    EXPECT_TRUE(Reports().empty());
  }
}

// A flag is -1 for true and 0 for false, as in a VARIANT_BOOL, but its VARIANT is a VT_I2 and not
// a VT_BOOL.
TEST_F(CellReadTest, TheFlagReadsAnswerVT_I2) {
  ASSERT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 12.5, FALSE));  // status 0x10
  // The two flags are not opposites: the derived A#Rent has a value, 12.5, and answers 0 to both
  // questions.
  struct Row {
    const char* name;
    const char16_t* pov;
    double value;
    SHORT noData, realData;
  } rows[] = {
      {"an input cell", u"A#Sales.C1#Widgets", 1000, 0, -1},
      {"an empty cell", u"A#Tax.C1#Widgets", 0, -1, 0},
      {"a derived rules cell holds no real data", u"A#Rent", 12.5, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double value = -1;
    SHORT flag = 7;
    EXPECT_HR(S_OK, Flagged(r.pov, false, &value, &flag));
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(flag, r.noData);
    EXPECT_HR(S_OK, Flagged(r.pov, true, &value, &flag));
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(flag, r.realData);
  }
  // A failed read: 0.0, no data, no real data; reported by ReadCell and again by the method.
  double value = -1;
  SHORT flag = 7;
  // The POV names no account, and an open account has no default to fall back on.
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Flagged(u"C1#Widgets", false, &value, &flag));
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(flag, -1);
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Flagged(u"C1#Widgets", true, &value, &flag));
  EXPECT_EQ(flag, 0);
  // Two calls with two reports each make four. ReadCell puts the POV in the report's parameter,
  // and the calling method puts it in the message.
  ASSERT_EQ(Codes(), (std::vector<HRESULT>(4, QXV_E_BAD_ACCOUNT)));
  EXPECT_EQ(Reports()[0].param, u"C1#Widgets");
  EXPECT_EQ(Reports()[1].message, u"C1#Widgets");
}

// Unlike ReadCell, GetCell loads the cell from the currency cube into a cache borrowed from the
// pool. Open members are filled in from the account before the load, so the seeded pairs hold
// different amounts at the top member and at None.
TEST_F(CellReadTest, GetCellReadsThroughAPooledCache) {
  // Cells that tell the defaults of an open ICP and open customs apart: East's
  // ICReceivables at [ICP Top] and at [ICP None], Cash at its Custom2 top and at None.
  CMemApplication& app = *m_server->App();
  // An open ICP on this account must give 175; 25 would mean that it had defaulted to [ICP None].
  app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kICReceivables, kQxvICPTop, 0, 0, 0, 0}, 175, 0, false);
  app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kICReceivables, kQxvICPNone, 0, 0, 0, 0}, 25, 0, false);
  // Cash has Total Flows as its Custom2 top, so A#Cash must answer 5000 and not the 9 stored at
  // None.
  app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, kTotalFlows, 0, 0}, 5000, 0,
              false);
  app.SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, 0, 0, 0}, 9, 0, false);
  // A load count of 0 means that the pool was bypassed, either for a direct read or because the
  // year lies outside the application.
  struct Row {
    const char* name;
    const char16_t* pov;
    double value;
    unsigned loads;  // into the pooled cache
  } rows[] = {
      {"a stored cell", u"A#Sales.C1#Widgets.C2#None.C3#None.C4#None", 1000, 1},
      {"open customs take the account's top members", u"A#Sales.C1#Gadgets", 400, 1},
      {"the top member itself holds nothing", u"A#Sales", 0, 1},
      {"an open ICP of an ICP account takes [ICP Top]", u"A#ICReceivables", 175, 1},
      {"an open custom takes its account's top member", u"A#Cash", 5000, 1},
      {"another period", u"P#Mar.A#Units.C1#Gadgets", 63, 1},
      {"an account of type 12 is read directly", u"A#GrossMarginPct", 0, 0},
      {"so are the system accounts 0x7F00000D", u"A#[Shares%Owned].C1#None.C2#None.C3#None.C4#None", 0, 0},
      {"and 0x7F00000E", u"A#[Voting%Owned].C1#None.C2#None.C3#None.C4#None", 0, 0},
      {"a year outside the application", u"Y#NEXT+1.A#Sales.C1#Widgets", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Sets the counts back for each row but leaves the data unit as it is.
    QxMemResetFaults();
    double value = -1;
    EXPECT_HR(S_OK, GetCell(r.pov, &value));
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::LoadDataToBuffer"), r.loads);
    // The direct read takes the IDs the call resolved: its POV is looked up once.
    EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemID[Account]"), 1u);
    // This member holds the POV for error reports during a call. It has to be empty afterwards, or
    // a later report could name the wrong cell.
    EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
  }
  EXPECT_TRUE(Reports().empty());
}

// Each failure happens at a different stage, from resolving the POV to loading the cell, and
// TearDown checks that a borrowed cache was given back each time. Missing customs are refused in
// order: A#AvgRate fails on Custom1, and once C1#None is given it fails on Custom2.
TEST_F(CellReadTest, GetCellFailuresLeaveZeroAndNoSlotLent) {
  // A second view of the same cell, so that W#ALL names two records.
  m_server->App()->SetCell(
      {kActual, k2025, kJan, kMemViewPeriodic, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 5, 0,
      false);
  struct Row {
    const char* name;
    const char16_t* pov;
    const char* armed;  // an operation that fails with E_FAIL, or null
    HRESULT hr;
    const char16_t* param;  // of the first report
  } rows[] = {
      {"more than one record", u"W#ALL.A#Sales.C1#Widgets", nullptr, QXV_E_MULTIPLE_CELLS, u""},
      {"an open account", u"C1#Widgets", nullptr, QXV_E_BAD_ACCOUNT, u"C1#Widgets"},
      {"an unknown label", u"A#Nope", nullptr, QXV_E_BAD_ACCOUNT, u"Nope"},
      {"an open custom without a default", u"A#AvgRate", nullptr, QXV_E_BAD_DEST_CUSTOM1, u""},
      {"the code names the custom", u"A#AvgRate.C1#None", nullptr, QXV_E_BAD_DEST_CUSTOM2, u""},
      {"the load fails", u"A#Sales.C1#Widgets", "IQxvDSCurrencyCube2::LoadDataToBuffer", E_FAIL, u""},
      {"the account type cannot be had", u"A#Sales.C1#Widgets", "IQxvDSAccounts::GetAccountType", E_FAIL, u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QxMemResetFaults();
    ClearReports();
    // Armed after the reset, which would otherwise disarm it again.
    if (r.armed) QxMemFailOperation(r.armed, E_FAIL);
    double value = -1;
    EXPECT_HR(r.hr, GetCell(r.pov, &value));
    EXPECT_EQ(value, 0.0);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports()[0].hr, r.hr);
    EXPECT_EQ(Reports()[0].param, r.param);
    // The first report tells the cause and the last one the whole POV. For A#Nope the first has
    // the parameter "Nope" and the last the message "A#Nope".
    EXPECT_EQ(Reports().back().message, r.pov);
  }
}

// In validation mode a read succeeds with 0.0 and touches no data. The no-data flag is 0, whereas
// a truly empty cell answers -1.
TEST_F(CellReadTest, ValidationModeReadsNothing) {
  m_rules->m_lValidationMode = 1;
  double value = -1;
  EXPECT_HR(S_OK, GetCell(u"A#Sales.C1#Widgets", &value));
  EXPECT_EQ(value, 0.0);
  SHORT flag = 7;
  EXPECT_HR(S_OK, Flagged(u"A#Sales.C1#Widgets", false, &value, &flag));
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(flag, 0);
  // The counts are unsigned, so a sum of 0 means that none of the three ways of reading was used.
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::GetCell") + QxMemCallCount("IQxvDSCurrencyCube2::LoadDataToBuffer") +
                QxMemCallCount("IQxvDSData2::ReadCell"),
            0u);
}

// The answers are -1 or 0 written to a whole BOOL, so they compare equal to VARIANT_TRUE and
// VARIANT_FALSE.
TEST_F(CellReadTest, ToleranceTests) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The limit itself, 1e-10, still counts as zero. A NaN fails every comparison and is therefore
  // not zero; the no-data value has all bits set, which makes it a NaN as well.
  struct Row {
    double value;
    BOOL zero;
  } zeros[] = {{1e-10, VARIANT_TRUE}, {-1e-10, VARIANT_TRUE}, {0.0, VARIANT_TRUE},
               {2e-10, VARIANT_FALSE}, {-2e-10, VARIANT_FALSE}, {nan, VARIANT_FALSE},
               {QxNoData(), VARIANT_FALSE}};
  for (const Row& r : zeros) {
    BOOL b = 7;
    EXPECT_HR(S_OK, m_rules->IsZero(r.value, &b));
    EXPECT_EQ(b, r.zero) << r.value;
  }
  // 0.1 + 0.2 misses 0.3 by about 6e-17 and counts as equal. Near 1.0 a difference of 1e-13 is
  // accepted and 1e-12 is not. A NaN is not even equal to itself.
  struct Pair {
    double a, b;
    BOOL equal;
  } pairs[] = {{0.3, 0.1 + 0.2, VARIANT_TRUE}, {1.0, 1.0 + 1e-13, VARIANT_TRUE}, {1.0, 1.0 + 1e-12, VARIANT_FALSE},
               {nan, nan, VARIANT_FALSE}, {1.0, nan, VARIANT_FALSE}};
  for (const Pair& p : pairs) {
    BOOL b = 7;
    EXPECT_HR(S_OK, m_rules->IsAlmostEqual(p.a, p.b, &b));
    EXPECT_EQ(b, p.equal) << p.a << " " << p.b;
  }
}

// The cell reads test for an initialised object first and for null pointers second; the tolerance
// tests do it the other way round. Calls with both faults at once tell the two orders apart.
TEST_F(CellReadTest, GuardsComeInTheirOrder) {
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr pov(u"A#Sales");
  VARIANT v;
  VariantInit(&v);
  double d = 0;
  BOOL b = 7;
  EXPECT_HR(E_UNEXPECTED, fresh->GetCell(pov.Get(), nullptr));
  EXPECT_HR(E_POINTER, m_rules->GetCell(pov.Get(), nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->GetCellNoData(pov.Get(), nullptr, &d));
  EXPECT_HR(E_POINTER, m_rules->GetCellNoData(pov.Get(), nullptr, &d));
  EXPECT_HR(E_POINTER, m_rules->GetCellRealData(pov.Get(), &v, nullptr));
  EXPECT_HR(E_POINTER, fresh->IsZero(0, nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->IsZero(0, &b));
  // The answer is cleared before the refusal, so the marker 7 is gone.
  EXPECT_EQ(b, FALSE);
  EXPECT_HR(E_POINTER, fresh->IsAlmostEqual(0, 0, nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->IsAlmostEqual(0, 0, &b));
  // Refusals by these guards are answered by their code alone.
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
