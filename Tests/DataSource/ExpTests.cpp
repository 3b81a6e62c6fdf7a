// ExpTests.cpp - QX.Exp and QX.ABSExp through IDispatch: what a statement
// writes, the parse caches on its road, the destination checks, the rules
// function 7 switch, validation runs, bad input, and what every statement
// leaves behind (the data unit, the error context and a free pool).
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ExpTestFixture.h"
#include "QxStringUtils.h"

namespace {

using namespace qx_exp_test;

TEST_F(ExpTest, CopiesAnAccountOverEveryCustomItHolds) {
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(Cell(kForecast, kWidgets), "1000.000000");
  EXPECT_EQ(Cell(kForecast, kGadgets), "400.000000");
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 2u);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(m_rules->m_lNumExpCalls, 1);
  ExpectLeftAsBefore();

  // A destination that names every detail takes one source cell.
  EXPECT_HR(S_OK, Exp(u"A#Forecast.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None = A#COGS.C1#Gadgets"));
  EXPECT_EQ(Cell(kForecast, kGadgets), "250.000000");
  EXPECT_EQ(Cell(kForecast, kWidgets), "1000.000000");
  // A source without data writes nothing and succeeds.
  QxMemResetFaults();
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Rent"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_TRUE(Reports().empty());
}

// Records of one statement mostly share their account and customs: an answer
// to the same question as the record before is reused within the statement,
// never across statements.
TEST_F(ExpTest, AStatementAsksTheMetadataOnceForTheSameQuestionInARow) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
    // Widgets and Gadgets in Custom1, None in each of the three others.
    EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidCustomForAccount"), 5u * run);
    EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetIsCalculated"), 1u * run);
    EXPECT_EQ(QxMemCallCount("IQxvDSCustom::GetIsCalculated"), 2u * run);
  }
  EXPECT_FALSE(m_rules->m_statementAnswers.active);
  // Outside a statement every write asks.
  QxMemResetFaults();
  ASSERT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1.0, FALSE));
  ASSERT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 2.0, FALSE));
  EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetIsCalculated"), 2u);
  // A failed answer is not kept: the next record asks again.
  QxMemResetFaults();
  QxMemFailOperation("IQxvDSAccounts::GetIsCalculated", E_OUTOFMEMORY);
  EXPECT_HR(E_OUTOFMEMORY, Exp(u"A#Forecast = A#Sales"));
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetIsCalculated"), 2u);
  ExpectLeftAsBefore();
}

TEST_F(ExpTest, TabsAndOuterBlanksChangeNeitherTheResultNorTheCacheKey) {
  EXPECT_HR(S_OK, Exp(u"\t A#Fore\tcast = A#Sales\n \t"));
  EXPECT_EQ(Cell(kForecast, kWidgets), "1000.000000");
  const std::vector<CWideString> keys = g_pStatementParseCache->UsageOrder();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Str(), u"A#Forecast = A#Sales");
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(g_pStatementParseCache->GetCount(), 1u) << "the bare text hits the padded one's entry";
  // A carriage return is text: it stays in the operand's label.
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Exp(u"A#Forecast = A#Sales\r"));
}

TEST_F(ExpTest, ASecondRunIsAStatementCacheHitThatMakesNoParse) {
  const std::u16string statement = u"A#Forecast = A#Sales";
  EXPECT_HR(S_OK, Exp(statement));
  ASSERT_EQ(g_pStatementParseCache->GetCount(), 1u);
  ASSERT_EQ(g_pExpressionParseCache->GetCount(), 1u);
  ASSERT_TRUE(g_pExpressionParseCache->Clear());
  // The entry now runs another source: only a hit can give COGS.
  Plant(statement, u"A#Forecast", {CWideString(u"A#COGS")}, {QXV_TOKEN_POV});
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(Cell(kForecast, kWidgets), "600.000000");
  EXPECT_EQ(g_pExpressionParseCache->GetCount(), 0u) << "no split, no parse, no expression-cache entry";

  // Another destination over a right side seen before hits the expression cache.
  ASSERT_TRUE(g_pExpressionParseCache->AddLocked(CWideString(u"A#Sales"), CWideString(), {CWideString(u"A#Units")},
                                                 {QXV_TOKEN_POV}));
  EXPECT_HR(S_OK, Exp(u"A#SalesVariance = A#Sales"));
  EXPECT_EQ(Cell(kSalesVariance, kWidgets), "100.000000");
  EXPECT_EQ(g_pExpressionParseCache->GetCount(), 1u);
  EXPECT_EQ(g_pStatementParseCache->GetCount(), 2u);
  CQxvExpParseResult added;
  ASSERT_TRUE(g_pStatementParseCache->FindLocked(CWideString(u"A#SalesVariance = A#Sales"), added));
  EXPECT_EQ(added.text.Str(), u"A#SalesVariance");
}

