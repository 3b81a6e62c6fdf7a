// `qxvhost run`: reading rule files, refusing what the host cannot run, and
// running a routine against the sample application.
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The columns of the table rows of one account and Custom1 in the cells of the
// data unit: view, account, ICP, Custom1 to Custom4, value, status.
std::vector<std::vector<std::string>> CellRows(const std::string& output, const std::string& account,
                                               const std::string& custom1) {
  std::vector<std::vector<std::string>> rows;
  // The size test comes first because `&&` stops there: a row with fewer than nine columns is
  // never indexed at 1 or 3, and callers may read the value at 7 and the status at 8 of any row
  // returned. Account and Custom1 must match exactly, case included.
  for (const std::vector<std::string>& columns : TableRows(output, "  View ", "Cells of the data unit"))
    if (columns.size() == 9 && columns[1] == account && columns[3] == custom1) rows.push_back(columns);
  // Rows keep the table's order, and the result is empty when nothing matches, so a caller must
  // check the size before it takes the first row.
  return rows;
}

// Lines the host refuses, each inside an otherwise runnable file.
TEST(HostRun, RefusesWhatItCannotRunWithLineAndMessage) {
  struct Row {
    // Also names the rule file of the row, besides labelling its failures.
    const char* name;
    // Null only for the LongLine row, whose text the loop below builds because it is too long to
    // spell out here.
    const char* text;
    int line;  // 0: about the file
    // The start of the expected message. It is matched directly after "error: ", so it may stop
    // early, as "'for' is control flow" does, but may not begin in the middle.
    const char* message;
  } rows[] = {
      {"If", "Sub Calculate\n  If x Then\nEnd Sub\n", 2, "'If' is control flow: the host runs only calls of QX. with literal arguments"},
      {"For", "Sub Calculate\n\tfor i = 1 To 3\nEnd Sub\n", 2, "'for' is control flow"},
      {"EndIf", "Sub Calculate\nEnd If\nEnd Sub\n", 2, "'End' is control flow"},
      {"Dim", "Sub Calculate\n  Dim x\nEnd Sub\n", 2, "'Dim' declares or sets a variable"},
      {"Set", "Sub Calculate\n  Set e = Nothing\nEnd Sub\n", 2, "'Set' declares or sets a variable"},
      {"Assignment", "Sub Calculate\n  x = 5\nEnd Sub\n", 2, "assigning to the variable 'x' is not supported"},
      {"PropertyPut", "Sub Calculate\n  QX.Round = 5\nEnd Sub\n", 2, "assigning to QX.Round is not supported"},
      {"OtherRoutine", "Sub Calculate\n  Helper 5\nEnd Sub\n", 2, "'Helper' is not QX"},
      {"Variable", "Sub Calculate\n  QX.Exp x\nEnd Sub\n", 2,
       "argument 1 of QX.Exp: 'x' is a variable, constant or function, which the host cannot evaluate"},
      {"Concatenation", "Sub Calculate\n  QX.Exp \"A#Sales = \" & \"5\"\nEnd Sub\n", 2,
       "argument 1 of QX.Exp: the operator '&' outside a string is not supported"},
      {"Arithmetic", "Sub Calculate\n  QX.SetDataWithPOV(\"A#Rent\", 2 * 3, False)\nEnd Sub\n", 2,
       "argument 2 of QX.SetDataWithPOV: the operator '*' outside a string is not supported"},
      {"UnaryMinusOfName", "Sub Calculate\n  QX.Round -x\nEnd Sub\n", 2,
       "argument 1 of QX.Round: the operator '-' outside a string is not supported"},
      // A call of QX. as an argument runs first; its own arguments must be literals.
      {"NestedCall", "Sub Calculate\n  QX.Round(QX.Round(QX.GetCell(\"A#Rent\")))\nEnd Sub\n", 2,
       "argument 1 of QX.Round: 'QX' inside an Array or the arguments of an inner call is not supported"},
      {"ArrayInArray", "Sub Calculate\n  QX.SetMemberLists Array(\"\", Array(\"a\"))\nEnd Sub\n", 2,
       "argument 1 of QX.SetMemberLists, element 1 of Array: 'Array' inside an Array"},
      {"UnclosedArray", "Sub Calculate\n  QX.SetMemberLists Array(\"\", \"a\"\nEnd Sub\n", 2,
       "argument 1 of QX.SetMemberLists: the '(' after Array has no closing ')'"},
      {"ArrayOfVariables", "Sub Calculate\n  QX.SetMemberLists Array(x)\nEnd Sub\n", 2,
       "argument 1 of QX.SetMemberLists, element 0 of Array: 'x' is a variable"},
      {"Parentheses", "Sub Calculate\n  QX.Round ((5))\nEnd Sub\n", 2, "argument 1 of QX.Round: parentheses in an argument"},
      {"EmptyArgument", "Sub Calculate\n  QX.Alloc \"a\", , \"b\", \"c\", \"d\"\nEnd Sub\n", 2,
       "argument 2 of QX.Alloc is missing"},
      {"UnclosedParen", "Sub Calculate\n  QX.GetCell(\"A#Rent\"\nEnd Sub\n", 2,
       "the '(' after QX.GetCell has no closing ')'"},
      {"AfterParen", "Sub Calculate\n  QX.GetCell(\"A#Rent\") 5\nEnd Sub\n", 2,
       "'5' follows the arguments of QX.GetCell, where the statement must end"},
      {"TwoStrings", "Sub Calculate\n  QX.Exp \"A#Rent = 1\" \"A#Rent = 2\"\nEnd Sub\n", 2,
       "argument 1 of QX.Exp is followed by a string, where ',' or the end of the statement must follow it"},
      {"TwoStringsInParentheses", "Sub Calculate\n  QX.GetCell(\"A#Rent\" \"A#Sales\")\nEnd Sub\n", 2,
       "argument 1 of QX.GetCell is followed by a string, where ',' or ')' must follow it"},
      {"TwoStringsInAnArray", "Sub Calculate\n  QX.SetMemberLists Array(\"\" \"a\")\nEnd Sub\n", 2,
       "argument 1 of QX.SetMemberLists, element 0 of Array is followed by a string, where ',' or ')' must follow it"},
      {"DotFirst", "Sub Calculate\n  QX.GetCell(.)\nEnd Sub\n", 2, "argument 1 of QX.GetCell: '.' cannot begin an argument"},
      {"CallWithoutParens", "Sub Calculate\n  Call QX.Exp \"A#X = 1\"\nEnd Sub\n", 2,
       "'Call' needs the arguments in parentheses"},
      {"QxAlone", "Sub Calculate\n  QX\nEnd Sub\n", 2, "QX alone calls nothing"},
      {"DotAtEnd", "Sub Calculate\n  QX.Entity.\nEnd Sub\n", 2, "a member name must follow '.', not the end of the line"},
      {"UnclosedString", "Sub Calculate\n  QX.Exp \"A#X = 1\nEnd Sub\n", 2, "a string has no closing quote"},
      {"DateLiteral", "Sub Calculate\n  QX.Exp #1/1/2025#\nEnd Sub\n", 2,
       "the character '#' is not allowed outside a string"},
      {"ControlCharacter", "Sub Calculate\n  QX.NoRound\x01\nEnd Sub\n", 2,
       "the control character U+0001 is not allowed outside a string"},
      {"NumberOutOfRange", "Sub Calculate\n  QX.Round 1e999\nEnd Sub\n", 2, "argument 1 of QX.Round: the number 1e999 is out of range"},
      {"TooManyArguments",
       "Sub Calculate\n  QX.Exp 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
       "33\nEnd Sub\n",
       2, "more than 32 arguments are not supported"},
      {"LongChain", "Sub Calculate\n  QX.A.B.C.D.E.F.G.H.I\nEnd Sub\n", 2, "a chain of more than 8 members"},
      {"OutsideSub", "QX.NoRound\nSub Calculate\nEnd Sub\n", 1, "statements outside a Sub routine are not supported"},
      {"NoEndSub", "' x\nSub Calculate\n  QX.NoRound\n", 2, "Sub Calculate has no End Sub"},
      {"EndWithoutSub", "Sub Calculate\nEnd Sub\nEnd Sub\n", 3, "End Sub without a Sub"},
      {"EndFunctionOfSub", "Sub Calculate\nEnd Function\n", 2, "End Function closes Sub Calculate (line 1)"},
      {"NestedSub", "Sub Calculate\nSub Translate\nEnd Sub\n", 2,
       "Sub Translate begins inside Sub Calculate (line 1), which has no End Sub before it"},
      {"Duplicate", "Sub Calculate\nEnd Sub\nsub CALCULATE\nEnd Sub\n", 3,
       "a routine named CALCULATE is already defined at line 1"},
      {"BadHeader", "Sub Calculate(a b)\nEnd Sub\n", 1, "'b' does not belong in the argument list of Sub Calculate"},
      {"AfterHeader", "Sub Calculate x\nEnd Sub\n", 1, "'x' follows Sub Calculate, where the line must end"},
      {"NotUtf8", "\xEF\xBB\xBFSub Calculate\n  QX.Exp \"A#Caf\xE9 = 1\"\nEnd Sub\n", 2,
       "the line is not valid UTF-8 text (the file starts with UTF-8's byte-order mark)"},
      {"LongLine", nullptr, 2, "the line is longer than 4096 bytes"},
  };
  for (const Row& r : rows) {
    // The generated second line is 10 bytes of call, 5000 of x and a closing quote, 5011 in all,
    // which is past the limit of 4096. It is a complete string in a valid call, so its length is
    // the only reason to refuse it.
    const std::string text =
        r.text ? r.text : "Sub Calculate\n  QX.Exp \"" + std::string(5000, 'x') + "\"\nEnd Sub\n";
    RuleFile file(r.name, text);
    HostRun run = RunRules(file);
    const std::string where = file.Path() + (r.line ? ":" + std::to_string(r.line) : "") + ": error: ";
    // Exit code 2 means the host refused the file or the command line before running anything. A
    // call that fails while the routine runs gives 1, as later tests check, so the two must not be
    // swapped.
    EXPECT_EQ(run.exitCode, 2) << r.name << "\n" << run.output;
    // Place and message are joined into one search, so the right message reported on the wrong
    // line fails the row.
    EXPECT_TRUE(Has(run.output, where + r.message)) << r.name << ": expected \"" << where << r.message << "\"\n"
                                                      << run.output;
    EXPECT_TRUE(Has(run.output, "the host cannot run this file; nothing was run")) << r.name << "\n" << run.output;
    // The output must not even name the COM call that creates an object: a refusal has to come
    // before the host creates one, not merely before the first statement.
    EXPECT_FALSE(Has(run.output, "CoCreateInstance")) << r.name << ": nothing may run\n" << run.output;
  }
}

