// AllocTests.cpp - QX.Alloc through IDispatch, in Corporate's data unit
// (GBP) under Allocate: Corporate's Rent spread over the base entities of
// Group, or over a member list, by a factor evaluated in each target's
// context, and the plug; the refusals, with the plug checked before any
// target is written; the current entity and value and the allocation
// context given back on every path.
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ExpTestFixture.h"
#include "QxFailingNew.h"
#include "SampleMemberLists.h"

namespace {

using namespace qx_exp_test;

constexpr LONG kRelativeEntityCurrency = 14;
constexpr const char16_t* kRentPOV = u"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None";
constexpr const char16_t* kHeadcountShare = u"A#Headcount / QX.Entity.Sum(\"A#Headcount\")";
// Corporate's rent in January, and the headcounts of Group's base entities then.
constexpr double kRent = 2300.0;
constexpr double kEastHeads = 25.0, kGermanyHeads = 60.0, kFranceHeads = 18.0, kCorporateHeads = 12.0;

class AllocTest : public ExpTest {
 protected:
  void SetUp() override {
    ExpTest::SetUp();
    QxTestLoadSampleMemberLists(*m_server);
    ASSERT_HR(S_OK, Corporate(QXV_RF_ALLOCATE));
  }
  HRESULT Corporate(LONG rulesFunction, bool withBuffer = true) {
    return UnitOf(kCorporate, kValueGBP, rulesFunction, withBuffer);
  }
  HRESULT UnitOf(LONG entity, LONG value, LONG rulesFunction, bool withBuffer = true) {
    m_entity = entity;
    m_value = value;
    return ExpTest::UnitOf(entity, value, rulesFunction, kJan, withBuffer);
  }
  HRESULT Alloc(const std::u16string& source, const std::u16string& destination, const std::u16string& list,
                const std::u16string& factor, const std::u16string& plug) {
    return CallTexts(u"Alloc", {source, destination, list, factor, plug});
  }
  HRESULT RentByHeadcount(const std::u16string& list = u"[Base]", const std::u16string& plug = u"A#RentOffset") {
    return Alloc(kRentPOV, u"E#Group.A#RentAlloc", list, kHeadcountShare, plug);
  }
  // What the data buffer holds: entity, value, account and amount of each record.
  struct Written {
    LONG entity, value, account;
    double amount;
    bool operator==(const Written&) const = default;
  };
  std::vector<Written> Buffer() const {
    std::vector<Written> out;
    for (const auto& [ids, record] : m_unit.buffer->Records()) {
      EXPECT_FALSE(record.noData);
      out.push_back({ids[4], ids[6], ids[7], record.value});
    }
    return out;
  }
  static Written Target(LONG entity, double amount) {
    return {entity, kRelativeEntityCurrency, kRentAlloc, amount};
  }
  void ExpectLeftAsFound() {
    EXPECT_EQ(m_rules->m_lEntity, m_entity);
    EXPECT_EQ(m_rules->m_lValue, m_value);
    EXPECT_EQ(m_rules->m_bstrAllocEntityList, nullptr);
    EXPECT_EQ(m_rules->m_bstrAllocEntityLabel, nullptr);
    ExpectPoolFree();
  }
  // The amounts of a buffer compared with the ones computed by hand, to the last bits but rounding.
  static void ExpectAmounts(const std::vector<Written>& got, const std::vector<Written>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].entity, expected[i].entity);
      EXPECT_EQ(got[i].value, expected[i].value);
      EXPECT_EQ(got[i].account, expected[i].account);
      EXPECT_DOUBLE_EQ(got[i].amount, expected[i].amount);
    }
  }

  LONG m_entity = -1, m_value = -1;
};

TEST_F(AllocTest, SpreadsTheRentOverGroupsBaseEntitiesByHeadcountAndWritesThePlug) {
  ASSERT_HR(S_OK, RentByHeadcount());
  const double heads = kEastHeads + kGermanyHeads + kFranceHeads + kCorporateHeads;  // 115
  // 20 GBP a head; the plug, an expense as the rent is, takes it back.
  ExpectAmounts(Buffer(), {Target(kEast, 500.0), Target(kGermany, 1200.0), Target(kFrance, 360.0),
                           Target(kCorporate, 240.0), {kCorporate, kValueGBP, kRentOffset, -kRent}});
  EXPECT_DOUBLE_EQ(kRent * kEastHeads / heads, 500.0);
  // Each record in the data unit's period, the default view, the completed key; nothing in Corporate's cube.
  for (const auto& [ids, record] : m_unit.buffer->Records()) {
    EXPECT_EQ(ids[0], kActual);
    EXPECT_EQ(ids[2], kJan);
    EXPECT_EQ(ids[3], kYTD);
    EXPECT_EQ(ids[8], kQxvICPNone);
    EXPECT_EQ(ids[9], kCustomNone);
  }
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  EXPECT_TRUE(Reports().empty());
  ExpectLeftAsFound();
}

