// StatutoryDescendantInfoTests.cpp - the statutory descendant information:
// the build of a node's records, the prior period, the getters, and what a
// failing component call leaves behind.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "QxScriptCall.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

// A small application of its own: Top over A, B and Z; X below both A and
// B (so the first child decides); Y below B. Z joins Top in 2024 Feb.
namespace app {
// The IDs are free choices, but the builder and the expected values share them. Period IDs start
// at 10 while their positions start at 0, so code that confused an ID with an index would miss its
// cells.
constexpr LONG kMonthly = 1, kUSD = 5;
constexpr LONG kPer = 30, kYtd = 31;  // periodic, year-to-date
constexpr LONG k2023 = 20, k2024 = 21;
constexpr LONG kJan = 10, kFeb = 11, kMar = 12;
constexpr LONG kTop = 100, kEntA = 101, kEntB = 102, kEntX = 103, kEntY = 104, kEntZ = 105, kLone = 106;
// Methods are Custom1 members, which is why the same constants serve as the custom1 argument of
// Own and as the answer expected from GetMethod.
constexpr LONG kGlobal = kMemCustomMethodBase + 2, kEquity = kMemCustomMethodBase + 4;
}  // namespace app
using namespace app;

// The order of the entities matters: A is added under Top before B, which makes A the first child
// and decides the answer for X. The last argument of Scenario is the consolidate year-to-date
// setting that tells the two kinds of prior period apart.
std::shared_ptr<CMemApplication> BuildOwnershipApp() {
  CMemAppBuilder b(u"OWNERSHIP");
  b.Frequency(kMonthly, u"Monthly").Currency(kUSD, u"USD");
  b.Scenario(kPer, u"Per", kMonthly, kMemViewPeriodic, false);
  b.Scenario(kYtd, u"Ytd", kMonthly, kMemViewYTD, true);
  b.Year(k2023, u"2023");
  b.Year(k2024, u"2024");
  b.Period(kJan, u"Jan", kMonthly, 0);
  b.Period(kFeb, u"Feb", kMonthly, 1);
  b.Period(kMar, u"Mar", kMonthly, 2);
  b.Entity(kTop, u"Top", kUSD);
  b.Entity(kEntA, u"A", kUSD, {kTop});
  b.Entity(kEntB, u"B", kUSD, {kTop});
  b.Entity(kEntX, u"X", kUSD, {kEntA, kEntB});
  b.Entity(kEntY, u"Y", kUSD, {kEntB});
  b.Entity(kEntZ, u"Z", kUSD, {kTop});
  // Has no parent and no children, so it can never be a descendant of Top; tests use it for an
  // entity without a record.
  b.Entity(kLone, u"Lone", kUSD);
  // Puts Z below Top from Feb 2024 with no end. In Jan 2024 it is therefore no descendant,
  // although a cell is stored for it there.
  b.OrgRule({kTop, kEntZ, k2024, kFeb, -1, -1});
  b.Custom(1, 0, u"None");
  b.ConsolMethod(kGlobal, u"Global");
  b.ConsolMethod(kEquity, u"Equity");
  for (int c = 2; c <= 4; ++c) b.Custom(c, 0, u"None");
  b.Settings().appCurrency = kUSD;
  return b.Build();
}

// An ownership cell of a parent, the descendant as partner, stored year-to-date as the server keeps them.
void Own(CMemApplication& a, LONG s, LONG y, LONG p, LONG parent, LONG account, LONG entity, double value,
         LONG custom1 = 0) {
  // The descendant goes into the partner position and the parent into the entity position. Values
  // are percentages, so 80 is read back as 0.8. custom1 matters for method cells, where it names
  // the method and the value merely says whether it applies.
  a.SetCell({s, y, p, kMemViewYTD, parent, -1, kMemValueNone, account, entity, custom1, 0, 0, 0}, value, 0, false);
}

using InfoPtr = QxComPtr<CQxvObject<CQxvStatutoryDescendantInfo>>;

