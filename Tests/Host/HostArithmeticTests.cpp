// `qxvhost run` of the sample arithmetic statements, as a user runs it: each
// statement's answer and the cells they wrote, worked out by hand from
// samples/sample-data.txt (East, January 2025, USD).
#include <string>

#include "HostTestSupport.h"

namespace {

// The price is fixed to Widgets, so both products are valued at 10: Widgets give 100 * 10 - 1000 =
// 0, Gadgets 20 * 10 - 400 = -200. A result of zero is still written as a cell.
TEST(HostArithmetic, TheSampleStatementsWriteTheHandWorkedCells) {
  HostRun run = RunSample("sample-arithmetic.vbs");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectHas(run, run.output,
            {"line 12: QX.Exp(\"A#Forecast = A#Sales - A#COGS\"): S_OK\n",
             "line 15: QX.Exp(\"A#SalesVariance = A#Units * A#Price.C1#Widgets - A#Sales\"): S_OK\n",
             "line 23: QX.Exp(\"A#RentAlloc.I#[ICP None].C1#None.C2#None.C3#None.C4#None = "
             "(1500.5 - 0.5) * 2 / 3\"): S_OK\n",
             "SubCalculatePostProcessing: S_OK\n", "  errors: 0\n"});

  // Sales less COGS; 100 and 20 units at 10 less sales; (1000 + 2000 + 800 + 300) / 4;
  // 25 heads at 60; 1500 * 2 / 3.
  const std::string written =
      "  YTD   Forecast        [ICP None]  Widgets  None     None     None     400    rules 0x10\n"
      "  YTD   Forecast        [ICP None]  Gadgets  None     None     None     150    rules 0x10\n"
      "  YTD   SalesVariance   [ICP None]  Widgets  None     None     None     0      rules 0x10\n"
      "  YTD   SalesVariance   [ICP None]  Gadgets  None     None     None     -200   rules 0x10\n"
      "  YTD   SalesPerEntity  [ICP None]  None     None     None     None     1025   rules 0x10\n"
      "  YTD   Rent            [ICP None]  None     None     None     None     1500   rules 0x10\n"
      "  YTD   RentAlloc       [ICP None]  None     None     None     None     1000   rules 0x10\n";
  // The count covers the whole data unit, not just the seven rows above, so it would reveal a
  // stray cell that the comparison of the rows cannot see.
  EXPECT_TRUE(Has(run.output, "Cells of the data unit (currency cube): 21\n")) << run.output;
  // The rows are matched as one block, which fixes their order and allows no other row between
  // them.
  EXPECT_TRUE(Has(run.output, written)) << run.output;
}

// NumBase is given two arguments inside the expression, and the run has to report that call's own
// error code, not just that the statement failed.
TEST(HostArithmetic, ARefusedEmbeddedCallNamesItsCode) {
  HostRun run =
      RunRules("exp-embedded",
               "Sub Calculate\n  QX.Exp \"A#SalesPerEntity = QX.Entity.NumBase(\"\"Group\"\", \"\"West\"\")\"\n"
               "End Sub\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "failed: QXV_E_ARGUMENT_COUNT (0x8004282D)")) << run.output;
  EXPECT_TRUE(Has(run.output, "The routine stops at line 2")) << run.output;
}

}  // namespace
