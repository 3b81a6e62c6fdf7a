// StatusTests.cpp - calculation, review and impact status: the two text
// routines, the impact flags, and the seven script methods over the sample
// application's process management (samples/sample-status.txt).
#include <string>

#include "RulesOMScriptTest.h"

using namespace qx_sample;

namespace {

// The tests inject this failure code and then expect exactly the same value back, so a method that
// replaced a component's failure with a code of its own would not pass.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);

// Runs a text routine and hands back its text as UTF-8, with "(null)" for a null BSTR, while the
// HRESULT goes out through hr. The caller owns the returned BSTR, so it is freed here;
// SysFreeString accepts null, which covers the failing calls.
std::string TextOf(HRESULT (*routine)(LONG, BSTR*), LONG arg, HRESULT* hr) {
  // A routine that returned without setting the out parameter would leave this invalid address
  // behind, and reading the text from it would go wrong visibly instead of passing as null.
  BSTR text = reinterpret_cast<BSTR>(0x1);  // must be overwritten
  *hr = routine(arg, &text);
  std::string s = text ? U8Bstr(text) : "(null)";
  SysFreeString(text);
  return s;
}

// Adapts the SHORT parameter to the signature TextOf takes. The cast keeps its value only within
// the range of a SHORT, so test levels must stay at or below 0x7FFF.
HRESULT ReviewText(LONG level, BSTR* text) { return QxReviewStatusText(static_cast<SHORT>(level), text); }

// The rows pin an order of precedence. 0x100 beats everything, then 0x4000000 gives LOCKED, and
// without 0x40000 the answer is NODATA. With data, 0x2000000 turns 0x1000000, 0x800000 and
// 0x400000 into CN, TR and CH, in that order; without it they read OK. Thus 0x40000 | 0x800000 |
// 0x400000 | 0x200000 | 0x2000000 is TR, and the SC of 0x200000 shows only next to OK. 0x100000
// appends ND, but only when 0x40000 is set: 0x4100000 stays plain LOCKED.
TEST(StatusText, CalcStatusTextFollowsTheFirstRuleThatApplies) {
  struct Row {
    LONG word;
    const char* text;
  } rows[] = {
      {0x100 | 0x40000, "NOACCESS"},
      {0x100, "NOACCESS"},
      {static_cast<LONG>(0xFFFFFFFF), "NOACCESS"},
      {0, "NODATA"},
      {0x4000000, "LOCKED"},
      {0x100000, "NODATA"},  // nothing appended without data
      {0x4100000, "LOCKED"},
      {0x40000, "OK"},
      {0x40000 | 0x100000, "OK ND"},
      {0x40000 | 0x1000000, "OK"},
      {0x40000 | 0x1000000 | 0x2000000, "CN"},
      {0x40000 | 0x800000, "OK"},
      {0x40000 | 0x800000 | 0x2000000 | 0x100000, "TR ND"},
      {0x40000 | 0x400000, "OK"},
      {0x40000 | 0x400000 | 0x2000000, "CH"},
      {0x40000 | 0x200000, "OK SC"},
      {0x40000 | 0x200000 | 0x2000000, "OK SC"},
      {0x40000 | 0x2000000, "OK"},
      {0x40000 | 0x4000000 | 0x100000, "LOCKED ND"},
      {0x40000 | 0x4000000 | 0x1000000 | 0x2000000, "LOCKED"},
      {0x40000 | 0x1000000 | 0x800000 | 0x400000 | 0x2000000, "CN"},
      {0x40000 | 0x800000 | 0x400000 | 0x200000 | 0x2000000, "TR"},
      {0x40000 | 0x400000 | 0x200000 | 0x2000000 | 0x100000, "CH ND"},
  };
  for (const Row& r : rows) {
    // Starts as a failure, so the S_OK expected below must have come from the routine.
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TextOf(&QxCalcStatusText, r.word, &hr), r.text) << std::hex << r.word;
    EXPECT_HR(S_OK, hr);
  }
}

