// `qxvhost run` of the routines that declare cells: the host reads back the
// list each fills, prints its rows and clears it, as the server does.
#include <string>

#include "HostTestSupport.h"

namespace {

// Each case runs one routine of the same sample file. An item the declaration leaves out is
// printed as (open), so the tables also show which items a statement really fixed.
TEST(HostDeclaredCells, TheSampleRoutinesPrintTheirLists) {
  struct Case {
    const char* routine;
    // In these rows it holds the read-back line; the line of the clear closes the table text,
    // after the rows.
    const char* calls;  // the read-back and the clear
    const char* table;
  } cases[] = {
      {"NoInput", "GetCalculatedCells: S_OK\n",
       "Calculated cells: 2 row(s)\n"
       "  Scenario  Year    Period  Entity  Parent  Value   Account      ICP         Custom1  Custom2  Custom3  Custom4\n"
       "  (open)    (open)  (open)  (open)  (open)  (open)  GrossMargin  [ICP None]  Widgets  (open)   (open)   (open)\n"
       "  Actual    2025    (open)  East    (open)  (open)  NetIncome    [ICP None]  (open)   (open)   (open)   (open)\n"
       "ClearVariablesForEnumCalculatedCells: S_OK\n"},
      {"Input", "GetInputCells: S_OK\n",
       "Input cells: 2 row(s)\n"
       "  Scenario  Year    Period  Entity  Parent  Value   Account    ICP         Custom1        Custom2  Custom3  Custom4\n"
       "  (open)    (open)  (open)  Group   (open)  (open)  Headcount  [ICP None]  (open)         (open)   (open)   (open)\n"
       "  (open)    (open)  (open)  (open)  (open)  (open)  Forecast   [ICP None]  TotalProducts  (open)   (open)   (open)\n"
       "ClearVariablesForEnumInputCells: S_OK\n"},
      {"Dynamic", "GetDynamicCells: S_OK\n",
       "Dynamic cells: 2 row(s)\n"
       "  View      Account         Formula\n"
       "  (open)    GrossMarginPct  \"A#GrossMargin / A#Sales * 100\"\n"
       "  Periodic  GrossMarginPct  \"A#GrossMargin / A#Sales / QX.Period.Number()\"\n"
       "ClearVariablesForEnumDynamicCells: S_OK\n"},
      {"Transactions", "GetICTransDetailCells: S_OK\n",
       "Intercompany transaction cells: 2 row(s)\n"
       "  Scenario  Year    Entity   Account        Custom1  Custom2  Custom3  Custom4\n"
       "  Budget    (open)  (open)   ICReceivables  (open)   (open)   (open)   (open)\n"
       "  Actual    2025    Germany  Sales          Widgets  (open)   (open)   (open)\n"
       "ClearVariablesForEnumICTransDetailCells: S_OK\n"},
  };
  for (const Case& c : cases) {
    HostRun run = RunSample("sample-declared.vbs", std::string("--routine ") + c.routine);
    EXPECT_EQ(run.exitCode, 0) << c.routine << "\n" << run.output;
    // The two texts are joined before the search, so the read-back, the heading, the rows and the
    // clear must follow each other directly and in this order. Output printed between them, or a
    // changed column width, fails the case.
    EXPECT_TRUE(Has(run.output, std::string(c.calls) + c.table)) << c.routine << "\n" << run.output;
    // Nothing is written: the data unit holds its input cells only.
    EXPECT_TRUE(Has(run.output, "Cells of the data unit (currency cube): 14\n")) << c.routine << "\n" << run.output;
  }
}

TEST(HostDeclaredCells, AFailedCallLeavesNoHalfList) {
  RuleFile file("declared-failure",
                "Sub NoInput\n  QX.NoInput \"A#Sales\"\n  QX.NoInput \"A#Nowhere\"\n  QX.NoInput \"A#Cash\"\nEnd Sub\n"
                "Sub Dynamic\n  QX.Dynamic \"A#GrossMarginPct = 1\"\n  QX.Dynamic \"A#GrossMargin = 1\"\nEnd Sub\n");
  HostRun run = RunRules(file, "--routine NoInput");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "line 3: QX.NoInput(\"A#Nowhere\") failed: QXV_E_BAD_ACCOUNT (0x80042806)")) << run.output;
  EXPECT_TRUE(Has(run.output, "GetCalculatedCells: S_OK\nCalculated cells: 0 row(s)\n")) << run.output;
  EXPECT_FALSE(Has(run.output, "A#Cash")) << run.output;  // the routine stopped

  run = RunRules(file, "--routine Dynamic");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "line 8: QX.Dynamic(\"A#GrossMargin = 1\") failed: QXV_E_OUTSIDE_DATAUNIT (0x8004282A)")) << run.output;
  EXPECT_TRUE(Has(run.output, "Dynamic cells: 0 row(s)\n")) << run.output;
}

}  // namespace
