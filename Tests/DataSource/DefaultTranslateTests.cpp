// DefaultTranslateTests.cpp - QX.DefaultTranslate over Germany's data unit in
// USD: balance and flow rates by account type, the custom members that
// switch the type, accounts copied as they are, the periodic value add with
// its worked number, and what it refuses.
#include <string>
#include <vector>

#include "TransTestFixture.h"

namespace {

using namespace qx_trans_test;

constexpr SHORT kTrue = VARIANT_TRUE;

class DefaultTranslateTest : public GermanyTransTest {
 protected:
  // QX.DefaultTranslate balance rate, flow rate, flow PVA, balance PVA.
  HRESULT DefaultTranslate(double balance, double flow, SHORT flowPVA = 0, SHORT balancePVA = 0) {
    std::vector<QxScriptArg> args{balance, flow, static_cast<int>(flowPVA), static_cast<int>(balancePVA)};
    return Script(u"DefaultTranslate", args);
  }
};

TEST_F(DefaultTranslateTest, TheFirstPeriodTranslatesEveryCellAtItsKindsRate) {
  // Germany's January in EUR: Sales (revenue) and COGS (expense) are flows, Cash (asset) a balance;
  // Units (a non-financial flow) and Headcount and Price (non-financial balances) are copied.
  EXPECT_HR(S_OK, DefaultTranslate(1.5, 2.0, kTrue, kTrue));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), Fixed(2000 * 2.0)) << "the PVA flags play no part in January";
  EXPECT_EQ(Out(kJan, kCOGS, kQxvICPNone, kGadgets), Fixed(540 * 2.0));
  EXPECT_EQ(Out(kJan, kCash, kQxvICPNone, kNone, kClosing), Fixed(8000 * 1.5));
  EXPECT_EQ(Out(kJan, kICPayables, kEast, kNone), Fixed(140 * 1.5));
  EXPECT_EQ(Out(kJan, kUnits, kQxvICPNone, kWidgets), Fixed(200));
  EXPECT_EQ(Out(kJan, kHeadcount, kQxvICPNone, kNone), Fixed(60));
  EXPECT_EQ(Out(kJan, kPrice, kQxvICPNone, kGadgets), Fixed(20));
  EXPECT_EQ(Out(kJan, kAvgRate, kQxvICPNone, kEURMember, kUSDMember), "none") << "rates are not in the total";
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), 0u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DefaultTranslateTest, CustomMembersThatSwitchTheTypeTurnTheKindRound) {
  // Opening (Custom2) switches the type; for the test Region1 (Custom4) does too.
  App().Dim(kMemDimCustom4).Find(kRegion1)->custom.switchType = true;
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kCash, kQxvICPNone, kNone, kOpening, 100);
  App().SetCell({kActual, k2025, kJan, kYTD, kGermany, -1, kValueEURTotal, kCash, kQxvICPNone, kNone, kOpening, 0,
                 kRegion1},
                100, 0, false);
  App().SetCell({kActual, k2025, kJan, kYTD, kGermany, -1, kValueEURTotal, kHeadcount, kQxvICPNone, kNone, kOpening, 0,
                 0},
                100, 0, false);
  EXPECT_HR(S_OK, DefaultTranslate(1.5, 2.0));
  EXPECT_EQ(Out(kJan, kCash, kQxvICPNone, kNone, kOpening), Fixed(200)) << "a balance turned flow";
  EXPECT_EQ(Out(kJan, kCash, kQxvICPNone, kNone, kOpening, 0, kRegion1), Fixed(150)) << "two switches cancel";
  EXPECT_EQ(Out(kJan, kHeadcount, kQxvICPNone, kNone, kOpening), Fixed(100)) << "a copied type asks no custom";
}