// The text is chosen by the level, 0 to 15; outside that range the routine fails and leaves a null
// text. Level 0 reads "Not Supported" here, whereas the ReviewStatus method reads a stored level 0
// as "Not Started", so the two tables in this file differ in their first entry on purpose.
TEST(StatusText, ReviewStatusTextOfEveryLevel) {
  const char* const texts[16] = {"Not Supported",  "Not Started",    "First Pass",     "Review Level 1",
                                 "Review Level 2", "Review Level 3", "Review Level 4", "Review Level 5",
                                 "Review Level 6", "Review Level 7", "Review Level 8", "Review Level 9",
                                 "Review Level 10", "Submitted",     "Approved",       "Published"};
  for (LONG level = 0; level < 16; ++level) {
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TextOf(&ReviewText, level, &hr), texts[level]) << level;
    EXPECT_HR(S_OK, hr);
  }
  // The nearest level on either side of the range, and the largest SHORT.
  for (LONG level : {-1, 16, 0x7FFF}) {
    HRESULT hr = S_OK;
    EXPECT_EQ(TextOf(&ReviewText, level, &hr), "(null)") << level;
    EXPECT_HR(E_INVALIDARG, hr);
  }
}

// From 16 on the expected flags repeat in threes: 16 and 19 give 0x2000, 17 and 20 give 0x1000, 18
// gives none. 47 is 17 plus ten such steps, so it gives 0x1000 again. Below 16 each member has its
// own entry, and 9 to 15 and the negative values have no flag.
TEST(StatusText, ImpactFlagOfEachValueMember) {
  struct Row {
    LONG value, flag;
  } rows[] = {{0, 0x1000},   {1, 0x8000},    {2, 0x20000}, {3, 0x8000}, {4, 0x10000}, {5, 0x8000},
              {6, 0x8000},   {7, 0x4000},    {8, 0x8000},  {9, 0},      {10, 0},      {11, 0},
              {12, 0},       {13, 0},        {14, 0},      {15, 0},     {16, 0x2000}, {17, 0x1000},
              {18, 0},       {19, 0x2000},   {20, 0x1000}, {47, 0x1000}, {-1, 0},     {-2, 0}};
  for (const Row& r : rows) EXPECT_EQ(QxImpactFlagOfValue(r.value), r.flag) << r.value;
}

// Turns each script call and its error report into one string or number, so that a table row can
// hold a success or a failure in the same column.
class StatusTest : public RulesOMScriptTest {
 protected:
  // A script call whose result is a text: the text, "(null)", or the failure's code name.
  std::string Text(const char16_t* method, const std::vector<QxScriptArg>& args) {
    QxTestVariant result;
    const HRESULT hr = Script(method, args, &result.v);
    // A failure becomes text too, which lets a row expect QxHrText of a code where another expects
    // a status.
    if (FAILED(hr)) return QxHrText(hr);
    // The type is tested before bstrVal is read, because the VARIANT's union holds a string
    // pointer only for VT_BSTR.
    if (result.v.vt != VT_BSTR) return "(VARIANT type " + std::to_string(result.v.vt) + ")";
    return result.v.bstrVal ? result.Text() : "(null)";
  }
  // Answers -99 when the call left no VT_I4 result. It cannot be -1, since GetSubmissionPhase
  // returns -1 as a real answer together with S_OK.
  LONG Number(const char16_t* method, const char16_t* pov, HRESULT* hr) {
    QxTestVariant result;
    *hr = Script(method, {pov}, &result.v);
    return result.v.vt == VT_I4 ? result.v.lVal : -99;
  }
  // The one report a failed call made: its code, flags, message and parameter.
  std::string Report() const {
    const auto r = Reports();
    // Any count but one yields a text that no expected report equals, so comparing with Report()
    // also checks that the failure was reported exactly once. Callers have to clear older reports
    // first.
    if (r.size() != 1) return std::to_string(r.size()) + " reports";
    return QxHrText(r[0].hr) + " " + std::to_string(r[0].flag1) + "," + std::to_string(r[0].flag2) + " [" +
           U8(r[0].message) + "] [" + U8(r[0].param) + "]";
  }
};

TEST_F(StatusTest, CellTypeIsTheLabelOfTheAccountsCode) {
  struct Row {
    const char16_t* pov;
    const char* text;
  } rows[] = {
      {u"A#Sales.C1#Widgets", "REVENUE"},
      {u"A#Cash", "ASSET"},
      {u"A#Cash.C2#Opening", "REVENUE"},  // Opening switches balance and flow
      {u"E#Germany.P#Dec.Y#2024.A#Headcount", "BALANCE"},
      {u"", "REVENUE"},  // no account: account 0
  };
  for (const Row& r : rows) EXPECT_EQ(Text(u"GetCellType", {r.pov}), r.text) << U8(r.pov);
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"") << "the error context ends with the call";
  // The code's label comes from the account tree, whose failure is the method's.
  ClearReports();
  // The injected failure must come back unchanged, with one report that carries the POV as its
  // message, both flags 0 and no parameter.
  QxMemFailOperation("IQxvDSTreeInfo::GetEnumValueLabel", kInjected);
  EXPECT_HR(kInjected, Script(u"GetCellType", {u"A#Sales"}));
  EXPECT_EQ(Report(), QxHrText(kInjected) + " 0,0 [A#Sales] []");
}

