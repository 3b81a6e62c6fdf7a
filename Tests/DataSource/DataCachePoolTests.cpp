// DataCachePoolTests.cpp - the rules object's pool of ten data caches and the input caches of scripts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvRulesOMDataCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

using namespace qx_sample;

namespace {

using RulesPtr = QxComPtr<CQxvObject<CQxvDSRulesOM>>;

// Fixture with a rules object whose members are set by hand to one data unit, East in USD.
// AcquireDataCache is given cubes but no IDs, so the key of a lent cache comes from these members,
// and a test that needs another data unit must change them first.
class DataCachePoolTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    ASSERT_TRUE(m_rules);
    TestBstr app(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(app.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    // Initialize may already have built the pool. Building it here only when there is no array
    // keeps the slots that exist.
    if (!m_rules->m_dataCaches.GetArray()) m_rules->MakeDataCachePool();
    // The current data unit, as InitMembers would set it.
    m_du = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
    CQxvDSRulesOM& r = *m_rules;
    r.m_lScenario = kActual, r.m_lYear = k2025, r.m_lPeriod = kJan, r.m_lEntity = kEast, r.m_lParent = -1;
    r.m_lValue = kValueUSD;
    // Any value but 0.0 serves, since a cache given back to the pool must show 0.0 again.
    r.m_dConsolidationTimestamp = 3.5;
    m_du.currencyCube->QueryInterface(IID_IQxvDSCurrencyCube2, r.m_pCurrencyCube.PutVoid());
    m_du.tempCubeCache->QueryInterface(IID_IQxvDSTempCubeCache, r.m_pTempCubeCache.PutVoid());
    r.m_strInputParametersForErrorLogging = u"A#Sales";
    r.m_pIUnkErrorHandler = m_server->ErrorHandler();
    // The tests compare exact numbers of reports, so whatever the setup reported is dropped here.
    ClearReports();
  }
  // GoogleTest runs this even when an ASSERT ended SetUp early, hence the test for a null rules
  // object and a missing in-use vector. The lent slots are checked before anything is freed. The
  // rules object then goes before the data unit and the server, because it holds references to
  // their cubes.
  void TearDown() override {
    if (m_rules && m_rules->m_dataCacheInUse.GetArray()) {
      EXPECT_EQ(LentSlots(), std::vector<LONG>{}) << "a slot stayed lent";
    }
    m_rules.Reset();
    m_du = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // Reads the in-use vector and not the lent bits, in ascending order, so the result can be
  // compared with a plain list: with 0, 1 and 2 lent and 1 given back it is {0, 2}.
  std::vector<LONG> LentSlots() {
    std::vector<LONG> lent;
    for (LONG i = 0; i < 10; ++i) {
      BYTE inUse = 0;
      EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse)) << i;
      if (inUse) lent.push_back(i);
    }
    return lent;
  }
  LONG Acquire() {
    // No slot is numbered -7, so a call that fails without storing a slot cannot pass for a loan.
    LONG slot = -7;
    EXPECT_HR(S_OK, m_rules->AcquireDataCache(m_rules->m_pCurrencyCube.Get(), nullptr,
                                              m_rules->m_pTempCubeCache.Get(), &slot));
    return slot;
  }
  // GetDataCache adds no reference, so the pointer is borrowed from the pool and must not be
  // released by the caller. The exchange test relies on this: after two of these calls it still
  // finds one reference per cache. The pointer outlives a release of the slot, since the pool
  // keeps its caches.
  CQxvRulesOMDataCache* CacheOf(LONG slot) {
    IQxvRulesOMDataCache* cache = nullptr;
    EXPECT_HR(S_OK, m_rules->GetDataCache(slot, &cache));
    return static_cast<CQxvRulesOMDataCache*>(cache);
  }

  std::unique_ptr<QxMemServer> m_server;
  RulesPtr m_rules;
  QxMemDataUnit m_du;
};

}  // namespace

TEST_F(DataCachePoolTest, TenFreeCachesEachHeldOnceByThePool) {
  EXPECT_EQ(m_rules->m_lNumDataCaches, 10);
  EXPECT_EQ(LentSlots(), std::vector<LONG>{});
  for (LONG i = 0; i < 10; ++i) {
    IDispatch* disp = nullptr;
    ASSERT_TRUE(m_rules->m_dataCaches.GetAtDispatch(i, &disp)) << i;
    ASSERT_NE(disp, nullptr);
    // GetAtDispatch handed out a reference of its own. Giving it back must leave 1, the array's; a
    // higher number would mean that m_pPooledCaches or another member holds the cache too.
    EXPECT_EQ(disp->Release(), 1u) << "the pool's own reference only, slot " << i;
  }
}

