// DataCacheTests.cpp - the data cache: lifecycle, where loads are read from,
// how an empty block is finished, records and counts, the large-cube warning.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Caches/CQxvRulesOMDataCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

using namespace qx_sample;

namespace {

// A null object and an object without the interface both give a null pointer, with no error
// raised. Callers that depend on the result must test it.
template <class I>
QxComPtr<I> Query(IUnknown* unk) {
  QxComPtr<I> p;
  if (unk) unk->QueryInterface(QxUuidOf<I>::value, p.PutVoid());
  return p;
}

using CachePtr = QxComPtr<CQxvObject<CQxvRulesOMDataCache>>;

// Every operation through which a cache can read, and the names tests expect them under.
const char* const kSourceOps[] = {
    "IQxvDSCurrencyCube2::LoadDataToBuffer",
    "IQxvDSCurrencyCube2::LoadAllDataToBuffer",
    "IQxvDSCurrencyCube2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSCurrencyCube2::LoadConsolidatableDataToBuffer",
    "IQxvDSNodeCube2::LoadDataToBuffer",
    "IQxvDSNodeCube2::LoadAllDataToBuffer",
    "IQxvDSNodeCube2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSNodeCube2::LoadConsolidatableDataToBuffer",
    "IQxvDSNodeCube2::LoadICPDataToBuffer",
    "IQxvDSData2::LoadDataToBuffer",
    "IQxvDSData2::LoadAllDataToBuffer",
    "IQxvDSData2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSData2::LoadConsolidatableDataToBuffer",
    "IQxvDSData2::GetCurrencyCube",
    "IQxvDSTempCubeCache::GetCurrencyCube",
    "IQxvDSTempCubeCache::GetNodeCube",
};

// The source operations called since the counters were reset, each once at most.
std::vector<std::string> SourceCalls() {
  std::vector<std::string> r;
  // The result follows the order of kSourceOps, not the order of the calls, so expected lists must
  // be written in table order: a load that asks the temporary cube cache first and the data
  // component second is listed with IQxvDSData2 in front. An operation called twice appears twice.
  for (const char* op : kSourceOps)
    for (unsigned n = QxMemCallCount(op); n > 0; --n) r.push_back(op);
  return r;
}

// Filled by position with scenario, year, entity, parent and value, the order in which
// MakeDataUnit and InitMembers take them. A parent of -1 means none, as for East in USD.
struct DataUnit {
  LONG s, y, e, par, v;
};

// Fixture around one cache at a time. Tests reach the cache through the pointer MakeCache returns,
// and its private buffer through Buffer() when a record has to be placed, or a flag read, without
// the cache taking part.
class DataCacheTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_metadata = Query<IQxvDSMetadata>(m_server->Metadata());
    m_data = Query<IQxvDSData2>(m_server->Data());
    // A node-value cell of France below West.
    m_server->App()->SetCell({kActual, k2025, kJan, 2, kFrance, kWest, 3, kSales, kQxvICPNone, kWidgets, 0, 0, 0},
                             640.0, 0x20, false);
  }
  // The cache is released first, since it holds references to the cubes, the metadata and the data
  // component. The server, which supplied them all, goes last.
  void TearDown() override {
    m_cache.Reset();
    m_du = QxMemDataUnit{};
    m_metadata.Reset();
    m_data.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }

  // A cache keyed to a data unit, over that unit's cubes and (unless told
  // otherwise) its temporary cube cache, the way the pool hands one out.
  CQxvRulesOMDataCache* MakeCache(DataUnit du, bool tempCache = true, const char16_t* text = u"") {
    // Each call replaces both the data unit and the cache. The returned pointer is owned by
    // m_cache, so a pointer from an earlier call is dead after the next one; loops over rows must
    // fetch it anew.
    m_du = m_server->MakeDataUnit(du.s, du.y, du.e, du.par, du.v);
    m_cache = QxvMakeObject<CQxvRulesOMDataCache>();
    // Initialize creates the buffer and fetches the hierarchies but gets no cubes here. They
    // arrive with InitMembers, which can be called again later for another data unit without a new
    // Initialize.
    EXPECT_HR(S_OK, m_cache->Initialize(text, m_metadata.Get(), m_data.Get(), du.s, du.y, du.e, du.par, du.v, 0.0,
                                        nullptr, nullptr, nullptr));
    TestBstr bstr(text);
    EXPECT_HR(S_OK, m_cache->InitMembers(bstr.Get(), du.s, du.y, du.e, du.par, du.v, 0.0, m_du.currencyCube.Get(),
                                         m_du.nodeCube.Get(), tempCache ? m_du.tempCubeCache.Get() : nullptr));
    return m_cache.Get();
  }
  // The cache's private buffer.
  CMemDataBuffer* Buffer() { return static_cast<CMemDataBuffer*>(m_cache->m_pMDDataBuffer.Get()); }
  // Counting has a side effect: it makes the cache remember the data unit of the counted block,
  // and GetCacheItem takes those IDs from there. It counts one block, a single period of a single
  // sub-cube, and not the whole buffer. The -1 shows up if the call stores nothing.
  LONG Count() {
    LONG n = -1;
    EXPECT_HR(S_OK, m_cache->GetNumItemsInCache(&n));
    return n;
  }

  struct Item {
    std::vector<LONG> ids;
    double value;
    VARIANT_BOOL noData;
  };
  // The thirteen IDs come in a fixed order: scenario, year, period, view, entity, parent, value,
  // account, ICP, Custom1 to Custom4. The view is therefore ids[3] and the account ids[7].
  HRESULT GetItem(LONG i, Item* item) {
    LONG ids[13];
    item->noData = 0x1234;  // the cache must store exactly TRUE or FALSE
    HRESULT hr = m_cache->GetCacheItem(i, &ids[0], &ids[1], &ids[2], &ids[3], &ids[4], &ids[5], &ids[6], &ids[7],
                                       &ids[8], &ids[9], &ids[10], &ids[11], &ids[12], &item->value, &item->noData);
    item->ids.assign(ids, ids + 13);
    return hr;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<IQxvDSData2> m_data;
  QxMemDataUnit m_du;
  CachePtr m_cache;
};

const DataUnit kEastUSD{kActual, k2025, kEast, -1, kValueUSD};
// The parent matters here: value 3 belongs to France as a child of West, so a load with this key
// uses the node cube, not the currency cube.
const DataUnit kFranceBelowWest{kActual, k2025, kFrance, kWest, 3};

}  // namespace