TEST_F(StatusTest, CalcStatusIsTheTextOfTheDataUnitsWord) {
  struct Row {
    const char16_t* pov;
    const char* text;
  } rows[] = {
      {u"", "OK"},
      {u"A#Sales.C1#Widgets", "OK"},  // the cell's own members play no part
      {u"P#Mar", "CH"},
      {u"E#Germany.V#<Entity Currency>.P#Feb", "TR"},
      {u"E#Corporate.V#<Entity Currency>", "LOCKED"},
      {u"E#France.V#<Entity Currency>", "OK ND"},
      {u"E#Group.V#<Entity Currency>.P#Feb", "CN"},
      {u"S#Budget", "NODATA"},
      {u"P#Apr", "NODATA"},
  };
  // Members left out of a POV come from the current unit, so the empty POV and
  // "A#Sales.C1#Widgets" ask for the same unit and both answer OK.
  for (const Row& r : rows) EXPECT_EQ(Text(u"CalcStatus", {r.pov}), r.text) << U8(r.pov);
  EXPECT_TRUE(Reports().empty());

  // The unit's word is asked with fixed detail members, whatever the POV names.
  EXPECT_EQ(Text(u"CalcStatus", {u"A#ICPayables.I#Germany.C1#Widgets.C2#None.C3#None.C4#None"}), "OK");
  // The POV above names an account, a partner and a Custom1 member of its own; the call recorded
  // by the store must show none of them. Passing the cell's members on would make the status
  // depend on the cell instead of its data unit.
  EXPECT_EQ(App().Status().LastCalcStatusCall(), (CMemCalcStatusDetail{0, kQxvICPNone, 0, 0, 0, 0, 0, 0, -1, 0, -1}));

  // An unknown entity fails while the POV is being resolved. Only the last report is examined
  // here, because the number of reports is not part of what this case checks.
  EXPECT_EQ(Text(u"CalcStatus", {u"E#Atlantis"}), QxHrText(QXV_E_BAD_ENTITY));
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back().message, u"E#Atlantis");
  ClearReports();
  QxMemFailOperation("IQxvDSData2::GetCalcStatus", kInjected);
  EXPECT_EQ(Text(u"CalcStatus", {u"P#Feb"}), QxHrText(kInjected));
  EXPECT_EQ(Report(), QxHrText(kInjected) + " 0,0 [P#Feb] []");
}