// Gives each test a fresh server holding the ownership cells below and an information object that
// is not initialised yet, so the guards can be tested before a test calls Initialize and Build.
class StatutoryInfoTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(BuildOwnershipApp());
    CMemApplication& a = *m_server->App();
    // The node Per 2024 Feb of Top.
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, kEntA, 100);
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, kEntB, 50);
    // A stored 0 must stay 0.0 and must not be taken for a missing cell, which answers 1.0.
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, kEntX, 0);
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, kEntY, QxNoData());  // a cell without data: the default stands
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, 0, 10);               // no partner: nobody's record
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPOwn, kEntA, 80);
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountDOwn, kEntA, 60);
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountMethod, kEntA, 1, kGlobal);
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountMethod, kEntB, 0, kEquity);  // value 0: no method
    Own(a, kPer, k2024, kFeb, kTop, kQxvAccountPCon, kEntZ, 90);
    // Its prior period, Jan 2024: Z was not below Top then.
    Own(a, kPer, k2024, kJan, kTop, kQxvAccountPCon, kEntA, 40);
    Own(a, kPer, k2024, kJan, kTop, kQxvAccountMethod, kEntA, 1, kEquity);
    // Stored on purpose although Z does not belong to Top in January: with organisation by period
    // on, the build has to ignore this cell; with it off, it must answer 0.7.
    Own(a, kPer, k2024, kJan, kTop, kQxvAccountPCon, kEntZ, 70);
    // The last period of 2023, the prior period of Jan 2024 and of any year-to-date node of 2024.
    Own(a, kPer, k2023, kMar, kTop, kQxvAccountPCon, kEntA, 30);
    // Differs from the 30 of the periodic scenario, so reading the wrong scenario's December-end
    // cell would show up as 0.3 instead of 0.25.
    Own(a, kYtd, k2023, kMar, kTop, kQxvAccountPCon, kEntA, 25);
    m_info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  }
  // The object goes before the server because it holds pointers to the server's components.
  void TearDown() override {
    m_info.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }

  HRESULT Initialize() {
    return m_info->Initialize(m_server->Metadata(), m_server->Data(), m_server->OrgByPeriod(),
                              m_server->ErrorHandler(), 0.0);
  }
  // Builds the records of one node, replacing those of the node before. Initialize must have
  // succeeded first.
  HRESULT Build(LONG s, LONG y, LONG p, LONG parent) { return m_info->InitStatutoryDescendantArray(s, y, p, parent); }

  struct Found {
    bool found;
    double value;
  };
  // Reads one percentage by the full node key. Both out values start with something no getter
  // returns: 0x1234 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that succeeds without
  // setting the flag is noticed.
  Found PCon(LONG s, LONG y, LONG p, LONG parent, LONG e) {
    VARIANT_BOOL f = 0x1234;
    DOUBLE d = -7;
    EXPECT_HR(S_OK, m_info->GetPCon(s, y, p, parent, e, &f, &d));
    EXPECT_TRUE(f == VARIANT_TRUE || f == VARIANT_FALSE);
    return {f == VARIANT_TRUE, d};
  }
  LONG Child(LONG e) {
    LONG c = 7;
    EXPECT_HR(S_OK, m_info->GetImmediateChildOfConsolidationParent(e, &c));
    return c;
  }
  // The prior getters have no found flag, so the number alone tells the cases apart: 0.0 for an
  // entity without a record, 1.0 for a record that has no stored prior value.
  double PConPrior(LONG e) {
    DOUBLE d = -7;
    EXPECT_HR(S_OK, m_info->GetPConPrior(e, &d));
    return d;
  }
  // Whether any getter still answers for the node: what a failed build must leave.
  bool AnswersAnything(LONG s, LONG y, LONG p, LONG parent) {
    // Lone and Top are left out, since neither has a record even after a good build. The helpers
    // also expect S_OK, so an empty store must answer "not found" and not fail.
    for (LONG e : {kEntA, kEntB, kEntX, kEntY, kEntZ})
      if (PCon(s, y, p, parent, e).found || Child(e) != -1) return true;
    return false;
  }

  std::unique_ptr<QxMemServer> m_server;
  InfoPtr m_info;
};

}  // namespace

// Covers both guards, which the methods test in a fixed order: uninitialised gives E_UNEXPECTED
// even with null pointers, and only after Initialize does a null pointer give E_INVALIDARG.
TEST_F(StatutoryInfoTest, EveryMethodButInitializeWaitsForIt) {
  LONG l = 7;
  DOUBLE d = 7;
  VARIANT_BOOL f = 7;
  // Not initialised comes before the null test.
  EXPECT_HR(E_UNEXPECTED, Build(kPer, k2024, kFeb, kTop));
  EXPECT_HR(E_UNEXPECTED, m_info->GetImmediateChildOfConsolidationParent(kEntA, nullptr));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPConPrior(kEntA, nullptr));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPOwnPrior(kEntA, &d));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPDirectOwnPrior(kEntA, &d));
  EXPECT_HR(E_UNEXPECTED, m_info->GetMethodPrior(kEntA, &l));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPCon(kPer, k2024, kFeb, kTop, kEntA, nullptr, nullptr));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPOwn(kPer, k2024, kFeb, kTop, kEntA, &f, &d));
  EXPECT_HR(E_UNEXPECTED, m_info->GetPDirectOwn(kPer, k2024, kFeb, kTop, kEntA, &f, &d));
  EXPECT_HR(E_UNEXPECTED, m_info->GetMethod(kPer, k2024, kFeb, kTop, kEntA, &f, &l));
  // The refused getters must not have touched the out value.
  EXPECT_EQ(l, 7);

  ASSERT_HR(S_OK, Initialize());
  EXPECT_HR(E_INVALIDARG, m_info->GetImmediateChildOfConsolidationParent(kEntA, nullptr));
  EXPECT_HR(E_INVALIDARG, m_info->GetMethodPrior(kEntA, nullptr));
  EXPECT_HR(E_INVALIDARG, m_info->GetPCon(kPer, k2024, kFeb, kTop, kEntA, nullptr, &d));
  EXPECT_HR(E_INVALIDARG, m_info->GetMethod(kPer, k2024, kFeb, kTop, kEntA, &f, nullptr));
  // Initialised with no node yet: nothing found.
  EXPECT_FALSE(PCon(kPer, k2024, kFeb, kTop, kEntA).found);
  EXPECT_TRUE(Reports().empty());
}

