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
  ExpectLines(run, {"Cells the routine wrote or changed: 3 of the data unit's 15"});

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
  EXPECT_TRUE(Has(bad.err, "line 2: QX.SetDataWithPOV(\"A#Rent\", 1, False) failed: E_INVALIDARG (0x80070057): "))
      << bad.err;
  EXPECT_TRUE(Has(bad.err, "    error handler: error E_INVALIDARG (0x80070057)")) << bad.err;
  EXPECT_FALSE(Has(bad.output, ".cpp line")) << bad.output;
  // In the list after the run, an error keeps its code's name and meaning.
  EXPECT_TRUE(Has(bad.out, std::string("  error E_INVALIDARG (0x80070057): ") + QxHResultMeaning(E_INVALIDARG) +
                                ", message \"A#Rent\"\n"))
      << bad.out;
  EXPECT_TRUE(Has(bad.out, "Failed: 0 statement(s) of Sub Calculate ran, then line 2 failed; 0 cell(s) written or "
                           "changed; ")) << bad.out;
  const HostRun traced = RunRules(refused);
  EXPECT_TRUE(Has(traced.err, "    error handler: error E_INVALIDARG (0x80070057) in ")) << traced.err;
  EXPECT_TRUE(Has(traced.out, ".cpp line ")) << traced.out;
}

// A statement QX.Exp cannot read is explained as one, with its text.
TEST(HostRunOutput, AStatementThatCannotBeParsedSaysSo) {
  const std::string deep = std::string(200, '(') + "1" + std::string(200, ')');
  for (const std::string& statement : {std::string("A#Rent 5"), std::string("A#Rent = ()"), "A#Rent = " + deep}) {
    SCOPED_TRACE(statement);
    for (const char* method : {"Exp", "ABSExp"}) {
      const HostRun run =
          RunRules("unparsed", std::string("Sub Calculate\n  QX.") + method + " \"" + statement + "\"\nEnd Sub\n", "",
                   HostOutput::kDefault);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_TRUE(Has(run.err, std::string("line 2: QX.") + method + "(\"" + statement +
                                   "\") failed: the statement could not be parsed (E_FAIL): \"" + statement + "\""))
          << run.err;
      EXPECT_FALSE(Has(run.err, "sibling")) << run.err;
    }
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
    EXPECT_TRUE(Has(run.err, "line 3: QX.Exp(\"A#Rent\\x07 = 1\") failed")) << run.err;
    for (char c : run.output) EXPECT_FALSE(c == '\x1b' || c == '\r' || c == '\x07') << run.output;
  }
  const HostRun pov = RunHost("pov \"$(printf 'A#Sales\\033[2J')\"");
  EXPECT_EQ(pov.exitCode, 2) << pov.output;
  EXPECT_TRUE(Has(pov.err, "GetIDsFromPOVString2(\"A#Sales\\x1B[2J\", defaults)")) << pov.err;
  EXPECT_FALSE(Has(pov.output, "\x1b")) << pov.output;
}

}  // namespace
