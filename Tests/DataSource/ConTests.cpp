// ConTests.cpp - QX.Con: the amount (sign rule, factor, rounding, zero tests),
// the node cube and the elimination component, the detail row of each call,
// the gate and validation modes, failures, and a consolidation of France
// into West over the sample application.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ConTestFixture.h"
#include "DataUnitClassRegistration.h"
#include "QxScriptCall.h"

namespace {

using namespace qx_con_test;

// The last report: a failure of QX.Con names the destination as passed.
void ExpectConReport(const std::vector<QxMemReport>& reports, HRESULT code, const std::string& destination) {
  ASSERT_FALSE(reports.empty());
  const QxMemReport& last = reports.back();
  EXPECT_HR(code, last.hr);
  EXPECT_EQ(U8(last.message), destination);
  EXPECT_EQ(U8(last.file), "CQxvDSRulesOM.cpp");
  EXPECT_EQ(last.kind, QX_MSG_ERROR_HANDLER);
}

TEST_F(ConTest, TheAmountIsSignedFactoredAndRoundedIntoTheNodeCube) {
  const struct {
    const char* name;
    LONG account, icp, c1, c2;
    double source;
    const char16_t* destination;
    double factor, unit;
    LONG account2, icp2, c1b, c2b;  // the cell written, in value 5
    double amount;
  } rows[] = {
      {"the source cell at 80 %", kSales, kQxvICPNone, kWidgets, 0, 800, u"", 0.8, 0, kSales, kQxvICPNone, kWidgets, 0, 640},
      {"expense to asset keeps the sign", kCOGS, kQxvICPNone, kWidgets, 0, 520, u"A#Cash.C2#Closing", 0.5, 0, kCash,
       kQxvICPNone, 0, kClosing, 260},
      {"expense to liability changes it before the factor", kCOGS, kQxvICPNone, kGadgets, 0, 180,
       u"A#ICPayables.I#[ICP None]", -1.0, 0, kICPayables, kQxvICPNone, 0, 0, 180},
      {"another partner only: no sign check", kICReceivables, kCorporate, 0, 0, 60, u"I#Germany", 1.0, 0,
       kICReceivables, kGermany, 0, 0, 60},
      {"rounded half away from zero", kSales, kQxvICPNone, kGadgets, 0, 300, u"", -0.05, 10, kSales, kQxvICPNone, kGadgets, 0,
       -20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Source(r.account, r.icp, r.c1, r.c2, r.source);
    m_rules->m_dRoundingValue = r.unit;
    QxMemResetFaults();
    // Where the data unit would lower a rules write to 0x10, the node cube still gets 0x20.
    m_rules->m_bCheckCalculatedOnWrite = TRUE;
    ASSERT_HR(S_OK, Con(r.destination, r.factor));
    const auto cell = NodeCell(kToNode, r.account2, r.icp2, r.c1b, r.c2b);
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ(cell->value, r.amount);
    EXPECT_EQ(cell->status, 0x20);
    if (r.account == r.account2) {
      EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::GetCellTypeCode"), 0u);
    }
  }
  EXPECT_EQ(NodeCellCount(), std::size(rows));
  EXPECT_EQ(m_rules->m_lNumSetDataCalls, 0) << "the node cube is written directly, not through the cell writer";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ConTest, TwoCallsAddUpAndAreCounted) {
  SalesWidgets();
  ASSERT_HR(S_OK, Con(u"", 0.8));
  ASSERT_HR(S_OK, Con(u"A#Sales", 0.8, u"second"));
  EXPECT_DOUBLE_EQ(NodeCell(kToNode, kSales, kQxvICPNone, kWidgets)->value, 1280);
  EXPECT_EQ(m_rules->m_lNumConCalls, 2);
  EXPECT_EQ(m_rules->m_lNumEliminationTransactions, 2);
  EXPECT_EQ(m_rules->m_lNumReportingTransactions, 1);
  EXPECT_EQ(Pending(), 1);
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
}

TEST_F(ConTest, AZeroSourceOrFactorWritesNothingButTheDestinationIsChecked) {
  const struct {
    const char* name;
    double source, factor;
    const char16_t* destination;
    HRESULT hr;
  } rows[] = {
      {"zero source", 0.0, 0.8, u"", S_OK},
      {"negative zero source", -0.0, 0.8, u"", S_OK},
      {"zero factor", 800, 0.0, u"", S_OK},
      // A run consolidates nothing of a zero source, whatever the factor: only a check refuses this one.
      {"zero source, a factor beyond the doubles", 0.0, HUGE_VAL, u"", S_OK},
      {"zero source, bad entity", 0.0, 0.8, u"E#Germany", QXV_E_CON_DEST_DATAUNIT},
      {"zero factor, another year", 800, 0.0, u"Y#2024", QXV_E_OUTSIDE_DATAUNIT},
  };
  LONG calls = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SalesWidgets(r.source);
    EXPECT_HR(r.hr, Con(r.destination, r.factor, u"nature"));
    EXPECT_EQ(m_rules->m_lNumConCalls, ++calls);
  }
  EXPECT_EQ(NodeCellCount(), 0u);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(m_rules->m_lNumEliminationTransactions + m_rules->m_lNumReportingTransactions, 0);

  // A tiny amount is no zero: rounded to 0.0, it is still written and recorded.
  SalesWidgets(1e-12);
  m_rules->m_dRoundingValue = 1;
  ASSERT_HR(S_OK, Con(u"", 1.0, u"tiny"));
  const auto cell = NodeCell(kToNode, kSales, kQxvICPNone, kWidgets);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->value, 0.0);
  EXPECT_EQ(Pending(), 1);
}