// Null arguments are refused before the object gives anything up, so the node built earlier still
// answers. An Initialize that fails later, while fetching interfaces or dimensions, does clear the
// object.
TEST_F(StatutoryInfoTest, NullComponentsAreRefusedAndLeaveTheObjectAsItWas) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  IUnknown* md = m_server->Metadata();
  IUnknown* data = m_server->Data();
  IUnknown* org = m_server->OrgByPeriod();
  EXPECT_HR(E_INVALIDARG, m_info->Initialize(nullptr, data, org, nullptr, 0.0));
  EXPECT_HR(E_INVALIDARG, m_info->Initialize(md, nullptr, org, nullptr, 0.0));
  EXPECT_HR(E_INVALIDARG, m_info->Initialize(md, data, nullptr, nullptr, 0.0));
  EXPECT_TRUE(PCon(kPer, k2024, kFeb, kTop, kEntA).found);
  EXPECT_TRUE(Reports().empty());
}

// An answer needs scenario, year, period and parent to match the node or its prior period. The row
// for Jan 2023 shares the period ID of the prior period, Jan 2024, so it would be found by mistake
// if the year were not compared.
TEST_F(StatutoryInfoTest, NodeGettersAnswerTheNodesPeriodAndItsPriorPeriodOnly) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  struct Row {
    const char* name;
    LONG s, y, p, parent, e;
    bool found;
    double value;
  } rows[] = {
      {"the node's period", kPer, k2024, kFeb, kTop, kEntA, true, 1.0},
      {"the prior period", kPer, k2024, kJan, kTop, kEntA, true, 0.4},
      {"the prior period's number in another year", kPer, k2023, kJan, kTop, kEntA, false, 0.0},
      {"another period", kPer, k2024, kMar, kTop, kEntA, false, 0.0},
      {"another scenario", kYtd, k2024, kFeb, kTop, kEntA, false, 0.0},
      {"another parent", kPer, k2024, kFeb, kEntB, kEntX, false, 0.0},
      {"an entity without a record", kPer, k2024, kFeb, kTop, kLone, false, 0.0},
      {"the parent itself has no record", kPer, k2024, kFeb, kTop, kTop, false, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Found f = PCon(r.s, r.y, r.p, r.parent, r.e);
    EXPECT_EQ(f.found, r.found);
    EXPECT_DOUBLE_EQ(f.value, r.value);
  }

  // The other three node getters read their own fields, the method as a Custom1 member.
  VARIANT_BOOL found = 0;
  DOUBLE d = 0;
  LONG method = 0;
  EXPECT_HR(S_OK, m_info->GetPOwn(kPer, k2024, kFeb, kTop, kEntA, &found, &d));
  EXPECT_EQ(found, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(d, 0.8);
  EXPECT_HR(S_OK, m_info->GetPDirectOwn(kPer, k2024, kFeb, kTop, kEntA, &found, &d));
  EXPECT_DOUBLE_EQ(d, 0.6);
  EXPECT_HR(S_OK, m_info->GetMethod(kPer, k2024, kFeb, kTop, kEntA, &found, &method));
  EXPECT_EQ(method, kGlobal);
  // Asking with the prior period's key reads the prior record: A was stored with Equity in January
  // and with Global in February.
  EXPECT_HR(S_OK, m_info->GetMethod(kPer, k2024, kJan, kTop, kEntA, &found, &method));
  EXPECT_EQ(found, VARIANT_TRUE);
  EXPECT_EQ(method, kEquity);
  EXPECT_HR(S_OK, m_info->GetMethod(kYtd, k2024, kFeb, kTop, kEntA, &found, &method));
  EXPECT_EQ(found, VARIANT_FALSE);
  // A node that is not held gives no method, which is -1, since 0 is an ordinary Custom1 member.
  EXPECT_EQ(method, -1);
}

// Consolidation threads read one node's information side by side: a getter
// takes the lock for reading only, so another thread's read hold never blocks it.
TEST_F(StatutoryInfoTest, GettersAnswerWhileAnotherThreadReads) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  // The reader sets the first promise once it holds the lock and waits for the second before
  // letting go, so the hold lasts exactly as long as the test needs it.
  std::promise<void> held, release;
  std::thread reader([&] {
    ASSERT_TRUE(m_info->m_lock.LockRead());
    held.set_value();
    release.get_future().wait();
    m_info->m_lock.UnlockRead();
  });
  // Without this wait the getters could finish before the lock was taken, and the test would prove
  // nothing.
  held.get_future().wait();
  // Each lambda has its own out values, so the threads share nothing but the object under test.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> getters = {
      {"GetPCon", [&] { VARIANT_BOOL f; DOUBLE d; return m_info->GetPCon(kPer, k2024, kFeb, kTop, kEntA, &f, &d); }},
      {"GetPOwn", [&] { VARIANT_BOOL f; DOUBLE d; return m_info->GetPOwn(kPer, k2024, kFeb, kTop, kEntA, &f, &d); }},
      {"GetPDirectOwn",
       [&] { VARIANT_BOOL f; DOUBLE d; return m_info->GetPDirectOwn(kPer, k2024, kFeb, kTop, kEntA, &f, &d); }},
      {"GetMethod", [&] { VARIANT_BOOL f; LONG m; return m_info->GetMethod(kPer, k2024, kFeb, kTop, kEntA, &f, &m); }},
      {"GetPConPrior", [&] { DOUBLE d; return m_info->GetPConPrior(kEntA, &d); }},
      {"GetPOwnPrior", [&] { DOUBLE d; return m_info->GetPOwnPrior(kEntA, &d); }},
      {"GetPDirectOwnPrior", [&] { DOUBLE d; return m_info->GetPDirectOwnPrior(kEntA, &d); }},
      {"GetMethodPrior", [&] { LONG m; return m_info->GetMethodPrior(kEntA, &m); }},
      {"GetImmediateChildOfConsolidationParent",
       [&] { LONG c; return m_info->GetImmediateChildOfConsolidationParent(kEntA, &c); }},
  };
  std::vector<std::future<HRESULT>> answers;
  // The explicit launch policy is needed: a deferred task would not start until get() and would
  // never be ready in the timed wait below.
  for (const auto& getter : getters) answers.push_back(std::async(std::launch::async, getter.second));
  for (size_t i = 0; i < answers.size(); ++i) {
    // The limit turns a getter that asks for exclusive access into a failed expectation; waiting
    // without one would hang, because the reader is not released until later.
    const bool answered = answers[i].wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << getters[i].first << " waited for the reader";
    // One blocked getter settles the matter, and going on could cost five more seconds for each of
    // the others.
    if (!answered) break;
  }
  // The reader must be released before the results are fetched. A getter that was blocked can then
  // finish, and neither get() nor the destructors of the futures wait forever.
  release.set_value();
  reader.join();
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_HR(S_OK, answers[i].get()) << getters[i].first;
}

