// EmbeddedTests.cpp - the functions an expression may embed: the table of 28
// names found whatever their case, the counts and sums of the sample
// application, the argument rules, the rules functions some of them need, the
// allocation context of QX.ENTITY.SUM, and a statement that embeds a sum.
#include <string>
#include <vector>

#include "ExpTestFixture.h"
#include "SampleMemberLists.h"

namespace {

using namespace qx_exp_test;

// Sales of Widgets in each entity's own currency, January 2025: East 1000,
// Germany 2000, France 800, Corporate 300.
const std::u16string kWidgetSales = u"A#Sales.C1#Widgets.V#<Entity Currency>";

class EmbeddedTest : public ExpTest {
 protected:
  void SetUp() override {
    ExpTest::SetUp();
    QxTestLoadSampleMemberLists(*m_server);  // QX.Entity.SumFromList asks them
  }
  // The call's HRESULT and the value it left (preset -1).
  std::pair<HRESULT, double> Eval(const std::u16string& call) {
    DOUBLE value = -1.0;
    const HRESULT hr = m_rules->EvaluateEmbeddedFunction(call.c_str(), &value);
    return {hr, value};
  }
  static std::u16string Quoted(const std::u16string& s) { return u"\"" + s + u"\""; }
  struct Row {
    std::u16string call;
    double value;
  };
  // Each call answers S_OK with its value, and nothing is reported.
  void ExpectValues(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(U8(r.call));
      const auto [hr, value] = Eval(r.call);
      EXPECT_HR(S_OK, hr);
      EXPECT_EQ(value, r.value);
    }
    EXPECT_TRUE(Reports().empty());
  }
};

TEST_F(EmbeddedTest, EachFunctionAnswersFromItsDimensionObject) {
  ExpectValues({
      {u"QX.PERIOD.NUMBER", 1},
      {u"qx.period.number(\"any\", \"thing\")", 1},  // the arguments are not looked at
      {u"QX.ENTITY.NUMCHILD(\"Group\")", 3},
      {u"QX.PARENT.NUMCHILD(\"West\")", 2},
      {u"QX.ACCOUNT.NUMCHILD(\"GrossMargin\")", 2},
      {u"QX.CUSTOM2.NUMCHILD(\"TotalFlows\")", 3},
      {u"qx.Entity.NumBase(\"Group\")", 4},
      {u"QX.ENTITY.NUMBASE( Group )", 4},  // quotes are optional, blanks trimmed
      {u"QX.CUSTOM1.NUMBASE(\"TotalProducts\")", 2},
      {u"QX.ENTITY.NUMDESCENDANT(\"Group\")", 5},
      {u"QX.ACCOUNT.NUMDESCENDANT(\"EBIT\")", 4},
      {u"QX.PERIOD.NUMBASE(\"Q1\")", 4},
      {u"QX.PERIOD.NUMBASE(\"Mar\")", 12},
      // Found as function 22, not as QX.ENTITY.SUM, which it also begins with.
      {u"QX.Entity.SumFromBase(" + Quoted(kWidgetSales) + u", \"Group\")", 4100},
      {u"QX.Entity.SumFromBase(" + Quoted(kWidgetSales) + u")", 0},  // below the current entity East: none
      {u"QX.ENTITY.SUMFROMLIST(" + Quoted(kWidgetSales) + u", \"Regions\")", 1000},  // East and the parent West
  });
}

// The empty label counts the data unit's own member of each object: for
// France below West (a node value keeps the parent) the Parent object counts
// West, the Entity object France.
TEST_F(EmbeddedTest, TheEmptyLabelCountsTheDataUnitsMemberOfItsObject) {
  constexpr LONG kProportion = 3;
  m_unit = m_server->MakeDataUnit(kActual, k2025, kFrance, kWest, kProportion);
  TestBstr user(u"admin");
  ASSERT_HR(S_OK, m_rules->InitMembers(user.Get(), kActual, k2025, kJan, kFrance, kWest, kProportion, 0.0,
                                       m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                                       m_unit.tempCubeCache.Get(), m_server->ErrorHandler()));
  ExpectValues({
      {u"QX.PARENT.NUMCHILD(\"\")", 2},      {u"QX.PARENT.NUMBASE(\"\")", 2},
      {u"QX.PARENT.NUMDESCENDANT(\"\")", 2}, {u"QX.ENTITY.NUMCHILD(\"\")", 0},
      {u"QX.ENTITY.NUMBASE(\"\")", 1},       {u"QX.ENTITY.NUMDESCENDANT(\"\")", 0},
  });
}