TEST_F(ExpTest, WithRulesCachingOffNoCacheIsAskedOrWritten) {
  m_rules->m_bEnableRulesCaching = FALSE;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
    EXPECT_EQ(Cell(kForecast, kGadgets), "400.000000");
  }
  EXPECT_EQ(g_pStatementParseCache->GetCount(), 0u);
  EXPECT_EQ(g_pExpressionParseCache->GetCount(), 0u);
  EXPECT_EQ(g_pPOVParseCache->GetCount(), 0u);
}

TEST_F(ExpTest, AConstantFillsWhatTheDestinationLeavesOpen) {
  EXPECT_HR(S_OK, Exp(u"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = 5"));
  EXPECT_EQ(Cell(kForecast, kWidgets), "5.000000");
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 1u);

  // Custom1 open: one cell for each base member below the account's Custom1 top.
  QxMemResetFaults();
  EXPECT_HR(S_OK, Exp(u"A#Forecast.C2#None.C3#None.C4#None = 7.5"));
  EXPECT_EQ(Cell(kForecast, kWidgets), "7.500000");
  EXPECT_EQ(Cell(kForecast, kGadgets), "7.500000");
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 2u);
  // An account without a Custom1 top member takes its one member, None.
  EXPECT_HR(S_OK, Exp(u"A#Rent = -3"));
  EXPECT_EQ(Cell(kRent, 0), "-3.000000");
  // Zero is written like any other value.
  EXPECT_HR(S_OK, Exp(u"A#Rent = 0"));
  EXPECT_EQ(Cell(kRent, 0), "0.000000");
  // So is a number below the doubles, which reads as 0 however it is written.
  EXPECT_HR(S_OK, Exp(u"A#Rent = 4 + " + std::u16string(QxTestOneEMinus331())));
  EXPECT_EQ(Cell(kRent, 0), "4.000000");
  EXPECT_TRUE(Reports().empty());
  ExpectLeftAsBefore();
}

TEST_F(ExpTest, ABSExpWritesNegativeResultsAsTheirAbsoluteValue) {
  ASSERT_HR(S_OK, Exp(u"A#Rent = -3"));
  EXPECT_HR(S_OK, ABSExp(u"A#RentAlloc = A#Rent"));
  EXPECT_EQ(Cell(kRentAlloc, 0), "3.000000");
  EXPECT_HR(S_OK, ABSExp(u"A#Forecast.C2#None.C3#None.C4#None = -2"));
  EXPECT_EQ(Cell(kForecast, kGadgets), "2.000000");
  EXPECT_HR(S_OK, ABSExp(u"A#Forecast.C2#None.C3#None.C4#None = -0.25"));
  EXPECT_EQ(Cell(kForecast, kGadgets), "0.250000");

  // A source cell without data is written as no data, by either method.
  m_server->App()->SetCell(Key(kRent, 0), QxNoData(), 0x20, false);
  QxMemResetFaults();
  EXPECT_HR(S_OK, ABSExp(u"A#RentAlloc = A#Rent"));
  EXPECT_EQ(Cell(kRentAlloc, 0), "no data");
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 1u);
}

