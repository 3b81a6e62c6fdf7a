// CellBench.cpp - writing and reading N single cells through the rules object
// (SetDataWithPOV and GetCell, with their POV parse, destination checks,
// rounding, status test and pooled data cache) against a bare loop over the
// in-memory store doing the same writes and reads, for N = 10^3 to 10^6, in
// the same run. After the table it prints the time per cell, the ratio to the
// bare loop, t(10N)/t(N), the allocations per call of each single-cell method,
// and the heap bytes per stored cell.
//
// The allocator keeps every page it has touched (no trimming, no mapped
// blocks), so that a run that refills the emptied store does not pay the
// page faults of memory handed back after the previous run: the yardstick
// measures the store, not the kernel. Heap bytes are counted by this
// program's own operator new and delete while a measurement asks for it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchApp.h"
#include "QxBenchHeap.h"
#include "QxBenchHeapCounter.h"
#include "QxBenchRatioReporter.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_bench;

constexpr LONG kEntity = 100, kAmount = 300;
constexpr LONG kFirstC1 = 1000, kNumC1 = 1000, kFirstC2 = 5000, kNumC2 = 1000;  // 10^6 cells at most
constexpr LONG kMaxCells = kNumC1 * kNumC2;

// One account over two wide custom dimensions: kNumC1 x kNumC2 distinct cells.
std::shared_ptr<CMemApplication> BuildApp() {
  CMemAppBuilder b(u"CELLBENCH");
  AddOnePeriodFrame(b);
  b.Entity(kEntity, u"E1", kUSD);
  b.Account(kAmount, u"Amount", kMemAccountRevenue).account.customTop = {-2, -2, 0, 0};
  for (LONG i = 0; i < kNumC1; ++i) b.Custom(1, kFirstC1 + i, u"P" + QxFromUtf8(std::to_string(i)));
  for (LONG i = 0; i < kNumC2; ++i) b.Custom(2, kFirstC2 + i, u"Q" + QxFromUtf8(std::to_string(i)));
  return b.Build();
}

LONG C1Of(LONG i) { return kFirstC1 + i % kNumC1; }
LONG C2Of(LONG i) { return kFirstC2 + i / kNumC1; }

// A rules object on E1, January 2025, in its own currency, over a fresh
// application, with the POVs of the first `cells` cells.
struct World {
  explicit World(LONG cells) : server(BuildApp()) {
    rules = QxvMakeObject<CQxvDSRulesOM>();
    value = server.App()->CurrencyValueMember(kUSD);
    unit = server.MakeDataUnit(kActual, k2025, kEntity, -1, value);
    BSTR name = server.NewAppName();
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(),
                                     server.CalcStatus(), server.SystemInfo(), server.SQL(), server.OrgByPeriod(),
                                     server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(0)) &&
         SUCCEEDED(rules->InitMembers(nullptr, kActual, k2025, kJan, kEntity, -1, value, 0.0,
                                      unit.currencyCube.Get(), nullptr, unit.dataBuffer.Get(),
                                      unit.tempCubeCache.Get(), server.ErrorHandler()));
    SysFreeString(name);
    for (LONG i = 0; i < cells; ++i) {
      const std::string pov = "A#Amount.C1#P" + std::to_string(i % kNumC1) + ".C2#Q" + std::to_string(i / kNumC1) +
                              ".C3#None.C4#None";
      const std::u16string wide = QxFromUtf8(pov);
      povs.push_back(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
    }
  }
  ~World() {
    for (BSTR b : povs) SysFreeString(b);
    rules.Reset();
    unit = QxMemDataUnit{};
  }
  CMemCellKey Key(LONG i) const {
    return {kActual, k2025, kJan, kMemViewYTD, kEntity, -1, value, kAmount, kQxvICPNone, C1Of(i), C2Of(i), 0, 0};
  }

  QxMemClassRegistration classes;
  QxMemServer server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  QxMemDataUnit unit;
  LONG value = -1;
  std::vector<BSTR> povs;
  bool ok = false;
};

World* g_world = nullptr;

// Writes start from an empty store each time, so that every run appends N new cells.
void EmptyStore(benchmark::State& state) {
  state.PauseTiming();
  g_world->server.App()->ClearCells();
  state.ResumeTiming();
}

// Reads find the first N cells present.
void FillStore(LONG n) {
  CMemApplication& app = *g_world->server.App();
  for (LONG i = 0; i < n; ++i) app.SetCell(g_world->Key(i), i + 0.5, 0x10, false);
}

