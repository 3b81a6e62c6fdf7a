// RatioReporterTests.cpp - the ratio reporter's reading of benchmark rows,
// with and without repetitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QxBenchRatioReporter.h"

namespace {

using BenchRow = benchmark::BenchmarkReporter::Run;

// A row of `ns` per iteration; an aggregate row when `aggregate` names one.
BenchRow Row(const std::string& name, double ns, const std::string& aggregate = "", bool error = false) {
  BenchRow r;
  r.run_name.function_name = name;
  r.time_unit = benchmark::kMicrosecond;  // rows in another unit than the ratios
  r.iterations = 4;
  r.real_accumulated_time = ns * 4 / 1e9;  // seconds over all iterations
  r.cpu_accumulated_time = 2 * r.real_accumulated_time;  // as two threads busy all along
  if (!aggregate.empty()) {
    r.run_type = BenchRow::RT_Aggregate;
    r.aggregate_name = aggregate;
    if (aggregate == "cv") r.aggregate_unit = benchmark::kPercentage;
  }
  r.error_occurred = error;
  return r;
}

TEST(RatioReporterTest, TimesComeFromRunsOrMediansNeverFromOtherAggregates) {
  const struct {
    const char* name;
    std::vector<BenchRow> rows;
    double expectedNs;  // of BM_Op; the yardstick BM_Bare takes 10 ns in every case
  } cases[] = {
      {"one run", {Row("BM_Bare", 10), Row("BM_Op", 30)}, 30},
      {"three repetitions with their aggregates",
       {Row("BM_Bare", 10), Row("BM_Op", 50), Row("BM_Op", 30), Row("BM_Op", 20), Row("BM_Op", 33, "mean"),
        Row("BM_Op", 30, "median"), Row("BM_Op", 15, "stddev"), Row("BM_Op", 0.45, "cv")},
       30},
      {"two repetitions: the middle of the two",
       {Row("BM_Bare", 10), Row("BM_Op", 20), Row("BM_Op", 40), Row("BM_Op", 9, "stddev")}, 30},
      {"aggregates only",
       {Row("BM_Bare", 10, "median"), Row("BM_Bare", 1, "stddev"), Row("BM_Op", 32, "mean"),
        Row("BM_Op", 30, "median"), Row("BM_Op", 2, "stddev"), Row("BM_Op", 0.1, "cv")},
       30},
      {"a failed row is no time", {Row("BM_Bare", 10), Row("BM_Op", 30), Row("BM_Op", 1, "", true)}, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QxBenchRatioReporter reporter("BM_Bare", "the bare loop");
    for (const BenchRow& r : c.rows) reporter.Record(r);
    EXPECT_DOUBLE_EQ(reporter.TimeOf("BM_Bare"), 10);
    EXPECT_DOUBLE_EQ(reporter.TimeOf("BM_Op"), c.expectedNs);
    EXPECT_DOUBLE_EQ(reporter.CpuTimeOf("BM_Op"), 2 * c.expectedNs);
    const auto results = reporter.Results();
    ASSERT_EQ(results.size(), 2u) << "one line per benchmark, in the order they ran";
    EXPECT_EQ(results[0].first, "BM_Bare");
    EXPECT_EQ(results[1].first, "BM_Op");
  }
  QxBenchRatioReporter reporter("BM_Bare", "the bare loop");
  EXPECT_EQ(reporter.TimeOf("BM_Op"), 0) << "a benchmark that did not run";
  EXPECT_EQ(reporter.CpuTimeOf("BM_Op"), 0);
}

}  // namespace