// Shows how a cell becomes a value: percentages are divided by 100, a missing one counts as 1.0,
// and a method counts only if its cell is not 0. B has an Equity cell of 0 and so has no method.
TEST_F(StatutoryInfoTest, StoredPercentagesAndMethods) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  struct Row {
    const char* name;
    LONG e;
    double pcon;
    LONG method;
  } rows[] = {
      {"100 is 1.0; a method with a value gives its Custom1 member", kEntA, 1.0, kGlobal},
      {"50 is 0.5; a method of value 0 is none", kEntB, 0.5, -1},
      {"0 is 0.0", kEntX, 0.0, -1},
      {"a cell without data leaves 1.0", kEntY, 1.0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DOUBLE_EQ(PCon(kPer, k2024, kFeb, kTop, r.e).value, r.pcon);
    VARIANT_BOOL found = 0;
    LONG method = 0;
    EXPECT_HR(S_OK, m_info->GetMethod(kPer, k2024, kFeb, kTop, r.e, &found, &method));
    EXPECT_EQ(method, r.method);
    DOUBLE own = 0;
    EXPECT_HR(S_OK, m_info->GetPOwn(kPer, k2024, kFeb, kTop, r.e, &found, &own));
    // Only A has a stored POwn cell, 80; the other records keep the default.
    EXPECT_DOUBLE_EQ(own, r.e == kEntA ? 0.8 : 1.0) << "no stored ownership answers 1.0";
  }
}

