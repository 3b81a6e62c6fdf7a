// QxBenchRatioReporter.h - prints Google Benchmark's table as usual and then
// each benchmark's time per operation as a multiple of a yardstick run of the
// same program (wall time over the operations of all threads).
//
// With --benchmark_repetitions a benchmark reports one row per repetition and
// then its aggregates (mean, median, standard deviation, coefficient of
// variation). A benchmark's time is the median of its repetition rows, or its
// median aggregate when only aggregates are reported; the other aggregates
// are no times and are never read as runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QxBenchRatioReporter : public benchmark::ConsoleReporter {
 public:
  // yardstickPrefix: the start of the yardstick run's name; what: its name in the heading.
  QxBenchRatioReporter(std::string yardstickPrefix, std::string what)
      : m_prefix(std::move(yardstickPrefix)), m_what(std::move(what)) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& r : reports) Record(r);
  }

  // Takes one row; the console output is ConsoleReporter's business.
  void Record(const Run& r) {
    if (r.error_occurred) return;
    const bool iteration = r.run_type == Run::RT_Iteration;
    if (!iteration && r.aggregate_name != "median") return;
    const std::string name = r.run_name.str();
    Times& t = m_byName[name];
    if (t.order < 0) {
      t.order = static_cast<int>(m_names.size());
      m_names.push_back(name);
    }
    // Seconds per unit of the row's time unit, to nanoseconds.
    const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    (iteration ? t.runs : t.medians).push_back(r.GetAdjustedRealTime() * toNs);
    (iteration ? t.cpuRuns : t.cpuMedians).push_back(r.GetAdjustedCPUTime() * toNs);
  }

  // Benchmark names in the order they ran, each with its time per iteration in ns.
  std::vector<std::pair<std::string, double>> Results() const {
    std::vector<std::pair<std::string, double>> out;
    for (const std::string& name : m_names) {
      const double ns = TimeOf(name);
      if (ns > 0) out.emplace_back(name, ns);
    }
    return out;
  }

  // The time per iteration in ns of the benchmark of that name; 0 when it did not run.
  double TimeOf(const std::string& name) const { return MedianOf(name, false); }
  // The same for CPU time: with threads, that of all threads over the
  // operations of all threads, so that it stays flat while threads do not
  // slow each other down, however few cores the machine has free.
  double CpuTimeOf(const std::string& name) const { return MedianOf(name, true); }

  // For each pair (an operation, the bare loop doing its work) and N = 10^3
  // to 10^6 (runs named "name/N", one iteration doing N items): the time per
  // item of both, their ratio and the operation's t(10N)/t(N).
  void PrintPairs(const std::vector<std::pair<std::string, std::string>>& pairs, const char* item = "cell") const {
    const std::string perItem = std::string("ns/") + item;
    std::printf("\n%-28s %8s %12s %14s %9s %14s\n", "operation", "N", perItem.c_str(), ("bare " + perItem).c_str(),
                "ratio", "t(10N)/t(N)");
    for (const auto& [op, bare] : pairs)
      for (long n = 1000; n <= 1000000; n *= 10) {
        const double t = TimeOf(op + "/" + std::to_string(n));
        if (t <= 0) continue;
        const double bareT = TimeOf(bare + "/" + std::to_string(n));
        const double next = TimeOf(op + "/" + std::to_string(n * 10));
        const std::string shown = op.rfind("BM_", 0) == 0 ? op.substr(3) : op;
        std::printf("%-28s %8ld %12.1f %14.1f %8.2fx", shown.c_str(), n, t / n, bareT / n, bareT > 0 ? t / bareT : 0.0);
        if (next > 0)
          std::printf(" %14.2f\n", next / t);  // whole-loop times
        else
          std::printf(" %14s\n", "-");
      }
  }

  void PrintRatios() const {
    double yardstick = 0;
    const auto results = Results();
    for (const auto& [name, t] : results)
      if (name.rfind(m_prefix, 0) == 0) yardstick = t;
    if (yardstick <= 0) return;
    std::printf("\nTime per operation as a multiple of %s (%.1f ns):\n", m_what.c_str(), yardstick);
    for (const auto& [name, t] : results) std::printf("  %-48s %8.1f ns  %7.2fx\n", name.c_str(), t, t / yardstick);
  }

 private:
  struct Times {
    int order = -1;
    std::vector<double> runs;     // one per repetition
    std::vector<double> medians;  // the median aggregate, when reported
    std::vector<double> cpuRuns, cpuMedians;  // the same in CPU time
  };
  double MedianOf(const std::string& name, bool cpu) const {
    auto it = m_byName.find(name);
    if (it == m_byName.end()) return 0;
    const Times& t = it->second;
    const std::vector<double>& runs = cpu ? t.cpuRuns : t.runs;
    std::vector<double> v = runs.empty() ? (cpu ? t.cpuMedians : t.medians) : runs;
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::string m_prefix, m_what;
  std::vector<std::string> m_names;
  std::map<std::string, Times> m_byName;
};
