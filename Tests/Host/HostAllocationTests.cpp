// `qxvhost run` of an Allocate routine: QX.Alloc's shares and plug and
// QX.DistributeBase's statements, as the data buffer received them, entity
// by entity; the rule-file check of the same lines; a refused plug.
#include <string>

#include "HostTestSupport.h"

namespace {

const std::string kAllocSample = std::string(QX_SAMPLES_DIR) + "/sample-allocation.vbs";

TEST(HostAllocation, TheSampleSpreadsCorporatesRentByHeadcountAndWritesThePlug) {
  const HostRun run = RunSample("sample-allocation.vbs", "--entity Corporate");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLines(run, {"Sub Allocate (line 16): rules function 6", "No post-processing under rules function 6 (Allocate)"});
  // 2300 GBP of rent over 115 heads in January: 20 a head, in each entity's own currency; the
  // plug (an expense, as the rent is) offsets it in Corporate's data unit.
  const std::string buffer =
      "Data buffer: 5 record(s)\n"
      "  View  Account     ICP         Custom1  Custom2  Custom3  Custom4  Value  Status\n"
      "  YTD   RentAlloc   [ICP None]  None     None     None     None     500    of Actual 2025 Jan East <Entity Currency>\n"
      "  YTD   RentAlloc   [ICP None]  None     None     None     None     1200   of Actual 2025 Jan Germany <Entity Currency>\n"
      "  YTD   RentAlloc   [ICP None]  None     None     None     None     360    of Actual 2025 Jan France <Entity Currency>\n"
      "  YTD   RentAlloc   [ICP None]  None     None     None     None     240    of Actual 2025 Jan Corporate <Entity Currency>\n"
      "  YTD   RentOffset  [ICP None]  None     None     None     None     -2300\n";
  EXPECT_TRUE(Has(run.output, buffer)) << run.output;

  // The factor is a literal (its doubled quotes stand for one), so the rule-file check makes the call: no finding.
  const HostRun check = RunHost("validate " + kAllocSample);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(Has(check.out, ": no findings\n")) << check.out;

  const HostRun help = RunHost("run --help");
  EXPECT_TRUE(Has(help.out, "Under Allocate QX.Alloc and QX.DistributeBase write other entities' cells")) << help.out;
}

TEST(HostAllocation, TheRuleFileCheckCallsCorrectLinesWithoutAFinding) {
  // Without a data unit: the destination's own entity, none, a member list, no factor, no plug.
  const RuleFile file("alloc-check",
                      "Sub Allocate\n"
                      "  QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"\", \"A#RentOffset\"\n"
                      "  QX.Alloc \"A#Rent\", \"A#RentAlloc\", \" [Base]\", \"A#Headcount * 2\", \"A#RentOffset\"\n"
                      "  QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"RentSharers\", \"A#Headcount / 3\", \"\"\n"
                      "  QX.DistributeBase \"West\", \"A#Forecast\", \"A#Sales * 2\"\n"
                      "  QX.DistributeBase \"\", \"A#Forecast\", \"A#Sales * 2\"\n"
                      "End Sub\n");
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.out, file.Path() + ": no findings\n");

  // What the calls refuse is found: a plug that cannot be written, an unknown list, a bad statement.
  const RuleFile wrong("alloc-wrong",
                       "Sub Allocate\n"
                       "  QX.Alloc \"A#Rent\", \"A#RentAlloc\", \"[Base]\", \"\", \"A#NetIncome\"\n"
                       "  QX.Alloc \"A#Rent\", \"A#RentAlloc\", \"Nowhere\", \"\", \"\"\n"
                       "  QX.DistributeBase \"\", \"A#Forecast\", \"A#Nothing\"\n"
                       "End Sub\n");
  const HostRun found = RunHost("validate " + wrong.Path());
  EXPECT_EQ(found.exitCode, 1) << found.output;
  ExpectHas(found, found.out, {":2: error", ":3: error", ":4: error", "3 findings: 3 errors"});
}

TEST(HostAllocation, DistributeBaseWritesEachBaseEntitysCells) {
  const RuleFile file("distribute", "Sub Allocate\n"
                                    "  QX.DistributeBase \"\", \"A#Forecast.C1#Widgets.I#[ICP None].C2#None.C3#None.C4#None\", "
                                    "\"A#Sales.C1#Widgets * 2\"\n"
                                    "End Sub\n");
  const HostRun run = RunRules(file, "--entity West");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string buffer =
      "Data buffer: 2 record(s)\n"
      "  View  Account   ICP         Custom1  Custom2  Custom3  Custom4  Value  Status\n"
      "  YTD   Forecast  [ICP None]  Widgets  None     None     None     4000   of Actual 2025 Jan Germany EUR\n"
      "  YTD   Forecast  [ICP None]  Widgets  None     None     None     1600   of Actual 2025 Jan France EUR\n";
  EXPECT_TRUE(Has(run.output, buffer)) << run.output;
}

TEST(HostAllocation, ARefusedPlugStopsTheRoutineBeforeAnyShareIsWritten) {
  const RuleFile file("alloc-plug", "Sub Allocate\n"
                                    "  QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"1\", "
                                    "\"E#East.A#RentOffset\"\n"
                                    "End Sub\n");
  const HostRun run = RunRules(file, "--entity Corporate");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectHas(run, run.output,
            {"failed: QXV_E_OUTSIDE_DATAUNIT (0x8004282A)", "E#East.A#RentOffset", "Data buffer: 0 record(s)\n"});
}

}  // namespace