TEST_F(DataCachePoolTest, LendsTheLowestFreeSlotAndRefusesTheEleventh) {
  for (LONG expected = 0; expected < 10; ++expected) EXPECT_EQ(Acquire(), expected);
  LONG slot = -7;
  // All ten slots are lent at this point, so the eleventh request fails with one report and the
  // null cubes play no part.
  EXPECT_HR(QXV_E_UNEXPECTED, m_rules->AcquireDataCache(nullptr, nullptr, nullptr, &slot));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ((std::vector<LONG>{Reports()[0].kind, Reports()[0].hr, Reports()[0].flag1, Reports()[0].flag2}),
            (std::vector<LONG>{1, QXV_E_UNEXPECTED, 1, 1}));
  EXPECT_EQ(U8(Reports()[0].file), "CQxvDSRulesOM_DataCachePool.cpp");
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
  // Slots 0, 1 and 2 lent, 1 given back: the next one is 1.
  for (LONG expected : {0, 1, 2}) EXPECT_EQ(Acquire(), expected);
  // Slot 1 becomes the lowest free slot while 2 is still lent. A pool that simply counted upwards
  // would answer 3 next.
  EXPECT_HR(S_OK, m_rules->ReleaseDataCache(1));
  EXPECT_EQ(LentSlots(), (std::vector<LONG>{0, 2}));
  EXPECT_EQ(Acquire(), 1);
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

TEST_F(DataCachePoolTest, ALentCacheIsKeyedForTheDataUnitAndComesBackEmpty) {
  const LONG slot = Acquire();
  CQxvRulesOMDataCache* cache = CacheOf(slot);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ((std::vector<LONG>{cache->m_lScenario, cache->m_lYear, cache->m_lEntity, cache->m_lParent,
                               cache->m_lValue}),
            (std::vector<LONG>{kActual, k2025, kEast, -1, kValueUSD}));
  EXPECT_EQ(cache->m_dConsolidationTimestamp, 3.5);
  EXPECT_EQ(U8(cache->m_strInputParametersForErrorLogging.Str()), "A#Sales");
  EXPECT_TRUE(cache->m_pCurrencyCube && cache->m_pTempCubeCache && !cache->m_pNodeCube);
  // It reads the current cube.
  ASSERT_HR(S_OK, cache->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, -2, 0, 0,
                                         0));
  LONG n = 0;
  ASSERT_HR(S_OK, cache->GetNumItemsInCache(&n));
  EXPECT_EQ(n, 2);

  // Giving the slot back empties the records, sets the key to -1 and drops all three cube
  // pointers. Without that the next borrower would start with another data unit's records, and the
  // pool would keep cubes alive that nobody uses.
  EXPECT_HR(S_OK, m_rules->ReleaseDataCache(slot));
  ASSERT_HR(S_OK, cache->GetNumItemsInCache(&n));  // the pool still holds it
  EXPECT_EQ(n, 0);
  EXPECT_EQ((std::vector<LONG>{cache->m_lScenario, cache->m_lEntity, cache->m_lValue}),
            (std::vector<LONG>{-1, -1, -1}));
  EXPECT_EQ(cache->m_dConsolidationTimestamp, 0.0);
  EXPECT_TRUE(cache->m_strInputParametersForErrorLogging.IsEmpty());
  EXPECT_FALSE(cache->m_pCurrencyCube || cache->m_pNodeCube || cache->m_pTempCubeCache);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataCachePoolTest, FreeSlotsAndSlotMinusOneAnswerNothing) {
  // The pointer starts as a non-null dummy to prove that the call itself stores null. Slot -1 and
  // a free slot within 0 to 9 are ordinary cases: they answer S_OK and null and are not reported.
  IQxvRulesOMDataCache* cache = reinterpret_cast<IQxvRulesOMDataCache*>(1);
  EXPECT_HR(S_OK, m_rules->GetDataCache(-1, &cache));
  EXPECT_EQ(cache, nullptr);
  cache = reinterpret_cast<IQxvRulesOMDataCache*>(1);
  EXPECT_HR(S_OK, m_rules->GetDataCache(4, &cache));
  EXPECT_EQ(cache, nullptr);
  EXPECT_HR(S_OK, m_rules->ReleaseDataCache(4));
  EXPECT_HR(E_INVALIDARG, m_rules->GetDataCache(0, nullptr));
  EXPECT_TRUE(Reports().empty());
  // A slot outside the pool cannot be read.
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, m_rules->GetDataCache(10, &cache));
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, m_rules->ReleaseDataCache(-2));
  size_t ours = 0;
  // The failed array access may be reported from more than one place, so the count takes only
  // reports that name the pool's source file: one for slot 10 and one for slot -2.
  for (const QxMemReport& r : Reports())
    ours += r.hr == QXV_E_SAFEARRAY_ACCESS && U8(r.file) == "CQxvDSRulesOM_DataCachePool.cpp";
  EXPECT_EQ(ours, 2u);
}

