// What `qxvhost run` prints by default, for a rule author: each statement with
// its answer, the cells the routine wrote, changed or cleared, the messages
// and a summary; the protocol only under --trace. Texts echoed from a rule
// file show their control characters, and a statement the component cannot
// parse says so.
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The rows of the table of written cells, by account and Custom1: view,
// account, ICP, Custom1 to Custom4, value, before, status.
std::vector<std::string> WrittenCell(const HostRun& run, const std::string& account, const std::string& custom1) {
  for (const std::vector<std::string>& columns : TableRows(run.out, "  View ", "Cells the routine wrote"))
    if (columns.size() == 10 && columns[1] == account && columns[3] == custom1) return columns;
  return {};
}

TEST(HostRunOutput, TheSampleShowsItsStatementsTheCellsTheyWroteAndASummary) {
  const HostRun run = RunSample("sample-exp.vbs", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  EXPECT_LT(Lines(run.out), 40u) << run.out;
  ExpectLines(run, {"line 12: QX.Exp(\"A#Forecast = A#Sales\"): ok",
                    "line 19: QX.ABSExp(\"A#RentAlloc = A#Rent\"): ok",
                    "Cells the routine wrote or changed: 7 of the data unit's 21", "Messages: none",
                    "Done: 5 statement(s) of Sub Calculate ran; 7 cell(s) written or changed; 0 error(s), "
                    "0 warning(s), 0 information"});
  EXPECT_EQ(WrittenCell(run, "Forecast", "Widgets"),
            (std::vector<std::string>{"YTD", "Forecast", "[ICP None]", "Widgets", "None", "None", "None", "1000", "-",
                                      "rules"}))
      << run.out;
  // Not the protocol, and not the cells the routine left alone.
  for (const char* text : {"CoCreateInstance", "S_OK", "QueryInterface", "SubCalculatePostProcessing", "OpEx",
                           "0x10", "Error handler"})
    EXPECT_FALSE(Has(run.out, text)) << text << "\n" << run.out;

  // --trace prints what run printed before it had a default: every call, and every cell with its number.
  const HostRun trace = RunSample("sample-exp.vbs");
  EXPECT_EQ(trace.exitCode, 0) << trace.output;
  ExpectLines(trace, {"CoCreateInstance(Tessarin.QxvDSRulesOM.1): S_OK", "Initialize(SAMPLEAPP): S_OK",
                      "line 12: QX.Exp(\"A#Forecast = A#Sales\"): S_OK", "SubCalculatePostProcessing: S_OK",
                      "Cells of the data unit (currency cube): 21"});
  EXPECT_TRUE(Has(trace.out, "  YTD   OpEx ")) << trace.out;
  EXPECT_TRUE(Has(trace.out, " rules 0x10\n")) << trace.out;
  EXPECT_FALSE(Has(trace.out, "Done: ")) << trace.out;
}

// Each status as a word; a cleared cell shows what it held.
TEST(HostRunOutput, StatusWordsAndClearedCells) {
  const HostRun run = RunRules("statuses",
                               "Sub Calculate\n  QX.Exp \"A#Forecast = A#Sales\"\n  QX.Clear \"A#Sales.C1#Widgets\"\n"
                               "End Sub\n",
                               "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(WrittenCell(run, "Sales", "Widgets"),
            (std::vector<std::string>{"YTD", "Sales", "[ICP None]", "Widgets", "None", "None", "None", "-", "1000",
                                      "cleared"}))
      << run.out;
  EXPECT_EQ(WrittenCell(run, "Forecast", "Gadgets").back(), "rules") << run.out;
  ExpectLines(run, {"Cells the routine wrote or changed: 3 of the data unit's 16"});

  // A consolidation writes calculated cells into the node cube.
  const HostRun node = RunSample("sample-consolidation.vbs",
                                 "--entity France --parent West --source 'A#ICPayables.I#Germany'",
                                 HostOutput::kDefault);
  EXPECT_EQ(node.exitCode, 0) << node.output;
  const auto cells = TableRows(node.out, "  Value ", "Node cube of France");
  ASSERT_EQ(cells.size(), 2u) << node.out;
  EXPECT_EQ(cells[0].back(), "rules (calculated)") << node.out;
  ExpectLines(node, {"Source record 1 of 1: ICPayables, Germany, None, None, None, None = 110",
                     "line 17: QX.Con(\"\", 0.8, \"Proportion\"): ok"});
  EXPECT_FALSE(Has(node.out, "InitConsolSourceMembers")) << node.out;
  const HostRun traced = RunSample("sample-consolidation.vbs",
                                   "--entity France --parent West --source 'A#ICPayables.I#Germany'");
  EXPECT_TRUE(Has(traced.out, "     0x20\n")) << traced.out;
}

// Every cell the routine wrote is listed once, with what it held before,
// also one it left as it found it: Rent set, set back by adding, cleared;
// an input cell written with the amount it held.
TEST(HostRunOutput, EveryCellWrittenIsListedOnceEvenWhereItEndsAsItWas) {
  const std::string rent = "\"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\"";
  const RuleFile file("written", "Sub Calculate\n  QX.SetDataWithPOV " + rent + ", 5, False\n  QX.SetDataWithPOV " +
                                     rent + ", -5, True\n  QX.Clear " + rent +
                                     "\n  QX.Exp \"A#Forecast.C1#Widgets = 3\"\n  QX.Exp \"A#Forecast.C1#Widgets = 3\"\n"
                                     "  QX.Exp \"A#Sales.C1#Widgets = 1000\"\nEnd Sub\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(TableRows(run.out, "  View ", "Cells the routine wrote"),
            (std::vector<std::vector<std::string>>{
                {"YTD", "Sales", "[ICP None]", "Widgets", "None", "None", "None", "1000", "1000", "rules"},
                {"YTD", "Forecast", "[ICP None]", "Widgets", "None", "None", "None", "3", "-", "rules"},
                {"YTD", "Rent", "[ICP None]", "None", "None", "None", "None", "-", "-", "cleared"}}))
      << run.out;
  ExpectLines(run, {"Cells the routine wrote or changed: 3 of the data unit's 16"});
  EXPECT_TRUE(Has(run.out, "; 3 cell(s) written or changed;")) << run.out;
  // The trace, which prints the data unit's cells as the routine left them, lists them too.
  const HostRun traced = RunRules(file);
  EXPECT_EQ(traced.exitCode, 0) << traced.output;
  const auto rows = TableRows(traced.out, "  View ", "Cells the routine wrote");
  ASSERT_EQ(rows.size(), 3u) << traced.out;
  EXPECT_EQ(rows[2], (std::vector<std::string>{"YTD", "Rent", "[ICP None]", "None", "None", "None", "None", "-", "-",
                                               "cleared 0x02"}))
      << traced.out;
}

// A destination the component refuses says why, where the application tells:
// a parent member, a custom member the account does not take, or a member of
// another data unit where the statement may not name its own; the
// component's text stays.
TEST(HostRunOutput, ARefusedDestinationSaysWhy) {
  const std::string refused = "QXV_E_OUTSIDE_DATAUNIT (0x8004282A): destination missing, refused or outside the "
                              "current data unit, parameter ";
  const std::string forecastNone = "None is not a Custom1 member of account Forecast, which takes TotalProducts and "
                                   "the members below it";
  // Germany trading with itself: refused for a reason the host does not judge.
  const std::string germanyItself = "E#Germany.A#ICReceivables.I#Germany.C1#None.C2#None.C3#None.C4#None";
  const struct {
    const char* routine;
    const char* options;
    std::string statement;
    std::string why;  // after the failure's code and text; empty: nothing more
  } rows[] = {
      {"Calculate", "", "QX.Exp \"A#GrossMargin = 5\"",
       "\"A#GrossMargin\"; GrossMargin is a parent account, the sum of its children: rules write only base members"},
      {"Calculate", "", "QX.SetDataWithPOV \"A#Sales.I#[ICP None].C1#TotalProducts.C2#None.C3#None.C4#None\", 1, False",
       "\"A#Sales.I#[ICP None].C1#TotalProducts.C2#None.C3#None.C4#None\"; TotalProducts is a parent Custom1 member, "
       "the sum of its children: rules write only base members"},
      {"Calculate", "", "QX.Exp \"A#Forecast.C1#None = 1\"", "\"A#Forecast.C1#None\"; " + forecastNone},
      {"Calculate", "", "QX.Exp \"A#Rent.C3#Channel1 = 1\"",
       "\"A#Rent.C3#Channel1\"; Channel1 is not a Custom3 member of account Rent, which takes None alone"},
      {"Calculate", "", "QX.Exp \"E#Group.West.A#Forecast.C1#Widgets = 5\"",
       "\"E#Group.West.A#Forecast.C1#Widgets\"; West is not the data unit's entity (East): rules write only into the "
       "current data unit"},
      {"Calculate", "", "QX.Exp \"P#Feb.A#Forecast.C1#Widgets = 5\"",
       "\"P#Feb.A#Forecast.C1#Widgets\"; Feb is not the data unit's period (Jan): rules write only into the current "
       "data unit"},
      {"Calculate", "", "QX.Exp \"" + germanyItself + " = 5\"",
       "\"" + germanyItself + "\"; Germany is not the data unit's entity (East)"},
      {"Calculate", "", "QX.Exp \"V#<Entity Curr Total>.A#Forecast.C1#Widgets = 5\"",
       "\"V#<Entity Curr Total>.A#Forecast.C1#Widgets\"; <Entity Curr Total> (USD Total) is not the data unit's value "
       "(USD): rules write only into the current data unit"},
      // The data unit's own members, named or relative, are no cause.
      {"Calculate", "", "QX.Exp \"P#Jan.E#East.V#<Entity Currency>.A#ICReceivables.I#East.C1#None.C2#None.C3#None.C4#None = 5\"",
       "\"P#Jan.E#East.V#<Entity Currency>.A#ICReceivables.I#East.C1#None.C2#None.C3#None.C4#None\"\n"},
      // A statement that names its own data unit writes there: only the cell's members are judged.
      {"StatementDataUnit", "", "QX.Exp \"E#Germany.V#<Entity Currency>.A#Forecast.C1#None = 1\"",
       "\"E#Germany.V#<Entity Currency>.A#Forecast.C1#None\"; " + forecastNone + "\n"},
      {"StatementDataUnit", "", "QX.Exp \"" + germanyItself + " = 5\"", "\"" + germanyItself + "\"\n"},
      // A rules validation has no data unit.
      {"Calculate", "--validate", "QX.Exp \"" + germanyItself + " = 5\"", "\"" + germanyItself + "\"\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.statement);
    const RuleFile file("destination", std::string("Sub ") + r.routine + "\n  " + r.statement + "\nEnd Sub\n");
    const HostRun run = RunRules(file, r.options, HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.err, refused + r.why)) << run.err;
  }
  // A check has no data unit: only the members a POV names are judged.
  const HostTempFile check("destination-check.vbs", "Sub Calculate\n  QX.Exp \"P#Feb.E#West.A#Sales.C1#None = 5\"\n"
                                                    "  QX.Exp \"" + germanyItself + " = 5\"\nEnd Sub\n");
  const HostRun validate = RunHost("validate " + check.Path());
  EXPECT_EQ(validate.exitCode, 1) << validate.output;
  const std::string destination = ": error: Destination missing, refused or outside the current data unit, parameter ";
  EXPECT_TRUE(Has(validate.out, ":2" + destination + "\"P#Feb.E#West.A#Sales.C1#None\"; None is not a Custom1 member "
                                "of account Sales, which takes TotalProducts and the members below it\n"))
      << validate.out;
  EXPECT_TRUE(Has(validate.out, ":3" + destination + "\"" + germanyItself + "\"\n")) << validate.out;
}

// The routine's own messages read as written; a component's report keeps its
// code but not the source line it came from, which --trace shows.
TEST(HostRunOutput, MessagesWithoutCodesAndReportsWithoutSourceLines) {
  const HostRun run = RunSample("sample-status-rules.vbs", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLines(run, {"Messages: 3", "  warning: \"March still needs a calculation\"",
                    "  information: \"Status checked\""});
  EXPECT_FALSE(Has(run.out, "QXV_E_UNEXPECTED")) << run.out;
  EXPECT_FALSE(Has(run.out, ".cpp line")) << run.out;

  const RuleFile refused("refused", "Sub Calculate\n  QX.SetDataWithPOV \"A#Rent\", 1, False\nEnd Sub\n");
  const HostRun bad = RunRules(refused, "", HostOutput::kDefault);
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  // The failure keeps its code's name and meaning.
  EXPECT_TRUE(Has(bad.err, refused.Path() + ":2: error: QX.SetDataWithPOV(\"A#Rent\", 1, False) failed: "
                                            "E_INVALIDARG (0x80070057): " + QxHResultMeaning(E_INVALIDARG)))
      << bad.err;
  EXPECT_FALSE(Has(bad.output, ".cpp line")) << bad.output;
  EXPECT_TRUE(Has(bad.out, "Failed: 0 statement(s) of Sub Calculate ran, then line 2 failed; 0 cell(s) written or "
                           "changed; ")) << bad.out;
  const HostRun traced = RunRules(refused);
  EXPECT_TRUE(Has(traced.err, "    error handler: error E_INVALIDARG (0x80070057) in ")) << traced.err;
  EXPECT_TRUE(Has(traced.out, ".cpp line ")) << traced.out;
}

// A statement QX.Exp cannot read is explained as one, with its text, and with
// what is wrong with it where the host can tell, else what to look for; the
// check of the same file gives the same words.
TEST(HostRunOutput, AStatementThatCannotBeParsedSaysSo) {
  const std::string deep = std::string(64, '(') + "1" + std::string(64, ')');
  const std::string noEquals = "the statement has no '=': it reads DESTINATION = EXPRESSION";
  const std::string tooDeep = "the expression nests parentheses 64 deep; the component reads 63 at most";
  const std::string quote = "a '\"' (a doubled quote in the rule file's string) stands where an operand of the "
                            "expression begins; a quote belongs only in a label or in the arguments of an embedded QX. "
                            "call";
  const std::string lookFor = "the statement is no \"DESTINATION = EXPRESSION\" the component reads: look for an operator "
                              "where an operand belongs (a '*' or '/' first), or a character that begins no operand";
  const struct {
    std::string statement, why;  // after the statement
  } rows[] = {
      {"A#Rent 5", noEquals},
      // No '=': not the POV that would run into the next '#'.
      {"A#Rent A#Sales", noEquals},
      {"A#Rent = ()", "the expression has an empty \"()\""},
      {"A#Rent = 5)", "the expression has a ')' without its '('"},
      {"A#Rent = " + deep, tooDeep},
      // Its POVs split well: the bracketed labels and <Entity Currency> hold no operator.
      {"A#Rent.V#<Entity Currency> = A#Sales.I#[ICP None] * " + deep, tooDeep},
      // A quote belongs in an embedded call's arguments, where the same operand passes.
      {"A#Rent = \"\"A#Sales\"\"", quote},
      // An embedded call's token, which may hold quotes, ends at its ')'.
      {"A#Rent = QX.Entity.NumBase(\"\"East\"\") + \"\"x\"\"", quote},
      {"A#Rent = Cell(\"\"x\"\") + \"\"y\"\"", quote},
      // A member token runs to an operator or ')': a quote in a label is part of it.
      {"A#Rent = A#Sales\"\" + 5)", "the expression has a ')' without its '('"},
      {"A#Rent = * 5", lookFor},
      {"A#Rent = ", "the statement has no expression after the '='"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.statement);
    for (const char* method : {"Exp", "ABSExp"}) {
      const RuleFile file("unparsed", std::string("Sub Calculate\n  QX.") + method + " \"" + r.statement + "\"\nEnd Sub\n");
      const HostRun run = RunRules(file, "", HostOutput::kDefault);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      const std::string quoted = "\"" + r.statement + "\"";
      EXPECT_TRUE(Has(run.err, std::string(":2: error: QX.") + method + "(" + quoted +
                                   ") failed: the statement could not be parsed (E_FAIL): " + quoted + ": " + r.why +
                                   "\n"))
          << run.err;
      EXPECT_FALSE(Has(run.err, "sibling")) << run.err;
      const HostRun check = RunHost("validate " + file.Path());
      EXPECT_EQ(check.exitCode, 1) << check.output;
      EXPECT_TRUE(Has(check.out, file.Path() + ":2: error: The operation failed: " + r.why + "\n")) << check.out;
    }
  }
  // One level less, and the same quoted operand in an embedded call's arguments, are read.
  const std::string rent = "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None";
  for (const std::string& statement : {rent + " = " + std::string(63, '(') + "1" + std::string(63, ')'),
                                       rent + " = QX.Account.NumBase(\"\"Sales\"\")"}) {
    const HostRun run = RunRules("parsed", "Sub Calculate\n  QX.Exp \"" + statement + "\"\nEnd Sub\n", "",
                                 HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 0) << statement << "\n" << run.output;
  }
}

// A rule file cannot clear the terminal or forge a line of the host's own.
TEST(HostRunOutput, ControlCharactersOfTheRuleFileAreShown) {
  const std::string text = "Sub Calculate\n  QX.LogInfo \"one\x1b[2Jtwo\rthree\"\n"
                           "  QX.Exp \"A#Rent\x07 = 1\"\nEnd Sub\n";
  for (HostOutput output : {HostOutput::kDefault, HostOutput::kTrace}) {
    const HostRun run = RunRules("control", text, "", output);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.out, "line 2: QX.LogInfo(\"one\\x1B[2Jtwo\\x0Dthree\"): ")) << run.out;
    EXPECT_TRUE(Has(run.output, "\"one\\x1B[2Jtwo\\x0Dthree\"")) << run.output;
    EXPECT_TRUE(Has(run.err, (output == HostOutput::kTrace ? "line 3: " : ":3: error: ") +
                                 std::string("QX.Exp(\"A#Rent\\x07 = 1\") failed")))
        << run.err;
    for (char c : run.output) EXPECT_FALSE(c == '\x1b' || c == '\r' || c == '\x07') << run.output;
  }
  for (const char* trace : {"", "--trace "}) {
    const HostRun pov = RunHost(std::string("pov ") + trace + "\"$(printf 'A#Sales\\033[2J')\"");
    EXPECT_EQ(pov.exitCode, 2) << pov.output;
    EXPECT_TRUE(Has(pov.err, "no account 'Sales\\x1B[2J'")) << pov.err;
    EXPECT_EQ(Has(pov.err, "GetIDsFromPOVString2(\"A#Sales\\x1B[2J\", defaults)"), *trace != '\0') << pov.err;
    EXPECT_FALSE(Has(pov.output, "\x1b")) << pov.output;
  }
}

