// QX.<object>.List as a rule script calls it by name, over the sample
// application and the lists of its member-list script: each class's keywords
// with an empty top, "@POV", a label and a POV text in validation modes 0, 1
// and 2; then the order of the keyword tests, the system-member filters, the
// adjustment pairs, the failures of the sources and of the member-list
// service, and the result after every failure.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Dimensions/CQxvRulesOMEntities.h"
#include "DimensionScriptFixture.h"
#include "MemDimensions.h"
#include "MemSupport.h"
#include "QxFailingNew.h"

namespace {

using namespace qx_sample;

constexpr LONG kProportion = 3;  // a node value: the data unit has a parent
const std::string kNone = "(empty)";

// Labels as QxScriptShow shows a List result.
std::string L(std::initializer_list<const char*> labels) {
  std::string s = "[";
  for (const char* l : labels) s += (s.size() > 1 ? ", '" : "'") + std::string(l) + "'";
  return s + "]";
}

std::string In(const char* file, HRESULT hr, LONG flags, const std::string& param = "") {
  return QxRepIn(file, hr, flags, flags, param);
}

// The sources a List asks for IDs or labels; validation mode 1 asks none of them.
const char* const kSources[] = {
    "IQxvDSTreeInfo::GetAllItems",          "IQxvDSTreeInfo::GetBaseMembers",
    "IQxvDSTreeInfo::GetChildren",          "IQxvDSTreeInfo::GetDescendants",
    "IQxvDSTreeInfo::GetParents",           "IQxvDSTreeInfo::GetAncestors",
    "IQxvDSTreeInfo::GetItemLabel",         "IQxvDSRulesOMEvents::EnumMembersInList",
    "IQxvDSEntities::GetAdjustmentEntities", "IQxvDSEntities::GetParentAdjustmentEntities",
    "IQxvDSScenarios::GetProcessManagementScenarios", "IQxvDSCurrencies::GetCurrencies",
    "IQxvDSMetadata::GetConsolidationMethodInfo",     "IQxvDSOrgByPeriod::GetMembers",
    "IQxvDSOrgByPeriod::GetBaseMembers",    "IQxvDSOrgByPeriod::GetChildren",
    "IQxvDSOrgByPeriod::GetDescendants",    "IQxvDSOrgByPeriod::GetParents",
    "IQxvDSOrgByPeriod::GetAncestors",
};

// One list name with its result for each of the four tops of a class's
// table, in mode 0; mode 2 gives the same, mode 1 nothing.
struct KeywordRow {
  const char16_t* list;
  std::array<std::string, 4> results;
  bool emptyInMode2 = false;  // an account list is enumerated in mode 0 only
};

// A call that fails with one code in every mode: in mode 0 with `reports`, in
// modes 1 and 2 with only `quiet`, what the top's own lookup reports.
struct FailRow {
  std::vector<QxScriptArg> args;
  HRESULT hr;
  std::vector<std::string> reports;
  std::vector<std::string> quiet = {};
};

class MemberListTest : public DimensionScriptTest {
 protected:
  // The validation mode of the rules object and its sixteen objects, written
  // directly, as the rule-file validator writes it.
  void SetMode(LONG mode) {
    CQxvDSRulesOM& q = *m_rules;
    q.m_lValidationMode = mode;
    q.m_pScenarioObj->m_lValidationMode = q.m_pYearObj->m_lValidationMode = mode;
    q.m_pPeriodObj->m_lValidationMode = q.m_pViewObj->m_lValidationMode = mode;
    q.m_pEntityObj->m_lValidationMode = q.m_pParentObj->m_lValidationMode = mode;
    q.m_pValueObj->m_lValidationMode = q.m_pAccountObj->m_lValidationMode = mode;
    q.m_pICPObj->m_lValidationMode = q.m_pNodeObj->m_lValidationMode = mode;
    for (auto& c : q.m_pCustomObj) c->m_lValidationMode = mode;
    q.m_pAppSettingsObj->m_lValidationMode = q.m_pCurrencyObj->m_lValidationMode = mode;
  }

  QxScriptResult Call(IDispatch* target, const std::vector<QxScriptArg>& args) {
    QxMemResetFaults();
    ClearReports();
    return QxScriptCall(target, u"List", args);
  }

  // Every row with each top, in modes 0, 1 and 2; with nodePOV, the third
  // argument of QX.Node.List.
  void RunKeywords(const std::u16string& object, const std::array<const char16_t*, 4>& tops,
                   const std::vector<KeywordRow>& rows, const char16_t* nodePOV = nullptr) {
    QxComPtr<IDispatch> target = Object(object);
    ASSERT_TRUE(target);
    for (LONG mode : {0, 1, 2}) {
      SetMode(mode);
      for (const KeywordRow& row : rows)
        for (size_t i = 0; i < tops.size(); ++i) {
          std::vector<QxScriptArg> args = {tops[i], row.list};
          if (nodePOV) args.push_back(nodePOV);
          SCOPED_TRACE("mode " + std::to_string(mode) + ": QX." + U8(object) + ".List \"" + U8(tops[i]) + "\", \"" +
                       U8(row.list) + "\"" + (nodePOV ? ", \"" + U8(nodePOV) + "\"" : std::string()));
          const QxScriptResult got = Call(target.Get(), args);
          const bool empty = mode == 1 || (mode == 2 && row.emptyInMode2);
          EXPECT_HR(S_OK, got.hr);
          EXPECT_EQ(got.text, empty ? kNone : row.results[i]);
          EXPECT_EQ(ReportLines(nullptr), std::vector<std::string>{});
          if (mode == 1) {
            for (const char* op : kSources) EXPECT_EQ(QxMemCallCount(op), 0u) << op << " was asked";
          }
        }
    }
    SetMode(0);
  }