// Reading goes on past a refused line, so one run shows an author each mistake up to a limit,
// while a single refusal is enough to keep the runnable lines from running.
TEST(HostRun, ARefusedFileListsEveryRefusedLineAndRunsNothing) {
  RuleFile file("several", "Sub Calculate\n  QX.SetDataWithPOV \"A#Rent\", 5, False\n  Dim x\n"
                           "  QX.Clear \"A#Rent\"\n  QX.Exp x\nEnd Sub\n");
  HostRun run = RunRules(file);
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.output, file.Path() + ":3: error: 'Dim'")) << run.output;
  EXPECT_TRUE(Has(run.output, file.Path() + ":5: error: argument 1 of QX.Exp: 'x'")) << run.output;
  // The runnable lines before and between them did not run.
  EXPECT_FALSE(Has(run.output, "line 2:")) << run.output;
  // The cell table is printed after a routine has run, even one that failed, so its absence shows
  // that the run never began.
  EXPECT_FALSE(Has(run.output, "Cells of the data unit")) << run.output;
  // Past the refusals it lists, the rest are counted.
  std::string many = "Sub Calculate\n";
  for (int i = 0; i < 60; ++i) many += "  Dim x\n";
  RuleFile crowded("crowded", many + "End Sub\n");
  // The default output replaces the trace that RunRules asks for otherwise. The refusals are then
  // looked for in the error stream alone, which is where a rule author reads them.
  run = RunRules(crowded, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.err, crowded.Path() + ":51: error: 'Dim'")) << run.err;
  EXPECT_FALSE(Has(run.err, crowded.Path() + ":52: error:")) << run.err;
  // The count belongs to no single line, so it carries the path without a line number. The newline
  // in the expected text keeps a longer number or further words from matching.
  EXPECT_TRUE(Has(run.err, crowded.Path() + ": error: and 10 more\n")) << run.err;
}

