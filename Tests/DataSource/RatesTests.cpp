// RatesTests.cpp - exchange rates: the sample application's rates for every
// pair of its currencies through QX.CalculateExchangeRate and QX.GetRate
// (entity level, application level, inverse, triangulated, missing), the
// near-zero rule, the order of the fallbacks, and what the three methods
// refuse.
#include <set>
#include <string>
#include <vector>

#include "TransTestFixture.h"

namespace {

using namespace qx_trans_test;

class RatesTest : public TransTest {};

struct ExchangeCase {
  const char* name;
  LONG entity, period, account, from, to;
  double expected;
};

TEST_F(RatesTest, EveryCurrencyPairOfTheSampleApplication) {
  // January 2025: AvgRate EUR->USD 1.090 and GBP->USD 1.270 at the application
  // level, 1.100 at Germany; ClosingRate EUR->USD 1.088 at the application level only.
  const ExchangeCase cases[] = {
      {"EUR->USD at Germany: entity level", kGermany, kJan, kAvgRate, kEUR, kUSD, 1.100},
      {"USD->EUR at Germany: entity level, inverse", kGermany, kJan, kAvgRate, kUSD, kEUR, 1 / 1.100},
      {"EUR->USD at France: application level", kFrance, kJan, kAvgRate, kEUR, kUSD, 1.090},
      {"USD->EUR at France: application level, inverse", kFrance, kJan, kAvgRate, kUSD, kEUR, 1 / 1.090},
      {"GBP->USD at Corporate", kCorporate, kJan, kAvgRate, kGBP, kUSD, 1.270},
      {"USD->GBP at East: inverse", kEast, kJan, kAvgRate, kUSD, kGBP, 1 / 1.270},
      {"EUR->GBP at France: triangulated", kFrance, kJan, kAvgRate, kEUR, kGBP, 1.090 / 1.270},
      {"GBP->EUR at Corporate: triangulated", kCorporate, kJan, kAvgRate, kGBP, kEUR, 1.270 / 1.090},
      {"EUR->GBP at Germany: the legs ignore the entity level", kGermany, kJan, kAvgRate, kEUR, kGBP, 1.090 / 1.270},
      {"ClosingRate EUR->USD at Germany: no entity-level closing rate", kGermany, kJan, kClosingRate, kEUR, kUSD,
       1.088},
      {"February at Germany", kGermany, kFeb, kAvgRate, kEUR, kUSD, 1.095},
      {"EUR->USD in April: missing", kFrance, kApr, kAvgRate, kEUR, kUSD, 0.0},
      {"EUR->GBP in April: missing legs", kFrance, kApr, kAvgRate, kEUR, kGBP, 0.0},
      {"EUR->EUR: one currency", kGermany, kJan, kAvgRate, kEUR, kEUR, 1.0},
  };
  for (const ExchangeCase& c : cases) {
    double rate = 0.0;
    EXPECT_HR(S_OK, Number(u"CalculateExchangeRate",
                           {kActual, k2025, static_cast<int>(c.period), static_cast<int>(c.entity),
                            static_cast<int>(c.account), static_cast<int>(c.from), static_cast<int>(c.to)},
                           &rate))
        << c.name;
    EXPECT_NEAR(rate, c.expected, 1e-12) << c.name;
  }
  EXPECT_TRUE(Reports().empty());
}

struct RateCase {
  const char* name;
  const char16_t* pov;
  double expected;
};

TEST_F(RatesTest, GetRateFromTheEntitysCurrencyToTheValuesCurrency) {
  ASSERT_HR(S_OK, Unit(kRulesTranslate, kGermany, -1, kValueUSD));
  const RateCase cases[] = {
      {"the current value member: entity level", u"A#AvgRate", 1.100},
      {"a named period", u"A#AvgRate.P#Mar", 1.092},
      {"another entity: application level", u"A#AvgRate.E#France", 1.090},
      {"a GBP value member: triangulated", u"A#AvgRate.V#GBP", 1.090 / 1.270},
      {"the entity's own currency: 1.0 without a read", u"A#ClosingRate.V#EUR", 1.0},
      {"view, ICP and customs play no part", u"W#Periodic.A#ClosingRate.I#[ICP None].C1#Widgets", 1.088},
  };
  for (const RateCase& c : cases) {
    QxMemResetFaults();
    double rate = 0.0;
    EXPECT_HR(S_OK, Number(u"GetRate", {c.pov}, &rate)) << c.name;
    EXPECT_NEAR(rate, c.expected, 1e-12) << c.name;
  }
  QxMemResetFaults();
  double rate = 0.0;
  EXPECT_HR(S_OK, Number(u"GetRate", {u"A#AvgRate.V#EUR"}, &rate));
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), 0u) << "one currency reads nothing";
  EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kFeb, kGermany, kValueGBP, kAvgRate}, &rate));
  EXPECT_NEAR(rate, 1.085 / 1.265, 1e-12);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
}