// The account leads to a submission group, the group to a phase and the phase to the level that is
// read. That is why Sales and ICReceivables answer differently within one unit: phase 1 is
// "Published" and phase 2 "Approved".
TEST_F(StatusTest, ReviewStatusReadsTheLevelOfTheCellsPhase) {
  struct Row {
    const char16_t* pov;
    const char* text;
  } rows[] = {
      {u"A#Sales.C1#Widgets", "Published"},         // group 1: phase 1
      {u"A#ICReceivables.I#Germany", "Approved"},   // group 2: phase 2
      {u"", "Published"},                           // no account: the unit's own word
      {u"P#Feb.A#Sales", "Submitted"},
      {u"P#Mar.A#Sales", "Review Level 1"},
      {u"P#Mar.A#ICPayables.I#Corporate", "Not Started"},
      {u"E#Germany.V#<Entity Currency>.P#Feb.A#Sales", "Review Level 2"},
      {u"E#France.V#<Entity Currency>.A#Sales", "Not Started"},  // nothing stored
  };
  for (const Row& r : rows) EXPECT_EQ(Text(u"ReviewStatus", {r.pov}), r.text) << U8(r.pov);
  EXPECT_TRUE(Reports().empty());

  // Without process management the calculation status is not asked.
  QxMemResetFaults();
  EXPECT_EQ(Text(u"ReviewStatus", {u"S#Budget.A#Sales"}), "Not Supported");
  // The counts start from the reset above; calls made for the table's rows would otherwise be
  // included and zero could not be expected.
  EXPECT_EQ(QxMemCallCount("IQxvDSCalcStatus::GetProcessUnitStatus"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSCalcStatus::GetPhaseStatus"), 0u);

  // Every level the phase status word can carry; 0 reads as not started.
  const CMemUnitKey unit = CMemStatusStore::Unit(kActual, k2025, kMar, kCorporate, -1, kValueGBP);
  const char* const texts[16] = {"Not Started",    "Not Started",     "First Pass",     "Review Level 1",
                                 "Review Level 2", "Review Level 3",  "Review Level 4", "Review Level 5",
                                 "Review Level 6", "Review Level 7",  "Review Level 8", "Review Level 9",
                                 "Review Level 10", "Submitted",      "Approved",       "Published"};
  for (LONG level = 0; level < 16; ++level) {
    // The level is set for phase 1 because A#Sales belongs to it; a level stored for phase 2 would
    // not show up in the answer.
    App().Status().SetReviewLevel(unit, 1, level);
    EXPECT_EQ(Text(u"ReviewStatus", {u"E#Corporate.V#<Entity Currency>.P#Mar.A#Sales"}), texts[level]) << level;
  }
}

// A phase from 1 to 9 is asked for the whole unit, with the detail members passed as -1. Any other
// number is passed on with the cell's own members, and -1 then answers for the cell's phase. 9
// lies inside the range yet is refused, since the sample does not have that phase.
TEST_F(StatusTest, ReviewStatusUsingPhaseIDAsksThatPhase) {
  const std::string refused = QxHrText(E_INVALIDARG);
  struct Row {
    LONG phase;
    std::string text;
    bool wholeUnit;  // the detail members passed as -1
  } rows[] = {
      {1, "Published", true},  {2, "Approved", true}, {9, refused, true},  // the sample has two phases
      {0, refused, false},     {10, refused, false},  {-1, "Published", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.phase);
    ClearReports();
    EXPECT_EQ(Text(u"ReviewStatusUsingPhaseID", {u"A#Sales.C1#Widgets", r.phase}), r.text);
    // Refused phases must also have reached the component: the refusal is its answer and not a
    // range test in the method. The list grows from row to row, so the newest entry belongs to
    // this row.
    ASSERT_FALSE(App().Status().PhaseStatusCalls().empty());
    const CMemPhaseStatusCall call = App().Status().PhaseStatusCalls().back();
    EXPECT_EQ(call.phase, r.phase);
    EXPECT_EQ(call.account, r.wholeUnit ? -1 : kSales);
    EXPECT_EQ(call.custom[0], r.wholeUnit ? -1 : kWidgets);
    // The POV names no partner, so the cell's own member is the None partner.
    EXPECT_EQ(call.icp, r.wholeUnit ? -1 : kQxvICPNone);
    if (r.text == refused)
      EXPECT_EQ(Report(), refused + " 0,0 [A#Sales.C1#Widgets] []");
    else
      EXPECT_TRUE(Reports().empty());
  }
}

// The two methods treat a failure differently: without an account both return E_INVALIDARG, but
// only GetSubmissionPhase reports it. A phase that does not exist is no failure, as the Budget row
// shows.
TEST_F(StatusTest, SubmissionGroupAndPhaseOfACell) {
  struct Row {
    const char16_t* pov;
    HRESULT groupHr;
    LONG group;
    HRESULT phaseHr;
    LONG phase;
  } rows[] = {
      {u"A#Sales.C1#Widgets", S_OK, 1, S_OK, 1},
      {u"A#ICReceivables.I#East", S_OK, 2, S_OK, 2},
      {u"S#Budget.A#Sales", S_OK, 1, S_OK, -1},  // no phase in Budget: S_OK and -1
      {u"", E_INVALIDARG, -1, E_INVALIDARG, -1},  // no account
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.pov));
    ClearReports();
    HRESULT hr = S_OK;
    // On failure the script result holds no number, so the helper's -99 is expected in place of
    // the row's value.
    EXPECT_EQ(Number(u"GetSubmissionGroup", r.pov, &hr), r.groupHr == S_OK ? r.group : -99);
    EXPECT_HR(r.groupHr, hr);
    EXPECT_TRUE(Reports().empty()) << "the group's own failure is not reported";
    EXPECT_EQ(Number(u"GetSubmissionPhase", r.pov, &hr), r.phaseHr == S_OK ? r.phase : -99);
    EXPECT_HR(r.phaseHr, hr);
    // The reports were just found empty after the group call, so one report here must be the phase
    // call's.
    EXPECT_EQ(Reports().size(), r.phaseHr == S_OK ? 0u : 1u) << "there it is";
  }
  // Called directly and not through Script, because the out value after a failure can be seen only
  // this way. The 7 shows who wrote last: GetSubmissionPhase sets -1 itself, while
  // GetSubmissionGroup leaves what the component stored.
  LONG phase = 7;
  TestBstr pov(u"A#Sales");
  QxMemFailOperation("IQxvDSCalcStatus::GetSubmissionPhase", kInjected);
  EXPECT_HR(kInjected, m_rules->GetSubmissionPhase(pov.Get(), &phase));
  EXPECT_EQ(phase, -1);
  LONG group = 7;
  QxMemFailOperation("IQxvDSMetadata::GetSubmissionGroup", kInjected);
  // Removes what the failed phase call reported, so that the empty list at the end speaks for the
  // group call alone.
  ClearReports();
  EXPECT_HR(kInjected, m_rules->GetSubmissionGroup(pov.Get(), &group));
  EXPECT_EQ(group, 0) << "what the component left";
  EXPECT_TRUE(Reports().empty());
}