TEST_F(ExpTest, TheDestinationMustLieInTheCurrentDataUnitUnlessTheStatementNamesIt) {
  const std::u16string feb = u"P#Feb.A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = 4";
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, Exp(feb));
  ASSERT_EQ(Codes(), std::vector<HRESULT>({QXV_E_OUTSIDE_DATAUNIT}));
  EXPECT_EQ(U8(Reports()[0].param), "P#Feb.A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None");
  EXPECT_EQ(Cell(kForecast, kWidgets, 0, kFeb), "none");
  ExpectLeftAsBefore();

  // In a validation run the data unit is not compared; nothing is written.
  m_rules->m_lValidationMode = 2;
  ClearReports();
  QxMemResetFaults();
  EXPECT_HR(S_OK, Exp(feb));
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::LoadDataToBuffer"), 0u) << "nothing is read";
  EXPECT_TRUE(Reports().empty());
  // A bad label still fails it.
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Exp(u"A#Forecast = A#Nothing"));
  m_rules->m_lValidationMode = 0;

  // Under rules function 7 the destination names the statement's data unit,
  // given back afterwards. February lies in the host's own sub-cube: its
  // cube takes the cell, so later statements read it.
  ASSERT_HR(S_OK, Unit(7, kJan));
  EXPECT_HR(S_OK, Exp(feb));
  EXPECT_EQ(Cell(kForecast, kWidgets, 0, kFeb), "4.000000");
  EXPECT_TRUE(m_unit.buffer->Records().empty());
  ExpectLeftAsBefore();
  // The next statement is January's again, and reads what the one before wrote.
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_HR(S_OK, Exp(u"A#SalesVariance = A#Forecast"));
  EXPECT_EQ(Cell(kSalesVariance, kWidgets), "1000.000000");
  EXPECT_EQ(Cell(kSalesVariance, kGadgets), "400.000000");
  EXPECT_TRUE(m_unit.buffer->Records().empty());
  ExpectLeftAsBefore();

  // Another entity, scenario, year, parent or value lies outside the host's
  // cubes: only the data buffer takes those cells.
  const size_t cells = CellCount();
  for (const std::u16string& other : {std::u16string(u"E#Germany.V#<Entity Currency>"), std::u16string(u"S#Budget"),
                                      std::u16string(u"Y#2024"), std::u16string(u"E#Group.East"),
                                      std::u16string(u"V#USD Adjs")}) {
    SCOPED_TRACE(U8(other));
    ASSERT_HR(S_OK, Unit(7, kJan));
    QxMemResetFaults();
    EXPECT_HR(S_OK, Exp(other + u".A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = 7"));
    const auto records = m_unit.buffer->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second.value, 7.0);
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u) << "the host's cube belongs to East";
    EXPECT_EQ(CellCount(), cells);
    ExpectLeftAsBefore();
  }
}

TEST_F(ExpTest, ARefusedCellIsSkippedUnlessItIsARateCellOfARateAccount) {
  // Every custom the destination leaves open is refused for its account.
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", S_OK, 100);
  EXPECT_HR(S_OK, Exp(u"A#AvgRate.I#[ICP None] = E#[None].V#[None].A#AvgRate"));
  CMemCell cell;
  const LONG eur = kMemCustomCurrencyBase + kEUR, gbp = kMemCustomCurrencyBase + kGBP,
             usd = kMemCustomCurrencyBase + kUSD;
  ASSERT_TRUE(m_server->App()->GetCell(Key(kAvgRate, eur, usd), &cell));
  EXPECT_EQ(cell.value, 1.090);
  ASSERT_TRUE(m_server->App()->GetCell(Key(kAvgRate, gbp, usd), &cell));
  EXPECT_EQ(cell.value, 1.270);

  QxMemResetFaults();
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", S_OK, 100);
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_EQ(Cell(kForecast, kWidgets), "none");
  EXPECT_TRUE(Reports().empty()) << "skipped without a message";
}

TEST_F(ExpTest, TheDebugLineNamesTheStatementAsPassedAndTheCellsItWrote) {
  SYSTEMTIME now{};
  now.wYear = 2025, now.wMonth = 1, now.wDay = 15, now.wHour = 14, now.wMinute = 3, now.wSecond = 9;
  QxTestSetLocalTime(&now);
  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  ASSERT_HR(S_OK, m_rules->LogDebugInfoForExp());
  ClearReports();
  EXPECT_HR(S_OK, Exp(u"\tA#Forecast = A#Sales"));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].kind, QX_MSG_INFORMATION);
  EXPECT_EQ(U8(Reports()[0].message),
            "QX.Exp \"\tA#Forecast = A#Sales\"; Start Time = 1/15/2025 2:03:09 PM; End Time = 1/15/2025 2:03:09 PM; "
            "Current POV = Actual, 2025, Jan, East, , <Entity Currency>; Number of calls to SetData = 2; ");
  // A failing statement and a validation run send no line.
  ClearReports();
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Exp(u"A#Forecast = A#Nothing"));
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  m_rules->m_lValidationMode = 0;
  for (const QxMemReport& r : Reports()) EXPECT_NE(U8(r.message).rfind("QX.Exp ", 0), 0u) << U8(r.message);
  // With the summary switch alone, a statement of fewer than 100000 cells sends nothing.
  m_rules->m_vbLogDebugInfoForExp = 0;
  ClearReports();
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales"));
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(m_rules->m_lNumExpCalls, 4);
  QxTestSetLocalTime(nullptr);
}

