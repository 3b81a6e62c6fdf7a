// SweepRowsRulesObject.cpp - the sweep's rows of the script surface QX
// (IQxvDSRulesOM): each call as a rule script makes it, on the data unit its
// rules function needs.
#include "FaultSweep.h"
#include "SweepWorlds.h"

namespace qx_sweep {

using namespace qx_sample;

namespace {

// Builds the table of sweep rows for QX, where a row joins a preparation of the World, one call
// and, where useful, a text on what a failure may leave behind and a read-back. Nothing is called
// while the table is built: the functions stored in a row run later on the World they are given.
// Most rows go through Qx, which fills in the class name and the object. The rows for Con and
// OpenDataUnit are written out as Row, since they bring their own invoking function. The
// preparations and read-backs come from SweepWorlds.
constexpr const char* kQX = "IQxvDSRulesOM";

// Statements write cell by cell; the cells written before a failure stay.
constexpr const char* kCellByCell = "a statement keeps the cells it wrote before a failure";
// Shared by both Con rows: the write to the destination comes first and is not taken back when its
// detail row fails.
constexpr const char* kConKeepsItsWrite =
    "a QX.Con whose detail row fails keeps its write; the pending rows are dropped";
// For the calls that take arrays. The calls that add a single member pass no such text, since
// there is no earlier member to keep.
constexpr const char* kListItemByItem = "the members added before a failing one stay in the list";

// QX.<entry> with these arguments on East's data unit under Calculate.
Row Qx(const char16_t* entry, const char* name, std::vector<Arg> args,
       std::function<void(World&)> prepare = EastCalculate, const char* partial = nullptr,
       std::function<void(World&)> readBack = nullptr) {
  // QxOf is handed over as a function, not called here, because the object belongs to a World that
  // is given only when the row runs. The defaults are positional, so a row with a read-back must
  // also spell out its preparation and its partial text, even when these are EastCalculate and
  // nullptr. A null partial text means that the row declares no partial write.
  return Call(kQX, entry, name, std::move(prepare), QxOf, std::move(args), partial, std::move(readBack));
}

// Names account, ICP and the four customs but no scenario, year, period, entity or value; those
// are left to the data unit that the preparation opens. Used wherever a row needs one single cell
// as text.
const char16_t* const kWidgetsPOV = u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None";

}  // namespace

// Returns the rows in the order of the sections below. Entries and names are string literals, so
// the pointers copied out of the loops' temporary vectors stay valid after the loops end.
std::vector<Row> RulesObjectRows() {
  // A row is added by one push_back, so a new call of QX needs a new row here; an entry may have
  // several rows under different names, as SetData and Exp do.
  std::vector<Row> rows;
  // The dimension objects and the application's, as properties.
  for (auto [entry, name] : std::vector<std::pair<const char16_t*, const char*>>{{u"Scenario", "QX.Scenario"},
                                                                                 {u"Year", "QX.Year"},
                                                                                 {u"Period", "QX.Period"},
                                                                                 {u"View", "QX.View"},
                                                                                 {u"Entity", "QX.Entity"},
                                                                                 {u"Value", "QX.Value"},
                                                                                 {u"Account", "QX.Account"},
                                                                                 {u"ICP", "QX.ICP"},
                                                                                 {u"Custom1", "QX.Custom1"},
                                                                                 {u"Custom2", "QX.Custom2"},
                                                                                 {u"Custom3", "QX.Custom3"},
                                                                                 {u"Custom4", "QX.Custom4"},
                                                                                 {u"Parent", "QX.Parent"},
                                                                                 {u"AppSettings", "QX.AppSettings"},
                                                                                 {u"Node", "QX.Node"},
                                                                                 {u"Currency", "QX.Currency"}})
    rows.push_back(Qx(entry, name, {}));

  // ---- cells -----------------------------------------------------------------------------------------------
  rows.push_back(Qx(u"CreateInputCache", "QX.CreateInputCache", {}));
  // The arguments are the view, then account, ICP and the four customs by ID, then the amount and
  // the flag for adding to the cell. One call writes one cell, so no partial text is given.
  rows.push_back(Qx(u"SetData", "QX.SetData",
                    {Long(kMemViewYTD), Long(kSales), Long(kQxvICPNone), Long(kWidgets), Long(0), Long(0), Long(0),
                     Real(5.0), Bool(true)}));
  // The data buffer as the only write target, no partial write allowed: a
  // buffer that kept a record and then failed would show here.
  rows.push_back(Qx(u"SetData", "QX.SetData into the data buffer",
                    {Long(kMemViewYTD), Long(kSales), Long(kQxvICPNone), Long(kWidgets), Long(0), Long(0), Long(0),
                     Real(5.0), Bool(false)},
                    EastCalculateIntoTheBuffer));
  // The same kind of write with the cell given as text, so a failure can also strike while the
  // text is being resolved to members. True in the last place adds to what the cell holds; the
  // buffer row below passes false.
  rows.push_back(Qx(u"SetDataWithPOV", "QX.SetDataWithPOV adding", {Text(kWidgetsPOV), Real(5.0), Bool(true)}));
  // As with SetData into the buffer, the missing partial text is the point of this row: a record
  // left behind by a failed call counts against it.
  rows.push_back(Qx(u"SetDataWithPOV", "QX.SetDataWithPOV into the data buffer",
                    {Text(kWidgetsPOV), Real(5.0), Bool(false)}, EastCalculateIntoTheBuffer));
  rows.push_back(Qx(u"GetCell", "QX.GetCell", {Text(kWidgetsPOV)}));
  // Out() holds the place of an argument that the call fills, so what comes back there belongs to
  // the outcome along with the return value.
  rows.push_back(Qx(u"GetCellNoData", "QX.GetCellNoData", {Text(kWidgetsPOV), Out()}));
  rows.push_back(Qx(u"GetCellRealData", "QX.GetCellRealData", {Text(kWidgetsPOV), Out()}));
  rows.push_back(Qx(u"GetCellType", "QX.GetCellType", {Text(u"A#Sales")}));
  // The text fixes the account alone, so one call can clear several cells, and a failure midway
  // leaves the earlier ones cleared.
  rows.push_back(
      Qx(u"Clear", "QX.Clear", {Text(u"A#Sales")}, EastCalculate, "cells cleared before a failure stay cleared"));
  // The IDs describe East's Actual 2025 Jan data in USD, with -1 where a parent would stand, while
  // the preparation opens Group. Source and destination are therefore different data units, and
  // the copy writes cell after cell.
  rows.push_back(
      Qx(u"ConsolidationCopyAllData", "QX.ConsolidationCopyAllData",
         {Long(kActual), Long(k2025), Long(kJan), Long(kMemViewYTD), Long(kEast), Long(-1), Long(kValueUSD), Real(0.5)},
         GroupConsolidate, kCellByCell));
  rows.push_back(Qx(u"IsValidDest", "QX.IsValidDest", {Text(u"A#Forecast.C1#Widgets")}));
  rows.push_back(Qx(u"ContainsCellText", "QX.ContainsCellText", {Text(u"A#Sales.C1#Widgets")}));
  rows.push_back(Qx(u"GetCellText", "QX.GetCellText", {Text(u"A#Sales.C1#Widgets")}));
  rows.push_back(Qx(u"GetNumLID", "QX.GetNumLID", {Text(u"A#OpEx.C1#Widgets")}));
  // Unreported takes the finished row together with the reason why the failure of this call brings
  // no report of its own. The two Out() places receive the results.
  rows.push_back(Unreported(Qx(u"GetLID", "QX.GetLID", {Text(u"A#OpEx.C1#Widgets"), Out(), Out()}),
                            "a failing GetLineItemDetails reaches the script as it came"));

  // ---- statements ------------------------------------------------------------------------------------------
  rows.push_back(Qx(u"Exp", "QX.Exp of a sum", {Text(u"A#Forecast = A#Sales + A#COGS")}, EastCalculate, kCellByCell));
  // A product combines two accounts with different roles, an amount and a price, where the row
  // above adds two amounts. Both write Forecast, so their partial results can be compared alike.
  rows.push_back(
      Qx(u"Exp", "QX.Exp of a product", {Text(u"A#Forecast = A#Sales * A#Price")}, EastCalculate, kCellByCell));
  // The two sides fix different dimensions: the left sets C2 to C4 to None, the right sets C1 to
  // None and C2 to Closing. A destination cell such as Forecast, C1 Widgets, C2 None thus takes
  // its operand from Cash, C1 None, C2 Closing, and the operand's records cannot be matched to the
  // destination by their own keys.
  rows.push_back(Qx(u"Exp", "QX.Exp of a re-keyed operand",
                    {Text(u"A#Forecast.C2#None.C3#None.C4#None = A#Cash.C1#None.C2#Closing")}, EastCalculate,
                    kCellByCell));
  // The statement contains a call back into QX, so a failure can arise inside the nested function
  // as well as in the reading and writing of cells. The inner quotes belong to the script text.
  rows.push_back(Qx(u"Exp", "QX.Exp with an embedded function",
                    {Text(u"A#Forecast = A#Sales * QX.Entity.NumBase(\"Group\")")}, EastCalculate, kCellByCell));
  rows.push_back(Qx(u"ABSExp", "QX.ABSExp", {Text(u"A#Forecast = A#COGS - A#Sales")}, EastCalculate, kCellByCell));
  rows.push_back(Qx(u"Round", "QX.Round", {Real(10.0)}));
  // Rounding is switched on first, since without it NoRound would have nothing to switch off. The
  // assertion keeps a failed preparation from passing as a result of the call itself.
  rows.push_back(Qx(u"NoRound", "QX.NoRound", {}, [](World& w) {
    EastCalculate(w);
    ASSERT_HR(S_OK, w.R().Round(10.0));
  }));

  // ---- consolidation ---------------------------------------------------------------------------------------
  rows.push_back(Row{kQX, u"Con", "QX.Con into the node", kConKeepsItsWrite,
                     [](World& w) { FranceNode(w, kSales, kQxvICPNone, kWidgets, 800); },
                     [](World& w) {
                       // The destination gives an account and no entity. The amount is not an
                       // argument: it is the 800 that FranceNode stored in the consolidation
                       // source, and the call brings the factor 0.8 and a describing text.
                       return Invoke(w, w.qx.Get(), u"Con", {Text(u"A#Sales"), Real(0.8), Text(u"proportion")});
                     }});
  // The source record here is France's payable of 110 with Germany as the partner, in place of the
  // sales of the row above.
  rows.push_back(Row{kQX, u"Con", "QX.Con into an elimination", kConKeepsItsWrite,
                     [](World& w) { FranceNode(w, kICPayables, kGermany, 0, 110); },
                     [](World& w) {
                       // The destination names its own entity, value, account and partner. Partner
                       // and entity change places against the source: France's record with partner
                       // Germany leads to a cell of Germany with partner France.
                       return Invoke(w, w.qx.Get(), u"Con",
                                     {Text(u"E#Germany.V#[Elimination].A#ICPlug.I#France"), Real(0.8), Text(u"plug")});
                     }});
  // OpenDataUnitAndItems makes the whole series of calls, because GetNumItems and GetItem exist on
  // the object that OpenDataUnit returns and not on QX. One row thereby covers a failure in the
  // opening, in the count or in an item.
  rows.push_back(Row{kQX, u"OpenDataUnit", "QX.OpenDataUnit and its items",
                     "the items read before a failing read keep what they handed out",
                     [](World& w) { w.Unit(QXV_RF_CONSOLIDATE, kGermany, kValueEUR); }, OpenDataUnitAndItems});

  // ---- translation -----------------------------------------------------------------------------------------
  constexpr const char* kTranslationByCell = "a translation keeps the cells it wrote before a failure";
  // Source and destination are the same account; the translation is between the currencies of
  // Germany's data, and the preparation opens the USD side. AvgRate is given as an account, so the
  // rate has to be read before a cell can be written.
  rows.push_back(Qx(u"Trans", "QX.Trans into the data buffer",
                    {Text(u"A#Sales"), Text(u"A#Sales"), Text(u"A#AvgRate"), Text(u"")}, GermanyTranslate,
                    kTranslationByCell));
  rows.push_back(Qx(u"TransPeriodic", "QX.TransPeriodic",
                    {Text(u"A#Sales"), Text(u"A#Sales"), Text(u"A#AvgRate"), Text(u"")}, GermanyTranslate,
                    kTranslationByCell));
  // Takes the two rates as numbers and no account text, so unlike Trans it neither looks up a rate
  // account nor restricts itself to one account.
  rows.push_back(Qx(u"DefaultTranslate", "QX.DefaultTranslate", {Real(1.5), Real(2.0), Bool(false), Bool(false)},
                    GermanyTranslate, kTranslationByCell));
  rows.push_back(Qx(u"GetRate", "QX.GetRate", {Text(u"A#AvgRate.V#EUR")}, GermanyTranslate));
  // The target is given by a value member, USD, placed before the rate account.
  rows.push_back(Qx(u"CalculateRate", "QX.CalculateRate",
                    {Long(kActual), Long(k2025), Long(kJan), Long(kGermany), Long(kValueUSD), Long(kAvgRate)},
                    GermanyTranslate));
  // Here the rate account comes before the two currencies, EUR and then USD. The arguments of this
  // call and of CalculateRate are all Long, so a mixed-up order would still compile and would name
  // other members.
  rows.push_back(Qx(u"CalculateExchangeRate", "QX.CalculateExchangeRate",
                    {Long(kActual), Long(k2025), Long(kJan), Long(kGermany), Long(kAvgRate), Long(kEUR), Long(kUSD)},
                    GermanyTranslate));

  // ---- allocation ------------------------------------------------------------------------------------------
  rows.push_back(Qx(u"Alloc", "QX.Alloc",
                    {Text(u"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None"), Text(u"E#Group.A#RentAlloc"),
                     Text(u"[Base]"), Text(u"A#Headcount / QX.Entity.Sum(\"A#Headcount\")"), Text(u"A#RentOffset")},
                    CorporateAllocate, "an allocation keeps the entities written before a failure"));
  // The destination and the expression come as separate texts. The preparation is written in place
  // because this is the one row that needs West under Allocate. What survives a failure is counted
  // in whole statements, not in single cells.
  rows.push_back(Qx(
      u"DistributeBase", "QX.DistributeBase",
      {Text(u""), Text(u"A#Forecast.C1#Widgets.I#[ICP None].C2#None.C3#None.C4#None"), Text(u"A#Sales.C1#Widgets * 2")},
      [](World& w) { w.Unit(QXV_RF_ALLOCATE, kWest, kValueEUR); },
      "the statements run before a failing one keep their writes"));

  // ---- declared cells --------------------------------------------------------------------------------------
  constexpr const char* kOwnListOnly = "a declaring call empties only its own list on a failure";
  // Each of the four declaring calls runs under the rules function it belongs to, hence the
  // preparation made by UnderRulesFunction. DeclaredLists reads all four lists and not just the
  // one declared into, which is how an emptied neighbour list would show.
  rows.push_back(Qx(u"NoInput", "QX.NoInput", {Text(u"A#Sales.C1#Widgets")}, UnderRulesFunction(QXV_RF_NOINPUT),
                    kOwnListOnly, DeclaredLists));
  rows.push_back(
      Qx(u"Input", "QX.Input", {Text(u"A#Cash")}, UnderRulesFunction(QXV_RF_INPUT), kOwnListOnly, DeclaredLists));
  // Takes a statement where the three other declaring calls take a cell, so the list holds the
  // formula's parts besides the account.
  rows.push_back(Qx(u"Dynamic", "QX.Dynamic", {Text(u"A#GrossMarginPct = 1")}, UnderRulesFunction(QXV_RF_DYNAMIC),
                    kOwnListOnly, DeclaredLists));
  rows.push_back(Qx(u"SupportsTran", "QX.SupportsTran", {Text(u"A#Cash")}, UnderRulesFunction(QXV_RF_TRANSACTIONS),
                    kOwnListOnly, DeclaredLists));

  // ---- status ----------------------------------------------------------------------------------------------
  rows.push_back(Qx(u"CalcStatus", "QX.CalcStatus", {Text(u"P#Feb")}));
  rows.push_back(Qx(u"ReviewStatus", "QX.ReviewStatus", {Text(u"A#Sales")}));
  // The cell is the same as in the two submission rows below; the phase is passed as a number
  // instead of being looked up from the cell.
  rows.push_back(
      Qx(u"ReviewStatusUsingPhaseID", "QX.ReviewStatusUsingPhaseID", {Text(u"A#Sales.C1#Widgets"), Long(1)}));
  rows.push_back(Qx(u"GetSubmissionPhase", "QX.GetSubmissionPhase", {Text(u"A#Sales.C1#Widgets")}));
  rows.push_back(Qx(u"GetSubmissionGroup", "QX.GetSubmissionGroup", {Text(u"A#Sales.C1#Widgets")}));
  rows.push_back(Qx(u"ImpactStatus", "QX.ImpactStatus", {Text(u"P#Mar")}));
  rows.push_back(Qx(u"GetUser", "QX.GetUser", {}));
  rows.push_back(Qx(u"GetTask", "QX.GetTask", {}));
  // 1e-12 is small but not zero as a double, so an exact comparison with 0 would answer no. The
  // argument lies where a tolerance matters.
  rows.push_back(Qx(u"IsZero", "QX.IsZero", {Real(1e-12)}));
  // Neighbouring doubles just above 1.0 are about 2.2e-16 apart, so 1.0 + 1e-14 lies some 45 steps
  // above 1.0. The two arguments really differ and do not collapse into the same number.
  rows.push_back(Qx(u"IsAlmostEqual", "QX.IsAlmostEqual", {Real(1.0), Real(1.0 + 1e-14)}));

  // ---- logging ---------------------------------------------------------------------------------------------
  rows.push_back(Qx(u"LogDebugInfo", "QX.LogDebugInfo", {}, EastCalculate, nullptr, LoggingFlags));
  // The call switches a setting and hands nothing back to compare, so the read-back takes both
  // logging flags; a call that changed the wrong one would show.
  rows.push_back(Qx(u"LogDebugInfoForExp", "QX.LogDebugInfoForExp", {}, EastCalculate, nullptr, LoggingFlags));
  rows.push_back(Qx(u"LogError", "QX.LogError", {Text(u"an error of the script")}));
  rows.push_back(Qx(u"LogWarning", "QX.LogWarning", {Text(u"a warning of the script")}));
  rows.push_back(Qx(u"LogInfo", "QX.LogInfo", {Text(u"a note of the script")}));

  // ---- the member-list script's side -----------------------------------------------------------------------
  for (auto [entry, name] :
       std::vector<std::pair<const char16_t*, const char*>>{{u"Dimension", "QX.Dimension"},
                                                            {u"DimensionID", "QX.DimensionID"},
                                                            {u"MemberListID", "QX.MemberListID"},
                                                            {u"MemberListScenario", "QX.MemberListScenario"},
                                                            {u"MemberListScenarioID", "QX.MemberListScenarioID"},
                                                            {u"MemberListYear", "QX.MemberListYear"},
                                                            {u"MemberListYearID", "QX.MemberListYearID"},
                                                            {u"MemberListPeriod", "QX.MemberListPeriod"},
                                                            {u"MemberListPeriodID", "QX.MemberListPeriodID"},
                                                            {u"MemberListEntity", "QX.MemberListEntity"},
                                                            {u"MemberListEntityID", "QX.MemberListEntityID"}})
    rows.push_back(Qx(entry, name, {}, MemberListOfEntities));
  // The names go in as one script array. They are read back through the host's interface, since
  // the script's call itself does not return them.
  rows.push_back(Qx(u"SetMemberLists", "QX.SetMemberLists",
                    {ScriptArray({Text(u""), Text(u"Regions"), Text(u"Europe")})}, MemberListOfEntities, nullptr,
                    MemberListState));
  // The member is given by its label, which has to be looked up first; the row below passes the ID
  // and skips that step.
  rows.push_back(
      Qx(u"AddMemberToList", "QX.AddMemberToList", {Text(u"Sales")}, MemberListOfAccounts, nullptr, MemberListState));
  rows.push_back(Qx(u"AddMemberToListUsingIDs", "QX.AddMemberToListUsingIDs", {Long(kSales)}, MemberListOfAccounts,
                    nullptr, MemberListState));
  // If COGS fails after Sales was added, the read-back shows the line for member 0 and none for
  // member 1, which is the beginning of the full result and so fits the partial text.
  rows.push_back(Qx(u"AddMembersToListUsingIDs", "QX.AddMembersToListUsingIDs",
                    {ScriptArray({Long(kSales), Long(kCOGS)})}, MemberListOfAccounts, kListItemByItem,
                    MemberListState));
  // The second text names Germany through a parent, Group, while the first argument gives West.
  // The call thus has both a separate parent argument and a qualified entity label to deal with.
  rows.push_back(Qx(u"AddEntityToList", "QX.AddEntityToList", {Text(u"West"), Text(u"Group.Germany")},
                    MemberListOfEntities, nullptr, MemberListState));
  rows.push_back(Qx(u"AddEntityToListUsingIDs", "QX.AddEntityToListUsingIDs", {Long(kGroup), Long(kEast)},
                    MemberListOfEntities, nullptr, MemberListState));
  // The two arrays belong together by position, East with Group and West with Group, so they need
  // the same length. The entities come first here, whereas the row above passes Group before East.
  rows.push_back(Qx(u"AddEntitiesToListUsingIDs", "QX.AddEntitiesToListUsingIDs",
                    {ScriptArray({Long(kEast), Long(kWest)}), ScriptArray({Long(kGroup), Long(kGroup)})},
                    MemberListOfEntities, kListItemByItem, MemberListState));
  return rows;
}

}  // namespace qx_sweep