TEST_F(AllocTest, FactorsSourcesAndPlugSigns) {
  struct Case {
    const char* what;
    const char16_t* source;
    const char16_t* list;
    const char16_t* factor;
    const char16_t* plug;
    std::vector<Written> expected;
  } cases[] = {
      {"no factor: every target 0, the plug the source", kRentPOV, u"[Base]", u" \t ", u"A#RentOffset",
       {Target(kEast, 0), Target(kGermany, 0), Target(kFrance, 0), Target(kCorporate, 0),
        {kCorporate, kValueGBP, kRentOffset, -kRent}}},
      {"a source without data: all 0", u"A#RentAlloc", u"[Base]", kHeadcountShare, u"A#RentOffset",
       {Target(kEast, 0), Target(kGermany, 0), Target(kFrance, 0), Target(kCorporate, 0),
        {kCorporate, kValueGBP, kRentOffset, 0}}},
      {"a source without data: the factor is not even evaluated", u"A#RentAlloc", u"[Base]", u"A#Nothing * 2", u"",
       {Target(kEast, 0), Target(kGermany, 0), Target(kFrance, 0), Target(kCorporate, 0)}},
      {"a plug of another class (balance): the source itself", kRentPOV, u"\t[base]  ", u"1",
       u"A#Headcount",
       {Target(kEast, kRent), Target(kGermany, kRent), Target(kFrance, kRent), Target(kCorporate, kRent),
        {kCorporate, kValueGBP, kHeadcount, kRent}}},
      {"a plug of the same class (an asset, as the expense): the source negated", kRentPOV, u"[Base]", u"1",
       u"A#Cash.C2#Movement",
       {Target(kEast, kRent), Target(kGermany, kRent), Target(kFrance, kRent), Target(kCorporate, kRent),
        {kCorporate, kValueGBP, kCash, -kRent}}},
      {"a divisor without data: 0", kRentPOV, u"[Base]", u"A#Headcount / A#RentAlloc", u"",
       {Target(kEast, 0), Target(kGermany, 0), Target(kFrance, 0), Target(kCorporate, 0)}},
      // 25 / 7 passes on as "3.571429", so East's factor is 25.000003, not 25.
      {"an intermediate with six decimals", kRentPOV, u"[Base]", u"A#Headcount / 7 * 7 / 25", u"",
       {Target(kEast, 3.571429 * 7 / 25 * kRent), Target(kGermany, 8.571429 * 7 / 25 * kRent),
        Target(kFrance, 2.571429 * 7 / 25 * kRent), Target(kCorporate, 1.714286 * 7 / 25 * kRent)}},
      {"a number times a cell divided by a cell", kRentPOV, u"[Base]", u"2 * A#Headcount / A#Headcount", u"",
       {Target(kEast, 2 * kRent), Target(kGermany, 2 * kRent), Target(kFrance, 2 * kRent),
        Target(kCorporate, 2 * kRent)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_unit.buffer->Clear();
    ClearReports();
    EXPECT_HR(S_OK, Alloc(c.source, u"E#Group.A#RentAlloc", c.list, c.factor, c.plug));
    ExpectAmounts(Buffer(), c.expected);
    EXPECT_TRUE(Reports().empty());
    ExpectLeftAsFound();
  }
  EXPECT_NE(3.571429 * 7 / 25 * kRent, kRent) << "the case above shows the six decimals";
}

TEST_F(AllocTest, AMemberListsBaseEntitiesShareByTheListsHeadcount) {
  // RentSharers: East, West (a parent, passed over), Germany and Corporate; QX.Entity.Sum sums over the list.
  ASSERT_HR(S_OK, RentByHeadcount(u"  RentSharers\t"));
  const double heads = kEastHeads + kGermanyHeads + kCorporateHeads;
  ExpectAmounts(Buffer(), {Target(kEast, kEastHeads / heads * kRent), Target(kGermany, kGermanyHeads / heads * kRent),
                           Target(kCorporate, kCorporateHeads / heads * kRent),
                           {kCorporate, kValueGBP, kRentOffset, -kRent}});
  EXPECT_TRUE(Reports().empty());
  ExpectLeftAsFound();
}

TEST_F(AllocTest, APlugRefusedLeavesNoTargetWritten) {
  struct Case {
    const char* what;
    const char16_t* plug;
    HRESULT hr;
  } cases[] = {
      {"another entity", u"E#East.A#RentOffset", QXV_E_OUTSIDE_DATAUNIT},
      {"another period", u"P#Feb.A#RentOffset", QXV_E_OUTSIDE_DATAUNIT},
      {"a parent account: no key", u"A#NetIncome", QXV_E_OUTSIDE_DATAUNIT},
      {"an unknown account", u"A#Nothing", QXV_E_BAD_ACCOUNT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    QxMemResetFaults();
    EXPECT_HR(c.hr, RentByHeadcount(u"[Base]", c.plug));
    EXPECT_TRUE(Buffer().empty());
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetDataNoCount"), 0u);
    EXPECT_EQ(QxMemCallCount("IQxvDSOrgByPeriod::GetBaseMembers"), 0u) << "checked before the targets are chosen";
    ASSERT_FALSE(Reports().empty());
    EXPECT_HR(c.hr, Reports().back().hr);
    EXPECT_EQ(Reports().back().message.substr(0, 19), u"E#Group.A#RentAlloc") << "Alloc's own report";
    ExpectLeftAsFound();
  }
  // The plug's own report names the plug.
  ClearReports();
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, RentByHeadcount(u"[Base]", u"E#East.A#RentOffset"));
  const std::vector<QxMemReport> reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].param, u"E#East.A#RentOffset");

  // A plug in a parent entity is written nothing, and no failure: West's data unit.
  ASSERT_HR(S_OK, UnitOf(kWest, kValueEUR, QXV_RF_ALLOCATE));
  EXPECT_HR(S_OK, Alloc(u"E#Corporate.V#<Entity Currency>.A#Rent", u"A#RentAlloc", u"[Base]", u"0.5",
                        u"A#RentOffset"));
  ExpectAmounts(Buffer(), {Target(kGermany, kRent / 2), Target(kFrance, kRent / 2)});
  ExpectLeftAsFound();
}

