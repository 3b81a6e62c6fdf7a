// OperandsTests.cpp - operands brought to the destination's form: a fixed
// member copied onto the member list of each dimension the destination
// leaves open (the account's top member, the currencies of a rate account,
// every base account), what a re-keying drops or refuses, and the alignment
// of two operands before an operator.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "OperatorTestFixture.h"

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
  m_server->App()->SetCell(Key(kRent, 0), QxNoData(), 0x20, false);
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
  std::set<LONG> passedOnLines;  // where the re-keying passes each failure on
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
    if (expected == r.hr && !Reports().empty()) passedOnLines.insert(Reports().front().line);
  }
  EXPECT_EQ(passedOnLines.size(), 3u) << "each failing call's line, not the helper's";
}

// Two operands before an operator, under a destination on Sales that leaves
// Custom1 open (Sales' products: Widgets and Gadgets).
class AlignTest : public PooledCacheTest {
 protected:
  static std::string Item(LONG c1, const char* value) {
    return std::to_string(kSales) + " " + std::to_string(kQxvICPNone) + " " + std::to_string(c1) + " 0 0 0 = " + value;
  }
  static std::array<LONG, 6> OnC1(LONG c1) { return {kSales, kQxvICPNone, c1, 0, 0, 0}; }
};

TEST_F(AlignTest, OperandsAreSpreadWhereTheDestinationIsOpenAndTheOperatorNeedsIt) {
  const std::array<LONG, 6> constant = {K, K, K, K, K, K};
  struct Row {
    const char* name;
    OLECHAR op;
    std::vector<TestItem> left, right;
    std::array<LONG, 6> leftShape, rightShape;
    std::array<LONG, 6> leftAfter, rightAfter;
    std::vector<std::string> leftItems, rightItems;
  } rows[] = {
      {"* of two members of an open dimension: both spread", u'*', {{OnC1(kWidgets), 2}}, {{OnC1(kGadgets), 3}},
       OnC1(kWidgets), OnC1(kGadgets), OnC1(O), OnC1(O), {Item(kWidgets, "2"), Item(kGadgets, "2")},
       {Item(kWidgets, "3"), Item(kGadgets, "3")}},
      {"* with one side fixed there: left to the operation", u'/', {{OnC1(kWidgets), 2}},
       {{OnC1(kWidgets), 3}, {OnC1(kGadgets), 4}}, OnC1(kWidgets), OnC1(O), OnC1(kWidgets), OnC1(O),
       {Item(kWidgets, "2")}, {Item(kWidgets, "3"), Item(kGadgets, "4")}},
      {"* of a constant and a fixed operand: the operand spread", u'*', {{constant, 5}}, {{OnC1(kWidgets), 3}},
       constant, OnC1(kWidgets), constant, OnC1(O), {"-5 -5 -5 -5 -5 -5 = 5"},
       {Item(kWidgets, "3"), Item(kGadgets, "3")}},
      {"* with an empty side: nothing", u'*', {}, {{OnC1(kWidgets), 3}}, OnC1(kGadgets), OnC1(kWidgets),
       OnC1(kGadgets), OnC1(kWidgets), {}, {Item(kWidgets, "3")}},
      {"+ of a constant and a fixed operand: only the operand matched", u'+', {{constant, 5}},
       {{OnC1(kWidgets), 3}}, constant, OnC1(kWidgets), constant, OnC1(O), {"-5 -5 -5 -5 -5 -5 = 5"},
       {Item(kWidgets, "3"), Item(kGadgets, "3")}},
      {"- with an empty side: the other matched", u'-', {{OnC1(kGadgets), 2}}, {}, OnC1(kGadgets), OnC1(kWidgets),
       OnC1(O), OnC1(kWidgets), {Item(kWidgets, "2"), Item(kGadgets, "2")}, {}},
  };
  const CMDArrayIndex<6> dest = Key6({kSales, kQxvICPNone, O, 0, 0, 0});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const LONG left = Slot(r.left), right = Slot(r.right);
    LONG leftShape[6], rightShape[6];
    std::copy(r.leftShape.begin(), r.leftShape.end(), leftShape);
    std::copy(r.rightShape.begin(), r.rightShape.end(), rightShape);
    EXPECT_HR(S_OK, m_rules->AlignOperands(r.op, leftShape, rightShape, dest, left, right));
    EXPECT_EQ(std::vector<LONG>(leftShape, leftShape + 6), std::vector<LONG>(r.leftAfter.begin(), r.leftAfter.end()));
    EXPECT_EQ(std::vector<LONG>(rightShape, rightShape + 6),
              std::vector<LONG>(r.rightAfter.begin(), r.rightAfter.end()));
    EXPECT_EQ(Items(left), r.leftItems);
    EXPECT_EQ(Items(right), r.rightItems);
    EXPECT_TRUE(Reports().empty());
    EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
  }
  // Slot -1 is an operand without items.
  LONG shape[6] = {kSales, kQxvICPNone, kWidgets, 0, 0, 0}, none[6] = {O, O, O, O, O, O};
  const LONG only = Slot({{OnC1(kWidgets), 1}});
  EXPECT_HR(S_OK, m_rules->AlignOperands(u'+', shape, none, dest, only, -1));
  EXPECT_EQ(Items(only), std::vector<std::string>({Item(kWidgets, "1"), Item(kGadgets, "1")}));
}