// For each descendant the build records the child of the consolidation parent through which it is
// reached. An entity with several paths gets one answer, and that follows the order of the
// children, not the order of the descendants.
TEST_F(StatutoryInfoTest, ImmediateChildIsTheFirstChildAboveTheDescendant) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  EXPECT_EQ(Child(kEntA), kEntA) << "a direct child is its own";
  EXPECT_EQ(Child(kEntY), kEntB) << "a grandchild gets the child above it";
  EXPECT_EQ(Child(kEntX), kEntA) << "below two children: the first in the organisation's order";
  EXPECT_EQ(Child(kEntZ), kEntZ) << "a child of this period";
  // An entity without a record gives -1 and still S_OK, so callers have to test the value.
  EXPECT_EQ(Child(kLone), -1);
  EXPECT_EQ(Child(kTop), -1);
}

// A periodic node looks one period back and, from the first period, to the last one of the year
// before; a year-to-date node goes to the end of the year before from any period. Jan 2024 thus
// leads to Mar 2023, the last period here, and its stored 30 gives 0.3.
TEST_F(StatutoryInfoTest, PriorPeriodOfPeriodicAndYearToDateNodes) {
  ASSERT_HR(S_OK, Initialize());
  struct Row {
    const char* name;
    LONG s, y, p;
    LONG priorYear, priorPeriod;  // -1: none
    double priorPCon;             // of A
  } rows[] = {
      {"periodic, a later period: the period before", kPer, k2024, kFeb, k2024, kJan, 0.4},
      {"periodic, the first period: the last of the year before", kPer, k2024, kJan, k2023, kMar, 0.3},
      {"year-to-date: the last period of the year before", kYtd, k2024, kFeb, k2023, kMar, 0.25},
      {"periodic, a later period of the first year", kPer, k2023, kFeb, k2023, kJan, 1.0},
      {"periodic, the first period of the first year: none", kPer, k2023, kJan, -1, -1, 1.0},
      {"year-to-date in the first year: none", kYtd, k2023, kFeb, -1, -1, 1.0},
  };
  // The order of the rows is part of the test. Each of the two rows without a prior period follows
  // a build that had one, so values left over from that build would be seen.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row after the first builds over a node that had a prior period.
    ASSERT_HR(S_OK, Build(r.s, r.y, r.p, kTop));
    EXPECT_EQ(m_info->m_lPriorYear, r.priorYear);
    EXPECT_EQ(m_info->m_lPriorPeriod, r.priorPeriod);
    // 1.0 stands for two cases: a prior period with no stored cell, as in Jan 2023, and no prior
    // period at all.
    EXPECT_DOUBLE_EQ(PConPrior(kEntA), r.priorPCon);
    if (r.priorPeriod == -1) {
      LONG method = 0;
      EXPECT_HR(S_OK, m_info->GetMethodPrior(kEntA, &method));
      EXPECT_EQ(method, -1);
      // No prior period answers for the last one's.
      EXPECT_FALSE(PCon(r.s, k2024, kJan, kTop, kEntA).found);
    } else {
      EXPECT_TRUE(PCon(r.s, r.priorYear, r.priorPeriod, kTop, kEntA).found);
    }
  }
}

TEST_F(StatutoryInfoTest, AnEntityThatJoinedInTheNodesPeriodHoldsNothingBefore) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  // Z's February cell of 90 counts as usual; only what lies before it joined is set to nothing.
  EXPECT_DOUBLE_EQ(PCon(kPer, k2024, kFeb, kTop, kEntZ).value, 0.9);
  EXPECT_DOUBLE_EQ(PConPrior(kEntZ), 0.0) << "its Jan cell does not count";
  DOUBLE own = 7, direct = 7;
  LONG method = 7;
  // Ownership must be 0.0 here and not the usual default of 1.0, since a default would claim that
  // Z was fully owned before it belonged to Top.
  EXPECT_HR(S_OK, m_info->GetPOwnPrior(kEntZ, &own));
  EXPECT_HR(S_OK, m_info->GetPDirectOwnPrior(kEntZ, &direct));
  EXPECT_HR(S_OK, m_info->GetMethodPrior(kEntZ, &method));
  EXPECT_EQ(own, 0.0);
  EXPECT_EQ(direct, 0.0);
  EXPECT_EQ(method, -1);
  EXPECT_DOUBLE_EQ(PConPrior(kEntA), 0.4) << "the others keep their prior values";

  // Without organisation by period the prior cell stands.
  m_server->App()->Settings().orgByPeriodEnabled = false;
  // The setting is read during a build, so changing it has no effect on the records until the node
  // is built again. The January cell of 70 then counts.
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  EXPECT_DOUBLE_EQ(PConPrior(kEntZ), 0.7);
}