TEST_F(AllocTest, RefusalsReportTheirCodeAndLeaveTheObjectAsFound) {
  struct Case {
    const char* what;
    const char16_t* source;
    const char16_t* destination;
    const char16_t* list;
    const char16_t* factor;
    HRESULT hr;
    const char16_t* param;
  } cases[] = {
      {"an empty source", u" \t", u"E#Group.A#RentAlloc", u"[Base]", u"", QXV_E_ALLOC_SOURCE, u""},
      {"an empty destination", kRentPOV, u"\t", u"[Base]", u"", QXV_E_OUTSIDE_DATAUNIT, u""},
      {"a destination in another scenario", kRentPOV, u"S#Budget.E#Group.A#RentAlloc", u"[Base]", u"",
       QXV_E_OUTSIDE_DATAUNIT, u"S#Budget.E#Group.A#RentAlloc"},
      {"a destination of a parent account", kRentPOV, u"A#NetIncome ", u"[Base]", u"", QXV_E_OUTSIDE_DATAUNIT,
       u"A#NetIncome"},
      {"a source of several accounts", u"A#[ALL]", u"E#Group.A#RentAlloc", u"[Base]", u"", QXV_E_BAD_ACCOUNT,
       nullptr},
      {"an unknown member list", kRentPOV, u"E#Group.A#RentAlloc", u" Nowhere ", u"", QXV_E_UNKNOWN_MEMBERLIST,
       u"Nowhere"},
      {"a factor that fails", kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"A#Nothing * 2", QXV_E_BAD_ACCOUNT,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    EXPECT_HR(c.hr, Alloc(c.source, c.destination, c.list, c.factor, u"A#RentOffset"));
    EXPECT_TRUE(Buffer().empty());
    ASSERT_FALSE(Reports().empty());
    EXPECT_HR(c.hr, Reports().back().hr);
    if (c.param) {
      bool named = false;
      for (const QxMemReport& r : Reports()) named = named || r.param == c.param;
      EXPECT_TRUE(named) << "a report names " << U8(c.param);
    }
    ExpectLeftAsFound();
  }

  // Outside Allocate; in validation mode Alloc does not ask, but its plug does, even an empty one.
  ASSERT_HR(S_OK, Corporate(QXV_RF_CALCULATE));
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, RentByHeadcount());
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"A#Headcount", u""));
  m_rules->m_lValidationMode = 0;
  EXPECT_TRUE(Buffer().empty());
  ExpectLeftAsFound();

  // No data buffer: nothing to write into, the first target fails.
  ASSERT_HR(S_OK, Corporate(QXV_RF_ALLOCATE, false));
  EXPECT_HR(QXV_E_UNEXPECTED, RentByHeadcount());
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
  ExpectLeftAsFound();

  // A member-list object without the member-list service.
  ASSERT_HR(S_OK, Corporate(QXV_RF_ALLOCATE));
  IUnknown* lists = m_rules->m_pIUnkMemberList;
  m_rules->m_pIUnkMemberList = nullptr;
  EXPECT_HR(QXV_E_NOINTERFACE, RentByHeadcount(u"RentSharers"));
  m_rules->m_pIUnkMemberList = lists;
  EXPECT_EQ(Reports().back().param, u"IQxvDSRulesOMEvents");
  ExpectLeftAsFound();
}

