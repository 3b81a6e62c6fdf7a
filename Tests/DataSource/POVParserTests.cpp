// POVParserTests.cpp - POV strings to member IDs against the sample application:
// defaults, open and constant POVs, relative years, periods and values, the
// ICP check, the per-dimension failures with their reports, the POV cache, the
// host's entry GetIDsFromPOVString2, and the splitter of embedded-function
// argument lists.
#include <array>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;
using Ids = std::array<LONG, 13>;  // POV order: S Y P W E parent V A I C1 C2 C3 C4

// Checks how POV texts become thirteen member IDs, by parsing them against an in-memory sample
// application and comparing the HRESULT, the outputs, the error reports and, where it matters, the
// number of metadata calls. Parse calls the internal parser under the object's lock, while
// HostPOVTest goes through the host's interface; both preset the outputs to U, so an output left
// untouched shows. The global POV cache outlives single calls and is shared by rules objects, so
// the cache tests clear it or check its count first. Call counts and reports accumulate as well
// and are reset before each measured call. The last tests cover the splitter of argument lists.
constexpr LONG U = -9;  // an output that the parser leaves as the caller set it
constexpr LONG kYTD = 2, kPeriodic = 1;
// Two Custom3 members whose labels differ only after 120 characters.
constexpr LONG kLongA = 450, kLongB = 451;

// The result has 121 characters, so a lookup that kept 120 could not tell A from B.
std::u16string LongLabel(char16_t last) { return std::u16string(120, u'L') + last; }

// Bits that Parse turns into the parser's three switches: supply the data unit's members as
// defaults, leave plain keywords unresolved, and use the POV cache. They combine, as in kCache |
// kDefaults.
enum Flags : unsigned { kNone = 0, kDefaults = 1, kKeep = 2, kCache = 4 };

// What a failure sends to the error handler, as far as these tests look.
struct Report {
  HRESULT hr;
  LONG flag1, flag2;
  std::u16string param;
  bool operator==(const Report&) const = default;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside Report. Without
// it a mismatch in a ReportList would print as raw bytes.
void PrintTo(const Report& r, std::ostream* os) {
  *os << "{" << QxHrText(r.hr) << ", " << r.flag1 << ", " << r.flag2 << ", \"" << U8(r.param) << "\"}";
}
using ReportList = std::vector<Report>;

// The lookup's report of a bad label, then the parser's passing it on.
ReportList Twice(HRESULT hr, const char16_t* label) { return {{hr, 1, 1, label}, {hr, 0, 0, u""}}; }

struct Parsed {
  HRESULT hr;
  Ids ids;
};

// One case: the POV and flags, the result, the thirteen outputs (preset U)
// and the reports, in order.
struct Row {
  const char* name;
  std::u16string pov;
  unsigned flags;
  HRESULT hr;
  // Stated for failing rows as well: the outputs written before the failure are part of what is
  // tested.
  Ids ids;
  ReportList reports;
  // Zero is a real expectation, that nothing was looked up, so "not checked" needs the separate
  // value -1.
  int metadataCalls = -1;  // checked when not -1
  int isICPCalls = -1;     // checked when not -1
};

// Gives each test a fresh sample application, server, rules object and POV cache, with a known
// data unit set.
class POVParserTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    // The cache has to exist before the first parse, since the parser works without one when the
    // pointer is null and the cache tests would then prove nothing.
    CreatePOVParseCache();
    std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
    // The sample application has no labels of this length, so two are added before the server is
    // built on it.
    ASSERT_TRUE(app->Dim(kMemDimCustom3).Add(kLongA, LongLabel(u'A')));
    ASSERT_TRUE(app->Dim(kMemDimCustom3).Add(kLongB, LongLabel(u'B')));
    m_server = std::make_unique<QxMemServer>(app);
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
    // Germany in its own currency, December 2025: the last period of a year.
    TestBstr user(u"admin");
    // These members are what defaults must return, and Du repeats them. December is chosen so that
    // P#NEXT has to carry into the next year, and Germany with EUR so that relative value members
    // resolve differently from East's.
    ASSERT_HR(S_OK, m_rules->InitMembers(user.Get(), kActual, k2025, kDec, kGermany, -1, kValueEUR, 45000.0,
                                         nullptr, nullptr, nullptr, nullptr, s.ErrorHandler()));
    // Du expects kYTD as the default view, so a changed sample application fails here and not in
    // every row.
    ASSERT_EQ(m_rules->m_lDefaultView, kYTD);
    ASSERT_NE(g_pPOVParseCache, nullptr);
    // Drops the calls counted and the reports received during the set-up, so that tests count from
    // zero.
    QxMemResetFaults();
    ClearReports();
  }
  void TearDown() override {
    // The rules object goes first because it was initialized with the server's interfaces; the
    // shared caches follow once no rules object of the fixture is left.
    m_rules.Reset();
    m_server.reset();
    DestroyAllParseCaches();
    QxMemTest::TearDown();
  }

  Parsed Parse(const std::u16string& pov, unsigned flags) { return Parse(*m_rules, pov, flags); }
  // Static and taking the object, so that a test can parse with a second application's rules
  // object.
  static Parsed Parse(CQxvDSRulesOM& rules, const std::u16string& pov, unsigned flags) {
    Parsed p{E_UNEXPECTED, {}};
    // With U in every output, a row can tell "set to -1" or "set to open" from "not written".
    p.ids.fill(U);
    CWideString text{std::u16string_view(pov)};
    Ids& o = p.ids;
    QxCriticalSectionLock lock(rules.m_csObject);  // the internal callers hold it
    // The outputs follow the order of Ids. The defaults switch comes before them, the keep and
    // cache switches after them.
    p.hr = rules.GetIDsFromPOVString(text, flags & kDefaults ? 1 : 0, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                     &o[6], &o[7], &o[8], &o[9], &o[10], &o[11], &o[12], flags & kKeep ? 1 : 0,
                                     flags & kCache ? 1 : 0);
    return p;
  }

  // Keeps the fields that the rows compare. Message, file and line are left out; the host tests
  // read those from QxMemReports directly.
  static ReportList Received() {
    ReportList out;
    for (const QxMemReport& r : QxMemReports()) out.push_back({r.hr, r.flag1, r.flag2, r.param});
    return out;
  }
  static unsigned Lookups() { return QxMemCallCount("IQxvDSTreeInfo::GetItemID"); }
  static unsigned IsICPCalls() { return QxMemCallCount("IQxvDSAccounts::GetIsICP"); }
  // Every metadata call the parser and its resolvers make.
  static unsigned MetadataCalls() {
    // A new metadata call in the parser has to be added to this sum, or the rows expecting 0 calls
    // and the cache hits would pass without noticing it.
    unsigned n = Lookups() + IsICPCalls();
    for (const char* op : {"IQxvDSYears::GetYearRange", "IQxvDSPeriods::GetPeriodInfo",
                           "IQxvDSPeriods::GetNumPeriodsInFreq", "IQxvDSPeriods::GetPeriodID",
                           "IQxvDSEntities::GetDefaultCurrencyValueID"})
      n += QxMemCallCount(op);
    return n;
  }

  // Runs each row from a clean state: faults, call counts and reports are cleared before the
  // parse, so rows do not depend on their order. A failed row does not stop the ones after it.
  void RunRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      QxMemResetFaults();
      ClearReports();
      Parsed p = Parse(r.pov, r.flags);
      EXPECT_HR(r.hr, p.hr);
      EXPECT_EQ(p.ids, r.ids);
      EXPECT_EQ(Received(), r.reports);
      if (r.metadataCalls >= 0) {
        EXPECT_EQ(MetadataCalls(), unsigned(r.metadataCalls));
      }
      if (r.isICPCalls >= 0) {
        EXPECT_EQ(IsICPCalls(), unsigned(r.isICPCalls));
      }
    }
  }

  // Declared before m_rules, so that even without TearDown the rules object would be destroyed
  // first.
  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
};