void BM_SetDataWithPOV(benchmark::State& state) {
  const LONG n = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    EmptyStore(state);
    for (LONG i = 0; i < n; ++i)
      if (FAILED(g_world->rules->SetDataWithPOV(g_world->povs[static_cast<size_t>(i)], i + 0.5, FALSE)))
        state.SkipWithError("SetDataWithPOV failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_GetCell(benchmark::State& state) {
  const LONG n = static_cast<LONG>(state.range(0));
  FillStore(n);
  double sum = 0;
  for (auto _ : state)
    for (LONG i = 0; i < n; ++i) {
      double d = 0;
      if (FAILED(g_world->rules->GetCell(g_world->povs[static_cast<size_t>(i)], &d)))
        state.SkipWithError("GetCell failed");
      sum += d;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * n);
}

// The same cells written and read straight in the store, as the cube does.
void BM_StoreWrite(benchmark::State& state) {
  const LONG n = static_cast<LONG>(state.range(0));
  CMemApplication& app = *g_world->server.App();
  for (auto _ : state) {
    EmptyStore(state);
    for (LONG i = 0; i < n; ++i) app.SetCell(g_world->Key(i), i + 0.5, 0x10, false);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreRead(benchmark::State& state) {
  const LONG n = static_cast<LONG>(state.range(0));
  FillStore(n);
  const CMemApplication& app = *g_world->server.App();
  double sum = 0;
  for (auto _ : state)
    for (LONG i = 0; i < n; ++i) {
      CMemCell cell;
      if (app.GetCell(g_world->Key(i), &cell)) sum += cell.value;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * n);
}

#define QX_CELL_BENCH(f) \
  BENCHMARK(f)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
QX_CELL_BENCH(BM_SetDataWithPOV);
QX_CELL_BENCH(BM_StoreWrite);
QX_CELL_BENCH(BM_GetCell);
QX_CELL_BENCH(BM_StoreRead);

// Prints the table as usual, then per operation and N the time per cell
// against the bare loop's and t(10N)/t(N) (from the medians of the
// repetitions when there are several).
class CellReporter : public QxBenchRatioReporter {
 public:
  CellReporter() : QxBenchRatioReporter("BM_StoreWrite", "the bare store") {}

  void PrintSummary() const { PrintPairs({{"BM_SetDataWithPOV", "BM_StoreWrite"}, {"BM_GetCell", "BM_StoreRead"}}); }
};

// Heap bytes per stored cell: N cells written through SetDataWithPOV into a
// fresh application, the live bytes of operator new counted before and after;
// beside them the allocations per call of the component (those of the calls
// less those of the store's own writes of the same cells into a fresh store).
void PrintBytesPerCell() {
  std::printf("\nHeap bytes per stored cell (written through SetDataWithPOV into a fresh store):\n");
  for (LONG n : {1000, 10000, 100000, 1000000}) {
    qx_bench::StartCounting();
    {
      World world(n);
      if (!world.ok) return;
      const long long before = qx_bench::g_liveBytes.load();
      const long long allocationsBefore = qx_bench::g_allocations.load();
      for (LONG i = 0; i < n; ++i)
        if (FAILED(world.rules->SetDataWithPOV(world.povs[static_cast<size_t>(i)], 1.0, FALSE))) return;
      const long long after = qx_bench::g_liveBytes.load();
      const long long calls = qx_bench::g_allocations.load() - allocationsBefore;
      CMemApplication& app = *world.server.App();
      app.ClearCells();
      const long long storeBefore = qx_bench::g_allocations.load();
      for (LONG i = 0; i < n; ++i) app.SetCell(world.Key(i), 1.0, 0x10, false);
      const long long store = qx_bench::g_allocations.load() - storeBefore;
      std::printf("  N = %7ld  %8.1f bytes/cell  %6.2f allocations/call in the component (%.2f with the store's)\n",
                  static_cast<long>(n), static_cast<double>(after - before) / static_cast<double>(n),
                  static_cast<double>(calls - store) / static_cast<double>(n),
                  static_cast<double>(calls) / static_cast<double>(n));
    }
    qx_bench::StopCounting();
  }
}

// Allocations per call of each single-cell method once its POV has been seen
// and its cell is stored (so that the store itself allocates nothing): the
// calls run once over the cells, then again while counting. GetCell and
// Clear load their one cell through the in-memory cube, which reads that cell
// straight and builds no list for it, so what is counted is the component's
// and the server's together.
void PrintAllocationsPerCall() {
  constexpr LONG n = 10000;
  World& w = *g_world;
  struct Method {
    const char* name;
    HRESULT (*call)(World&, LONG);
  } methods[] = {
      {"GetCell",
       [](World& w, LONG i) {
         double d = 0;
         return w.rules->GetCell(w.povs[static_cast<size_t>(i)], &d);
       }},
      {"SetDataWithPOV",
       [](World& w, LONG i) { return w.rules->SetDataWithPOV(w.povs[static_cast<size_t>(i)], i + 0.5, FALSE); }},
      {"Clear", [](World& w, LONG i) { return w.rules->Clear(w.povs[static_cast<size_t>(i)]); }},
  };
  const auto count = [&](HRESULT (*call)(World&, LONG)) {
    FillStore(n);  // the clears find stored cells again
    qx_bench::StartCounting();
    for (LONG i = 0; i < n; ++i) call(w, i);
    qx_bench::StopCounting();
    return static_cast<double>(qx_bench::g_allocations.load()) / static_cast<double>(n);
  };
  std::printf("\nAllocations per call over %ld stored cells, each POV seen before (component and server):\n",
              static_cast<long>(n));
  for (const Method& m : methods) {
    FillStore(n);
    for (LONG i = 0; i < n; ++i)
      if (FAILED(m.call(w, i))) {
        std::printf("  %s failed\n", m.name);
        return;
      }
    std::printf("  %-16s %8.3f\n", m.name, count(m.call));
  }
}

}  // namespace

int main(int argc, char** argv) {
  qx_bench::KeepHeapPages();
  g_world = new World(kMaxCells);
  double d = 0;
  if (!g_world->ok || FAILED(g_world->rules->SetDataWithPOV(g_world->povs[12345], 7.0, FALSE)) ||
      FAILED(g_world->rules->GetCell(g_world->povs[12345], &d)) || d != 7.0 || !QxMemReports().empty()) {
    std::fprintf(stderr, "the cells did not write and read back\n");
    return 1;
  }
  // --no_bytes_per_cell leaves out the memory measurement (for profiling the runs alone).
  bool bytesPerCell = true;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--no_bytes_per_cell") {
      bytesPerCell = false;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CellReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  PrintAllocationsPerCall();
  delete g_world;
  if (bytesPerCell) PrintBytesPerCell();
  return 0;
}