// Accepted forms, read back in the host's canonical form without running them.
TEST(HostRun, ReadsCallsWithLiteralArguments) {
  struct Row {
    const char* statement;
    // The canonical form puts arguments in parentheses, drops `Call` and the comment, and writes
    // QX, True and False in one case. Member names and numbers stay as typed: `qx.EXP` becomes
    // `QX.EXP`, and `+7` and `.5` are not rewritten. A call without arguments keeps its empty
    // parentheses if it had them.
    const char* canonical;
  } rows[] = {
      {"QX.Exp \"A#Sales = 5\"", "QX.Exp(\"A#Sales = 5\")"},
      {"qx.EXP(\"A#X = A#Y * 2\")", "QX.EXP(\"A#X = A#Y * 2\")"},
      {"QX.Exp (\"A#X = 1\")", "QX.Exp(\"A#X = 1\")"},
      {"QX.SetDataWithPOV \"A#Rent\", -1.5, True", "QX.SetDataWithPOV(\"A#Rent\", -1.5, True)"},
      {"Call QX.SetDataWithPOV(\"A#Rent\",+7,false)", "QX.SetDataWithPOV(\"A#Rent\", +7, False)"},
      {"Call QX.Clear(\"A#Rent\")", "QX.Clear(\"A#Rent\")"},
      {"QX.Entity.Member", "QX.Entity.Member"},
      {"QX.Entity.IDFromMember(\"West\")", "QX.Entity.IDFromMember(\"West\")"},
      {"QX.NoRound()", "QX.NoRound()"},
      {"QX.Round .5", "QX.Round(.5)"},
      {"QX.Round -5", "QX.Round(-5)"},
      {"QX.IsAlmostEqual 3000000000, 2.5E-3", "QX.IsAlmostEqual(3000000000, 2.5E-3)"},
      // A number below the doubles reads as the C runtime reads it, as 0; only one beyond them is out of range.
      {"QX.Round 1e-400", "QX.Round(1e-400)"},
      {"QX.Exp \"A#Memo = \"\"quoted\"\" 'not a comment'\"  ' a comment",
       "QX.Exp(\"A#Memo = \"\"quoted\"\" 'not a comment'\")"},
      {"QX.LogInfo \"Caf\xC3\xA9 \xE2\x82\xAC\"", "QX.LogInfo(\"Caf\xC3\xA9 \xE2\x82\xAC\")"},
  };
  for (const Row& r : rows) {
    RuleFile file("accepted", std::string("Option Explicit\r\nRem a comment\r\n' another\r\n"
                                          "Private Sub Calculate(ByVal pIDispRules)\r\n\t") +
                                  r.statement + "\r\n\r\nend sub\r\n");
    // With --check the host reads the file and prints its statements but calls nothing, so rows
    // may use calls that would fail or change cells if run.
    HostRun run = RunRules(file, "--check");
    EXPECT_EQ(run.exitCode, 0) << r.statement << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, std::string("line 5: ") + r.canonical + "\n")) << r.statement << "\n" << run.output;
    // The count of one shows that the option line, the comments and the blank line are not taken
    // for statements.
    EXPECT_TRUE(Has(run.output, "1 statement(s); nothing was run")) << r.statement << "\n" << run.output;
  }
}