// The value of a detail dimension that the POV does not name, or names as ALL.
constexpr LONG O = kQxvAllMembers;  // open
constexpr LONG C = -5;              // not applicable: a constant, or a year outside the application's

// The data unit and default view (as defaults give them) with the details.
Ids Du(LONG a, LONG i, LONG c1 = O, LONG c2 = O, LONG c3 = O, LONG c4 = O) {
  // The first seven values must match the InitMembers call in SetUp; -1 is the parent, which that
  // data unit does not have.
  return {kActual, k2025, kDec, kYTD, kGermany, -1, kValueEUR, a, i, c1, c2, c3, c4};
}
// The seven data-unit and view outputs as the caller set them, with the details.
Ids Kept(LONG a, LONG i, LONG c1 = O, LONG c2 = O, LONG c3 = O, LONG c4 = O) {
  // The details have no such "untouched" state: the parser sets them to open even without defaults
  // and even when it fails.
  return {U, U, U, U, U, U, U, a, i, c1, c2, c3, c4};
}
// Kept, with one data-unit or view output changed.
Ids KeptBut(int index, LONG id, LONG a = O, LONG i = O) {
  // The index is a position in POV order, such as kE for the entity. For a second changed output
  // the tests assign to the returned array.
  Ids ids = Kept(a, i);
  ids[static_cast<size_t>(index)] = id;
  return ids;
}