TEST_F(AllocTest, AFailureInOneTargetEndsTheAllocationWithoutThePlug) {
  // East's share is written; Germany's write fails.
  QxMemFailOperation("IQxvMDDataBuffer::SetDataNoCount", E_OUTOFMEMORY, 1, 1);
  EXPECT_HR(E_OUTOFMEMORY, RentByHeadcount());
  ExpectAmounts(Buffer(), {Target(kEast, 500.0)});
  ExpectLeftAsFound();
}

TEST_F(AllocTest, AnAmountBeyondTheDoublesIsRefusedAndNotWritten) {
  // 2300 x 1e306 overflows in the first target.
  EXPECT_HR(E_INVALIDARG, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"1e306", u"A#RentOffset"));
  EXPECT_TRUE(Buffer().empty());
  ASSERT_FALSE(Codes().empty());
  EXPECT_EQ(Codes().front(), E_INVALIDARG);
  ExpectLeftAsFound();
  // A number beyond them by its value is refused as 1e999 is, however it is
  // written: no entity gets 0 and no plug is booked.
  for (const char16_t* factor : {u"1e999", QxTestOneE395()}) {
    SCOPED_TRACE(U8(factor).substr(0, 12));
    ClearReports();
    EXPECT_HR(QXV_E_UNEXPECTED, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", factor, u"A#RentOffset"));
    EXPECT_TRUE(Buffer().empty());
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front().param, factor);
    ExpectLeftAsFound();
  }
  // A factor that passes beyond the doubles on its way is refused as such, naming the factor.
  const std::u16string beyond = u"1e300 * 1e300 / 1e300";
  ClearReports();
  EXPECT_HR(E_INVALIDARG, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", beyond, u"A#RentOffset"));
  EXPECT_TRUE(Buffer().empty());
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().front().hr, E_INVALIDARG);
  EXPECT_EQ(Reports().front().flag1, 1);
  EXPECT_EQ(Reports().front().param, beyond);
  ExpectLeftAsFound();
  // So is an embedded sum beyond them: two headcounts of 1e308.
  for (const auto& [entity, value] : {std::pair{kEast, kValueUSD}, std::pair{kGermany, kValueEUR}})
    m_server->App()->SetCell({kActual, k2025, kJan, kYTD, entity, -1, value, kHeadcount, kQxvICPNone, 0, 0, 0, 0}, 1e308,
                             0, false);
  ClearReports();
  EXPECT_HR(E_INVALIDARG, RentByHeadcount());
  EXPECT_TRUE(Buffer().empty());
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().front().param, kHeadcountShare);
  ExpectLeftAsFound();
  // A source that holds an infinity is refused before any target is written.
  m_server->App()->SetCell({kActual, k2025, kJan, kYTD, kCorporate, -1, kValueGBP, qx_sample::kRent, kQxvICPNone, 0, 0, 0, 0},
                           std::numeric_limits<double>::infinity(), 0, false);
  ClearReports();
  EXPECT_HR(E_INVALIDARG, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"", u"A#RentOffset"));
  EXPECT_TRUE(Buffer().empty()) << "nothing of the allocation is written";
  ASSERT_FALSE(Codes().empty());
  EXPECT_EQ(Codes().front(), E_INVALIDARG);
  ExpectLeftAsFound();
}

