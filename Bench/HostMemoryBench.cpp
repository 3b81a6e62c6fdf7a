// HostMemoryBench.cpp - the most memory `qxvhost run` and `qxvhost validate`
// hold at once on rule files of 1, 4 and 16 MiB, against what each holds for
// a file of no statements in the same run (the host's own start): the peak
// resident memory of the command, above that start, as a multiple of the
// file's size. Shapes of file: one statement continued over every line
// (QX.LogInfo of an Array past its count, which run refuses at the count), a
// message on each line (QX.LogInfo), a mistake on each line (a QX.Exp of
// an account the application lacks: a finding and a refused call each), a
// member QX lacks on each line, and one statement continued over every line
// of many calls, which validate's check finds something in each of: calls
// whose argument is a variable, calls of a member QX lacks, and calls nested
// 16 deep, the most, side by side.
//
// Each command runs once per benchmark, as a process of its own, with its
// output discarded; the files are written to the temporary folder a line at a
// time, so that this process holds little of its own. `--host PATH` measures
// another build's qxvhost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QxBenchHostProcess.h"

namespace {

constexpr long kMiB = 1 << 20;

std::string g_host = QX_HOST_EXE;

struct Shape {
  const char* name;
  const char* start;  // the file's first lines
  std::string line;   // repeated to the size
  const char* end;    // its last
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    std::string ones = "1";
    for (int i = 0; i < 2000; ++i) ones += ",1";
    std::string nested = "a";
    for (int i = 0; i < 16; ++i) nested = "QX.GetCell(" + nested + ")";
    return std::vector<Shape>{
        {"array", "Sub Calculate\nQX.LogInfo Array(1", "," + ones + " _\n", ")\nEnd Sub\n"},
        {"messages", "Sub Calculate\n", "QX.LogInfo \"a message of its own line\"\n", "End Sub\n"},
        {"mistakes", "Sub Calculate\n", "QX.Exp \"A#Nowhere = A#Sales * 2\"\n", "End Sub\n"},
        {"members", "Sub Calculate\n", "QX.A\n", "End Sub\n"},
        {"calls", "Sub Calculate\nx = 0 + _\n", "QX.GetCell(a) + QX.GetCell(a) + _\n", "0\nEnd Sub\n"},
        {"lacks", "Sub Calculate\nx = 0 + _\n", "QX.A + QX.A + QX.A + _\n", "0\nEnd Sub\n"},
        {"nested", "Sub Calculate\nQX.LogInfo 0", ", " + nested + " _\n", "\nEnd Sub\n"},
    };
  }();
  return shapes;
}

// A rule file of the shape to about `bytes`, in the temporary folder; its path.
std::string WriteFile(const Shape& shape, long bytes) {
  const std::string path =
      QxBenchTempPath("qxhostmemorybench", std::string(shape.name) + "-" + std::to_string(bytes) + ".vbs");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fputs(shape.start, f);
  const long line = static_cast<long>(shape.line.size()), end = static_cast<long>(std::strlen(shape.end));
  for (long size = static_cast<long>(std::strlen(shape.start)); line > 0 && size + line + end <= bytes; size += line)
    std::fwrite(shape.line.data(), 1, shape.line.size(), f);
  std::fputs(shape.end, f);
  return std::fclose(f) == 0 ? path : "";
}

// The peak resident memory in KiB of `qxvhost COMMAND PATH`, its output
// discarded; -1 when it could not run or was killed.
long PeakKiB(const std::string& command, const std::string& path) {
  const QxBenchHostRun run = QxBenchRunHost(g_host, {command, path});
  return run.exited ? run.peakKiB : -1;
}

// Peaks in KiB by command, then by shape and MiB (the start under "start", 0).
std::map<std::string, std::map<std::pair<std::string, long>, long>> g_peaks;

void BM_Start(benchmark::State& state, const char* command) {
  const Shape none{"none", "Sub Calculate\n", "", "End Sub\n"};
  const std::string path = WriteFile(none, 0);
  for (auto _ : state) {
    const long peak = PeakKiB(command, path);
    if (peak < 0) state.SkipWithError("qxvhost did not run");
    g_peaks[command][{"start", 0}] = peak;
    state.counters["peak_MiB"] = peak / 1024.0;
  }
  std::remove(path.c_str());
}

void BM_Peak(benchmark::State& state, const char* command, size_t shape) {
  const long mib = state.range(0);
  const std::string path = WriteFile(Shapes()[shape], mib * kMiB);
  if (path.empty()) state.SkipWithError("the rule file could not be written");
  for (auto _ : state) {
    const long peak = PeakKiB(command, path);
    if (peak < 0) state.SkipWithError("qxvhost did not run");
    g_peaks[command][{Shapes()[shape].name, mib}] = peak;
    const long start = g_peaks[command][{"start", 0}];
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["x_file"] = static_cast<double>(peak - start) / 1024.0 / static_cast<double>(mib);
  }
  std::remove(path.c_str());
}

#define QX_HOST_MEMORY_BENCH(command, name, shape)                                                  \
  BENCHMARK_CAPTURE(BM_Peak, command/name, #command, shape)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->UseRealTime() \
      ->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_Start, run, "run")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, validate, "validate")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
QX_HOST_MEMORY_BENCH(run, array, 0);
QX_HOST_MEMORY_BENCH(validate, array, 0);
QX_HOST_MEMORY_BENCH(run, messages, 1);
QX_HOST_MEMORY_BENCH(validate, messages, 1);
QX_HOST_MEMORY_BENCH(run, mistakes, 2);
QX_HOST_MEMORY_BENCH(validate, mistakes, 2);
QX_HOST_MEMORY_BENCH(run, members, 3);
QX_HOST_MEMORY_BENCH(validate, members, 3);
QX_HOST_MEMORY_BENCH(run, calls, 4);
QX_HOST_MEMORY_BENCH(validate, calls, 4);
QX_HOST_MEMORY_BENCH(run, lacks, 5);
QX_HOST_MEMORY_BENCH(validate, lacks, 5);
QX_HOST_MEMORY_BENCH(run, nested, 6);
QX_HOST_MEMORY_BENCH(validate, nested, 6);

// After the table: per command and shape, the peak at each size, its part
// above the start and that part as a multiple of the file.
void PrintSummary() {
  for (const char* command : {"run", "validate"}) {
    if (g_peaks[command].size() < 2) continue;  // no file, or no start, measured
    const long start = g_peaks[command][{"start", 0}];
    std::printf("\n%s: the host's start %.1f MiB\n", command, start / 1024.0);
    std::printf("%-9s %5s %10s %13s %8s\n", "file", "MiB", "peak MiB", "above start", "x file");
    for (const Shape& shape : Shapes())
      for (long mib : {1L, 4L, 16L}) {
        const auto it = g_peaks[command].find({shape.name, mib});
        if (it == g_peaks[command].end()) continue;
        const double above = (it->second - start) / 1024.0;
        std::printf("%-9s %5ld %10.1f %13.1f %8.2f\n", shape.name, mib, it->second / 1024.0, above,
                    above / static_cast<double>(mib));
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--host") {
      g_host = argv[i + 1];
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  std::printf("qxvhost: %s\n", g_host.c_str());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