TEST_F(ConTest, EliminationsInAnotherEntityGoToTheEliminationComponent) {
  Source(kICPayables, kGermany, 0, 0, 110);
  ASSERT_HR(S_OK, Con(u"E#Germany.V#[Elimination].A#ICPlug.I#France", 0.8, u"plug"));
  const auto received = Eliminations();
  ASSERT_EQ(received.size(), 1u);
  const CMemElimination& e = received[0];
  EXPECT_EQ(e.entity, kFrance);
  EXPECT_EQ(e.destEntity, kGermany);
  EXPECT_EQ(e.account, kICPlug);
  EXPECT_EQ(e.icp, kFrance);
  EXPECT_EQ(e.custom, (std::array<LONG, 4>{0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(e.amount, -88);  // a liability moved to an asset
  EXPECT_EQ(e.reserved1, -1);
  EXPECT_EQ(e.reserved2, 0);
  EXPECT_EQ(NodeCellCount(), 0u);
  EXPECT_EQ(m_rules->m_lNumEliminationTransactions, 0) << "no counter on this path";
  EXPECT_EQ(m_rules->m_lNumReportingTransactions, 1);

  // In the current entity an elimination is a node-cube write, and counted.
  ASSERT_HR(S_OK, Con(u"V#[Elimination]", -0.8));
  EXPECT_DOUBLE_EQ(NodeCell(kElimination, kICPayables, kGermany, 0)->value, -88);
  EXPECT_EQ(m_rules->m_lNumEliminationTransactions, 1);
  EXPECT_EQ(Eliminations().size(), 1u);
}

TEST_F(ConTest, AMissingTargetFailsOutsideValidation) {
  Source(kICPayables, kGermany, 0, 0, 110);
  ASSERT_HR(S_OK, Con(u"", 0.8, u"kept"));  // a row of an earlier call
  ASSERT_HR(S_OK, Node(kFrance, kWest, false));
  m_rules->m_pNodeCube.Reset();
  Source(kICPayables, kGermany, 0, 0, 110);
  for (const char16_t* destination : {u"E#Germany.V#[Elimination].A#ICPlug.I#France", u""}) {
    SCOPED_TRACE(U8(destination));
    ClearReports();
    m_rules->m_lValidationMode = 0;
    EXPECT_HR(QXV_E_UNEXPECTED, Con(destination, 0.8, u"nature"));
    ExpectConReport(Reports(), QXV_E_UNEXPECTED, U8(destination));
    for (LONG mode : {1, 2}) {
      m_rules->m_lValidationMode = mode;
      EXPECT_HR(S_OK, Con(destination, 0.8, u"nature"));
    }
  }
  m_rules->m_lValidationMode = 0;
  EXPECT_TRUE(Eliminations().empty());
  EXPECT_EQ(Pending(), 1) << "a failing call keeps the rows of earlier ones";
  EXPECT_EQ(m_rules->m_lNumReportingTransactions, 0);
}

TEST_F(ConTest, AFailingCallKeepsWhatEarlierCallsRecorded) {
  const struct {
    const char* operation;
    const char16_t* destination;
    HRESULT failure, result;  // what the component answers, what QX.Con returns
  } rows[] = {
      {"IQxvDSNodeCube2::SetCell", u"", E_FAIL, E_FAIL},
      {"IQxvDSPElims::AddElimination", u"E#Germany.V#[Elimination].A#ICPlug.I#France", E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"IQxvDSMetadata::GetCellTypeCode", u"A#ICPlug", E_FAIL, E_FAIL},
      {"IQxvDSMetadata::IsValidIntersection", u"", E_FAIL, QXV_E_CON_DEST_ICP},
      {"IQxvDSMetadata::IsValidIntersection", u"", S_OK, QXV_E_CON_DEST_ICP},  // answers FALSE
  };
  Source(kICPayables, kGermany, 0, 0, 110);
  ASSERT_HR(S_OK, Con(u"V#[Elimination]", -0.8, u"earlier"));
  const size_t cells = NodeCellCount();
  std::set<LONG> passedOnLines;  // of the three failures passed on: each its call's line
  for (const auto& r : rows) {
    SCOPED_TRACE(r.operation);
    QxMemFailOperation(r.operation, r.failure);
    ClearReports();
    EXPECT_HR(r.result, Con(r.destination, 0.8, u"failing"));
    ExpectConReport(Reports(), r.result, U8(r.destination));
    if (r.result == r.failure && !Reports().empty()) passedOnLines.insert(Reports().back().line);
    EXPECT_EQ(Pending(), 1);
    EXPECT_EQ(NodeCellCount(), cells);
    EXPECT_TRUE(Eliminations().empty());
    QxMemResetFaults();
  }
  EXPECT_EQ(passedOnLines.size(), 3u) << "not the line of the helper that raises them";
  // A success code other than S_OK is the call's answer.
  QxMemFailOperation("IQxvDSNodeCube2::SetCell", S_FALSE);
  TestBstr none(u""), nature(u"answered S_FALSE");  // IDispatch turns every success into S_OK
  EXPECT_HR(S_FALSE, m_rules->Con(none.Get(), 0.8, nature.Get()));
  EXPECT_EQ(Pending(), 2);
}

TEST_F(ConTest, AFactorOrAmountThatIsNoNumberIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [source, factor] : {std::pair{800.0, std::nan("")}, std::pair{800.0, inf}, std::pair{800.0, -inf},
                                       std::pair{1e308, 10.0}, std::pair{std::nan(""), 1.0}}) {
    SCOPED_TRACE(std::to_string(source) + " x " + std::to_string(factor));
    SalesWidgets(source);
    ClearReports();
    EXPECT_HR(E_INVALIDARG, Con(u"", factor, u"nature"));
    ExpectConReport(Reports(), E_INVALIDARG, "");
  }
  EXPECT_EQ(NodeCellCount(), 0u);
  EXPECT_EQ(Pending(), 0);
}

TEST_F(ConTest, ASumBeyondTheDoublesInTheNodeCubeIsRefused) {
  // France's two Sales sources into one cell: 800 and 300 times 1.7e305 each
  // fit a double, their sum in the node cube does not.
  const char16_t* const destination = u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None";
  SalesWidgets(800);
  ASSERT_HR(S_OK, Con(destination, 1.7e305));
  Source(kSales, kQxvICPNone, kGadgets, 0, 300);
  ClearReports();
  EXPECT_HR(E_INVALIDARG, Con(destination, 1.7e305));
  ExpectConReport(Reports(), E_INVALIDARG, U8(destination));
  const std::optional<CMemCell> cell = NodeCell(kToNode, kSales, kQxvICPNone, kWidgets);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->value, 800 * 1.7e305) << "the cell keeps its amount";
  // A large amount whose sum stays finite is added.
  EXPECT_HR(S_OK, Con(destination, -1.7e305));
  EXPECT_EQ(NodeCell(kToNode, kSales, kQxvICPNone, kWidgets)->value, 800 * 1.7e305 - 300 * 1.7e305);
}

TEST_F(ConTest, TheRulesFunctionGateAndTheValidationModes) {
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr pov(u"");
  EXPECT_HR(E_UNEXPECTED, fresh->Con(pov.Get(), 1.0, pov.Get()));
  EXPECT_TRUE(Reports().empty());

  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  SalesWidgets();
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Con(u"A#Sales", 0.8, u"n"));
  ExpectConReport(Reports(), QXV_E_WRONG_RULES_FUNCTION, "A#Sales");
  EXPECT_EQ(m_rules->m_lNumConCalls, 0);

  // A rule-file check or a rules validation: any rules function, the
  // destination and the sign checked, nothing written or recorded.
  for (LONG mode : {1, 2}) {
    SCOPED_TRACE(mode);
    m_rules->m_lValidationMode = mode;
    EXPECT_HR(S_OK, Con(u"", 0.8, u"n"));
    EXPECT_HR(S_OK, Con(u"E#Germany.V#[Elimination]", 0.8, u"n"));
    EXPECT_HR(QXV_E_CON_DEST_DATAUNIT, Con(u"E#Germany", 0.8, u"n"));
    QxMemFailOperation("IQxvDSMetadata::GetCellTypeCode", E_FAIL);
    EXPECT_HR(E_FAIL, Con(u"A#COGS", 0.8, u"n"));
    QxMemResetFaults();
  }
  m_rules->m_lValidationMode = 0;
  EXPECT_EQ(m_rules->m_lNumConCalls, 8);
  EXPECT_EQ(m_rules->m_lNumEliminationTransactions + m_rules->m_lNumReportingTransactions, 0);
  EXPECT_EQ(NodeCellCount(), 0u);
  EXPECT_TRUE(Eliminations().empty());
  EXPECT_EQ(Pending(), 0);
}