TEST_F(DefaultTranslateTest, ThePeriodicValueAddWithTheWorkedNumber) {
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  // Balance PVA: (100 - 60) x 1.1 + 70 = 114.
  SetGermanyCell(kValueEURTotal, kFeb, kYTD, kCash, kQxvICPNone, kNone, kClosing, 100);
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kCash, kQxvICPNone, kNone, kClosing, 60);
  SetGermanyCell(kValueUSD, kJan, kYTD, kCash, kQxvICPNone, kNone, kClosing, 70);
  // No prior cell on either side: rate x v.
  SetGermanyCell(kValueEURTotal, kFeb, kYTD, kCash, kQxvICPNone, kNone, kMovement, 50);
  EXPECT_HR(S_OK, DefaultTranslate(1.1, 2.0, 0, kTrue));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kClosing), Fixed(114));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kMovement), Fixed(55));
  EXPECT_EQ(Out(kFeb, kSales, kQxvICPNone, kWidgets), Fixed(4150 * 2.0)) << "no flow PVA";

  // A flag of 1 is not VARIANT_TRUE (a caller of the interface can pass one; IDispatch would make
  // it VARIANT_TRUE); a balance turned flow takes the flow flag.
  EXPECT_HR(S_OK, m_rules->DefaultTranslate(1.1, 2.0, 1, 1));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kClosing), Fixed(110));
  SetGermanyCell(kValueEURTotal, kFeb, kYTD, kCash, kQxvICPNone, kNone, kOpening, 10);
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kCash, kQxvICPNone, kNone, kOpening, 4);
  SetGermanyCell(kValueUSD, kJan, kYTD, kCash, kQxvICPNone, kNone, kOpening, 1);
  EXPECT_HR(S_OK, DefaultTranslate(1.1, 2.0, kTrue, 0));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kOpening), Fixed((10 - 4) * 2.0 + 1));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kClosing), Fixed(110)) << "no balance PVA";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DefaultTranslateTest, WithTheValueAddACellWithoutDataMovesNothing) {
  ASSERT_HR(S_OK, GermanyInUSD(kFeb));
  // (0 - 60) x 1.1 + 70: the movement back to nothing, added to January's translated amount.
  SetGermanyCell(kValueEURTotal, kFeb, kYTD, kCash, kQxvICPNone, kNone, kClosing, QxNoData());
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kCash, kQxvICPNone, kNone, kClosing, 60);
  SetGermanyCell(kValueUSD, kJan, kYTD, kCash, kQxvICPNone, kNone, kClosing, 70);
  EXPECT_HR(S_OK, DefaultTranslate(1.1, 2.0, 0, kTrue));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kClosing), Fixed((0 - 60) * 1.1 + 70));
  // Without the value add no data stays no data.
  EXPECT_HR(S_OK, DefaultTranslate(1.1, 2.0));
  EXPECT_EQ(Out(kFeb, kCash, kQxvICPNone, kNone, kClosing), "no data");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DefaultTranslateTest, WritesReplaceAndNoDataStaysNoData) {
  SetGermanyCell(kValueUSD, kJan, kYTD, kSales, kQxvICPNone, kWidgets, kNone, 999);
  SetGermanyCell(kValueEURTotal, kJan, kYTD, kRent, kQxvICPNone, kNone, kNone, QxNoData());
  EXPECT_HR(S_OK, DefaultTranslate(1.5, 2.0));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), Fixed(4000));
  EXPECT_EQ(Out(kJan, kRent, kQxvICPNone, kNone), "no data");
}

TEST_F(DefaultTranslateTest, Refusals) {
  // Outside Translate.
  ASSERT_HR(S_OK, Unit(kRulesCalculate, kGermany, -1, kValueUSD));
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, DefaultTranslate(1, 1));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042876:11"}));
  // In validation mode nothing is read or written.
  m_rules->SetValidationMode(1);
  EXPECT_HR(S_OK, DefaultTranslate(1, 1));
  m_rules->SetValidationMode(0);
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::LoadDataToBuffer"), 0u);

  // The periodic value add without a currency cube: refused before anything is written.
  ASSERT_HR(S_OK, GermanyInUSD(kFeb, true, false));
  EXPECT_HR(QXV_E_UNEXPECTED, DefaultTranslate(1.1, 2.0, kTrue, 0));
  EXPECT_EQ(m_unit.buffer->TotalRecords(), 0);
  EXPECT_FALSE(Reports().empty());
  EXPECT_HR(S_OK, DefaultTranslate(1.1, 2.0)) << "without the value add no prior period is read";
  EXPECT_GT(m_unit.buffer->TotalRecords(), 0);

  // A rate that takes an amount beyond the doubles: refused, not written.
  ASSERT_HR(S_OK, GermanyInUSD(kJan));
  EXPECT_HR(E_INVALIDARG, DefaultTranslate(1e308, 1e308));
  EXPECT_EQ(Out(kJan, kSales, kQxvICPNone, kWidgets), "none");
  ASSERT_FALSE(ReportFlags().empty());
  EXPECT_EQ(ReportFlags().front(), "80070057:11");

  // A failing metadata call stops the statement; the pool is given back (see TearDown).
  ASSERT_HR(S_OK, GermanyInUSD(kJan));
  QxMemFailOperation("IQxvDSCustom::GetSwitchType", E_FAIL);
  EXPECT_HR(E_FAIL, DefaultTranslate(1.5, 2.0));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80004005:00"}));
  // Reported at the line of the call that failed: another call, another line.
  const LONG switchTypeLine = Reports().back().line;
  ClearReports();
  QxMemFailOperation("IQxvDSAccounts::GetAccountType", E_FAIL);
  EXPECT_HR(E_FAIL, DefaultTranslate(1.5, 2.0));
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(Reports().back().line, switchTypeLine) << "not the line of the helper that raises both";
}

}  // namespace