// The routine's name alone decides the rules function: each name in the table maps to a fixed
// code, and the codes have gaps, so they cannot be derived from the order of the rows.
TEST(HostRun, TheRoutineNameSelectsTheRulesFunction) {
  struct Row {
    const char* name;
    int code;
  } rows[] = {{"Calculate", 0}, {"Translate", 1}, {"Consolidate", 2}, {"NoInput", 3},      {"Allocate", 6},
              {"StatementDataUnit", 7}, {"Input", 17}, {"Dynamic", 18}, {"Transactions", 19}};
  // Neither routine could run: Helper holds an `If` and Twice an assignment. They come first in
  // the file to show that the host passes over them when it picks the default routine, and that
  // their bodies are not held against the file.
  std::string all = "Sub Helper\n  If x Then\nEnd Sub\nFunction Twice(x)\n  Twice = 2 * x\nEnd Function\n";
  for (const Row& r : rows) all += std::string("Sub ") + r.name + "\n  QX.NoRound\nEnd Sub\n";
  RuleFile file("routines", all);
  // Lines of routines that do not run are not refused; the first rules-function Sub runs by default.
  HostRun first = RunRules(file, "--check");
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_TRUE(Has(first.output, "Sub Calculate (line 7): rules function 0\n")) << first.output;
  for (const Row& r : rows) {
    HostRun run = RunRules(file, "--check --routine " + std::string(r.name));
    EXPECT_EQ(run.exitCode, 0) << r.name << "\n" << run.output;
    // The check is split around the line number, which grows by three for each routine: 7 for
    // Calculate, 10 for Translate. Only the name and the code matter here.
    EXPECT_TRUE(Has(run.output, std::string("Sub ") + r.name + " (line ")) << r.name << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, "): rules function " + std::to_string(r.code) + "\n")) << r.name << "\n"
                                                                                         << run.output;
  }
  // The three ways a requested routine can be wrong: a Sub whose name has no rules function, a
  // Function instead of a Sub, and a name the file does not define.
  struct Refusal {
    const char* args;
    const char* message;
  } refusals[] = {
      {"--routine Helper", "Sub Helper names no rules function"},
      {"--routine Twice", "Twice is a Function: the host runs a Sub"},
      {"--routine Nowhere", "has no routine Nowhere"},
  };
  for (const Refusal& r : refusals) {
    HostRun run = RunRules(file, "--check " + std::string(r.args));
    // Choosing the routine is part of reading the file, so a bad choice is refused with 2 even
    // under --check.
    EXPECT_EQ(run.exitCode, 2) << r.args << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, r.message)) << r.args << "\n" << run.output;
  }
  // Without --routine the host looks for a Sub named after a rules function. It does not fall back
  // on the only Sub there is.
  HostRun none = RunRules("helper-only", "Sub Helper\nEnd Sub\n");
  EXPECT_EQ(none.exitCode, 2) << none.output;
  EXPECT_TRUE(Has(none.output, "has no Sub named after a rules function")) << none.output;
}

