// ThreadsBench.cpp - rules objects side by side: N threads (1, 2, 4, 8), each
// with its own rules object over one in-memory server and its own entity,
// each running passes of the statements a consolidation runs for an entity
// (QxThreadsWorkload.h). One iteration is one pass. Before the benchmarks it
// checks that every thread's cells after a few passes side by side equal
// those of one thread alone; after the table it prints statements and cells
// per second at each N and the ratio to one thread (wall time over the passes
// of all threads; with --benchmark_repetitions, from the medians), and the
// CPU time a pass takes, which grows with N when threads contend.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MemReports.h"
#include "QxBenchHeap.h"
#include "QxBenchRatioReporter.h"
#include "QxThreadsWorkload.h"

namespace {

using namespace qx_threads;

// Each worker is made, and warmed up by one pass, on a thread of its own, as
// a server's thread makes its rules object: its memory then comes from that
// thread's heap arena rather than lying interleaved with the other workers'.
struct World {
  World() : workers(kMaxThreads) {
    std::vector<std::thread> making;
    for (int n = 0; n < kMaxThreads; ++n)
      making.emplace_back([this, n] {
        auto w = std::make_unique<ThreadsWorker>(server, n);
        const char* what = w->Ok() ? nullptr : "Initialize";
        if (!what) w->Pass(&what);
        failed[static_cast<size_t>(n)] = what;
        workers[static_cast<size_t>(n)] = std::move(w);
      });
    for (std::thread& t : making) t.join();
  }
  // The first step that failed in a warm-up pass, or null.
  const char* Failed() const {
    for (const char* f : failed)
      if (f) return f;
    return nullptr;
  }
  ThreadsServer server;
  std::vector<std::unique_ptr<ThreadsWorker>> workers;
  std::array<const char*, kMaxThreads> failed{};
};

World* g_world = nullptr;

void BM_Threads(benchmark::State& state) {
  ThreadsWorker& w = *g_world->workers[static_cast<size_t>(state.thread_index())];
  const char* failed = nullptr;
  for (auto _ : state)
    if (!w.Pass(&failed)) {
      state.SkipWithError(failed);
      break;
    }
  state.SetItemsProcessed(state.iterations() * ThreadsWorker::StatementsPerPass());
}
#define QX_THREAD_COUNTS(bm) \
  BENCHMARK(bm)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond)
QX_THREAD_COUNTS(BM_Threads);

// The yardstick of the machine's free cores: a hand-written loop that shares
// nothing, at the same thread counts in the same run. Its ratio to one thread
// is the most any workload could reach at that moment.
void BM_SharesNothing(benchmark::State& state) {
  double x = 1.0 + state.thread_index();
  for (auto _ : state) {
    for (int i = 0; i < 20000; ++i) x = x * 1.0000001 + 1e-9;
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
QX_THREAD_COUNTS(BM_SharesNothing);

void PrintScaling(const QxBenchRatioReporter& reporter) {
  const std::string base = "BM_Threads/real_time/threads:";
  const double one = reporter.TimeOf(base + "1");
  if (one <= 0) return;
  std::printf("\nPasses side by side (%d statements and %ld cells a pass), against one thread:\n",
              ThreadsWorker::StatementsPerPass(), ThreadsWorker::CellsPerPass());
  std::printf("  %7s %16s %14s %9s %16s %16s\n", "threads", "statements/s", "cells/s", "ratio", "CPU per pass",
              "shares nothing");
  const double oneCpu = reporter.CpuTimeOf(base + "1");
  const std::string yardstick = "BM_SharesNothing/real_time/threads:";
  const double oneYardstick = reporter.TimeOf(yardstick + "1");
  for (int threads : {1, 2, 4, 8}) {
    const double ns = reporter.TimeOf(base + std::to_string(threads));  // per pass, over all threads
    if (ns <= 0) continue;
    const double cpu = reporter.CpuTimeOf(base + std::to_string(threads));
    const double free = reporter.TimeOf(yardstick + std::to_string(threads));
    std::printf("  %7d %16.0f %14.0f %8.2fx %9.0f us %4.2fx", threads, 1e9 / ns * ThreadsWorker::StatementsPerPass(),
                1e9 / ns * static_cast<double>(ThreadsWorker::CellsPerPass()), one / ns, cpu / 1e3,
                oneCpu > 0 ? cpu / oneCpu : 0.0);
    if (free > 0 && oneYardstick > 0)
      std::printf(" %15.2fx", oneYardstick / free);
    std::printf("\n");
  }
  std::printf("(CPU per pass is that of all threads over their passes: above 1.00x, threads slow each other down;\n"
              " \"shares nothing\" is the ratio of a loop that shares nothing: the most the free cores allow)\n");
}

}  // namespace

int main(int argc, char** argv) {
  qx_bench::KeepHeapPages();
  const std::string differs = CompareWithOneThread(kMaxThreads, 3);
  if (!differs.empty()) {
    std::fprintf(stderr, "side by side and alone disagree: %s\n", differs.c_str());
    return 1;
  }
  std::printf("%d threads side by side wrote the cells of one thread alone\n", kMaxThreads);
  g_world = new World;
  if (const char* failed = g_world->Failed()) {
    std::fprintf(stderr, "a warm-up pass failed: %s\n", failed);
    return 1;
  }
  QxMemClearReports();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_Threads/real_time/threads:1", "one thread");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintScaling(reporter);
  benchmark::Shutdown();
  delete g_world;
  return 0;
}
