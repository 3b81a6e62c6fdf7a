// ExpBench.cpp - QX.Exp statements that write N cells, against a hand-written
// loop over the in-memory store doing the same reads and writes with no rules
// object, for N = 10^3 to 10^6, in the same run:
//   copy      "A#Dst = A#Src": one account copied over every custom it holds;
//   constant  "A#Kn.C2#None.C3#None.C4#None = 5": a constant into an open
//             Custom1, spread over the N base members below the account's top;
//   times     "A#Dst = A#Src * 2": one account times a constant;
//   product   "A#Dst = A#Src * A#Src2": account times account over the same customs;
//   broadcast "A#Dst = A#Src * A#Rate.C1#P0": the amounts times a rate named
//             for one Custom1 member, applied to every member;
//   sum       "A#Dst = A#Src + A#Src2 - A#Src": two operators in a row;
//   accounts  "I#[ICP None].C1#None.C2#None.C3#None.C4#None = 5": a constant
//             into an open account, over the N base accounts of an application
//             of its own (one per N).
// Each N has a data unit of its own (entity En, n = 3 to 6), so that a load
// scans only its own cells. Every measured run overwrites cells a warm-up run
// wrote, the road and the loop alike, so neither pays for first inserts or
// page faults. After the table it prints per shape and N the time per written
// cell, the ratio to the hand loop and t(10N)/t(N) (from per-run rows); the
// same against a loop doing what the statements cannot leave out (each cell
// through a data buffer, two metadata questions per cell); then for one run
// of each statement the heap bytes and allocations per cell and the metadata
// calls per cell, and the most records the pool held at once. Last, the
// pairing of "product" through the keyed join of MultiplyDivideMatched
// against the every-item-against-every-item loop it replaces, at 10^4 and
// 10^5 items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemDataBuffer.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchApp.h"
#include "QxBenchHeap.h"
#include "QxBenchHeapCounter.h"
#include "QxBenchRatioReporter.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_bench;

constexpr LONG kFirstEntity = 100;                     // En = 100 + n
constexpr LONG kSrc = 300, kDst = 301, kSrc2 = 302, kRate = 303, kFirstK = 310;  // Kn = 310 + n
constexpr LONG kFirstAccount = 1000000;                // the accounts A0 to A(N-1) of the open-account applications
constexpr LONG kFirstTop = 90;                         // Topn = 90 + n: 10^n base members below it
constexpr LONG kFirstMember = 100000;                  // the Custom1 members P0 to P999999
constexpr int kFirstShape = 3, kLastShape = 6;

LONG Cells(int n) { return static_cast<LONG>(std::lround(std::pow(10.0, n))); }
int ExponentOf(LONG cells) { return static_cast<int>(std::lround(std::log10(static_cast<double>(cells)))); }

// One entity per N; Src holds N cells of Custom1 P0 to P(N-1) in the entity
// of N; Custom1 member Pi lies below every Topn with i < 10^n.
std::shared_ptr<CMemApplication> BuildApp() {
  CMemAppBuilder b(u"EXPBENCH");
  AddOnePeriodFrame(b);
  for (int n = kFirstShape; n <= kLastShape; ++n) b.Entity(kFirstEntity + n, u"E" + QxFromUtf8(std::to_string(n)), kUSD);
  for (auto [id, label] : {std::pair{kSrc, u"Src"}, std::pair{kDst, u"Dst"}, std::pair{kSrc2, u"Src2"},
                           std::pair{kRate, u"Rate"}})
    b.Account(id, label, kMemAccountRevenue).account.customTop = {-2, -2, 0, 0};
  for (int n = kFirstShape; n <= kLastShape; ++n)
    b.Account(kFirstK + n, u"K" + QxFromUtf8(std::to_string(n)), kMemAccountRevenue).account.customTop = {
        kFirstTop + n, 0, 0, 0};
  for (int n = kFirstShape; n <= kLastShape; ++n) b.Custom(1, kFirstTop + n, u"Top" + QxFromUtf8(std::to_string(n)));
  CMemDimension& custom1 = b.App().Dim(kMemDimCustom1);
  for (LONG i = 0; i < Cells(kLastShape); ++i) {
    b.Custom(1, kFirstMember + i, u"P" + QxFromUtf8(std::to_string(i)));
    for (int n = kLastShape; n >= kFirstShape && i < Cells(n); --n) custom1.Link(kFirstTop + n, kFirstMember + i);
  }
  return b.Build();
}