TEST_F(ExpTest, AnEmbeddedCallIsEvaluatedAgainOnEveryRunOfACachedStatement) {
  const std::u16string statement = u"A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None = QX.Period.Number";
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(Cell(kHeadcount, 0), "1.000000");
  CQxvExpParseResult cached;
  ASSERT_TRUE(g_pStatementParseCache->FindLocked(CWideString(statement), cached));
  EXPECT_EQ(cached.tokenKinds, CByteArray({QXV_TOKEN_FUNCTION})) << "the cache keeps the call, not its value";

  ASSERT_HR(S_OK, Unit(0, kFeb));
  EXPECT_HR(S_OK, Exp(statement));
  EXPECT_EQ(Cell(kHeadcount, 0, 0, kFeb), "2.000000");
  ExpectLeftAsBefore(kFeb);

  // A call the component does not know fails the statement, reported by the call and by the statement.
  const std::u16string unknown = u"A#Headcount = QX.View.NumBase(\"Periodic\")";
  EXPECT_HR(QXV_E_UNKNOWN_FUNCTION, Exp(unknown));
  EXPECT_EQ(Codes(), std::vector<HRESULT>({QXV_E_UNKNOWN_FUNCTION, QXV_E_UNKNOWN_FUNCTION}));
  ExpectStatementReport(QXV_E_UNKNOWN_FUNCTION, unknown);
  EXPECT_EQ(Reports().back().flag1, 0);
}

TEST_F(ExpTest, AnEmbeddedValueIsWrittenWithSixDecimalsIntoAGrowableText) {
  CWideString text;
  struct Row {
    double value;
    double readBack;
  } rows[] = {{0.0000004, 0.0}, {2.5, 2.5}, {-1234567.125, -1234567.125}, {1e300, 1e300}, {-1e300, -1e300}};
  OLECHAR point[16];
  ASSERT_TRUE(QxCurrentDecimalPoint(point, 16));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    ASSERT_TRUE(CQxvDSRulesOM::FormatEmbeddedValue(r.value, text));
    const OLECHAR* end = nullptr;
    EXPECT_EQ(QxWideToDouble(text.c_str(), point, &end), r.readBack);
    EXPECT_EQ(*end, 0) << "the whole text is the number";
    EXPECT_EQ(U8(text.Str()).substr(text.GetLength() - 7, 1), ".") << "six decimals";
  }
  for (double bad : {HUGE_VAL, -HUGE_VAL, std::nan(""), QxNoData()})
    EXPECT_FALSE(CQxvDSRulesOM::FormatEmbeddedValue(bad, text));
}

TEST_F(ExpTest, OperandsAndOperatorsMustAgree) {
  const size_t cells = CellCount();
  // Two operands and no operator: the statement's own check, reported once.
  EXPECT_HR(QXV_E_OPERAND_COUNT, Exp(u"A#Forecast = 2 3"));
  ASSERT_EQ(Codes(), std::vector<HRESULT>({QXV_E_OPERAND_COUNT}));
  EXPECT_EQ(U8(Reports()[0].param), "A#Forecast");
  EXPECT_EQ(Reports()[0].flag1, 1);
  // An operator and no operands; an operator before its two operands (planted token lists).
  Plant(u"A#Forecast = x", u"A#Forecast", {CWideString(u"+")}, {QXV_TOKEN_OPERATOR});
  EXPECT_HR(QXV_E_OPERAND_COUNT, Exp(u"A#Forecast = x"));
  Plant(u"A#Forecast = y", u"A#Forecast", {CWideString(u"1"), CWideString(u"+"), CWideString(u"2")},
        {QXV_TOKEN_NUMBER, QXV_TOKEN_OPERATOR, QXV_TOKEN_NUMBER});
  ClearReports();
  EXPECT_HR(QXV_E_BAD_EXPRESSION, Exp(u"A#Forecast = y"));
  EXPECT_EQ(Codes(), std::vector<HRESULT>({QXV_E_BAD_EXPRESSION}));
  EXPECT_EQ(CellCount(), cells);
  ExpectLeftAsBefore();
}