TEST(HostRun, UsageErrors) {
  // The file is runnable, so each refusal of a row that names it comes from the other arguments.
  RuleFile file("usage", "Sub NoInput\n  QX.Entity.Member\nEnd Sub\n");
  struct Row {
    // A std::string, not a pointer as in the other tables, because most rows are joined from the
    // path of the file at run time. The single quotes keep a value with a space or angle brackets
    // in one argument; the messages expect the value without them.
    std::string args;
    const char* message;
  } rows[] = {
      {"run", "no rule file given"},
      {"run /nonexistent/rules.vbs", "cannot open /nonexistent/rules.vbs"},
      {"run " + file.Path() + " --bogus", "unknown option --bogus"},
      {"run " + file.Path() + " --entity", "--entity needs a label"},
      {"run " + file.Path() + " " + file.Path(), "one rule file only"},
      {"run " + file.Path() + " --entity Nowhere", "the sample application has no entity 'Nowhere'"},
      {"run " + file.Path() + " --value '[Elimination]'", "the value [Elimination] is a node value: give --parent"},
      {"run " + file.Path() + " --value '<Parent Currency>'", "the value <Parent Currency> needs a parent"},
  };
  for (const Row& r : rows) {
    // RunHost takes the whole command line, including the `run` word, which lets a row leave out
    // the rule file or give two. RunRules could not express those cases.
    HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << r.args << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, r.message)) << r.args << "\n" << run.output;
    EXPECT_FALSE(Has(run.output, "CoCreateInstance")) << r.args << "\n" << run.output;
  }
}

// Property chains through IDispatch, and the data unit the options name. NoInput has no post-processing.
TEST(HostRun, CallsPropertyChainsThroughIDispatch) {
  // `entity` in lower case must find the same member as `Entity`, since names are matched without
  // regard to case, yet the output repeats the spelling of the file.
  RuleFile file("chain", "Sub NoInput\n  QX.Entity.Member\n  QX.entity.IDFromMember \"East\"\n"
                         "  QX.Scenario.Member\nEnd Sub\n");
  HostRun run = RunRules(file, "--entity Germany");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectHas(run, run.output,
            {"Data unit: scenario Actual, year 2025, period Jan, entity Germany, parent none, value EUR "
             "(<Entity Currency>)\n",
             "SetRulesFunction(3): S_OK\n", "InitMembers: S_OK\n", "line 2: QX.Entity.Member = \"Germany\"\n",
             "line 3: QX.entity.IDFromMember(\"East\") = ", "line 4: QX.Scenario.Member = \"Actual\"\n",
             "No post-processing under rules function 3"});
  // Germany's own cells, read from the store.
  EXPECT_TRUE(Has(run.output, "Cells of the data unit (currency cube): ")) << run.output;
  const auto sales = CellRows(run.output, "Sales", "Widgets");
  // An assertion that ends the test, not an expectation that lets it go on, because the next lines
  // index the first row and would read past an empty vector. More than one match would mean the
  // filter no longer names a single cell.
  ASSERT_EQ(sales.size(), 1u) << run.output;
  // The table of the sample rule file, whose entity is East, has 1000 in this row. The 2000
  // therefore shows that the cells come from the entity given by --entity.
  EXPECT_EQ(sales[0][7], "2000");
  EXPECT_EQ(sales[0][8], "input");
}