TEST_F(DataCachePoolTest, AFailedAcquireLeavesTheSlotFree) {
  // InitMembers refuses a currency cube without its interface: the failure is passed on, the slot not lent.
  LONG slot = -7;
  // The security component stands in for a currency cube and does not have that interface, so
  // keying the chosen cache fails after a free slot was found.
  EXPECT_HR(E_FAIL, m_rules->AcquireDataCache(m_server->Security(), nullptr, nullptr, &slot));
  EXPECT_EQ(LentSlots(), std::vector<LONG>{});
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ((std::vector<LONG>{Reports()[0].hr, Reports()[0].flag1, Reports()[0].flag2}),
            (std::vector<LONG>{E_FAIL, 0, 0}));
  // Slot 0 again: had the failed request kept its slot, this would be 1.
  EXPECT_EQ(Acquire(), 0);
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

// Slots 0 to 3 are lent and the cache of slot 1 is broken. The loop must go on past the failure,
// so 0, 2 and 3 become free, slot 1 stays lent and its E_UNEXPECTED is the answer.
TEST_F(DataCachePoolTest, ReleaseAllTriesEverySlotAndAnswersTheFirstFailure) {
  for (int i = 0; i < 4; ++i) Acquire();
  // Slot 1's cache can no longer be emptied.
  CacheOf(1)->Uninitialize();
  EXPECT_HR(E_UNEXPECTED, m_rules->ReleaseAllDataCaches());
  EXPECT_EQ(LentSlots(), std::vector<LONG>{1}) << "the slots after the failure are given back too";
  ASSERT_EQ(Reports().size(), 2u);  // by ReleaseDataCache, and passed on by ReleaseAllDataCaches
  for (const QxMemReport& r : Reports())
    EXPECT_EQ((std::vector<LONG>{r.hr, r.flag1, r.flag2}), (std::vector<LONG>{E_UNEXPECTED, 0, 0}));
  // Once the cache works again the next call gives it back.
  CQxvRulesOMDataCache* broken = CacheOf(1);
  QxComPtr<IQxvDSMetadata> metadata;
  QxComPtr<IQxvDSData2> data;
  m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid());
  m_server->Data()->QueryInterface(IID_IQxvDSData2, data.PutVoid());
  // Only a working cache can be emptied, so slot 1 stays lent until its cache is initialised
  // again. Without this repair TearDown would find the slot still lent.
  ASSERT_HR(S_OK, broken->Initialize(u"", metadata.Get(), data.Get(), -1, -1, -1, -1, -1, 0.0, nullptr, nullptr,
                                     nullptr));
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

#if defined(QX_CHECKED)
// The checked builds assert the pool's bookkeeping: a slot lent by its bit
// but free by the in-use vector stops the process at the next change.
TEST_F(DataCachePoolTest, BookkeepingThatDisagreesStopsACheckedBuild) {
  // In this style GoogleTest starts the test anew in a child process for the statement that must
  // die, so the parent lives on with its pool unchanged.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Acquire();
  m_rules->m_lentSlots |= 1u << 3;
  EXPECT_DEATH(m_rules->ReleaseAllDataCaches(), "QX_ASSERT\\(PoolAgrees\\(\\)\\) failed");
  // The parent still has the false bit for slot 3. It has to go before the real release, which
  // would otherwise stop this process as well.
  m_rules->m_lentSlots &= ~(1u << 3);
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}
#endif

// A re-keyed operand's cache takes its slot's place: the exchange changes both
// slots or neither, whichever array call fails, and every cache stays held
// once by the vector that names it.
TEST_F(DataCachePoolTest, AnExchangeOfTwoSlotsChangesBothOrNeither) {
  ASSERT_EQ(Acquire(), 0);
  ASSERT_EQ(Acquire(), 1);
  IQxvRulesOMDataCache* const first = CacheOf(0);
  IQxvRulesOMDataCache* const second = CacheOf(1);
  // What slot i holds by the vector, which must be what the pool lends for it.
  const auto held = [&](LONG slot) {
    QxComPtr<IDispatch> disp;
    EXPECT_TRUE(m_rules->m_dataCaches.GetAtDispatch(slot, disp.Put()));
    QxComPtr<IQxvRulesOMDataCache> cache;
    if (disp) disp->QueryInterface(IID_IQxvRulesOMDataCache, cache.PutVoid());
    EXPECT_EQ(cache.Get(), m_rules->m_pPooledCaches[slot]) << "slot " << slot;
    return cache.Get();
  };
  // Tracks which way round the two caches should be. It flips only when the exchange returns
  // normally, so after a refused exchange the old order is expected. Six rounds run, and five
  // successful exchanges are an odd number, which leaves it true at the end.
  bool swapped = false;
  for (const QxFault point : {QxFault::SafeArrayGetElement, QxFault::SafeArrayPutElement,
                              QxFault::SafeArrayAccessData}) {
    for (unsigned skip : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(point)) + " after " + std::to_string(skip));
      // The skip count lets that many calls of the kind pass before one fails, so both the first
      // and the second call are tried. A round whose armed call is never reached simply exchanges
      // the slots.
      QxTestInjectFault(point, skip, 1, E_OUTOFMEMORY);
      try {
        m_rules->SwapPoolSlots(0, 1);
        swapped = !swapped;
      } catch (const CQMRException& e) {
        EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, e.m_hr);
      }
      // Clearing comes before the checks, because held() reads the same array and could run into a
      // fault that is still armed.
      QxTestClearFaults();
      EXPECT_EQ(held(0), swapped ? second : first);
      EXPECT_EQ(held(1), swapped ? first : second);
    }
  }
  EXPECT_TRUE(swapped) << "five exchanges and one refused";
  for (LONG i = 0; i < 10; ++i) {
    IDispatch* disp = nullptr;
    ASSERT_TRUE(m_rules->m_dataCaches.GetAtDispatch(i, &disp)) << i;
    EXPECT_EQ(disp->Release(), 1u) << "the pool's own reference only, slot " << i;
  }
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