BSTR NewBstr(const std::string& text) {
  const std::u16string wide = QxFromUtf8(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

struct Shape {
  const char* name;
  std::string (*statement)(int n);
};
const Shape kShapes[] = {
    {"copy", [](int) { return std::string("A#Dst = A#Src"); }},
    {"constant", [](int n) { return "A#K" + std::to_string(n) + ".C2#None.C3#None.C4#None = 5"; }},
    {"times", [](int) { return std::string("A#Dst = A#Src * 2"); }},
    {"product", [](int) { return std::string("A#Dst = A#Src * A#Src2"); }},
    {"broadcast", [](int) { return std::string("A#Dst = A#Src * A#Rate.C1#P0"); }},
    {"sum", [](int) { return std::string("A#Dst = A#Src + A#Src2 - A#Src"); }},
};
enum { kCopy, kConstant, kTimes, kProduct, kBroadcast, kSum, kNumShapes };
constexpr double kRateValue = 1.25;

// The rules object over the application, a data unit per N, the statements.
struct World {
  World() : server(BuildApp()) {
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    rules = QxvMakeObject<CQxvDSRulesOM>();
    value = server.App()->CurrencyValueMember(kUSD);
    BSTR name = server.NewAppName();
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(), server.CalcStatus(),
                                     server.SystemInfo(), server.SQL(), server.OrgByPeriod(), server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(0));
    SysFreeString(name);
    QxComPtr<IUnknown> custom1Unk;
    ok = ok && SUCCEEDED(server.Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid())) &&
         SUCCEEDED(metadata->GetCustom1(custom1Unk.Put())) && custom1Unk &&
         SUCCEEDED(custom1Unk->QueryInterface(IID_IQxvDSCustom, custom1.PutVoid()));
    CMemApplication& app = *server.App();
    for (int n = kFirstShape; n <= kLastShape; ++n) {
      units[n] = server.MakeDataUnit(kActual, k2025, Entity(n), -1, value);
      for (LONG i = 0; i < Cells(n); ++i) {
        app.SetCell(Key(n, kSrc, kFirstMember + i), i + 0.5, 0, false);
        app.SetCell(Key(n, kSrc2, kFirstMember + i), i + 0.25, 0, false);
      }
      app.SetCell(Key(n, kRate, kFirstMember), kRateValue, 0, false);
      for (int s = 0; s < kNumShapes; ++s) statements[s][n] = NewBstr(kShapes[s].statement(n));
      constantMembers[n] = app.Dim(kMemDimCustom1).BaseMembers(kFirstTop + n);
    }
  }
  ~World() {
    for (auto& shape : statements)
      for (BSTR b : shape) SysFreeString(b);
    rules.Reset();
    metadata.Reset();
    custom1.Reset();
    for (auto& u : units) u = QxMemDataUnit{};
  }
  static LONG Entity(int n) { return kFirstEntity + n; }
  CMemCellKey Key(int n, LONG account, LONG custom1) const {
    return {kActual, k2025, kJan, kMemViewYTD, Entity(n), -1, value, account, kQxvICPNone, custom1, 0, 0, 0};
  }
  // Makes the data unit of N the current one.
  bool Enter(int n) {
    return SUCCEEDED(rules->InitMembers(nullptr, kActual, k2025, kJan, Entity(n), -1, value, 0.0,
                                        units[n].currencyCube.Get(), nullptr, units[n].dataBuffer.Get(),
                                        units[n].tempCubeCache.Get(), server.ErrorHandler()));
  }

  QxMemClassRegistration classes;
  QxMemServer server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  LONG value = -1;
  QxMemDataUnit units[kLastShape + 1];
  BSTR statements[kNumShapes][kLastShape + 1] = {};
  std::vector<LONG> constantMembers[kLastShape + 1];
  QxComPtr<IQxvDSMetadata> metadata;
  QxComPtr<IQxvDSCustom> custom1;
  bool runs[kNumShapes] = {};  // the shape's statement is answered (warm-up)
  bool ok = false;
};

World* g_world = nullptr;