// Every allocation inside QX.Alloc that fails, one at a time: the call fails
// with a report, or it answers S_OK with the whole allocation written. A label
// of the allocation context that cannot be copied once gave S_OK with every
// share 0 (a sum over the current entity alone).
TEST_F(AllocTest, AFailedAllocationInsideFailsTheCallOrLeavesTheAllocationWhole) {
  TestBstr source(kRentPOV), destination(u"E#Group.A#RentAlloc"), list(u"[Base]"), factor(kHeadcountShare),
      plug(u"A#RentOffset");
  const auto run = [&] { return m_rules->Alloc(source.Get(), destination.Get(), list.Get(), factor.Get(), plug.Get()); };
  ASSERT_HR(S_OK, run());  // the parse caches filled
  const std::vector<Written> whole = Buffer();
  QxTestCountFaultPoints(true);
  ASSERT_HR(S_OK, run());
  const unsigned allocations = QxTestFaultPointCalls(QxFault::Allocation);
  QxTestClearFaults();
  ASSERT_GT(allocations, 0u);
  for (unsigned skip = 0; skip < allocations; ++skip) {
    SCOPED_TRACE(skip);
    m_unit.buffer->Clear();
    ClearReports();
    QxTestInjectFault(QxFault::Allocation, skip, 1);
    const HRESULT hr = run();
    QxTestClearFaults();
    if (SUCCEEDED(hr)) {
      ExpectAmounts(Buffer(), whole);
    } else {
      EXPECT_FALSE(Reports().empty());
    }
    ExpectLeftAsFound();
  }
}

// The arguments QX.Con and QX.Alloc copy first: a copy that fails is a failure
// of the call, reported under the catch ladder, not an exception through IDispatch.
TEST_F(AllocTest, AnArgumentThatCannotBeCopiedIsReportedNotThrown) {
  // Long enough that its copy is the call's first block of that size.
  const std::u16string argument = u"E#Group.A#RentAlloc" + std::u16string(4000, u' ');
  struct Case {
    const char16_t* method;
    LONG rulesFunction;
    std::vector<std::u16string> args;  // their own copies made before
  } cases[] = {
      {u"Alloc", QXV_RF_ALLOCATE, {kRentPOV, argument, u"[Base]", kHeadcountShare, u"A#RentOffset"}},
      {u"Con", QXV_RF_CONSOLIDATE, {argument, u"1", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.method));
    ASSERT_HR(S_OK, Corporate(c.rulesFunction));
    HRESULT hr = E_FAIL;
    QxTestFailNextNew(argument.size() * sizeof(char16_t));
    EXPECT_NO_THROW(hr = CallTexts(c.method, c.args));
    QxTestFailNextNew(0);
    EXPECT_HR(QXV_E_UNEXPECTED, hr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_HR(QXV_E_UNEXPECTED, Reports()[0].hr);
    EXPECT_TRUE(Buffer().empty());
    EXPECT_EQ(m_rules->m_lNumConCalls, 0);
    ExpectLeftAsFound();
  }
}

// A pooled cache whose buffer cannot be emptied fails the statement that
// gives it back, whichever it is; the next statement that takes a cache, an
// allocation included, gives the slot back once the buffer empties again.
TEST_F(AllocTest, ACacheThatCannotBeEmptiedFailsTheStatementAndTheNextReclaimsIt) {
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
    bool lentAfter;  // the slot stays lent after the failed statement
  } rows[] = {
      {"GetCell", [&] { return CallTexts(u"GetCell", {u"A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None"}); },
       true},
      {"Clear", [&] { return CallTexts(u"Clear", {u"A#Units"}); }, true},
      // The factor's sum reads through GetCell; the allocation's end tries the slot again.
      {"Alloc", [&] { return RentByHeadcount(); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    m_unit.buffer->Clear();
    ClearReports();
    QxMemFailOperation("IQxvMDDataBuffer::Clear", E_OUTOFMEMORY);
    EXPECT_HR(E_OUTOFMEMORY, r.call());
    EXPECT_FALSE(Reports().empty());
    BYTE inUse = 0;
    ASSERT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(0, &inUse));
    EXPECT_EQ(inUse != 0, r.lentAfter);
    EXPECT_TRUE(Buffer().empty()) << "no share and no plug written";
    if (r.lentAfter) {
      // An allocation that takes no cache itself still gives the slot back at
      // its end: while the buffer cannot be emptied, that fails it.
      QxMemFailOperation("IQxvMDDataBuffer::Clear", E_OUTOFMEMORY);
      EXPECT_HR(E_OUTOFMEMORY, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"0.25", u"A#RentOffset"));
      ASSERT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(0, &inUse));
      EXPECT_NE(inUse, 0);
      m_unit.buffer->Clear();
    }
    // The next allocation reclaims the slot and allocates in full.
    ASSERT_HR(S_OK, RentByHeadcount());
    EXPECT_EQ(Buffer().size(), 5u);
    ExpectLeftAsFound();
  }
}

