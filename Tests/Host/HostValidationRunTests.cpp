// `qxvhost run --validate`: a routine run once as a rules validation, the
// transaction cells handed over in the rules-information object printed,
// and nothing read or written.
#include <string>

#include "HostTestSupport.h"

namespace {

TEST(HostValidationRun, TheSampleRoutineHandsOverItsTransactionCells) {
  HostRun run = RunSample("sample-validation.vbs", "--validate");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output,
                  "Running 4 statement(s) of Sub Transactions as a rules validation\n"
                  "QueryInterface(IQxvDSRulesOMValidate): S_OK\n"
                  "BeginRulesValidation: S_OK\n"
                  "line 12: QX.Exp(\"A#Forecast = A#Sales * 1.1\"): S_OK\n"
                  "line 13: QX.SupportsTran(\"S#Budget.A#ICReceivables\"): S_OK\n"
                  "line 14: QX.SupportsTran(\"S#Actual.Y#2025.E#Germany.A#Sales.C1#Widgets\"): S_OK\n"
                  "line 15: QX.SupportsTran(\"A#ICPayables\"): S_OK\n"
                  "EndRulesValidation: S_OK\n"
                  "QueryInterface(IQMRRulesInfo): S_OK\n"
                  "IQMRRulesInfo::GetICTransDetailCells: S_OK\n"
                  "Transaction cells handed over: 3 row(s)\n"
                  "  Scenario  Year    Entity   Account        Custom1  Custom2  Custom3  Custom4\n"
                  "  Budget    (open)  (open)   ICReceivables  (open)   (open)   (open)   (open)\n"
                  "  Actual    2025    Germany  Sales          Widgets  (open)   (open)   (open)\n"
                  "  (open)    (open)  (open)   ICPayables     (open)   (open)   (open)   (open)\n"
                  "A rules validation reads and writes no cells\n"))
      << run.output;
  // No post-processing and no read-back of the normal lists.
  EXPECT_FALSE(Has(run.output, "GetICTransDetailCells: S_OK\nIntercompany")) << run.output;
  EXPECT_FALSE(Has(run.output, "PostProcessing")) << run.output;
}

TEST(HostValidationRun, AFailingStatementStopsTheRoutineAndTheValidationStillEnds) {
  // Outside a validation the Calculate routine may not name transaction cells; inside, the gate is open,
  // and a parent entity is refused.
  RuleFile file("validation-failure",
                "Sub Calculate\n  QX.SupportsTran \"A#Cash\"\n  QX.SupportsTran \"E#Group.A#Sales\"\n"
                "  QX.SupportsTran \"A#Sales\"\nEnd Sub\n");
  HostRun run = RunRules(file, "--validate");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "line 2: QX.SupportsTran(\"A#Cash\"): S_OK\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "line 3: QX.SupportsTran(\"E#Group.A#Sales\") failed: QXV_E_SUPPORTSTRAN_ENTITY"))
      << run.output;
  EXPECT_FALSE(Has(run.output, "line 4:")) << run.output;
  EXPECT_TRUE(Has(run.output, "EndRulesValidation: S_OK\n")) << run.output;
  EXPECT_TRUE(Has(run.output, "Transaction cells handed over: 1 row(s)\n")) << run.output;

  run = RunRules(file, "--validate --source A#Sales");
  EXPECT_EQ(run.exitCode, 2) << run.output;
}

}  // namespace