// Each operation that needs the buffer answers E_UNEXPECTED without it. InitMembers needs no
// buffer: it stores key, text and timestamp, yet does not count as initialisation, so the load
// after it is still refused.
TEST_F(DataCacheTest, RefusesWorkBeforeInitializeButStoresInitMembers) {
  CachePtr cache = QxvMakeObject<CQxvRulesOMDataCache>();
  LONG n = 7, l = 0;
  DOUBLE d = 1;
  VARIANT_BOOL nd = 0;
  EXPECT_HR(E_UNEXPECTED, cache->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, 17, kSales, 0, 0, 0, 0, 0));
  EXPECT_HR(E_UNEXPECTED, cache->LoadAllDataToCache(kActual, k2025, kJan, 2, kEast, -1, 17));
  EXPECT_HR(E_UNEXPECTED, cache->LoadAllDataToCacheExceptICPNONE(kActual, k2025, kJan, 2, kEast, -1, 17));
  EXPECT_HR(E_UNEXPECTED, cache->LoadConsolidatableDataToCache(kActual, k2025, kJan, 2, kEast, -1, 17, 0, 0, 0, 0, 0,
                                                               0));
  EXPECT_HR(E_UNEXPECTED, cache->ClearCache());
  EXPECT_HR(E_UNEXPECTED, cache->SetData(kActual, k2025, kJan, 2, kEast, -1, 17, kSales, 0, 0, 0, 0, 0, 1.0, FALSE));
  EXPECT_HR(E_UNEXPECTED, cache->GetNumItemsInCache(&n));
  EXPECT_HR(E_UNEXPECTED, cache->BeginEnumerationOfOneSubCube(&n));
  EXPECT_HR(E_UNEXPECTED, cache->EndEnumerationOfOneSubCube());
  // Null out-pointers of GetCacheItem come before the initialised test; those of the counts after it.
  EXPECT_HR(E_POINTER, cache->GetCacheItem(0, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &d, nullptr));
  EXPECT_HR(E_UNEXPECTED, cache->GetCacheItem(0, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &l, &d, &nd));
  // Here the missing initialisation wins over the null pointer. An initialised cache answers the
  // same call with E_INVALIDARG.
  EXPECT_HR(E_UNEXPECTED, cache->GetNumItemsInCache(nullptr));

  TestBstr text(u"E#East");
  EXPECT_HR(S_OK, cache->InitMembers(text.Get(), kActual, k2025, kEast, -1, 17, 2.5, nullptr, nullptr, nullptr));
  EXPECT_EQ(U8(cache->m_strInputParametersForErrorLogging.Str()), "E#East");
  EXPECT_EQ((std::vector<LONG>{cache->m_lScenario, cache->m_lEntity, cache->m_lValue}),
            (std::vector<LONG>{kActual, kEast, 17}));
  EXPECT_EQ(cache->m_dConsolidationTimestamp, 2.5);
  EXPECT_HR(E_UNEXPECTED, cache->LoadAllDataToCache(kActual, k2025, kJan, 2, kEast, -1, 17));
  EXPECT_HR(S_OK, cache->InterfaceSupportsErrorInfo(IID_IQxvRulesOMDataCache));
  EXPECT_HR(S_FALSE, cache->InterfaceSupportsErrorInfo(IID_IDispatch));
  EXPECT_TRUE(Reports().empty());
}

// Covers a source that fails and one that answers S_OK with a null pointer; both must end in
// E_FAIL. Whichever step fails, the cache must hold no buffer, metadata or hierarchy afterwards,
// so a half-initialised cache cannot be taken for a working one.
TEST_F(DataCacheTest, InitializeFailsCleanly) {
  struct Row {
    const char* name;
    std::function<void()> arm;
    bool nullMetadata;
    HRESULT expected;
  } rows[] = {
      {"null metadata", [] {}, true, E_POINTER},
      {"the buffer cannot be made", [] { QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, E_OUTOFMEMORY); }, false,
       E_FAIL},
      {"the buffer answers null", [] { QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, S_OK); }, false, E_FAIL},
      {"a hierarchy cannot be had", [] { QxMemFailOperation("IQxvDSMetadata::GetCustom3", E_OUTOFMEMORY); }, false,
       E_FAIL},
      {"a hierarchy answers null", [] { QxMemFailOperation("IQxvDSMetadata::GetICPs", S_OK); }, false, E_FAIL},
  };
  for (const Row& r : rows) {
    CachePtr cache = QxvMakeObject<CQxvRulesOMDataCache>();
    r.arm();
    EXPECT_HR(r.expected, cache->Initialize(u"x", r.nullMetadata ? nullptr : m_metadata.Get(), m_data.Get(), 1, 2, 3,
                                            4, 5, 0.0, nullptr, nullptr, nullptr))
        << r.name;
    EXPECT_FALSE(cache->m_bInitialized) << r.name;
    EXPECT_FALSE(cache->m_pMDDataBuffer || cache->m_pMetadata || cache->m_pAccountsTree) << r.name;
    // Injected failures outlast the call they were meant for. Left in place they would also hit
    // the next row and hide its own cause.
    QxTestClearCoCreateFailures();
    QxMemResetFaults();
  }
  EXPECT_TRUE(Reports().empty()) << "the caller reports";
}

TEST_F(DataCacheTest, OnlyThePooledVariantHoldsTheModule) {
  const LONG before = QxvModuleLockCount();
  {
    // The two ways of making a cache differ in their effect on the module lock count:
    // QxvMakeObject raises it by 1, QxvMakeObjectNoLock leaves it alone. The inner block destroys
    // both objects before the last check.
    CachePtr pooled = QxvMakeObject<CQxvRulesOMDataCache>();
    EXPECT_EQ(QxvModuleLockCount(), before + 1);
    auto own = QxvMakeObjectNoLock<CQxvRulesOMDataCache>();
    EXPECT_EQ(QxvModuleLockCount(), before + 1);
    EXPECT_HR(S_OK, own->Initialize(u"", m_metadata.Get(), m_data.Get(), 1, 2, 3, 4, 5, 0.0, nullptr, nullptr,
                                    nullptr));
  }
  EXPECT_EQ(QxvModuleLockCount(), before);
}