TEST_F(RatesTest, ARateWithinATenTrillionthOfZeroOrWithoutDataIsMissing) {
  const double stored[] = {0.0, 5e-14, 1e-13, -1e-13, QxNoData()};
  for (double d : stored) {
    SetRate(kGermany, kAvgRate, kEURMember, kUSDMember, kApr, d);
    SetRate(kGermany, kAvgRate, kUSDMember, kEURMember, kApr, 4.0);
    double rate = 0.0;
    EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kApr, kGermany, kValueUSD, kAvgRate}, &rate));
    EXPECT_DOUBLE_EQ(rate, 0.25) << "direct " << d << ": the inverse 4.0 is read next";
  }
  // A cell whose status says no data is missing whatever it holds.
  SetRate(kGermany, kAvgRate, kEURMember, kUSDMember, kApr, 3.0, 0x02);
  double rate = 0.0;
  EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kApr, kGermany, kValueUSD, kAvgRate}, &rate));
  EXPECT_DOUBLE_EQ(rate, 0.25);
  // Just outside the band is a rate.
  SetRate(kGermany, kAvgRate, kEURMember, kUSDMember, kApr, -2e-13);
  EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kApr, kGermany, kValueUSD, kAvgRate}, &rate));
  EXPECT_DOUBLE_EQ(rate, -2e-13);
}

