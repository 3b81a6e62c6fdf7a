// TransTestFixture.h - the fixture of the rate and translation tests: the
// sample application, a rules object over it with one data unit set up, rate
// cells planted directly in the data, and the rules object's own methods
// called by name through IDispatch as a script engine calls them. Every test
// ends with all ten pool caches free.
#pragma once

#include <string>
#include <vector>

#include "RulesOMScriptTest.h"

namespace qx_trans_test {

using namespace qx_sample;

inline constexpr LONG kRulesCalculate = 0;
inline constexpr LONG kRulesTranslate = 1;
inline constexpr LONG kApr = kJan + 3;
inline constexpr LONG kUSDMember = kMemCustomCurrencyBase + kUSD;
inline constexpr LONG kEURMember = kMemCustomCurrencyBase + kEUR;
inline constexpr LONG kGBPMember = kMemCustomCurrencyBase + kGBP;
inline constexpr LONG kValueEURTotal = kValueEUR - 2;
inline constexpr LONG kValueUSDTotal = kValueUSD - 2;
inline constexpr LONG kNone = kCustomNone;
inline constexpr LONG kPeriodic = kMemViewPeriodic;
inline constexpr LONG kYTD = kMemViewYTD;

class TransTest : public RulesOMScriptTest {
 protected:
  void SetUp() override {
    RulesOMScriptTest::SetUp();
    // Translation reads the currency totals, which the entities' calculation has filled.
    QxMemRollUpCurrencyTotals(App());
  }
  void TearDown() override {
    if (m_rules) ExpectPoolFree();
    RulesOMScriptTest::TearDown();
  }

  // A rate cell of 2025: at an entity (its own currency member as the value)
  // or, with entity 0, at the application level.
  void SetRate(LONG entity, LONG account, LONG from, LONG to, LONG period, double value, LONG status = 0) {
    LONG v = 0;
    if (entity != 0) v = entity == kEast ? kValueUSD : entity == kCorporate ? kValueGBP : kValueEUR;
    App().SetCell({kActual, k2025, period, kMemViewYTD, entity, -1, v, account, kQxvICPNone, from, to, 0, 0}, value,
                  status, false);
  }

  // Germany's data unit in USD under Translate, for a period: with the
  // currency cube (writes replace what a cell holds) and, when asked, the
  // data buffer (which Translate writes instead) or no cube at all.
  HRESULT GermanyInUSD(LONG period, bool withBuffer = false, bool withCube = true) {
    m_unit = m_server->MakeDataUnit(kActual, k2025, kGermany, -1, kValueUSD);
    m_rules->SetRulesFunction(kRulesTranslate);
    TestBstr user(u"admin");
    HRESULT hr = m_rules->InitMembers(user.Get(), kActual, k2025, period, kGermany, -1, kValueUSD, 0.0,
                                      withCube ? m_unit.currencyCube.Get() : nullptr, nullptr,
                                      withBuffer ? m_unit.dataBuffer.Get() : nullptr, m_unit.tempCubeCache.Get(),
                                      m_server->ErrorHandler());
    QxMemResetFaults();
    ClearReports();
    return hr;
  }
  // A cell of Germany in 2025: "none", "no data" or its value.
  std::string GermanyCell(LONG value, LONG period, LONG view, LONG account, LONG icp, LONG c1, LONG c2 = 0,
                          LONG c3 = 0, LONG c4 = 0) {
    CMemCell cell;
    if (!App().GetCell({kActual, k2025, period, view, kGermany, -1, value, account, icp, c1, c2, c3, c4}, &cell))
      return "none";
    if (QxIsNoData(cell.value)) return "no data";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", cell.value);
    return buf;
  }
  // The translated cell in Germany's USD data unit (view YTD).
  std::string Out(LONG period, LONG account, LONG icp, LONG c1, LONG c2 = 0, LONG c3 = 0, LONG c4 = 0) {
    return GermanyCell(kValueUSD, period, kMemViewYTD, account, icp, c1, c2, c3, c4);
  }
  void SetGermanyCell(LONG value, LONG period, LONG view, LONG account, LONG icp, LONG c1, LONG c2, double d) {
    App().SetCell({kActual, k2025, period, view, kGermany, -1, value, account, icp, c1, c2, 0, 0}, d, 0, false);
  }
  static std::string Fixed(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", d);
    return buf;
  }

  // A script call that answers a double: the HRESULT, and the value in *pd.
  HRESULT Number(const char16_t* name, const std::vector<QxScriptArg>& args, double* pd) {
    QxTestVariant result;
    const HRESULT hr = Script(name, args, &result.v);
    *pd = result.v.vt == VT_R8 ? result.v.dblVal : -999.0;
    return hr;
  }

  void ExpectPoolFree() {
    for (LONG i = 0; i < 10; ++i) {
      BYTE inUse = 1;
      EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse));
      EXPECT_EQ(inUse, 0) << "pool slot " << i << " stayed lent";
    }
  }
  // The flags of each report, as "hr:flag1flag2".
  std::vector<std::string> ReportFlags() const {
    std::vector<std::string> r;
    for (const QxMemReport& report : Reports()) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%08X:%d%d", static_cast<unsigned>(report.hr), report.flag1, report.flag2);
      r.push_back(buf);
    }
    return r;
  }
};

// The same, set up on Germany's January in USD.
class GermanyTransTest : public TransTest {
 protected:
  void SetUp() override {
    TransTest::SetUp();
    ASSERT_HR(S_OK, GermanyInUSD(kJan));
  }
};

}  // namespace qx_trans_test