// Where each load reads from, for a cache keyed to a data unit with its cubes.
TEST_F(DataCacheTest, LoadRouting) {
  const LONG kOpen = -2, kNone = kQxvICPNone;
  // A row keys a cache to a data unit, may put a cube into the temporary cube cache, runs one load
  // and names the source operations expected plus the records that arrive. The records alone would
  // not do, since several sources can give the same count.
  struct Row {
    const char* name;
    DataUnit du;
    bool tempCache;
    std::function<void(CMemTempCubeCache*)> hold;  // what the temporary cube cache holds
    std::function<HRESULT(IQxvRulesOMDataCache*)> load;
    std::vector<std::string> calls;
    LONG records;  // in block 0 of sub-cube 0 afterwards
    HRESULT expected = S_OK;
  };
  auto nothing = [](CMemTempCubeCache*) {};
  // Builds a load of Sales at view 2 with Custom1 left open (-2), so one load can bring several
  // records: Sales of East in USD gives 2. Only period, entity, parent and value vary between the
  // rows that use it.
  auto load = [=](LONG p, LONG e, LONG par, LONG v) {
    return [=](IQxvRulesOMDataCache* c) {
      return c->LoadDataToCache(kActual, k2025, p, 2, e, par, v, kSales, kNone, kOpen, 0, 0, 0);
    };
  };
  // A load tries the cache's own cube first, then the temporary cube cache, then the data
  // component. A cube serves a whole group of currency values: with 17 as the key, 15 and 16 are
  // read from the same cube, while 18 begins another group. The period is no part of the match, so
  // March comes from the same cube as January.
  const Row rows[] = {
      {"the currency cube of the data unit", kEastUSD, true, nothing, load(kJan, kEast, -1, kValueUSD),
       {"IQxvDSCurrencyCube2::LoadDataToBuffer"}, 2},
      {"another period from the same cube", kEastUSD, true, nothing, load(kMar, kEast, -1, kValueUSD),
       {"IQxvDSCurrencyCube2::LoadDataToBuffer"}, 2},
      {"value 16 from a cube holding 17: one group of three", kEastUSD, true, nothing,
       load(kJan, kEast, -1, kValueUSD - 1), {"IQxvDSCurrencyCube2::LoadDataToBuffer"}, 0},
      {"value 18 is another group: temporary cube cache, then the data component", kEastUSD, true, nothing,
       load(kJan, kEast, -1, kValueUSD + 1), {"IQxvDSData2::LoadDataToBuffer", "IQxvDSTempCubeCache::GetCurrencyCube"},
       0},
      {"another entity held by the temporary cube cache", kEastUSD, true,
       [](CMemTempCubeCache* t) { t->HoldCurrencyCube(kActual, k2025, kGermany, kValueEUR); },
       load(kJan, kGermany, -1, kValueEUR),
       {"IQxvDSCurrencyCube2::LoadDataToBuffer", "IQxvDSTempCubeCache::GetCurrencyCube"}, 2},
      {"another entity not held: the data component", kEastUSD, true, nothing, load(kJan, kFrance, -1, kValueEUR),
       {"IQxvDSData2::LoadDataToBuffer", "IQxvDSTempCubeCache::GetCurrencyCube"}, 2},
      {"no temporary cube cache: straight to the data component", kEastUSD, false, nothing,
       load(kJan, kFrance, -1, kValueEUR), {"IQxvDSData2::LoadDataToBuffer"}, 2},
      {"a node value of the node cube's parent, no companion cube", kFranceBelowWest, true, nothing,
       load(kJan, kFrance, kWest, 3), {"IQxvDSNodeCube2::LoadDataToBuffer"}, 1},
      {"node value 6 passes the entity's cube in the parent's currency", kFranceBelowWest, true, nothing,
       load(kJan, kFrance, kWest, 6), {"IQxvDSNodeCube2::LoadDataToBuffer", "IQxvDSData2::GetCurrencyCube"}, 0},
      {"a node value below another parent: temporary cube cache, then the data component", kFranceBelowWest, true,
       nothing, load(kJan, kFrance, kGroup, 3),
       {"IQxvDSData2::LoadDataToBuffer", "IQxvDSTempCubeCache::GetNodeCube"}, 0},
      {"a node cube held by the temporary cube cache", {kActual, k2025, kGermany, kWest, 3}, true,
       [](CMemTempCubeCache* t) { t->HoldNodeCube(kActual, k2025, kFrance, kWest); }, load(kJan, kFrance, kWest, 3),
       {"IQxvDSNodeCube2::LoadDataToBuffer", "IQxvDSTempCubeCache::GetNodeCube"}, 1},
      {"a year outside the application loads nothing", kEastUSD, true, nothing,
       [](IQxvRulesOMDataCache* c) {
         // A year outside the application is not an error: S_OK, no source is called and nothing
         // is loaded.
         return c->LoadDataToCache(kActual, -5, kJan, 2, kEast, -1, kValueUSD, kSales, kNone, kOpen, 0, 0, 0);
       },
       {}, 0},
      {"consolidatable: the currency cube", kEastUSD, true, nothing,
       [=](IQxvRulesOMDataCache* c) {
         // All six account, ICP and custom IDs are open (-2), so the whole block qualifies, and 9
         // records come from the cube of the cache's own data unit.
         return c->LoadConsolidatableDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kOpen, kOpen, kOpen,
                                                 kOpen, kOpen, kOpen);
       },
       {"IQxvDSCurrencyCube2::LoadConsolidatableDataToBuffer"}, 9},
      {"consolidatable: another parent goes to the data component, never the temporary cube cache",
       kFranceBelowWest, true, nothing,
       [=](IQxvRulesOMDataCache* c) {
         // The cache holds France below West, and the request is for France below Group. The
         // entity is the same, but a node value depends on the parent too, so the cache's cube
         // does not serve.
         return c->LoadConsolidatableDataToCache(kActual, k2025, kJan, 2, kFrance, kGroup, 3, kOpen, kOpen, kOpen,
                                                 kOpen, kOpen, kOpen);
       },
       {"IQxvDSData2::LoadConsolidatableDataToBuffer"}, 0},
      {"all data: value 15 on a cache keyed to 17 reads the cube", kEastUSD, true, nothing,
       [](IQxvRulesOMDataCache* c) { return c->LoadAllDataToCache(kActual, k2025, kJan, 2, kEast, -1, 15); },
       {"IQxvDSCurrencyCube2::LoadAllDataToBuffer"}, 0},
      // which reads the relative member as East's own currency: its 14 input cells
      {"all data: value 14 goes to the data component", kEastUSD, true, nothing,
       [](IQxvRulesOMDataCache* c) { return c->LoadAllDataToCache(kActual, k2025, kJan, 2, kEast, -1, 14); },
       {"IQxvDSData2::LoadAllDataToBuffer"}, 14},
      {"all data: the key decides, another entity goes to the data component", kEastUSD, true, nothing,
       [](IQxvRulesOMDataCache* c) {
         return c->LoadAllDataToCache(kActual, k2025, kJan, 2, kGermany, -1, kValueUSD);
       },
       {"IQxvDSData2::LoadAllDataToBuffer"}, 0},
      {"all data of a node value with a companion cube", kFranceBelowWest, true, nothing,
       [](IQxvRulesOMDataCache* c) { return c->LoadAllDataToCache(kActual, k2025, kJan, 2, kFrance, kWest, 8); },
       {"IQxvDSNodeCube2::LoadAllDataToBuffer", "IQxvDSData2::GetCurrencyCube"}, 0},
      {"all data but [ICP None]: the currency cube", kEastUSD, true, nothing,
       [](IQxvRulesOMDataCache* c) {
         return c->LoadAllDataToCacheExceptICPNONE(kActual, k2025, kJan, 2, kEast, -1, kValueUSD);
       },
       {"IQxvDSCurrencyCube2::LoadAllDataExceptICPNoneToBuffer"}, 2},
      {"all data but [ICP None] of the direct ownership: against the parent's cube", kFranceBelowWest, true,
       nothing,
       [](IQxvRulesOMDataCache* c) {
         // This value takes its own path: LoadICPDataToBuffer is used in place of the load without
         // [ICP None], and two currency cubes are fetched for it, which is why GetCurrencyCube is
         // listed twice.
         return c->LoadAllDataToCacheExceptICPNONE(kActual, k2025, kJan, 2, kFrance, kWest, kQxvValueICPRecords);
       },
       // West's five ownership cells naming France (none of those naming Germany), under France's own key
       {"IQxvDSNodeCube2::LoadICPDataToBuffer", "IQxvDSData2::GetCurrencyCube", "IQxvDSData2::GetCurrencyCube"}, 5},
  };
  for (const Row& r : rows) {
    IQxvRulesOMDataCache* cache = MakeCache(r.du, r.tempCache);
    r.hold(m_du.cache);
    // This clears the call counters too. It must follow MakeCache and the filling of the temporary
    // cube cache, so that SourceCalls sees the calls of the load alone.
    QxMemResetFaults();
    EXPECT_HR(r.expected, r.load(cache)) << r.name;
    EXPECT_EQ(SourceCalls(), r.calls) << r.name;
    EXPECT_EQ(Count(), r.records) << r.name;
  }
  EXPECT_TRUE(Reports().empty());
}

