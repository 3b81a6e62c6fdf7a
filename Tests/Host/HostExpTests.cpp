// `qxvhost run` of expression statements: the sample file of typical
// QX.Exp and QX.ABSExp statements, under Calculate and under rules function 7,
// and a refused statement as a user meets it.
#include <string>

#include "HostTestSupport.h"

namespace {

// The data unit starts with 14 input cells and ends with 21. The seven new ones are two of
// Forecast, two of SalesVariance and one each of SalesPerEntity, Rent and RentAlloc.
TEST(HostExp, TheSampleStatementsWriteTheirCellsUnderCalculate) {
  HostRun run = RunSample("sample-exp.vbs");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Three typical statements, whose results can be followed in the table below. Forecast takes
  // over the sales of 1000 and 400 product by product. The SalesVariance statement names no
  // Custom1 member, and its 250 lands on both Widgets and Gadgets. ABSExp turns the rent of
  // -1500.5 into 1500.5.
  ExpectHas(run, run.output,
            {"line 12: QX.Exp(\"A#Forecast = A#Sales\"): S_OK\n",
             "line 15: QX.Exp(\"A#SalesVariance.C2#None.C3#None.C4#None = 250\"): S_OK\n",
             "line 19: QX.ABSExp(\"A#RentAlloc = A#Rent\"): S_OK\n", "SubCalculatePostProcessing: S_OK\n"});

  // The sample data with the seven cells the statements wrote.
  const std::string table =
      "Cells of the data unit (currency cube): 21\n"
      "  View  Account         ICP         Custom1  Custom2  Custom3  Custom4  Value    Status\n"
      "  YTD   OpEx            [ICP None]  Widgets  None     None     None     120      input\n"
      "  YTD   OpEx            [ICP None]  Gadgets  None     None     None     60       input\n"
      "  YTD   Sales           [ICP None]  Widgets  None     None     None     1000     input\n"
      "  YTD   Sales           [ICP None]  Gadgets  None     None     None     400      input\n"
      "  YTD   COGS            [ICP None]  Widgets  None     None     None     600      input\n"
      "  YTD   COGS            [ICP None]  Gadgets  None     None     None     250      input\n"
      "  YTD   Units           [ICP None]  Widgets  None     None     None     100      input\n"
      "  YTD   Units           [ICP None]  Gadgets  None     None     None     20       input\n"
      "  YTD   Price           [ICP None]  Widgets  None     None     None     10       input\n"
      "  YTD   Price           [ICP None]  Gadgets  None     None     None     20       input\n"
      "  YTD   Headcount       [ICP None]  None     None     None     None     25       input\n"
      "  YTD   Cash            [ICP None]  None     Closing  None     None     5000     input\n"
      "  YTD   Forecast        [ICP None]  Widgets  None     None     None     1000     rules 0x10\n"
      "  YTD   Forecast        [ICP None]  Gadgets  None     None     None     400      rules 0x10\n"
      "  YTD   SalesVariance   [ICP None]  Widgets  None     None     None     250      rules 0x10\n"
      "  YTD   SalesVariance   [ICP None]  Gadgets  None     None     None     250      rules 0x10\n"
      "  YTD   SalesPerEntity  [ICP None]  None     None     None     None     1        rules 0x10\n"
      "  YTD   Rent            [ICP None]  None     None     None     None     -1500.5  rules 0x10\n"
      "  YTD   RentAlloc       [ICP None]  None     None     None     None     1500.5   rules 0x10\n"
      "  YTD   ICReceivables   Germany     None     None     None     None     150      input\n"
      "  YTD   ICPayables      Corporate   None     None     None     None     80       input\n"
      "Cells the routine wrote or changed: 7 of the data unit's 21\n";
  // The whole table is compared as one text, so an extra cell, a missing one, another order or
  // another status fails, not just a wrong value.
  EXPECT_TRUE(Has(run.output, table)) << run.output;
}

// The same sample file, but a routine whose statements name their own data units. Its effect has
// to be looked for in the data buffer, since the host's own table keeps its 14 cells.
TEST(HostExp, UnderRulesFunction7EachStatementWritesTheDataUnitItNames) {
  HostRun run = RunSample("sample-exp.vbs", "--routine StatementDataUnit");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "Sub StatementDataUnit (line 25): rules function 7\n")) << run.output;
  // The host's own January is untouched; February of East lies in the host's own sub-cube, whose cube
  // takes it, and January of Germany comes through the buffer.
  EXPECT_TRUE(Has(run.output, "Cells of the data unit (currency cube): 14\n")) << run.output;
  // The status column names the data unit each record belongs to, here January of Germany, where
  // the host's own table shows "rules 0x10" for a written cell. February of East is absent because
  // its cube took it directly.
  const std::string buffer =
      "Data buffer: 2 record(s)\n"
      "  View  Account   ICP         Custom1  Custom2  Custom3  Custom4  Value  Status\n"
      "  YTD   Forecast  [ICP None]  Widgets  None     None     None     2000   of Actual 2025 Jan Germany EUR\n"
      "  YTD   Forecast  [ICP None]  Gadgets  None     None     None     900    of Actual 2025 Jan Germany EUR\n";
  EXPECT_TRUE(Has(run.output, buffer)) << run.output;
}

TEST(HostExp, ARefusedStatementStopsTheRoutineWithItsCodeAndReports) {
  HostRun run = RunRules("exp-refused",
                         "Sub Calculate\n  QX.Exp \"A#Forecast = A#Sales\"\n"
                         "  QX.Exp \"P#Feb.A#Forecast = 5\"\n  QX.Exp \"A#Rent = 1\"\nEnd Sub\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "line 3: QX.Exp(\"P#Feb.A#Forecast = 5\") failed: QXV_E_OUTSIDE_DATAUNIT (0x8004282A)"))
      << run.output;
  // The failure is reported in three ways, each checked: the failed call with its code, the error
  // handler's report, and the line at which the routine stops.
  EXPECT_TRUE(Has(run.output, "error handler: ")) << run.output;
  EXPECT_TRUE(Has(run.output, "P#Feb.A#Forecast = 5")) << run.output;
  EXPECT_TRUE(Has(run.output, "The routine stops at line 3")) << run.output;
  EXPECT_FALSE(Has(run.output, "line 4:")) << run.output;
}

}  // namespace
