// SampleAppTests.cpp - the sample application, read through the sibling interfaces.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "MemTestHelpers.h"
#include "QxTempFileTestSupport.h"

using namespace qx_sample;
using Ids = std::vector<LONG>;

namespace {

// Checks the sample application against expected members, hierarchies, attributes, settings and
// cells, mostly by asking through the component interfaces and in places by looking into the model
// behind them. The MemSampleTest fixture supplies App(), Tree(), m_metadata and m_data, and the
// expected answers stand in tables that a loop walks. These tables mirror the sample's own data,
// so a changed member or figure there needs the same change here. The last test builds a second
// application from an edited copy of the data file, which shows that the cells are read from that
// file.
struct LabelRow {
  LONG dim;
  const char16_t* label;
  LONG id;
};
// A label is unique only within its dimension: "EUR" is kValueEUR among the values but
// kMemCustomCurrencyBase + kEUR in Custom1, where the currencies appear as members offset by that
// base. Fixed system members such as "[ICP None]" are listed beside the sample's own.
const LabelRow kLabels[] = {
    {kMemDimScenario, u"Actual", kActual},
    {kMemDimScenario, u"Budget", kBudget},
    {kMemDimYear, u"2025", k2025},
    {kMemDimPeriod, u"Jan", kJan},
    {kMemDimPeriod, u"Dec", kDec},
    {kMemDimPeriod, u"Q4", kQ4},
    {kMemDimView, u"Periodic", 1},
    {kMemDimView, u"YTD", 2},
    {kMemDimView, u"<Scenario View>", 3},
    {kMemDimEntity, u"Group", kGroup},
    {kMemDimEntity, u"France", kFrance},
    {kMemDimValue, u"[None]", 0},
    {kMemDimValue, u"<Entity Currency>", 14},
    {kMemDimValue, u"<Parent Currency>", 11},
    {kMemDimValue, u"USD Total", 15},
    {kMemDimValue, u"EUR", kValueEUR},
    {kMemDimValue, u"GBP Adjs", 22},
    {kMemDimAccount, u"Sales", kSales},
    {kMemDimAccount, u"[PCon]", kQxvAccountPCon},
    {kMemDimAccount, u"[Method]", kQxvAccountMethod},
    {kMemDimAccount, u"ICPlug", kICPlug},
    {kMemDimICP, u"[ICP None]", kQxvICPNone},
    {kMemDimICP, u"[ICP Top]", kQxvICPTop},
    {kMemDimICP, u"[ICP Entities]", kQxvICPEntities},
    {kMemDimICP, u"Corporate", kCorporate},
    {kMemDimCustom1, u"Widgets", kWidgets},
    {kMemDimCustom1, u"None", 0},
    {kMemDimCustom1, u"EUR", kMemCustomCurrencyBase + kEUR},
    {kMemDimCustom1, u"Global", kGlobal},
    {kMemDimCustom2, u"Closing", kClosing},
    {kMemDimCustom2, u"USD", kMemCustomCurrencyBase + kUSD},
    {kMemDimCustom3, u"Channel1", kChannel1},
    {kMemDimCustom4, u"Region1", kRegion1},
};

}  // namespace

// Each row is looked up in both directions, label to ID and ID to label, so two members sharing an
// ID or a label cannot both pass.
TEST_F(MemSampleTest, LabelsAndIdsRoundTripThroughEveryTree) {
  for (const LabelRow& r : kLabels) {
    SCOPED_TRACE(U8(r.label));
    auto tree = Tree(r.dim);
    // Stops the test here, since the tree is dereferenced below.
    ASSERT_TRUE(tree);
    EXPECT_EQ(IdOf(r.dim, r.label), r.id);
    BSTR label = nullptr;
    EXPECT_HR(S_OK, tree->GetItemLabel(r.id, &label));
    EXPECT_EQ(TakeText(&label), U8(r.label));
  }
  EXPECT_EQ(App().Name(), u"SAMPLEAPP");
}

// Guards against tests that pass by accident: if IDs equalled positions, code mixing up the two
// would still give right answers.
TEST_F(MemSampleTest, MemberIdsDifferFromPositionsAndLabels) {
  // Where the component does not fix them, an ID is neither the member's position nor its label read as a number.
  for (LONG dim : {kMemDimScenario, kMemDimYear, kMemDimPeriod, kMemDimEntity, kMemDimAccount}) {
    const auto& members = App().Dim(dim).Members();
    for (size_t pos = 0; pos < members.size(); ++pos) {
      SCOPED_TRACE(U8(members[pos].label));
      EXPECT_NE(members[pos].id, static_cast<LONG>(pos));
      // The year labelled "2025", for instance, must not have the ID 2025.
      EXPECT_NE(std::to_string(members[pos].id), U8(members[pos].label));
    }
  }
}