// The list a re-keyed dimension takes follows the account: the base partners
// of an intercompany account and [ICP None] of any other; every base member
// under a custom top of -2; the currencies of a rate account in Custom1 and
// Custom2 only.
class RekeyTest : public PooledCacheTest {};

TEST_F(RekeyTest, ARecordTakesTheListOfItsAccountsKind) {
  const auto item = [](LONG account, LONG icp, LONG c1, LONG c2, LONG c3) {
    std::string text;
    for (LONG id : {account, icp, c1, c2, c3, LONG{0}}) text += std::to_string(id) + " ";
    return text + "= 4";
  };
  const LONG active = kQxvFirstSystemMember;  // [Active], a balance account whose Custom1 top is -2
  std::vector<std::string> everyCustom1;
  for (LONG c1 : {kCustomNone, kWidgets, kGadgets, kUSDMember, kEURMember, kGBPMember, kHolding, kGlobal,
                  kProportional, kEquity})
    everyCustom1.push_back(item(active, kQxvICPNone, c1, 0, 0));
  struct Row {
    const char* name;
    SHORT dimension;
    std::array<LONG, 6> record;
    std::vector<std::string> items;
  } rows[] = {
      {"an intercompany account: every base partner", 1, {kICPlug, kQxvICPNone, 0, 0, 0, 0},
       {item(kICPlug, kEast, 0, 0, 0), item(kICPlug, kGermany, 0, 0, 0), item(kICPlug, kFrance, 0, 0, 0),
        item(kICPlug, kCorporate, 0, 0, 0), item(kICPlug, kQxvICPNone, 0, 0, 0)}},
      {"any other account: [ICP None] alone", 1, {kRent, kQxvICPNone, 0, 0, 0, 0}, {item(kRent, kQxvICPNone, 0, 0, 0)}},
      {"a Custom1 top of -2: every base member", 2, {active, kQxvICPNone, 0, 0, 0, 0}, everyCustom1},
      {"Custom2 of a rate account: every currency", 3, {kAvgRate, kQxvICPNone, kUSDMember, 0, 0, 0},
       {item(kAvgRate, kQxvICPNone, kUSDMember, kUSDMember, 0), item(kAvgRate, kQxvICPNone, kUSDMember, kEURMember, 0),
        item(kAvgRate, kQxvICPNone, kUSDMember, kGBPMember, 0)}},
      {"Custom3 of a rate account: its top, no currency", 4, {kAvgRate, kQxvICPNone, kUSDMember, kEURMember, 0, 0},
       {item(kAvgRate, kQxvICPNone, kUSDMember, kEURMember, 0)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const LONG slot = Slot({{r.record, 4}});
    const SHORT d = r.dimension;
    EXPECT_HR(S_OK, m_rules->RekeyCacheDimension(d, r.record[0], d == 1 ? m_rules->m_pICPsTree.Get()
                                                                      : m_rules->m_pCustomTree[d - 2].Get(), slot));
    EXPECT_EQ(Items(slot), r.items);
    EXPECT_TRUE(Reports().empty());
    EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
  }
}

TEST_F(AlignTest, AFailingReKeyingIsReportedAndPassedOn) {
  LONG leftShape[6] = {kSales, kQxvICPNone, kWidgets, 0, 0, 0}, rightShape[6] = {kSales, kQxvICPNone, kGadgets, 0, 0, 0};
  const LONG left = Slot({{OnC1(kWidgets), 2}}), right = Slot({{OnC1(kGadgets), 3}});
  QxMemFailOperation("IQxvDSAccounts::GetCustom1TopMember", E_ACCESSDENIED);
  EXPECT_HR(E_ACCESSDENIED,
            m_rules->AlignOperands(u'*', leftShape, rightShape, Key6({kSales, kQxvICPNone, O, 0, 0, 0}), left, right));
  EXPECT_EQ(leftShape[2], kWidgets) << "a shape changes only with its operand";
  EXPECT_EQ(Items(left), std::vector<std::string>({Item(kWidgets, "2")}));
  // Reported where it arose (the re-keying) and by the alignment.
  EXPECT_EQ(Codes(), std::vector<HRESULT>({E_ACCESSDENIED, E_ACCESSDENIED}));

  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  EXPECT_HR(E_UNEXPECTED, fresh->AlignOperands(u'*', leftShape, rightShape, Key6({O, O, O, O, O, O}), 0, 1));
}

}  // namespace
