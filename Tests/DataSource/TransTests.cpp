// TransTests.cpp - QX.Trans and QX.TransPeriodic: the factors (numbers,
// rates, cell values), the source's defaults and re-keying, the three
// arithmetic paths with the worked numbers, the sign rule before the
// prior-period additions, and every refusal, through IDispatch on Germany's
// data unit in USD. Germany's sample cells in EUR stand in its currency total.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "TransTestFixture.h"

namespace {

using namespace qx_trans_test;

class TransStatementTest : public GermanyTransTest {
 protected:
  HRESULT Trans(const char16_t* dest, const char16_t* source, const char16_t* f1, const char16_t* f2 = u"") {
    return Script(u"Trans", {dest, source, f1, f2});
  }
  HRESULT TransPeriodic(const char16_t* dest, const char16_t* source, const char16_t* f1, const char16_t* f2 = u"") {
    return Script(u"TransPeriodic", {dest, source, f1, f2});
  }
  // Sales of Widgets translated at the given factors: Germany's 2000 EUR in January.
  std::string Widgets(const char16_t* f1, const char16_t* f2) {
    EXPECT_HR(S_OK, Trans(u"A#Sales.C1#Widgets", u"A#Sales.C1#Widgets", f1, f2)) << U8(f1) << " / " << U8(f2);
    return Out(kJan, kSales, kQxvICPNone, kWidgets);
  }
};

struct FactorCase {
  const char16_t* f1;
  const char16_t* f2;
  double expected;  // what 2000 becomes
};

TEST_F(TransStatementTest, FactorsAreNumbersRatesOrCellValues) {
  const std::u16string longTwo = u"0." + std::u16string(300, u'0') + u"2e301";
  const FactorCase cases[] = {
      {u"1.5", u"", 3000},
      {u"", u"", 0},                                   // two empty factors write 0.0
      {u"1.2", u"1.0", 2000 * 1.2 - 2000 * 1.0},       // v x f1 - v x f2
      {u" 2\t", u"", 4000},                            // blanks and tabs trimmed
      {u"1\t.5", u"", 3000},                           // a tab inside goes
      {u"+2", u"-0.5", 5000},                          // signs allowed
      {u"A#AvgRate", u"", 2000 * 1.100},               // Germany's own EUR->USD rate
      {u"A#ClosingRate.E#France", u"", 2000 * 1.088},  // France's: the application's
      {u"A#AvgRate.V#EUR", u"", 2000},                 // EUR to EUR
      {u"A#ClosingRate", u"A#AvgRate", 2000 * 1.088 - 2000 * 1.100},
      {u"A#Price.C1#Widgets", u"", 2000 * 10.0},       // a cell value of the currency total
      {u"A#Price.C1#Gadgets.P#Feb", u"", 2000 * 20.11},
      {u"A#Price.C1#Widgets.E#East", u"", 2000 * 10.0},
      {u"A#Price.C1#Widgets.P#Apr", u"", 0},           // a cell without data reads 0.0
      // A number by its value, however long it is written: below the doubles 0.
      {QxTestOneEMinus331(), u"", 0},
      {u"", longTwo.c_str(), -4000},
  };
  for (const FactorCase& c : cases) {
    EXPECT_EQ(Widgets(c.f1, c.f2), Fixed(c.expected)) << U8(c.f1) << " / " << U8(c.f2);
    EXPECT_EQ(m_rules->m_lValue, kValueUSD) << "the value member is given back after a factor read";
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, ANumberUnderTheLocalesDecimalComma) {
  QxTestSetNumberFormat(",", ".");
  const std::string comma = Widgets(u"1,5", u"");
  const std::string point = Widgets(u"0.5", u"");  // the point is the thousands separator there: 05
  QxTestClearNumberFormat();
  EXPECT_EQ(comma, Fixed(3000));
  EXPECT_EQ(point, Fixed(10000));
  // A point of two characters makes the number longer than its text: it is read whole all the same.
  QxTestSetNumberFormat("<>", "");
  const std::u16string longer = u"1." + std::u16string(197, u'0') + u"5";
  const std::string twoCharacters = Widgets(longer.c_str(), u"");
  QxTestClearNumberFormat();
  EXPECT_EQ(twoCharacters, Fixed(2000));
}

TEST_F(TransStatementTest, BadFactorsAndDestinations) {
  struct Bad {
    const char16_t* dest;
    const char16_t* f1;
    const char16_t* f2;
    HRESULT hr;
    const char16_t* param;  // of the first report
  } cases[] = {
      {u"A#Sales.C1#Widgets", u"C1#Widgets", u"", QXV_E_BAD_ACCOUNT, u"C1#Widgets"},  // a POV without an account
      {u"A#Sales.C1#Widgets", u"1", u"C1#Widgets", QXV_E_BAD_OPERAND, u""},
      {u"A#Sales.C1#Widgets", u"2*A#Sales", u"", QXV_E_BAD_ACCOUNT, u"2*A#Sales"},    // no number: a constant POV
      {u"A#Sales.C1#Widgets", u"1.5abc", u"", QXV_E_BAD_ACCOUNT, u"1.5abc"},
      {u"A#Sales.C1#Widgets", u"A#NoSuchAccount", u"", QXV_E_BAD_ACCOUNT, nullptr},
      {u"A#Sales.C1#Widgets", u"1e999", u"", QXV_E_UNEXPECTED, u"1e999"},
      {u"A#Sales.C1#Widgets", QxTestOneE395(), u"", QXV_E_UNEXPECTED, QxTestOneE395()},  // as 1e395 is
      {u"E#France.A#Sales.C1#Widgets", u"1", u"", QXV_E_OUTSIDE_DATAUNIT, u"E#France.A#Sales.C1#Widgets"},
      {u"P#Feb.A#Sales.C1#Widgets", u"1", u"", QXV_E_OUTSIDE_DATAUNIT, u"P#Feb.A#Sales.C1#Widgets"},
      {u"A#GrossMargin", u"1", u"", QXV_E_OUTSIDE_DATAUNIT, nullptr},  // refused by the destination check
  };
  for (const Bad& c : cases) {
    ClearReports();
    EXPECT_HR(c.hr, Trans(c.dest, u"A#Sales.C1#Widgets", c.f1, c.f2)) << U8(c.f1);
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_GE(reports.size(), 2u) << U8(c.f1);
    if (c.param) {
      EXPECT_EQ(reports.front().param, c.param) << U8(c.f1);
    }
    EXPECT_EQ(reports.back().message.substr(0, std::u16string(c.dest).size()), c.dest) << "the method's own report";
    EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), "none") << U8(c.f1);
    EXPECT_EQ(m_rules->m_lValue, kValueUSD);
    EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
  }
}