// Bad statements, each under Calculate and under rules function 7 (where the
// data unit may have been switched before the failure): the code, the
// statement's report last, nothing written, the data unit and pool as before.
TEST_F(ExpTest, EveryFailingStatementLeavesTheDataUnitAndThePoolAsBefore) {
  const std::u16string nested = u"A#Forecast = " + std::u16string(1000, u'(') + u"1" + std::u16string(1000, u')');
  const std::u16string huge = u"A#Forecast = " + std::u16string(100000, u'1');
  struct Row {
    const char* name;
    std::u16string statement;
    HRESULT hr;
  } rows[] = {
      {"empty", u"", E_FAIL},
      {"blanks only", u" \t \n ", E_FAIL},
      {"no equals sign", u"A#Forecast", E_FAIL},
      {"two equals signs", u"A#Forecast = A#Sales = 5", QXV_E_BAD_ACCOUNT},  // the label "Sales = 5"
      {"unknown label left", u"A#Nothing = 5", QXV_E_BAD_ACCOUNT},
      {"unknown label right", u"P#Feb.A#Forecast = A#Nothing", QXV_E_BAD_ACCOUNT},
      {"a parent account", u"P#Feb.A#GrossMargin = 5", QXV_E_OUTSIDE_DATAUNIT},
      {"a parent custom", u"P#Feb.A#Forecast.C1#TotalProducts = 5", QXV_E_OUTSIDE_DATAUNIT},
      {"a partner on a non-ICP account", u"A#Forecast.I#Germany = 5", QXV_E_NOT_ICP_ACCOUNT},
      {"operator without operands", u"A#Forecast = *", E_FAIL},
      {"1000 nested parentheses", nested, E_FAIL},
      {"100000 characters", huge, E_FAIL},
      {"a label beyond ASCII", u"A#Forecast = A#Ums\u00e4tze", QXV_E_BAD_ACCOUNT},
      {"a number the locale does not read", u"A#Forecast = 1,5", E_FAIL},
      {"a number beyond the doubles", u"P#Feb.A#Forecast.C2#None.C3#None.C4#None = 1e999", QXV_E_UNEXPECTED},
      {"one beyond them by its value, its exponent negative",
       u"P#Feb.A#Forecast.C2#None.C3#None.C4#None = A#Sales + " + std::u16string(QxTestOneE395()), QXV_E_UNEXPECTED},
      {"a zero inside the text", std::u16string(u"A#Forecast = A#Sales\0A#COGS", 27), E_FAIL},
  };
  const size_t cells = CellCount();
  for (LONG rulesFunction : {0, 7}) {
    ASSERT_HR(S_OK, Unit(rulesFunction, kJan));
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " under rules function " + std::to_string(rulesFunction));
      ClearReports();
      const HRESULT expected =
          rulesFunction == 0 && r.statement.rfind(u"P#Feb", 0) == 0 ? QXV_E_OUTSIDE_DATAUNIT : r.hr;
      EXPECT_HR(expected, Exp(r.statement));
      ExpectStatementReport(expected, r.statement);
      EXPECT_EQ(CellCount(), cells);
      EXPECT_TRUE(m_unit.buffer->Records().empty());
      ExpectLeftAsBefore();
    }
  }
}

