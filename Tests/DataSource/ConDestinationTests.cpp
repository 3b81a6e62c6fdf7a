// ConDestinationTests.cpp - the destination of QX.Con, read relative to the
// consolidation source cell and checked, and the sign rule.
#include <cmath>
#include <string>
#include <vector>

#include "ConTestFixture.h"

namespace {

using namespace qx_con_test;

// The destination's entity, value and details; scenario, year, period, view
// and parent are always the node's.
struct Dest {
  LONG entity, value, account, icp, c1, c2, c3, c4;
};

class ConDestinationTest : public ConTest {
 protected:
  HRESULT Build(const char16_t* text, LONG (&d)[13]) {
    for (LONG& i : d) i = 12345;
    return m_rules->BuildConDestination(CWideString(text), &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7],
                                        &d[8], &d[9], &d[10], &d[11], &d[12]);
  }
  void ExpectBuilt(const char16_t* text, const Dest& e) {
    ClearReports();
    LONG d[13];
    ASSERT_HR(S_OK, Build(text, d));
    const LONG expected[13] = {kActual, k2025, kJan, kYTD, e.entity, m_rules->m_lParent, e.value,
                               e.account, e.icp, e.c1, e.c2,   e.c3,     e.c4};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(d[i], expected[i]) << "output " << i;
    EXPECT_TRUE(Reports().empty());
  }
  // The builder's report of its own refusal names the trimmed text.
  void ExpectRefused(const char16_t* text, HRESULT code, const std::u16string& param) {
    LONG d[13];
    ClearReports();
    EXPECT_HR(code, Build(text, d));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_HR(code, reports[0].hr);
    EXPECT_EQ(U8(reports[0].param), U8(param));
    EXPECT_EQ(reports[0].flag1, 1);
    EXPECT_EQ(U8(reports[0].file), "CQxvDSRulesOM.cpp");
  }
};