// LoadDataToCache finishes a load into an empty block, with a flag that says whether it is complete.
TEST_F(DataCacheTest, FinishingFlag) {
  // The flag is 0 when the named members are all base members and 1 when one of them is a parent
  // or when the value itself, such as 1, 6, 15 or 18, already decides it. In the second case no
  // hierarchy is asked. The search stops at the first parent: NetIncome has children, so ICP East
  // and Widgets are not looked up. Open members, [ICP None] and custom member 0 are skipped.
  const LONG kOpen = -2, kNone = kQxvICPNone;
  struct Row {
    const char* name;
    LONG value, account, icp, custom1;
    int finish;
    std::vector<unsigned> asked;  // HasChildren of Account, ICP, Custom1, Custom2
  } rows[] = {
      {"node value 1: no hierarchy asked", 1, kSales, kNone, kWidgets, 1, {0, 0, 0, 0}},
      {"node value 6", 6, kSales, kNone, kWidgets, 1, {0, 0, 0, 0}},
      {"value 15, a currency total", 15, kSales, kNone, kWidgets, 1, {0, 0, 0, 0}},
      {"value 18, the next total", 18, kSales, kNone, kWidgets, 1, {0, 0, 0, 0}},
      {"base members only", kValueUSD, kSales, kNone, kWidgets, 0, {1, 0, 1, 0}},
      {"value 0, base members only", 0, kCash, kNone, 0, 0, {1, 0, 0, 0}},
      {"a parent account: the others are not asked", kValueUSD, kNetIncome, kEast, kWidgets, 1, {1, 0, 0, 0}},
      {"open account and ICP are not asked", kValueUSD, kOpen, kOpen, kTotalProducts, 1, {0, 0, 1, 0}},
      {"an ICP member is asked", kValueUSD, kSales, kEast, kWidgets, 0, {1, 1, 1, 0}},
  };
  for (const Row& r : rows) {
    // A new cache for each row, because finishing happens only when the target block is empty.
    IQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
    QxMemResetFaults();
    EXPECT_HR(S_OK, cache->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, r.value, r.account, r.icp, r.custom1,
                                           0, 0, 0))
        << r.name;
    EXPECT_EQ(Buffer()->LastFinishFlag(), r.finish) << r.name;
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetLoadState"), 2u) << r.name;
    EXPECT_TRUE(Buffer()->Loading()) << r.name << ": SetLoadState(TRUE) comes last";
    EXPECT_EQ((std::vector<unsigned>{QxMemCallCount("IQxvDSTreeInfo::HasChildren[Account]"),
                                     QxMemCallCount("IQxvDSTreeInfo::HasChildren[ICP]"),
                                     QxMemCallCount("IQxvDSTreeInfo::HasChildren[Custom1]"),
                                     QxMemCallCount("IQxvDSTreeInfo::HasChildren[Custom2]")}),
              r.asked)
        << r.name;
  }
  // A load that adds to records already in the block is neither bracketed nor finished.
  IQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  ASSERT_HR(S_OK, cache->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kNone, kWidgets, 0, 0,
                                         0));
  // January already holds the Sales record, so the COGS load goes into a filled block. Resetting
  // the counters here separates it from the first load, which did finish its block.
  QxMemResetFaults();
  ASSERT_HR(S_OK, cache->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCOGS, kNone, kWidgets, 0, 0,
                                         0));
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetLoadState") + QxMemCallCount("IQxvMDDataBuffer::FinishLoad"), 0u);
  EXPECT_EQ(Count(), 2);
  // A hierarchy that fails fails the load, unreported.
  QxMemFailOperation("IQxvDSTreeInfo::HasChildren[Custom1]", E_OUTOFMEMORY);
  // February is still empty, so this load would have to be finished and asks Custom1 whether
  // Widgets has children. The E_OUTOFMEMORY of that question reaches the caller as E_FAIL.
  EXPECT_HR(E_FAIL, cache->LoadDataToCache(kActual, k2025, kFeb, 2, kEast, -1, kValueUSD, kSales, kNone, kWidgets, 0,
                                           0, 0));
  EXPECT_TRUE(Reports().empty());
}

