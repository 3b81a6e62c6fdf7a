// ConDetailsTests.cpp - the batch of consolidation detail rows: appended by
// QX.Con, handed to the data component at 1000 rows and by
// SubCalculatePostProcessing, kept through the other post-processing and a
// change of data unit, dropped (with a warning) at a reset.
#include <string>
#include <vector>

#include "ConTestFixture.h"

namespace {

using namespace qx_con_test;

// Records detail rows through Con and follows them at three points: Pending() is the rules
// object's count of rows still held, HandOvers() the number of calls made to the data component,
// and DetailRows() what that component stored. Append fills the batch under the Consolidate setup
// that Node leaves; Calculate switches the rules function and flushes the remainder. After
// Calculate a test needs Node again before it can append more. Faults are armed after the setup,
// because Node clears them.
class ConDetailsTest : public ConTest {
 protected:
  // n statements that each record a row named by its number, from `first`.
  void Append(int n, int first = 0) {
    // The source must not be zero, since a zero amount records no row.
    SalesWidgets();
    for (int i = first; i < first + n; ++i) {
      // An empty nature would record no row either; the number lets a test check order and
      // identity.
      const std::u16string nature = u"row " + QxFromUtf8(std::to_string(i));
      ASSERT_HR(S_OK, Con(u"", 1.0, nature.c_str())) << i;
    }
  }
  // Refused calls count too, and Node starts the count again from zero.
  unsigned HandOvers() const { return QxMemCallCount(kHandOver); }
  HRESULT Calculate() {
    HRESULT hr = m_rules->SetRulesFunction(0);
    return FAILED(hr) ? hr : m_rules->SubCalculatePostProcessing();
  }
};

TEST_F(ConDetailsTest, RowsGoOverInBatchesOfAThousandAndTheRestAtTheCalculation) {
  Append(2500);
  EXPECT_EQ(HandOvers(), 2u);
  EXPECT_EQ(DetailRows().size(), 2000u);
  // 2500 rows are two full batches of 1000 plus 500 still held.
  EXPECT_EQ(Pending(), 500);
  // The consolidation's own post-processing leaves them pending.
  ASSERT_HR(S_OK, m_rules->SubConsolidatePostProcessing());
  EXPECT_EQ(Pending(), 500);
  ASSERT_HR(S_OK, Calculate());
  EXPECT_EQ(HandOvers(), 3u);
  const auto rows = DetailRows();
  ASSERT_EQ(rows.size(), 2500u);
  // Rows 999 and 1000 lie on either side of the first batch boundary; row 2499 arrives only with
  // the calculation.
  for (size_t i : {size_t{0}, size_t{999}, size_t{1000}, size_t{2499}})
    EXPECT_EQ(U8(rows[i].nature), "row " + std::to_string(i)) << "rows keep the order of their statements";
  EXPECT_EQ(Pending(), 0);
  // Nothing pending: no call at all.
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());
  EXPECT_EQ(HandOvers(), 3u);
}

TEST_F(ConDetailsTest, TheStatementThatFillsTheBatchHandsItOver) {
  for (const auto& [rows, handOversInside, pending] : {std::tuple{999, 0u, 999}, std::tuple{1000, 1u, 0}}) {
    SCOPED_TRACE(rows);
    // Puts the object back under Consolidate after the previous pass's Calculate and zeroes the
    // call count, so each pass expects exactly one hand-over in total.
    ASSERT_HR(S_OK, Node(kFrance, kWest));
    Append(rows);
    EXPECT_EQ(HandOvers(), handOversInside);
    EXPECT_EQ(Pending(), pending);
    ASSERT_HR(S_OK, Calculate());
    EXPECT_EQ(HandOvers(), 1u);
    EXPECT_EQ(Pending(), 0);
  }
  // Stored rows add up over both passes: 999 + 1000.
  EXPECT_EQ(DetailRows().size(), 1999u);
}