TEST_F(ConDestinationTest, WhatTheTextLeavesOpenComesFromTheNodeAndTheSourceCell) {
  SalesWidgets();
  const struct {
    const char* name;
    const char16_t* text;
    Dest expected;
  } rows[] = {
      {"empty", u"", {kFrance, kToNode, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"blank", u" \n\t ", {kFrance, kToNode, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"the node named", u"S#Actual.Y#2025.P#Jan.W#YTD.E#West.France", {kFrance, kToNode, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"a tab inside", u"\tA#CO\tGS ", {kFrance, kToNode, kCOGS, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"an elimination here", u"V#[Elimination]", {kFrance, kElimination, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"an elimination through the child", u"E#Germany.V#[Elimination]",
       {kGermany, kElimination, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"an elimination outside the parent stays", u"E#East.V#[Elimination]",
       {kFrance, kElimination, kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"a custom the account has no top for becomes None", u"A#Rent", {kFrance, kToNode, kRent, kQxvICPNone, 0, 0, 0, 0}},
      {"a custom named for the account", u"A#Cash.C2#Closing", {kFrance, kToNode, kCash, kQxvICPNone, 0, kClosing, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ExpectBuilt(r.text, r.expected);
  }
}

TEST_F(ConDestinationTest, AnEliminationIsRedirectedToTheImmediateChildOfTheParent) {
  ASSERT_HR(S_OK, Node(kCorporate, kGroup));
  Source(kICPayables, kFrance, 0, 0, 55, 0, 0, kCorporate);
  // France is reached from Group through West; East is a child of Group itself.
  ExpectBuilt(u"E#France.V#[Elimination].A#ICPlug.I#Corporate",
              {kWest, kElimination, kICPlug, kCorporate, 0, 0, 0, 0});
  ExpectBuilt(u"E#East.V#[Elimination]", {kEast, kElimination, kICPayables, kFrance, 0, 0, 0, 0});

  // Without the statutory information no other entity can take an elimination.
  ASSERT_HR(S_OK, Node(kCorporate, kGroup, true, false));
  Source(kICPayables, kFrance, 0, 0, 55, 0, 0, kCorporate);
  ExpectRefused(u"E#France.V#[Elimination]", QXV_E_CON_DEST_DATAUNIT, u"E#France.V#[Elimination]");
  ExpectBuilt(u"V#[Elimination]", {kCorporate, kElimination, kICPayables, kFrance, 0, 0, 0, 0});
}

TEST_F(ConDestinationTest, TheFirstFailingCheckDecides) {
  SalesWidgets();
  const struct {
    const char* name;
    const char16_t* text;
    HRESULT code;
  } rows[] = {
      {"another scenario", u"S#Budget", QXV_E_OUTSIDE_DATAUNIT},
      {"another year", u"Y#2024", QXV_E_OUTSIDE_DATAUNIT},
      {"another period", u"P#Feb", QXV_E_OUTSIDE_DATAUNIT},
      {"another view", u"W#Periodic", QXV_E_OUTSIDE_DATAUNIT},
      {"another parent", u"E#Group.France", QXV_E_OUTSIDE_DATAUNIT},
      {"another period before a bad entity", u"P#Feb.E#Germany", QXV_E_OUTSIDE_DATAUNIT},
      {"value 5 in another entity", u"E#Germany", QXV_E_CON_DEST_DATAUNIT},
      {"a value other than 4 and 5", u"V#[Proportion]", QXV_E_CON_DEST_DATAUNIT},
      {"a parent custom", u"C1#TotalProducts", QXV_E_CON_DEST_CUSTOM1},
      {"neither the custom nor None suits the top", u"A#Cash", QXV_E_CON_DEST_CUSTOM2},
      {"the ICP top", u"I#[ICP Top]", QXV_E_CON_DEST_ICP},
      {"the ICP parent of the partners", u"I#[ICP Entities]", QXV_E_CON_DEST_ICP},
      {"a partner that is the entity itself", u" A#ICPayables.I#France", QXV_E_CON_DEST_ICP},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::u16string trimmed(r.text);
    trimmed.erase(0, trimmed.find_first_not_of(u' '));
    ExpectRefused(r.text, r.code, trimmed);
  }

  // A label the parser refuses: the parser's own report, then the builder's without a parameter.
  LONG d[13];
  ClearReports();
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Build(u"A#Nowhere", d));
  const auto reports = Reports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_HR(QXV_E_BAD_ACCOUNT, reports.back().hr);
  EXPECT_EQ(reports.back().flag1, 0);
  EXPECT_EQ(U8(reports.back().param), "");
}

TEST_F(ConDestinationTest, CustomsAreCheckedOnlyWhereTheDestinationDiffersFromTheSource) {
  // A source in a parent custom: kept where nothing changes, refused where the account does.
  Source(kSales, kQxvICPNone, kTotalProducts, 0, 5);
  ExpectBuilt(u"", {kFrance, kToNode, kSales, kQxvICPNone, kTotalProducts, 0, 0, 0});
  ExpectRefused(u"A#COGS", QXV_E_CON_DEST_CUSTOM1, u"A#COGS");

  // Rent's Custom3 top holds Channel1 and None: a member outside it becomes None.
  CMemDimension& c3 = App().Dim(kMemDimCustom3);
  ASSERT_TRUE(c3.Add(431, u"AllChannels"));
  ASSERT_TRUE(c3.Add(432, u"Channel2"));
  ASSERT_TRUE(c3.Link(431, kChannel1));
  ASSERT_TRUE(c3.Link(431, 0));
  App().Dim(kMemDimAccount).Find(kRent)->account.customTop[2] = 431;
  SalesWidgets();
  ExpectBuilt(u"A#Rent.C3#Channel1", {kFrance, kToNode, kRent, kQxvICPNone, 0, 0, kChannel1, 0});
  ExpectBuilt(u"A#Rent.C3#Channel2", {kFrance, kToNode, kRent, kQxvICPNone, 0, 0, 0, 0});
}

TEST_F(ConDestinationTest, TheICPRule) {
  // An account without intercompany detail takes no partner, whatever the source names.
  Source(kSales, kGermany, kWidgets, 0, 5);
  ExpectBuilt(u"", {kFrance, kToNode, kSales, kQxvICPNone, kWidgets, 0, 0, 0});
  // A partner that is an intercompany entity stays.
  Source(kICPayables, kGermany, 0, 0, 5);
  ExpectBuilt(u"", {kFrance, kToNode, kICPayables, kGermany, 0, 0, 0, 0});

  // A partner that is no intercompany entity (West) gives way to the entity's
  // holding company, else the parent's, when that one is a partner.
  CMemEntityAttrs& france = App().Dim(kMemDimEntity).Find(kFrance)->entity;
  CMemEntityAttrs& west = App().Dim(kMemDimEntity).Find(kWest)->entity;
  const struct {
    LONG franceHolding, westHolding, icp;
  } rows[] = {
      {-1, kGermany, kGermany},
      {kCorporate, kGermany, kCorporate},
      {kGroup, kGermany, kGermany},  // Group trades with nobody
      {0, kGroup, kQxvICPNone},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.franceHolding);
    france.holdingCompany = r.franceHolding;
    west.holdingCompany = r.westHolding;
    Source(kICReceivables, kWest, 0, 0, 5);
    ExpectBuilt(u"", {kFrance, kToNode, kICReceivables, r.icp, 0, 0, 0, 0});
  }
}

TEST_F(ConDestinationTest, TheSignClassOfACell) {
  // Cell type codes 1 and 2 form one class, every other code the other.
  CMemAccountAttrs& rent = App().Dim(kMemDimAccount).Find(kRent)->account;
  for (const auto& [code, notIn1To2] : {std::pair{0, TRUE}, std::pair{1, FALSE}, std::pair{2, FALSE},
                                       std::pair{3, TRUE}, std::pair{7, TRUE}, std::pair{-1, TRUE}}) {
    rent.type = static_cast<SHORT>(code);
    BYTE answer = 7;
    EXPECT_HR(S_OK, m_rules->CellTypeCodeNotIn1To2(kRent, 0, 0, 0, 0, &answer));
    EXPECT_EQ(answer, notIn1To2) << "code " << code;
  }
  // A custom that switches the type moves an asset (2) to the other class.
  BYTE answer = 7;
  EXPECT_HR(S_OK, m_rules->CellTypeCodeNotIn1To2(kCash, 0, kOpening, 0, 0, &answer));
  EXPECT_EQ(answer, TRUE);

  QxMemFailOperation("IQxvDSMetadata::GetCellTypeCode", E_FAIL);
  answer = 7;
  EXPECT_HR(E_FAIL, m_rules->CellTypeCodeNotIn1To2(kCash, 0, 0, 0, 0, &answer));
  EXPECT_EQ(answer, FALSE);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].flag1, 0);

  // Between two cells: asked only when the account or a custom differs.
  QxMemResetFaults();
  const LONG widgets[4] = {kWidgets, 0, 0, 0}, none[4] = {0, 0, 0, 0}, closing[4] = {0, kClosing, 0, 0};
  BYTE change = 7;
  EXPECT_HR(S_OK, m_rules->SignSwitchesBetween(kSales, widgets, kSales, widgets, &change));
  EXPECT_EQ(change, FALSE);
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::GetCellTypeCode"), 0u);
  EXPECT_HR(S_OK, m_rules->SignSwitchesBetween(kCOGS, widgets, kCash, closing, &change));  // 1 to 2
  EXPECT_EQ(change, FALSE);
  EXPECT_HR(S_OK, m_rules->SignSwitchesBetween(kCOGS, widgets, kICPayables, none, &change));  // 1 to 3
  EXPECT_EQ(change, TRUE);
}

}  // namespace