TEST_F(TransStatementTest, ARateFactorWithoutAnyRateIsZeroAndNearZeroRatesFallBack) {
  // No rate in April anywhere, triangulation included: 0.0, so 0.0 is written.
  EXPECT_EQ(Widgets(u"A#AvgRate.P#Apr.V#GBP", u""), Fixed(0));
  // A direct rate of 0 or 1e-14 is missing: the inverse answers.
  for (double d : {0.0, 1e-14}) {
    SetRate(kGermany, kAvgRate, kEURMember, kUSDMember, kApr, d);
    SetRate(kGermany, kAvgRate, kUSDMember, kEURMember, kApr, 0.8);
    EXPECT_EQ(Widgets(u"A#AvgRate.P#Apr", u""), Fixed(2500)) << d;
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, TheSourceDefaultsAndReKeying) {
  // An empty source is the destination's own cells, read from the currency total (EUR Total).
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kSales, kQxvICPNone, kGadgets, kNone, 123);
  EXPECT_HR(S_OK, Trans(u"A#Sales.C1#Gadgets", u"", u"2"));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kGadgets), Fixed(246));
  // A destination that names only the account takes the source's Custom1 onto its own list.
  EXPECT_HR(S_OK, Trans(u"A#Forecast", u"A#Sales.C1#Widgets", u"1"));
  EXPECT_EQ(Out(kJan, kForecast, kQxvICPNone, kWidgets), Fixed(2000));
  EXPECT_EQ(Out(kJan, kForecast, kQxvICPNone, kGadgets), Fixed(2000));
  // A target cell the destination's account cannot hold is skipped without a message: Rent has no products.
  EXPECT_HR(S_OK, Trans(u"A#Rent", u"A#Sales", u"1"));
  EXPECT_EQ(Out(kJan, kRent, kQxvICPNone, kWidgets), "none");
  EXPECT_EQ(Out(kJan, kRent, kQxvICPNone, kGadgets), "none");
  // The source's view plays no part; a source value named stands.
  EXPECT_HR(S_OK, Trans(u"A#Units.C1#Widgets", u"W#Periodic.V#EUR.A#Units.C1#Widgets", u"1"));
  EXPECT_EQ(Out(kJan, kUnits, kQxvICPNone, kWidgets), Fixed(200));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, TheSignChangesBetweenSignClassesBeforeThePriorPeriodIsAdded) {
  // Revenue (code 0) into an expense (code 1): negated.
  EXPECT_HR(S_OK, Trans(u"A#COGS.C1#Widgets", u"A#Sales.C1#Widgets", u"1"));
  EXPECT_EQ(Out(kJan, kCOGS, kQxvICPNone, kWidgets), Fixed(-2000));
  // Revenue into revenue: kept.
  EXPECT_HR(S_OK, Trans(u"A#Forecast.C1#Widgets", u"A#Sales.C1#Widgets", u"1"));
  EXPECT_EQ(Out(kJan, kForecast, kQxvICPNone, kWidgets), Fixed(2000));

  // February, periodic: -(10 x 2) + 30, not -(10 x 2 + 30).
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kRent, kQxvICPNone, kNone, kNone, 10);
  SetGermanyCell(kValueUSD, kJan, kYTD, kSalesPerEntity, kQxvICPNone, kNone, kNone, 30);
  EXPECT_HR(S_OK, TransPeriodic(u"A#SalesPerEntity", u"A#Rent", u"2", u"0"));
  EXPECT_EQ(Out(kFeb, kSalesPerEntity, kQxvICPNone, kNone), Fixed(10));
}