TEST_F(POVParserTest, EdgeCases) {
  // The entity named in the POV decides the currency here, not the data unit's Germany: East's USD
  // gives the total, where the data unit would give EUR.
  Ids relativeEntity = KeptBut(kE, kEast);
  relativeEntity[kV] = kValueUSD - 2;  // East's currency total
  // An open entity has no currency to resolve to, so the relative member's own ID, 14, comes back.
  Ids openEntity = KeptBut(kE, O);
  openEntity[kV] = 14;
  Ids parentAndEntity = KeptBut(kE, kGermany);
  parentAndEntity[kPar] = kWest;
  // NOTUSED writes -1 as the parent, whereas an entity named alone leaves the parent output at U.
  Ids notUsed = KeptBut(kE, kGermany);
  notUsed[kPar] = -1;
  Ids view = Kept(kSales, kQxvICPNone, kWidgets);
  view[kW] = kPeriodic;
  Ids next = Du(O, O), nextOut = Du(O, O), back = Du(O, O), adjs = Du(O, O);
  // December 2025 plus one period is January 2026, so both outputs change.
  next[kY] = k2026, next[kP] = kJan;
  // Starting from 2026 the carry leaves the application's years: the year becomes -5, but the
  // period is still the first one.
  nextOut[kY] = C, nextOut[kP] = kJan;
  // Twelve periods back from December 2025 is December 2024, so the period output stays as Du
  // gives it.
  back[kY] = k2024;
  adjs[kV] = kValueEUR - 1;
  // The ICP rows fix when GetIsICP is asked. A named partner is checked once, but not when the
  // account is missing or the partner is [ICP None], [ICP Top] or [ICP Entities]. With no partner
  // named, the account's answer chooses the output: Sales gets ICP None, ICPayables stays open.
  // Keep applies to bare keywords: Y#CUR stays unresolved without a call, while Y#CUR+1 still
  // becomes 2026.
  RunRows({
      {"defaults: the data unit and its default view; a non-ICP account takes no ICP", u"A#Sales", kDefaults, S_OK,
       Du(kSales, kQxvICPNone), {}},
      {"an ICP account leaves the ICP open", u"A#ICReceivables", kDefaults, S_OK, Du(kICReceivables, O), {}},
      {"without defaults the data-unit outputs stay", u"A#Sales", kNone, S_OK, Kept(kSales, kQxvICPNone), {}},
      {"empty: every detail open, nothing looked up", u"", kDefaults, S_OK, Du(O, O), {}, 0},
      {"a number is a constant", u"100", kNone, S_OK, Kept(C, C, C, C, C, C), {}, 0},
      {"a decimal number too", u"2.5", kDefaults, S_OK, Du(C, C, C, C, C, C), {}, 0},
      {"a sign starts no constant", u"-5", kNone, E_FAIL, Kept(O, O), {{E_FAIL, 0, 0, u""}}, 0},
      {"nor does a point", u".5", kNone, E_FAIL, Kept(O, O), {{E_FAIL, 0, 0, u""}}, 0},
      {"blanks only fail in the splitter", u"  \t ", kNone, E_FAIL, Kept(O, O), {{E_FAIL, 0, 0, u""}}, 0},
      {"ALL opens account, ICP and Custom1 without lookup or ICP check", u"A#ALL.I#ALL.C1#ALL", kNone, S_OK,
       Kept(O, O), {}, 0},
      {"a parent and an entity", u"E#West.Germany", kNone, S_OK, parentAndEntity, {}},
      {"an entity alone leaves the parent", u"E#Germany", kNone, S_OK, KeptBut(kE, kGermany), {}},
      {"NOTUSED as parent is none", u"E#notused.Germany", kNone, S_OK, notUsed, {}},
      {"a view", u"W#Periodic.A#Sales.C1#Widgets", kNone, S_OK, view, {}},
      {"a relative year counts from the data unit's", u"Y#CUR+1", kNone, S_OK, KeptBut(kY, k2026), {}},
      {"after the last year: -5, no failure", u"Y#NEXT+1", kNone, S_OK, KeptBut(kY, C), {}},
      {"before the first year too", u"Y#FIRST-1", kNone, S_OK, KeptBut(kY, C), {}},
      {"kept keywords stay unresolved", u"Y#CUR.P#prior", kKeep, S_OK, Kept(O, O), {}, 0},
      {"a kept keyword with an offset is resolved", u"Y#CUR+1", kKeep, S_OK, KeptBut(kY, k2026), {}},
      {"NEXT in the last period: the first period of the next year", u"P#NEXT", kDefaults, S_OK, next, {}},
      {"the next year outside the application's: -5", u"Y#2026.P#NEXT", kDefaults, S_OK, nextOut, {}},
      {"twelve periods back: a year back", u"P#CUR-12", kDefaults, S_OK, back, {}},
      {"a partner on a non-ICP account", u"A#Sales.I#Germany", kNone, QXV_E_NOT_ICP_ACCOUNT, Kept(kSales, kGermany),
       {{QXV_E_NOT_ICP_ACCOUNT, 1, 1, u""}}, -1, 1},
      {"a partner on an ICP account", u"A#ICReceivables.I#Germany", kNone, S_OK, Kept(kICReceivables, kGermany),
       {}, -1, 1},
      {"a partner without an account takes no check", u"I#Germany", kNone, S_OK, Kept(O, kGermany), {}, -1, 0},
      {"[ICP None] takes no check", u"A#Sales.I#[ICP None]", kNone, S_OK, Kept(kSales, kQxvICPNone), {}, -1, 0},
      {"[ICP Top] neither", u"A#Sales.I#[ICP Top]", kNone, S_OK, Kept(kSales, kQxvICPTop), {}, -1, 0},
      {"[ICP Entities] neither", u"A#Sales.I#[ICP Entities]", kNone, S_OK, Kept(kSales, kQxvICPEntities), {}, -1, 0},
      {"another system ICP is checked", u"A#Sales.I#[ICP System]", kNone, QXV_E_NOT_ICP_ACCOUNT,
       Kept(kSales, kQxvICPSystem), {{QXV_E_NOT_ICP_ACCOUNT, 1, 1, u""}}, -1, 1},
      {"an empty ICP item is no ICP item", u"A#Sales.I#", kNone, S_OK, Kept(kSales, kQxvICPNone), {}, -1, 1},
      {"... and on an ICP account leaves it open", u"A#ICPayables.I#", kNone, S_OK, Kept(kICPayables, O), {}, -1, 1},
      {"a bad scenario: reported by the lookup and by the parser", u"S#Nonexistent", kNone, QXV_E_BAD_SCENARIO,
       KeptBut(kS, -1), Twice(QXV_E_BAD_SCENARIO, u"Nonexistent")},
      {"a relative value member becomes the named entity's", u"E#East.V#<Entity Curr Total>", kNone, S_OK,
       relativeEntity, {}},
      {"... or the data unit's", u"V#<Entity Curr Adjs>", kDefaults, S_OK, adjs, {}},
      {"with the entity open it stays relative", u"E#ALL.V#<Entity Currency>", kNone, S_OK, openEntity, {}},
  });
}

