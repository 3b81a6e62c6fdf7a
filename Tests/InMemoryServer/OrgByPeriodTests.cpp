// OrgByPeriodTests.cpp - the organisation by period of the sample: France joins West in 2025.
#include "MemTestHelpers.h"
#include "QxvDSOrgByPeriod.h"

using namespace qx_sample;
using Ids = std::vector<LONG>;

// Adds the interface for the organisation by period to the sample fixture. The pointer comes from
// the server that the base class creates, so it is taken after the base SetUp and released before
// the base TearDown destroys the server.
class MemOrgTest : public MemSampleTest {
 protected:
  void SetUp() override {
    MemSampleTest::SetUp();
    m_org = Query<IQxvDSOrgByPeriod>(m_server->OrgByPeriod());
    ASSERT_TRUE(m_org);
  }
  void TearDown() override {
    m_org.Reset();
    MemSampleTest::TearDown();
  }
  QxComPtr<IQxvDSOrgByPeriod> m_org;
};

TEST_F(MemOrgTest, TwoYearsTwoOrganisations) {
  // France is the only difference between the years. In 2024 the descendants of Group are East,
  // West, Germany and Corporate, which makes 4, and France makes it 5 in 2025. West has children
  // in both years and so is never among the base members.
  const struct {
    LONG year;
    Ids members, westChildren, groupBase;
    VARIANT_BOOL franceBelowGroup;
    LONG groupDescendants;
  } rows[] = {
      {k2024,
       {kGroup, kEast, kWest, kGermany, kCorporate},
       {kGermany},
       {kEast, kGermany, kCorporate},
       VARIANT_FALSE,
       4},
      {k2025,
       {kGroup, kEast, kWest, kGermany, kFrance, kCorporate},
       {kGermany, kFrance},
       {kEast, kGermany, kFrance, kCorporate},
       VARIANT_TRUE,
       5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.year);
    VARIANT v;
    // ASSERT stops the test here if the call fails, because v is not initialised and TakeIds must
    // not read it then.
    ASSERT_HR(S_OK, m_org->GetMembers(kActual, r.year, kMar, &v));
    EXPECT_EQ(TakeIds(&v), r.members);
    // A quarter is accepted as the period just like a month. GetChildren has slot 15 in this
    // interface but 14 in IQxvDSTreeInfo.
    ASSERT_HR(S_OK, CallSlot(m_org.Get(), 15, LONG{kActual}, r.year, LONG{kQ1}, LONG{kWest}, &v));  // GetChildren
    EXPECT_EQ(TakeIds(&v), r.westChildren);
    ASSERT_HR(S_OK, m_org->GetBaseMembers(kActual, r.year, kMar, kGroup, 0, &v));
    EXPECT_EQ(TakeIds(&v), r.groupBase);
    VARIANT_BOOL vb = 1;
    EXPECT_HR(S_OK, CallSlot(m_org.Get(), 25, LONG{kActual}, r.year, LONG{kMar}, LONG{kFrance}, LONG{kGroup}, &vb));
    EXPECT_EQ(vb, r.franceBelowGroup);
    EXPECT_HR(S_OK, m_org->IsDescendant(kActual, r.year, kMar, kFrance, -1, &vb));  // in the organisation at all
    EXPECT_EQ(vb, r.franceBelowGroup);
    LONG n = 0;
    EXPECT_HR(S_OK, m_org->GetNumDescendants(kActual, r.year, kMar, kGroup, &n));
    EXPECT_EQ(n, r.groupDescendants);
  }
}

// Scenario, year and period -1 (no data unit, as in a rule-file check): every link of any period holds.
TEST_F(MemOrgTest, WithoutADataUnitTheWholeHierarchyCounts) {
  VARIANT v;
  // France appears although its link starts only in 2025, because without a year no rule is
  // applied.
  ASSERT_HR(S_OK, m_org->GetBaseMembers(-1, -1, -1, kWest, 0, &v));
  EXPECT_EQ(TakeIds(&v), (Ids{kGermany, kFrance}));
  VARIANT_BOOL vb = 0;
  EXPECT_HR(S_OK, m_org->IsDescendant(-1, -1, -1, kFrance, kGroup, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(E_INVALIDARG, m_org->GetBaseMembers(kActual, -1, kMar, kWest, 0, &v)) << "only all three -1";
}

TEST_F(MemOrgTest, RelationsAndCountsOfOnePeriod) {
  VARIANT_BOOL vb = 0;
  LONG n = 0;
  EXPECT_HR(S_OK, m_org->HasChildren(kActual, k2024, kJan, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(S_OK, m_org->IsChild(kActual, k2025, kJan, kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(S_OK, m_org->IsChild(kActual, k2024, kJan, kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
  // The three children are East, West and Corporate. A parent of -1 in the next count covers the
  // whole organisation, and in 2024 its base members are East, Germany and Corporate.
  EXPECT_HR(S_OK, m_org->GetNumChildren(kActual, k2025, kJan, kGroup, &n));
  EXPECT_EQ(n, 3);
  EXPECT_HR(S_OK, m_org->GetNumBase(kActual, k2024, kJan, -1, 0, &n));
  EXPECT_EQ(n, 3);
  VARIANT v;
  EXPECT_HR(S_OK, m_org->GetAncestors(kActual, k2025, kJan, kFrance, -1, &v));
  EXPECT_EQ(TakeIds(&v), (Ids{kWest, kGroup}));
  // An entity that exists but is outside the organisation in this period gives S_OK and an empty
  // list. An unknown ID gives E_INVALIDARG.
  EXPECT_HR(S_OK, m_org->GetParents(kActual, k2024, kJan, kFrance, &v));  // not in the organisation
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_HR(S_OK, m_org->GetDescendants(kActual, k2025, kQ1, kWest, -1, &v));
  EXPECT_EQ(TakeIds(&v), (Ids{kGermany, kFrance}));
  // Unknown years, periods and entities are bad calls.
  EXPECT_HR(E_INVALIDARG, m_org->GetChildren(kActual, 999, kJan, kWest, &v));
  EXPECT_HR(E_INVALIDARG, m_org->GetChildren(kActual, k2025, -1, kWest, &v));
  EXPECT_HR(E_INVALIDARG, m_org->IsDescendant(kActual, k2025, kJan, 999, kGroup, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
}

// The rule is changed inside the running server's application, and the calls that follow use it
// without a rebuild. Each test has its own application, so the change stays here.
TEST_F(MemOrgTest, RulesCanStartInAPeriod) {
  // France joins West from April 2024 on in this variant: Q1 is before it, Q2 after.
  App().OrgRules().front() = {kWest, kFrance, k2024, kJan + 3, -1, -1};
  VARIANT_BOOL vb = 1;
  // A quarter is measured against a rule that starts in a month. kJan + 3 is April, so Q1 lies
  // before the start, and Q2, which begins in April, has the link.
  EXPECT_HR(S_OK, m_org->IsChild(kActual, k2024, kQ1, kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
  EXPECT_HR(S_OK, m_org->IsChild(kActual, k2024, kQ1 + 1, kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(S_OK, m_org->IsChild(kActual, k2024, kMar, kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
}