// A statement may name a data unit of its own: what it wrote there is listed
// under that data unit, and counted.
TEST(HostRunOutput, CellsWrittenInAnotherDataUnitStandUnderIt) {
  const std::string feb = "Cells the routine wrote or changed in scenario Actual, year 2025, period Feb, entity East, "
                          "parent none, value USD: 1 of that data unit's 15";
  const RuleFile file("own-unit", "Sub StatementDataUnit\n  QX.Exp \"P#Feb.A#Forecast.I#[ICP None].C1#Widgets.C2#None."
                                  "C3#None.C4#None = 7\"\nEnd Sub\n");
  const HostRun run = RunRules(file, "--routine StatementDataUnit", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectLines(run, {"Cells the routine wrote or changed: 0 of the data unit's 14", feb,
                    "Done: 1 statement(s) of Sub StatementDataUnit ran; 1 cell(s) written or changed; 0 error(s), "
                    "0 warning(s), 0 information"});
  EXPECT_EQ(TableRows(run.out, "  View ", "Cells the routine wrote or changed in"),
            (std::vector<std::vector<std::string>>{
                {"YTD", "Forecast", "[ICP None]", "Widgets", "None", "None", "None", "7", "-", "rules"}}))
      << run.out;
  // The trace, which prints every cell of the run's data unit, lists the others' too.
  const HostRun traced = RunRules(file, "--routine StatementDataUnit");
  ExpectLines(traced, {feb});

  // The sample's copy into February, beside the data-buffer records of Germany.
  const HostRun sample = RunSample("sample-exp.vbs", "--routine StatementDataUnit", HostOutput::kDefault);
  EXPECT_EQ(sample.exitCode, 0) << sample.output;
  ExpectLines(sample, {feb, "Data buffer: 2 record(s)"});
  EXPECT_EQ(TableRows(sample.out, "  View ", "Cells the routine wrote or changed in").size(), 1u) << sample.out;
  EXPECT_TRUE(Has(sample.out, "; 3 cell(s) written or changed;")) << sample.out;

  // A parent given with a value that is no node value names the entity's own data unit, whose cells
  // the store keeps without a parent: they stand in the run's section.
  const RuleFile below("below-parent", "Sub Calculate\n  QX.Exp \"A#Forecast = A#Sales\"\nEnd Sub\n");
  const HostRun france = RunRules(below, "--entity France --parent West", HostOutput::kDefault);
  EXPECT_EQ(france.exitCode, 0) << france.output;
  EXPECT_TRUE(Has(france.out, "Cells the routine wrote or changed: 2 of the data unit's")) << france.out;
  EXPECT_FALSE(Has(france.out, "Cells the routine wrote or changed in ")) << france.out;
}

// One failed statement is one error, said once with the label the component
// named; the reports it caused are listed only under --trace.
TEST(HostRunOutput, AFailedStatementIsOneErrorWithItsLabel) {
  const RuleFile file("salez", "Sub Calculate\n  QX.LogWarning \"checked\"\n  QX.Exp \"A#Forecast = A#Salez\"\n"
                               "End Sub\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(Count(run.output, "QXV_E_BAD_ACCOUNT"), 1u) << run.output;
  EXPECT_TRUE(Has(run.err, file.Path() + ":3: error: QX.Exp(\"A#Forecast = A#Salez\") failed: QXV_E_BAD_ACCOUNT "
                                         "(0x80042806): account label not in the dimension, or the account is "
                                         "missing or open, parameter \"Salez\" (did you mean 'Sales'?)\n"))
      << run.err;
  EXPECT_FALSE(Has(run.err, "error handler")) << run.err;
  // The routine's own message is still listed and counted, beside the one failed statement.
  ExpectLines(run, {"Messages: 1", "  warning: \"checked\""});
  EXPECT_TRUE(Has(run.out, "then line 3 failed; 0 cell(s) written or changed; 1 error(s), 1 warning(s)")) << run.out;

  const HostRun traced = RunRules(file);
  EXPECT_EQ(Count(traced.err, "    error handler: error QXV_E_BAD_ACCOUNT"), 4u) << traced.output;
  EXPECT_TRUE(Has(traced.out, "  errors: 4\n")) << traced.out;
}

// What the component refuses with a general code (a POV it cannot split, a
// number beyond a double) is said by what is wrong with it.
TEST(HostRunOutput, RefusedPovsAndNumbersSayWhatIsWrong) {
  const std::string oneE395Statement = "QX.Exp \"A#Forecast = A#Sales + 1" + std::string(400, '0') + "e-5\"";
  const struct {
    const char* statement;
    const char* why;  // after the statement, in the failure's line
  } rows[] = {
      {"QX.Clear \".\"", "E_FAIL (0x80004005): the POV \".\" names no item: each item is a dimension prefix"},
      {"QX.Clear \"....\"", "the POV \"....\" names no item"},
      {"QX.Clear \"#\"", "the POV \"#\" starts with '#': an item needs its dimension prefix"},
      {"QX.Clear \"A#Sa#les\"", "the POV \"A#Sa#les\": the item 'A#Sa' runs into the next '#'"},
      {"QX.Clear \"A#Sales.Q#X\"", "'Q#' is no dimension prefix; the prefixes are S# Y#"},
      {"QX.Clear \" \"", "the POV \" \" is blank"},
      {"QX.GetCell(\".\")", "the POV \".\" names no item"},
      // A statement's destination or operand, which the component refuses as a statement it cannot parse.
      {"QX.Exp \"A#Forecast = A#Sales*A#Sa#les\"", "E_FAIL (0x80004005): the POV \"A#Sa#les\": the item 'A#Sa' runs into"},
      {"QX.ABSExp \"#Forecast = A#Sales\"", "E_FAIL (0x80004005): the POV \"#Forecast\" starts with '#'"},
      {"QX.Exp \"A#Forecast = A#Sales / (A#Units+A#Price-Q#X)\"", "'Q#' is no dimension prefix"},
      {"QX.Exp \"A#Forecast = ....\"", "the POV \"....\" names no item"},
      {"QX.Exp \"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = 1e309\"",
       "QXV_E_UNEXPECTED (0x80042800): the number 1e309 is beyond the range of an amount"},
      {"QX.Exp \"A#Forecast = A#Sales * -1E400\"", "the number -1E400 is beyond the range of an amount"},
      // By its value, however long it is written: 1 followed by 400 zeros and e-5 is 1e395.
      {oneE395Statement.c_str(), "the number 1000000000000000000000000000000000000000... is beyond the range of an amount"},
      // A label that reads as a number is named as a label, not judged as an amount.
      {"QX.GetCell(\"Y#2099.A#Sales\")", "QXV_E_BAD_YEAR (0x80042810): relative year text cannot be resolved, parameter \"2099\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.statement);
    const HostRun run = RunRules("pov-why", std::string("Sub Calculate\n  ") + r.statement + "\nEnd Sub\n", "",
                                 HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.err, ":2: error: QX.")) << run.err;
    EXPECT_TRUE(Has(run.err, r.why)) << run.err;
    for (const char* vague : {"sibling", "unexpected failure"}) EXPECT_FALSE(Has(run.output, vague)) << run.output;
  }
  // `pov` says the same, with the exit code of a usage mistake; the splitter takes 4095 characters, not 4096.
  const std::string longest = "A#" + std::string(4093, 'x');
  const struct {
    std::string pov, why;
  } povs[] = {{".", "qxvhost pov: the POV \".\" names no item"},
              {"A#Sa#les", "qxvhost pov: the POV \"A#Sa#les\": the item 'A#Sa' runs into the next '#'"},
              {longest + "x", "qxvhost pov: the POV has 4096 characters; a POV holds at most 4095\n"},
              {longest, "qxvhost pov: the sample application has no account"}};
  for (const auto& p : povs) {
    SCOPED_TRACE(p.why);
    const HostRun run = RunHost("pov -- '" + p.pov + "'");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run.err, p.why)) << run.err;
  }
}