TEST_F(EmbeddedTest, RefusalsGiveTheirCodeReportedAndLeaveTheValue) {
  // A 103-character POV, cut at 99 characters, would end in "C1#Gad".
  const std::u16string longPOV =
      u"S#Actual.Y#2025.P#Jan.W#YTD.I#[ICP None].C2#None.C3#None.C4#None.V#<Entity Currency>.A#Sales.C1#Gadgets";
  ASSERT_GT(longPOV.size(), 99u);
  const auto [hr, value] = Eval(u"QX.ENTITY.SUMFROMBASE(" + Quoted(longPOV) + u", \"West\")");
  EXPECT_HR(S_OK, hr);
  EXPECT_EQ(value, 900.0 + 300) << "Gadgets of Germany and France: the argument is taken whole";

  struct Row {
    const char* name;
    std::u16string call;
    HRESULT hr;
    size_t reports;  // a worker reports its own failure before the call does
  } rows[] = {
      {"a count without arguments", u"QX.ENTITY.NUMBASE", QXV_E_ARGUMENT_COUNT, 1},
      {"a count with two", u"QX.ENTITY.NUMBASE(\"Group\", \"West\")", QXV_E_ARGUMENT_COUNT, 1},
      {"a count with three, which is none", u"QX.CUSTOM4.NUMCHILD(\"a\", \"b\", \"c\")", QXV_E_ARGUMENT_COUNT, 1},
      {"a sum with three", u"QX.ENTITY.SUMFROMLIST(\"A#Sales\", \"Regions\", \"x\")", QXV_E_ARGUMENT_COUNT, 1},
      {"no such name", u"QX.VIEW.NUMBASE(\"Periodic\")", QXV_E_UNKNOWN_FUNCTION, 1},
      {"a Row( token", u"Row(1)", QXV_E_UNKNOWN_FUNCTION, 1},
      {"extra letters become argument text", u"QX.ENTITY.NUMBASEX(\"Group\")", QXV_E_BAD_ENTITY, 2},
      {"an unknown label", u"QX.ENTITY.NUMCHILD(\"NoSuch\")", QXV_E_BAD_ENTITY, 2},
      {"QX.ENTITY.SUM under Calculate", u"QX.ENTITY.SUM(\"A#Sales\")", QXV_E_WRONG_RULES_FUNCTION, 1},
      {"QX.VIEW.PERIODNUMBER under Calculate", u"QX.VIEW.PERIODNUMBER", QXV_E_WRONG_RULES_FUNCTION, 1},
      {"QX.PERIOD.NUMPERINGEN under Calculate", u"QX.PERIOD.NUMPERINGEN", QXV_E_WRONG_RULES_FUNCTION, 1},
  };
  for (LONG mode : {0, 1}) {
    m_rules->SetValidationMode(mode);  // the requirements hold in validation too
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (mode ? " in validation" : ""));
      ClearReports();
      const auto [hr, value] = Eval(r.call);
      EXPECT_HR(r.hr, hr);
      EXPECT_EQ(value, -1.0);
      ASSERT_EQ(Reports().size(), r.reports);
      EXPECT_HR(r.hr, Reports().back().hr);
      EXPECT_EQ(Reports().back().flag1, r.reports == 1 ? 1 : 0);
    }
  }
  m_rules->SetValidationMode(0);
}

TEST_F(EmbeddedTest, AnArgumentThatCannotBeReadFailsTheCall) {
  // Taken as empty, the argument would count the base entities of the current entity East.
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 1, E_OUTOFMEMORY);
  const auto [hr, value] = Eval(u"QX.ENTITY.NUMBASE(\"Group\")");
  QxTestClearFaults();
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, hr);
  EXPECT_EQ(value, -1.0);
  ASSERT_FALSE(Codes().empty());
  EXPECT_EQ(Codes().back(), QXV_E_SAFEARRAY_ACCESS);
  // Through a whole statement.
  const std::u16string statement = u"A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None = QX.Entity.NumBase(\"Group\")";
  ClearReports();
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 1, E_OUTOFMEMORY);
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, Exp(statement));
  QxTestClearFaults();
  ExpectStatementReport(QXV_E_SAFEARRAY_ACCESS, statement);
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(Cell(kHeadcount, 0), "4.000000");
}

TEST_F(EmbeddedTest, EntitySumReadsTheAllocationContextUnderAllocate) {
  ASSERT_HR(S_OK, Unit(6, kJan));
  const std::u16string call = u"QX.ENTITY.SUM(" + Quoted(kWidgetSales) + u")";
  // Outside QX.Alloc no entity list is set: no list to sum over.
  auto [hr, value] = Eval(call);
  EXPECT_HR(QXV_E_UNKNOWN_MEMBERLIST, hr);
  EXPECT_EQ(value, -1.0);
  EXPECT_EQ(Codes(), std::vector<HRESULT>({QXV_E_UNKNOWN_MEMBERLIST}));

  ClearReports();
  m_rules->SetAllocEntityContext(u"[base]", u"Group");
  std::tie(hr, value) = Eval(call);
  EXPECT_HR(S_OK, hr);
  EXPECT_EQ(value, 4100.0);
  m_rules->SetAllocEntityContext(u"Regions", nullptr);
  std::tie(hr, value) = Eval(call);
  EXPECT_HR(S_OK, hr);
  EXPECT_EQ(value, 1000.0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_HR(QXV_E_ARGUMENT_COUNT, Eval(u"QX.ENTITY.SUM(\"A#Sales\", \"x\")").first);
  m_rules->ClearAllocEntityContext();
  EXPECT_HR(QXV_E_UNKNOWN_MEMBERLIST, Eval(call).first);

  // Under Dynamic the two view and period functions give no value of their own.
  ASSERT_HR(S_OK, Unit(18, kJan));
  EXPECT_EQ(Eval(u"QX.VIEW.PERIODNUMBER").first, S_OK);
  EXPECT_EQ(Eval(u"QX.PERIOD.NUMPERINGEN(\"x\")").second, -1.0);
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Eval(call).first);
}