// Switches from Top to A and then to X. Records that survived from the larger node would answer
// for entities that are not below the new parent.
TEST_F(StatutoryInfoTest, ABuildKeepsNothingOfTheNodeBefore) {
  ASSERT_HR(S_OK, Initialize());
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
  // Makes sure that Y had a record, so that its absence after the next build means something.
  ASSERT_EQ(Child(kEntY), kEntB);
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kEntA));
  EXPECT_EQ(Child(kEntX), kEntX);
  EXPECT_EQ(Child(kEntY), -1) << "Y is no descendant of A: an answer would send eliminations to B";
  // 0.0 is the answer for no record; a record left behind without a stored January cell would give
  // 1.0.
  EXPECT_EQ(PConPrior(kEntY), 0.0);
  // A parent without children: no records, and the build succeeds.
  ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kEntX));
  EXPECT_FALSE(AnswersAnything(kPer, k2024, kFeb, kEntX));
  EXPECT_TRUE(Reports().empty());
}

// Each row breaks one component call at a chosen point of the build. The failure must come back as
// the result, be reported at each level that catches it, and leave no record of the old node or of
// the half-built one.
TEST_F(StatutoryInfoTest, AFailedBuildLeavesAnEmptyStore) {
  ASSERT_HR(S_OK, Initialize());
  struct Row {
    const char* name;
    const char* op;  // null: the data buffer's creation fails
    HRESULT hr;
    HRESULT expected;
    // The number of calls to let through before one fails, which picks a call site when the build
    // uses the same operation several times. A skip of 2 on GetDescendants, for example, fails its
    // third call.
    unsigned skip;
    size_t reports;  // each level that catches the failure reports it
    LONG flag1, flag2;
  } rows[] = {
      {"the scenario's view", "IQxvDSScenarios::GetConsolidateYTD", E_FAIL, E_FAIL, 0, 1, 0, 0},
      {"the descendants", "IQxvDSOrgByPeriod::GetDescendants", E_INVALIDARG, E_INVALIDARG, 0, 1, 0, 0},
      {"a descendant's ID", "IQxvDSTreeInfo::CheckItemID", E_INVALIDARG, E_INVALIDARG, 2, 1, 0, 0},
      {"the child test", "IQxvDSOrgByPeriod::IsChild", E_FAIL, E_FAIL, 1, 1, 0, 0},
      {"the children", "IQxvDSOrgByPeriod::GetChildren", E_FAIL, E_FAIL, 0, 1, 0, 0},
      {"a child's children", "IQxvDSOrgByPeriod::HasChildren", E_FAIL, E_FAIL, 1, 1, 0, 0},
      {"the descendants of a child", "IQxvDSOrgByPeriod::GetDescendants", E_FAIL, E_FAIL, 2, 1, 0, 0},
      {"a child's descendants answer a null array", "IQxvDSOrgByPeriod::GetDescendants", S_OK, S_OK, 1, 0, 0, 0},
      {"the buffer", nullptr, E_OUTOFMEMORY, E_OUTOFMEMORY, 0, 1, 1, 1},
      {"the buffer answers null", nullptr, S_OK, QXV_E_CREATE_OBJECT, 0, 1, 1, 1},
      {"the parent's cube", "IQxvDSData2::GetCurrencyCube", E_INVALIDARG, E_INVALIDARG, 0, 2, 0, 0},
      {"the parent's cube is null", "IQxvDSData2::GetCurrencyCube", S_OK, QXV_E_UNEXPECTED, 1, 2, 1, 1},
      {"a load", "IQxvDSCurrencyCube2::LoadDataToBuffer", E_FAIL, E_FAIL, 3, 2, 0, 0},
      {"the period's frequency", "IQxvDSPeriods::GetPeriodInfo", E_INVALIDARG, E_INVALIDARG, 0, 2, 0, 0},
      {"a record", "IQxvMDDataBuffer::GetRecord", E_FAIL, E_FAIL, 2, 2, 0, 0},
      {"the organisation-by-period setting", "IQxvDSMetadata::GetOrgByPeriodEnabled", E_FAIL, E_FAIL, 0, 2, 0, 0},
      {"the prior descendant test", "IQxvDSOrgByPeriod::IsDescendant", E_FAIL, E_FAIL, 0, 2, 1, 0},
      {"emptying the buffer", "IQxvMDDataBuffer::Clear", E_FAIL, E_FAIL, 1, 2, 0, 0},
  };
  std::set<LONG> orgListLines;  // a failing list of children or descendants: each call's own line
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A complete node has to exist first; otherwise the empty store expected at the end would be
    // no proof that the failed build cleared anything.
    ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
    ASSERT_TRUE(AnswersAnything(kPer, k2024, kFeb, kTop));
    // The successful build above has already used these operations, so faults and counts are reset
    // before a new failure is armed.
    QxMemResetFaults();
    QxTestClearCoCreateFailures();
    ClearReports();
    if (r.op)
      QxMemFailOperation(r.op, r.hr, 1, r.skip);
    else
      QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, r.hr);
    EXPECT_HR(r.expected, Build(kPer, k2024, kFeb, kTop));
    // Disarmed before the checks, so that a fault not yet used up cannot disturb the getters
    // called below.
    QxMemResetFaults();
    QxTestClearCoCreateFailures();
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_EQ(reports.size(), r.reports);
    // In this row the build succeeds and its records are valid, so the checks for an empty store
    // do not apply.
    if (r.reports == 0) continue;  // a null array is no descendant: no failure
    for (const QxMemReport& rep : reports) {
      EXPECT_HR(r.expected, rep.hr);
      EXPECT_EQ(U8(rep.file), "CQxvStatutoryDescendantInfo.cpp");
      EXPECT_EQ(rep.kind, 1) << "through the host's handler";
    }
    // The first report comes from the level where the call failed, so it carries the row's flags;
    // the outer level reports afterwards.
    EXPECT_EQ(reports.front().flag1, r.flag1);
    EXPECT_EQ(reports.front().flag2, r.flag2);
    // Three rows get this far with GetDescendants or GetChildren failing: the parent's
    // descendants, its children and a child's descendants. Each must report its own line, hence
    // the three distinct lines expected after the loop.
    if (r.op && std::string(r.op).find("IQxvDSOrgByPeriod::Get") == 0)
      orgListLines.insert(reports.front().line);
    if (r.reports == 2) {
      EXPECT_EQ(reports.back().flag1, 0) << "the build passes the pass's failure on";
    }
    EXPECT_FALSE(AnswersAnything(kPer, k2024, kFeb, kTop));
    // The node's key is cleared too, so that no later lookup can match the node whose build
    // failed.
    EXPECT_EQ(m_info->m_lParent, -1);
    EXPECT_EQ(PConPrior(kEntA), 0.0);
  }
  EXPECT_EQ(orgListLines.size(), 3u) << "not the line of the helper that reads the lists";
}

