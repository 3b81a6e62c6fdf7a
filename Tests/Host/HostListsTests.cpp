// `qxvhost lists` of the sample member-list script and of scripts that fail,
// and `qxvhost run` of rule files that ask for member lists, with Array(...)
// and inner calls as arguments, as a user runs them.
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The Regions, POVEntity and PLAccounts lists expected further down, in the `run` and `validate`
// tests too, carry the names this script declares.
const std::string kSampleLists = std::string(QX_SAMPLES_DIR) + "/sample-memberlists.vbs";

TEST(HostLists, TheSampleMemberListScript) {
  const HostRun run = RunHost("lists " + kSampleLists);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  // The closing total counts only dimensions that have lists. Scenario, Entity, Account and ICP
  // give 1 + 3 + 1 + 1 = 6, and Products, Balances, Channels and SalesRegions, each number 1 of
  // its own dimension, bring it to 10 lists in 8 dimensions; Year adds to neither. With no point
  // of view set, POVEntity is still listed, but empty.
  ExpectLines(run, {
                       "Dynamic point of view: none",
                       "Scenario: 1 list",
                       "  1 Reporting: Actual, Budget",
                       "Year: no lists",
                       "Entity: 3 lists",
                       "  1 Regions: Group.East, Group.West",
                       "  2 POVEntity: (no members)",
                       "  3 RentSharers: Group.East, Group.West, West.Germany, Group.Corporate",
                       "Account: 1 list",
                       "  1 PLAccounts: Sales, COGS, OpEx, Tax",
                       "ICP: 1 list",
                       "  1 EuropeanPartners: Germany, France",
                       "  1 Products: Widgets, Gadgets",
                       "  1 Balances: Opening, Closing",
                       "  1 Channels: Channel1",
                       "  1 SalesRegions: Region1",
                       "10 lists in 8 dimensions",
                   });
  // The dynamic list follows the point of view the host sets.
  const HostRun west = RunHost("lists " + kSampleLists + " --entity West --year 2024");
  EXPECT_EQ(west.exitCode, 0) << west.output;
  // Regions is expected again, unchanged, to show that the options move only the list that depends
  // on the point of view.
  ExpectLines(west, {"Dynamic point of view: year 2024, entity West", "  2 POVEntity: West",
                     "  1 Regions: Group.East, Group.West"});
}