// Most loads hide the cause: whatever a source answers, the caller sees E_FAIL. The exception is
// the consolidatable load, which passes on the code of the load operation itself but still turns a
// failure in the steps before it into E_FAIL.
TEST_F(DataCacheTest, LoadFailures) {
  struct Row {
    const char* name;
    const char* op;
    HRESULT armed;
    std::function<HRESULT(IQxvRulesOMDataCache*)> load;
    HRESULT expected;
  } rows[] = {
      {"a failing cube POV fails the load", "IQxvDSCurrencyCube2::GetPOV", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) {
         return c->LoadDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, 0, 0, 0, 0);
       },
       E_FAIL},
      {"a failing load of the data component", "IQxvDSData2::LoadDataToBuffer", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) {
         // Germany is neither in the cache's own cube nor in the temporary cube cache, so the load
         // goes on to the data component, where the failure waits.
         return c->LoadDataToCache(kActual, k2025, kJan, 2, kGermany, -1, kValueEUR, kSales, kQxvICPNone, 0, 0, 0,
                                   0);
       },
       E_FAIL},
      {"a failing temporary cube cache", "IQxvDSTempCubeCache::GetCurrencyCube", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) {
         // The same request stops one step earlier: an error of the temporary cube cache ends the
         // load and does not fall through to the data component.
         return c->LoadDataToCache(kActual, k2025, kJan, 2, kGermany, -1, kValueEUR, kSales, kQxvICPNone, 0, 0, 0,
                                   0);
       },
       E_FAIL},
      {"all data: a failing cube load", "IQxvDSCurrencyCube2::LoadAllDataToBuffer", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) { return c->LoadAllDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD); },
       E_FAIL},
      {"consolidatable: the load's own code", "IQxvDSCurrencyCube2::LoadConsolidatableDataToBuffer", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) {
         return c->LoadConsolidatableDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -2, -2, -2, -2, -2,
                                                 -2);
       },
       E_ACCESSDENIED},
      {"consolidatable: a failure before the load is E_FAIL", "IQxvDSCurrencyCube2::GetPOV", E_ACCESSDENIED,
       [](IQxvRulesOMDataCache* c) {
         return c->LoadConsolidatableDataToCache(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -2, -2, -2, -2, -2,
                                                 -2);
       },
       E_FAIL},
  };
  for (const Row& r : rows) {
    IQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
    // Armed after MakeCache, so that making the cache and its cubes cannot use up or trip over the
    // failure.
    QxMemFailOperation(r.op, r.armed);
    EXPECT_HR(r.expected, r.load(cache)) << r.name;
    QxMemResetFaults();
  }
  EXPECT_TRUE(Reports().empty()) << "the caller reports";
}

TEST_F(DataCacheTest, RecordsCountsAndItems) {
  IQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  // Empty: S_OK and 0, the remembered key -1, the buffer's enumeration closed.
  QxMemResetFaults();
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), 1u);
  Item item;
  EXPECT_HR(E_FAIL, GetItem(0, &item));  // nothing there
  EXPECT_EQ(item.value, 0.0);
  EXPECT_EQ(item.noData, VARIANT_FALSE);

  // Writes with and without the add flag keep one record per thirteen IDs.
  auto set = [&](LONG period, LONG account, double d, BOOL add) {
    return cache->SetData(kActual, k2025, period, 2, kEast, -1, kValueUSD, account, kQxvICPNone, kWidgets, 0, 0, 0, d,
                          add);
  };
  // Sales is 10, then 10 + 5 = 15. COGS is 3, then 4, because a write without the add flag
  // replaces the amount. Both -1 and 1 count as TRUE. Four writes thus leave two January records,
  // and the no-data record placed below makes three.
  EXPECT_HR(S_OK, set(kJan, kSales, 10.0, FALSE));
  EXPECT_HR(S_OK, set(kJan, kSales, 5.0, -1));
  EXPECT_HR(S_OK, set(kJan, kCOGS, 3.0, 1));    // TRUE as 1 adds too (nothing to add to yet)
  EXPECT_HR(S_OK, set(kJan, kCOGS, 4.0, FALSE));  // replaces
  EXPECT_HR(S_OK, set(kFeb, kSales, 1.0, FALSE));  // block 1: not counted
  // A no-data record, as a source would load it.
  LONG n = 0;
  ASSERT_HR(S_OK, m_cache->m_pMDDataBuffer->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCash, kQxvICPNone,
                                                    0, kClosing, 0, 0, 99.0, VARIANT_TRUE, VARIANT_FALSE, &n));
  // Before any count the data-unit IDs of an item are -1.
  ASSERT_HR(S_OK, GetItem(0, &item));
  EXPECT_EQ(item.ids, (std::vector<LONG>{-1, -1, -1, 2, -1, -1, -1, kSales, kQxvICPNone, kWidgets, 0, 0, 0}));
  EXPECT_EQ(Count(), 3);
  const struct {
    std::vector<LONG> ids;
    double value;
    VARIANT_BOOL noData;
  } expected[] = {
      {{kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 15.0, VARIANT_FALSE},
      {{kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCOGS, kQxvICPNone, kWidgets, 0, 0, 0}, 4.0, VARIANT_FALSE},
      {{kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, kClosing, 0, 0}, 0.0, VARIANT_TRUE},
  };
  for (LONG i = 0; i < 3; ++i) {
    ASSERT_HR(S_OK, GetItem(i, &item));
    EXPECT_EQ(item.ids, expected[i].ids) << i;
    EXPECT_EQ(item.value, expected[i].value) << i;
    EXPECT_EQ(item.noData, expected[i].noData) << i;
  }
  // An enumeration stays open until it is ended; InitMembers keeps the records.
  QxMemResetFaults();
  LONG records = 0;
  // The begin call leaves the buffer's enumeration open, in contrast to GetNumItemsInCache, which
  // closes it on its own, even after a failure. The caller has to pair it with the end call.
  EXPECT_HR(S_OK, cache->BeginEnumerationOfOneSubCube(&records));
  EXPECT_EQ(records, 3);
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), 0u);
  EXPECT_HR(S_OK, cache->EndEnumerationOfOneSubCube());
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), 1u);
  // Re-keying to -1 and dropping the cubes leaves the buffer alone. Whoever hands a cache to
  // another user must call ClearCache as well.
  EXPECT_HR(S_OK, cache->InitMembers(nullptr, -1, -1, -1, -1, -1, 0.0, nullptr, nullptr, nullptr));
  EXPECT_EQ(Count(), 3);
  // A failing count answers 0 and still closes the buffer's enumeration.
  QxMemResetFaults();
  QxMemFailOperation("IQxvMDDataBuffer::GetNumRecords", E_OUTOFMEMORY);
  LONG failed = 7;
  EXPECT_HR(E_FAIL, cache->GetNumItemsInCache(&failed));
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), 1u);
  EXPECT_HR(E_INVALIDARG, cache->GetNumItemsInCache(nullptr));
  EXPECT_HR(E_INVALIDARG, cache->BeginEnumerationOfOneSubCube(nullptr));
  // A buffer that cannot be emptied: its failure is the answer, and the records are still there.
  QxMemFailOperation("IQxvMDDataBuffer::Clear", E_OUTOFMEMORY);
  // The buffer's own code comes through here, unlike the counts above, which turn E_OUTOFMEMORY
  // into E_FAIL.
  EXPECT_HR(E_OUTOFMEMORY, cache->ClearCache());
  EXPECT_EQ(Count(), 3);
  // ClearCache empties the buffer.
  EXPECT_HR(S_OK, cache->ClearCache());
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Reports().empty());
}