TEST_F(POVParserTest, BadInputGivesTheDimensionsCodeWithItsReports) {
  // The entity is already resolved when the parent fails, so the outputs show Germany next to a
  // parent of -1.
  Ids badParent = KeptBut(kE, kGermany);
  badParent[kPar] = -1;
  // December 2025 minus 24 periods is December 2023. The application starts in 2024, so the year
  // becomes -5 and the call still succeeds.
  Ids yearsAgo = Du(O, O);
  yearsAgo[kY] = C;
  // Each failure is reported twice, first by the lookup with the label, then by the parser with an
  // empty one. The failing output holds -1, except for year and period, which keep the default
  // they had. Parsing ends at the failing item: after A#Nope, Custom1 stays open although Widgets
  // exists. A malformed offset such as CUR+x is treated as an unknown label and reported whole,
  // whereas a valid offset that leaves the years is no error.
  RunRows({
      {"unknown scenario", u"S#Nope.A#Sales", kNone, QXV_E_BAD_SCENARIO, KeptBut(kS, -1),
       Twice(QXV_E_BAD_SCENARIO, u"Nope")},
      {"unknown year: the resolver reports it", u"Y#Nope", kDefaults, QXV_E_BAD_YEAR, Du(O, O),
       Twice(QXV_E_BAD_YEAR, u"Nope")},
      {"unknown period", u"P#Nope", kDefaults, QXV_E_BAD_PERIOD, Du(O, O), Twice(QXV_E_BAD_PERIOD, u"Nope")},
      {"unknown view", u"W#Nope", kNone, QXV_E_BAD_VALUE, KeptBut(kW, -1), Twice(QXV_E_BAD_VALUE, u"Nope")},
      {"unknown entity", u"E#Nope", kNone, QXV_E_BAD_ENTITY, KeptBut(kE, -1), Twice(QXV_E_BAD_ENTITY, u"Nope")},
      {"unknown parent", u"E#Nope.Germany", kNone, QXV_E_BAD_ENTITY, badParent, Twice(QXV_E_BAD_ENTITY, u"Nope")},
      {"unknown value", u"V#Nope", kNone, QXV_E_BAD_VALUE, KeptBut(kV, -1), Twice(QXV_E_BAD_VALUE, u"Nope")},
      {"unknown account", u"A#Nope.C1#Widgets", kNone, QXV_E_BAD_ACCOUNT, Kept(-1, O),
       Twice(QXV_E_BAD_ACCOUNT, u"Nope")},
      {"unknown ICP", u"I#Nope", kNone, QXV_E_BAD_ICP, Kept(O, -1), Twice(QXV_E_BAD_ICP, u"Nope")},
      {"unknown Custom1", u"C1#Nope", kNone, QXV_E_BAD_CUSTOM, Kept(O, O, -1), Twice(QXV_E_BAD_CUSTOM, u"Nope")},
      {"unknown Custom4", u"C4#Nope", kNone, QXV_E_BAD_CUSTOM, Kept(O, O, O, O, O, -1),
       Twice(QXV_E_BAD_CUSTOM, u"Nope")},
      {"an entity as account", u"A#Germany", kNone, QXV_E_BAD_ACCOUNT, Kept(-1, O),
       Twice(QXV_E_BAD_ACCOUNT, u"Germany")},
      {"an account as entity", u"E#Sales", kNone, QXV_E_BAD_ENTITY, KeptBut(kE, -1),
       Twice(QXV_E_BAD_ENTITY, u"Sales")},
      {"a Custom2 member as Custom1", u"C1#Closing", kNone, QXV_E_BAD_CUSTOM, Kept(O, O, -1),
       Twice(QXV_E_BAD_CUSTOM, u"Closing")},
      {"a year as period", u"P#2025", kDefaults, QXV_E_BAD_PERIOD, Du(O, O), Twice(QXV_E_BAD_PERIOD, u"2025")},
      {"a period as year", u"Y#Jan", kDefaults, QXV_E_BAD_YEAR, Du(O, O), Twice(QXV_E_BAD_YEAR, u"Jan")},
      {"an offset that is no number", u"Y#CUR+x", kDefaults, QXV_E_BAD_YEAR, Du(O, O),
       Twice(QXV_E_BAD_YEAR, u"CUR+x")},
      {"a keyword with more letters", u"Y#CURRENT", kDefaults, QXV_E_BAD_YEAR, Du(O, O),
       Twice(QXV_E_BAD_YEAR, u"CURRENT")},
      {"a sign without digits", u"P#NEXT+", kDefaults, QXV_E_BAD_PERIOD, Du(O, O),
       Twice(QXV_E_BAD_PERIOD, u"NEXT+")},
      {"a year offset leaving the years is no failure", u"Y#CUR-2", kNone, S_OK, KeptBut(kY, C), {}},
      {"nor a period offset", u"P#CUR-24", kDefaults, S_OK, yearsAgo, {}},
  });
}

