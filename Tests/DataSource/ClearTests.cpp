// ClearTests.cpp - QX.Clear and ConsolidationCopyAllData: what they write,
// what they refuse, and what stays after a failure.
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

constexpr LONG kYTD = kMemViewYTD;

// Each test gets a freshly built sample application and rules object, so what one test writes
// never reaches the next. Tests choose a data unit through Unit, call the rules object, and then
// look at three places: the store through Stored and CellCount, the data buffer through
// m_unit.buffer, and the error reports through Codes and Reports.
class ClearTest : public QxMemTest {
 protected:
  // Bit flags for Unit. A flag left out makes InitMembers receive null for that object, so kCubes
  // alone means a cube and no data buffer.
  enum { kCubes = 1, kBuffer = 2 };

  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_HR(S_OK, Unit(0, kEast, kCubes | kBuffer));
  }
  void TearDown() override {
    // m_rules is still null when SetUp failed before creating it, and the pool check must then be
    // skipped.
    if (m_rules) {
      for (LONG i = 0; i < 10; ++i) {
        // Starts at 1 so that a read which leaves the variable alone fails the check below instead
        // of passing as a free slot.
        BYTE inUse = 1;
        EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse));
        EXPECT_EQ(inUse, 0) << "pool slot " << i << " stayed lent";
      }
    }
    // The rules object goes first, then the data unit it was initialised with, and last the server
    // that supplied the interfaces of both.
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // January 2025 of an entity in USD.
  HRESULT Unit(LONG rulesFunction, LONG entity, int objects) {
    // Replaces the previous data unit, so a test may call Unit again to change the entity, the
    // rules function or the objects passed.
    m_unit = m_server->MakeDataUnit(kActual, k2025, entity, -1, kValueUSD);
    m_rules->SetRulesFunction(rulesFunction);
    TestBstr user(u"admin");
    HRESULT hr = m_rules->InitMembers(user.Get(), kActual, k2025, kJan, entity, -1, kValueUSD, 0.0,
                                      objects & kCubes ? m_unit.currencyCube.Get() : nullptr, nullptr,
                                      objects & kBuffer ? m_unit.dataBuffer.Get() : nullptr,
                                      m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
    // Drops the calls and reports made by the setup itself, so a test's counts start at zero here.
    // Planted failures go too, so QxMemFailOperation has to come after Unit.
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  HRESULT Clear(const char16_t* pov) {
    TestBstr b(pov);
    return m_rules->Clear(b.Get());
  }
  // Looks straight into the application's store, not through the rules object. The parent is fixed
  // at -1 and Custom3 and Custom4 at 0, so cells kept under another parent are not found.
  bool Stored(LONG entity, LONG period, LONG view, LONG account, LONG icp, LONG c1, LONG c2, CMemCell* cell,
              LONG value = kValueUSD) const {
    return m_server->App()->GetCell({kActual, k2025, period, view, entity, -1, value, account, icp, c1, c2, 0, 0},
                                    cell);
  }
  // Shorthand for East's USD cells in YTD without a partner and with Custom2 at 0. Only existence
  // is answered; the value is dropped.
  bool Stored(LONG account, LONG c1, LONG period = kJan) const {
    CMemCell cell;
    return Stored(kEast, period, kYTD, account, kQxvICPNone, c1, 0, &cell);
  }
  // Counts the whole application, so comparing it before and after a call also reveals a write to
  // an unexpected entity or period.
  size_t CellCount() const { return m_server->App()->CountCells([](const qx_mem::SubCubeKey&) { return true; }); }
  std::vector<HRESULT> Codes() const {
    std::vector<HRESULT> codes;
    for (const QxMemReport& r : Reports()) codes.push_back(r.hr);
    return codes;
  }
  // The current data unit is what InitMembers set.
  void ExpectDataUnitOf(LONG entity) {
    const CQxvDSRulesOM& q = *m_rules;
    EXPECT_EQ(q.m_lScenario, kActual);
    EXPECT_EQ(q.m_lYear, k2025);
    EXPECT_EQ(q.m_lPeriod, kJan);
    EXPECT_EQ(q.m_lEntity, entity);
    EXPECT_EQ(q.m_lParent, -1);
    EXPECT_EQ(q.m_lValue, kValueUSD);
    // The text kept for error logging must be empty again after a call, whether the call succeeded
    // or failed.
    EXPECT_EQ(q.m_strInputParametersForErrorLogging.Str(), u"");
  }

  // Declared first and therefore destroyed last, which matches the order TearDown uses.
  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_unit;
};

// Dimensions the text leaves out are cleared across all their stored members: A#Units names no
// custom, yet both Widgets and Gadgets go.
TEST_F(ClearTest, ClearOfAnAccountEmptiesEveryCellOfItInThePeriodAndView) {
  ASSERT_HR(S_OK, m_rules->Round(10));
  EXPECT_HR(S_OK, Clear(u"A#Units"));
  EXPECT_FALSE(Stored(kUnits, kWidgets));
  EXPECT_FALSE(Stored(kUnits, kGadgets));
  EXPECT_TRUE(Stored(kUnits, kWidgets, kFeb)) << "another period stays";
  EXPECT_TRUE(Stored(kSales, kWidgets)) << "another account stays";
  // One write for Widgets and one for Gadgets; combinations without a stored cell cost no write.
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 2u);
  EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetIsCalculated"), 0u) << "a clear is never lowered to 0x10";
  EXPECT_TRUE(Reports().empty());
  ExpectDataUnitOf(kEast);

  // A cell that holds nothing is not written.
  QxMemResetFaults();
  EXPECT_HR(S_OK, Clear(u"A#Rent.C1#None.C2#None.C3#None.C4#None"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);

  // Nor is a stored cell that holds the no-data value.
  m_server->App()->SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0},
                           QxNoData(), 0, false);
  QxMemResetFaults();
  EXPECT_HR(S_OK, Clear(u"A#Rent.C1#None.C2#None.C3#None.C4#None"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  // Tells this case from the one before: the cell was there and was read, and it was skipped
  // because of its value.
  EXPECT_GT(QxMemCallCount("IQxvDSCurrencyCube2::LoadDataToBuffer"), 0u) << "the cell was loaded";
}

TEST_F(ClearTest, ClearIntoTheDataBufferMarksTheRecordsNoData) {
  // Without a cube the clear has only the data buffer to write to.
  ASSERT_HR(S_OK, Unit(0, kEast, kBuffer));
  ASSERT_HR(S_OK, m_rules->Round(10));
  EXPECT_HR(S_OK, Clear(u"A#Units"));
  const auto records = m_unit.buffer->Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& [ids, record] : records) {
    // The ids follow the order of the store's keys: index 4 is the entity, 6 the value member and
    // 7 the account.
    EXPECT_EQ(ids[4], kEast);
    EXPECT_EQ(ids[7], kUnits);
    EXPECT_TRUE(record.noData);
    EXPECT_EQ(record.value, 0.0);
  }
  EXPECT_TRUE(Stored(kUnits, kWidgets)) << "the store is the host's to change from the buffer";
}