// A sibling's failure passed on names the line of the call that failed, so
// two different failing calls name two different lines.
TEST_F(AllocTest, APassedOnFailureNamesTheLineOfItsCall) {
  std::set<LONG> lines;
  for (const char* op : {"IQxvDSOrgByPeriod::GetBaseMembers", "IQxvMDDataBuffer::SetDataNoCount"}) {
    SCOPED_TRACE(op);
    ClearReports();
    QxMemFailOperation(op, E_OUTOFMEMORY);
    EXPECT_HR(E_OUTOFMEMORY, RentByHeadcount());
    QxMemResetFaults();
    ASSERT_FALSE(Reports().empty());
    const QxMemReport r = Reports().back();
    EXPECT_HR(E_OUTOFMEMORY, r.hr);
    EXPECT_EQ(r.flag1, 0) << "passed on";
    EXPECT_EQ(U8(r.file), "CQxvDSRulesOM.cpp");
    lines.insert(r.line);
    ExpectLeftAsFound();
  }
  EXPECT_EQ(lines.size(), 2u) << "not the line of the helper that raises both";
}

TEST_F(AllocTest, ValidationModeEvaluatesAPresentFactorAndWritesNothing) {
  m_rules->m_lValidationMode = 1;
  EXPECT_HR(S_OK, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"", u"A#RentOffset")) << "no factor";
  EXPECT_HR(S_OK, RentByHeadcount());
  EXPECT_HR(S_OK, Alloc(kRentPOV, u"S#Budget.E#Group.A#RentAlloc", u"[Base]", u"", u"E#East.A#RentOffset"))
      << "the data unit is not compared";
  EXPECT_HR(QXV_E_BAD_ACCOUNT, Alloc(kRentPOV, u"E#Group.A#RentAlloc", u"[Base]", u"A#Nothing", u""));
  m_rules->m_lValidationMode = 0;
  EXPECT_TRUE(Buffer().empty());
  ExpectLeftAsFound();
}

TEST_F(AllocTest, ScalarExpressions) {
  struct Case {
    const char16_t* expression;
    HRESULT hr;
    double value;
  } cases[] = {
      {u"2 * 3 + 1", S_OK, 7.0},
      {u"1 / 3 * 3", S_OK, 0.999999},  // "0.333333" passed on
      {u"A#Headcount", S_OK, kCorporateHeads},
      {u"A#Headcount - 2 * 3", S_OK, 6.0},
      {u"0 / 0", S_OK, 0.0},
      {u"0 / -5", S_OK, 0.0},  // not -0.0
      // The operands must be one more than the operators, neither more nor fewer.
      {u"1 2", QXV_E_OPERAND_COUNT, 0.0},
      {u"1 +", QXV_E_OPERAND_COUNT, 0.0},
      {u"1e300 * 1e300", E_INVALIDARG, 0.0},
      // An infinite step divided down would pass for 1 (1e300 as "%f" is no infinity).
      {u"1e300 * 1e300 / 1e300", E_INVALIDARG, 0.0},
      {u"0 - 1e300 * 1e300 + 1", E_INVALIDARG, 0.0},
      {u"QX.Nothing(1) + 1", QXV_E_UNKNOWN_FUNCTION, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.expression));
    DOUBLE value = -1.0;
    EXPECT_HR(c.hr, m_rules->EvaluateScalarExpression(c.expression, &value));
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  }
  ExpectPoolFree();
}

}  // namespace
