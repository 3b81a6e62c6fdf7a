// QxBenchRatioReporter.h - prints Google Benchmark's table as usual and then
// each run's time per operation as a multiple of a yardstick run of the same
// program (wall time over the operations of all threads).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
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
    for (const Run& r : reports)
      if (!r.error_occurred) m_times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
  }

  void PrintRatios() const {
    double yardstick = 0;
    for (const auto& [name, t] : m_times)
      if (name.rfind(m_prefix, 0) == 0) yardstick = t;
    if (yardstick <= 0) return;
    std::printf("\nTime per operation as a multiple of %s (%.1f ns):\n", m_what.c_str(), yardstick);
    for (const auto& [name, t] : m_times)
      std::printf("  %-48s %8.1f ns  %7.2fx\n", name.c_str(), t, t / yardstick);
  }

 private:
  std::string m_prefix, m_what;
  std::vector<std::pair<std::string, double>> m_times;
};
