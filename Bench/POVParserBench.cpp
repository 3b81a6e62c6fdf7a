// POVParserBench.cpp - the cost of resolving a six-item destination POV to its
// thirteen member IDs over the sample application, with the POV cache on (a
// hit after the first call) and off (split and six lookups every time),
// against the bare tokenizer splitting the same POV in the same run. The
// ratios to the tokenizer are printed after the table, and how much cheaper
// a cache hit is than a resolution.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchRatioReporter.h"
#include "QxTokenizer.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// A typical destination: every detail dimension named, nothing of the data unit.
const char16_t kPOV[] = u"A#Sales.I#[ICP None].C1#Widgets.C2#Closing.C3#Channel1.C4#Region1";

// One rules object on Germany, December 2025.
struct World {
  World() {
    CreatePOVParseCache();
    rules = QxvMakeObject<CQxvDSRulesOM>();
    BSTR name = server.NewAppName();
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(),
                                     server.CalcStatus(), server.SystemInfo(), server.SQL(), server.OrgByPeriod(),
                                     server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(0)) &&
         SUCCEEDED(rules->InitMembers(nullptr, kActual, k2025, kDec, kGermany, -1, kValueEUR, 0.0, nullptr,
                                      nullptr, nullptr, nullptr, server.ErrorHandler()));
    SysFreeString(name);
  }
  ~World() {
    rules.Reset();
    DestroyAllParseCaches();
  }
  QxMemClassRegistration classes;
  QxMemServer server{QxMemBuildSampleApp()};
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  bool ok = false;
};

World* g_world = nullptr;

// Resolved where it stands, as the cell methods resolve their running-call
// text: the time is the resolution's, not that of a copy made for it.
HRESULT Resolve(BYTE useCache, LONG* ids) {
  CQxvDSRulesOM& rules = *g_world->rules;
  QxCriticalSectionLock lock(rules.m_csObject);
  LONG* const out[13] = {&ids[0], &ids[1], &ids[2], &ids[3],  &ids[4],  &ids[5], &ids[6],
                         &ids[7], &ids[8], &ids[9], &ids[10], &ids[11], &ids[12]};
  return rules.GetIDsFromPOVText(kPOV, TRUE, out, FALSE, useCache, nullptr);
}

void BM_SplitPOV(benchmark::State& state) {
  CWideString m[13];
  for (auto _ : state) {
    CWideString pov(kPOV);
    if (FAILED(QxSplitPOV(pov, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12])))
      state.SkipWithError("the POV did not split");
    benchmark::DoNotOptimize(m[7].c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitPOV);

void BM_ResolvePOV(benchmark::State& state, BYTE useCache) {
  LONG ids[13];
  if (FAILED(Resolve(useCache, ids))) state.SkipWithError("the POV did not resolve");  // fills the cache when on
  for (auto _ : state) {
    if (FAILED(Resolve(useCache, ids))) state.SkipWithError("the POV did not resolve");
    benchmark::DoNotOptimize(ids[7]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ResolvePOV, CacheOff, BYTE{0});
BENCHMARK_CAPTURE(BM_ResolvePOV, CacheOn, BYTE{1});

}  // namespace

int main(int argc, char** argv) {
  g_world = new World;
  LONG ids[13];
  if (!g_world->ok || FAILED(Resolve(0, ids)) || ids[7] != kSales || ids[12] != kRegion1) {
    std::fprintf(stderr, "the sample POV did not resolve\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_SplitPOV", "the bare tokenizer");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  const double hit = reporter.TimeOf("BM_ResolvePOV/CacheOn"), parse = reporter.TimeOf("BM_ResolvePOV/CacheOff");
  if (hit > 0 && parse > 0) std::printf("\nA POV-cache hit is %.1fx cheaper than resolving the POV.\n", parse / hit);
  benchmark::Shutdown();
  delete g_world;
  return 0;
}