// The current unit is East in USD for Jan 2025 of Actual. Within the scenario a target in an
// earlier period is refused, and so is the unit itself; another entity in the same period is
// accepted. In another scenario the order of time does not matter.
TEST_F(StatusTest, ImpactStatusMarksOnlyWhatComesAfterTheCurrentUnit) {
  // Counts the members of all frequencies, since the flag array sent to the component has one
  // entry for each of them.
  const LONG numPeriods = static_cast<LONG>(App().Dim(kMemDimPeriod).Members().size());
  struct Row {
    const char* name;
    const char16_t* pov;
    bool accepted;
    LONG period = -1, entity = -1, value = -1, flagIndex = -1, flag = 0;
  } rows[] = {
      {"its own period", u"P#Jan", false},
      {"its next period", u"P#Feb", true, kFeb, kEast, kValueUSD, 1, 0x1000},
      {"another entity in the same period", u"E#Germany.V#<Entity Currency>", true, kJan, kGermany, kValueEUR, 0,
       0x1000},
      {"another entity's earlier period", u"E#Germany.V#<Entity Currency>.P#Dec.Y#2024", false},
      {"an earlier year", u"Y#2024.P#Dec", false},
      {"a later year's first period", u"Y#2026.P#Jan", true, kJan, kEast, kValueUSD, 0, 0x1000},
      {"another scenario, whatever the year", u"S#Budget.Y#2024.P#Jan", true, kJan, kEast, kValueUSD, 0, 0x1000},
      {"the adjustments of the next period", u"P#Feb.V#USD Adjs", true, kFeb, kEast, kValueUSD - 1, 1, 0x2000},
      {"a currency total: no flag", u"P#Feb.V#USD Total", true, kFeb, kEast, kValueUSD - 2, -1, 0},
      {"a quarter: the index within its frequency", u"P#Q2", true, 82, kEast, kValueUSD, 1, 0x1000},
  };
  // The store keeps its impacts across the rows. An accepted row must raise the count by one and a
  // refused row must leave it alone.
  size_t impacts = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    EXPECT_HR(r.accepted ? S_OK : QXV_E_OUTSIDE_DATAUNIT, Script(u"ImpactStatus", {r.pov}));
    const auto got = App().Status().Impacts();
    if (!r.accepted) {
      EXPECT_EQ(got.size(), impacts) << "nothing is sent";
      EXPECT_EQ(Report(), "QXV_E_OUTSIDE_DATAUNIT (0x8004282A) 1,1 [" + U8(r.pov) + "] [" + U8(r.pov) + "]");
      continue;
    }
    ASSERT_EQ(got.size(), ++impacts);
    const CMemImpact& i = got.back();
    EXPECT_EQ(i.period, r.period);
    EXPECT_EQ(i.toPeriod, r.period);
    EXPECT_EQ(i.entity, r.entity);
    EXPECT_EQ(i.value, r.value);
    ASSERT_EQ(static_cast<LONG>(i.flags.size()), numPeriods);
    // One entry carries the flag, at the period's index within its frequency: P#Q2 has member ID
    // 82 but is the second quarter, so its flag sits at index 1. A flagIndex of -1 matches no
    // entry, and the whole array must then be 0.
    for (LONG k = 0; k < numPeriods; ++k) EXPECT_EQ(i.flags[static_cast<size_t>(k)], k == r.flagIndex ? r.flag : 0);
    EXPECT_TRUE(Reports().empty());
  }
  // The impacted unit is due for calculation now.
  EXPECT_EQ(Text(u"CalcStatus", {u"P#Feb"}), "CH");

  struct Failure {
    const char* op;
    HRESULT hr;
  } failures[] = {{"IQxvDSPeriods::GetNumPeriods", kInjected},
                  {"IQxvDSPeriods::GetPeriodInfo", kInjected},
                  {"IQxvDSData2::GetCurrencyCube", kInjected},
                  {"IQxvDSCalcStatus::ImpactCalcStatus", kInjected}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.op);
    ClearReports();
    // Each component call on the way to the impact fails in turn. The code must pass through
    // unchanged, with flags 0,0, unlike the method's own refusals, which carry 1,1.
    QxMemFailOperation(f.op, f.hr);
    EXPECT_HR(f.hr, Script(u"ImpactStatus", {u"P#Mar"}));
    EXPECT_EQ(Report(), QxHrText(f.hr) + " 0,0 [P#Mar] []");
  }
  // The cube's creation makes the first query for IUnknown; the data component's is the second.
  QxMemFailQueryInterface(IID_IUnknown, E_NOINTERFACE, 1, 1);
  ClearReports();
  EXPECT_HR(E_NOINTERFACE, Script(u"ImpactStatus", {u"P#Mar"}));
  EXPECT_EQ(Report(), "E_NOINTERFACE (0x80004002) 1,1 [P#Mar] []");
  QxMemResetFaults();
  // A "failure" of S_OK makes the query succeed with a null pointer. The method has to turn that
  // into a failure of its own and name the interface in the report's parameter.
  QxMemFailQueryInterface(IID_IUnknown, S_OK, 1, 1);  // a null IUnknown
  ClearReports();
  EXPECT_HR(QXV_E_NOINTERFACE, Script(u"ImpactStatus", {u"P#Mar"}));
  EXPECT_EQ(Report(), "QXV_E_NOINTERFACE (0x8004020F) 1,1 [P#Mar] [IUnknown]");
  // None of the failed calls may have stored an impact.
  EXPECT_EQ(App().Status().Impacts().size(), impacts);
}