TEST_F(RatesTest, TheFallbacksInTheirOrder) {
  // April 2025 holds no sample rates: each case plants its own.
  auto rate = [&](LONG entity, LONG valueTo) {
    double d = 0.0;
    EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kApr, static_cast<int>(entity),
                                              static_cast<int>(valueTo), kAvgRate},
                           &d));
    return d;
  };
  // Nothing anywhere and the target is the application currency: 0.0, not the 1.0 of a failed read.
  EXPECT_EQ(rate(kGermany, kValueUSD), 0.0);
  // Triangulation: EUR->USD 2.0 and USD->GBP 3.0 at the application level give 6.0.
  SetRate(0, kAvgRate, kEURMember, kUSDMember, kApr, 2.0);
  EXPECT_EQ(rate(kGermany, kValueGBP), 0.0) << "the second leg is missing";
  SetRate(0, kAvgRate, kUSDMember, kGBPMember, kApr, 3.0);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueGBP), 6.0);
  // The second leg inverted: GBP->USD 0.5 stands for USD->GBP 2.0.
  SetRate(0, kAvgRate, kUSDMember, kGBPMember, kApr, 0.0);
  SetRate(0, kAvgRate, kGBPMember, kUSDMember, kApr, 0.5);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueGBP), 4.0);
  // An application-level rate of the pair wins over triangulation, an entity-level one over both.
  SetRate(0, kAvgRate, kGBPMember, kEURMember, kApr, 0.8);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueGBP), 1.25);
  SetRate(kGermany, kAvgRate, kEURMember, kGBPMember, kApr, 1.5);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueGBP), 1.5);
  EXPECT_DOUBLE_EQ(rate(kFrance, kValueGBP), 1.25) << "France has no entity-level rate";
  // Inverted, an entity-level rate still comes before a direct one of the application.
  SetRate(kGermany, kAvgRate, kEURMember, kGBPMember, kApr, 0.0);
  SetRate(kGermany, kAvgRate, kGBPMember, kEURMember, kApr, 0.5);
  SetRate(0, kAvgRate, kEURMember, kGBPMember, kApr, 3.0);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueGBP), 2.0);
  SetRate(kGermany, kAvgRate, kGBPMember, kEURMember, kApr, 0.0);
  SetRate(0, kAvgRate, kEURMember, kGBPMember, kApr, 0.0);
  // An entity-level rate is never a leg: at Germany, EUR->USD only there, USD->GBP at the application.
  SetRate(0, kAvgRate, kGBPMember, kEURMember, kApr, 0.0);
  SetRate(kGermany, kAvgRate, kEURMember, kGBPMember, kApr, 0.0);
  SetRate(0, kAvgRate, kEURMember, kUSDMember, kApr, 0.0);
  SetRate(kGermany, kAvgRate, kEURMember, kUSDMember, kApr, 2.0);
  EXPECT_EQ(rate(kGermany, kValueGBP), 0.0);
  EXPECT_DOUBLE_EQ(rate(kGermany, kValueUSD), 2.0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RatesTest, OneCurrencyReadsNothingEvenWhenACellHoldsAnotherRate) {
  SetRate(kGermany, kAvgRate, kEURMember, kEURMember, kJan, 7.0);
  SetRate(0, kAvgRate, kEURMember, kEURMember, kJan, 7.0);
  double rate = 0.0;
  EXPECT_HR(S_OK, Number(u"CalculateExchangeRate", {kActual, k2025, kJan, kGermany, kAvgRate, kEUR, kEUR}, &rate));
  EXPECT_EQ(rate, 1.0);
  EXPECT_HR(S_OK, Number(u"CalculateRate", {kActual, k2025, kJan, kGermany, kValueEUR, kAvgRate}, &rate));
  EXPECT_EQ(rate, 1.0);
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSCustom::GetCurrencyMember"), 1u) << "only the entity currency's Custom1 member";
}

TEST_F(RatesTest, GetRateRefusals) {
  ASSERT_HR(S_OK, Unit(kRulesTranslate, kGermany, -1, kValueUSD));
  struct Refusal {
    const char16_t* pov;
    HRESULT hr;
  } refusals[] = {
      {u"A#Sales", QXV_E_BAD_DEST_ACCOUNT},           // no rate account
      {u"A#NoSuchAccount", QXV_E_BAD_ACCOUNT},        // the parser's own code
      {u"A#AvgRate.V#[None]", QXV_E_VALUE_CURRENCY},  // a value member without a currency (last: see below)
  };
  for (const Refusal& r : refusals) {
    ClearReports();
    double rate = -1.0;
    EXPECT_HR(r.hr, Number(u"GetRate", {r.pov}, &rate)) << U8(r.pov);
    ASSERT_FALSE(Reports().empty());
    // The method's own report names the POV, under the rules object's file.
    EXPECT_EQ(Reports().back().message.substr(0, std::u16string(r.pov).size()), r.pov);
    EXPECT_EQ(U8(Reports().back().file), "CQxvDSRulesOM.cpp");
    EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
  }
  // The value without a currency is raised by ComputeRate (1, 1) and again by the method (0, 0).
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042855:11", "80042855:00"}));

  // In validation mode the account is still checked, and a rate account reads nothing.
  m_rules->SetValidationMode(1);
  double rate = -1.0;
  EXPECT_HR(QXV_E_BAD_DEST_ACCOUNT, Number(u"GetRate", {u"A#Sales"}, &rate));
  QxMemResetFaults();
  ClearReports();
  EXPECT_HR(S_OK, Number(u"GetRate", {u"A#AvgRate.V#GBP"}, &rate));
  EXPECT_EQ(rate, 0.0);
  EXPECT_EQ(QxMemCallCount("IQxvDSData2::ReadCell"), 0u);
  EXPECT_TRUE(Reports().empty());
  m_rules->SetValidationMode(0);
}

