// DistributeBaseTests.cpp - QX.DistributeBase through IDispatch, in West's
// data unit (EUR) under Allocate: one statement per base entity, each run
// with that entity current and written into the data buffer only; the
// refusals; the current entity given back on every path.
#include <array>
#include <string>
#include <vector>

#include "ExpTestFixture.h"

namespace {

using namespace qx_exp_test;

class DistributeBaseTest : public ExpTest {
 protected:
  void SetUp() override {
    ExpTest::SetUp();
    ASSERT_HR(S_OK, West(QXV_RF_ALLOCATE));
  }
  HRESULT West(LONG rulesFunction, bool withBuffer = true) {
    return UnitOf(kWest, kValueEUR, rulesFunction, kJan, withBuffer);
  }
  HRESULT Distribute(const std::u16string& entity, const std::u16string& destination, const std::u16string& source) {
    return CallTexts(u"DistributeBase", {entity, destination, source});
  }
  // What the data buffer holds: entity, account, Custom1 and value of each record.
  struct Written {
    LONG entity, account, c1;
    double value;
    bool operator==(const Written&) const = default;
  };
  std::vector<Written> Buffer() const {
    std::vector<Written> out;
    for (const auto& [ids, record] : m_unit.buffer->Records()) out.push_back({ids[4], ids[7], ids[9], record.value});
    return out;
  }
  void ExpectWestCurrent() {
    EXPECT_EQ(m_rules->m_lEntity, kWest);
    EXPECT_EQ(m_rules->m_lValue, kValueEUR);
    EXPECT_FALSE(m_rules->m_bStatementsToDataBufferOnly);
    ExpectPoolFree();
  }
};

TEST_F(DistributeBaseTest, WritesEachBaseEntitysCellsIntoTheDataBufferOnly) {
  // The empty entity is the current one, West: Germany and France, each from its own Sales.
  EXPECT_HR(S_OK, Distribute(u"", u" A#Forecast.C1#Widgets.I#[ICP None].C2#None.C3#None.C4#None ",
                             u" A#Sales.C1#Widgets * 2"));
  const std::vector<Written> expected = {{kGermany, kForecast, kWidgets, 4000.0},
                                         {kFrance, kForecast, kWidgets, 1600.0}};
  EXPECT_EQ(Buffer(), expected);
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u) << "the host's cube is West's";
  EXPECT_TRUE(Reports().empty());
  ExpectWestCurrent();

  // Named, in any case of the label's letters the tree accepts; a base entity runs nothing.
  m_unit.buffer->Clear();
  QxMemResetFaults();
  EXPECT_HR(S_OK, Distribute(u"Germany", u"A#Forecast", u"A#Sales"));
  EXPECT_TRUE(Buffer().empty());
  EXPECT_EQ(QxMemCallCount("IQxvDSOrgByPeriod::GetBaseMembers"), 0u);
  ExpectWestCurrent();
}

TEST_F(DistributeBaseTest, RefusalsReportTheirCodeAndLeaveTheCurrentEntity) {
  struct Case {
    const char* what;
    const char16_t* entity;
    HRESULT hr;
  } cases[] = {
      {"ALL", u"ALL", QXV_E_BAD_ENTITY},
      {"all in small letters", u"aLl", QXV_E_BAD_ENTITY},
      {"an unknown label", u"Atlantis", QXV_E_BAD_ENTITY},
      {"a label with blanks, used as passed", u" West", QXV_E_BAD_ENTITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    EXPECT_HR(c.hr, Distribute(c.entity, u"A#Forecast", u"A#Sales"));
    ASSERT_FALSE(Reports().empty());
    EXPECT_HR(c.hr, Reports().back().hr);
    EXPECT_EQ(Reports().back().param, c.entity);
    ExpectWestCurrent();
  }
  EXPECT_TRUE(Buffer().empty());

  // Outside Allocate; in validation mode any rules function is accepted and nothing is written.
  ASSERT_HR(S_OK, West(QXV_RF_TRANSLATE));
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Distribute(u"West", u"A#Forecast", u"A#Sales"));
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(S_OK, Distribute(u"West", u"A#Forecast", u"A#Sales"));
  EXPECT_TRUE(Buffer().empty());
  m_rules->m_lValidationMode = 0;
  ExpectWestCurrent();

  // No data buffer: another entity's cells have nowhere to go.
  ASSERT_HR(S_OK, West(QXV_RF_ALLOCATE, false));
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, Distribute(u"", u"A#Forecast", u"A#Sales"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  ExpectWestCurrent();

  // Base members that are not an array of IDs.
  ASSERT_HR(S_OK, West(QXV_RF_ALLOCATE));
  QxMemFailOperation("IQxvDSOrgByPeriod::GetBaseMembers", S_OK);
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, Distribute(u"West", u"A#Forecast", u"A#Sales"));
  ExpectWestCurrent();

  // Without a current entity the empty one names none: refused, not run once as a rule-file check runs it.
  m_rules->m_lEntity = -1;
  EXPECT_HR(QXV_E_BAD_ENTITY, Distribute(u"", u"A#Forecast", u"A#Sales"));
  EXPECT_TRUE(Buffer().empty());
}

TEST_F(DistributeBaseTest, AFailingStatementEndsTheLoopAndEarlierWritesStay) {
  // Germany comes first: its statement runs; France's fails in the tree lookup of its label.
  QxMemFailOperation("IQxvDSTreeInfo::GetItemLabel", E_OUTOFMEMORY, 1, 1);
  EXPECT_HR(E_OUTOFMEMORY, Distribute(u"West", u"A#Forecast.C1#Widgets.I#[ICP None].C2#None.C3#None.C4#None",
                                      u"A#Sales.C1#Widgets"));
  const std::vector<Written> expected = {{kGermany, kForecast, kWidgets, 2000.0}};
  EXPECT_EQ(Buffer(), expected);
  ExpectWestCurrent();

  // A statement Exp refuses is reported by Exp with its text and its code is the answer.
  QxMemResetFaults();
  ClearReports();
  m_unit.buffer->Clear();
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Distribute(u"West", u"A#Forecast", u"A#Nothing"));
  const std::vector<QxMemReport> reports = Reports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2].message, u"A#Forecast.E#Germany=A#Nothing") << "Exp's report";
  EXPECT_HR(QXV_E_BAD_ACCOUNT, reports.back().hr) << "and DistributeBase's";
  EXPECT_TRUE(Buffer().empty());
  ExpectWestCurrent();
}

}  // namespace