// An Initialize that fails halfway must drop everything, even if the object was working before.
// Each row first sets up a good object with a node, then breaks one step of a second Initialize.
TEST_F(StatutoryInfoTest, AFailedInitializeIsReportedAndLeavesItUninitialised) {
  struct Row {
    const char* name;
    // Arms the row's fault. A fault of S_OK makes the call succeed with a null pointer, and the
    // code under test must turn that into an error of its own: QXV_E_NOINTERFACE for an interface,
    // QXV_E_UNEXPECTED for a dimension.
    std::function<void()> arm;
    HRESULT expected;
    const char* param;
    LONG flag1;
  } rows[] = {
      {"the data component", [] { QxMemFailQueryInterface(IID_IQxvDSData2, E_NOINTERFACE); }, E_NOINTERFACE, "", 1},
      {"the organisation answers null", [] { QxMemFailQueryInterface(IID_IQxvDSOrgByPeriod, S_OK); },
       QXV_E_NOINTERFACE, "IQxvDSOrgByPeriod", 1},
      {"a dimension", [] { QxMemFailOperation("IQxvDSMetadata::GetPeriods", E_FAIL); }, E_FAIL, "", 0},
      {"a null dimension", [] { QxMemFailOperation("IQxvDSMetadata::GetYears", S_OK); }, QXV_E_UNEXPECTED, "", 1},
      {"a dimension's tree", [] { QxMemFailQueryInterface(IID_IQxvDSTreeInfo, S_OK, 1, 3); }, QXV_E_NOINTERFACE,
       "IQxvDSTreeInfo", 1},
      {"the entities' own interface", [] { QxMemFailQueryInterface(IID_IQxvDSEntities, S_OK); }, QXV_E_NOINTERFACE,
       "IQxvDSEntities", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Initialize());
    ASSERT_HR(S_OK, Build(kPer, k2024, kFeb, kTop));
    ClearReports();
    r.arm();
    EXPECT_HR(r.expected, Initialize());
    QxMemResetFaults();
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(U8(reports[0].param), r.param);
    EXPECT_EQ(reports[0].flag1, r.flag1);
    // The handler passed to the failing call receives the report, so it must be in place before
    // the components are fetched.
    EXPECT_EQ(reports[0].handlerId, m_server->ErrorHandlerId());
    DOUBLE d = 0;
    // E_UNEXPECTED is the answer of an object that was never initialised; the node built before is
    // out of reach.
    EXPECT_HR(E_UNEXPECTED, m_info->GetPConPrior(kEntA, &d));
    EXPECT_FALSE(m_info->m_pMetadata) << "nothing held";
  }
}