TEST_F(ClearTest, ClearRefusesWhatItMayNotClearAndClearsNothing) {
  struct Row {
    const char* name;
    LONG rulesFunction;
    int objects;
    const char16_t* pov;
    // The expected end of the report list, oldest first. Its last code is also what Clear must
    // return, so a parent account reports QXV_E_BAD_DEST_ACCOUNT but returns
    // QXV_E_OUTSIDE_DATAUNIT.
    std::vector<HRESULT> reports;
    const char16_t* param;  // of the last report
  } rows[] = {
      {"another entity", 0, kCubes | kBuffer, u"E#Germany.V#<Entity Currency>.A#Units", {QXV_E_OUTSIDE_DATAUNIT},
       u"E#Germany.V#<Entity Currency>.A#Units"},
      {"another period", 0, kCubes | kBuffer, u"P#Feb.A#Units", {QXV_E_OUTSIDE_DATAUNIT}, u"P#Feb.A#Units"},
      {"a parent account", 0, kCubes | kBuffer, u"A#GrossMargin", {QXV_E_BAD_DEST_ACCOUNT, QXV_E_OUTSIDE_DATAUNIT},
       u"A#GrossMargin"},
      {"an unknown label", 0, kCubes | kBuffer, u"A#Units.C1#Nope", {QXV_E_BAD_CUSTOM, QXV_E_BAD_CUSTOM}, u""},
      {"code 7 without a data buffer", 7, kCubes, u"E#Germany.V#<Entity Currency>.A#Units",
       {QXV_E_OUTSIDE_DATAUNIT}, u"E#Germany.V#<Entity Currency>.A#Units"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Unit(r.rulesFunction, kEast, r.objects));
    const size_t cells = CellCount();
    EXPECT_HR(r.reports.back(), Clear(r.pov));
    EXPECT_EQ(CellCount(), cells);
    // m_unit keeps its buffer even when InitMembers was given null for it, so this holds for the
    // row without a data buffer as well.
    EXPECT_EQ(m_unit.buffer->TotalRecords(), 0);
    const auto codes = Codes();
    // Guards the iterator arithmetic below, which would step before the start of a shorter list.
    // Only the tail is compared, so earlier reports are allowed.
    ASSERT_GE(codes.size(), r.reports.size());
    EXPECT_EQ(std::vector<HRESULT>(codes.end() - static_cast<long>(r.reports.size()), codes.end()), r.reports);
    EXPECT_EQ(Reports().back().param, r.param);
    EXPECT_EQ(Reports().back().message, r.pov);
    ExpectDataUnitOf(kEast);
  }
}

