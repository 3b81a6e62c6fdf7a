// ExpBench.cpp - QX.Exp statements that write N cells, against a hand-written
// loop over the in-memory store doing the same reads and writes with no rules
// object, for N = 10^3 to 10^6, in the same run:
//   copy      "A#Dst = A#Src": one account copied over every custom it holds;
//   constant  "A#Kn.C2#None.C3#None.C4#None = 5": a constant into an open
//             Custom1, spread over the N base members below the account's top;
//   times     "A#Dst = A#Src * 2": one account times a constant (skipped while
//             the statement is refused).
// Each N has a data unit of its own (entity En, n = 3 to 6), so that a load
// scans only its own cells. Every measured run overwrites cells a warm-up run
// wrote, the road and the loop alike, so neither pays for first inserts or
// page faults. After the table it prints per shape and N the time per written
// cell, the ratio to the hand loop and t(10N)/t(N) (from per-run rows); the
// same against a loop doing what the statements cannot leave out (each cell
// through a data buffer, two metadata questions per cell); then for one run
// of each statement the heap bytes and allocations per cell and the metadata
// calls per cell.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CQxvDSRulesOM.h"
#include "CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchApp.h"
#include "QxBenchHeapCounter.h"
#include "QxBenchRatioReporter.h"
#include "QxvDSRulesOMModule.h"

namespace {

using namespace qx_bench;

constexpr LONG kFirstEntity = 100;                     // En = 100 + n
constexpr LONG kSrc = 300, kDst = 301, kFirstK = 310;  // Kn = 310 + n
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
  for (LONG id : {kSrc, kDst})
    b.Account(id, id == kSrc ? u"Src" : u"Dst", kMemAccountRevenue).account.customTop = {-2, -2, 0, 0};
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
};
enum { kCopy, kConstant, kTimes, kNumShapes };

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
      for (LONG i = 0; i < Cells(n); ++i) app.SetCell(Key(n, kSrc, kFirstMember + i), i + 0.5, 0, false);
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
    return {kActual, k2025, kJan, kMemViewYTD, Entity(n), -1, value, account, kMemICPNone, custom1, 0, 0, 0};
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
  if (g_world->runs[kTimes]) {
    sizes(benchmark::RegisterBenchmark("BM_ExpTimes", BM_Exp, kTimes));
    sizes(benchmark::RegisterBenchmark("BM_HandTimes", BM_HandCopy, 2.0));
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
  std::printf("\n%-10s %8s %18s %18s %16s %16s\n", "statement", "N", "peak heap B/cell", "kept heap B/cell",
              "allocs/cell", "metadata/cell");
  for (int s = 0; s < kNumShapes; ++s) {
    if (!w.runs[s]) continue;
    for (int n = kFirstShape; n <= kLastShape; ++n) {
      if (!w.Enter(n)) return;
      const double cells = static_cast<double>(Cells(n));
      qx_bench::StartCounting();
      const HRESULT hr = w.rules->Exp(w.statements[s][n]);
      qx_bench::StopCounting();
      QxMemCountCalls(true);
      QxMemResetFaults();
      if (FAILED(hr) || FAILED(w.rules->Exp(w.statements[s][n]))) return;
      unsigned calls = 0;
      for (const char* op : kMetadataOperations) calls += QxMemCallCount(op);
      QxMemCountCalls(false);
      QxMemResetFaults();
      std::printf("%-10s %8.0f %18.1f %18.1f %16.3f %16.3f\n", kShapes[s].name, cells,
                  static_cast<double>(qx_bench::g_peakBytes.load()) / cells,
                  static_cast<double>(qx_bench::g_liveBytes.load()) / cells,
                  static_cast<double>(qx_bench::g_allocations.load()) / cells, calls / cells);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process and large blocks come from the heap,
  // so that a run touches pages the runs before it touched.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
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
    if (!w.runs[s] && s != kTimes) {
      std::fprintf(stderr, "the %s statement failed\n", kShapes[s].name);
      return 1;
    }
  }
  CMemCell cell;
  if (!w.server.App()->GetCell(w.Key(4, kDst, kFirstMember + 1234), &cell) || cell.value != 1234.5 * (w.runs[kTimes] ? 2 : 1) ||
      !w.server.App()->GetCell(w.Key(5, kFirstK + 5, kFirstMember + 99999), &cell) || cell.value != 5.0) {
    std::fprintf(stderr, "the statements did not write what they should\n");
    return 1;
  }
  if (!w.runs[kTimes]) std::printf("times: skipped, the statement is refused (operators not built yet)\n");
  QxMemClearReports();

  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_HandCopy", "the hand loop");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintPairs({{"BM_ExpCopy", "BM_HandCopy"}, {"BM_ExpConstant", "BM_HandConstant"},
                       {"BM_ExpTimes", "BM_HandTimes"}});
  std::printf("\nAgainst the work the statements cannot leave out (each cell through a data buffer and its two\n"
              "metadata questions), with no rules object:");
  reporter.PrintPairs({{"BM_ExpCopy", "BM_ForcedCopy"}, {"BM_ExpConstant", "BM_ForcedConstant"},
                       {"BM_ForcedCopy", "BM_HandCopy"}, {"BM_ForcedConstant", "BM_HandConstant"}});
  benchmark::Shutdown();
  PrintPerCellCosts();
  delete g_world;
  return 0;
}