TEST_F(POVParserTest, LabelsAreTakenWholeHoweverLong) {
  // The first label ends with the text, the second at the point before C4, so both ways of finding
  // a label's end are covered.
  Parsed a = Parse(u"C3#" + LongLabel(u'A'), kNone);
  Parsed b = Parse(u"C3#" + LongLabel(u'B') + u".C4#Region1", kNone);
  EXPECT_HR(S_OK, a.hr);
  EXPECT_HR(S_OK, b.hr);
  EXPECT_EQ(a.ids, Kept(O, O, O, O, kLongA));
  EXPECT_EQ(b.ids, Kept(O, O, O, O, kLongB, kRegion1));
  ClearReports();
  // Far longer than any sample label, to show that the report carries the label uncut as well.
  const std::u16string unknown(300, u'X');
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Parse(u"A#" + unknown, kNone).hr);
  EXPECT_EQ(Received(), Twice(QXV_E_BAD_ACCOUNT, unknown.c_str()));
}

TEST_F(POVParserTest, ValidationAcceptsWhatOnlyADataUnitDecides) {
  // The validator runs without a data unit.
  CQxvDSRulesOM& q = *m_rules;
  // Puts the object into the state of having no data unit, so that defaults supply -1 and P#NEXT
  // has no period to count from.
  q.m_lScenario = q.m_lYear = q.m_lPeriod = q.m_lEntity = q.m_lParent = q.m_lValue = -1;
  // Validation succeeds with the entity resolved, while the value stays at the relative member's
  // ID 14, since its currency is not looked up.
  Ids checked = {-1, -1, -1, -1, kGermany, -1, 14, O, O, O, O, O, O};
  // In normal mode the period fails before the entity and value items are reached, so those
  // outputs hold the defaults, -1, and not Germany. The view already has its default.
  Ids running = {-1, -1, -1, kYTD, U, U, U, O, O, O, O, O, O};
  running[kE] = running[kPar] = running[kV] = -1;
  struct Case {
    LONG mode;
    HRESULT hr;
    Ids ids;
    ReportList reports;
  } cases[] = {
      {0, QXV_E_BAD_PERIOD, running, {{QXV_E_BAD_PERIOD, 1, 1, u"NEXT"}}},
      {1, S_OK, checked, {}},  // no view, no period, the value member left relative
  };
  // The same text runs in both modes, so the mode alone accounts for the difference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    q.m_lValidationMode = c.mode;
    ClearReports();
    Parsed p = Parse(u"P#NEXT.E#Germany.V#<Entity Currency>", kDefaults);
    EXPECT_HR(c.hr, p.hr);
    EXPECT_EQ(p.ids, c.ids);
    EXPECT_EQ(Received(), c.reports);
  }
  q.m_lValidationMode = 0;
}