// Calls the same methods by name with VARIANT arguments, which covers the conversion of out
// values: a flag arrives as VT_BOOL, a percentage as VT_R8 and a member as VT_I4.
TEST_F(StatutoryInfoTest, ServedThroughIDispatchAsTheHostsScriptsCallIt) {
  QxComPtr<IDispatch> disp;
  ASSERT_HR(S_OK, m_info->QueryInterface(IID_IDispatch, disp.PutVoid()));
  ASSERT_HR(S_OK, Initialize());
  EXPECT_HR(S_OK, QxScriptCall(disp.Get(), u"InitStatutoryDescendantArray",
                               {QxArgI4(kPer), QxArgI4(k2024), QxArgI4(kFeb), QxArgI4(kTop)}));
  VARIANT found, value;
  // Both must be valid empty VARIANTs before they are passed by reference, since the call may
  // clear the old content before storing a result.
  VariantInit(&found);
  VariantInit(&value);
  // The name is written in lower case on purpose: names are found without regard to case.
  EXPECT_HR(S_OK, QxScriptCall(disp.Get(), u"getpown",
                               {QxArgI4(kPer), QxArgI4(k2024), QxArgI4(kFeb), QxArgI4(kTop), QxArgI4(kEntA),
                                QxArgRef(&found), QxArgRef(&value)}));
  EXPECT_EQ(found.vt, VT_BOOL);
  EXPECT_EQ(found.boolVal, VARIANT_TRUE);
  EXPECT_EQ(value.vt, VT_R8);
  EXPECT_DOUBLE_EQ(value.dblVal, 0.8);
  // value still holds the VT_R8 of the call before, so this also shows that the type is replaced
  // along with the number.
  EXPECT_HR(S_OK, QxScriptCall(disp.Get(), u"GetImmediateChildOfConsolidationParent",
                               {QxArgI4(kEntY), QxArgRef(&value)}));
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, kEntB);
  VariantClear(&found);
  VariantClear(&value);

  QxComPtr<ISupportErrorInfo> support;
  ASSERT_HR(S_OK, m_info->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()));
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IQxvStatutoryDescendantInfo));
  // Rich error information is claimed for the object's own interface only; S_FALSE is the regular
  // answer for any other.
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
}

// The sample application: France joins West in 2025, so its prior period is before it belonged there.
using SampleOwnershipTest = QxMemTest;

TEST_F(SampleOwnershipTest, WestIn2025JanHasFranceOnlyInTheNodesPeriod) {
  namespace s = qx_sample;
  QxMemServer server(QxMemBuildSampleApp());
  // Declared after the server, so it is destroyed first and lets go of the server's components
  // while they still exist.
  InfoPtr info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  ASSERT_HR(S_OK, info->Initialize(server.Metadata(), server.Data(), server.OrgByPeriod(), server.ErrorHandler(), 0));
  ASSERT_HR(S_OK, info->InitStatutoryDescendantArray(s::kActual, s::k2025, s::kJan, s::kWest));
  // January is the first period, so the prior period is the last one of the year before.
  EXPECT_EQ(info->m_lPriorYear, s::k2024);
  EXPECT_EQ(info->m_lPriorPeriod, s::kDec);
  VARIANT_BOOL found = 0;
  DOUBLE own = 0;
  EXPECT_HR(S_OK, info->GetPOwn(s::kActual, s::k2025, s::kJan, s::kWest, s::kFrance, &found, &own));
  EXPECT_EQ(found, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(own, 0.8);
  EXPECT_HR(S_OK, info->GetPOwn(s::kActual, s::k2024, s::kDec, s::kWest, s::kFrance, &found, &own));
  // France has a record for the prior period, so it is found, but with 0.0 because it was not yet
  // below West. "Found" therefore does not mean that the entity was owned then.
  EXPECT_EQ(found, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(own, 0.0);
  LONG method = 0;
  EXPECT_HR(S_OK, info->GetMethodPrior(s::kFrance, &method));
  EXPECT_EQ(method, -1);
  EXPECT_HR(S_OK, info->GetPOwn(s::kActual, s::k2024, s::kDec, s::kWest, s::kGermany, &found, &own));
  // Germany was below West in both periods, so the 0.0 above is due to France's joining and not to
  // the prior period as a whole.
  EXPECT_DOUBLE_EQ(own, 1.0);
  LONG child = 0;
  EXPECT_HR(S_OK, info->GetImmediateChildOfConsolidationParent(s::kEast, &child));
  EXPECT_EQ(child, -1) << "East is Group's";
}
