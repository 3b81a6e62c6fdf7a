// `qxvhost run` of a Consolidate routine: the node France below West
// consolidated as the server does it, from samples/sample-consolidation.vbs,
// and what the host refuses.
#include <algorithm>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// One source record of 110 passes through three QX.Con calls. The first two have an empty or
// value-only destination and stay in the node of France: 110 x 0.8 = 88 in [Contribution], 110 x
// -0.8 = -88 in [Elimination]. The third names Germany, so it goes to the elimination component
// and the node cube keeps two cells.
TEST(HostConsolidation, TheSampleRoutineConsolidatesTheNode) {
  HostRun run =
      RunSample("sample-consolidation.vbs", "--entity France --parent West --source 'A#ICPayables.I#Germany'");
  // An assertion, so a failed run ends here with its output instead of also failing the long
  // comparison below.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  // One unbroken block, so it fixes the order of the steps as well as their text: the detail rows
  // are listed only after SubCalculatePostProcessing for West. The numbers 17, 19 and 23 are lines
  // of the sample file, so adding or removing a line above those calls changes this text.
  const std::string expected =
      "Source records of France in EUR (the parent's currency), view YTD, A#ICPayables.I#Germany: 1\n"
      "QueryInterface(IDispatch): S_OK\n"
      "Running 3 statement(s) of Sub Consolidate for each source record\n"
      "InitConsolSourceMembers(record 1 of 1: ICPayables, Germany, None, None, None, None = 110): S_OK\n"
      "line 17: QX.Con(\"\", 0.8, \"Proportion\"): S_OK\n"
      "line 19: QX.Con(\"V#[Elimination]\", -0.8, \"Elimination\"): S_OK\n"
      "line 23: QX.Con(\"E#Germany.V#[Elimination].A#ICPlug.I#France\", 0.8, \"Elimination plug\"): S_OK\n"
      "SubConsolidatePostProcessing: S_OK\n"
      "The detail rows wait for SubCalculatePostProcessing: the server calculates West next\n"
      "SetRulesFunction(0): S_OK\n"
      "InitMembers(West, EUR): S_OK\n"
      "SubCalculatePostProcessing: S_OK\n"
      "Node cube of France below West: 2 cell(s)\n"
      "  Value           View  Account     ICP      Custom1  Custom2  Custom3  Custom4  Amount  Status\n"
      "  [Contribution]  YTD   ICPayables  Germany  None     None     None     None     88      0x20\n"
      "  [Elimination]   YTD   ICPayables  Germany  None     None     None     None     -88     0x20\n"
      "Eliminations received by the elimination component: 1\n"
      "  Entity  Destination  Account  ICP     Custom1  Custom2  Custom3  Custom4  Amount  Arguments\n"
      "  France  Germany      ICPlug   France  None     None     None     None     -88     -1, 0\n"
      "Consolidation detail rows received by the data component: 3\n"
      "  row 1: Actual 2025 Jan West.France -> France [Contribution] ICPayables Germany None None None None = 88\n"
      "         from Actual 2025 Jan YTD France EUR ICPayables Germany None None None None: 110 x 0.8, "
      "\"Proportion\"\n"
      "  row 2: Actual 2025 Jan West.France -> France [Elimination] ICPayables Germany None None None None = -88\n"
      "         from Actual 2025 Jan YTD France EUR ICPayables Germany None None None None: 110 x -0.8, "
      "\"Elimination\"\n"
      "  row 3: Actual 2025 Jan West.France -> Germany [Elimination] ICPlug France None None None None = -88\n"
      "         from Actual 2025 Jan YTD France EUR ICPayables Germany None None None None: 110 x 0.8, "
      "\"Elimination plug\"\n";
  EXPECT_TRUE(Has(run.out, expected)) << run.out;
  // Each of these is looked for by itself, so neither their order nor their place relative to the
  // block above is checked.
  for (const char* step : {"Data unit: scenario Actual, year 2025, period Jan, entity France, parent West, value "
                           "[Proportion]\n",
                           "CoCreateInstance(Tessarin.QxvStatutoryDescendantInfo.1): S_OK\n",
                           "InitStatutoryDescendantArray: S_OK\n", "InitStatutoryMembers: S_OK\n"})
    EXPECT_TRUE(Has(run.out, step)) << step << run.out;
}

TEST(HostConsolidation, EveryRecordWithoutASourceFilter) {
  HostRun run =
      RunRules("proportion", "Sub Consolidate\n  QX.Con \"\", 0.8, \"\"\nEnd Sub\n", "--entity France --parent West");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // With no filter, no POV stands between the view and the count. Nine source records and a single
  // QX.Con with an empty destination give nine cells.
  EXPECT_TRUE(Has(run.out, "view YTD: 9\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Node cube of France below West: 9 cell(s)\n")) << run.out;
  // An amount of 2400 at the factor 0.8 means a source record of 3000.
  const std::vector<std::string> cash = {"[Contribution]", "YTD",  "Cash", "[ICP None]", "None",
                                         "Closing",        "None", "None", "2400",       "0x20"};
  const auto rows = TableRows(run.out, "  Value ", "Node cube of France below West");
  EXPECT_NE(std::find(rows.begin(), rows.end(), cash), rows.end()) << run.out;
  EXPECT_TRUE(Has(run.out, "Eliminations received by the elimination component: 0\n"));
  // The third argument is empty here. The sample passes a text in each of its three calls and gets
  // three detail rows.
  EXPECT_TRUE(Has(run.out, "Consolidation detail rows received by the data component: 0\n"));
}

// Exit code 2 marks a request refused for its options; the one row with 1 is a routine that
// started and failed at a statement.
TEST(HostConsolidation, RefusalsSayWhy) {
  RuleFile file("refused", "Sub Consolidate\n  QX.Con \"\", 0.8, \"kept\"\n  QX.Con \"E#Germany\", 0.8, \"\"\nEnd Sub\n");
  RuleFile calculate("calculate", "Sub Calculate\n  QX.NoRound\nEnd Sub\n");
  const std::string node = file.Path() + " --entity France --parent West";
  const struct {
    std::string args;
    int exitCode;
    // A fragment looked for in stderr. The two A#Nowhere rows differ only in --trace: with it the
    // code's name must appear, without it the plain sentence about the label.
    const char* message;
  } rows[] = {
      {file.Path() + " --entity France", 2, "the value [Proportion] is a node value: give --parent"},
      {node + " --value '<Entity Currency>'", 2,
       "the Consolidate routine runs for a node: give --parent and a node value"},
      {node + " --source E#Germany", 2, "--source names the records by account, ICP and custom members only"},
      {node + " --source A#Nowhere --trace", 2, "QXV_E_BAD_ACCOUNT (0x80042806)"},
      {node + " --source A#Nowhere", 2, "qxvhost run: --source: the sample application has no account 'Nowhere'\n"},
      {node + " --source A#Sales.X#Foo", 2, "--source: 'X#' is no dimension prefix; the prefixes are S# Y# P#"},
      {node + " --source A#Sales.C1#Widgets", 1,
       ":3: error: QX.Con(\"E#Germany\", 0.8, \"\") failed: QXV_E_CON_DEST_DATAUNIT (0x8004284D)"},
      {calculate.Path() + " --source A#Sales", 2, "--source chooses the source records of the Consolidate routine"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    HostRun run = RunHost("run " + r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
    EXPECT_TRUE(Has(run.err, r.message)) << run.output;
  }
}

}  // namespace