// Injects a failure into one metadata call per case and checks what the parser returns. The first
// three hand the code through; the currency lookup behind a relative value member turns
// E_OUTOFMEMORY into E_FAIL.
TEST_F(POVParserTest, AFailingCallIsPassedOn) {
  // GetIsICP appears twice because two paths reach it: the check of a named partner, and the
  // choice of the ICP when none is named.
  struct Case {
    const char* op;
    const char16_t* pov;
    HRESULT injected, result;
  } cases[] = {
      {"IQxvDSTreeInfo::GetItemID[Account]", u"A#Sales", E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"IQxvDSAccounts::GetIsICP", u"A#Sales.I#Germany", E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"IQxvDSAccounts::GetIsICP", u"A#Sales", E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"IQxvDSEntities::GetDefaultCurrencyValueID", u"V#<Entity Currency>", E_OUTOFMEMORY, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    QxMemResetFaults();
    // The suffix in brackets limits the fault to lookups in one dimension, here the account.
    QxMemFailOperation(c.op, c.injected);
    ClearReports();
    EXPECT_HR(c.result, Parse(c.pov, kDefaults).hr);
    ReportList r = Received();
    ASSERT_FALSE(r.empty());
    // Compares the last report alone, as a resolver may have reported the failure before the
    // parser did.
    EXPECT_EQ(r.back(), (Report{c.result, 0, 0, u""})) << "the parser passes the call's HRESULT on";
  }
}

// A cached entry answers later calls whatever their data unit is, so a POV that names a scenario,
// year, period, view, entity, parent or value must not be stored. An item without a label, like
// S#, names nothing and does not prevent caching. Each case parses twice: the count after the
// first pass shows whether it was stored, the calls of the second whether it was used.
TEST_F(POVParserTest, POVCacheTakesOnlyPOVsIndependentOfTheDataUnit) {
  struct Case {
    const char* name;
    const char16_t* pov;
    unsigned flags;
    BOOL caching;
    bool cached;
  } cases[] = {
      {"detail items only", u"A#Sales.C1#Widgets", kCache | kDefaults, TRUE, true},
      {"an empty item names nothing", u"S#.A#ICReceivables.I#Germany", kCache, TRUE, true},
      {"a scenario", u"S#Actual.A#Sales", kCache, TRUE, false},
      {"a year", u"Y#2025.A#Sales", kCache, TRUE, false},
      {"a period", u"P#Jan.A#Sales", kCache, TRUE, false},
      {"a view", u"W#YTD.A#Sales", kCache | kDefaults, TRUE, false},
      {"an entity", u"E#Germany.A#Sales", kCache | kDefaults, TRUE, false},
      {"a parent alone", u"E#West..A#Sales", kCache, TRUE, false},
      {"a value", u"V#[None].A#Sales", kCache, TRUE, false},
      {"without the cache flag", u"A#Sales.C1#Widgets", kDefaults, TRUE, false},
      {"with rules caching off", u"A#Sales.C1#Widgets", kCache, FALSE, false},
      {"with outer blanks", u"A#Sales.C1#Widgets ", kCache, TRUE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty cache, so that a count of 1 can come from this case alone.
    ASSERT_TRUE(g_pPOVParseCache->Clear());
    m_rules->m_bEnableRulesCaching = c.caching;
    Parsed first = Parse(c.pov, c.flags);
    ASSERT_HR(S_OK, first.hr);
    EXPECT_EQ(g_pPOVParseCache->GetCount(), c.cached ? 1u : 0u);
    // Resets the call counts between the two parses; the first one's lookups would otherwise hide
    // a cache hit.
    QxMemResetFaults();
    Parsed second = Parse(c.pov, c.flags);
    EXPECT_HR(S_OK, second.hr);
    // Holds for hits and for fresh parses: with defaults on, a hit must still fill in the data
    // unit and view outputs.
    EXPECT_EQ(second.ids, first.ids);
    if (c.cached) {
      EXPECT_EQ(MetadataCalls(), 0u) << "a hit makes no lookups";
    } else {
      EXPECT_GT(MetadataCalls(), 0u) << "parsed anew";
    }
  }
  // The cache keys trimmed texts; blanks around a text must not reach the empty POV's entry.
  m_rules->m_bEnableRulesCaching = TRUE;
  // The last case stored nothing, so the count of 1 that follows is the empty POV's entry. The
  // blank text must then still fail: trimmed to the empty key, it would find that entry and return
  // S_OK.
  ASSERT_HR(S_OK, Parse(u"", kCache).hr);
  ASSERT_EQ(g_pPOVParseCache->GetCount(), 1u);
  EXPECT_HR(E_FAIL, Parse(u"  ", kCache).hr);
}

TEST_F(POVParserTest, WithoutAPOVCacheEveryDestinationIsParsed) {
  DestroyAllParseCaches();
  // Makes the next creation fail, which leaves the global pointer null, the state under test.
  QxvTestFailParseCacheCreation(0);
  CreatePOVParseCache();
  ASSERT_EQ(g_pPOVParseCache, nullptr);
  ClearReports();
  m_rules->m_bEnableRulesCaching = TRUE;
  // Two passes, because the first would make lookups with a working cache too; the second shows
  // that nothing was remembered.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    QxMemResetFaults();
    // The cache flag stays set, so the parser has to cope with the null pointer itself.
    Parsed p = Parse(u"A#Sales.C1#Widgets", kCache | kDefaults);
    EXPECT_HR(S_OK, p.hr);
    EXPECT_EQ(p.ids, Du(kSales, kQxvICPNone, kWidgets));
    EXPECT_GT(Lookups(), 0u) << "parsed anew";
  }
  EXPECT_TRUE(Received().empty());
}

// Member IDs belong to one application: rules objects of two applications in
// one process share the POV cache but never each other's entries.
TEST_F(POVParserTest, TwoApplicationsKeepTheirOwnIDsInThePOVCache) {
  constexpr LONG kOtherLongA = 452;  // the same label under another ID
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  // Both applications know the same label under different IDs. With equal IDs, a mixed-up cache
  // entry would go unseen.
  ASSERT_TRUE(app->Dim(kMemDimCustom3).Add(kOtherLongA, LongLabel(u'A')));
  QxMemServer server(app);
  auto other = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr name(u"PLANNING");
  ASSERT_HR(S_OK, other->Initialize(name.Get(), server.MemberList(), server.Metadata(), server.Data(),
                                    server.CalcStatus(), server.SystemInfo(), server.SQL(), server.OrgByPeriod(),
                                    server.Security()));
  // Both objects must use the cache for the test to mean anything; a switched-off cache would pass
  // the ID checks trivially.
  ASSERT_TRUE(m_rules->m_bEnableRulesCaching && other->m_bEnableRulesCaching);
  ASSERT_EQ(g_pPOVParseCache->GetCount(), 0u);

  const std::u16string pov = u"A#Sales.C3#" + LongLabel(u'A');
  // The first pass stores an entry for each application, the second must be answered from them
  // without metadata calls.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    QxMemResetFaults();
    // Identical text, parsed by one object right after the other: with a key made of the text
    // alone, the second would get 451's neighbour 450 in place of 452.
    Parsed mine = Parse(pov, kCache), theirs = Parse(*other, pov, kCache);
    EXPECT_HR(S_OK, mine.hr);
    EXPECT_HR(S_OK, theirs.hr);
    EXPECT_EQ(mine.ids, Kept(kSales, kQxvICPNone, O, O, kLongA));
    EXPECT_EQ(theirs.ids, Kept(kSales, kQxvICPNone, O, O, kOtherLongA));
    // Two entries after either pass: one per application, and none added by the hits.
    EXPECT_EQ(g_pPOVParseCache->GetCount(), 2u);
    if (pass == 2) {
      EXPECT_EQ(MetadataCalls(), 0u) << "both answered from the cache";
    }
  }
  EXPECT_TRUE(Received().empty());
}

