// SweepRowsDimensions.cpp - the sweep's rows of the dimension objects, as a
// rule script reaches them through QX.Scenario ... QX.Node, QX.AppSettings
// and QX.Currency, on East's data unit under Calculate (the node object on
// France below West under Consolidate); the member lists are the sample's.
#include "FaultSweep.h"
#include "SampleMemberLists.h"
#include "SweepWorlds.h"

namespace qx_sweep {

using namespace qx_sample;

namespace {

// The world of the dimension objects asked for lists by name, such as Regions or PLAccounts, which
// have to be on the server before the swept call. It runs as a row's prepare, so the loading is
// neither counted nor armed. Node's List asks only for [Children] and does without it.
void EastWithLists(World& w) {
  QxTestLoadSampleMemberLists(*w.server);
  EastCalculate(w);
}

// Ends up in Row::unreported, where a non-null text lets a failed call pass although the code it
// returned is missing from its reports. Give it only to entries that behave so, since it loosens
// the check for that row.
constexpr const char* kReportedAsUnexpected = "reported as 0x80042800, the failing call's own code returned";

// Unlike the default unit, this one names a parent (kWest, where the default is -1), and it asks
// for the node cube instead of the buffer.
void FranceBelowWest(World& w) { w.Unit(QXV_RF_CONSOLIDATE, kFrance, 3, kWest, false, true); }

// One entry of a dimension object, with what its call passes; a label
// tells two rows of one entry apart.
struct Entry {
  // The row keeps this pointer, so it must be a literal or live as long as the rows.
  const char16_t* entry;
  std::vector<Arg> args;
  // Needed when an entry is listed twice, since the row's name is otherwise just property and
  // entry, and two rows of one name fail the coverage test.
  const char* label = nullptr;
  // Null holds the row to the strict rule: a failure's code must be among its reports.
  const char* unreported = nullptr;
};

// One dimension object's rows: its table, the property that reaches it (the
// name scripts use) and the world each row's call is made on.
void Add(std::vector<Row>& rows, const char* table, const char16_t* property,
         const std::function<void(World&)>& prepare, std::vector<Entry> entries) {
  // Taken by non-const reference because the arguments are moved out of each entry below.
  for (Entry& e : entries) {
    // Row holds a bare char pointer, so the text must outlive this loop. Names() is a std::list,
    // whose strings stay put as it grows; in a vector, a short string's characters would move with
    // it. Entity's second List becomes "QX.Entity.List of a member list", and its test
    // QX_Entity_List_of_a_member_list.
    const std::string& name =
        Names().emplace_back("QX." + U8(property) + "." + U8(e.entry) + (e.label ? std::string(" ") + e.label : ""));
    // No partial reason is passed, so a failed call must leave everything as it found it; without
    // a readBack, the call's result is its only product.
    rows.push_back(Call(table, e.entry, name.c_str(), prepare, Dimension(property), std::move(e.args)));
    // Call has no parameter for this reason, so it is set on the row just added; for most entries
    // it stays null.
    rows.back().unreported = e.unreported;
  }
}

}  // namespace

// Entry names must match the dispatch tables exactly, and a new entry in one of these tables needs
// a row here or an Excuse, or EveryDispatchEntryHasARowOrAReason fails.
std::vector<Row> DimensionRows() {
  std::vector<Row> rows;
  // SecurityClass carries the unreported reason here but not under Entity, Account or Custom,
  // where its failures must report their own code. The nullptr before it fills the label's place.
  Add(rows, "IQxvRulesOMScenarios", u"Scenario", EastWithLists,
      {{u"IDFromMember", {Text(u"Budget")}},
       {u"MemberFromID", {Long(kBudget)}},
       {u"ID", {}},
       {u"Member", {}},
       {u"UD1", {Text(u"Actual")}},
       {u"UD2", {Text(u"")}},
       {u"UD3", {Text(u"Budget")}},
       {u"ConsolidateYTD", {Text(u"Actual")}},
       {u"DefaultView", {Text(u"Budget")}},
       {u"List", {Text(u""), Text(u"[Supports Process Management]")}},
       {u"DefaultFreq", {Text(u"Actual")}},
       {u"SecurityClass", {Text(u"Actual")}, nullptr, kReportedAsUnexpected},
       {u"NumPeriods", {Text(u"Actual")}},
       {u"SupportsProcessManagement", {Text(u"")}}});
  Add(rows, "IQxvRulesOMYears", u"Year", EastCalculate,
      {{u"IDFromMember", {Text(u"2026")}},
       {u"MemberFromID", {Long(k2024)}},
       {u"IsFirst", {}},
       {u"IsLast", {}},
       {u"ID", {}},
       {u"Member", {}}});
  // The lookups name Feb and Mar while the unit stands on Jan; NumBase is asked of a quarter,
  // which has months below it.
  Add(rows, "IQxvRulesOMPeriods", u"Period", EastCalculate,
      {{u"IDFromMember", {Text(u"Feb")}},
       {u"MemberFromID", {Long(kMar)}},
       {u"IsFirst", {}},
       {u"IsLast", {}},
       {u"ID", {}},
       {u"Member", {}},
       {u"Number", {}},
       {u"NumBase", {Text(u"Q1")}}});
  Add(rows, "IQxvRulesOMViews", u"View", EastCalculate,
      {{u"IDFromMember", {Text(u"YTD")}}, {u"MemberFromID", {Long(1)}}, {u"Member", {}}});
  // List has two rows, one for a bracketed list below West and one for the loaded list Regions,
  // which SumFromList uses too.
  Add(rows, "IQxvRulesOMEntities", u"Entity", EastWithLists,
      {{u"IDFromMember", {Text(u"West")}},
       {u"MemberFromID", {Long(kGermany)}},
       {u"Member", {}},
       {u"DefCurrency", {Text(u"")}},
       {u"NumDep", {Text(u"Group")}},
       {u"NumBase", {Text(u"Group")}},
       {u"NumChild", {Text(u"West")}},
       {u"NumDescendant", {Text(u"Group")}},
       {u"UD1", {Text(u"")}},
       {u"UD2", {Text(u"France")}},
       {u"UD3", {Text(u"Group")}},
       {u"ID", {}},
       {u"SumFromBase", {Text(u"A#Sales.C1#Widgets.V#<Entity Currency>"), Text(u"Group")}},
       {u"SumFromList", {Text(u"A#Sales.C1#Widgets.V#<Entity Currency>"), Text(u"Regions")}},
       {u"List", {Text(u"West"), Text(u"[Base]")}},
       {u"List", {Text(u""), Text(u"Regions")}, "of a member list"},
       {u"Holding", {Text(u"West")}},
       {u"IsDescendant", {Text(u"Group"), Text(u"")}},
       {u"IsICP", {Text(u"")}},
       {u"IsChild", {Text(u"West"), Text(u"France")}},
       {u"IsBase", {Text(u"Group"), Text(u"")}},
       {u"SecurityClass", {Text(u"")}},
       {u"SecurityAsPartner", {Text(u"Germany")}},
       {u"AllowAdjs", {Text(u"West")}},
       {u"AllowAdjFromChildren", {Text(u"Group")}}});
  Add(rows, "IQxvRulesOMValues", u"Value", EastCalculate,
      {{u"IDFromMember", {Text(u"<Entity Currency>")}},
       {u"MemberFromID", {Long(kValueEUR)}},
       {u"Member", {}},
       {u"Currency", {}},
       {u"ID", {}},
       {u"IsTransCur", {}},
       {u"IsTransCurAdj", {}}});
  // Each entry names an account suited to it, such as Price for Decimal. UD2 passes "sales" in
  // lower case, and as each row must answer S_OK unfaulted, the lookup has to accept that. The
  // relation tests take the upper account first, then the lower.
  Add(rows, "IQxvRulesOMAccounts", u"Account", EastWithLists,
      {{u"IDFromMember", {Text(u"Sales")}},
       {u"MemberFromID", {Long(kICPlug)}},
       {u"AccountType", {Text(u"Sales")}},
       {u"AccountTypeID", {Text(u"ICPayables")}},
       {u"NumDep", {Text(u"EBIT")}},
       {u"NumBase", {Text(u"NetIncome")}},
       {u"NumChild", {Text(u"NetIncome")}},
       {u"NumDescendant", {Text(u"NetIncome")}},
       {u"IsICP", {Text(u"ICReceivables")}},
       {u"PlugAcct", {Text(u"ICPayables")}},
       {u"UD1", {Text(u"Sales")}},
       {u"UD2", {Text(u"sales")}},
       {u"UD3", {Text(u"ICPlug")}},
       {u"C1Top", {Text(u"Sales")}},
       {u"C2Top", {Text(u"Cash")}},
       {u"C3Top", {Text(u"Sales")}},
       {u"C4Top", {Text(u"Sales")}},
       {u"List", {Text(u"NetIncome"), Text(u"[Descendants]")}},
       {u"List", {Text(u""), Text(u"PLAccounts")}, "of a member list"},
       {u"IsConsolidated", {Text(u"Sales")}},
       {u"IsDescendant", {Text(u"NetIncome"), Text(u"Sales")}},
       {u"IsChild", {Text(u"GrossMargin"), Text(u"Sales")}},
       {u"IsBase", {Text(u"NetIncome"), Text(u"Sales")}},
       {u"SecurityClass", {Text(u"Sales")}},
       {u"ICPTopMember", {Text(u"ICReceivables")}},
       {u"XBRLTags", {Text(u"Sales")}},
       {u"Decimal", {Text(u"Price")}},
       {u"IsCalculated", {Text(u"NetIncome")}},
       {u"SubmissionGroup", {Text(u"ICReceivables")}}});
  Add(rows, "IQxvRulesOMICPs", u"ICP", EastWithLists,
      {{u"IDFromMember", {Text(u"Germany")}},
       {u"MemberFromID", {Long(kQxvICPEntities)}},
       {u"List", {Text(u""), Text(u"EuropeanPartners")}},
       {u"SubmissionGroup", {Text(u"Germany")}}});
  // Both properties lead to the same table, so each of its 17 entries gets two rows, told apart by
  // the property in their names.
  for (const char16_t* custom : {u"Custom1", u"Custom2"}) {
    // Custom1 holds the products, Custom2 the flows.
    const bool products = custom[6] == u'1';
    // Chooses while the rows are built: under Custom2, pick(u"Widgets", u"Closing") is simply
    // Text(u"Closing").
    const auto pick = [products](const char16_t* product, const char16_t* flow) {
      return Text(products ? product : flow);
    };
    // One Arg can serve several rows, because it is a function that makes a new VARIANT for each
    // call.
    const Arg top = pick(u"TotalProducts", u"TotalFlows");
    // MemberFromID chooses its ID directly, as pick makes only texts.
    Add(rows, "IQxvRulesOMCustom", custom, EastWithLists,
        {{u"IDFromMember", {pick(u"Widgets", u"Closing")}},
         {u"MemberFromID", {Long(products ? kGadgets : kOpening)}},
         {u"NumDep", {top}},
         {u"NumBase", {top}},
         {u"List", {pick(u"TotalProducts", u""), pick(u"[Base]", u"[Currencies]")}},
         {u"NumChild", {top}},
         {u"NumDescendant", {top}},
         {u"SwitchType", {pick(u"Widgets", u"Opening")}},
         {u"SwitchSign", {pick(u"Widgets", u"Opening")}},
         {u"IsDescendant", {top, pick(u"Widgets", u"Closing")}},
         {u"IsChild", {top, pick(u"Gadgets", u"Opening")}},
         {u"IsBase", {top, pick(u"Widgets", u"Movement")}},
         {u"SecurityClass", {pick(u"Gadgets", u"Closing")}},
         {u"UD1", {pick(u"Widgets", u"Closing")}},
         {u"UD2", {pick(u"Widgets", u"Closing")}},
         {u"UD3", {pick(u"Widgets", u"Closing")}},
         {u"SubmissionGroup", {pick(u"Widgets", u"Closing")}}});
  }
  Add(rows, "IQxvRulesOMApplication", u"AppSettings", EastCalculate,
      {{u"Currency", {}},
       {u"RateForBalance", {}},
       {u"RateForFlow", {}},
       {u"PVAForBalance", {}},
       {u"PVAForFlow", {}},
       {u"ICPWeight", {}},
       {u"ValidationAccount", {}, nullptr, kReportedAsUnexpected},
       {u"ValidationAccountEx", {Long(1)}, nullptr, kReportedAsUnexpected}});
  // InitMembers is given the members the world's unit already has, France below West in Actual
  // 2025 Jan, and a null interface pointer last. Several other rows name another node, such as
  // West.Germany, or override one dimension, such as P#Feb.
  Add(rows, "IQxvRulesOMNodes", u"Node", FranceBelowWest,
      {{u"InitMembers", {Long(kActual), Long(k2025), Long(kJan), Long(kFrance), Long(kWest), Unknown(nullptr)}},
       {u"PCon", {Text(u"E#West.Germany")}},
       {u"POwn", {Text(u"E#West.Germany")}},
       {u"PDOwn", {Text(u"E#West.Germany")}},
       {u"Method", {Text(u"E#West.Germany")}},
       {u"IsDescendant", {Text(u"Group"), Text(u"France"), Text(u"Y#2025")}},
       {u"IsChild", {Text(u"West"), Text(u"France"), Text(u"Y#2025")}},
       {u"IsBase", {Text(u"Group"), Text(u"France"), Text(u"Y#2025")}},
       {u"NumBase", {Text(u"P#Feb")}},
       {u"NumChild", {Text(u"E#Group")}},
       {u"NumDescendant", {Text(u"Y#2025")}},
       {u"List", {Text(u"West"), Text(u"[Children]"), Text(u"S#Actual.Y#2025.P#Jan")}},
       {u"DOwn", {Text(u"E#Group.West")}},
       {u"Consol1", {Text(u"@POV")}},
       {u"Consol2", {Text(u"@POV")}},
       {u"Consol3", {Text(u"@POV")}}});
  // Value and AppSettings each have an entry called Currency; leading with the property keeps the
  // names distinct, as in QX.Value.Currency and QX.Currency.Scale.
  Add(rows, "IQxvRulesOMCurrencies", u"Currency", EastCalculate, {{u"Scale", {Text(u"GBP")}}});
  return rows;
}

}  // namespace qx_sweep