TEST_F(ConDetailsTest, ARefusedHandOverInsideTheStatementDropsItsBatch) {
  // One row short of a full batch, so the next statement triggers the hand-over.
  Append(999);
  QxMemFailOperation(kHandOver, E_OUTOFMEMORY);
  ClearReports();
  EXPECT_HR(E_OUTOFMEMORY, Con(u"", 1.0, u"refused"));
  ASSERT_FALSE(Reports().empty());
  EXPECT_HR(E_OUTOFMEMORY, Reports().back().hr);
  EXPECT_EQ(U8(Reports().back().message), "");
  // The refused statement's amount is included: 999 earlier writes and its own, each 800 at factor
  // 1.0.
  EXPECT_DOUBLE_EQ(NodeCell(kToNode, kSales, kQxvICPNone, kWidgets)->value, 1000 * 800.0) << "the write stays";
  EXPECT_EQ(Pending(), 0) << "refused rows are not offered again";
  EXPECT_TRUE(DetailRows().empty());

  // The next statements start a new batch: none of them fails on the old rows.
  Append(2, 1000);
  // This one call is the refused one; the two new rows have caused none.
  EXPECT_EQ(HandOvers(), 1u);
  EXPECT_EQ(Pending(), 2);
  ASSERT_HR(S_OK, Calculate());
  const auto rows = DetailRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(U8(rows[0].nature), "row 1000");
  EXPECT_EQ(U8(rows[1].nature), "row 1001");
}

TEST_F(ConDetailsTest, ARefusedHandOverAtTheCalculationDropsTheRows) {
  Append(3);
  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  QxMemFailOperation(kHandOver, E_FAIL);
  ClearReports();
  EXPECT_HR(E_FAIL, m_rules->SubCalculatePostProcessing());
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].kind, QX_MSG_INFORMATION) << "the summary comes before the hand-over";
  EXPECT_HR(E_FAIL, reports[1].hr);
  EXPECT_EQ(reports[1].flag1, 0);
  EXPECT_EQ(Pending(), 0);
  EXPECT_TRUE(DetailRows().empty());
}

TEST_F(ConDetailsTest, RowsOutliveTheirDataUnitAndKeepIt) {
  Append(2);
  // Under another rules function SubCalculatePostProcessing is refused and the rows stay.
  EXPECT_HR(E_UNEXPECTED, m_rules->SubCalculatePostProcessing());
  EXPECT_TRUE(Reports().empty());
  EXPECT_HR(E_UNEXPECTED, m_rules->SubTranslatePostProcessing());
  ASSERT_HR(S_OK, Node(kGermany, kWest, true, true, kFeb));
  Source(kSales, kQxvICPNone, kGadgets, 0, 5, 0, 0, kGermany);
  ASSERT_HR(S_OK, Con(u"", 1.0, u"Germany"));
  EXPECT_EQ(Pending(), 3);
  // March and West differ from the units the rows were recorded in, so ids taken at hand-over time
  // would show up in the comparison below.
  ASSERT_HR(S_OK, Unit(0, kWest, -1, kValueEUR, kMar));
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());
  const auto rows = DetailRows();
  ASSERT_EQ(rows.size(), 3u);
  // The leading five ids are scenario, year, period, parent and entity of the unit current at the
  // statement.
  const std::array<LONG, 5> france{kActual, k2025, kJan, kWest, kFrance}, germany{kActual, k2025, kFeb, kWest, kGermany};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(std::equal(rows[i].ids.begin(), rows[i].ids.begin() + 5, (i < 2 ? france : germany).begin())) << i;
}

TEST_F(ConDetailsTest, AResetDropsPendingRowsWithAWarning) {
  Append(3);
  TestBstr name(u"SAMPLEAPP");
  QxMemServer& s = *m_server;
  ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                      s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
  const auto warnings = QxMemReportsOfKind(QX_MSG_WARNING);
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(U8(warnings[0].message).rfind("3 consolidation detail row(s) dropped unsent", 0), 0u)
      << U8(warnings[0].message);
  EXPECT_EQ(Pending(), 0);
  EXPECT_TRUE(DetailRows().empty());

  // Destruction too; with nothing pending nothing is said.
  ASSERT_HR(S_OK, Node(kFrance, kWest));
  Append(1);
  ClearReports();
  m_rules.Reset();
  ASSERT_EQ(QxMemReportsOfKind(QX_MSG_WARNING).size(), 1u);
  EXPECT_EQ(U8(QxMemReportsOfKind(QX_MSG_WARNING)[0].message).rfind("1 consolidation detail row(s)", 0), 0u);
  ClearReports();
  m_rules = QxvMakeObject<CQxvDSRulesOM>();
  m_rules.Reset();
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