  void RunFailures(const std::u16string& object, const std::vector<FailRow>& rows) {
    QxComPtr<IDispatch> target = Object(object);
    ASSERT_TRUE(target);
    for (LONG mode : {0, 1, 2}) {
      SetMode(mode);
      for (const FailRow& row : rows) {
        std::string call = "mode " + std::to_string(mode) + ": QX." + U8(object) + ".List";
        for (size_t i = 0; i < row.args.size(); ++i) call += (i ? ", " : " ") + row.args[i].Text();
        SCOPED_TRACE(call);
        const QxScriptResult got = Call(target.Get(), row.args);
        EXPECT_HR(row.hr, got.hr);
        EXPECT_EQ(got.text, kNone);
        EXPECT_EQ(ReportLines(nullptr), mode == 0 ? row.reports : row.quiet);
      }
    }
    SetMode(0);
  }

  // One arm of a List's fault sweep: it answers the unfaulted list and
  // reports, or fails for want of memory with no list; an arm whose
  // comparison with "@POV" failed (E_OUTOFMEMORY, reported once by file) is
  // counted. Where the list is the member-list service's (`serviceList`, its
  // name), the service's own lack of memory is passed on where it enumerates
  // the list (flags 0, 0); where it looks the name up, it is one of its
  // refusals, which all read as a list it does not have, and the lack is
  // counted, so that the rule-file check can tell it from a misspelt name.
  static void JudgeListArm(const QxFaultRun& got, const QxFaultRun& want, const char* file, size_t* comparisonArms,
                           const char* serviceList = nullptr) {
    if (SUCCEEDED(got.result.hr)) {
      EXPECT_HR(S_OK, got.result.hr);
      EXPECT_EQ(got.result.text, want.result.text);
      EXPECT_EQ(got.reports, want.reports);
      return;
    }
    EXPECT_EQ(got.result.text, kNone);
    if (serviceList && got.result.hr == E_OUTOFMEMORY && got.reports == std::vector<std::string>{In(file, E_OUTOFMEMORY, 0)})
      return;
    if (serviceList && got.result.hr == QXV_E_UNKNOWN_MEMBERLIST) {
      EXPECT_EQ(got.reports, std::vector<std::string>{In(file, QXV_E_UNKNOWN_MEMBERLIST, 1, serviceList)});
      EXPECT_GT(got.lacksOfMemory, 0u) << "a lack of memory of the service went uncounted";
      return;
    }
    EXPECT_TRUE(got.result.hr == E_OUTOFMEMORY || got.result.hr == QXV_E_UNEXPECTED)
        << QxHrText(got.result.hr) << ": not a lack of memory";
    if (got.result.hr == E_OUTOFMEMORY) {
      ++*comparisonArms;
      EXPECT_EQ(got.reports, std::vector<std::string>{In(file, E_OUTOFMEMORY, 1)});
    }
  }
};

constexpr const char* kEntities = "CQxvRulesOMEntities.cpp";

TEST_F(MemberListTest, EntityKeywordsAndListsInEveryMode) {
  // The data unit's entity is East; the POV text names West in 2024, a POV for the member-list service.
  const std::string all = L({"Group", "East", "West", "Germany", "France", "Corporate"});
  const std::string westBase = L({"Germany", "France"});
  const std::string group = L({"Group"});
  const std::string adjustments = L({"Group", "Group.West", "West.Germany"});
  const std::string parentAdjustments = L({"Group.East", "Group.West", "Group.Corporate", "West.Germany", "West.France"});
  const std::string regions = L({"East", "West"});
  RunKeywords(u"Entity", {u"", u"@POV", u"West", u"S#Actual.Y#2024.P#Jan.E#West"},
              {
                  {u"", {all, all, all, all}},
                  {u"[Base]", {L({"East", "Germany", "France", "Corporate"}), L({"East"}), westBase, westBase}},
                  {u"[BASE]", {L({"East", "Germany", "France", "Corporate"}), L({"East"}), westBase, westBase}},
                  {u"[Children]", {group, kNone, westBase, westBase}},
                  {u"[Descendants]", {all, kNone, westBase, westBase}},
                  {u"[hierarchy]", {all, kNone, westBase, westBase}},
                  {u"[Parents]", {kNone, group, group, group}},
                  {u"[Ancestors]", {kNone, group, group, group}},
                  {u"[Adjustment Entities]", {kNone, adjustments, adjustments, adjustments}},
                  {u"[Parent Adjustment Entities]", {kNone, parentAdjustments, parentAdjustments, parentAdjustments}},
                  {u"Regions", {regions, regions, regions, regions}},
                  {u"REGIONS", {regions, regions, regions, regions}},
                  // The dynamic list follows the POV: none for an empty top or a label, the
                  // current entity for "@POV", the POV text's entity.
                  {u"POVEntity", {kNone, L({"East"}), kNone, L({"West"})}},
              });
  const std::string noSuch = In(kEntities, QXV_E_BAD_ENTITY, 1, "NoSuch");
  RunFailures(u"Entity",
              {
                  {{u"", u"NoSuchList"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kEntities, QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList")}},
                  // Not an entity keyword: a list name the service does not have.
                  {{u"West", u"[System]"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kEntities, QXV_E_UNKNOWN_MEMBERLIST, 1, "[System]")}},
                  // The top's lookup reports itself in every mode; List again in mode 0 only.
                  {{u"NoSuch", u"[Base]"}, QXV_E_BAD_ENTITY, {noSuch, In(kEntities, QXV_E_BAD_ENTITY, 0)}, {noSuch}},
              });
}

// The member-list service is asked for the point of view of the top: the data
// unit's for "@POV", what a POV text names (and no more) for a POV text.
TEST_F(MemberListTest, TheServiceIsAskedForThePointOfViewOfTheTop) {
  struct Row {
    const char16_t* top;
    std::array<LONG, 4> pov;  // scenario, year, period, entity
    std::string result;
  } rows[] = {
      {u"@POV", {kActual, k2025, kJan, kEast}, L({"East"})},
      {u"S#Budget.Y#2024.P#Mar.E#West", {kBudget, k2024, kMar, kWest}, L({"West"})},
      {u"Y#2024.E#Germany", {-1, k2024, -1, kGermany}, L({"Germany"})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.top));
    const QxScriptResult got = Call(Object(u"Entity").Get(), {r.top, u"POVEntity"});
    EXPECT_HR(S_OK, got.hr);
    EXPECT_EQ(got.text, r.result);
    EXPECT_EQ(m_server->MemberListHost().LastEnumeratedPOV(), r.pov);
  }
  // "ALL" (-2) reaches the tree as no top (-1): every base entity.
  RunRows(u"Entity", kEntities,
          {{u"List", {u"ALL", u"[Base]"}, S_OK, L({"East", "Germany", "France", "Corporate"}), {}}});
}

TEST_F(MemberListTest, ParentObjectListsBelowTheCurrentParent) {
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion));
  RunRows(u"Parent", kEntities,
          {
              {u"List", {u"@POV", u"[Children]"}, S_OK, L({"Germany", "France"}), {}},
              {u"List", {u"@pov", u"[Parents]"}, S_OK, L({"Group"}), {}},
              {u"List", {u"@POV", u"POVEntity"}, S_OK, L({"West"}), {}},
          });
  RunRows(u"Entity", kEntities, {{u"List", {u"@Pov", u"POVEntity"}, S_OK, L({"France"}), {}}});
}

