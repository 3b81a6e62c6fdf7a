// `qxvhost ownership`: the statutory descendant information of a node, built
// through the component's class and printed as a table.
#include <map>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The table's rows by entity: the columns after the entity.
std::map<std::string, std::vector<std::string>> OwnershipRows(const std::string& out) {
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::vector<std::string>& columns : TableRows(out, "  Entity "))
    rows[columns.front()] = std::vector<std::string>(columns.begin() + 1, columns.end());
  return rows;
}

using Columns = std::vector<std::string>;  // immediate child, PCon, POwn, PDOwn, method, then the same four prior

TEST(HostOwnershipCommand, WestIn2025JanHasFranceOnlyInTheNodesPeriod) {
  const HostRun run = RunHost("ownership --parent West --year 2025 --period Jan");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Node: scenario Actual, year 2025, period Jan, parent West")) << run.out;
  EXPECT_TRUE(Has(run.out, "Prior period: year 2024, period Dec")) << run.out;
  const auto rows = OwnershipRows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  // France joined West in 2025: nothing of it in 2024 Dec.
  EXPECT_EQ(rows.at("France"), (Columns{"France", "0.8", "0.8", "0.8", "Global", "0.0", "0.0", "0.0", "none"}));
  EXPECT_EQ(rows.at("Germany"),
            (Columns{"Germany", "1.0", "1.0", "1.0", "Holding", "1.0", "1.0", "1.0", "Holding"}));
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(HostOwnershipCommand, GroupReachesTheGrandchildrenThroughWest) {
  const HostRun run = RunHost("ownership --parent Group");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto rows = OwnershipRows(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  EXPECT_EQ(rows.at("Germany")[0], "West");
  EXPECT_EQ(rows.at("France")[0], "West");
  EXPECT_EQ(rows.at("East")[0], "East");
}

TEST(HostOwnershipCommand, NodesWithoutDescendantsOrPriorPeriod) {
  HostRun run = RunHost("ownership --parent Germany");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Germany has no descendants in this period")) << run.out;
  run = RunHost("ownership --parent West --scenario Budget --year 2024 --period Jan");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Prior period: none")) << run.out;
  EXPECT_EQ(OwnershipRows(run.out).count("France"), 0u) << "France is no part of West in 2024";
}

TEST(HostOwnershipCommand, RefusesWhatItCannotBuild) {
  struct Row {
    const char* args;
    const char* message;
  } rows[] = {
      {"ownership", "qxvhost ownership: no parent given: name it with --parent"},
      {"ownership --parent Nowhere", "qxvhost ownership: the sample application has no entity 'Nowhere'"},
      {"ownership --parent West --period Q9", "the sample application has no period 'Q9'"},
      {"ownership --parent West --entity East", "unknown option --entity"},
      {"ownership --parent West extra", "takes no arguments, not 'extra'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Has(run.err, r.message)) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// `qxvhost run` under Consolidate builds the information of the data unit's parent, as the server does.
TEST(HostOwnershipCommand, ConsolidateRunsGetTheParentsStatutoryInformation) {
  RuleFile file("consolidate", "Sub Consolidate\n  QX.Node.PCon \"@POV\"\n"
                               "  Set DU = QX.OpenDataUnit(\"V#<Entity Currency>.A#Sales\")\n  DU.GetNumItems\nEnd Sub\n");
  HostRun run = RunRules(file, "--entity France --parent West --value '[Proportion]'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectHas(run, run.out,
            {"CoCreateInstance(Tessarin.QxvStatutoryDescendantInfo.1): S_OK\nInitialize: S_OK\n"
             "InitStatutoryDescendantArray: S_OK\nInitStatutoryMembers: S_OK\n",
             "line 2: QX.Node.PCon(\"@POV\") = 0.8\n", "line 4: DU.GetNumItems = 2\n"});
  // Without a parent there is no node to consolidate, and nothing is built.
  run = RunRules(file, "--entity France --value '<Entity Currency>'");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.err, "the Consolidate routine runs for a node: give --parent")) << run.output;
  EXPECT_FALSE(Has(run.output, "InitStatutoryDescendantArray")) << run.output;
}

}  // namespace