// Only the account and the customs take part in the sign rule and the test
// of a filled-in cell: a cell that differs from its source in the ICP alone
// is written as it is, here where the metadata would refuse every custom.
TEST_F(TransStatementTest, ACellThatDiffersFromItsSourceOnlyInTheICPIsWrittenUntested) {
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kICReceivables, kFrance, kNone, kNone, 50);
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", S_OK, 100, 0, QxMemFire::MayNot);
  EXPECT_HR(S_OK, Trans(u"A#ICReceivables.I#East", u"A#ICReceivables.I#France", u"2"));
  EXPECT_EQ(Out(kJan, kICReceivables, kEast, kNone), Fixed(100));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, ThePeriodicPathsWithTheWorkedNumbers) {
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  // Cell type code 1: 10 x 2 + the prior period's year-to-date 30 = 50.
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kRent, kQxvICPNone, kNone, kNone, 10);
  SetGermanyCell(kValueUSD, kJan, kYTD, kRent, kQxvICPNone, kNone, kNone, 30);
  EXPECT_HR(S_OK, TransPeriodic(u"A#Rent", u"", u"2", u"0"));
  EXPECT_EQ(Out(kFeb, kRent, kQxvICPNone, kNone), Fixed(50));
  // Cell type codes 2 to 4: (10 - 4) x 2 + the prior period's periodic 7 = 19.
  struct Movement {
    const char* name;
    const char16_t* destination;
    LONG account, icp, c1;
  } movements[] = {
      {"code 2, an asset", u"A#ICReceivables.I#France", kICReceivables, kFrance, kNone},
      {"code 3, a liability", u"A#ICPayables.I#East", kICPayables, kEast, kNone},
      {"code 4, a flow", u"A#Units.C1#Widgets", kUnits, kQxvICPNone, kWidgets},
  };
  for (const Movement& m : movements) {
    SCOPED_TRACE(m.name);
    SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, m.account, m.icp, m.c1, kNone, 10);
    SetGermanyCell(kValueEURTotal, kJan, kPeriodic, m.account, m.icp, m.c1, kNone, 4);
    SetGermanyCell(kValueUSD, kJan, kPeriodic, m.account, m.icp, m.c1, kNone, 7);
    EXPECT_HR(S_OK, TransPeriodic(m.destination, u"", u"2", u"0"));
    EXPECT_EQ(Out(kFeb, m.account, m.icp, m.c1), Fixed(19));
  }
  // Without prior cells on either side only the period's own value counts.
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kRentAlloc, kQxvICPNone, kNone, kNone, 10);
  EXPECT_HR(S_OK, TransPeriodic(u"A#RentAlloc", u"", u"2"));
  EXPECT_EQ(Out(kFeb, kRentAlloc, kQxvICPNone, kNone), Fixed(20));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, OnThePeriodicPathsACellWithoutDataMovesNothing) {
  // A cell that the rules cleared holds no data: no movement, so the prior amount carries on.
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  const double noData = QxNoData();
  // Cell type code 1: 0 x 2 + the prior period's year-to-date 30.
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kRent, kQxvICPNone, kNone, kNone, noData);
  SetGermanyCell(kValueUSD, kJan, kYTD, kRent, kQxvICPNone, kNone, kNone, 30);
  EXPECT_HR(S_OK, TransPeriodic(u"A#Rent", u"", u"2", u"0"));
  EXPECT_EQ(Out(kFeb, kRent, kQxvICPNone, kNone), Fixed(30));
  // Cell type code 3: (0 - 4) x 2 + the prior period's periodic 7.
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kICPayables, kEast, kNone, kNone, noData);
  SetGermanyCell(kValueEURTotal, kJan, kPeriodic, kICPayables, kEast, kNone, kNone, 4);
  SetGermanyCell(kValueUSD, kJan, kPeriodic, kICPayables, kEast, kNone, kNone, 7);
  EXPECT_HR(S_OK, TransPeriodic(u"A#ICPayables.I#East", u"", u"2", u"0"));
  EXPECT_EQ(Out(kFeb, kICPayables, kEast, kNone), Fixed(-1));
  // Into the other sign class: -(0 x 2) + 30, a number, not a negated no-data value.
  SetGermanyCell(kValueUSD, kJan, kYTD, kSalesPerEntity, kQxvICPNone, kNone, kNone, 30);
  EXPECT_HR(S_OK, TransPeriodic(u"A#SalesPerEntity", u"A#Rent", u"2", u"0"));
  EXPECT_EQ(Out(kFeb, kSalesPerEntity, kQxvICPNone, kNone), Fixed(30));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(TransStatementTest, TransPeriodicInTheFirstPeriodIsTrans) {
  EXPECT_HR(S_OK, TransPeriodic(u"A#Sales.C1#Widgets", u"", u"1.5"));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), Fixed(3000));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::GetCell"), 0u);
}