TEST_F(ConTest, ARefusedDestinationIsReportedByTheBuilderAndTheStatement) {
  SalesWidgets();
  EXPECT_HR(QXV_E_CON_DEST_DATAUNIT, Con(u" E#Germany\t", 0.8));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(U8(reports[0].param), "E#Germany");
  EXPECT_EQ(reports[0].flag1, 1);
  EXPECT_EQ(reports[1].flag1, 0);
  ExpectConReport(reports, QXV_E_CON_DEST_DATAUNIT, " E#Germany\t");
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
}

TEST_F(ConTest, NoDetailRowWithoutANature) {
  SalesWidgets();
  ASSERT_HR(S_OK, Con(u"", 0.8, u""));
  ASSERT_HR(S_OK, m_rules->Con(nullptr, 0.8, nullptr));  // a null destination is the empty one
  EXPECT_DOUBLE_EQ(NodeCell(kToNode, kSales, kQxvICPNone, kWidgets)->value, 1280);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(m_rules->m_lNumReportingTransactions, 0);
}

// A distinct ID in every member of the source cell and of the current data
// unit: each must reach the destination and its own column of the row.
TEST_F(ConTest, EachMemberOfTheSourceCellReachesItsPlace) {
  App().Dim(kMemDimAccount).Find(kICReceivables)->account.customTop = {-2, -2, -2, -2};
  ASSERT_HR(S_OK, m_rules->InitConsolSourceMembers(kBudget, k2024, kFeb, kMemViewPeriodic, kGermany, kGroup,
                                                   kValueEUR, kICReceivables, kCorporate, kWidgets, kClosing,
                                                   kChannel1, kRegion1, 50));
  ASSERT_HR(S_OK, Con(u"", 0.5, u"distinct"));
  const auto cell = NodeCell(kToNode, kICReceivables, kCorporate, kWidgets, kClosing, kChannel1, kRegion1);
  ASSERT_TRUE(cell);
  EXPECT_DOUBLE_EQ(cell->value, 25);

  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());
  const auto rows = DetailRows();
  ASSERT_EQ(rows.size(), 1u);
  const std::array<LONG, 26> expected = {
      kActual,  k2025,           kJan,           kWest,    kFrance,   // the current data unit
      kFrance,  kToNode,         kICReceivables, kCorporate,          // the destination
      kWidgets, kClosing,        kChannel1,      kRegion1,            //
      kBudget,  k2024,           kFeb,           kMemViewPeriodic,    // the source cell
      kGroup,   kGermany,        kValueEUR,      kICReceivables, kCorporate, kWidgets, kClosing, kChannel1, kRegion1};
  for (size_t i = 0; i < 26; ++i) EXPECT_EQ(rows[0].ids[i], expected[i]) << "column " << i;
  EXPECT_EQ(rows[0].amounts, (std::array<double, 3>{25, 50, 0.5}));
  EXPECT_EQ(U8(rows[0].nature), "distinct");
}

