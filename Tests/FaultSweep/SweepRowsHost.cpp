// SweepRowsHost.cpp - the sweep's rows of the host's interfaces of the rules
// object (IQxvDSRulesOMInit, IQxvDSRulesOMValidate) and of the member-list
// script as the host runs it.
#include <fstream>
#include <iterator>

#include "FaultSweep.h"
#include "MemMemberListScript.h"
#include "SweepWorlds.h"

namespace qx_sweep {

using namespace qx_sample;

namespace {

// Builds the rows that sweep the host's side of the rules object. A row ties one interface entry
// to its arguments, a step that prepares the world, and in many cases a read-back that writes the
// state left behind into w.products as text. Arguments that need a live object are lambdas over
// the world, so the table itself is built without one. The helpers before HostRows bring a world
// to a given state or turn state into text, and HostRows joins them into rows in a fixed order.
constexpr const char* kInit = "IQxvDSRulesOMInit";
constexpr const char* kValidate = "IQxvDSRulesOMValidate";

// A row stores these two functions rather than an interface pointer, because the world they take
// the pointer from is not there yet when the table is built.
IDispatch* InitOf(World& w) { return w.Init(); }
IDispatch* ValidateOf(World& w) { return w.Validate(); }

// Shortens Call for the rows of kInit. The defaults are positional: a row with a read-back but no
// partial text has to pass nullptr in between, and a row that wants no preparation has to pass an
// empty lambda, or it gets EastCalculate.
Row Host(const char16_t* entry, const char* name, std::vector<Arg> args,
         std::function<void(World&)> prepare = EastCalculate, const char* partial = nullptr,
         std::function<void(World&)> readBack = nullptr) {
  return Call(kInit, entry, name, std::move(prepare), InitOf, std::move(args), partial, std::move(readBack));
}

// Makes n copies of one out argument. Nothing here compares n with the entry's signature, so the
// number at the call has to match it, such as 12 for GetCalculatedCells.
std::vector<Arg> Outs(size_t n) { return std::vector<Arg>(n, Out()); }

// The declared cells of each list, one call each: the lists the host reads back.
void EveryListDeclared(World& w) {
  EastCalculate(w);
  // Sets the rules function before it calls the method, so that each list is filled under the
  // function it is paired with below. The method comes as a member pointer, since the four share
  // one signature.
  const auto declare = [&](LONG rulesFunction, HRESULT (CQxvDSRulesOM::*method)(BSTR), const char16_t* pov) {
    ASSERT_HR(S_OK, w.R().SetRulesFunction(rulesFunction));
    TestBstr b(pov);
    ASSERT_HR(S_OK, (w.R().*method)(b.Get()));
  };
  declare(QXV_RF_NOINPUT, &CQxvDSRulesOM::NoInput, u"A#Sales.C1#Widgets");
  declare(QXV_RF_INPUT, &CQxvDSRulesOM::Input, u"A#Cash");
  // Dynamic gets a whole formula with a right-hand side, where the other three declarations get
  // only a point of view.
  declare(QXV_RF_DYNAMIC, &CQxvDSRulesOM::Dynamic, u"A#GrossMarginPct = 1");
  declare(QXV_RF_TRANSACTIONS, &CQxvDSRulesOM::SupportsTran, u"A#Cash");
  // Puts the rules object back to Calculate; without this the swept entry would run under
  // QXV_RF_TRANSACTIONS, the last function declared.
  ASSERT_HR(S_OK, w.R().SetRulesFunction(QXV_RF_CALCULATE));
}

// A member list of the script's rules object with members in it.
void MemberListWithMembers(World& w) {
  MemberListOfEntities(w);
  TestBstr parent(u"Group"), entity(u"East");
  ASSERT_HR(S_OK, w.R().AddEntityToList(parent.Get(), entity.Get()));
  // The names as a script's array variable holds them.
  VARIANT names = ScriptArray({Text(u""), Text(u"Regions")})(w);
  // Regions is the second element of the array, behind an empty text.
  EXPECT_HR(S_OK, w.R().SetMemberLists(names));
  // ScriptArray is used by hand here, outside a row's argument list, so the clean-ups queued by
  // now are run by hand too, and only after SetMemberLists has read names. Emptying the queue
  // keeps them from running a second time after the swept call.
  for (const auto& cleanup : w.afterCall) cleanup();
  w.afterCall.clear();
}

// The rule file the check reads: sound lines, mistakes and calls the finder refuses.
const char kRuleFile[] =
    "Sub Calculate()\r\n"
    "  QX.Exp \"A#Forecast = A#Sales * 2\"\r\n"
    "  QX.Exp \"A#Nothing = A#Sales\"\r\n"
    "  QX.Alloc \"A#Rent\", \"A#Rent\", \"[Base]\", \"A#NoSuch15\", \"\"\r\n"
    "  x = QX.GetCell(\"A#Sales.C1#Widgets\")\r\n"
    "  QX.Clear \"A#Forecast\"\r\n"
    "  y = QX.Account.IsBase(\"Sales\", \"NoSuchAccount\")\r\n"
    "  z = QX.Entity.List(\"\", \"[Base]\") + QX.Account.List(\"\", \"NoSuchList\")\r\n"
    "  QX.Exp(\"A#Forecast = 1\", \"A#Sales\")\r\n"
    "End Sub\r\n";

// The members of two lists the member-list service answers, each made by the
// script as the service is asked for it; products once all are read.
HRESULT ServedLists(World& w) {
  CMemMemberListHost& host = w.server->MemberListHost();
  // Collects the lines apart from w.products, so that a failure at the second list does not leave
  // the first one behind as a product.
  std::vector<std::string> served;
  // Each pair is a dimension id and the name of a list in that dimension; the same id goes to both
  // service calls below.
  for (const auto& [dim, name] : std::vector<std::pair<LONG, const char16_t*>>{{4, u"Regions"}, {6, u"PLAccounts"}}) {
    TestBstr b(name);
    // Starts below zero, so that a lookup which succeeds without setting an id can be told from
    // one that found a list.
    LONG id = -1;
    VARIANT members, parents;
    // Both variants are initialised before any call, because VariantClear runs on them even when
    // the lookup fails and EnumMembersInList is skipped.
    VariantInit(&members);
    VariantInit(&parents);
    HRESULT hr = Live([&] { return host.GetMemberListIDFromName(dim, b.Get(), &id); });
    // Turns a success without a usable id into a failure. For example, S_OK with id still -1
    // becomes E_FAIL: the enumeration is skipped, the variants are cleared and the function
    // returns E_FAIL.
    if (SUCCEEDED(hr) && id < 0) hr = E_FAIL;
    if (SUCCEEDED(hr))
      hr = Live([&] { return host.EnumMembersInList(dim, id, kActual, k2025, kJan, kEast, &members, &parents); });
    // The line is built after a failure as well, but is then dropped together with served by the
    // return below.
    served.push_back(U8(name) + " " + std::to_string(id) + ": " + Show(members) + " / " + Show(parents));
    // Cleared ahead of the failure check, so that the early return releases them too.
    VariantClear(&members);
    VariantClear(&parents);
    if (FAILED(hr)) {
      // The service's own message is kept for the failed row. An empty one is replaced by a fixed
      // text, so that hostMessage is not blank after a failure.
      const std::string error = host.LastScriptError();
      w.hostMessage = error.empty() ? "(no message)" : error;
      return hr;
    }
  }
  w.products.insert(w.products.end(), served.begin(), served.end());
  return S_OK;
}

// Writes one product for each record, with a bar before each column, so that an empty column still
// keeps its place. A first record with the columns {1, 2} and {} and allEmpty false gives s = " |
// 1 2 |" and the product "rules information 0:  | 1 2 |".
void RulesInfoRecords(World& w) {
  const std::vector<QxMemRulesInfoRecord> records = QxMemRulesInfoRecords();
  for (size_t i = 0; i < records.size(); ++i) {
    std::string s = records[i].allEmpty ? "all empty" : "";
    for (const std::vector<LONG>& column : records[i].columns) {
      s += " |";
      for (LONG id : column) s += " " + std::to_string(id);
    }
    w.products.push_back("rules information " + std::to_string(i) + ": " + s);
  }
}

}  // namespace

// Returns the rows by value, grouped by the host's use of the object: set-up, post-processing,
// declared cells, rule-file check, member lists and validation. Rows share no state with one
// another here; what a row needs, its own preparation builds.
std::vector<Row> HostRows() {
  std::vector<Row> rows;
  // ---- the host's set-up ---------------------------------------------------------------------------------
  rows.push_back(
      Host(u"Initialize", "Initialize again",
           {Text(u"SAMPLEAPP"), Unknown([](World& w) { return w.server->MemberList(); }),
            Unknown([](World& w) { return w.server->Metadata(); }), Unknown([](World& w) { return w.server->Data(); }),
            Unknown([](World& w) { return w.server->CalcStatus(); }),
            Unknown([](World& w) { return w.server->SystemInfo(); }), Unknown([](World& w) { return w.server->SQL(); }),
            Unknown([](World& w) { return w.server->OrgByPeriod(); }),
            Unknown([](World& w) { return w.server->Security(); })}));
  rows.push_back(Host(u"SetRulesFunction", "SetRulesFunction", {Long(QXV_RF_TRANSLATE)}));
  rows.push_back(Host(u"GetRulesFunction", "GetRulesFunction", {Out()}));
  rows.push_back(Host(u"InitMembers", "InitMembers",
                      {Text(u"admin"), Long(kActual), Long(k2025), Long(kFeb), Long(kGermany), Long(-1),
                       Long(kValueEUR), Real(45000.5), Unknown([](World& w) { return w.unit.currencyCube.Get(); }),
                       Unknown(nullptr), Unknown([](World& w) { return w.unit.dataBuffer.Get(); }),
                       Unknown([](World& w) { return w.unit.tempCubeCache.Get(); }),
                       Unknown([](World& w) { return w.server->ErrorHandler(); })},
                      [](World& w) {
                        // Replaces w.unit before the argument lambdas read its currency cube, data
                        // buffer and temporary cache, so that these three belong to the Germany
                        // unit whose ids are passed beside them.
                        w.unit = w.server->MakeDataUnit(kActual, k2025, kGermany, -1, kValueEUR);
                        // This row does not use EastCalculate, so it sets the rules function
                        // itself.
                        ASSERT_HR(S_OK, w.R().SetRulesFunction(QXV_RF_CALCULATE));
                      }));
  rows.push_back(Host(
      u"InitStatutoryMembers", "InitStatutoryMembers",
      {Unknown([](World& w) { return w.server->PElims(); }), Unknown(nullptr),
       Unknown([](World& w) -> IUnknown* { return static_cast<IQxvStatutoryDescendantInfo*>(w.info.Get()); })},
      [](World& w) {
        // West is named here as the parent of France and again below as the entity whose
        // descendants are collected; the two have to agree.
        w.Unit(QXV_RF_CONSOLIDATE, kFrance, 3, kWest, false, true);
        // Kept in the world rather than in a local variable, because the third argument's lambda
        // fetches it after this preparation has returned.
        w.info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
        QxMemServer& s = *w.server;
        // Initialize comes first: it hands over the metadata, data and organisation objects, and
        // the next call builds the descendants on the same object.
        ASSERT_HR(S_OK, w.info->Initialize(s.Metadata(), s.Data(), s.OrgByPeriod(), s.ErrorHandler(), 0.0));
        ASSERT_HR(S_OK, w.info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
      },
      nullptr,
      [](World& w) {
        // The entry has no out argument, so the read-back looks at the two member pointers
        // directly. With both set the product is "statutory members: eliminations information"; a
        // pointer that was not stored drops its word.
        w.products.push_back(std::string("statutory members: ") + (w.R().m_pPElims ? "eliminations " : "") +
                             (w.R().m_pStatutoryDescendantInfo ? "information" : ""));
      }));
  rows.push_back(
      Host(u"InitConsolSourceMembers", "InitConsolSourceMembers",
           {Long(kActual), Long(k2025), Long(kJan), Long(kMemViewYTD), Long(kGermany), Long(-1), Long(kValueEUR),
            Long(kSales), Long(kQxvICPNone), Long(kWidgets), Long(0), Long(0), Long(0), Real(99.0)},
           UnderRulesFunction(QXV_RF_CONSOLIDATE), nullptr, [](World& w) {
             // Joins the stored ids with a comma after each, followed by the amount: ids 7 and 9
             // would read "source: 7,9," and then the value in Hex.
             std::string source;
             for (LONG id : w.R().m_lConsolSource) source += std::to_string(id) + ",";
             w.products.push_back("source: " + source + Hex(w.R().m_dConsolSourceData));
           }));
  // A lambda called on the spot builds the list, since a brace list cannot hold a loop. It gives
  // 15 arguments: the text, the flag and 13 outs.
  rows.push_back(Host(u"GetIDsFromPOVString2", "GetIDsFromPOVString2", [] {
    std::vector<Arg> args = {Text(u"A#Sales.C1#Widgets"), Long(VARIANT_TRUE)};
    for (int i = 0; i < 13; ++i) args.push_back(Out());
    return args;
  }()));

  // ---- post-processing -------------------------------------------------------------------------------------
  // The summary leaves out a label it cannot read, with the label's own report.
  constexpr const char* kSummary = "the summary leaves out a label it cannot read";
  // Two notes go with this row: the partial text covers the pending detail rows, and Swallowed
  // carries the one about the summary, which the other two post-processing rows share.
  rows.push_back(Swallowed(Host(
                               u"SubCalculatePostProcessing", "SubCalculatePostProcessing with detail rows pending", {},
                               [](World& w) {
                                 FranceNode(w, kSales, kQxvICPNone, kWidgets, 800);
                                 TestBstr pov(u"A#Sales"), nature(u"proportion");
                                 ASSERT_HR(S_OK, w.R().Con(pov.Get(), 0.8, nature.Get()));
                                 // The switch to Calculate comes after Con, not before it. Con
                                 // runs under the function FranceNode leaves, and its detail rows
                                 // are then still pending when the Calculate post-processing is
                                 // called.
                                 ASSERT_HR(S_OK, w.R().SetRulesFunction(QXV_RF_CALCULATE));
                                 ASSERT_HR(S_OK, w.R().LogDebugInfo());
                               },
                               "a failed hand-over drops the pending detail rows"),
                           kSummary));
  rows.push_back(Swallowed(Host(u"SubTranslatePostProcessing", "SubTranslatePostProcessing", {},
                                [](World& w) {
                                  GermanyTranslate(w);
                                  ASSERT_HR(S_OK, w.R().LogDebugInfo());
                                }),
                           kSummary));
  // Prepares the same France node as the Calculate row but makes no Con call, so it has no detail
  // rows of Con to lose and passes no partial text.
  rows.push_back(Swallowed(Host(u"SubConsolidatePostProcessing", "SubConsolidatePostProcessing", {},
                                [](World& w) {
                                  FranceNode(w, kSales, kQxvICPNone, kWidgets, 800);
                                  ASSERT_HR(S_OK, w.R().LogDebugInfo());
                                }),
                           kSummary));

  // ---- the declared cells ------------------------------------------------------------------------------------
  rows.push_back(Host(u"GetCalculatedCells", "GetCalculatedCells", Outs(12), EveryListDeclared));
  // The four getters all start from EveryListDeclared, which fills every list and not just the one
  // asked for. An entry that answered from another list would therefore return other cells instead
  // of nothing.
  rows.push_back(Host(u"GetInputCells", "GetInputCells", Outs(12), EveryListDeclared));
  rows.push_back(Host(u"GetDynamicCells", "GetDynamicCells", Outs(3), EveryListDeclared));
  rows.push_back(Host(u"GetICTransDetailCells", "GetICTransDetailCells", Outs(8), EveryListDeclared));
  // The four clearing entries take no arguments, so their effect is visible only through the
  // DeclaredLists read-back. With all four lists filled beforehand, it also shows what a call does
  // to the lists it does not name.
  for (auto [entry, name] : std::vector<std::pair<const char16_t*, const char*>>{
           {u"ClearVariablesForEnumCalculatedCells", "ClearVariablesForEnumCalculatedCells"},
           {u"ClearVariablesForEnumInputCells", "ClearVariablesForEnumInputCells"},
           {u"ClearVariablesForEnumDynamicCells", "ClearVariablesForEnumDynamicCells"},
           {u"ClearVariablesForEnumICTransDetailCells", "ClearVariablesForEnumICTransDetailCells"}})
    rows.push_back(Host(entry, name, {}, EveryListDeclared, nullptr, DeclaredLists));

  // ---- the rule-file check -------------------------------------------------------------------------------
  // A lack of memory or of an array fails the check with its code; it never
  // becomes a finding on a sound line.
  rows.push_back(Host(u"ValidateVBScript", "the rule-file check", [] {
    // Two inputs and eight outs make ten arguments; the rule text goes in as bytes, not as a
    // string argument.
    std::vector<Arg> args = {Long(0x0409), Bytes(kRuleFile)};
    for (int i = 0; i < 8; ++i) args.push_back(Out());
    return args;
  }()));

  // ---- the member-list script ------------------------------------------------------------------------------
  rows.push_back(Host(
      u"SetDimensionID", "SetDimensionID", {Long(6)}, [](World&) {}, nullptr,
      [](World& w) { w.products.push_back("dimension: " + std::to_string(w.R().m_lMemberListDimID)); }));
  // The dimension is set in the preparation, so that the list id and the four members are given to
  // an object that already has one.
  rows.push_back(Swallowed(Host(
                               u"SetMemberListIDAndDynamicPOV", "SetMemberListIDAndDynamicPOV",
                               {Long(2), Long(kBudget), Long(k2024), Long(kFeb), Long(kWest)},
                               [](World& w) { ASSERT_HR(S_OK, w.R().SetDimensionID(4)); }, nullptr,
                               [](World& w) {
                                 CQxvDSRulesOM& q = w.R();
                                 w.products.push_back("list: " + std::to_string(q.m_lMemberListID));
                                 // Pairs each stored id with its stored label, so that the
                                 // read-back shows both halves of a member. The labels are
                                 // pointers into the rules object and are read before anything
                                 // else touches it.
                                 const std::pair<LONG, const CWideString*> members[] = {
                                     {q.m_lMemberListScenario, &q.m_strMemberListScenario},
                                     {q.m_lMemberListYear, &q.m_strMemberListYear},
                                     {q.m_lMemberListPeriod, &q.m_strMemberListPeriod},
                                     {q.m_lMemberListEntity, &q.m_strMemberListEntity}};
                                 for (size_t i = 0; i < 4; ++i)
                                   w.products.push_back("list member " + std::to_string(i) + ": " +
                                                        std::to_string(members[i].first) + " " +
                                                        U8(members[i].second->c_str()));
                               }),
                           "a label that cannot be looked up stores no member, without an error"));
  rows.push_back(Host(u"GetMemberLists", "GetMemberLists", {Out()}, MemberListWithMembers));
  rows.push_back(Host(u"GetMembersInList", "GetMembersInList", {Out(), Out()}, MemberListWithMembers));
  // The MemberListState read-back shows what is left in the list after the call; the filled list
  // gives the entry something to empty.
  rows.push_back(Host(u"ClearMemberListVariables", "ClearMemberListVariables", {}, MemberListWithMembers,
                      "the list is emptied before its vectors are made again", MemberListState));
  // Built as a plain Row with its own call, because it exercises a whole script load and two
  // served lists instead of one entry. The prepare step is empty, as the call makes its own rules
  // object.
  rows.push_back(Row{kInit, u"GetMembersInList", "the member-list script", nullptr, [](World&) {},
                     [](World& w) {
                       // Opened in binary mode, so that the line ends of the script reach the
                       // loader as they are in the file.
                       std::ifstream in(QxMemSampleMemberListScript(), std::ios::binary);
                       const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                       const std::string name = "sample-memberlists.vbs";
                       std::string error;
                       // A rules object separate from w.rules. This local reference lasts until
                       // the lambda returns, so the object is still there while ServedLists makes
                       // the service run the script.
                       auto lists = QxvMakeObject<CQxvDSRulesOM>();
                       // The host double drives the entries of IQxvDSRulesOMInit through the vtable.
                       w.invoked.push_back("IQxvDSRulesOMInit.GetMembersInList");
                       const HRESULT hr = Live([&] {
                         return w.server->LoadMemberListScriptText(static_cast<IQxvDSRulesOMInit*>(lists.Get()), text,
                                                                   name, &error);
                       });
                       // A script that does not load ends the row here, with the loader's message
                       // or the fixed text, and the lists are not asked for.
                       if (FAILED(hr)) {
                         w.hostMessage = error.empty() ? "(no message)" : error;
                         return hr;
                       }
                       return ServedLists(w);
                     }});

  // ---- a rules validation ----------------------------------------------------------------------------------
  const auto validating = [](World& w) {
    // The order matters: old records are cleared before the validation begins, so that the
    // read-back of EndRulesValidation shows records of this validation only. SupportsTran is then
    // called inside it, which gives the validation a declaration to work on.
    EastCalculate(w);
    QxMemClearRulesInfoRecords();
    ASSERT_HR(S_OK, w.rules->BeginRulesValidation());
    TestBstr pov(u"A#ICReceivables");
    ASSERT_HR(S_OK, w.R().SupportsTran(pov.Get()));
  };
  // Prepared with EastCalculate alone, because validating would already have begun the validation
  // this row is meant to begin.
  rows.push_back(Call(kValidate, u"BeginRulesValidation", "BeginRulesValidation", EastCalculate, ValidateOf, {}));
  rows.push_back(Call(kValidate, u"EndRulesValidation", "EndRulesValidation", validating, ValidateOf, {Out()}, nullptr,
                      RulesInfoRecords));
  rows.push_back(Call(kValidate, u"CancelRulesValidation", "CancelRulesValidation", validating, ValidateOf, {}));
  rows.push_back(Call(kValidate, u"IsValidating", "IsValidating", validating, ValidateOf, {}));
  return rows;
}

}  // namespace qx_sweep