// The shape's statement once, warm: the destination's cells exist and the parse caches hold it.
void BM_Exp(benchmark::State& state, int shape) {
  const int n = ExponentOf(state.range(0));
  World& w = *g_world;
  if (!w.Enter(n)) state.SkipWithError("InitMembers failed");
  for (auto _ : state)
    if (FAILED(w.rules->Exp(w.statements[shape][n]))) state.SkipWithError("the statement failed");
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

// The same reads and writes straight in the store, as the cube does them.
void BM_HandCopy(benchmark::State& state, double factor) {
  const int n = ExponentOf(state.range(0));
  CMemApplication& app = *g_world->server.App();
  CMemCellKey pattern = g_world->Key(n, kSrc, kMemOpen);
  for (int i = kC1; i <= kC4; ++i) pattern[i] = kMemOpen;
  for (auto _ : state)
    for (auto& [key, cell] : app.FindCells(pattern)) {
      CMemCellKey to = key;
      to[kA] = kDst;
      app.SetCell(to, cell.value * factor, 0x10, false);
    }
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

void BM_HandConstant(benchmark::State& state) {
  const int n = ExponentOf(state.range(0));
  CMemApplication& app = *g_world->server.App();
  const LONG account = kFirstK + n;
  for (auto _ : state)
    for (LONG member : g_world->constantMembers[n]) app.SetCell(g_world->Key(n, account, member), 5.0, 0x10, false);
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

// product, broadcast and sum straight in the store: each Src cell with the
// Src2 cell of its customs, or with the one rate.
void BM_HandCombine(benchmark::State& state, int shape) {
  const int n = ExponentOf(state.range(0));
  CMemApplication& app = *g_world->server.App();
  CMemCellKey pattern = g_world->Key(n, kSrc, kMemOpen);
  for (int i = kC1; i <= kC4; ++i) pattern[i] = kMemOpen;
  for (auto _ : state) {
    CMemCell rate;
    if (shape == kBroadcast && !app.GetCell(g_world->Key(n, kRate, kFirstMember), &rate)) state.SkipWithError("no rate");
    for (auto& [key, cell] : app.FindCells(pattern)) {
      CMemCellKey to = key;
      CMemCell other;
      double value = cell.value * rate.value;
      if (shape != kBroadcast) {
        to[kA] = kSrc2;
        if (!app.GetCell(to, &other)) continue;
        value = shape == kProduct ? cell.value * other.value : cell.value + other.value - cell.value;
      }
      to[kA] = kDst;
      app.SetCell(to, value, 0x10, false);
    }
  }
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

// What the statements must do per cell besides the store's read and write,
// with no rules object: each cell through a data buffer (written, then read
// back, as the pooled data cache holds it) and the two metadata questions a
// cell asks (its open Custom1 member valid for the account, and whether that
// member is calculated, for the status of the write). The road's time over
// this loop's is the rules object's own cost.
void ForcedLoop(benchmark::State& state, const std::vector<std::pair<CMemCellKey, double>>& cells) {
  World& w = *g_world;
  CMemApplication& app = *w.server.App();
  for (auto _ : state) {
    QxComPtr<IQxvMDDataBuffer> buffer;
    if (FAILED(CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvMDDataBuffer,
                                buffer.PutVoid())))
      state.SkipWithError("no data buffer");
    LONG count = 0;
    for (const auto& [k, v] : cells)
      buffer->SetData(k[kS], k[kY], k[kP], k[kW], k[kE], k[kPar], k[kV], k[kA], k[kI], k[kC1], k[kC2], k[kC3], k[kC4],
                      v, VARIANT_FALSE, VARIANT_FALSE, &count);
    for (LONG i = 0; i < count; ++i) {
      CMemCellKey to = cells[static_cast<size_t>(i)].first;
      DOUBLE value = 0;
      VARIANT_BOOL noData = VARIANT_FALSE, valid = VARIANT_FALSE, calculated = VARIANT_FALSE;
      buffer->GetRecord(0, 0, i, &to[kW], &to[kA], &to[kI], &to[kC1], &to[kC2], &to[kC3], &to[kC4], &value, &noData);
      w.metadata->IsValidCustomForAccount(kMemDimCustom1, to[kC1], to[kA], &valid);
      w.custom1->GetIsCalculated(to[kC1], &calculated);
      if (valid) app.SetCell(to, value, 0x10, false);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void BM_ForcedCopy(benchmark::State& state) {
  const int n = ExponentOf(state.range(0));
  CMemCellKey pattern = g_world->Key(n, kSrc, kMemOpen);
  for (int i = kC1; i <= kC4; ++i) pattern[i] = kMemOpen;
  std::vector<std::pair<CMemCellKey, double>> cells;
  for (auto& [key, cell] : g_world->server.App()->FindCells(pattern)) {
    CMemCellKey to = key;
    to[kA] = kDst;
    cells.emplace_back(to, cell.value);
  }
  ForcedLoop(state, cells);
}

void BM_ForcedConstant(benchmark::State& state) {
  const int n = ExponentOf(state.range(0));
  std::vector<std::pair<CMemCellKey, double>> cells;
  for (LONG member : g_world->constantMembers[n]) cells.emplace_back(g_world->Key(n, kFirstK + n, member), 5.0);
  ForcedLoop(state, cells);
}

// The fixed cost of a statement: one source cell into one destination cell.
void BM_ExpOneCell(benchmark::State& state) {
  World& w = *g_world;
  if (!w.Enter(kFirstShape)) state.SkipWithError("InitMembers failed");
  BSTR statement = NewBstr("A#Dst.I#[ICP None].C1#P7.C2#None.C3#None.C4#None = A#Src.C1#P7");
  for (auto _ : state)
    if (FAILED(w.rules->Exp(statement))) state.SkipWithError("the statement failed");
  SysFreeString(statement);
  state.SetItemsProcessed(state.iterations());
}

// A constant into an open account: an application of its own with N base
// accounts A0 to A(N-1), a rules object over it, the statement. One lives at a time.
struct AccountWorld {
  explicit AccountWorld(int n) : n(n), server(Build(n)) {
    rules = QxvMakeObject<CQxvDSRulesOM>();
    BSTR name = server.NewAppName();
    const LONG value = server.App()->CurrencyValueMember(kUSD);
    unit = server.MakeDataUnit(kActual, k2025, kFirstEntity, -1, value);
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(), server.CalcStatus(),
                                     server.SystemInfo(), server.SQL(), server.OrgByPeriod(), server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(0)) &&
         SUCCEEDED(rules->InitMembers(nullptr, kActual, k2025, kJan, kFirstEntity, -1, value, 0.0,
                                      unit.currencyCube.Get(), nullptr, unit.dataBuffer.Get(),
                                      unit.tempCubeCache.Get(), server.ErrorHandler()));
    SysFreeString(name);
    statement = NewBstr("I#[ICP None].C1#None.C2#None.C3#None.C4#None = 5");
    for (LONG i = 0; i < Cells(n); ++i)
      keys.push_back({kActual, k2025, kJan, kMemViewYTD, kFirstEntity, -1, value, kFirstAccount + i, kQxvICPNone, 0, 0,
                      0, 0});
    // Warm: every cell exists, and the statement must write them all.
    CMemCell cell;
    ok = ok && SUCCEEDED(rules->Exp(statement)) && server.App()->GetCell(keys.back(), &cell) && cell.value == 5.0;
  }
  ~AccountWorld() {
    SysFreeString(statement);
    rules.Reset();
    unit = QxMemDataUnit{};
  }
  static std::shared_ptr<CMemApplication> Build(int n) {
    CMemAppBuilder b(u"EXPBENCHACCOUNTS");
    AddOnePeriodFrame(b);
    b.Entity(kFirstEntity, u"E", kUSD);
    for (LONG i = 0; i < Cells(n); ++i)
      b.Account(kFirstAccount + i, u"A" + QxFromUtf8(std::to_string(i)), kMemAccountRevenue).account.customTop = {
          0, 0, 0, 0};
    return b.Build();
  }

  int n;
  QxMemServer server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  QxMemDataUnit unit;
  BSTR statement = nullptr;
  std::vector<CMemCellKey> keys;
  bool ok = false;
};

std::unique_ptr<AccountWorld> g_accounts;

AccountWorld& Accounts(benchmark::State& state) {
  const int n = ExponentOf(state.range(0));
  if (!g_accounts || g_accounts->n != n) {
    g_accounts.reset();
    g_accounts = std::make_unique<AccountWorld>(n);
  }
  if (!g_accounts->ok) state.SkipWithError("the open-account statement failed");
  return *g_accounts;
}

void BM_ExpOpenAccount(benchmark::State& state) {
  AccountWorld& a = Accounts(state);
  for (auto _ : state)
    if (FAILED(a.rules->Exp(a.statement))) state.SkipWithError("the statement failed");
  state.SetItemsProcessed(state.iterations() * Cells(a.n));
}

void BM_HandOpenAccount(benchmark::State& state) {
  AccountWorld& a = Accounts(state);
  CMemApplication& app = *a.server.App();
  for (auto _ : state)
    for (const CMemCellKey& key : a.keys) app.SetCell(key, 5.0, 0x10, false);
  state.SetItemsProcessed(state.iterations() * Cells(a.n));
}

// The operands of "product" in two pooled caches, as the statement holds
// them when it multiplies; the result into a third, given back each time.
struct PooledOperands {
  explicit PooledOperands(benchmark::State& state) : w(*g_world) {
    const int n = ExponentOf(state.range(0));
    ok = w.Enter(n) && Load(n, kSrc, &left) && Load(n, kSrc2, &right);
    if (!ok) state.SkipWithError("the operands did not load");
    for (int d = 0; d < 6; ++d) {
      const LONG fixed = d == 0 ? 0 : d == 1 ? kQxvICPNone : kQxvAllMembers;
      leftShape.SetAt(static_cast<USHORT>(d), d == 0 ? kSrc : fixed);
      rightShape.SetAt(static_cast<USHORT>(d), d == 0 ? kSrc2 : fixed);
      dest.SetAt(static_cast<USHORT>(d), d == 0 ? kDst : fixed);
    }
  }
  ~PooledOperands() { w.rules->ReleaseAllDataCaches(); }
  bool Load(int n, LONG account, LONG* slot) {
    IQxvRulesOMDataCache* cache = nullptr;
    CQxvDSRulesOM& q = *w.rules;
    return SUCCEEDED(q.AcquireDataCache(q.m_pCurrencyCube.Get(), nullptr, nullptr, slot)) &&
           SUCCEEDED(q.GetDataCache(*slot, &cache)) && cache &&
           SUCCEEDED(cache->LoadDataToCache(kActual, k2025, kJan, kMemViewYTD, World::Entity(n), -1, w.value, account,
                                            kQxvICPNone, kQxvAllMembers, kQxvAllMembers, kQxvAllMembers,
                                            kQxvAllMembers));
  }
  World& w;
  LONG left = -1, right = -1;
  CMDArrayIndex<6> leftShape, rightShape, dest;
  bool ok = false;
};

void BM_MatchedJoin(benchmark::State& state) {
  PooledOperands o(state);
  CQxvDSRulesOM& q = *o.w.rules;
  for (auto _ : state) {
    LONG result = -1;
    if (FAILED(q.AcquireDataCache(nullptr, nullptr, nullptr, &result)) ||
        FAILED(q.MultiplyDivideMatched(u'*', o.leftShape, o.rightShape, o.dest, o.left, o.right, result)) ||
        FAILED(q.ReleaseDataCache(result)))
      state.SkipWithError("the product failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every left item against every right item, comparing the customs; the right
// items are read once, so that only the pairing is quadratic.
void BM_MatchedQuadratic(benchmark::State& state) {
  PooledOperands o(state);
  CQxvDSRulesOM& q = *o.w.rules;
  IQxvRulesOMDataCache *left = nullptr, *right = nullptr, *result = nullptr;
  q.GetDataCache(o.left, &left);
  q.GetDataCache(o.right, &right);
  LONG leftCount = 0, rightCount = 0;
  left->GetNumItemsInCache(&leftCount);
  right->GetNumItemsInCache(&rightCount);
  struct Item {
    CMDArrayIndex<6> key;
    DOUBLE value = 0;
  };
  for (auto _ : state) {
    LONG slot = -1;
    q.AcquireDataCache(nullptr, nullptr, nullptr, &slot);
    q.GetDataCache(slot, &result);
    std::vector<Item> rights(static_cast<size_t>(rightCount));
    VARIANT_BOOL noData = VARIANT_FALSE;
    for (LONG j = 0; j < rightCount; ++j)
      q.GetCacheItemDetailKey(j, rights[static_cast<size_t>(j)].key, &rights[static_cast<size_t>(j)].value, &noData,
                              right);
    Item l;
    for (LONG i = 0; i < leftCount; ++i) {
      q.GetCacheItemDetailKey(i, l.key, &l.value, &noData, left);
      for (const Item& r : rights) {
        bool same = true;
        for (USHORT d = 2; d < 6 && same; ++d) same = l.key.GetAt(d) == r.key.GetAt(d);
        if (!same) continue;
        result->SetData(q.m_lScenario, q.m_lYear, q.m_lPeriod, q.m_lDefaultView, q.m_lEntity, q.m_lParent, q.m_lValue,
                        kDst, l.key.GetAt(1), l.key.GetAt(2), l.key.GetAt(3), l.key.GetAt(4), l.key.GetAt(5),
                        l.value * r.value, FALSE);
      }
    }
    q.ReleaseDataCache(slot);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RegisterAll() {
  benchmark::RegisterBenchmark("BM_ExpOneCell", BM_ExpOneCell)->Unit(benchmark::kMicrosecond);
  auto sizes = [](benchmark::internal::Benchmark* b) {
    for (int n = kFirstShape; n <= kLastShape; ++n) b->Arg(Cells(n));
    b->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("BM_ExpCopy", BM_Exp, kCopy));
  sizes(benchmark::RegisterBenchmark("BM_HandCopy", BM_HandCopy, 1.0));
  sizes(benchmark::RegisterBenchmark("BM_ExpConstant", BM_Exp, kConstant));
  sizes(benchmark::RegisterBenchmark("BM_HandConstant", BM_HandConstant));
  sizes(benchmark::RegisterBenchmark("BM_ForcedCopy", BM_ForcedCopy));
  sizes(benchmark::RegisterBenchmark("BM_ForcedConstant", BM_ForcedConstant));
  sizes(benchmark::RegisterBenchmark("BM_ExpTimes", BM_Exp, kTimes));
  sizes(benchmark::RegisterBenchmark("BM_HandTimes", BM_HandCopy, 2.0));
  for (auto [shape, exp, hand] : {std::tuple{kProduct, "BM_ExpProduct", "BM_HandProduct"},
                                  std::tuple{kBroadcast, "BM_ExpBroadcast", "BM_HandBroadcast"},
                                  std::tuple{kSum, "BM_ExpSum", "BM_HandSum"}}) {
    sizes(benchmark::RegisterBenchmark(exp, BM_Exp, shape));
    sizes(benchmark::RegisterBenchmark(hand, BM_HandCombine, shape));
  }
  // One application at a time: the statement and its loop side by side per N.
  for (int n = kFirstShape; n <= kLastShape; ++n) {
    benchmark::RegisterBenchmark("BM_ExpOpenAccount", BM_ExpOpenAccount)->Arg(Cells(n))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HandOpenAccount", BM_HandOpenAccount)->Arg(Cells(n))->Unit(benchmark::kMillisecond);
  }
  for (int n : {4, 5}) {
    benchmark::RegisterBenchmark("BM_MatchedJoin", BM_MatchedJoin)->Arg(Cells(n))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MatchedQuadratic", BM_MatchedQuadratic)->Arg(Cells(n))->Unit(benchmark::kMillisecond);
  }
}

// The metadata operations a statement may call.
const char* const kMetadataOperations[] = {
    "IQxvDSMetadata::IsValidIntersection", "IQxvDSMetadata::IsValidCustomForAccount",
    "IQxvDSAccounts::GetIsCalculated",     "IQxvDSCustom::GetIsCalculated",
    "IQxvDSAccounts::GetAccountType",      "IQxvDSAccounts::GetIsICP",
    "IQxvDSAccounts::GetCustom1TopMember", "IQxvDSAccounts::GetCustom2TopMember",
    "IQxvDSAccounts::GetCustom3TopMember", "IQxvDSAccounts::GetCustom4TopMember",
    "IQxvDSTreeInfo::HasChildren",         "IQxvDSTreeInfo::GetBaseMembers",
    "IQxvDSTreeInfo::GetNumBase",          "IQxvDSTreeInfo::GetItemID",
    "IQxvDSCurrencies::GetCurrencies",     "IQxvDSCustom::GetCurrencyMember",
};

// One run of each statement for each N: heap bytes and allocations, metadata calls.
void PrintPerCellCosts() {
  World& w = *g_world;
  std::printf("\n%-10s %8s %18s %18s %16s %16s %18s\n", "statement", "N", "peak heap B/cell", "kept heap B/cell",
              "allocs/cell", "metadata/cell", "pool peak records");
  for (int s = 0; s < kNumShapes; ++s) {
    if (!w.runs[s]) continue;
    for (int n = kFirstShape; n <= kLastShape; ++n) {
      if (!w.Enter(n)) return;
      const double cells = static_cast<double>(Cells(n));
      CMemDataBuffer::ResetPeakRecords();
      const int64_t heldBefore = CMemDataBuffer::LiveRecords();
      qx_bench::StartCounting();
      const HRESULT hr = w.rules->Exp(w.statements[s][n]);
      qx_bench::StopCounting();
      const int64_t poolPeak = CMemDataBuffer::PeakRecords() - heldBefore;
      QxMemCountCalls(true);
      QxMemResetFaults();
      if (FAILED(hr) || FAILED(w.rules->Exp(w.statements[s][n]))) return;
      unsigned calls = 0;
      for (const char* op : kMetadataOperations) calls += QxMemCallCount(op);
      QxMemCountCalls(false);
      QxMemResetFaults();
      std::printf("%-10s %8.0f %18.1f %18.1f %16.3f %16.3f %18lld\n", kShapes[s].name, cells,
                  static_cast<double>(qx_bench::g_peakBytes.load()) / cells,
                  static_cast<double>(qx_bench::g_liveBytes.load()) / cells,
                  static_cast<double>(qx_bench::g_allocations.load()) / cells, calls / cells,
                  static_cast<long long>(poolPeak));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qx_bench::KeepHeapPages();
  g_world = new World;
  World& w = *g_world;
  if (!w.ok) {
    std::fprintf(stderr, "the rules object did not initialise\n");
    return 1;
  }
  // Warm-up: every statement once per N, which also checks what it wrote.
  for (int s = 0; s < kNumShapes; ++s) {
    w.runs[s] = true;
    for (int n = kFirstShape; n <= kLastShape && w.runs[s]; ++n)
      w.runs[s] = w.Enter(n) && SUCCEEDED(w.rules->Exp(w.statements[s][n]));
    if (!w.runs[s]) {
      std::fprintf(stderr, "the %s statement failed\n", kShapes[s].name);
      return 1;
    }
  }
  CMemCell cell;
  if (!w.server.App()->GetCell(w.Key(4, kDst, kFirstMember + 1234), &cell) || cell.value != (1234.5 + 1234.25 - 1234.5) ||
      !w.server.App()->GetCell(w.Key(5, kFirstK + 5, kFirstMember + 99999), &cell) || cell.value != 5.0) {
    std::fprintf(stderr, "the statements did not write what they should\n");
    return 1;
  }
  QxMemClearReports();

  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_HandCopy", "the hand loop");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintPairs({{"BM_ExpCopy", "BM_HandCopy"}, {"BM_ExpConstant", "BM_HandConstant"},
                       {"BM_ExpTimes", "BM_HandTimes"}, {"BM_ExpProduct", "BM_HandProduct"},
                       {"BM_ExpBroadcast", "BM_HandBroadcast"}, {"BM_ExpSum", "BM_HandSum"},
                       {"BM_ExpOpenAccount", "BM_HandOpenAccount"}});
  std::printf("\nThe product's pairing, the keyed join against the every-item loop it replaces:");
  reporter.PrintPairs({{"BM_MatchedJoin", "BM_MatchedQuadratic"}}, "item");
  std::printf("\nAgainst the work the statements cannot leave out (each cell through a data buffer and its two\n"
              "metadata questions), with no rules object:");
  reporter.PrintPairs({{"BM_ExpCopy", "BM_ForcedCopy"}, {"BM_ExpConstant", "BM_ForcedConstant"},
                       {"BM_ForcedCopy", "BM_HandCopy"}, {"BM_ForcedConstant", "BM_HandConstant"}});
  benchmark::Shutdown();
  PrintPerCellCosts();
  g_accounts.reset();
  delete g_world;
  return 0;
}