// France below West in 2025 Jan, with its source records from
// samples/sample-data.txt: West takes 80 % of every record, and eliminates
// France's payable to Germany, a descendant of West, against Germany's plug.
TEST_F(ConTest, FranceIntoWestOverTheSampleApplication) {
  // The node's share, as the routine asks it: QX.Node.PCon("@POV").
  QxComPtr<IDispatch> qx;
  ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, qx.PutVoid()));
  QxTestVariant nodeObject, pcon;
  ASSERT_HR(S_OK, QxScriptCall(qx.Get(), u"Node", {}, &nodeObject.v));
  ASSERT_EQ(nodeObject.v.vt, VT_DISPATCH);
  ASSERT_HR(S_OK, QxScriptCall(nodeObject.v.pdispVal, u"PCon", {QxArgText(u"@POV")}, &pcon.v));
  ASSERT_EQ(pcon.v.vt, VT_R8);
  const double share = pcon.v.dblVal;
  EXPECT_DOUBLE_EQ(share, 0.8);

  // The consolidation loop of a Consolidate routine over France's records in EUR, West's currency.
  DataUnitClassRegistration dataUnitClass;
  QxTestVariant du;
  ASSERT_HR(S_OK, Script(u"OpenDataUnit", {u"V#<Parent Currency>"}, &du.v));
  ASSERT_EQ(du.v.vt, VT_DISPATCH);
  QxTestVariant count;
  ASSERT_HR(S_OK, QxScriptCall(du.v.pdispVal, u"GetNumItems", {}, &count.v));
  ASSERT_EQ(count.v.vt, VT_I4);
  for (LONG i = 0; i < count.v.lVal; ++i) {
    QxTestVariant labels[6], value;
    std::vector<VARIANT> args{QxArgI4(i)};
    for (QxTestVariant& l : labels) args.push_back(QxArgRef(&l.v));
    args.push_back(QxArgRef(&value.v));
    ASSERT_HR(S_OK, QxScriptCall(du.v.pdispVal, u"GetItem", args));
    ASSERT_HR(S_OK, Con(u"", share, u"Proportion"));
    if (labels[0].Text() == "ICPayables" && labels[1].Text() == "Germany") {
      ASSERT_HR(S_OK, Con(u"V#[Elimination]", -share, u"Elimination"));
      ASSERT_HR(S_OK, Con(u"E#Germany.V#[Elimination].A#ICPlug.I#France", share, u"Elimination plug"));
    }
  }
  ASSERT_HR(S_OK, m_rules->SubConsolidatePostProcessing());

  // Jan 2025 of France, by hand: 80 % of each record.
  const struct {
    LONG account, icp, c1, c2;
    double amount;
  } expected[] = {
      {kSales, kQxvICPNone, kWidgets, 0, 640},    {kSales, kQxvICPNone, kGadgets, 0, 240},
      {kCOGS, kQxvICPNone, kWidgets, 0, 416},     {kCOGS, kQxvICPNone, kGadgets, 0, 144},
      {kOpEx, kQxvICPNone, kWidgets, 0, 72},      {kOpEx, kQxvICPNone, kGadgets, 0, 32},
      {kCash, kQxvICPNone, 0, kClosing, 2400},    {kICReceivables, kCorporate, 0, 0, 48},
      {kICPayables, kGermany, 0, 0, 88},
  };
  for (const auto& e : expected) {
    const auto cell = NodeCell(kToNode, e.account, e.icp, e.c1, e.c2);
    ASSERT_TRUE(cell) << e.account;
    EXPECT_DOUBLE_EQ(cell->value, e.amount) << e.account << " " << e.c1 << " " << e.c2;
  }
  const auto elimination = NodeCell(kElimination, kICPayables, kGermany, 0);
  ASSERT_TRUE(elimination);
  EXPECT_DOUBLE_EQ(elimination->value, -88);
  EXPECT_EQ(NodeCellCount(), std::size(expected) + 1) << "Units, Price and Headcount do not consolidate";
  const auto received = Eliminations();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].destEntity, kGermany);
  EXPECT_DOUBLE_EQ(received[0].amount, -88);

  // The rows wait for the parent's calculation.
  EXPECT_EQ(Pending(), 11);
  EXPECT_TRUE(DetailRows().empty());
  ASSERT_HR(S_OK, Unit(0, kWest, -1, kValueEUR));
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());
  EXPECT_EQ(DetailRows().size(), 11u);
}

}  // namespace