// Checks direct children, base members and descendant counts, which walk the same trees to
// different depths.
TEST_F(MemSampleTest, TreesMatchTheSampleHierarchies) {
  struct {
    LONG dim;
    // The member whose children are asked for; -1 asks for the roots, so the entity tree must
    // answer Group alone.
    LONG top;
    Ids children;
  } const rows[] = {
      {kMemDimEntity, -1, {kGroup}},
      {kMemDimEntity, kGroup, {kEast, kWest, kCorporate}},
      {kMemDimEntity, kWest, {kGermany, kFrance}},
      {kMemDimPeriod, kQ1, {kJan, kFeb, kMar}},
      {kMemDimAccount, kNetIncome, {kEBIT, kTax}},
      {kMemDimAccount, kGrossMargin, {kSales, kCOGS}},
      {kMemDimICP, kQxvICPEntities, {kEast, kGermany, kFrance, kCorporate}},
      {kMemDimCustom1, kTotalProducts, {kWidgets, kGadgets}},
      {kMemDimCustom2, kTotalFlows, {kOpening, kMovement, kClosing}},
      {kMemDimValue, 18, {kValueEUR, 19}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.top);
    VARIANT v;
    ASSERT_HR(S_OK, Tree(r.dim)->GetChildren(r.top, &v));
    // Compares whole vectors, so the order of the children counts as well as their number.
    EXPECT_EQ(TakeIds(&v), r.children);
  }
  VARIANT base;
  // Base members are the leaves below the top, in tree order: Group has East, West and Corporate,
  // and West gives way to its own children Germany and France, which makes four.
  ASSERT_HR(S_OK, Tree(kMemDimEntity)->GetBaseMembers(kGroup, 0, &base));
  EXPECT_EQ(TakeIds(&base), (Ids{kEast, kGermany, kFrance, kCorporate}));
  LONG n = 0;
  EXPECT_HR(S_OK, Tree(kMemDimAccount)->GetNumDescendants(kNetIncome, &n));
  // Descendants are counted through all levels: Net Income has only two direct children, EBIT and
  // Tax, but six members below it.
  EXPECT_EQ(n, 6);
}

// Asks each dimension's own interface for attributes that the plain tree interface does not offer.
// An absent member reference, such as a security class or plug account, is answered as -1 with
// S_OK, not as a failure.
TEST_F(MemSampleTest, AttributesOfScenariosEntitiesAndAccounts) {
  auto scenarios = Dimension<IQxvDSScenarios>(kMemDimScenario);
  VARIANT_BOOL ytd = 0;
  LONG view = 0, freq = 0, cls = 0;
  EXPECT_HR(S_OK, scenarios->GetConsolidateYTD(kActual, &ytd));
  EXPECT_EQ(ytd, VARIANT_TRUE);
  EXPECT_HR(S_OK, scenarios->GetDefaultView(kBudget, &view));
  EXPECT_EQ(view, kMemViewPeriodic);
  EXPECT_HR(S_OK, scenarios->GetDefaultFreq(kActual, &freq));
  EXPECT_EQ(freq, kMonthly);
  EXPECT_HR(S_OK, scenarios->GetSecurityClass(kBudget, &cls));
  EXPECT_EQ(cls, -1);

  auto entities = Dimension<IQxvDSEntities>(kMemDimEntity);
  const struct {
    LONG entity;
    LONG valueMember;
    VARIANT_BOOL isICP;
  } ents[] = {{kGroup, kValueUSD, VARIANT_FALSE},
              {kWest, kValueEUR, VARIANT_FALSE},
              {kGermany, kValueEUR, VARIANT_TRUE},
              {kCorporate, kValueGBP, VARIANT_TRUE}};
  for (const auto& e : ents) {
    LONG v = 0;
    // Starts at 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves
    // the output unwritten fails the comparison.
    VARIANT_BOOL icp = 1;
    EXPECT_HR(S_OK, entities->GetDefaultCurrencyValueID(e.entity, &v));
    EXPECT_EQ(v, e.valueMember);
    EXPECT_HR(S_OK, entities->GetIsICP(e.entity, &icp));
    EXPECT_EQ(icp, e.isICP);
  }
  LONG holding = 0;
  EXPECT_HR(S_OK, entities->GetHoldingCompany(kWest, &holding));
  // The holding company of West is one of its own children.
  EXPECT_EQ(holding, kGermany);

  auto values = Dimension<IQxvDSValues>(kMemDimValue);
  LONG currency = 0;
  // A value member other than the currency's own, two IDs below it, must still lead back to GBP.
  EXPECT_HR(S_OK, values->GetCurrencyOfValue(kValueGBP - 2, &currency));
  EXPECT_EQ(currency, kGBP);

  auto accounts = Dimension<IQxvDSAccounts>(kMemDimAccount);
  const struct {
    LONG account;
    SHORT type;
    VARIANT_BOOL isICP;
    LONG plug;
    // The top member allowed for Custom1: Sales is limited to the products, while the rate account
    // answers -2, which must stay distinct from the 0 of the other rows.
    LONG c1Top;
  } accts[] = {{kSales, kMemAccountRevenue, VARIANT_FALSE, -1, kTotalProducts},
               {kTax, kMemAccountExpense, VARIANT_FALSE, -1, 0},
               {kICPayables, kMemAccountLiability, VARIANT_TRUE, kICPlug, 0},
               {kAvgRate, kMemAccountCurrencyRate, VARIANT_FALSE, -1, -2},
               {kGrossMarginPct, kMemAccountDynamic, VARIANT_FALSE, -1, 0}};
  for (const auto& a : accts) {
    SHORT type = -1;
    VARIANT_BOOL icp = 1;
    LONG plug = 0, top = 0;
    EXPECT_HR(S_OK, accounts->GetAccountType(a.account, &type));
    EXPECT_EQ(type, a.type);
    EXPECT_HR(S_OK, accounts->GetIsICP(a.account, &icp));
    EXPECT_EQ(icp, a.isICP);
    EXPECT_HR(S_OK, accounts->GetPlugAccount(a.account, &plug));
    EXPECT_EQ(plug, a.plug);
    EXPECT_HR(S_OK, accounts->GetCustom1TopMember(a.account, &top));
    EXPECT_EQ(top, a.c1Top);
  }
}

