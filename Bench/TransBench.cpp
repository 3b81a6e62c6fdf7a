// TransBench.cpp - QX.Trans over N source cells, against a hand-written loop
// over the in-memory store doing the same reads and writes with no rules
// object, for N = 10^3 to 10^5, in the same run:
//   rate    QX.Trans "A#Src", "", "A#AvgRate", "": every cell of the account
//           in the entity's currency total (EUR) times the EUR->USD rate into
//           the USD data unit;
//   two     QX.Trans "A#Src", "", "1.1", "0.1": v x 1.1 - v x 0.1.
// Each N has a data unit of its own (entity En, n = 3 to 5), so that a load
// scans only its own cells; every measured run overwrites the cells a
// warm-up run wrote. After the table it prints per statement and N the time
// per cell, the ratio to the hand loop and t(10N)/t(N).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchApp.h"
#include "QxBenchHeap.h"
#include "QxBenchRatioReporter.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_bench;

constexpr LONG kEUR = 2;
constexpr LONG kFirstEntity = 100;  // En = 100 + n
constexpr LONG kSrc = 300, kAvgRate = 350;
constexpr LONG kFirstMember = 100000;  // the Custom1 members P0 to P99999
constexpr int kFirstShape = 3, kLastShape = 5;
constexpr double kRate = 1.08;

LONG Cells(int n) { return static_cast<LONG>(std::lround(std::pow(10.0, n))); }
int ExponentOf(LONG cells) { return static_cast<int>(std::lround(std::log10(static_cast<double>(cells)))); }

std::shared_ptr<CMemApplication> BuildApp() {
  CMemAppBuilder b(u"TRANSBENCH");
  AddOnePeriodFrame(b);
  b.Currency(kEUR, u"EUR");
  b.Settings().appCurrency = kUSD;
  for (int n = kFirstShape; n <= kLastShape; ++n) b.Entity(kFirstEntity + n, u"E" + QxFromUtf8(std::to_string(n)), kEUR);
  b.Account(kSrc, u"Src", kMemAccountRevenue).account.customTop = {-2, -2, 0, 0};
  b.Account(kAvgRate, u"AvgRate", kMemAccountCurrencyRate).account.customTop = {-2, -2, 0, 0};
  for (LONG i = 0; i < Cells(kLastShape); ++i) b.Custom(1, kFirstMember + i, u"P" + QxFromUtf8(std::to_string(i)));
  return b.Build();
}

BSTR NewBstr(const char16_t* text) { return SysAllocString(text); }

struct Statement {
  const char* name;
  const char16_t* factor1;
  const char16_t* factor2;
  double factor;  // what a cell is multiplied by
};
const Statement kStatements[] = {{"rate", u"A#AvgRate", u"", kRate}, {"two", u"1.1", u"0.1", 1.0}};
enum { kRateStatement, kTwoFactors, kNumStatements };