TEST_F(TransStatementTest, ASourceCellWithoutDataLeavesTheDestinationWithoutData) {
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kRent, kQxvICPNone, kNone, kNone, QxNoData());
  EXPECT_HR(S_OK, Trans(u"A#Rent", u"", u"2"));
  EXPECT_EQ(Out(kJan, kRent, kQxvICPNone, kNone), "no data");
  // The same through the data buffer, which Translate writes when the host gives one.
  ASSERT_HR(S_OK, GermanyInUSD(kJan, true));
  EXPECT_HR(S_OK, Trans(u"A#Rent", u"", u"2"));
  const CMemBufferRecord* record = m_unit.buffer->Find(
      {kActual, k2025, kJan, kYTD, kGermany, -1, kValueUSD, kRent, kQxvICPNone, kNone, kNone, kNone, kNone});
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->noData);
}

TEST_F(TransStatementTest, RulesFunctionAndValidationMode) {
  // Outside Translate in validation mode 0 the method refuses; the work refuses in every mode.
  ASSERT_HR(S_OK, Unit(kRulesCalculate, kGermany, -1, kValueUSD));
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Trans(u"A#Sales.C1#Widgets", u"", u"1"));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042876:11"}));
  m_rules->SetValidationMode(1);
  ClearReports();
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, TransPeriodic(u"A#Sales.C1#Widgets", u"", u"1"));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042876:11", "80042876:00"}));

  // Under Translate in validation mode: checked, nothing read or written.
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  m_rules->SetValidationMode(1);
  EXPECT_HR(S_OK, TransPeriodic(u"A#Sales.C1#Widgets", u"A#Sales", u"A#AvgRate", u"A#Price.C1#Widgets"));
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetData"), 0u);
  EXPECT_EQ(Out(kFeb, kSales, kQxvICPNone, kWidgets), "none");
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Trans(u"A#Sales.C1#Widgets", u"", u"C1#Widgets"));
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, Trans(u"A#GrossMargin", u"", u"1"));
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Trans(u"A#Sales.C1#Widgets", u"A#NoSuchAccount", u"1"));

  // The rule-file check runs without a data unit.
  m_rules->m_lScenario = m_rules->m_lYear = m_rules->m_lPeriod = m_rules->m_lEntity = m_rules->m_lValue = -1;
  EXPECT_HR(S_OK, Trans(u"A#Sales.C1#Widgets", u"", u"1"));
  m_rules->SetValidationMode(0);
}

