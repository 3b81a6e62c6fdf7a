// `qxvhost run` of the sample rule file that asks the entity, parent and node
// values, for France below West in 2025 and in 2024, and a refused question.
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// Each test runs the host with the node options below and compares the text it prints, where an
// answer is found by the line of the rule file that asked for it. The first test runs one file
// under two years, so a difference between the runs comes from the year alone. The second brings
// its own short rules, whose line numbers count from their `Sub` line.
const std::string kNode = "--entity France --parent West --value '[Proportion]'";

TEST(HostOwnership, TheSampleRuleFileAsksEntityParentAndNode) {
  // These answers hold in both years: they ask about the entity or parent itself, or name the node
  // West.Germany outright, so France's place below West does not matter to them.
  const std::vector<std::string> both = {
      "line 14: QX.Entity.Member = \"France\"",
      "line 15: QX.Parent.Member = \"West\"",
      "line 16: QX.Entity.DefCurrency(\"\") = \"EUR\"",
      "line 17: QX.Entity.UD2(\"\") = \"FR\"",
      "line 18: QX.Entity.IsICP(\"\") = True",
      "line 19: QX.Entity.SecurityClass(\"\") = \"EuropeData\"",
      "line 20: QX.Parent.Holding(\"\") = \"Germany\"",
      "line 21: QX.Parent.NumBase(\"\") = 2",
      "line 22: QX.Entity.IsDescendant(\"Group\", \"\") = True",
      "line 33: QX.Node.PCon(\"E#West.Germany\") = 1",
      "line 34: QX.Node.Method(\"E#West.Germany\") = \"Holding\"",
  };
  {
    SCOPED_TRACE("2025");
    // No year is passed here, so this run relies on 2025 being the host's default.
    HostRun run = RunSample("sample-ownership.vbs", kNode);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.err, "");
    ExpectLines(run, both);
    ExpectLines(run, {
                         "line 25: QX.Entity.SumFromBase(\"A#Sales.C1#Widgets.V#<Entity Currency>\", \"Group\") = 4100",
                         "line 26: QX.Entity.SumFromList(\"A#Sales.C1#Widgets.V#<Entity Currency>\", \"Regions\") = 1000",
                         "line 29: QX.Node.PCon(\"@POV\") = 0.8",
                         "line 30: QX.Node.POwn(\"@POV\") = 0.8",
                         "line 31: QX.Node.DOwn(\"@POV\") = 0.8",
                         "line 32: QX.Node.Method(\"@POV\") = \"Global\"",
                         "line 37: QX.Node.IsChild(\"West\", \"\", \"\") = True",
                         "line 38: QX.Node.NumChild(\"E#West\") = 2",
                     });
  }
  {
    SCOPED_TRACE("2024: France is not yet below West");
    HostRun run = RunSample("sample-ownership.vbs", kNode + " --year 2024");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.err, "");
    ExpectLines(run, both);
    // With no node for France below West, `@POV` still answers, with 0 and an empty method, and
    // the run exits with 0. West's children drop from 2 to 1.
    ExpectLines(run, {
                         "line 25: QX.Entity.SumFromBase(\"A#Sales.C1#Widgets.V#<Entity Currency>\", \"Group\") = 0",
                         "line 29: QX.Node.PCon(\"@POV\") = 0",
                         "line 32: QX.Node.Method(\"@POV\") = \"\"",
                         "line 37: QX.Node.IsChild(\"West\", \"\", \"\") = False",
                         "line 38: QX.Node.NumChild(\"E#West\") = 1",
                     });
  }
}

TEST(HostOwnership, ARefusedQuestionStopsTheRoutineWithItsReports) {
  HostRun run = RunRules("ownership-refused",
                         "Sub Calculate\n"
                         "  QX.Node.PCon \"E#West.Germany\"\n"
                         "  QX.Entity.SumFromList \"A#Sales\", \"NoSuchList\"\n"
                         "  QX.Node.PCon \"@POV\"\n"
                         "End Sub\n",
                         kNode);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The newline ends the value, so an answer of 10 would not match.
  EXPECT_TRUE(Has(run.out, "line 2: QX.Node.PCon(\"E#West.Germany\") = 1\n")) << run.output;
  // The call fails with the outer error, while the error handler reports the inner one, the
  // unknown list, as well.
  ExpectHas(
      run, run.err,
      {"line 3: QX.Entity.SumFromList(\"A#Sales\", \"NoSuchList\") failed: QXV_E_SUMFROMLIST (0x80042832)",
       "error handler: error QXV_E_UNKNOWN_MEMBERLIST (0x80042835) in CQxvRulesOMEntities.cpp line",
       "parameter \"NoSuchList\"", "error handler: error QXV_E_SUMFROMLIST (0x80042832) in CQxvRulesOMEntities.cpp",
       "The routine stops at line 3"});
  EXPECT_FALSE(Has(run.output, "line 4:")) << run.output;
}

}  // namespace