struct World {
  World() : server(BuildApp()) {
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    rules = QxvMakeObject<CQxvDSRulesOM>();
    CMemApplication& app = *server.App();
    usd = app.CurrencyValueMember(kUSD);
    eurTotal = app.CurrencyValueMember(kEUR) - 2;
    BSTR name = server.NewAppName();
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(), server.CalcStatus(),
                                     server.SystemInfo(), server.SQL(), server.OrgByPeriod(), server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(1));
    SysFreeString(name);
    app.SetCell({kActual, k2025, kJan, kMemViewYTD, 0, -1, 0, kAvgRate, kQxvICPNone, kMemCustomCurrencyBase + kEUR,
                 kMemCustomCurrencyBase + kUSD, 0, 0},
                kRate, 0, false);
    for (int n = kFirstShape; n <= kLastShape; ++n) {
      units[n] = server.MakeDataUnit(kActual, k2025, Entity(n), -1, usd);
      for (LONG i = 0; i < Cells(n); ++i) app.SetCell(Key(n, eurTotal, kFirstMember + i), i + 0.5, 0, false);
    }
    destination = NewBstr(u"A#Src");
    source = NewBstr(u"");
    for (int s = 0; s < kNumStatements; ++s) {
      factor1[s] = NewBstr(kStatements[s].factor1);
      factor2[s] = NewBstr(kStatements[s].factor2);
    }
  }
  ~World() {
    for (BSTR b : {destination, source, factor1[0], factor1[1], factor2[0], factor2[1]}) SysFreeString(b);
    rules.Reset();
    for (auto& u : units) u = QxMemDataUnit{};
  }
  static LONG Entity(int n) { return kFirstEntity + n; }
  CMemCellKey Key(int n, LONG value, LONG custom1) const {
    return {kActual, k2025, kJan, kMemViewYTD, Entity(n), -1, value, kSrc, kQxvICPNone, custom1, 0, 0, 0};
  }
  // The USD data unit of N, with its currency cube and no data buffer: the
  // statement writes the cube, as the hand loop writes the store.
  bool Enter(int n) {
    return SUCCEEDED(rules->InitMembers(nullptr, kActual, k2025, kJan, Entity(n), -1, usd, 0.0,
                                        units[n].currencyCube.Get(), nullptr, nullptr, units[n].tempCubeCache.Get(),
                                        server.ErrorHandler()));
  }
  HRESULT Run(int s) { return rules->Trans(destination, source, factor1[s], factor2[s]); }

  QxMemClassRegistration classes;
  QxMemServer server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  LONG usd = -1, eurTotal = -1;
  QxMemDataUnit units[kLastShape + 1];
  BSTR destination = nullptr, source = nullptr, factor1[kNumStatements] = {}, factor2[kNumStatements] = {};
  bool ok = false;
};

World* g_world = nullptr;

void BM_Trans(benchmark::State& state, int s) {
  const int n = ExponentOf(state.range(0));
  World& w = *g_world;
  if (!w.Enter(n)) state.SkipWithError("InitMembers failed");
  for (auto _ : state)
    if (FAILED(w.Run(s))) state.SkipWithError("the statement failed");
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

// The same reads and writes straight in the store: every source cell of the
// currency total, multiplied, into the USD value member.
void BM_HandTrans(benchmark::State& state, double factor) {
  const int n = ExponentOf(state.range(0));
  World& w = *g_world;
  CMemApplication& app = *w.server.App();
  CMemCellKey pattern = w.Key(n, w.eurTotal, kMemOpen);
  for (int i = kI; i <= kC4; ++i) pattern[i] = kMemOpen;
  for (auto _ : state)
    for (auto& [key, cell] : app.FindCells(pattern)) {
      CMemCellKey to = key;
      to[kV] = w.usd;
      app.SetCell(to, cell.value * factor, 0x10, false);
    }
  state.SetItemsProcessed(state.iterations() * Cells(n));
}

void RegisterAll() {
  auto sizes = [](benchmark::internal::Benchmark* b) {
    for (int n = kFirstShape; n <= kLastShape; ++n) b->Arg(Cells(n));
    b->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("BM_TransRate", BM_Trans, kRateStatement));
  sizes(benchmark::RegisterBenchmark("BM_HandRate", BM_HandTrans, kRate));
  sizes(benchmark::RegisterBenchmark("BM_TransTwoFactors", BM_Trans, kTwoFactors));
  sizes(benchmark::RegisterBenchmark("BM_HandTwoFactors", BM_HandTrans, 1.0));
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
  for (int s = 0; s < kNumStatements; ++s)
    for (int n = kFirstShape; n <= kLastShape; ++n) {
      CMemCell cell;
      if (!w.Enter(n) || FAILED(w.Run(s)) || !w.server.App()->GetCell(w.Key(n, w.usd, kFirstMember + 7), &cell) ||
          std::fabs(cell.value - 7.5 * kStatements[s].factor) > 1e-9) {
        std::fprintf(stderr, "the %s statement did not write what it should\n", kStatements[s].name);
        return 1;
      }
    }
  QxMemClearReports();

  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_Hand", "the hand loop");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintPairs({{"BM_TransRate", "BM_HandRate"}, {"BM_TransTwoFactors", "BM_HandTwoFactors"}});
  benchmark::Shutdown();
  delete g_world;
  return 0;
}