TEST_F(TransStatementTest, WithoutACurrencyCubeThePeriodicPathRefuses) {
  ASSERT_HR(S_OK, GermanyInUSD(kFeb, true, false));
  SetGermanyCell(kValueEURTotal, kFeb, kPeriodic, kRent, kQxvICPNone, kNone, kNone, 10);
  EXPECT_HR(QXV_E_UNEXPECTED, TransPeriodic(u"A#Rent", u"", u"2"));
  EXPECT_EQ(m_unit.buffer->TotalRecords(), 0) << "nothing written";
  EXPECT_FALSE(Reports().empty());
  // Year-to-date needs no prior period.
  EXPECT_HR(S_OK, Trans(u"A#Rent", u"", u"2"));
}

TEST_F(TransStatementTest, AnAmountBeyondTheDoublesIsRefusedAndNotWritten) {
  // 2000 x 1e308 is no finite number.
  EXPECT_HR(E_INVALIDARG, Trans(u"A#Sales.C1#Widgets", u"", u"1e308"));
  EXPECT_HR(E_INVALIDARG, TransPeriodic(u"A#Sales.C1#Widgets", u"", u"1e308"));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), "none");
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().front().hr, E_INVALIDARG);
}

TEST_F(TransStatementTest, AWriteThatAddsInTheDataBufferIsRefusedBeyondTheDoubles) {
  // Under Translate every buffer write adds: 2000 x 8e304 fits a double, twice it does not.
  ASSERT_HR(S_OK, GermanyInUSD(kJan, true));
  ASSERT_HR(S_OK, Trans(u"A#Sales", u"", u"8e304", u"1"));
  ClearReports();
  EXPECT_HR(E_INVALIDARG, Trans(u"A#Sales", u"", u"8e304", u"1"));
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().front().hr, E_INVALIDARG);
  const CMemBufferRecord* widgets = m_unit.buffer->Find(
      {kActual, k2025, kJan, kYTD, kGermany, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, kNone, kNone, kNone});
  ASSERT_NE(widgets, nullptr);
  EXPECT_EQ(widgets->value, 2000 * 8e304) << "the record keeps its amount";
  for (const auto& [ids, record] : m_unit.buffer->Records()) EXPECT_TRUE(std::isfinite(record.value));
}

TEST_F(TransStatementTest, AFailureInsideStopsTheStatementAndGivesThePoolBack) {
  QxMemFailOperation("IQxvDSCurrencyCube2::SetCell", E_FAIL, 1, 1);
  EXPECT_HR(E_FAIL, Trans(u"A#Sales", u"", u"1"));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), Fixed(2000)) << "written before the failure";
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kGadgets), "none") << "not written after it";
  // The writer, the work and the method each report it.
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80004005:00", "80004005:00", "80004005:00"}));
  ExpectPoolFree();
  // The source's load fails (Germany's EUR total comes from the data component):
  // nothing is written, and the slot the load was to fill is given back.
  ClearReports();
  QxMemResetFaults();
  QxMemFailOperation("IQxvDSData2::LoadDataToBuffer", E_FAIL);
  EXPECT_HR(E_FAIL, Trans(u"A#Sales.C1#Gadgets", u"", u"1"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kGadgets), "none");
  EXPECT_FALSE(Reports().empty());
  ExpectPoolFree();
}

// The translation's own report of a failure passed on (before the method's)
// names the line of the call that failed: two failing calls, two lines.
TEST_F(TransStatementTest, APassedOnFailureNamesTheLineOfItsCall) {
  std::set<LONG> lines;
  for (const char* op : {"IQxvDSCurrencyCube2::SetCell", "IQxvDSEntities::GetDefaultCurrencyValueID"}) {
    SCOPED_TRACE(op);
    ClearReports();
    QxMemFailOperation(op, E_FAIL);
    EXPECT_HR(E_FAIL, Trans(u"A#Sales", u"", u"1"));
    QxMemResetFaults();
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_GE(reports.size(), 2u);
    const QxMemReport& work = reports[reports.size() - 2];
    EXPECT_EQ(work.flag1, 0) << "passed on";
    lines.insert(work.line);
  }
  EXPECT_EQ(lines.size(), 2u) << "not the line of the helper that raises both";
}

}  // namespace