constexpr const char* kAccounts = "CQxvRulesOMAccounts.cpp";

TEST_F(MemberListTest, AccountKeywordsAndListsInEveryMode) {
  // The consolidation source's account is EBIT.
  SetSource(kEBIT, {kTotalProducts, kTotalFlows, kCustomNone, kCustomNone});
  const std::string all = L({"NetIncome", "EBIT", "Tax", "GrossMargin", "OpEx", "Sales", "COGS", "Units", "Price",
                             "Headcount", "Cash", "OpeningCash", "Forecast", "SalesVariance", "SalesPerEntity", "Rent",
                             "RentAlloc", "RentOffset", "GrossMarginPct", "AvgRate", "ClosingRate", "ICReceivables",
                             "ICPayables", "ICPlug", "Validation"});
  const std::string base = L({"Sales", "COGS", "OpEx", "Tax", "Units", "Price", "Headcount", "Cash", "OpeningCash",
                              "Forecast", "SalesVariance", "SalesPerEntity", "Rent", "RentAlloc", "RentOffset",
                              "GrossMarginPct", "AvgRate", "ClosingRate", "ICReceivables", "ICPayables", "ICPlug",
                              "Validation"});
  const std::string tops = L({"NetIncome", "Units", "Price", "Headcount", "Cash", "OpeningCash", "Forecast",
                              "SalesVariance", "SalesPerEntity", "Rent", "RentAlloc", "RentOffset", "GrossMarginPct",
                              "AvgRate", "ClosingRate", "ICReceivables", "ICPayables", "ICPlug", "Validation"});
  const std::string hierarchy = L({"NetIncome", "EBIT", "GrossMargin", "Sales", "COGS", "OpEx", "Tax", "Units",
                                   "Price", "Headcount", "Cash", "OpeningCash", "Forecast", "SalesVariance",
                                   "SalesPerEntity", "Rent", "RentAlloc", "RentOffset", "GrossMarginPct", "AvgRate",
                                   "ClosingRate", "ICReceivables", "ICPayables", "ICPlug", "Validation"});
  const std::string system =
      L({"[Active]", "[PCon]", "[POwn]", "[DOwn]", "[PCtrl]", "[Method]", "[Consol1]", "[Consol2]", "[Consol3]",
         "[SharesOwned]", "[VotingOwned]", "[SharesOutstanding]", "[VotingOutstanding]", "[Shares%Owned]",
         "[Voting%Owned]"});
  const std::string pl = L({"Sales", "COGS", "OpEx", "Tax"});
  const std::string margin = L({"Sales", "COGS"});
  RunKeywords(u"Account", {u"", u"@POV", u"NetIncome", u"A#GrossMargin"},
              {
                  {u"", {all, all, all, all}},
                  // The system accounts are kept out of every keyword but [System].
                  {u"[Base]", {base, L({"Sales", "COGS", "OpEx"}), pl, margin}},
                  {u"[Children]", {tops, L({"GrossMargin", "OpEx"}), L({"EBIT", "Tax"}), margin}},
                  {u"[Descendants]", {hierarchy, L({"GrossMargin", "Sales", "COGS", "OpEx"}),
                                      L({"EBIT", "GrossMargin", "Sales", "COGS", "OpEx", "Tax"}), margin}},
                  {u"[Hierarchy]", {hierarchy, L({"GrossMargin", "Sales", "COGS", "OpEx"}),
                                    L({"EBIT", "GrossMargin", "Sales", "COGS", "OpEx", "Tax"}), margin}},
                  {u"[Parents]", {kNone, L({"NetIncome"}), kNone, L({"EBIT"})}},
                  {u"[Ancestors]", {kNone, L({"NetIncome"}), kNone, L({"EBIT", "NetIncome"})}},
                  // Exactly the fifteen, in ID order, whatever the top.
                  {u"[System]", {system, system, system, system}},
                  {u"PLAccounts", {pl, pl, pl, pl}, true},
              });
  const std::string noSuch = In(kAccounts, QXV_E_BAD_ACCOUNT, 1, "NoSuch");
  RunFailures(u"Account",
              {
                  {{u"", u"NoSuchList"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kAccounts, QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList")}},
                  // A label that another dimension owns.
                  {{u"", u"Regions"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kAccounts, QXV_E_UNKNOWN_MEMBERLIST, 1, "Regions")}},
                  {{u"NoSuch", u""}, QXV_E_BAD_ACCOUNT, {noSuch, In(kAccounts, QXV_E_BAD_ACCOUNT, 0)}, {noSuch}},
                  {{u"West", u"[Base]"}, QXV_E_BAD_ACCOUNT,
                   {In(kAccounts, QXV_E_BAD_ACCOUNT, 1, "West"), In(kAccounts, QXV_E_BAD_ACCOUNT, 0)},
                   {In(kAccounts, QXV_E_BAD_ACCOUNT, 1, "West")}},
              });
}

constexpr const char* kCustom = "CQxvRulesOMCustom.cpp";

TEST_F(MemberListTest, CustomKeywordsAndListsInEveryMode) {
  // The consolidation source's Custom1 member is TotalProducts.
  SetSource(kSales, {kTotalProducts, kTotalFlows, kCustomNone, kCustomNone});
  const std::string all = L({"TotalProducts", "Widgets", "Gadgets", "None"});
  const std::string products = L({"Widgets", "Gadgets"});
  const std::string methods = L({"Holding", "Global", "Proportional", "Equity"});
  const std::string currencies = L({"USD", "EUR", "GBP"});
  RunKeywords(u"Custom1", {u"", u"@POV", u"TotalProducts", u"C1#TotalProducts"},
              {
                  // The currency and method members (0x7F000005 on, 0x7F080001 on) are kept out.
                  {u"", {all, all, all, all}},
                  {u"[Base]", {L({"Widgets", "Gadgets", "None"}), products, products, products}},
                  {u"[Children]", {L({"TotalProducts", "None"}), products, products, products}},
                  {u"[Descendants]", {all, products, products, products}},
                  {u"[Parents]", {kNone, kNone, kNone, kNone}},
                  {u"[Ancestors]", {kNone, kNone, kNone, kNone}},
                  {u"[ConsolMethods]", {methods, methods, methods, methods}},
                  {u"[Currencies]", {currencies, currencies, currencies, currencies}},
                  {u"Products", {products, products, products, products}},
              });
  // Custom2's lists are its own: the POV text names its member at the Custom2 place.
  RunRows(u"Custom2", kCustom,
          {
              {u"List", {u"C2#TotalFlows.C1#Widgets", u"[Children]"}, S_OK, L({"Opening", "Movement", "Closing"}), {}},
              {u"List", {u"", u"Balances"}, S_OK, L({"Opening", "Closing"}), {}},
              {u"List", {u"", u"Products"}, QXV_E_UNKNOWN_MEMBERLIST, kNone,
               {QxRep(QXV_E_UNKNOWN_MEMBERLIST, 1, "Products")}},
          });
  RunFailures(u"Custom1",
              {
                  {{u"", u"NoSuchList"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kCustom, QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList")}},
                  {{u"NoSuch", u"[Base]"}, QXV_E_BAD_CUSTOM,
                   {In(kCustom, QXV_E_BAD_CUSTOM, 1, "NoSuch"), In(kCustom, QXV_E_BAD_CUSTOM, 0)},
                   {In(kCustom, QXV_E_BAD_CUSTOM, 1, "NoSuch")}},
              });
}

constexpr const char* kICPs = "CQxvRulesOMICPs.cpp";

TEST_F(MemberListTest, ICPKeywordsAndListsInEveryMode) {
  // The whole dimension is its base members, then the two parents of the partners.
  const std::string whole = L({"[ICP None]", "East", "Germany", "France", "Corporate", "[ICP Top]", "[ICP Entities]"});
  const std::string base = L({"[ICP None]", "East", "Germany", "France", "Corporate"});
  const std::string partners = L({"East", "Germany", "France", "Corporate"});
  const std::string parents = L({"[ICP Top]", "[ICP System]"});
  const std::string system = L({"[ICP None]", "[ICP Top]", "[ICP Entities]"});
  const std::string europe = L({"Germany", "France"});
  // "@POV" is the whole dimension: the object has no current member.
  RunKeywords(u"ICP", {u"", u"@POV", u"[ICP Entities]", u"I#[ICP Entities]"},
              {
                  {u"", {whole, whole, partners, partners}},
                  {u"[Base]", {base, base, partners, partners}},
                  {u"[Children]", {L({"[ICP System]"}), L({"[ICP System]"}), partners, partners}},
                  {u"[Descendants]", {whole, whole, partners, partners}},
                  {u"[Hierarchy]", {whole, whole, partners, partners}},
                  {u"[Parents]", {kNone, kNone, parents, parents}},
                  {u"[Ancestors]", {kNone, kNone, parents, parents}},
                  {u"[System]", {system, system, system, system}},
                  {u"EuropeanPartners", {europe, europe, europe, europe}},
              });
  RunFailures(u"ICP",
              {
                  {{u"", u"NoSuchList"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kICPs, QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList")}},
                  {{u"[ConsolMethods]", u""}, QXV_E_BAD_ICP,
                   {In(kICPs, QXV_E_BAD_ICP, 1, "[ConsolMethods]"), In(kICPs, QXV_E_BAD_ICP, 0)},
                   {In(kICPs, QXV_E_BAD_ICP, 1, "[ConsolMethods]")}},
              });
}

constexpr const char* kScenarios = "CQxvRulesOMScenarios.cpp";

TEST_F(MemberListTest, ScenarioKeywordsAndListsInEveryMode) {
  const std::string both = L({"Actual", "Budget"});
  RunKeywords(u"Scenario", {u"", u"@POV", u"Actual", u"S#Budget"},
              {
                  {u"", {both, both, both, both}},
                  {u"[Base]", {both, L({"Actual"}), L({"Actual"}), L({"Budget"})}},
                  {u"[Descendants]", {both, kNone, kNone, kNone}},
                  {u"[Parents]", {kNone, kNone, kNone, kNone}},
                  {u"[Ancestors]", {kNone, kNone, kNone, kNone}},
                  {u"[Supports Process Management]", {L({"Actual"}), L({"Actual"}), L({"Actual"}), L({"Actual"})}},
                  {u"Reporting", {both, both, both, both}},
              });
  RunFailures(u"Scenario",
              {
                  // No keyword here: a list of that name, which the service does not have.
                  {{u"", u"[Children]"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kScenarios, QXV_E_UNKNOWN_MEMBERLIST, 1, "[Children]")}},
                  {{u"Actual", u"NoSuchList"}, QXV_E_UNKNOWN_MEMBERLIST,
                   {In(kScenarios, QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList")}},
              });
}

constexpr const char* kNodes = "CQxvRulesOMNodes.cpp";

TEST_F(MemberListTest, NodeKeywordsInEveryModeAndPeriod) {
  // The node is France below West in Actual 2025 Jan; France joins West in 2025.
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion));
  const std::string all = L({"Group", "East", "West", "Germany", "France", "Corporate"});
  const std::string westBase = L({"Germany", "France"});
  RunKeywords(u"Node", {u"", u"@POV", u"West", u"E#Group"},
              {
                  {u"", {all, all, all, all}},
                  {u"[Base]", {L({"East", "Germany", "France", "Corporate"}), L({"France"}), westBase,
                               L({"East", "Germany", "France", "Corporate"})}},
                  {u"[Children]", {L({"Group"}), kNone, westBase, L({"East", "West", "Corporate"})}},
                  {u"[Descendants]", {all, kNone, westBase, L({"East", "West", "Germany", "France", "Corporate"})}},
                  {u"[Hierarchy]", {all, kNone, westBase, L({"East", "West", "Germany", "France", "Corporate"})}},
                  {u"[Parents]", {kNone, L({"West"}), L({"Group"}), kNone}},
                  {u"[Ancestors]", {kNone, L({"West", "Group"}), L({"Group"}), kNone}},
              },
              u"@POV");
  // In 2024 France is no member of the organisation; the top's POV text keeps the period it does not name.
  const std::string without = L({"Group", "East", "West", "Germany", "Corporate"});
  RunKeywords(u"Node", {u"", u"@POV", u"West", u"E#Group"},
              {
                  {u"", {without, without, without, without}},
                  {u"[Children]", {L({"Group"}), kNone, L({"Germany"}), L({"East", "West", "Corporate"})}},
              },
              u"S#Actual.Y#2024.P#Jan");
  RunRows(u"Node", kNodes,
          {
              // A POV text's year replaces that of the third argument.
              {u"List", {u"Y#2024.E#West", u"[Children]", u"@POV"}, S_OK, L({"Germany"}), {}},
              // A label the tree does not have is no top, without a report.
              {u"List", {u"NoSuch", u"[Base]", u"@POV"}, S_OK, L({"East", "Germany", "France", "Corporate"}), {}},
              // A top POV that names no entity is no top, whatever entity the organisation's POV took.
              {u"List", {u"Y#2025", u"[Children]", u"S#Actual.Y#2025.P#Jan"}, S_OK, L({"Group"}), {}},
          });
  RunFailures(u"Node",
              {
                  // The node has no member lists, and the class keywords of the others are none of its own.
                  {{u"", u"Regions", u"@POV"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kNodes, QXV_E_UNKNOWN_MEMBERLIST, 1, "Regions")}},
                  {{u"", u"[System]", u"@POV"}, QXV_E_UNKNOWN_MEMBERLIST, {In(kNodes, QXV_E_UNKNOWN_MEMBERLIST, 1, "[System]")}},
                  {{u"@POV", u"[Adjustment Entities]", u""}, QXV_E_UNKNOWN_MEMBERLIST,
                   {In(kNodes, QXV_E_UNKNOWN_MEMBERLIST, 1, "[Adjustment Entities]")}},
              });
}

// ---- keyword order, filters and pairs ---------------------------------------------------

TEST_F(MemberListTest, KeywordsWinOverMemberListsOfTheSameName) {
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  app->MemberLists().push_back({kMemDimEntity, 1, u"[Base]", {kGroup}, {}});
  app->MemberLists().push_back({kMemDimScenario, 1, u"[Children]", {kBudget}, {}});
  app->MemberLists().push_back({kMemDimScenario, 2, u"[System]", {kActual}, {}});
  Serve(app);
  RunRows(u"Entity", kEntities, {{u"List", {u"West", u"[Base]"}, S_OK, L({"Germany", "France"}), {}}});
  RunRows(u"Scenario", kScenarios,
          {
              {u"List", {u"", u"[Children]"}, S_OK, L({"Budget"}), {}},
              {u"List", {u"", u"[system]"}, S_OK, L({"Actual"}), {}},
          });
}

TEST_F(MemberListTest, SystemMembersAreKeptOutOfKeywordsButNotOutOfLists) {
  // Custom3 with members at the edges of the hidden ranges, and a list holding hidden members.
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  CMemDimension& custom3 = app->Dim(kMemDimCustom3);
  for (auto [id, label] : {std::pair{kQxvFirstSystemMember, u"First"}, std::pair{kQxvFirstCurrencyMember, u"Hidden1"},
                           std::pair{kQxvLastCurrencyMember, u"HiddenLast"},
                           std::pair{kQxvFirstMethodMember - 1, u"Shown"}, std::pair{kQxvFirstMethodMember, u"Hidden2"}})
    ASSERT_TRUE(custom3.Add(id, label));
  app->MemberLists().push_back({kMemDimCustom3, 1, u"Hidden", {kQxvFirstCurrencyMember, kQxvFirstMethodMember}, {}});
  app->MemberLists().push_back({kMemDimAccount, 1, u"Owners", {kQxvAccountPOwn, kSales}, {}});
  Serve(app);
  RunRows(u"Custom3", kCustom,
          {
              {u"List", {u"", u""}, S_OK, L({"None", "Channel1", "First", "Shown"}), {}},
              {u"List", {u"", u"Hidden"}, S_OK, L({"Hidden1", "Hidden2"}), {}},
          });
  // The account tree holds the system accounts among its base members; the filter keeps them out.
  VARIANT base;
  ASSERT_HR(S_OK, m_rules->m_pAccountsTree->GetBaseMembers(-1, -1, &base));
  std::vector<LONG> ids;
  ASSERT_TRUE(QxMemReadIds(base, &ids));
  VariantClear(&base);
  EXPECT_NE(std::find(ids.begin(), ids.end(), kQxvFirstSystemMember), ids.end());
  RunRows(u"Account", kAccounts,
          {
              {u"List", {u"", u"Owners"}, S_OK, L({"[POwn]", "Sales"}), {}},
              {u"List", {u"[POwn]", u"[Base]"}, S_OK, kNone, {}},
          });
}

TEST_F(MemberListTest, AdjustmentPairsWithoutAnEntityOrAParent) {
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  app->AdjustmentEntities() = {{kEast, -1}, {-1, kWest}, {-1, -1}, {kGermany, kWest}};
  app->ParentAdjustmentEntities().clear();
  Serve(app);
  RunRows(u"Entity", kEntities,
          {
              // An empty label is still one element of the list.
              {u"List", {u"Group", u"[Adjustment Entities]"}, S_OK, L({"East", "West", "", "West.Germany"}), {}},
              {u"List", {u"Group", u"[Parent Adjustment Entities]"}, S_OK, kNone, {}},
          });
}

// ---- failures -------------------------------------------------------------------------

// An in-memory entity dimension whose adjustment lists are not of one length,
// and whose base members are texts, not IDs.
class BrokenEntities : public CMemEntities {
 public:
  using CMemEntities::CMemEntities;
  HRESULT GetAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) override {
    HRESULT hr = QxMemPutIds({kEast, kWest}, pvarEntityIDs);
    return SUCCEEDED(hr) ? QxMemPutIds({kGroup}, pvarParentIDs) : hr;
  }
  HRESULT GetBaseMembers(LONG, LONG, VARIANT* pvarIDs) override { return QxMemPutTexts({u"East"}, pvarIDs); }
  HRESULT GetChildren(LONG, VARIANT* pvarIDs) override {
    VariantInit(pvarIDs);
    pvarIDs->vt = VT_ARRAY | VT_I4;
    pvarIDs->parray = SafeArrayCreateVector(VT_I4, 0, 0);
    return pvarIDs->parray ? S_OK : E_OUTOFMEMORY;
  }
};

TEST_F(MemberListTest, SourcesThatAnswerNothingOrTheWrongShape) {
  QxComPtr<CMemObject<BrokenEntities>> broken = QxMemMake<BrokenEntities>(m_server->App());
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  QxComPtr<IQxvDSEntities> entities = entity.m_pEntities;
  QxComPtr<IQxvDSTreeInfo> tree = entity.m_pEntitiesTree;
  entity.m_pEntities = QxComPtr<IQxvDSEntities>::Share(static_cast<IQxvDSEntities*>(broken.Get()));
  entity.m_pEntitiesTree = QxComPtr<IQxvDSTreeInfo>::Share(static_cast<IQxvDSTreeInfo*>(broken.Get()));
  RunRows(u"Entity", kEntities,
          {
              {u"List", {u"West", u"[Adjustment Entities]"}, QXV_E_SAFEARRAY_ACCESS, kNone,
               {QxRep(QXV_E_SAFEARRAY_ACCESS, 1, "")}},
              {u"List", {u"", u"[Base]"}, QXV_E_SAFEARRAY_ACCESS, kNone, {QxRep(QXV_E_SAFEARRAY_ACCESS, 1, "")}},
              // An empty array is no list: VT_EMPTY, not an empty array.
              {u"List", {u"", u"[Children]"}, S_OK, kNone, {}},
          });
  entity.m_pEntities = entities;
  entity.m_pEntitiesTree = tree;
  broken.Reset();

  // A source that answers S_OK and VT_EMPTY gives VT_EMPTY.
  QxMemResetFaults();
  ClearReports();
  QxMemFailOperation("IQxvDSTreeInfo::GetAllItems[Entity]", S_OK);
  const QxScriptResult none = QxScriptCall(Object(u"Entity").Get(), u"List", {u"", u""});
  EXPECT_HR(S_OK, none.hr);
  EXPECT_EQ(none.text, kNone);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MemberListTest, FailingSourcesAndServiceInEveryMode) {
  const std::string injected = In(kEntities, kQxInjected, 0);
  const std::vector<std::string> parser = {In(kEntities, QXV_E_BAD_ENTITY, 1, "West"),
                                           QxRepIn("CQxvDSRulesOM.cpp", kQxInjected, 0, 0, ""),
                                           QxRepIn("CQxvDSRulesOM.cpp", kQxInjected, 0, 0, "")};
  std::vector<std::string> parserThenList = parser;
  parserThenList.push_back(injected);
  const std::vector<QxScriptRow> mode0 = {
      {u"List", {u"West", u"[Base]"}, kQxInjected, kNone, {injected}, "IQxvDSTreeInfo::GetBaseMembers[Entity]"},
      {u"List", {u"West", u"[Base]"}, kQxInjected, kNone, {injected}, "IQxvDSTreeInfo::GetItemLabel[Entity]"},
      {u"List", {u"@POV", u"[Adjustment Entities]"}, kQxInjected, kNone, {injected},
       "IQxvDSEntities::GetAdjustmentEntities"},
      {u"List", {u"", u"Regions"}, kQxInjected, kNone, {injected}, "IQxvDSRulesOMEvents::EnumMembersInList"},
      {u"List", {u"", u"Regions"}, QXV_E_UNKNOWN_MEMBERLIST, kNone, {In(kEntities, QXV_E_UNKNOWN_MEMBERLIST, 1, "Regions")},
       "IQxvDSRulesOMEvents::GetMemberListIDFromName"},
      // The top's POV text does not resolve: the lookup and the parser report it, List passes it on.
      {u"List", {u"E#West", u"[Base]"}, kQxInjected, kNone, parserThenList,
       "IQxvDSTreeInfo::GetItemID[Entity]"},
  };
  RunRows(u"Entity", nullptr, mode0);
  // In mode 2 the same failures go unreported; mode 1 asks neither the tree nor the list's members.
  SetMode(2);
  std::vector<QxScriptRow> mode2 = mode0;
  for (QxScriptRow& r : mode2) r.reports = {};
  mode2.back().reports = parser;
  RunRows(u"Entity", nullptr, mode2);
  SetMode(1);
  RunRows(u"Entity", nullptr,
          {
              {u"List", {u"West", u"[Base]"}, S_OK, kNone, {}, nullptr, {"IQxvDSTreeInfo::GetBaseMembers[Entity]"}},
              {u"List", {u"", u"Regions"}, S_OK, kNone, {}, nullptr, {"IQxvDSRulesOMEvents::EnumMembersInList"}},
              {u"List", {u"", u"Regions"}, QXV_E_UNKNOWN_MEMBERLIST, kNone, {},
               "IQxvDSRulesOMEvents::GetMemberListIDFromName"},
          });
  SetMode(0);
}

TEST_F(MemberListTest, AMemberListObjectWithoutTheEventsInterface) {
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  IUnknown* const lists = entity.m_pIUnkMemberList;
  entity.m_pIUnkMemberList = m_server->Metadata();
  RunRows(u"Entity", kEntities, {{u"List", {u"", u"Regions"}, E_NOINTERFACE, kNone, {QxRep(E_NOINTERFACE, 1, "")}}});
  entity.m_pIUnkMemberList = lists;
  // A query that succeeds with a null interface.
  QxMemFailQueryInterface(IID_IQxvDSRulesOMEvents, S_OK);
  const QxScriptResult got = QxScriptCall(Object(u"Entity").Get(), u"List", {u"", u"Regions"});
  EXPECT_HR(QXV_E_NOINTERFACE, got.hr);
  EXPECT_EQ(got.text, kNone);
  EXPECT_EQ(ReportLines(kEntities), std::vector<std::string>{QxRep(QXV_E_NOINTERFACE, 1, "IQxvDSRulesOMEvents")});
}

TEST_F(MemberListTest, CustomMethodsAndCurrenciesFailing) {
  RunRows(u"Custom1", kCustom,
          {
              // The method IDs are asked in every mode; their failure leaves through the last handler.
              {u"List", {u"", u"[ConsolMethods]"}, kQxInjected, kNone, {QxRep(QXV_E_UNEXPECTED, 1, "")},
               "IQxvDSMetadata::GetConsolidationMethodIDs"},
              {u"List", {u"", u"[ConsolMethods]"}, kQxInjected, kNone, {QxRep(kQxInjected, 0, "")},
               "IQxvDSMetadata::GetConsolidationMethodInfo"},
              {u"List", {u"", u"[Currencies]"}, kQxInjected, kNone, {QxRep(kQxInjected, 0, "")},
               "IQxvDSCurrencies::GetCurrencies"},
          });
  SetMode(1);
  RunRows(u"Custom1", kCustom,
          {
              {u"List", {u"", u"[ConsolMethods]"}, S_OK, kNone, {}, nullptr, {"IQxvDSMetadata::GetConsolidationMethodInfo"}},
              {u"List", {u"", u"[ConsolMethods]"}, kQxInjected, kNone, {QxRep(QXV_E_UNEXPECTED, 1, "")},
               "IQxvDSMetadata::GetConsolidationMethodIDs"},
          });
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::GetConsolidationMethodIDs"), 1u);
  SetMode(0);
}

// A consolidation method's label is freed also when its copy cannot be
// made: every allocation of the list failed in turn leaves no text behind.
TEST_F(MemberListTest, AMethodLabelThatCannotBeCopiedIsFreed) {
  IQxvRulesOMCustom* custom = m_rules->m_pCustomObj[0].Get();
  TestBstr top(u""), list(u"[ConsolMethods]");
  // The first call makes what later calls find made, so that each of these
  // fails at the same place as the unfaulted call allocates.
  EXPECT_EQ(Call(Object(u"Custom1").Get(), {u"", u"[ConsolMethods]"}).text,
            L({"Holding", "Global", "Proportional", "Equity"}));
  QxTestCountPlatformBlocks(true);
  bool fired = true;
  for (uint64_t skip = 0; fired; ++skip) {
    SCOPED_TRACE("operator new failing at call " + std::to_string(skip));
    VARIANT result;
    VariantInit(&result);
    const long blocks = QxTestPlatformBlocks();
    QxTestFailNewAfter(skip);
    const HRESULT hr = custom->List(top.Get(), list.Get(), &result);
    fired = QxTestNewFailureFired();
    QxTestClearNewFaults();
    EXPECT_EQ(FAILED(hr), fired);
    VariantClear(&result);
    EXPECT_EQ(QxTestPlatformBlocks(), blocks) << "texts left behind";
    if (HasFailure()) break;
  }
  QxTestCountPlatformBlocks(false);
}

// Currency labels that cannot be copied are a refusal, not an empty list.
TEST_F(MemberListTest, CurrencyLabelsThatCannotBeCopiedAreARefusal) {
  QxTestInjectFault(QxFault::SafeArrayAccessData, 0, 1, E_OUTOFMEMORY);
  const QxScriptResult got = Call(Object(u"Custom1").Get(), {u"", u"[Currencies]"});
  QxTestClearFaults();
  EXPECT_HR(QXV_E_UNEXPECTED, got.hr);
  EXPECT_EQ(got.text, kNone);
  // The copy reports its own failure, the list its refusal.
  EXPECT_EQ(ReportLines(nullptr),
            (std::vector<std::string>{In("SafeArrays.cpp", E_OUTOFMEMORY, 1), In(kCustom, QXV_E_UNEXPECTED, 1)}));
  EXPECT_EQ(Call(Object(u"Custom1").Get(), {u"", u"[Currencies]"}).text, L({"USD", "EUR", "GBP"}));
}

TEST_F(MemberListTest, GuardsNullResultAndObjectNotInitialised) {
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  TestBstr top(u""), list(u"Regions");
  EXPECT_HR(E_POINTER, entity.List(top.Get(), list.Get(), nullptr));
  EXPECT_HR(E_POINTER, m_rules->m_pNodeObj->List(top.Get(), list.Get(), top.Get(), nullptr));
  auto fresh = QxvMakeObject<CQxvRulesOMEntities>();
  VARIANT result;
  VariantInit(&result);
  EXPECT_HR(E_UNEXPECTED, fresh->List(top.Get(), list.Get(), &result));
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_TRUE(Reports().empty());
}

// The result is a VT_ARRAY|VT_VARIANT from 1 of VT_BSTR elements.
TEST_F(MemberListTest, TheResultIsAVariantArrayFromOneOfTexts) {
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  TestBstr top(u"West"), list(u"[Children]");
  VARIANT result;
  VariantInit(&result);
  ASSERT_HR(S_OK, entity.List(top.Get(), list.Get(), &result));
  ASSERT_EQ(result.vt, VT_ARRAY | VT_VARIANT);
  LONG lower = 0, upper = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(result.parray, 1, &lower));
  EXPECT_HR(S_OK, SafeArrayGetUBound(result.parray, 1, &upper));
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 2);
  VARIANT first;
  VariantInit(&first);
  ASSERT_HR(S_OK, SafeArrayGetElement(result.parray, &lower, &first));
  EXPECT_EQ(first.vt, VT_BSTR);
  EXPECT_EQ(U8Bstr(first.bstrVal), "Germany");
  VariantClear(&first);
  VariantClear(&result);
}

}  // namespace

