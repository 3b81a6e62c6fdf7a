// `qxvhost run` and `qxvhost validate` form a rule file's statements alike:
// joined (`:`) and continued (` _`) statements run, each at the physical line
// it starts on, and what `run` cannot run is refused once, at its line.
#include <iterator>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The lines of text that hold needle and name line n of path (as `PATH: line
// N: ...` or `PATH:N: ...`), or line n alone (`line N: ...`) when path is empty.
size_t LinesAt(const std::string& text, const std::string& path, int n, const std::string& needle) {
  const std::string number = std::to_string(n);
  size_t count = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find(needle) == std::string::npos) continue;
    const bool at = path.empty() ? line.rfind("line " + number + ": ", 0) == 0
                                 : Has(line, path + ": line " + number + ": ") || Has(line, path + ":" + number + ":");
    if (at) ++count;
  }
  return count;
}

// Every line number that a line of text names for path.
std::vector<int> LinesNamed(const std::string& text, const std::string& path) {
  std::vector<int> lines;
  for (const std::string& form : {path + ": line ", path + ":"}) {
    for (size_t pos = text.find(form); pos != std::string::npos; pos = text.find(form, pos + 1)) {
      size_t digits = pos + form.size();
      int n = 0;
      bool any = false;
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        n = n * 10 + (text[digits++] - '0');
        any = true;
      }
      if (any && digits < text.size() && text[digits] == ':') lines.push_back(n);
    }
  }
  return lines;
}

const char kJoined[] =
    "Option Explicit\n"
    "Sub Calculate()\n"
    "    QX.Exp \"A#Forecast.C1#Widgets = 11\" : QX.Exp \"A#Forecast.C1#Gadgets = 12\" ' two statements\n"
    "    QX.Exp _\n"
    "        \"A#SalesVariance.C1#Widgets.C2#None.C3#None.C4#None = 13\"\n"
    "    REM QX.Exp \"A#Nothing = 1\"\n"
    "    QX.SetDataWithPOV \"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", _\n"
    "        14, False : QX.LogInfo \"a\"\":\"\"b\"\n"
    "End Sub\n";

TEST(HostRuleStatements, RunRunsJoinedAndContinuedStatementsAtTheLinesTheyStartOn) {
  RuleFile file("joined", kJoined);
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  struct Row {
    int line;
    const char* statement;
  } rows[] = {
      {3, "QX.Exp(\"A#Forecast.C1#Widgets = 11\"): ok"},
      {3, "QX.Exp(\"A#Forecast.C1#Gadgets = 12\"): ok"},
      {4, "QX.Exp(\"A#SalesVariance.C1#Widgets.C2#None.C3#None.C4#None = 13\"): ok"},
      {7, "QX.SetDataWithPOV(\"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 14, False): ok"},
      {8, "QX.LogInfo(\"a\"\":\"\"b\"): ok"},
  };
  for (const Row& r : rows) EXPECT_EQ(LinesAt(run.out, "", r.line, r.statement), 1u) << r.statement << "\n" << run.out;
  EXPECT_FALSE(Has(run.output, "A#Nothing")) << run.output;
  EXPECT_TRUE(Has(run.out, "a\":\"b")) << run.out;  // the message as written, its colon inside the string

  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(Has(check.out, file.Path() + ": no findings")) << check.output;
}

// A mistake in the second of two joined statements, continued onto the next
// line: both commands name the line the statement starts on.
TEST(HostRuleStatements, RunAndValidateNameTheSameLineForAJoinedContinuedStatement) {
  RuleFile file("joined-mistake", "Sub Calculate()\n  QX.Exp \"A#Forecast = 1\" : QX.Exp _\n      \"A#Salez = 2\"\n"
                                  "  QX.Exp \"A#Forecast = 3\"\nEnd Sub\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(LinesAt(run.out, "", 2, "QX.Exp(\"A#Forecast = 1\"): ok"), 1u) << run.out;
  EXPECT_EQ(LinesAt(run.output, "", 2, "QX.Exp(\"A#Salez = 2\") failed") +
                LinesAt(run.output, file.Path(), 2, "QX.Exp(\"A#Salez = 2\")"),
            1u)
      << run.output;
  EXPECT_FALSE(Has(run.output, "A#Forecast = 3\"): ok")) << "the routine stops at the failure\n" << run.output;

  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_EQ(LinesNamed(check.out, file.Path()), std::vector<int>{2}) << check.output;
}

