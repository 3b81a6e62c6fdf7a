// ThreadsBench.cpp - rules objects side by side: N threads (1, 2, 4, 8), each
// with its own rules object over one in-memory server and its own entity,
// each running passes of the statements a consolidation runs for an entity
// (QxThreadsWorkload.h). One iteration is one pass. Before the benchmarks it
// checks that every thread's cells after a few passes side by side equal
// those of one thread alone; after the table it prints statements and cells
// per second at each N, the speed-up over one thread (wall time over the
// passes of all threads; with --benchmark_repetitions, from the medians), the
// CPU time a pass takes, which grows with N when threads contend, and the
// speed-up as a share of that of two loops that share nothing, run at the
// same N in the same program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MemReports.h"
#include "QxBenchHeap.h"
#include "QxBenchRatioReporter.h"
#include "QxThreadsWorkload.h"

namespace {

using namespace qx_threads;

ThreadsServer* g_server = nullptr;

// Each benchmark thread makes its worker and warms it up by one pass before
// the timed loop, as a server's pool thread makes its rules object: the
// worker's memory then comes from the heap arena of the thread that uses it
// and is first touched there. Google Benchmark starts fresh threads for every
// run, so the worker is made again each time, outside the timing.
void BM_Threads(benchmark::State& state) {
  const char* failed = nullptr;
  auto w = std::make_unique<ThreadsWorker>(*g_server, state.thread_index());
  if (!w->Ok())
    failed = "Initialize";
  else
    w->Pass(&failed);
  if (failed) state.SkipWithError(failed);  // the loop below then runs no pass
  for (auto _ : state)
    if (!w->Pass(&failed)) {
      state.SkipWithError(failed);
      break;
    }
  state.SetItemsProcessed(state.iterations() * ThreadsWorker::StatementsPerPass());
}

// The yardsticks of the machine's free cores: hand-written loops that share
// nothing, at the same thread counts in the same run. Their ratio to one
// thread is the most a workload of their kind could reach at that moment.
//
// The arithmetic loop: one chain of floating-point steps in registers. It
// needs a core's time and nothing else, so it keeps its speed on cores that
// share their execution units or caches with other work.
void BM_SharesNothing(benchmark::State& state) {
  double x = 1.0 + state.thread_index();
  for (auto _ : state) {
    for (int i = 0; i < 20000; ++i) x = x * 1.0000001 + 1e-9;
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}

// The memory loop: lookups, removals and additions in a hash map of the
// thread's own (some 150 KB, of the order of what a pass touches), made on
// that thread like a worker. Like the workload, it slows down when its core
// shares execution units, caches or the memory bus with other work, as a
// virtual machine's core may share its physical core with another's: beside
// this loop, only what the threads share in the code sets the workload apart.
void BM_SharesNothingMemory(benchmark::State& state) {
  constexpr uint32_t kKeys = 4096;
  auto cells = std::make_unique<std::unordered_map<uint32_t, double>>();
  for (uint32_t k = 0; k < kKeys; ++k) cells->emplace(k * 2654435761u, k + 0.5);
  uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t key = (seed >> 8) % kKeys * 2654435761u;
      auto it = cells->find(key);
      if (it == cells->end()) continue;
      sum += it->second;
      if ((seed & 15) == 0) {  // one lookup in 16 takes the cell out and puts it back
        const double v = it->second;
        cells->erase(it);
        cells->emplace(key, v);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}

// Each thread count runs the workload and then the yardsticks, so that they
// meet the same load on the machine (in a random order with repetitions).
void RegisterBenchmarks() {
  const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
      {"BM_Threads", &BM_Threads},
      {"BM_SharesNothing", &BM_SharesNothing},
      {"BM_SharesNothingMemory", &BM_SharesNothingMemory}};
  for (int threads : {1, 2, 4, 8})
    for (const auto& [name, fn] : runs)
      benchmark::RegisterBenchmark(name, fn)->Threads(threads)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// The speed-up of a run at N threads over the same run at one thread; 0 when either did not run.
double SpeedUp(const QxBenchRatioReporter& reporter, const std::string& name, int threads) {
  const double one = reporter.TimeOf(name + "/real_time/threads:1");
  const double ns = reporter.TimeOf(name + "/real_time/threads:" + std::to_string(threads));
  return one > 0 && ns > 0 ? one / ns : 0.0;
}

void PrintScaling(const QxBenchRatioReporter& reporter) {
  const std::string base = "BM_Threads/real_time/threads:";
  if (reporter.TimeOf(base + "1") <= 0) return;
  std::printf("\nPasses side by side (%d statements and %ld cells a pass), against one thread:\n",
              ThreadsWorker::StatementsPerPass(), ThreadsWorker::CellsPerPass());
  std::printf("  %7s %12s %11s %8s %15s %24s %24s\n", "threads", "statements/s", "cells/s", "speed-up",
              "CPU per pass", "arithmetic loop (share)", "memory loop (share)");
  const double oneCpu = reporter.CpuTimeOf(base + "1");
  for (int threads : {1, 2, 4, 8}) {
    const double ns = reporter.TimeOf(base + std::to_string(threads));  // per pass, over all threads
    if (ns <= 0) continue;
    const double cpu = reporter.CpuTimeOf(base + std::to_string(threads));
    const double speedUp = SpeedUp(reporter, "BM_Threads", threads);
    std::printf("  %7d %12.0f %11.0f %7.2fx %6.0f us %5.2fx", threads, 1e9 / ns * ThreadsWorker::StatementsPerPass(),
                1e9 / ns * static_cast<double>(ThreadsWorker::CellsPerPass()), speedUp, cpu / 1e3,
                oneCpu > 0 ? cpu / oneCpu : 0.0);
    for (const char* yardstick : {"BM_SharesNothing", "BM_SharesNothingMemory"}) {
      const double free = SpeedUp(reporter, yardstick, threads);
      if (free > 0)
        std::printf(" %15.2fx (%5.2f)", free, speedUp / free);
      else
        std::printf(" %24s", "-");
    }
    std::printf("\n");
  }
  std::printf(
      "speed-up: passes a second of all threads over those of one thread.\n"
      "CPU per pass: the CPU time of all threads over their passes, and its growth from one thread;\n"
      "  above 1.00x, threads slow each other down, in the code or in the cores they share.\n"
      "arithmetic loop, memory loop: the speed-up of a loop that shares nothing, run beside the workload at\n"
      "  the same thread count: the most the free cores allowed then (see the source for the loops). In brackets,\n"
      "  the workload's speed-up as a share of the loop's: 1.00 when the threads share nothing that costs.\n");
}

// A busy machine's free cores change from one second to the next, and one
// thread's time is the base of every ratio: unless --benchmark_repetitions
// is given, each benchmark runs ten short times, interleaved at random with
// the others, and the ratios come from the medians. The defaults stand before
// the caller's arguments, so that a flag given there (--benchmark_min_time)
// wins. The answer ends with a null, as argv does.
std::vector<char*> WithDefaultRepetitions(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=10", interleave[] = "--benchmark_enable_random_interleaving=true",
              minTime[] = "--benchmark_min_time=0.05", aggregates[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).starts_with("--benchmark_repetitions");
  if (!given) {
    args.insert(args.begin() + 1, {repetitions, interleave, minTime, aggregates});
    std::printf("each benchmark runs 10 times for 0.05 s, interleaved at random (--benchmark_repetitions=1 runs each once, "
                "in order)\n");
  }
  args.push_back(nullptr);
  return args;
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
  g_server = new ThreadsServer;
  QxMemClearReports();

  RegisterBenchmarks();
  std::vector<char*> args = WithDefaultRepetitions(argc, argv);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_Threads/real_time/threads:1", "one thread");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintScaling(reporter);
  benchmark::Shutdown();
  delete g_server;
  return 0;
}