// The members are stored in order, and a failure undoes none of those already set. The IDs and the
// currency cube are in place when the node cube is refused, while the temporary cube cache that
// MakeCache had set is gone. After E_FAIL the cache is therefore keyed to Germany but incomplete
// and needs a new InitMembers.
TEST_F(DataCacheTest, InitMembersRefusesACubeWithoutItsInterface) {
  CQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  ASSERT_TRUE(cache->m_pCurrencyCube && cache->m_pTempCubeCache);
  EXPECT_HR(E_FAIL, cache->InitMembers(nullptr, kActual, k2025, kGermany, -1, kValueEUR, 1.0, m_du.currencyCube.Get(),
                                       m_server->Security(), m_du.tempCubeCache.Get()));
  EXPECT_EQ(cache->m_lEntity, kGermany);
  EXPECT_TRUE(cache->m_pCurrencyCube) << "set before the failure: stays";
  EXPECT_FALSE(cache->m_pNodeCube || cache->m_pTempCubeCache);
}

namespace {

// Fills sub-cube (1, 2, 3, -1, 17) of a buffer straight to n records, past the cache.
void FillTo(IQxvMDDataBuffer* b, LONG from, LONG to) {
  // Records differ in their account ID alone, so a range from..to adds to - from new records as
  // long as ranges do not overlap. The cache's SetData is bypassed and no warning can fire while
  // filling. A failing ASSERT_HR ends this helper, not the test that called it.
  LONG n = 0;
  for (LONG i = from; i < to; ++i)
    ASSERT_HR(S_OK, b->SetData(1, 2, 61, 2, 3, -1, 17, i, kQxvICPNone, 0, 0, 0, 0, 1.0, VARIANT_FALSE, VARIANT_FALSE,
                               &n));
}

}  // namespace

// The first warning comes at 100000 records and the next ones 50000 records after the last.
// Accounts written through the cache count up from 0, far below the filled ranges that start at
// 1000000, so each write adds exactly one record.
TEST_F(DataCacheTest, LargeCubeWarningSequence) {
  CQxvRulesOMDataCache* cache = MakeCache({1, 2, 3, -1, 17}, true, u"A#Sales = A#COGS * 2");
  IQxvMDDataBuffer* buffer = cache->m_pMDDataBuffer.Get();
  LONG account = 0;
  auto write = [&] {
    return cache->SetData(1, 2, 61, 2, 3, -1, 17, account++, kQxvICPNone, 0, 0, 0, 0, 1.0, FALSE);
  };
  const std::string warning100k =
      "A#Sales = A#COGS * 2;  The cube Scenario = 1, Year = 2, Entity = 3, Parent = -1, Value = 17, contains at "
      "least 100000 records.";
  // 99998 records go in directly. The first write makes 99999 and stays silent; the second makes
  // 100000 and warns, with one log entry and one report that carry the same text and the same
  // source line.
  FillTo(buffer, 1000000, 1000000 + 99998);
  ASSERT_HR(S_OK, write());  // 99999
  EXPECT_TRUE(LogEntries().empty());
  ASSERT_HR(S_OK, write());  // 100000
  ASSERT_EQ(LogEntries().size(), 1u);
  QxMemLogEntry log = LogEntries()[0];
  EXPECT_FALSE(log.error);
  EXPECT_EQ(log.category, 11);
  EXPECT_EQ(U8(log.file), "CQxvRulesOMDataCache.cpp");
  EXPECT_EQ(U8(log.line).rfind("Line ", 0), 0u) << U8(log.line);
  EXPECT_EQ(U8(log.message), warning100k);
  EXPECT_EQ(log.flag, 0);
  ASSERT_EQ(Reports().size(), 1u);
  QxMemReport report = Reports()[0];
  EXPECT_EQ((std::vector<LONG>{report.kind, report.hr, report.flag1, report.flag2}), (std::vector<LONG>{2, 0, 1, 1}));
  EXPECT_EQ(U8(report.file), "CQxvRulesOMDataCache.cpp");
  EXPECT_EQ(U8(report.message), warning100k);
  EXPECT_EQ(U8(report.param), "");
  EXPECT_EQ(U8(log.line), "Line " + std::to_string(report.line));
  // The number of the last warning is the base for the next one: 100000 + 50000 = 150000.
  EXPECT_EQ(cache->m_lNumRecordsAtLastWarning, 100000);

  ClearReports();
  // 100000 + 49998 = 149998 records, so the two writes below reach 149999 and 150000, the last
  // silent and the first warning count.
  FillTo(buffer, 2000000, 2000000 + 49998);
  ASSERT_HR(S_OK, write());  // 149999: one short of the next step
  EXPECT_TRUE(LogEntries().empty());
  ASSERT_HR(S_OK, write());  // 150000
  ASSERT_EQ(LogEntries().size(), 1u);
  EXPECT_NE(U8(LogEntries()[0].message).find("contains at least 150000 records."), std::string::npos);

  // With no logger nothing is sent, yet the next warning waits for another step.
  ClearReports();
  FillTo(buffer, 3000000, 3000000 + 49999);
  // The mark moves to 200000 even though nothing could be sent. Otherwise each further write would
  // try to warn again for as long as the logger is missing.
  QxTestFailCoCreateInstance(CLSID_QxvDiagnosticLog, E_OUTOFMEMORY);
  ASSERT_HR(S_OK, write());  // 200000
  EXPECT_TRUE(LogEntries().empty());
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(cache->m_lNumRecordsAtLastWarning, 200000);
  ASSERT_HR(S_OK, write());  // 200001: no warning
  EXPECT_TRUE(LogEntries().empty());
}

