// ExpArithmeticTests.cpp - whole arithmetic statements through IDispatch
// over the sample data of East, January 2025 (USD): margins, products of two
// accounts, a rate broadcast over the products, constants, and what a zero
// divisor or a cell without data leaves out. Expected values are worked out
// by hand from samples/sample-data.txt.
#include <string>
#include <vector>

#include "ExpTestFixture.h"

namespace {

using namespace qx_exp_test;

class ExpArithmeticTest : public ExpTest {
 protected:
  // The Widgets and Gadgets cells of an account.
  std::vector<std::string> Products(LONG account) { return {Cell(account, kWidgets), Cell(account, kGadgets)}; }
};

TEST_F(ExpArithmeticTest, StatementsOverTheSampleDataGiveTheHandWorkedValues) {
  struct Row {
    const char16_t* statement;
    LONG account;
    std::vector<std::string> products;  // Widgets, Gadgets
  } rows[] = {
      // Sales 1000 / 400, COGS 600 / 250, OpEx 120 / 60, Units 100 / 20, Price 10 / 20.
      // What the operand leaves open takes the destination's member: Widgets' 1000, not the
      // last product's (first, while Forecast holds no Gadgets cell).
      {u"A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = A#Sales", kForecast, {"1000.000000", "none"}},
      // A divisor of 0 (100 - 100 Widgets units) leaves its cell out; 400 / (20 - 100).
      {u"A#SalesVariance = A#Sales / (A#Units - A#Units.C1#Widgets)", kSalesVariance, {"none", "-5.000000"}},
      {u"A#Forecast = A#Sales - A#COGS", kForecast, {"400.000000", "150.000000"}},
      {u"A#SalesVariance = A#Sales - A#COGS - A#OpEx", kSalesVariance, {"280.000000", "90.000000"}},
      {u"A#Forecast = (A#Sales - A#COGS) / A#Sales", kForecast, {"0.400000", "0.375000"}},
      {u"A#Forecast = A#Units * A#Price", kForecast, {"1000.000000", "400.000000"}},
      // The Widgets price broadcast over both products.
      {u"A#Forecast = A#Sales * A#Price.C1#Widgets", kForecast, {"10000.000000", "4000.000000"}},
      {u"A#Forecast = A#Sales * 2 + 1", kForecast, {"2001.000000", "801.000000"}},
      {u"A#Forecast = 100 - A#COGS / 2", kForecast, {"-200.000000", "-25.000000"}},
      // A constant result is spread over the products the destination leaves open.
      {u"A#Forecast.C2#None.C3#None.C4#None = 2 * 3 - 1", kForecast, {"5.000000", "5.000000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.statement));
    EXPECT_HR(S_OK, Exp(r.statement));
    EXPECT_EQ(Products(r.account), r.products);
    EXPECT_TRUE(Reports().empty());
    ExpectLeftAsBefore();
  }
}

TEST_F(ExpArithmeticTest, AZeroDivisorOrACellWithoutDataWritesNothing) {
  const size_t cells = CellCount();
  for (const char16_t* statement : {u"A#Forecast = A#Sales / 0", u"A#Forecast = A#Sales / A#Rent",
                                    u"A#Forecast = A#Sales * A#Rent.C1#Widgets", u"A#Forecast = 5 / A#Rent"}) {
    SCOPED_TRACE(U8(statement));
    EXPECT_HR(S_OK, Exp(statement));
    EXPECT_EQ(CellCount(), cells);
    ExpectLeftAsBefore();
  }
  // ABSExp of a negative difference.
  EXPECT_HR(S_OK, ABSExp(u"A#Forecast = A#COGS - A#Sales"));
  EXPECT_EQ(Products(kForecast), std::vector<std::string>({"400.000000", "150.000000"}));
}

TEST_F(ExpArithmeticTest, AStatementHoldsOneCachePerPendingResult) {
  // Eight operands from the left: each step gives its operands back.
  EXPECT_HR(S_OK, Exp(u"A#Forecast = A#Sales + A#COGS + A#OpEx + A#Units + A#Price + 1 + 2 + 3"));
  EXPECT_EQ(Products(kForecast), std::vector<std::string>({"1836.000000", "756.000000"}));
  // Each parenthesised pair leaves a result pending: eight fit beside a
  // step's three caches, the ninth pair finds no cache for its result.
  const auto pairs = [](int n) {
    std::u16string e = u"(A#Sales + A#Sales)";
    for (int i = 1; i < n; ++i) e = u"(A#Sales + A#Sales) + (" + e + u")";
    return u"A#Forecast = " + e;
  };
  EXPECT_HR(S_OK, Exp(pairs(8)));
  EXPECT_EQ(Cell(kForecast, kWidgets), "16000.000000");
  EXPECT_HR(QXV_E_UNEXPECTED, Exp(pairs(9)));
  ExpectLeftAsBefore();
}

}  // namespace