TEST_F(RatesTest, FailuresInsideAreReportedByEachLevel) {
  double rate = -1.0;
  // A failing read: ReadRateCell, ComputeRate and CalculateRate each report it.
  QxMemFailOperation("IQxvDSData2::ReadCell", E_FAIL);
  EXPECT_HR(E_FAIL, Number(u"CalculateRate", {kActual, k2025, kJan, kGermany, kValueUSD, kAvgRate}, &rate));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80004005:00", "80004005:00", "80004005:00"}));
  // Each level reports the line of its call that failed, not one helper's line.
  std::set<LONG> lines;
  for (const QxMemReport& r : Reports()) lines.insert(r.line);
  EXPECT_EQ(lines.size(), 3u);

  // No application currency: 1, 1 from ComputeRate, 0, 0 from ComputeExchangeRate, which its
  // method raises again with 1, 1.
  ClearReports();
  QxMemFailOperation("IQxvDSMetadata::GetAppCurrency", E_FAIL);
  EXPECT_HR(QXV_E_APP_CURRENCY, m_rules->CalculateRate(kActual, k2025, kApr, kGermany, kValueGBP, kAvgRate, &rate));
  EXPECT_EQ(rate, 0.0) << "no rate of a failed attempt";
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042836:11", "80042836:00"}));
  ClearReports();
  QxMemFailOperation("IQxvDSMetadata::GetAppCurrency", E_FAIL);
  EXPECT_HR(QXV_E_APP_CURRENCY,
            Number(u"CalculateExchangeRate", {kActual, k2025, kApr, kGermany, kAvgRate, kEUR, kGBP}, &rate));
  EXPECT_EQ(ReportFlags(), (std::vector<std::string>{"80042836:00", "80042836:11"}));

  // The application currency without a Custom2 member.
  ClearReports();
  QxMemFailOperation("IQxvDSCustom::GetCurrencyMember[Custom2]", E_INVALIDARG, 1, 1);
  EXPECT_HR(QXV_E_APP_CURRENCY, Number(u"CalculateRate", {kActual, k2025, kApr, kGermany, kValueGBP, kAvgRate}, &rate));
  // A value member without a currency is no test of CalculateExchangeRate, which takes currencies.
  ClearReports();
  EXPECT_HR(QXV_E_VALUE_CURRENCY, Number(u"CalculateRate", {kActual, k2025, kJan, kGermany, 0, kAvgRate}, &rate));
}

TEST_F(RatesTest, PointersAndInitialisation) {
  DOUBLE rate = -1.0;
  EXPECT_HR(E_INVALIDARG, m_rules->CalculateRate(kActual, k2025, kJan, kGermany, kValueUSD, kAvgRate, nullptr));
  EXPECT_HR(E_INVALIDARG,
            m_rules->CalculateExchangeRate(kActual, k2025, kJan, kGermany, kAvgRate, kEUR, kUSD, nullptr));
  TestBstr pov(u"A#AvgRate");
  EXPECT_HR(E_POINTER, m_rules->GetRate(pov.Get(), nullptr));
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  EXPECT_HR(E_UNEXPECTED, fresh->GetRate(pov.Get(), &rate));
  EXPECT_HR(E_UNEXPECTED, fresh->CalculateRate(kActual, k2025, kJan, kGermany, kValueUSD, kAvgRate, &rate));
  EXPECT_HR(E_UNEXPECTED, fresh->CalculateExchangeRate(kActual, k2025, kJan, kGermany, kAvgRate, kEUR, kUSD, &rate));
  EXPECT_HR(E_UNEXPECTED, fresh->GetRate(pov.Get(), nullptr)) << "the initialised test comes first";
}

}  // namespace