// An amount, or the sum a write that adds would store, beyond the doubles is
// refused with E_INVALIDARG, the code a sibling's refusal of a member has too:
// the line says which of the two it is.
TEST(HostRunOutput, AnAmountOrSumBeyondTheDoublesSaysSo) {
  const std::string rent = "\"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\"";
  const std::string beyond = "E_INVALIDARG (0x80070057): the amount to write, or its sum with what the cell "
                             "holds, is beyond the range of an amount (about 1.8E+308 at most)";
  const std::string sibling = "E_INVALIDARG (0x80070057): an argument is not valid, or a sibling component";
  const std::string factor = "E_INVALIDARG (0x80070057): the factor \"1e300 * 1e300 / 1e300\", or a step of it, is "
                             "beyond the range of an amount (about 1.8E+308 at most)";
  const struct {
    const char* name;
    std::string text;     // the routine
    const char* options;  // the data unit
    int line;             // the failing line
    const std::string& why;
  } rows[] = {
      {"add", "Sub Calculate\n  QX.SetDataWithPOV " + rent + ", 1e308, False\n  QX.SetDataWithPOV " + rent +
                  ", 1e308, True\nEnd Sub\n",
       "", 3, beyond},
      {"product", "Sub Calculate\n  QX.Exp \"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = 1e200 * 1e200\"\n"
                  "End Sub\n",
       "", 2, beyond},
      {"trans",
       "Sub Translate\n  QX.Trans \"A#Sales\", \"\", \"8e304\", \"1\"\n  QX.Trans \"A#Sales\", \"\", \"8e304\", \"1\"\n"
       "End Sub\n",
       "--entity Germany --value USD", 3, beyond},
      {"con", "Sub Consolidate\n  QX.Con \"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\", 1.7e305, \"\"\n"
              "End Sub\n",
       "--entity France --parent West --source A#Sales", 2, beyond},
      // Its first step is beyond the doubles, though the factor it would give is 1.
      {"alloc", "Sub Allocate\n  QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"1e300 * 1e300 / 1e300\", "
                "\"A#RentOffset\"\nEnd Sub\n",
       "--entity Corporate", 2, factor},
      // A sibling's refusal of an open ICP keeps the code's general meaning.
      {"open", "Sub Calculate\n  QX.SetDataWithPOV \"A#Rent\", 5, False\nEnd Sub\n", "", 2, sibling},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const HostRun run = RunRules("beyond", r.text, r.options, HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.err, ":" + std::to_string(r.line) + ": error: QX.")) << run.err;
    EXPECT_TRUE(Has(run.err, ") failed: " + r.why)) << run.err;
  }
}

}  // namespace
