// OperandsTests.cpp - operands brought to the destination's form: a fixed
// member copied onto the member list of each dimension the destination
// leaves open (the account's top member, the currencies of a rate account,
// every base account), and what a re-keying drops or refuses.
#include <string>
#include <vector>

#include "ExpTestFixture.h"

namespace {

using namespace qx_exp_test;

constexpr LONG kEURMember = kMemCustomCurrencyBase + kEUR;
constexpr LONG kGBPMember = kMemCustomCurrencyBase + kGBP;
constexpr LONG kUSDMember = kMemCustomCurrencyBase + kUSD;

class OperandsTest : public ExpTest {
 protected:
  std::string Rate(LONG c1, LONG c2) const {
    CMemCell cell;
    if (!m_server->App()->GetCell(Key(kAvgRate, c1, c2), &cell)) return "none";
    return std::to_string(cell.value);
  }
};

TEST_F(OperandsTest, AnOpenCustomOfARateAccountTakesEveryCurrency) {
  EXPECT_HR(S_OK, Exp(u"A#AvgRate.I#[ICP None].C2#USD.C3#None.C4#None = 1.5"));
  EXPECT_EQ(Rate(kUSDMember, kUSDMember), "1.500000");
  EXPECT_EQ(Rate(kEURMember, kUSDMember), "1.500000");
  EXPECT_EQ(Rate(kGBPMember, kUSDMember), "1.500000");
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencies::GetCurrencies"), 1u) << "the list is built once per statement";
  EXPECT_EQ(QxMemCallCount("IQxvDSCustom::GetCurrencyMember[Custom1]"), 3u);
  EXPECT_TRUE(Reports().empty());
  ExpectLeftAsBefore();
}

TEST_F(OperandsTest, AnOpenAccountTakesEveryBaseAccountAndEachRecordItsOwnCustomList) {
  // Account and Custom1 open: every base account, then each account's own Custom1 list.
  EXPECT_HR(S_OK, Exp(u"I#[ICP None].C2#None.C3#None.C4#None = 2"));
  EXPECT_EQ(Cell(kSales, kWidgets), "2.000000");
  EXPECT_EQ(Cell(kSales, kGadgets), "2.000000");
  EXPECT_EQ(Cell(kRent, 0), "2.000000");
  EXPECT_EQ(Cell(kSales, 0), "none") << "None is not below the products' top";
  EXPECT_EQ(Cell(kGrossMargin, 0), "none") << "a parent account is no base account";
  // A rate account took the currencies; with Custom2 None its cells are no rate cells, but valid ones.
  EXPECT_EQ(Rate(kEURMember, 0), "2.000000");
  ExpectLeftAsBefore();
}

TEST_F(OperandsTest, ARecordWithoutDataDisappearsInAReKeying) {
  m_server->App()->SetCell(Key(kRent, 0), CQxvDSRulesOM::NoDataValue(), 0x20, false);
  // Unkeyed, the no-data record is written as no data ...
  EXPECT_HR(S_OK, Exp(u"A#RentAlloc = A#Rent"));
  EXPECT_EQ(Cell(kRentAlloc, 0), "no data");
  // ... re-keyed onto Widgets and Gadgets, it is gone.
  QxMemResetFaults();
  EXPECT_HR(S_OK, Exp(u"A#Forecast.C2#None.C3#None.C4#None = A#Rent.C1#None"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_EQ(Cell(kForecast, kWidgets), "none");
  ExpectLeftAsBefore();
}

TEST_F(OperandsTest, OnlyASourceThatFixesAnOpenDimensionIsCopiedOntoItsList) {
  // Custom1 fixed to None: copied onto the destination account's products.
  EXPECT_HR(S_OK, Exp(u"A#Forecast.C2#None.C3#None.C4#None = A#Cash.C1#None.C2#Closing"));
  EXPECT_EQ(Cell(kForecast, kWidgets), "5000.000000");
  EXPECT_EQ(Cell(kForecast, kGadgets), "5000.000000");
  // Custom1 open on both sides: the record keeps None, which Forecast refuses.
  QxMemResetFaults();
  EXPECT_HR(S_OK, Exp(u"A#SalesVariance.C2#None.C3#None.C4#None = A#Cash.C2#Closing"));
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  ExpectLeftAsBefore();
}

TEST_F(OperandsTest, AFailingListOrPoolEndsTheStatementWithTheSlotAndPoolGivenBack) {
  struct Row {
    const char* name;
    const char* operation;
    HRESULT hr;
    const char16_t* statement;
  } rows[] = {
      {"base members", "IQxvDSTreeInfo::GetBaseMembers[Custom1]", E_ACCESSDENIED,
       u"A#Forecast.C2#None.C3#None.C4#None = 1"},
      {"top member", "IQxvDSAccounts::GetCustom1TopMember", E_INVALIDARG, u"A#Forecast.C2#None.C3#None.C4#None = 1"},
      {"currencies", "IQxvDSCurrencies::GetCurrencies", E_OUTOFMEMORY,
       u"A#AvgRate.I#[ICP None].C2#USD.C3#None.C4#None = 1"},
      {"a copy", "IQxvMDDataBuffer::SetData", E_OUTOFMEMORY, u"A#Forecast.C2#None.C3#None.C4#None = 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    QxMemResetFaults();
    // The constant's own record is stored first; only the re-keying's copies fail.
    QxMemFailOperation(r.operation, r.hr, 1, std::string(r.operation) == "IQxvMDDataBuffer::SetData" ? 1 : 0);
    const HRESULT expected = std::string(r.operation) == "IQxvMDDataBuffer::SetData" ? E_FAIL : r.hr;
    EXPECT_HR(expected, Exp(r.statement));
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
    ExpectStatementReport(expected, r.statement);
    ExpectLeftAsBefore();
  }
}

}  // namespace