// A failing call differs from a refused file: the lines before it have run and keep their effect,
// the lines after it and the post-processing are skipped, the cells are still printed, and the
// exit code is 1.
TEST(HostRun, AFailingCallStopsTheRoutineWithExitCode1) {
  RuleFile file("failing", "Sub NoInput\n  QX.Entity.Member\n  QX.Entity.Nope\n  QX.Entity.Member\n"
                           "End Sub\n");
  HostRun run = RunRules(file);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "line 3: QX.Entity.Nope failed: DISP_E_UNKNOWNNAME (0x80020006): QX.Entity has no "
                              "property or method Nope\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "The routine stops at line 3")) << run.output;
  EXPECT_FALSE(Has(run.output, "line 4:")) << run.output;
  // This is part of the message a completed NoInput routine prints, "No post-processing under
  // rules function 3". Its absence shows that the host did not get as far as that step.
  EXPECT_FALSE(Has(run.output, "post-processing under")) << run.output;
  EXPECT_TRUE(Has(run.output, "Cells of the data unit")) << run.output;

  // The chain is well formed, so reading accepts it. Only the run reveals that Member answers a
  // text and cannot be asked for Length, hence exit code 1 and not 2.
  run = RunRules("not-object", "Sub NoInput\n  QX.Entity.Member.Length\nEnd Sub\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "QX.Entity.Member answers a text, not an object with members")) << run.output;
}

TEST(HostRun, TheSampleRuleFileWritesReadsAndClearsCells) {
  HostRun run = RunSample("sample-rules.vbs");
  ExpectHas(
      run, run.output,
      {"line 11: QX.SetDataWithPOV(\"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 1500.5, False): "
       "S_OK\n",
       "line 12: QX.SetDataWithPOV(\"W#YTD.A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 30, False): "
       "S_OK\n",
       "line 15: QX.GetCell(\"W#YTD.A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\") = 1000\n",
       "line 18: QX.Clear(\"W#YTD.A#Units.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None\"): S_OK\n",
       "line 21: QX.Entity.Member = \"East\"\n"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // This routine completed, so post-processing runs and must itself succeed, unlike in the NoInput
  // tests, which have none.
  EXPECT_TRUE(Has(run.output, "SubCalculatePostProcessing: S_OK\n")) << run.output;

  // The whole table: the sample data with Rent and Headcount written by the
  // rules and the Gadgets units cleared.
  const std::string table =
      "Cells of the data unit (currency cube): 14\n"
      "  View  Account        ICP         Custom1  Custom2  Custom3  Custom4  Value   Status\n"
      "  YTD   OpEx           [ICP None]  Widgets  None     None     None     120     input\n"
      "  YTD   OpEx           [ICP None]  Gadgets  None     None     None     60      input\n"
      "  YTD   Sales          [ICP None]  Widgets  None     None     None     1000    input\n"
      "  YTD   Sales          [ICP None]  Gadgets  None     None     None     400     input\n"
      "  YTD   COGS           [ICP None]  Widgets  None     None     None     600     input\n"
      "  YTD   COGS           [ICP None]  Gadgets  None     None     None     250     input\n"
      "  YTD   Units          [ICP None]  Widgets  None     None     None     100     input\n"
      "  YTD   Price          [ICP None]  Widgets  None     None     None     10      input\n"
      "  YTD   Price          [ICP None]  Gadgets  None     None     None     20      input\n"
      "  YTD   Headcount      [ICP None]  None     None     None     None     30      rules 0x10\n"
      "  YTD   Cash           [ICP None]  None     Closing  None     None     5000    input\n"
      "  YTD   Rent           [ICP None]  None     None     None     None     1500.5  rules 0x10\n"
      "  YTD   ICReceivables  Germany     None     None     None     None     150     input\n"
      "  YTD   ICPayables     Corporate   None     None     None     None     80      input\n"
      "Cells the routine wrote or changed: 3 of the data unit's 15\n";
  // The table is compared as one block, so the order of rows, the column widths and the statuses
  // all count. The last line says 15 where the heading says 14, because the cleared Gadgets units
  // are no longer listed but still count as changed, with Rent and Headcount: 3 in all.
  EXPECT_TRUE(Has(run.output, table)) << run.output;
}

TEST(HostRun, AttributeQuestionsPrintTheirAnswers) {
  HostRun run = RunSample("sample-attributes.vbs");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Answers are printed by type: texts in quotes, numbers bare, and booleans as True. The list
  // picks out some lines of the sample, so a line missing here is not thereby expected to fail.
  ExpectHas(
      run, run.out,
      {"line 11: QX.Account.AccountType(\"Sales\") = \"REVENUE\"\n",
       "line 12: QX.Account.AccountTypeID(\"ICPayables\") = 3\n",
       "line 15: QX.Account.PlugAcct(\"ICReceivables\") = \"ICPlug\"\n",
       "line 17: QX.Account.C2Top(\"AvgRate\") = \"ALL\"\n", "line 19: QX.Account.Decimal(\"AvgRate\") = 6\n",
       "line 22: QX.Account.SecurityClass(\"Headcount\") = \"HR\"\n",
       "line 25: QX.Account.IsBase(\"NetIncome\", \"Tax\") = True\n",
       "line 30: QX.Custom2.SwitchSign(\"Opening\") = True\n", "line 32: QX.ICP.SubmissionGroup(\"France\") = 2\n",
       "line 36: QX.AppSettings.Currency = \"USD\"\n", "line 39: QX.AppSettings.ValidationAccountEx(2) = \"ICPlug\"\n",
       "line 40: QX.Currency.Scale(\"GBP\") = 3\n"});

  // A label the application does not have: the code's name and meaning, then what the error handler received.
  run = RunRules("unknown-account", "Sub Calculate\n  QX.Account.UD1 \"NoSuch\"\nEnd Sub\n");
  // Whether a label exists is known only to the application, so the file is accepted and the call
  // fails during the run.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.err, "line 2: QX.Account.UD1(\"NoSuch\") failed: QXV_E_UD1 (0x8004281B)")) << run.output;
  // Two codes are expected. The call itself returns QXV_E_UD1, which says what was asked, while
  // the error handler received QXV_E_BAD_ACCOUNT, which says why it failed. The text stops before
  // the source line number, so moving code does not break the test.
  EXPECT_TRUE(Has(run.err, "QXV_E_BAD_ACCOUNT (0x80042806) in CQxvRulesOMAccounts.cpp")) << run.output;
  EXPECT_TRUE(Has(run.err, "parameter \"NoSuch\"")) << run.output;

  run = RunRules("phase", "Sub Calculate\n  QX.AppSettings.ValidationAccountEx 10\nEnd Sub\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The same member answers for 2 in the sample above, so it is the value 10 that makes the call
  // fail, not the name or the kind of argument.
  EXPECT_TRUE(Has(run.err, "line 2: QX.AppSettings.ValidationAccountEx(10) failed: E_UNEXPECTED")) << run.output;
}

TEST(HostRun, StatusTextsAndTheRoutinesMessagesByKind) {
  HostRun run = RunSample("sample-status-rules.vbs");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // ContainsCellText answers the number -1, the numeric value of True in VBScript, and is printed
  // as a number, unlike IsBase in the attributes test, which prints True.
  ExpectHas(run, run.out,
            {"line 14: QX.CalcStatus(\"\") = \"OK\"\n", "line 15: QX.CalcStatus(\"P#Mar\") = \"CH\"\n",
             "line 16: QX.ReviewStatus(\"A#Sales.C1#Widgets\") = \"Published\"\n",
             "line 17: QX.ReviewStatusUsingPhaseID(\"A#ICReceivables.I#Germany\", 2) = \"Approved\"\n",
             "line 18: QX.GetSubmissionPhase(\"A#ICReceivables.I#Germany\") = 2\n",
             "line 22: QX.ContainsCellText(\"A#Sales.C1#Widgets\") = -1\n",
             "line 23: QX.GetCellText(\"A#Sales.C1#Widgets\") = \"Price list of 2 January, 3 % up on "
             "December\"\n",
             "line 24: QX.GetNumLID(\"A#OpEx.C1#Widgets\") = 2\n", "line 27: QX.GetUser = \"qxvhost\"\n"});
  // After the cells, the error handler's messages by kind: the routine's own
  // and the routine summary that QX.LogDebugInfo asked for.
  const size_t cells = run.out.find("Cells of the data unit");
  const size_t byKind = run.out.find("Error handler messages, by kind:\n  errors: 0\n  warnings: 1\n"
                                     "    \"March still needs a calculation\" (QXV_E_UNEXPECTED (0x80042800), "
                                     "CQxvDSRulesOM.cpp line ");
  // The test must end here if the heading is missing, because its position is the start of the
  // search and of the cut below.
  ASSERT_NE(byKind, std::string::npos) << run.output;
  // If the cells were not printed at all, `cells` would be npos, the largest size_t, and this
  // check would fail as well.
  EXPECT_LT(cells, byKind);
  // Cutting the output at this heading keeps the next checks from being met by the trace of the
  // statements or by a message listed under another kind.
  const std::string information = run.out.substr(run.out.find("  information: 2\n", byKind));
  EXPECT_TRUE(Has(information, "    \"Status checked\" (QXV_E_UNEXPECTED (0x80042800)")) << run.output;
  // Stops before the time, which changes with each run. The next check takes up the text after it.
  EXPECT_TRUE(Has(information, "    \"Sub Calculate; Start Time = ")) << run.output;
  // The empty place between East and <Entity Currency> is the parent, which this data unit does
  // not have. One call of SetData takes the sub-cube from 42 to 43, so the write added a cell
  // instead of replacing one.
  EXPECT_TRUE(Has(information, "; Current POV = Actual, 2025, Jan, East, , <Entity Currency>; Number of calls to "
                               "QX.Exp = 0; Total number of calls to SetData = 1; Sub-cube size before = 42; "
                               "Sub-cube size after = 43; \" (QXV_E_UNEXPECTED"))
      << run.output;

  // A refused call: the component's reports count among the errors, with the routine's own.
  run =
      RunRules("status-failing", "Sub Calculate\n  QX.LogError \"before\"\n  QX.CalcStatus \"E#Atlantis\"\nEnd Sub\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // One of the four errors is the routine's own "before", listed first because it was logged
  // first. The other three are the component's reports on the single failed CalcStatus call.
  EXPECT_TRUE(Has(run.out, "  errors: 4\n    \"before\" (QXV_E_UNEXPECTED (0x80042800), CQxvDSRulesOM.cpp line "))
      << run.output;
  EXPECT_TRUE(Has(run.out, "    \"E#Atlantis\" (QXV_E_BAD_ENTITY (0x8004280E), CQxvDSRulesOM.cpp line ")) << run.output;
  // A kind without messages is still listed with a count of 0.
  EXPECT_TRUE(Has(run.out, "  warnings: 0\n  information: 0\n")) << run.output;
}

// A write that adds a sum beyond the doubles fails its line and leaves the
// cell as the first write left it.
TEST(HostRun, AnAddedSumBeyondTheDoublesFailsTheLine) {
  // The quotes are part of the text, so the same string serves as the literal in the rule file and
  // as its echo in the expected message.
  const char* const pov = "\"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\"";
  // The last argument decides between setting and adding. The first write sets 1e308. The second
  // would add the same amount, and 2e308 is beyond the largest double, about 1.8e308. Each amount
  // alone is in range, so the file is accepted and only the sum fails.
  const HostRun run = RunRules("sum-overflow", std::string("Sub Calculate\n  QX.SetDataWithPOV ") + pov +
                                                   ", 1e308, False\n  QX.SetDataWithPOV " + pov +
                                                   ", 1e308, True\nEnd Sub\n",
                               "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.err, std::string(":3: error: QX.SetDataWithPOV(") + pov +
                               ", 1e308, True) failed: E_INVALIDARG (0x80070057)"))
      << run.err;
  // The cell holds the first amount, neither infinity nor empty. The spacing depends on the rows
  // shown: the account column is here as wide as its heading, seven characters and two spaces, and
  // a longer account name among the rows would widen it.
  EXPECT_TRUE(Has(run.out, "  YTD   Rent     [ICP None]  None     None     None     None     1e+308")) << run.out;
}

// The trace says a failed statement's code and lists its reports after it: a
// cause the reports give (a POV that does not split, a number beyond an
// amount) is said only on the line a rule author reads.
TEST(HostRun, TheTraceLeavesTheCauseOfAReportToTheReports) {
  const struct {
    const char* statement;
    // Ends with a newline, so nothing may follow the code's meaning on that line. This is how the
    // test proves that the trace leaves out the cause.
    const char* traced;
    const char* cause;
  } rows[] = {
      {"QX.Clear \"Sales\"", "QX.Clear(\"Sales\") failed: E_FAIL (0x80004005): unspecified failure, usually of a sibling component\n",
       "the POV \"Sales\" names no item"},
      {"QX.Exp \"A#Forecast = 1e309\"",
       "QX.Exp(\"A#Forecast = 1e309\") failed: QXV_E_UNEXPECTED (0x80042800): unexpected failure inside a method\n",
       "the number 1e309 is beyond the range of an amount"},
  };
  // In the second row the number stands inside a string, so the reader does not refuse it as it
  // refuses a bare 1e999. It is found out of range only when QX.Exp works on the text.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.statement);
    const RuleFile file("traced-cause", std::string("Sub Calculate\n  ") + row.statement + "\nEnd Sub\n");
    const HostRun traced = RunRules(file);
    EXPECT_TRUE(Has(traced.output, std::string("line 2: ") + row.traced)) << traced.output;
    // The same file runs a second time with the default output, because each kind of output shows
    // only one side of the rule.
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    EXPECT_TRUE(Has(run.err, row.cause)) << run.err;
  }
}

// A call given too many arguments says what its arguments get wrong after it.
TEST(HostRun, ACallGivenTooManyArgumentsSaysWhatTheyGetWrongAfterIt) {
  // Two things are wrong at once: the call has one argument too many, and "Sales" lacks the prefix
  // that would make it an item, such as the `A#` of the second argument.
  const HostRun run =
      RunRules("count-and-pov", "Sub Calculate\n  QX.GetCell \"Sales\", \"A#Units\"\nEnd Sub\n", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The count comes first, with the code, and the POV's fault follows after a colon, so an author
  // who drops the extra argument already knows the remaining one is wrong too.
  EXPECT_TRUE(Has(run.err, "failed: DISP_E_BADPARAMCOUNT (0x8002000E): QX.GetCell takes 1 argument, not 2: the POV "
                           "\"Sales\" names no item"))
      << run.err;
}

// A sibling's refusal that a method passes on as E_INVALIDARG (the decimals of
// the account "All", which names every account) is no amount beyond the
// doubles: the line says the code's meaning alone.
TEST(HostRun, ASiblingsRefusalIsNoAmountBeyondTheDoubles) {
  const HostRun run = RunRules("sibling-refusal", "Sub Calculate\n  QX.Account.Decimal \"All\"\nEnd Sub\n", "",
                               HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // An added sum beyond the doubles also fails with E_INVALIDARG, so the code alone cannot tell
  // the host which cause to print. The newline at the end makes sure that no cause is added after
  // the general meaning.
  EXPECT_TRUE(Has(run.err, ":2: error: QX.Account.Decimal(\"All\") failed: E_INVALIDARG (0x80070057): an argument is "
                           "not valid, or a sibling component refused a member (such as a dimension the POV leaves "
                           "open)\n"))
      << run.err;
}

}  // namespace