// The sums read their cells through GetCell, which ends with an empty
// running-call text: the statement's own text must be back afterwards, for
// the caches the statement takes later.
TEST_F(EmbeddedTest, AnEntitySumKeepsTheStatementsText) {
  ASSERT_HR(S_OK, Unit(6, kJan));
  m_rules->SetAllocEntityContext(u"[Base]", u"Group");
  const std::u16string calls[] = {
      u"QX.Entity.SumFromBase(" + Quoted(kWidgetSales) + u", \"Group\")",
      u"QX.Entity.SumFromList(" + Quoted(kWidgetSales) + u", \"Regions\")",
      u"QX.ENTITY.SUM(" + Quoted(kWidgetSales) + u")",
      u"QX.Entity.SumFromBase(\"A#Nothing\", \"Group\")",  // also after a failing sum
  };
  for (const std::u16string& call : calls) {
    SCOPED_TRACE(U8(call));
    m_rules->m_strInputParametersForErrorLogging = u"A#Forecast = statement";
    Eval(call);
    EXPECT_EQ(U8(m_rules->m_strInputParametersForErrorLogging.Str()), "A#Forecast = statement");
  }
  m_rules->ClearAllocEntityContext();
  m_rules->m_strInputParametersForErrorLogging.Empty();

  // In a statement the operand after the sum takes its cache with the statement's text.
  ASSERT_HR(S_OK, Unit(0, kJan));
  const std::u16string statement = u"A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = "
                                   u"QX.Entity.SumFromBase(" +
                                   Quoted(kWidgetSales) + u", \"Group\") - A#Sales.C1#Widgets";
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(U8(m_rules->m_bstrPoolCallText), U8(statement));
}

TEST_F(EmbeddedTest, AStatementEmbedsASumAndACount) {
  const std::u16string statement = u"A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = "
                                   u"QX.Entity.SumFromBase(" +
                                   Quoted(kWidgetSales) + u", \"Group\") / QX.Entity.NumBase(\"Group\")";
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(Cell(kSalesPerEntity, 0), "1025.000000");  // (1000 + 2000 + 800 + 300) / 4
  EXPECT_TRUE(Reports().empty());
  ExpectLeftAsBefore();

  // Bad calls inside a statement: reported by the call and by the statement, nothing written.
  const size_t cells = CellCount();
  struct Row {
    const char16_t* statement;
    HRESULT hr;
  } rows[] = {
      {u"A#SalesPerEntity = QX.Entity.NumBase(\"Group\", \"West\")", QXV_E_ARGUMENT_COUNT},
      {u"A#SalesPerEntity = QX.Entity.Sum(\"A#Sales\") * 2", QXV_E_WRONG_RULES_FUNCTION},
      {u"A#SalesPerEntity = QX.Entity.NumBase(QX.Entity.NumBase(\"Group\"))", E_FAIL},  // the parser's refusal
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.statement));
    ClearReports();
    EXPECT_HR(r.hr, Exp(r.statement));
    ExpectStatementReport(r.hr, r.statement);
    EXPECT_EQ(CellCount(), cells);
    ExpectLeftAsBefore();
  }
  // A sum beyond the doubles is no number an operand can take: refused, nothing written.
  for (LONG entity : {kGermany, kFrance})
    m_server->App()->SetCell({kActual, k2025, kJan, kYTD, entity, -1, kValueEUR, kHeadcount, kQxvICPNone, 0, 0, 0, 0},
                             1e308, 0, false);
  const std::u16string overflow = u"A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = "
                                  u"QX.Entity.SumFromBase(\"A#Headcount.V#<Entity Currency>\", \"Group\")";
  ClearReports();
  EXPECT_HR(QXV_E_UNEXPECTED, Exp(overflow));
  ExpectStatementReport(QXV_E_UNEXPECTED, overflow);
  EXPECT_EQ(CellCount(), cells);
  ExpectLeftAsBefore();
  // Quotes are dropped from an argument list wherever they stand, a lone one too.
  EXPECT_HR(S_OK, Exp(u"A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = QX.Entity.NumBase(\"Group)"));
  EXPECT_EQ(Cell(kSalesPerEntity, 0), "4.000000");
}

}  // namespace