TEST_F(DataCacheTest, LargeCubeWarningAfterAJumpCountsFromIt) {
  // Without a running-call text the message begins with "The cube ".
  CQxvRulesOMDataCache* cache = MakeCache({3, 2, 50, 7, 0}, false);
  IQxvMDDataBuffer* buffer = cache->m_pMDDataBuffer.Get();
  LONG n = 0;
  // The records go straight into the buffer, so the cache first looks at the size with the next
  // write, at 160001, when both 100000 and 150000 have been passed.
  for (LONG i = 0; i < 160000; ++i)
    ASSERT_HR(S_OK, buffer->SetData(3, 2, 61, 2, 50, 7, 0, i, kQxvICPNone, 0, 0, 0, 0, 1.0, VARIANT_FALSE,
                                    VARIANT_FALSE, &n));
  LONG account = 1000000;
  auto write = [&] { return cache->SetData(3, 2, 61, 2, 50, 7, 0, account++, kQxvICPNone, 0, 0, 0, 0, 1.0, FALSE); };
  ASSERT_HR(S_OK, write());  // 160001: past two steps at once, one warning
  ASSERT_EQ(LogEntries().size(), 1u);
  EXPECT_EQ(U8(LogEntries()[0].message),
            "The cube Scenario = 3, Year = 2, Entity = 50, Parent = 7, Value = 0, contains at least 160001 records.");
  // These 49999 writes bring the size to 210000, one short of 160001 + 50000 = 210001. Steps
  // counted from round numbers would have warned at 200000.
  for (LONG i = 160002; i <= 210000; ++i) ASSERT_HR(S_OK, write());
  EXPECT_EQ(LogEntries().size(), 1u) << "the next step counts from 160001";
  ASSERT_HR(S_OK, write());  // 210001
  EXPECT_EQ(LogEntries().size(), 2u);
}

// An amount that is no number, or a sum of two that is none, is refused as
// the rules object's writes refuse it (E_INVALIDARG, flags 1, 1, no
// parameter), before anything is stored: a script's cache hands out no inf.
TEST_F(DataCacheTest, ANonFiniteAmountOrSumIsRefusedAndTheRecordStays) {
  IQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  auto setIn = [&](LONG period, LONG view, double d, BOOL add) {
    return cache->SetData(kActual, k2025, period, view, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0, d,
                          add);
  };
  auto set = [&](LONG view, double d, BOOL add) { return setIn(kJan, view, d, add); };
  // Finds the January record of a view by ids[3]. It expects two records, one per view, and since
  // counting covers one block the February record never shows up. The answer -1.0 means that no
  // record matched.
  const auto value = [&](LONG view) {  // of the record of that view
    EXPECT_EQ(Count(), 2);
    for (LONG i = 0; i < 2; ++i) {
      Item item;
      EXPECT_HR(S_OK, GetItem(i, &item));
      if (item.ids[3] == view) return item.value;
    }
    return -1.0;
  };
  // Adding into no sub-cube yet, or into no block of its period yet, finds nothing to sum.
  ASSERT_HR(S_OK, set(2, 1e308, TRUE));
  // February has no block yet, so there is nothing to add to and 1e308 is stored as it stands,
  // although January already holds the same amount.
  ASSERT_HR(S_OK, setIn(kFeb, 2, 1e308, TRUE));
  ASSERT_HR(S_OK, set(1, 1e308, FALSE));  // the periodic view of the same cell: another record
  const double inf = std::numeric_limits<double>::infinity();
  // 1e308 + 1e308 would be 2e308, above the largest double of about 1.8e308, so the sum is
  // infinite although both parts are finite. An infinity or a NaN given as the amount is refused
  // whether or not the add flag is set.
  const struct {
    const char* name;
    double d;
    BOOL add;
  } refused[] = {{"a sum beyond the doubles", 1e308, TRUE}, {"TRUE as -1", 1e308, -1}, {"an infinity", -inf, FALSE},
                 {"a NaN", std::nan(""), TRUE}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ClearReports();
    QxMemResetFaults();
    EXPECT_HR(E_INVALIDARG, set(2, r.d, r.add));
    // The test comes before the write, so the buffer is never called and the old 1e308 stays as it
    // was.
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetData"), 0u);
    EXPECT_EQ(value(2), 1e308);
    ASSERT_EQ(Reports().size(), 1u);
    const QxMemReport report = Reports()[0];
    EXPECT_EQ((std::vector<LONG>{report.kind, report.hr, report.flag1, report.flag2}),
              (std::vector<LONG>{0, E_INVALIDARG, 1, 1}));
    EXPECT_EQ(report.file, u"CQxvRulesOMDataCache.cpp");
    EXPECT_EQ(report.message, u"");
    EXPECT_EQ(report.param, u"");
  }
  ClearReports();
  // A sum that stays finite is stored; so is the no-data value, as a writer takes it.
  EXPECT_HR(S_OK, set(2, -1e308, TRUE));
  EXPECT_EQ(value(2), 0.0);
  EXPECT_HR(S_OK, set(2, 1e308, TRUE));
  EXPECT_EQ(value(2), 1e308);
  // Without the add flag, or over no record of that view, nothing is summed.
  EXPECT_HR(S_OK, set(2, 1.5e308, FALSE));
  EXPECT_HR(S_OK, set(1, -1e308, FALSE));
  // The limit holds below zero as well: -1e308 - 1e308 = -2e308 is no finite double.
  EXPECT_HR(E_INVALIDARG, set(1, -1e308, TRUE)) << "beyond the doubles below zero";
  EXPECT_EQ(value(1), -1e308);
  ClearReports();
  EXPECT_HR(S_OK, set(2, 1e308, FALSE));
  EXPECT_HR(S_OK, set(1, QxNoData(), FALSE));
  // The record of view 1 now holds the no-data value, which counts as nothing stored, so adding
  // 1e308 starts from the new amount.
  EXPECT_HR(S_OK, set(1, 1e308, TRUE)) << "the no-data value is no amount to sum";
  // An amount too small to carry any sum past the doubles reads no record.
  QxMemResetFaults();
  // Near the largest double, neighbouring values lie about 2e292 apart. Adding 1e290 is less than
  // half such a gap and rounds away, so no stored amount can be pushed over the limit and the
  // lookup is skipped. That spares small adds a read.
  EXPECT_HR(S_OK, set(2, 1e290, TRUE));
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::GetRecord"), 0u);
  EXPECT_TRUE(Reports().empty());
  // A record that cannot be read fails the write, unreported, and stores nothing.
  QxMemResetFaults();
  QxMemFailOperation("IQxvMDDataBuffer::GetRecord", E_OUTOFMEMORY);
  // An amount this large makes the lookup necessary. When it fails the sum cannot be checked, so
  // the write is given up before SetData is called.
  EXPECT_HR(E_FAIL, set(2, 1e308, TRUE));
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::SetData"), 0u);
  QxMemResetFaults();
  EXPECT_EQ(value(2), 1e308 + 1e290);
  EXPECT_TRUE(Reports().empty());
}