// ---- the host's entry ---------------------------------------------------------------

class HostPOVTest : public POVParserTest {
 protected:
  // Presets the outputs like Parse, but takes no lock, since it enters from outside as the host
  // does.
  HRESULT Call(IQxvDSRulesOMInit* init, const char16_t* pov, BOOL flag, Ids& o) {
    o.fill(U);
    TestBstr text(pov);
    return init->GetIDsFromPOVString2(text.Get(), flag, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7],
                                      &o[8], &o[9], &o[10], &o[11], &o[12]);
  }
  IQxvDSRulesOMInit* Init() { return static_cast<IQxvDSRulesOMInit*>(m_rules.Get()); }
};

// The host passes its flag as a VARIANT_BOOL, where true is -1. A plain TRUE, which is 1,
// therefore counts as no defaults, just like FALSE.
TEST_F(HostPOVTest, DefaultsOnlyForVariantTrue) {
  struct Case {
    BOOL flag;
    Ids ids;
  } cases[] = {{VARIANT_TRUE, Du(kSales, kQxvICPNone)}, {TRUE, Kept(kSales, kQxvICPNone)}, {FALSE, Kept(kSales, kQxvICPNone)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Ids o;
    EXPECT_HR(S_OK, Call(Init(), u"A#Sales", c.flag, o));
    EXPECT_EQ(o, c.ids);
  }
}

// The same POV text is stored when Parse is called with kCache, so the count of 0 shows that the
// host's entry does not ask for caching. The second call shows that it does not ask for keywords
// to be kept either.
TEST_F(HostPOVTest, ResolvesKeywordsAndLeavesThePOVCacheAlone) {
  m_rules->m_bEnableRulesCaching = TRUE;
  ASSERT_TRUE(g_pPOVParseCache->Clear());
  Ids o;
  EXPECT_HR(S_OK, Call(Init(), u"A#Sales.C1#Widgets", FALSE, o));
  EXPECT_EQ(o, Kept(kSales, kQxvICPNone, kWidgets));
  EXPECT_EQ(g_pPOVParseCache->GetCount(), 0u);
  EXPECT_HR(S_OK, Call(Init(), u"Y#CUR.A#Sales", FALSE, o));
  EXPECT_EQ(o[1], k2025) << "a keyword is resolved, not kept";
}

TEST_F(HostPOVTest, Guards) {
  Ids o;
  TestBstr pov(u"A#Sales");
  // One missing output pointer, the last, is enough for refusal, and the refusal makes no report.
  EXPECT_HR(E_INVALIDARG, Init()->GetIDsFromPOVString2(pov.Get(), VARIANT_TRUE, &o[0], &o[1], &o[2], &o[3], &o[4],
                                                       &o[5], &o[6], &o[7], &o[8], &o[9], &o[10], &o[11], nullptr));
  EXPECT_TRUE(Received().empty());
  // An object without Initialize is refused even though text and outputs are valid.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  EXPECT_HR(E_UNEXPECTED, Call(static_cast<IQxvDSRulesOMInit*>(fresh.Get()), u"A#Sales", VARIANT_TRUE, o));
}

TEST_F(HostPOVTest, CleansTheTextAndNamesItInItsReport) {
  Ids o;
  // Blanks and tabs stand at both ends and before the point. The internal parser is given such
  // text uncleaned and fails on blanks alone, so the cleaning belongs to the host's entry.
  EXPECT_HR(S_OK, Call(Init(), u" A#Sales\t.C1#Widgets\t ", FALSE, o));
  EXPECT_EQ(o, Kept(kSales, kQxvICPNone, kWidgets));
  // The text is held during the call for error reports and has to be empty again after a success.
  EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());

  ClearReports();
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Call(Init(), u"A#Nope", VARIANT_TRUE, o));
  ReportList expected = Twice(QXV_E_BAD_ACCOUNT, u"Nope");
  // The host's entry adds a third report after the two of the parser. Its parameter is empty too;
  // the POV text travels in the message.
  expected.push_back({QXV_E_BAD_ACCOUNT, 0, 0, u""});
  EXPECT_EQ(Received(), expected) << "the lookup, the parser, then the host's entry";
  const std::vector<QxMemReport> reports = QxMemReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(U8(reports[2].message), "A#Nope");
  EXPECT_EQ(U8(reports[2].file), "CQxvDSRulesOM.cpp");
  EXPECT_EQ(U8(m_rules->m_strInputParametersForErrorLogging.Str()), "A#Nope") << "kept after a failure";
}