TEST_F(MemSampleTest, CurrenciesAndApplicationSettings) {
  QxComPtr<IUnknown> unk;
  ASSERT_HR(S_OK, m_metadata->GetCurrencies(unk.Put()));
  auto currencies = Query<IQxvDSCurrencies>(unk.Get());
  ASSERT_TRUE(currencies);
  EXPECT_FALSE(Query<IQxvDSTreeInfo>(unk.Get()));  // currencies have no hierarchy
  VARIANT ids, labels;
  ASSERT_HR(S_OK, currencies->GetCurrencies(&ids, &labels));
  EXPECT_EQ(TakeIds(&ids), (Ids{kUSD, kEUR, kGBP}));
  EXPECT_EQ(labels.vt, VT_ARRAY | VT_BSTR);
  // Only the type of the labels is checked, so the array and its strings are released here instead
  // of by a Take helper.
  VariantClear(&labels);
  // Written in lower case on purpose: the lookup must ignore case.
  TestBstr gbp(u"gbp");
  LONG id = 0;
  SHORT scale = -1;
  EXPECT_HR(S_OK, currencies->GetCurrencyID(gbp.Get(), &id));
  EXPECT_EQ(id, kGBP);
  EXPECT_HR(S_OK, currencies->GetScale(kEUR, &scale));
  EXPECT_EQ(scale, 2);

  LONG appCurrency = 0, rateFlow = 0, rateBalance = 0, validation = 0;
  EXPECT_HR(S_OK, m_metadata->GetAppCurrency(&appCurrency));
  EXPECT_HR(S_OK, m_metadata->GetRateForFlowAccounts(&rateFlow));
  EXPECT_HR(S_OK, m_metadata->GetRateForBalanceAccounts(&rateBalance));
  EXPECT_HR(S_OK, m_metadata->GetValidationAccountForPhase9(&validation));
  EXPECT_EQ(appCurrency, kUSD);
  EXPECT_EQ(rateFlow, kAvgRate);
  EXPECT_EQ(rateBalance, kClosingRate);
  // No validation account is set for phase 9, and the answer is S_OK with -1.
  EXPECT_EQ(validation, -1);
  VARIANT methods;
  ASSERT_HR(S_OK, m_metadata->GetConsolidationMethodIDs(&methods));
  EXPECT_EQ(TakeIds(&methods), (Ids{kHolding, kGlobal, kProportional, kEquity}));
}