// The check the checked builds make after each change only reads: it passes
// no fault point, so an armed fault never stops it and every build counts the
// array calls of a statement alike.
TEST_F(DataCachePoolTest, ThePoolsCheckPassesNoFaultPoint) {
  Acquire();
  QxTestCountFaultPoints(true);
  // The very first element read would fail. PoolAgrees must still answer TRUE with a call count of
  // 0, so it has to look at the array without going through the wrapped call.
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 1, E_OUTOFMEMORY);
  EXPECT_TRUE(m_rules->PoolAgrees());
  EXPECT_EQ(QxTestFaultPointCalls(QxFault::SafeArrayGetElement), 0u);
  QxTestClearFaults();
  // It still sees a disagreement: a lent bit the vector does not hold.
  m_rules->m_lentSlots |= 1u << 3;
  EXPECT_FALSE(m_rules->PoolAgrees());
  m_rules->m_lentSlots &= ~(1u << 3);
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

TEST_F(DataCachePoolTest, BuildingThePool) {
  struct Row {
    const char* name;
    std::function<void()> arm;
    HRESULT hr;
    LONG flag1;
  } rows[] = {
      {"a vector cannot be made", [] { QxTestInjectFault(QxFault::SafeArrayCreate, 1); }, QXV_E_SAFEARRAY_CREATE, 1},
      {"a cache cannot be made", [] { QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, E_OUTOFMEMORY, 1); }, E_FAIL,
       0},
  };
  for (const Row& r : rows) {
    // Set by hand so that the check after the failure proves something: a failing build must clear
    // the flag itself. MakeDataCachePool reports failure by throwing CQMRException, not by an
    // HRESULT.
    m_rules->m_bInitialized = 1;
    r.arm();
    try {
      m_rules->MakeDataCachePool();
      ADD_FAILURE() << r.name << ": no failure";
    } catch (const CQMRException& e) {
      EXPECT_HR(r.hr, e.m_hr) << r.name;
      EXPECT_EQ(e.m_lFlag1, r.flag1) << r.name;
    }
    EXPECT_FALSE(m_rules->m_bInitialized) << r.name << ": no object counts as initialised with an incomplete pool";
    QxTestClearFaults();
    QxTestClearCoCreateFailures();
  }
  // Built again, complete.
  m_rules->m_bInitialized = 1;
  // A build that failed halfway leaves nothing that blocks a later one: the new pool is complete,
  // all slots are free and lending starts at 0 again.
  m_rules->MakeDataCachePool();
  EXPECT_EQ(LentSlots(), std::vector<LONG>{});
  EXPECT_EQ(Acquire(), 0);
  EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
}