// The parser's report of an unknown label names the line that looked up
// that item: three dimensions, three lines.
TEST_F(HostPOVTest, AnUnknownLabelIsReportedAtItsItemsLookup) {
  // Collects the source line of each parser report. A set drops duplicates, so three entries mean
  // three different lines.
  std::set<LONG> lines;
  for (const char16_t* pov : {u"S#Nope", u"E#Nope", u"A#Nope"}) {
    SCOPED_TRACE(U8(pov));
    Ids o;
    ClearReports();
    EXPECT_TRUE(FAILED(Call(Init(), pov, VARIANT_TRUE, o)));
    const std::vector<QxMemReport> reports = QxMemReports();
    // An ASSERT, because the report at index 1 is read next.
    ASSERT_EQ(reports.size(), 3u) << "the lookup, the parser, then the host's entry";
    EXPECT_EQ(U8(reports[1].file), "CQxvDSRulesOM.cpp");
    // Index 1 is the parser's own report, between the lookup's and that of the host's entry.
    lines.insert(reports[1].line);
  }
  EXPECT_EQ(lines.size(), 3u) << "not the line of the lookup helper";
}

// ---- the argument-list splitter ------------------------------------------------------

TEST_F(POVParserTest, SplitListToSafeArray) {
  // Must outlive the case table, as does longList, since the table keeps a bare pointer to the
  // text.
  const std::u16string longItem(150, u'x');
  const std::u16string longList = u"a, " + longItem;
  // The table separates two kinds of nothing: "()" gives an array without elements, the empty text
  // gives no array. An empty item counts between commas, so "a,,b" has three, but not at the end,
  // so "a," has one.
  struct Case {
    const char* name;
    const char16_t* list;
    bool isArray;
    std::vector<std::u16string> items;
  } cases[] = {
      {"quoted items in parentheses", u"(\"E#A\", \"[Base]\")", true, {u"E#A", u"[Base]"}},
      {"an empty item between commas", u"a,,b", true, {u"a", u"", u"b"}},
      {"nothing after the last comma", u"a,", true, {u"a"}},
      {"parentheses only: an array of no element", u"()", true, {}},
      {"empty: no array", u"", false, {}},
      {"blanks, tabs and line feeds trimmed", u" a \t,\n b ", true, {u"a", u"b"}},
      {"an item of any length", longList.c_str(), true, {u"a", longItem}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT v;
    // The variant is left without a meaningful value on purpose: the splitter has to set the type
    // itself, even for the empty list, where VT_EMPTY is expected.
    v.vt = VT_I4;  // overwritten
    ASSERT_HR(S_OK, m_rules->SplitListToSafeArray(c.list, &v));
    if (!c.isArray) {
      EXPECT_EQ(v.vt, VT_EMPTY);
      continue;
    }
    ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    CQxBSTRArray array;
    LONG lower = -1, upper = -1, count = -1;
    // The counts start at -1, so that an array without elements shows as a real 0 and not as a
    // value left alone.
    ASSERT_TRUE(array.Attach(v, lower, upper, count));
    EXPECT_EQ(lower, 0);
    std::vector<std::u16string> items;
    for (LONG i = 0; i < count; ++i) {
      CWideString s;
      EXPECT_TRUE(array.GetAt(i, s));
      items.push_back(s.Str());
    }
    EXPECT_EQ(items, c.items);
    array.Destroy();
  }
  EXPECT_TRUE(Received().empty());
}

// Lets first the creation of the array and then the storing of an element fail. Each has its own
// error code, which replaces the injected E_OUTOFMEMORY both in the result and in the report.
TEST_F(POVParserTest, SplitListToSafeArrayFailures) {
  struct Case {
    QxFault point;
    HRESULT hr;
  } cases[] = {{QxFault::SafeArrayCreate, QXV_E_SAFEARRAY_CREATE}, {QxFault::SafeArrayPutElement, QXV_E_SAFEARRAY_ACCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QxHrText(c.hr));
    // Removes the previous case's fault, so that each case meets its own alone.
    QxTestClearFaults();
    QxTestInjectFault(c.point, 0, 1, E_OUTOFMEMORY);
    ClearReports();
    VARIANT v;
    // Starts empty, so that the later check shows that a failed split leaves no half-filled array
    // behind.
    VariantInit(&v);
    EXPECT_HR(c.hr, m_rules->SplitListToSafeArray(u"a,b", &v));
    EXPECT_EQ(v.vt, VT_EMPTY);
    ReportList r = Received();
    ASSERT_FALSE(r.empty());
    // With both flags at 1 the splitter reports the failure as its own, unlike the 0, 0 that the
    // parser uses when passing an error on.
    EXPECT_EQ(r.back(), (Report{c.hr, 1, 1, u""}));
  }
  // Leaves no fault armed for the tests that follow.
  QxTestClearFaults();
}

}  // namespace