// Reads single cells through the data interface, then checks the total so that no row is lost or
// added unnoticed. Each period of 2025 has 56 + 1 + 4 + 1 + 21 = 83 cells, 249 for three periods;
// 2024 adds 64 ownership cells and 4 rates, 317 in all.
TEST_F(MemSampleTest, InputCellsComeFromTheSampleFile) {
  const struct {
    const char* what;
    // Thirteen IDs in fixed order: scenario, year, period, view, entity, parent, value, account,
    // partner, then Custom1 to Custom4. Ownership rows put the owning parent in the entity place
    // and the owned entity in the partner place, and hold percentages as 80, not 0.8. Rate rows
    // have no entity and name the two currencies in Custom1 and Custom2.
    CMemCellKey key;
    double value;
  } cells[] = {
      {"Germany Sales Widgets Mar, in EUR",
       {kActual, k2025, kMar, 2, kGermany, -1, kValueEUR, kSales, kQxvICPNone, kWidgets, 0, 0, 0},
       6400},
      {"Corporate ICPayables against France, in GBP",
       {kActual, k2025, kFeb, 2, kCorporate, -1, kValueGBP, kICPayables, kFrance, 0, 0, 0, 0},
       55},
      {"average EUR rate of January",
       {kActual, k2025, kJan, 2, 0, -1, 0, kAvgRate, kQxvICPNone, kMemCustomCurrencyBase + kEUR,
        kMemCustomCurrencyBase + kUSD, 0, 0},
       1.09},
      {"West owns 80 % of France", {kActual, k2025, kMar, 2, kWest, -1, 0, kQxvAccountPOwn, kFrance, 0, 0, 0, 0}, 80},
      {"West consolidates 80 % of France", {kActual, k2025, kJan, 2, kWest, -1, 0, kQxvAccountPCon, kFrance, 0, 0, 0, 0},
       80},
      {"Group owns West directly, 2024 Dec",
       {kActual, k2024, kDec, 2, kGroup, -1, 0, kQxvAccountDOwn, kWest, 0, 0, 0, 0},
       100},
      {"the method of Germany below West",
       {kActual, k2025, kJan, 2, kWest, -1, 0, kQxvAccountMethod, kGermany, kHolding, 0, 0, 0},
       1},
  };
  for (const auto& c : cells) {
    const CMemCellKey& k = c.key;
    DOUBLE d = 0;
    // Starts at -1 so that the expected 0 must have been written by the call; the value can start
    // at 0 because no row expects 0.
    LONG status = -1;
    EXPECT_HR(S_OK, m_data->ReadCell(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12],
                                     -1, 0, 0, 0.0, &d, &status))
        << c.what;
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_DOUBLE_EQ(d, c.value) << c.what;
  }
  // 2025: 4 entities x 14 rows, Corporate's rent, 4 rates and Germany's own, 21 ownership rows, three periods
  // each; 2024: 16 ownership rows, four periods, and 4 rates of December.
  EXPECT_EQ(App().NumCells(), (4u * 14 + 1 + 4 + 1 + 21) * 3 + 16u * 4 + 4);
  // France is not below West in 2024: no ownership cell of it there.
  CMemCell cell;
  EXPECT_FALSE(App().GetCell({kActual, k2024, kJan, 2, kWest, -1, 0, kQxvAccountPCon, kFrance, 0, 0, 0, 0}, &cell));
}

// Edits one line of the data file in memory, writes it to a temporary file and builds a separate
// application from that, leaving the fixture's own untouched.
TEST_F(MemSampleTest, AChangedSampleFileChangesTheCells) {
  std::ifstream in(QxMemSampleDataFile());
  std::stringstream text;
  text << in.rdbuf();
  std::string changed = text.str();
  // Must match the file character for character, including the run of blanks before the equals
  // sign; realigning that line in the sample breaks this search.
  const std::string from = "E#Germany.A#Sales.C1#Widgets        = 2000";
  size_t at = changed.find(from);
  // Without a match, replace would be given npos and throw std::out_of_range, which hides the real
  // cause.
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, from.size(), "E#Germany.A#Sales.C1#Widgets        = 2222");
  const QxTestTempFile file("sample-data-changed.txt", changed);
  // A reference into the temporary file object, which therefore has to outlive both builds below.
  const std::string& path = file.Path();
  auto app = QxMemBuildSampleApp(path);
  CMemCell cell;
  ASSERT_TRUE(
      app->GetCell({kActual, k2025, kJan, 2, kGermany, -1, kValueEUR, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, &cell));
  EXPECT_EQ(cell.value, 2222.0);
  // Removed only after the first build has read it; the same path must then be refused, not taken
  // as an application without data.
  std::remove(path.c_str());
  EXPECT_THROW(QxMemBuildSampleApp(path), std::runtime_error);  // gone
}