// The initialised test comes before the null test of the out pointer, and both come before any
// work or report.
TEST_F(StatusTest, GuardsComeInTheirOrder) {
  TestBstr pov(u"A#Sales");
  BSTR text = reinterpret_cast<BSTR>(0x1);
  LONG n = 5;
  // These three methods share one signature, so a list of member pointers covers them; the others
  // take more arguments or a LONG and are called one by one.
  for (auto method : {&CQxvDSRulesOM::GetCellType, &CQxvDSRulesOM::CalcStatus, &CQxvDSRulesOM::ReviewStatus})
    EXPECT_HR(E_POINTER, ((*m_rules).*method)(pov.Get(), nullptr));
  EXPECT_HR(E_POINTER, m_rules->ReviewStatusUsingPhaseID(pov.Get(), 1, nullptr));
  EXPECT_HR(E_POINTER, m_rules->GetSubmissionPhase(pov.Get(), nullptr));
  EXPECT_HR(E_POINTER, m_rules->GetSubmissionGroup(pov.Get(), nullptr));

  // Before Initialize the initialised test comes first, and the out value stays.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  for (auto method : {&CQxvDSRulesOM::GetCellType, &CQxvDSRulesOM::CalcStatus, &CQxvDSRulesOM::ReviewStatus}) {
    // Both guards would apply to this call, so E_UNEXPECTED shows which one runs first.
    EXPECT_HR(E_UNEXPECTED, ((*fresh).*method)(pov.Get(), nullptr));
    EXPECT_HR(E_UNEXPECTED, ((*fresh).*method)(pov.Get(), &text));
  }
  EXPECT_HR(E_UNEXPECTED, fresh->ReviewStatusUsingPhaseID(pov.Get(), 1, &text));
  EXPECT_HR(E_UNEXPECTED, fresh->GetSubmissionPhase(pov.Get(), &n));
  EXPECT_HR(E_UNEXPECTED, fresh->GetSubmissionGroup(pov.Get(), nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->ImpactStatus(pov.Get()));
  EXPECT_EQ(text, reinterpret_cast<BSTR>(0x1));
  EXPECT_EQ(n, 5);
  // Nothing was cleared in this test, so this covers the E_POINTER calls at the top as well.
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