namespace {

// QX.Custom2.List with operator new failing at each of its calls in turn.
// The top text is longer than a string keeps in place, so its comparison
// with "@POV" in the system locale allocates; that comparison's failure once
// left the platform as an exception, through a comparison that may not
// throw, and ended the host. Each arm now answers the unfaulted list, or
// fails for want of memory with no list and nothing held; where the
// comparison fails, List fails with E_OUTOFMEMORY, reported once.
TEST_F(MemberListTest, EachFailedAllocationOfAListFailsItCleanly) {
  CQxvRulesOMCustom& custom = *m_rules->m_pCustomObj[1];
  size_t comparisonArms = 0;
  const QxFaultRun unfaulted = SweepFailingNews(
      u"Custom2", u"List", {u"TotalFlows", u"[Children]"}, [&](const QxFaultRun& got, const QxFaultRun& want) {
        EXPECT_FALSE(custom.m_cs.IsHeldByCurrentThread()) << "List kept its lock";
        EXPECT_EQ(got.blocks, 0) << "a text or an array was left behind";
        JudgeListArm(got, want, kCustom, &comparisonArms);
      });
  EXPECT_HR(S_OK, unfaulted.result.hr);
  EXPECT_EQ(unfaulted.result.text, L({"Opening", "Movement", "Closing"}));
  EXPECT_GT(comparisonArms, 0u) << "no arm failed the comparison of the top with \"@POV\"";
}

// Entity.List compares its top with "@POV" again after the top's lookup, and
// Node.List compares both its POV and its top. With operator new failing at
// each of their calls in turn, a comparison that fails fails the list with
// E_OUTOFMEMORY: none takes "@POV" (here with soft hyphens the locale
// ignores, too long for a string to keep in place) for a label or a POV,
// so every arm that succeeds answers the unfaulted list.
TEST_F(MemberListTest, AFailedComparisonWithPOVFailsTheList) {
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion));
  const char16_t* const pov = u"@P\u00ADO\u00ADV\u00AD\u00AD\u00AD";
  const struct {
    const char16_t* object;
    std::vector<QxScriptArg> args;
    const char* file;
    std::string list;
    const char* serviceList;
  } rows[] = {
      {u"Entity", {pov, u"POVEntity"}, kEntities, L({"France"}), "POVEntity"},
      {u"Node", {pov, u"[Base]", pov}, kNodes, L({"France"}), nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(U8(row.object));
    size_t comparisonArms = 0;
    const QxFaultRun unfaulted =
        SweepFailingNews(row.object, u"List", row.args, [&](const QxFaultRun& got, const QxFaultRun& want) {
          JudgeListArm(got, want, row.file, &comparisonArms, row.serviceList);
        });
    EXPECT_HR(S_OK, unfaulted.result.hr);
    EXPECT_EQ(unfaulted.result.text, row.list);
    EXPECT_GE(comparisonArms, 2u) << "an arm failed no comparison with \"@POV\"";
  }
}

}  // namespace