TEST(HostRuleStatements, WhatRunCannotRunIsRefusedOnceAtItsLineNamingIt) {
  RuleFile file("refused", "Sub Calculate()\n"                                                       // 1
                           "    Dim a, b\n"                                                          // 2
                           "    a = 1 : b = 2\n"                                                     // 3
                           "    If a = 1 Then QX.Exp \"A#Forecast = 1\" Else QX.Exp \"A#Forecast = 2\"\n"  // 4
                           "    If a = 2 Then\n"                                                     // 5
                           "        QX.Exp \"A#Forecast = 3\"\n"                                     // 6
                           "    ElseIf a = 3 Then\n"                                                 // 7
                           "        QX.Exp \"A#Forecast = 4\"\n"                                     // 8
                           "    Else\n"                                                              // 9
                           "        b = 3\n"                                                         // 10
                           "    End If\n"                                                            // 11
                           "    For a = 1 To 2 : QX.Exp \"A#Forecast = 5\" : Next\n"                 // 12
                           "    Do While a < 3\n"                                                    // 13
                           "        QX.Exp _\n"                                                      // 14
                           "            \"A#Forecast = 6\"\n"                                        // 15
                           "    Loop\n"                                                              // 16
                           "    End If\n"                                                            // 17
                           "    a = 2 : QX.Exp #1/1/2025#\n"                                         // 18
                           "    a = 3 : If a = 4 Then\n"                                             // 19
                           "    End If\n"                                                            // 20
                           "End Sub\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 2) << run.output;
  struct Row {
    int line;
    const char* what;
  } rows[] = {
      {2, "'Dim' declares or sets a variable"}, {3, "assigning to the variable 'a'"}, {4, "'If' is control flow"},
      {5, "'If' is control flow"},              {10, "assigning to the variable 'b'"}, {12, "'For' is control flow"},
      {13, "'Do' is control flow"},             {17, "'End' is control flow"},
      {18, "assigning to the variable 'a'"},    {19, "assigning to the variable 'a'"},
  };
  std::vector<int> expected;
  for (const Row& r : rows) {
    EXPECT_EQ(LinesAt(run.err, file.Path(), r.line, r.what), 1u) << r.what << "\n" << run.err;
    expected.push_back(r.line);
  }
  // Nothing else: not the statements of a refused line, not the middle and end of a refused block.
  EXPECT_EQ(LinesNamed(run.err, file.Path()), expected) << run.err;
  EXPECT_FALSE(Has(run.out, "ok")) << "nothing runs\n" << run.out;
}

// The sample that validates clean: its Calculate holds what `run` cannot run,
// each refused once (no knock-on refusals of continued or joined lines); its
// other routines, which join and continue statements, run.
TEST(HostRuleStatements, TheCleanSampleRunsWhatRunCanRunAndValidateAgrees) {
  const std::string sample = std::string(QX_SAMPLES_DIR) + "/validate-clean.vbs";
  const HostRun calculate = RunHost("run " + sample);
  EXPECT_EQ(calculate.exitCode, 2) << calculate.output;
  EXPECT_EQ(LinesNamed(calculate.err, sample), (std::vector<int>{14, 16, 17, 21, 25, 30, 31, 32, 34, 36}))
      << calculate.err;
  EXPECT_FALSE(Has(calculate.err, "is not QX")) << calculate.err;

  struct Row {
    const char* options;
    int line;
    const char* statement;
  } rows[] = {
      {"--routine Allocate --entity Corporate", 52,
       "QX.Alloc(\"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", \"E#Group.A#RentAlloc\", \"[Base]\", "
       "\"A#Headcount * 0.5\", \"A#RentOffset\"): ok"},
      {"--routine Consolidate --entity France --parent West --source 'A#Sales.C1#Widgets'", 60,
       "QX.Con(\"V#[Elimination]\", -1, \"ICElim\"): ok"},
  };
  for (const Row& r : rows) {
    const HostRun run = RunHost("run " + sample + " " + r.options);
    EXPECT_EQ(run.exitCode, 0) << r.options << "\n" << run.output;
    EXPECT_GE(LinesAt(run.out, "", r.line, r.statement), 1u) << r.options << "\n" << run.out;
  }
  const HostRun check = RunHost("validate " + sample);
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// A hexadecimal or octal literal is the number VBScript reads: up to &HFFFF an
// Integer (&HFFFF is -1), beyond it a Long, `&` after it a Long always; a
// sign before it makes it the number of that sign (-&H80000000 is 2147483648).
TEST(HostRuleStatements, RunReadsHexadecimalAndOctalNumbersAsVBScriptDoes) {
  const struct {
    const char* literal;
    const char* value;
  } rows[] = {{"&H7FFFFFFF", "2147483647"}, {"&HFFFF", "-1"},     {"&H8000", "-32768"}, {"&HFFFF&", "65535"},
              {"&H10000", "65536"},         {"&HFFFFFFFF", "-1"}, {"&hff", "255"},      {"&O777", "511"},
              {"&O177777", "-1"},           {"-&H10", "-16"},     {"-&O20", "-16"},     {"- &h10", "-16"},
              {"+&H10", "16"},              {"-&HFFFF", "1"},     {"-&H80000000", "2147483648"},
              {"&O7", "7"}};
  std::string text = "Sub Calculate()\n";
  for (const auto& r : rows) text += std::string("    QX.LogInfo ") + r.literal + "\n";
  const HostRun run = RunRules("radix", text + "End Sub\n", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::string messages;
  for (const auto& r : rows) messages += std::string("  information: \"") + r.value + "\"\n";
  EXPECT_TRUE(Has(run.out, "Messages: " + std::to_string(std::size(rows)) + "\n" + messages)) << run.out;
}

// An amount written as a negative hexadecimal or octal number is written as
// that negative number, and the check passes it.
TEST(HostRuleStatements, ANegativeHexadecimalOrOctalAmountIsWrittenNegative) {
  for (const char* amount : {"-&H10", "-&O20"}) {
    SCOPED_TRACE(amount);
    const RuleFile file("radix-amount", std::string("Sub Calculate()\n"
                                                    "    QX.SetDataWithPOV \"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None."
                                                    "C3#None.C4#None\", ") + amount + ", False\nEnd Sub\n");
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(TableRows(run.out, "  View ", "Cells the routine wrote"),
              (std::vector<std::vector<std::string>>{
                  {"YTD", "Rent", "[ICP None]", "None", "None", "None", "None", "-16", "-", "rules"}}))
        << run.out;
    const HostRun check = RunHost("validate " + file.Path());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.out, file.Path() + ": no findings\n");
  }
}

}  // namespace