TEST_F(ClearTest, UnderCode7AnotherSubCubeIsClearedThroughTheDataBuffer) {
  // Rules function 7 may reach another entity's sub-cube, but only with a data buffer; the refusal
  // table above covers the same text without one.
  ASSERT_HR(S_OK, Unit(7, kEast, kCubes | kBuffer));
  EXPECT_HR(S_OK, Clear(u"E#Germany.V#<Entity Currency>.A#Units"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u) << "East's cube is not Germany's";
  const auto records = m_unit.buffer->Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& [ids, record] : records) {
    EXPECT_EQ(ids[4], kGermany);
    // <Entity Currency> is resolved for the entity named in the text, so Germany gives EUR
    // although the current data unit is in USD.
    EXPECT_EQ(ids[6], kValueEUR);
    EXPECT_EQ(ids[7], kUnits);
    EXPECT_TRUE(record.noData);
  }
  EXPECT_TRUE(Stored(kUnits, kWidgets)) << "East's own cell is untouched";
  ExpectDataUnitOf(kEast);

  // Another period of the host's own sub-cube is in its cube, buffer or none.
  for (const int objects : {int{kCubes | kBuffer}, int{kCubes}}) {
    SCOPED_TRACE(objects);
    ASSERT_HR(S_OK, Unit(7, kEast, objects));
    // On the second pass this relies on the cell put back at the end of the first.
    ASSERT_TRUE(Stored(kUnits, kWidgets, kFeb));
    EXPECT_HR(S_OK, Clear(u"P#Feb.A#Units.C1#Widgets"));
    EXPECT_FALSE(Stored(kUnits, kWidgets, kFeb));
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 1u);
    EXPECT_EQ(m_unit.buffer->TotalRecords(), 0);
    EXPECT_TRUE(Reports().empty());
    ExpectDataUnitOf(kEast);
    // Restores the cleared February cell, so the pass without a data buffer has something to
    // clear.
    m_server->App()->SetCell({kActual, k2025, kFeb, kYTD, kEast, -1, kValueUSD, kUnits, kQxvICPNone, kWidgets, 0, 0, 0},
                             220, 0, false);
  }
}

TEST_F(ClearTest, AFailingWriteStopsTheClearAndKeepsWhatWasCleared) {
  // The last argument is the number of calls let through before the failure: with 1, Widgets is
  // cleared and the write for Gadgets fails.
  QxMemFailOperation("IQxvDSCurrencyCube2::SetCell", E_FAIL, 1, 1);
  EXPECT_HR(E_FAIL, Clear(u"A#Units"));
  EXPECT_FALSE(Stored(kUnits, kWidgets)) << "the first record was cleared";
  EXPECT_TRUE(Stored(kUnits, kGadgets));
  EXPECT_EQ(Codes(), (std::vector<HRESULT>{E_FAIL, E_FAIL})) << "by the writer and by Clear";
  ExpectDataUnitOf(kEast);
}

TEST_F(ClearTest, ValidationModeParsesChecksAndLoadsButWritesNothing) {
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(S_OK, Clear(u"A#Units"));
  EXPECT_TRUE(Stored(kUnits, kWidgets));
  // The load shows that the clear ran up to the point of writing and did not return early.
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::LoadDataToBuffer"), 1u);
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  // Validation mode leaves the checks on: a destination refused in a normal run is refused here
  // with the same code.
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, Clear(u"P#Feb.A#Units"));
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, Clear(u"A#GrossMargin"));
}

// ---- ConsolidationCopyAllData ---------------------------------------------------------------------

TEST_F(ClearTest, CopyIsForConsolidateOnly) {
  // SetUp left the rules function at 0, so the call is refused in a normal run and in validation
  // mode alike.
  for (LONG mode : {0, 1}) {
    m_rules->m_lValidationMode = mode;
    ClearReports();
    EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION,
              m_rules->ConsolidationCopyAllData(kActual, k2025, kJan, kYTD, kGermany, -1, kValueEUR, 1.0))
        << mode;
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].flag1, 1);
  }
}