TEST_F(DataCachePoolTest, InputCachesAreNewOwnedByTheScriptAndKeyedForTheDataUnit) {
  RulesPtr fresh = QxvMakeObject<CQxvDSRulesOM>();
  IDispatch* disp = reinterpret_cast<IDispatch*>(1);
  // This object was never initialised, yet a null out-pointer answers E_INVALIDARG, so the pointer
  // is tested first. With a valid pointer the answer is E_UNEXPECTED, and the dummy value is
  // replaced by null.
  EXPECT_HR(E_INVALIDARG, fresh->CreateInputCache(nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->CreateInputCache(&disp));
  EXPECT_EQ(disp, nullptr);
  EXPECT_HR(E_UNEXPECTED, fresh->CreateDataCache(&disp, nullptr, nullptr, nullptr));

  // Every check of the module lock is relative to this number, since the fixture's own objects
  // already count. Two input caches must raise it by exactly 2.
  const LONG before = QxvModuleLockCount();
  QxComPtr<IDispatch> a, b;
  ASSERT_HR(S_OK, m_rules->CreateInputCache(a.Put()));
  ASSERT_HR(S_OK, m_rules->CreateInputCache(b.Put()));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(QxvModuleLockCount(), before + 2) << "input caches hold the module";
  QxComPtr<IQxvRulesOMDataCache> cache;
  ASSERT_HR(S_OK, a->QueryInterface(IID_IQxvRulesOMDataCache, cache.PutVoid()));
  auto* impl = static_cast<CQxvRulesOMDataCache*>(cache.Get());
  EXPECT_EQ((std::vector<LONG>{impl->m_lScenario, impl->m_lYear, impl->m_lEntity, impl->m_lValue}),
            (std::vector<LONG>{kActual, k2025, kEast, kValueUSD}));
  EXPECT_TRUE(impl->m_pCurrencyCube) << "over the current cube";
  EXPECT_FALSE(impl->m_pTempCubeCache) << "a new cache has no temporary cube cache until InitMembers";
  // Through IDispatch, as a script calls it.
  DISPID id = 0;
  OLECHAR name[] = u"setdata";
  LPOLESTR names[] = {name};
  // The lookup ignores case: the lower-case name finds SetData, as a script may write it.
  ASSERT_HR(S_OK, a->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(id, 13 - 6);
  // This pointer refers to the same object as a, so the lock count can return to its old value
  // only after both are gone.
  cache.Reset();
  a.Reset();
  b.Reset();
  EXPECT_EQ(QxvModuleLockCount(), before);
  EXPECT_EQ(LentSlots(), std::vector<LONG>{}) << "input caches are not pooled";
  // NewDataCache makes the same, for the component's own use.
  ASSERT_HR(S_OK, m_rules->NewDataCache(a.Put()));
  EXPECT_TRUE(a);
  EXPECT_HR(E_INVALIDARG, m_rules->NewDataCache(nullptr));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataCachePoolTest, ACacheThatCannotBeMadeIsReported) {
  // The cache object exists before its data buffer is requested, so this failure strikes a
  // half-built cache. The lock count shows that it is destroyed again, and the caller gets null,
  // E_FAIL and one report.
  QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, E_OUTOFMEMORY);
  IDispatch* disp = reinterpret_cast<IDispatch*>(1);
  const LONG before = QxvModuleLockCount();
  EXPECT_HR(E_FAIL, m_rules->CreateInputCache(&disp));
  EXPECT_EQ(disp, nullptr);
  EXPECT_EQ(QxvModuleLockCount(), before) << "the half-made cache is gone";
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ((std::vector<LONG>{Reports()[0].kind, Reports()[0].hr, Reports()[0].flag1, Reports()[0].flag2}),
            (std::vector<LONG>{1, E_FAIL, 0, 0}));
}