// The record a write that adds would sum is the one of the same thirteen IDs,
// and a record flagged without data is none.
TEST_F(DataCacheTest, ABufferedAmountIsFoundByAllThirteenIDs) {
  CQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  IQxvMDDataBuffer* buffer = cache->m_pMDDataBuffer.Get();
  const LONG cell[13] = {kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0};
  const auto find = [&](const LONG (&id)[13], DOUBLE* amount) {
    // 7 is neither TRUE nor FALSE, so a result that was not stored would be noticed.
    BOOL held = 7;
    EXPECT_HR(S_OK, QxvFindBufferedAmount(buffer, id, amount, &held));
    return held;
  };
  DOUBLE amount = -1.0;
  EXPECT_EQ(find(cell, &amount), FALSE) << "an empty buffer";
  EXPECT_EQ(amount, -1.0);
  LONG n = 0;
  // Two records that differ in the last ID alone: 0 holds 5.0, 7 is flagged as having no data. The
  // second must never be found, nor its 9.0 be returned for the first.
  ASSERT_HR(S_OK, buffer->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0,
                                  5.0, VARIANT_FALSE, VARIANT_FALSE, &n));
  ASSERT_HR(S_OK, buffer->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 7,
                                  9.0, VARIANT_TRUE, VARIANT_FALSE, &n));
  EXPECT_EQ(find(cell, &amount), TRUE);
  EXPECT_EQ(amount, 5.0);
  // Changing one ID at a time by 1 proves that all thirteen take part in the match. The last ID
  // becomes 1, not 7, so it does not hit the other record. When nothing is found the amount must
  // stay untouched, here -1.0.
  for (size_t i = 0; i < 13; ++i) {
    LONG other[13];
    std::copy(std::begin(cell), std::end(cell), other);
    other[i] += 1;
    amount = -1.0;
    EXPECT_EQ(find(other, &amount), FALSE) << "ID " << i;
    EXPECT_EQ(amount, -1.0) << "ID " << i;
  }
  LONG noData[13];
  std::copy(std::begin(cell), std::end(cell), noData);
  noData[12] = 7;
  EXPECT_EQ(find(noData, &amount), FALSE) << "a record without data";
  BOOL held = FALSE;
  EXPECT_HR(E_POINTER, QxvFindBufferedAmount(nullptr, cell, &amount, &held));
  EXPECT_HR(E_POINTER, QxvFindBufferedAmount(buffer, cell, nullptr, &held));
  EXPECT_HR(E_POINTER, QxvFindBufferedAmount(buffer, cell, &amount, nullptr));
}

TEST_F(DataCacheTest, AFailedWriteIsReportedWithTheSubCubeSize) {
  // February gets two records and January one. The message says "about 3", so the size after a
  // failed write is summed over the periods of the sub-cube, whereas GetNumItemsInCache counts one
  // block.
  CQxvRulesOMDataCache* cache = MakeCache(kEastUSD);
  for (LONG a : {kSales, kCOGS})
    ASSERT_HR(S_OK, cache->SetData(kActual, k2025, kFeb, 2, kEast, -1, kValueUSD, a, kQxvICPNone, 0, 0, 0, 0, 1.0, 0));
  ASSERT_HR(S_OK, cache->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, 0, 0, 0, 0, 1.0,
                                 0));
  QxMemFailOperation("IQxvMDDataBuffer::SetData", E_OUTOFMEMORY);
  EXPECT_HR(E_FAIL, cache->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, 0, 0, 0, 1.0,
                                   0));
  const std::string text = "The cube Scenario = 41, Year = 52, Entity = 120, Parent = -1, Value = 17, contains about "
                           "3 records.";
  ASSERT_EQ(LogEntries().size(), 1u);
  // A failed write is logged as an error and reported with E_FAIL, whereas the size warning is
  // logged as a warning. The text begins with "The cube" because the cache was made with an empty
  // running-call text.
  EXPECT_TRUE(LogEntries()[0].error);
  EXPECT_EQ(U8(LogEntries()[0].message), text);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ((std::vector<LONG>{Reports()[0].kind, Reports()[0].hr, Reports()[0].flag1, Reports()[0].flag2}),
            (std::vector<LONG>{0, E_FAIL, 1, 1}));
  EXPECT_EQ(U8(Reports()[0].message), text);
  // A failure while counting sends nothing.
  ClearReports();
  QxMemFailOperation("IQxvMDDataBuffer::SetData", E_OUTOFMEMORY);
  // Building the message needs the number of blocks. When that fails too, there is no text to
  // send, so nothing is logged or reported and the caller learns of the failure through E_FAIL
  // alone.
  QxMemFailOperation("IQxvMDDataBuffer::GetNumBlocks", E_OUTOFMEMORY);
  EXPECT_HR(E_FAIL, cache->SetData(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kCash, kQxvICPNone, 0, 0, 0, 0, 1.0,
                                   0));
  EXPECT_TRUE(LogEntries().empty());
  EXPECT_TRUE(Reports().empty());
}