TEST_F(ClearTest, CopyWritesTheConsolidatedAccountsTimesTheMultiplier) {
  // A system account in East's data, which is never copied.
  m_server->App()->SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kQxvAccountPCon, kGermany, 0, 0, 0, 0},
                           100, 0, false);
  // Rules function 2 is the one the copy accepts. Group becomes the destination, and East is read
  // as a foreign source.
  ASSERT_HR(S_OK, Unit(2, kGroup, kCubes));
  ASSERT_HR(S_OK, m_rules->Round(10));
  const size_t cells = CellCount();
  // The call names West as the parent, while East's USD cells are stored under parent -1; the copy
  // finds them all the same.
  EXPECT_HR(S_OK, m_rules->ConsolidationCopyAllData(kActual, k2025, kJan, kYTD, kEast, kWest, kValueUSD, 0.5));
  // Seven of the nine new cells are listed below. Each expected value is the source times 0.5, so
  // 500 for Sales of Widgets comes from 1000.
  EXPECT_EQ(CellCount(), cells + 9);
  struct Expect {
    LONG account, icp, c1, c2;
    double value;
  } copied[] = {{kSales, kQxvICPNone, kWidgets, 0, 500},  {kSales, kQxvICPNone, kGadgets, 0, 200},
                {kCOGS, kQxvICPNone, kGadgets, 0, 130},   {kOpEx, kQxvICPNone, kWidgets, 0, 60},
                {kCash, kQxvICPNone, 0, kClosing, 2500},  {kICReceivables, kGermany, 0, 0, 80},
                {kICPayables, kCorporate, 0, 0, 40}};
  for (const Expect& e : copied) {
    CMemCell cell;
    ASSERT_TRUE(Stored(kGroup, kJan, kYTD, e.account, e.icp, e.c1, e.c2, &cell)) << e.account;
    EXPECT_EQ(cell.value, e.value) << e.account;
    EXPECT_EQ(cell.status, 0x20) << e.account;
  }
  CMemCell cell;
  EXPECT_FALSE(Stored(kGroup, kJan, kYTD, kUnits, kQxvICPNone, kWidgets, 0, &cell)) << "not consolidated";
  EXPECT_FALSE(Stored(kGroup, kJan, kYTD, kQxvAccountPCon, kGermany, 0, 0, &cell)) << "a system account";
  // One question per account: the records of an account stand together.
  EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetIsConsolidated"), 9u);
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::LoadAllDataToBuffer"), 1u) << "East is not the cube's data unit";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClearTest, ANoDataSourceRecordIsCopiedAsNoDataAndReadsAsNoData) {
  m_server->App()->SetCell({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kSales, kQxvICPNone, kGadgets, 0, 0, 0},
                           QxNoData(), 0, false);
  ASSERT_HR(S_OK, Unit(2, kGroup, kCubes));
  EXPECT_HR(S_OK, m_rules->ConsolidationCopyAllData(kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, 0.5));
  CMemCell cell;
  ASSERT_TRUE(Stored(kGroup, kJan, kYTD, kSales, kQxvICPNone, kGadgets, 0, &cell));
  // The multiplier must pass over the no-data marker: the copy creates the cell with the marker
  // intact, so later reads still recognise it.
  EXPECT_TRUE(QxIsNoData(cell.value)) << "not multiplied: " << cell.value;

  TestBstr pov(u"A#Sales.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None");
  // A value no read should return, so the 0.0 expected below proves that GetCell wrote its output.
  DOUBLE d = 7.0;
  EXPECT_HR(S_OK, m_rules->GetCell(pov.Get(), &d));
  EXPECT_EQ(d, 0.0);
  VARIANT noData;
  VariantInit(&noData);
  d = 7.0;
  EXPECT_HR(S_OK, m_rules->GetCellNoData(pov.Get(), &noData, &d));
  EXPECT_EQ(d, 0.0);
  // The flag comes back as a 16-bit integer holding -1, the number Visual Basic uses for True, and
  // not as VT_BOOL.
  EXPECT_EQ(noData.vt, VT_I2);
  EXPECT_EQ(noData.iVal, -1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ClearTest, AFailingCopyKeepsWhatItWrote) {
  ASSERT_HR(S_OK, Unit(2, kGroup, kCubes));
  const size_t cells = CellCount();
  // Two writes go through and the third fails. Nothing is rolled back, which is why the store ends
  // with exactly two more cells.
  QxMemFailOperation("IQxvDSCurrencyCube2::SetCell", E_FAIL, 1, 2);
  EXPECT_HR(E_FAIL, m_rules->ConsolidationCopyAllData(kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, 1.0));
  EXPECT_EQ(CellCount(), cells + 2);
  // The innermost level reports first. The copy has one level more than Clear, hence three reports
  // for a single failed write instead of two.
  EXPECT_EQ(Codes(), (std::vector<HRESULT>{E_FAIL, E_FAIL, E_FAIL})) << "the writer, the copy and the method";
}

}  // namespace