TEST_F(ExpTest, EveryWriteRefusesAnAmountThatIsNoNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    std::function<HRESULT()> write;
  } rows[] = {
      {"an overflowing product",
       [&] { return Exp(u"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = A#Sales.C1#Widgets * 1e300 * 1e300"); }},
      {"its absolute value",
       [&] { return ABSExp(u"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = A#Sales.C1#Widgets * -1e300 * 1e300"); }},
      {"SetData of an infinity", [&] { return m_rules->SetData(kYTD, kForecast, kQxvICPNone, kWidgets, 0, 0, 0, -inf, FALSE); }},
      {"SetDataWithPOV of a NaN",
       [&] {
         TestBstr pov(u"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None");
         return m_rules->SetDataWithPOV(pov.Get(), std::nan(""), FALSE);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    EXPECT_HR(E_INVALIDARG, r.write());
    EXPECT_EQ(Cell(kForecast, kWidgets), "none");
    // The writer reports it, and again the method that called it.
    const auto codes = Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], E_INVALIDARG);
    EXPECT_EQ(codes.back(), E_INVALIDARG);
    ExpectPoolFree();
  }
  // The no-data value is no number either, but a cell may be written without data.
  ClearReports();
  EXPECT_HR(S_OK, m_rules->SetData(kYTD, kForecast, kQxvICPNone, kWidgets, 0, 0, 0, QxNoData(), FALSE));
  EXPECT_EQ(Cell(kForecast, kWidgets), "no data");
  EXPECT_TRUE(Reports().empty());
}

TEST(NumberLiteral, ReadsTheLocalesPointAndRefusesWhatItCannotRead) {
  // The one reader of QX.Exp's, QX.Trans's and QX.Alloc's number literals.
  const auto read = [](const char16_t* number) -> std::pair<HRESULT, double> {
    try {
      return {S_OK, CQxvDSRulesOM::ReadNumberLiteral(number, u"the literal")};
    } catch (const CQMRException& e) {
      EXPECT_EQ(e.Param(), u"the literal");
      return {e.m_hr, 0.0};
    }
  };
  EXPECT_EQ(read(u"2.5"), (std::pair<HRESULT, double>{S_OK, 2.5}));
  EXPECT_EQ(read(u"1e999"), (std::pair<HRESULT, double>{QXV_E_UNEXPECTED, 0.0})) << "beyond the doubles";
  EXPECT_EQ(read(QxTestOneE395()), (std::pair<HRESULT, double>{QXV_E_UNEXPECTED, 0.0})) << "by its value";
  // Below the doubles, as the C runtime reads it: 0, or a subnormal.
  EXPECT_EQ(read(QxTestOneEMinus331()), (std::pair<HRESULT, double>{S_OK, 0.0}));
  EXPECT_EQ(read(u"1e-400"), (std::pair<HRESULT, double>{S_OK, 0.0}));
  EXPECT_EQ(read(u"1e-310"), (std::pair<HRESULT, double>{S_OK, 1e-310}));
  QxTestSetNumberFormat(",", ".");
  EXPECT_EQ(read(u"1,5"), (std::pair<HRESULT, double>{S_OK, 1.5}));
  // A decimal point longer than the reader's room cannot be had: no number is read at all.
  QxTestSetNumberFormat("twenty-character-dot", ",");
  EXPECT_EQ(read(u"2"), (std::pair<HRESULT, double>{QXV_E_UNEXPECTED, 0.0}));
  QxTestClearNumberFormat();
}

TEST_F(ExpTest, ACacheThatCannotBeEmptiedFailsTheStatementAndServesNoOther) {
  const std::u16string statement = u"A#SalesVariance.C2#None.C3#None.C4#None = A#Sales / QX.Entity.NumBase(\"Group\") + 1";
  // The third Clear of a pooled cache's buffer (at the statement's end) fails, then also the next.
  for (const unsigned failures : {1u, 2u}) {
    SCOPED_TRACE(failures);
    ClearReports();
    QxMemFailOperation("IQxvMDDataBuffer::Clear", E_FAIL, failures, 2);
    EXPECT_HR(E_FAIL, Exp(statement));
    ExpectStatementReport(E_FAIL, statement);
    EXPECT_NE(m_rules->m_lentSlots, 0u) << "a cache not emptied stays lent";
    QxMemResetFaults();
    // The next statement reads the prices, not what that cache still held.
    EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Price"));
    EXPECT_EQ(Cell(kForecast, kWidgets), "10.000000");
    EXPECT_EQ(Cell(kForecast, kGadgets), "20.000000");
    ExpectLeftAsBefore();  // its release emptied the cache left over
  }
}