TEST(HostLists, RefusalsSayWhatAndWhere) {
  const RuleFile failing("lists-failing", "Sub EnumMemberLists_Account()\n  QX.SetMemberLists Array(\"\", \"Bad\")\n"
                                          "End Sub\nSub EnumMembersInList_Account_Bad()\n"
                                          "  QX.AddMemberToList \"NoSuch\"\nEnd Sub\n");
  // Element 0 of the array is left blank, so Ghost is list 1. The members of a list come from a
  // Sub named after its dimension and the list, and none is defined here for Ghost.
  const RuleFile missing("lists-missing", "Sub EnumMemberLists_Entity()\n  QX.SetMemberLists Array(\"\", \"Ghost\")\n"
                                          "End Sub\n");
  const RuleFile loop("lists-loop", "Sub EnumMemberLists_Entity()\n  If QX.Dimension = \"Entity\" Then\nEnd Sub\n");
  // Exit code 1 stands for a call that was made and failed, 2 for a script or command line the
  // host cannot work with.
  const struct {
    std::string args;
    int exitCode;
    // A fragment looked for in the error output, so a row can leave out the path of its temporary
    // file and start at the line number, as \":2: error\" does.
    std::string message;
  } rows[] = {
      {"lists " + failing.Path(), 1,
       "line 5: QX.AddMemberToList(\"NoSuch\") failed: QXV_E_UNEXPECTED (0x80042800)"},
      {"lists " + missing.Path(), 2, "list 1 \"Ghost\" of the Entity dimension has no Sub EnumMembersInList_Entity_Ghost"},
      {"lists " + loop.Path(), 2, ":2: error: 'If' is control flow"},
      {"lists " + kSampleLists + " --entity Nowhere", 2, "the sample application has no entity 'Nowhere'"},
      {"lists", 2, "qxvhost lists: no member-list script given"},
      {"lists /no/such/file.vbs", 2, "cannot open /no/such/file.vbs"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(r.args);
    // These checks do not stop the test, so a row that goes wrong still leaves the later ones to
    // be tried.
    EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
    EXPECT_TRUE(Has(run.err, r.message)) << run.output;
  }
  // A refused member is reported by the rules object where it arose.
  const HostRun run = RunHost("lists " + failing.Path() + " --trace");
  EXPECT_TRUE(Has(run.err, "error handler: error QXV_E_UNEXPECTED (0x80042800) in CQxvDSMemberListScript.cpp"))
      << run.output;
}

TEST(HostRun, ListResultsPrintAsTheirLabels) {
  const HostRun run = RunSample("sample-lists.vbs");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  ExpectLines(run, {
                       "line 11: QX.Entity.List(\"\", \"Regions\") = Array(\"East\", \"West\")",
                       "line 15: QX.Entity.List(\"@POV\", \"POVEntity\") = Array(\"East\")",
                       "line 16: QX.Entity.List(\"@POV\", \"[Adjustment Entities]\") = "
                       "Array(\"Group\", \"Group.West\", \"West.Germany\")",
                       "line 17: QX.Entity.SumFromList(\"A#Sales.C1#Widgets.V#<Entity Currency>\", \"Regions\") = 1000",
                       "line 20: QX.Account.List(\"\", \"PLAccounts\") = Array(\"Sales\", \"COGS\", \"OpEx\", \"Tax\")",
                       "line 26: QX.Custom1.List(\"\", \"[ConsolMethods]\") = "
                       "Array(\"Holding\", \"Global\", \"Proportional\", \"Equity\")",
                       "line 33: QX.Node.List(\"West\", \"[Children]\", \"S#Actual.Y#2024.P#Jan\") = Array(\"Germany\")",
                       "line 34: QX.Node.List(\"West\", \"[Children]\", \"S#Actual.Y#2025.P#Jan\") = "
                       "Array(\"Germany\", \"France\")",
                   });
  const HostRun west = RunSample("sample-lists.vbs", "--entity West");
  // The same call gave East in the run without options, so the entity option alone accounts for
  // the change to West.
  ExpectLines(west, {"line 15: QX.Entity.List(\"@POV\", \"POVEntity\") = Array(\"West\")"});
}

TEST(HostRun, ArraysAndInnerCallsAsArguments) {
  // The accepted forms come first: a blank element 0 followed by names, an array of numeric IDs,
  // an inner call as an argument, and an empty array. The refused form is last, so the others have
  // printed their results before it fails.
  const RuleFile file("arrays", "Sub Calculate()\n"
                                "  QX.SetMemberLists Array(\"\", \"One\", \"Two\")\n"
                                "  QX.AddMembersToListUsingIDs(Array(315, 316))\n"
                                "  QX.Entity.List QX.Entity.Member, \"[Parents]\"\n"
                                "  QX.SetMemberLists Array()\n"
                                "  QX.SetMemberLists Array(\"\", \"\")\n"
                                "End Sub\n");
  const HostRun check = RunRules(file, "--check");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  ExpectLines(check, {"line 2: QX.SetMemberLists(Array(\"\", \"One\", \"Two\"))",
                      "line 4: QX.Entity.List(QX.Entity.Member, \"[Parents]\")"});
  const HostRun run = RunRules(file);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The inner call is printed as written, not as its value; the result, Group, is the parent of
  // the entity it yields.
  ExpectLines(run, {
                       "line 2: QX.SetMemberLists(Array(\"\", \"One\", \"Two\")): S_OK",
                       "line 3: QX.AddMembersToListUsingIDs(Array(315, 316)): S_OK",
                       "line 4: QX.Entity.List(QX.Entity.Member, \"[Parents]\") = Array(\"Group\")",
                       "line 5: QX.SetMemberLists(Array()): S_OK",
                   });
  EXPECT_TRUE(Has(run.err, "line 6: QX.SetMemberLists(Array(\"\", \"\")) failed: QXV_E_UNKNOWN_MEMBERLIST"))
      << run.output;
}

TEST(HostRun, TheMemberListsComeFromTheScriptGiven) {
  // Regions has the same name as a list of the sample script but holds Corporate instead of East
  // and West, so the answer tells which script was asked.
  const RuleFile lists("other-lists", "Sub EnumMemberLists_Entity()\n  QX.SetMemberLists Array(\"\", \"Regions\")\n"
                                      "End Sub\nSub EnumMembersInList_Entity_Regions()\n"
                                      "  QX.AddEntityToList \"\", \"Corporate\"\nEnd Sub\n");
  const RuleFile rules("ask-regions", "Sub Calculate()\n  QX.Entity.List \"\", \"Regions\"\nEnd Sub\n");
  const HostRun run = RunRules(rules, "--lists " + lists.Path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLines(run, {"line 2: QX.Entity.List(\"\", \"Regions\") = Array(\"Corporate\")"});
  const HostRun none = RunRules(rules, "--lists /no/such/lists.vbs");
  // A script that is not there is the user's mistake, as a rule file that is not there is.
  EXPECT_EQ(none.exitCode, 2) << none.output;
  // The whole error output is compared, so a second message beside this one would fail the test.
  EXPECT_EQ(none.err, "qxvhost run: --lists: cannot open /no/such/lists.vbs: No such file or directory\n");
  // Nothing is printed for the rule file: the missing script ends the command before any call is
  // reported.
  EXPECT_EQ(none.out, "");
}

// The rule-file check asks the lists of the member-list script: a list name
// it declares passes, one it does not is a finding.
TEST(HostValidate, MemberListArgumentsNameTheScriptsLists) {
  const RuleFile file("validate-lists", "Sub Calculate()\n"
                                        "    x = QX.Entity.SumFromList(\"A#Sales\", \"Regions\")\n"
                                        "    x = QX.Account.List(\"\", \"PLAccounts\")\n"
                                        "    x = QX.Entity.List(\"\", \"[Base]\")\n"
                                        "    x = QX.Entity.List(\"\", \"Region\")\n"
                                        "End Sub\n");
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.out, ":5: error: The member list does not exist, parameter \"Region\" (did you mean 'Regions'?)\n")) << run.output;
  EXPECT_TRUE(Has(run.out, "1 finding: 1 error")) << run.output;
}

}  // namespace