TEST_F(ExpTest, AFailureMidWayLeavesTheCellsWrittenBeforeIt) {
  QxMemFailOperation("IQxvDSCurrencyCube2::SetCell", E_OUTOFMEMORY, 1, 1);
  EXPECT_HR(E_OUTOFMEMORY, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 2u);
  EXPECT_EQ(Cell(kForecast, kWidgets), "1000.000000") << "written before the failure, and kept";
  EXPECT_EQ(Cell(kForecast, kGadgets), "none");
  // Reported by the cell writer and by the statement, both passing the cube's code on.
  EXPECT_EQ(Codes(), std::vector<HRESULT>({E_OUTOFMEMORY, E_OUTOFMEMORY}));
  ExpectLeftAsBefore();

  // A failing load: reported by the operand and by the statement.
  ClearReports();
  QxMemFailOperation("IQxvDSCurrencyCube2::LoadDataToBuffer", E_ACCESSDENIED);
  EXPECT_HR(E_FAIL, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(Codes(), std::vector<HRESULT>({E_FAIL, E_FAIL}));
  ExpectLeftAsBefore();
}

// The statement's report of a failure passed on names the line of the call
// that failed: a failing load and a failing write, two lines.
TEST_F(ExpTest, APassedOnFailureNamesTheLineOfItsCall) {
  std::set<LONG> lines;
  for (const char* op : {"IQxvDSCurrencyCube2::LoadDataToBuffer", "IQxvDSCurrencyCube2::SetCell"}) {
    SCOPED_TRACE(op);
    ClearReports();
    QxMemFailOperation(op, E_OUTOFMEMORY);
    EXPECT_TRUE(FAILED(Exp(u"A#Forecast = A#Sales")));
    QxMemResetFaults();
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().flag1, 0) << "passed on";
    lines.insert(reports.back().line);
    ExpectLeftAsBefore();
  }
  EXPECT_EQ(lines.size(), 2u) << "not the line of the helper that raises both";
}

// A re-keyed operand takes the place of its slot in an exchange of two pool
// slots: whichever element write of the statement fails, the statement fails
// or succeeds whole and the pool lends nothing afterwards.
TEST_F(ExpTest, AnyFailingElementWriteLeavesThePoolWhole) {
  const std::u16string statement = u"A#Forecast.C2#None.C3#None.C4#None = A#Cash.C1#None.C2#Closing";
  QxTestCountFaultPoints(true);
  ASSERT_HR(S_OK, Exp(statement));
  const unsigned puts = QxTestFaultPointCalls(QxFault::SafeArrayPutElement);
  QxTestClearFaults();
  ASSERT_GE(puts, 5u);
  for (unsigned skip = 0; skip < puts; ++skip) {
    SCOPED_TRACE(skip);
    QxTestInjectFault(QxFault::SafeArrayPutElement, skip, 1, E_OUTOFMEMORY);
    const HRESULT hr = Exp(statement);
    QxTestClearFaults();
    if (FAILED(hr)) ExpectStatementReport(hr, statement);
    // A slot whose give-back failed stays lent until the next statement's end.
    EXPECT_HR(S_OK, Exp(statement)) << "the pool serves the next statement";
    ExpectLeftAsBefore();
  }
}

TEST_F(ExpTest, AStatementThatFindsNoFreeCacheFailsAndFreesThePool) {
  for (LONG i = 0; i < 10; ++i) {
    LONG slot = -1;
    ASSERT_HR(S_OK, m_rules->AcquireDataCache(nullptr, nullptr, nullptr, &slot));
  }
  EXPECT_HR(QXV_E_UNEXPECTED, Exp(u"A#Forecast = A#Sales"));
  EXPECT_EQ(Codes(), std::vector<HRESULT>({QXV_E_UNEXPECTED, QXV_E_UNEXPECTED}));
  ExpectLeftAsBefore();
}

TEST_F(ExpTest, BeforeInitializeTheMethodsAnswerEUnexpectedWithoutAReport) {
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr statement(u"A#Forecast = 5");
  EXPECT_HR(E_UNEXPECTED, fresh->Exp(statement.Get()));
  EXPECT_HR(E_UNEXPECTED, fresh->ABSExp(statement.Get()));
  EXPECT_EQ(fresh->m_lNumExpCalls, 0);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
