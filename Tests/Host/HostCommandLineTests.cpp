// The host's command line as a new user meets it: which stream a line goes
// to, exit codes, one-line usage mistakes, write errors, the rule-file
// reader's limits and encodings, and refusals explained from the code table.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Every usage mistake, of every command, is one line on stderr that ends by
// pointing at that command's own help (or at --help before a command);
// nothing reaches stdout and nothing runs.
TEST(HostCommandLine, AUsageMistakeIsOneLineOnStandardError) {
  RuleFile file("usage-line", "Sub NoInput\n  QX.Entity.Member\nEnd Sub\n");
  struct Row {
    std::string args;
    std::string message;
  } rows[] = {
      {"", "qxvhost: no command given"},
      {"frobnicate", "qxvhost: unknown command frobnicate"},
      {"--bogus info", "qxvhost: unknown option --bogus"},
      {"--component", "qxvhost: --component needs a path"},
      {"info --component", "qxvhost: --component needs a path"},
      {"info extra", "qxvhost info: takes no arguments, not 'extra'"},
      {"init extra", "qxvhost init: takes no arguments, not 'extra'"},
      {"init --verbose", "qxvhost init: unknown option --verbose"},
      {"pov A#Sales A#Rent", "qxvhost pov: one POV only, not also 'A#Rent'"},
      {"pov --entity", "qxvhost pov: --entity needs a label"},
      {"pov", "qxvhost pov: no POV given"},
      {"run " + file.Path() + " extra", "qxvhost run: one rule file only, not also 'extra'"},
      {"run " + file.Path() + " --routine", "qxvhost run: --routine needs a name"},
      // An empty value names nothing: it is not taken as "not given", which would run the default Sub.
      {"run " + file.Path() + " --routine ''", "qxvhost run: --routine needs a name, not an empty text"},
      {"run " + file.Path() + " --routine=", "qxvhost run: --routine needs a name, not an empty text"},
      {"pov --entity '' A#Sales", "qxvhost pov: --entity needs a label, not an empty text"},
      {"--component= info", "qxvhost: --component needs a path, not an empty text"},
      {"run " + file.Path() + " --check=yes", "qxvhost run: --check takes no value, not 'yes'"},
      {"run " + file.Path() + " --entty=West", "qxvhost run: unknown option --entty (did you mean '--entity'?)"},
  };
  for (const Row& r : rows) {
    HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << r.args << "\n" << run.output;
    EXPECT_EQ(run.out, "") << r.args;
    const std::string who = r.message.substr(0, r.message.find(':'));
    EXPECT_EQ(run.err, r.message + "; try '" + who + " --help'\n") << r.args;
  }
}

// "--opt=value" is "--opt value", for every command and for --component.
TEST(HostCommandLine, AnOptionTakesItsValueAfterAnEqualsSign) {
  RuleFile file("equals", "Sub Calculate\n  QX.Entity.Member\nEnd Sub\n");
  HostRun run = RunHost("run " + file.Path() + " --entity=West --period=Feb");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "period Feb, entity West,")) << run.out;
  EXPECT_TRUE(Has(run.out, "line 2: QX.Entity.Member = \"West\"\n")) << run.out;
  // Only the first '=' parts the name from the value.
  run = RunHost("pov --no-defaults 'A#Sales' --value=USD");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, ".V#USD\n")) << run.out;
  run = RunHost("--component=" QX_COMPONENT_LIBRARY " ownership --parent=West");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "parent West\n")) << run.out;
}

// Results on stdout, failures on stderr: a user can redirect either.
TEST(HostCommandLine, ResultsGoToStandardOutputAndFailuresToStandardError) {
  HostRun ok = RunSample("sample-rules.vbs");
  EXPECT_EQ(ok.exitCode, 0) << ok.output;
  EXPECT_EQ(ok.err, "");
  EXPECT_TRUE(Has(ok.out, "SubCalculatePostProcessing: S_OK\n")) << ok.out;
  EXPECT_TRUE(Has(ok.out, "Cells of the data unit (currency cube): 14\n")) << ok.out;

  HostRun bad =
      RunRules("streams", "Sub Calculate\n  QX.Entity.Member\n  QX.SetDataWithPOV \"A#Rent\", 1, False\nEnd Sub\n");
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  EXPECT_TRUE(Has(bad.out, "line 2: QX.Entity.Member = \"East\"\n")) << bad.out;
  EXPECT_TRUE(Has(bad.out, "Cells of the data unit")) << bad.out;
  // The statement line, not a report that names a source line 3xx.
  EXPECT_FALSE(Has(bad.out, "\nline 3:")) << bad.out;
  EXPECT_TRUE(Has(bad.err, "line 3: QX.SetDataWithPOV(\"A#Rent\", 1, False) failed: ")) << bad.err;
  EXPECT_TRUE(Has(bad.err, "    error handler: error E_INVALIDARG")) << bad.err;
  EXPECT_TRUE(Has(bad.err, "The routine stops at line 3")) << bad.err;

  HostRun pov = RunHost("pov --trace A#Germany");
  EXPECT_EQ(pov.exitCode, 2) << pov.output;
  EXPECT_TRUE(Has(pov.out, "Data unit: S#Actual.Y#2025.P#Jan.E#East.V#USD\n")) << pov.out;
  EXPECT_TRUE(Has(pov.err, "GetIDsFromPOVString2(\"A#Germany\", defaults): QXV_E_BAD_ACCOUNT (0x80042806): "))
      << pov.err;
  EXPECT_TRUE(Has(pov.err, "Error handler: 3 message(s)")) << pov.err;
  EXPECT_TRUE(Has(pov.err, "qxvhost pov: the sample application has no account 'Germany'\n")) << pov.err;
}

// A refusal names the code and says in one line what it means, from the one
// table of codes; the bare E_INVALIDARG of a cell write with open customs
// says that a dimension may be open.
TEST(HostCommandLine, ARefusalPrintsTheCodesNameAndMeaning) {
  RuleFile file("meaning", "Sub Calculate\n  QX.SetDataWithPOV \"A#Rent\", 1, False\nEnd Sub\n");
  HostRun run = RunRules(file);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.err, std::string("failed: E_INVALIDARG (0x80070057): ") + QxHResultMeaning(E_INVALIDARG) + "\n"))
      << run.err;
  EXPECT_TRUE(Has(QxHResultMeaning(E_INVALIDARG), "a dimension the POV leaves open"));

  // A component code: its meaning once, not again as the exception's description.
  run = RunRules("meaning-own",
                 "Sub Calculate\n  QX.SetDataWithPOV \"Y#2026.A#Rent.C1#None.C2#None.C3#None."
                 "C4#None\", 1, False\nEnd Sub\n");
  const std::string expected = std::string("QXV_E_OUTSIDE_DATAUNIT (0x8004282A): ") +
                               QxHResultMeaning(QXV_E_OUTSIDE_DATAUNIT) + "\n";
  EXPECT_TRUE(Has(run.err, expected)) << run.err;
}

TEST(HostCommandLine, ExitCode3WhenTheComponentCannotBeLoaded) {
  RuleFile file("no-component", "Sub NoInput\n  QX.Entity.Member\nEnd Sub\n");
  const std::string commands[] = {"info", "init", "pov A#Sales", "run " + file.Path(), "ownership --parent West",
                                  "validate " + file.Path()};
  for (const std::string& command : commands) {
    HostRun run = RunHost("--component /nonexistent/libNothing.so " + command);
    EXPECT_EQ(run.exitCode, 3) << command << "\n" << run.output;
    EXPECT_TRUE(Has(run.err, "qxvhost: cannot load /nonexistent/libNothing.so")) << command << "\n" << run.err;
  }
  // --component after the command is the same option.
  HostRun after = RunHost("info --component /nonexistent/libNothing.so");
  EXPECT_EQ(after.exitCode, 3) << after.output;
}

TEST(HostCommandLine, AWriteErrorOnStandardOutputIsReported) {
  HostRun full = RunHost("info >/dev/full");
  EXPECT_EQ(full.exitCode, 4) << full.output;
  EXPECT_EQ(full.err, "qxvhost: cannot write to standard output: No space left on device\n");

  // A reader that stopped reading is no write error (HostHelp.AClosedPipeEndsQuietly).
  HostRun closed = RunHostShell("run " QX_SAMPLES_DIR "/sample-rules.vbs", HostStdout::kClosedPipe);
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(closed.err, "");
}

TEST(HostCommandLine, TheRuleFileReadersEncodingsAndLimits) {
  // A byte-order mark at the start is skipped.
  RuleFile bom("bom", "\xEF\xBB\xBFSub Calculate\n  QX.NoRound\nEnd Sub\n");
  HostRun run = RunRules(bom, "--check");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Sub Calculate (line 1): rules function 0\nline 2: QX.NoRound\n")) << run.out;

  // A NUL is refused with its line, inside a string as outside.
  for (const std::string& line : {std::string("  QX.Exp \"A#Rent\0 = 1\"", 22), std::string("  QX.NoRound\0", 13)}) {
    RuleFile nul("nul", "Sub Calculate\n  QX.NoRound\n" + line + "\nEnd Sub\n");
    run = RunRules(nul);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run.err, nul.Path() + ":3: error: the line holds a NUL byte")) << run.err;
    EXPECT_FALSE(Has(run.err, "has no End Sub")) << run.err;  // the End after the NUL is there
    EXPECT_EQ(run.out, "");
  }

  // A folder cannot be read, and says so.
  run = RunHost("run " + testing::TempDir());
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.err, "cannot read")) << run.err;

  // The limits are in the help of run and of validate.
  run = RunHost("run --help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, "at most 16777216 bytes, in lines of at most 4096 bytes")) << run.out;
  EXPECT_GT(Lines(run.out), 20u);
  EXPECT_TRUE(Has(RunHost("validate --help").out, "at most 16777216 bytes, in lines of at most 4096 bytes"));
  run = RunHost("--help");
  EXPECT_TRUE(Has(run.out, "exit codes:\n  0  success\n  1  ")) << run.out;
}

// run and validate hold a rule file to the same limits: a file beyond them
// is refused by both, in the same words, before the component sees it; a
// file at them, and a statement continued past a line's limit, pass both.
TEST(HostCommandLine, RunAndValidateShareTheirLimits) {
  HostTempFile big("big.vbs", "");
  ASSERT_EQ(truncate(big.Path().c_str(), (16 << 20) + 1), 0);
  HostTempFile wide("wide.vbs", "Sub Calculate\n'" + std::string(4096, '-') + "\nEnd Sub\n");
  // Calls nested 17 deep, continued over two lines, in a routine run does not run: the parentheses
  // in its strings and its comment do not count, nor do those of the statement after it.
  const auto nested = [](int depth) {
    std::string s = "QX.LogInfo ";
    for (int i = 0; i < depth; ++i) s += i == 8 ? "QX.A( _\n  \"((\" & " : "QX.A(";
    return s + "1" + std::string(static_cast<size_t>(depth), ')') + " ' ((((\n";
  };
  HostTempFile deep("deep.vbs", "Sub Calculate\n  QX.NoRound\nEnd Sub\nSub Foo\n  " + nested(17) + "  QX.A((1))\nEnd Sub\n");
  // So too after a mistake of its line, which is the line's one mistake in all else.
  HostTempFile after("after.vbs", "Sub Calculate\n  QX.NoRound\nEnd Sub\nSub Foo\n  QX.LogInfo 1, : " + nested(17) + "End Sub\n");
  const struct {
    const HostTempFile& file;
    std::string refusal;  // on stderr, after "qxvhost COMMAND: " when it starts with ':'
    bool statement;       // a statement's: validate finds it on its line and checks the rest of the file
  } refused[] = {
      {big, ": " + big.Path() + ": the file has 16777217 bytes, more than the 16777216 the host reads\n", false},
      {wide, wide.Path() + ":2: error: the line is longer than 4096 bytes\n", false},
      {deep, deep.Path() + ":5: error: the statement nests parentheses 17 deep, more than the 16 the host reads\n", true},
      {after, after.Path() + ":5: error: the statement nests parentheses 17 deep, more than the 16 the host reads\n",
       true},
  };
  for (const std::string command : {"run", "validate"}) {
    for (const auto& r : refused) {
      SCOPED_TRACE(command + " " + r.file.Path());
      const HostRun run = RunHost(command + " " + r.file.Path());
      if (r.statement && command == "validate") {
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.out.rfind(r.refusal, 0), 0u) << run.out;
        // The line after it is checked, and the check is not handed the statement.
        if (&r.file == &deep) {
          EXPECT_TRUE(Has(run.out, deep.Path() + ":7: error: QX has no property or method A\n")) << run.out;
        }
        EXPECT_TRUE(Has(run.out, ": 2 findings: 2 errors, ")) << run.out;
        continue;
      }
      EXPECT_EQ(run.exitCode, 2) << run.output;
      EXPECT_EQ(run.out, "");
      const std::string refusal = r.refusal[0] == ':' ? "qxvhost " + command + r.refusal : r.refusal;
      EXPECT_EQ(run.err.rfind(refusal, 0), 0u) << run.err;
      EXPECT_FALSE(Has(run.err, "CoCreateInstance")) << run.err;
    }
    // A pipe, whose size is known only once it has been read past the limit.
    const HostRun piped = QxRunShell("head -c 16777217 /dev/zero | " QX_HOST_EXE " " + command + " /dev/stdin");
    EXPECT_EQ(piped.exitCode, 2) << piped.output;
    EXPECT_EQ(piped.err, "qxvhost " + command + ": /dev/stdin: the file has more than 16777216 bytes, the most the host reads\n");
  }

  // A file of 16777216 bytes, and a line of 4096 within it.
  std::string text = "Sub Calculate\n  QX.NoRound\nEnd Sub\n'" + std::string(4095, '-') + "\n";
  while (text.size() < (size_t{16} << 20) - 100) text += "' a comment line of the kind a long rule file holds\n";
  text += "'" + std::string((size_t{16} << 20) - text.size() - 2, '-') + "\n";
  ASSERT_EQ(text.size(), size_t{16} << 20);
  const HostTempFile full("full.vbs", text);
  const HostRun checked = RunHost("validate " + full.Path());
  EXPECT_TRUE(Has(checked.out, full.Path() + ": no findings\n")) << checked.output.substr(0, 2000);
  const HostRun ran = RunHost("run --check " + full.Path());
  EXPECT_EQ(ran.exitCode, 0) << ran.output.substr(0, 2000);

  // One statement continued over 300 lines, some 9000 bytes joined.
  std::string lists = "Sub Calculate\n  QX.SetMemberLists Array(\"\"";
  for (int i = 0; i < 300; ++i) lists += ", _\n    \"AListOfTheRulesNumber" + std::to_string(i) + "\"";
  const HostTempFile continued("continued.vbs", lists + ")\nEnd Sub\n");
  const HostRun written = RunHost("run " + continued.Path());
  EXPECT_EQ(written.exitCode, 0) << written.output.substr(0, 2000);
  EXPECT_TRUE(Has(written.out, "\"AListOfTheRulesNumber299\")): ok\n")) << written.out.substr(0, 2000);
  const HostRun clean = RunHost("validate " + continued.Path());
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_EQ(clean.out, continued.Path() + ": no findings\n");

  // A line refused for what it holds is refused for that alone, by both: its statements are not read.
  const HostTempFile unread("unread.vbs", "\xEF\xBB\xBFSub Calculate\n  QX.LogInfo \"\xFF\" : " + nested(17) + "End Sub\n");
  for (const std::string command : {"run", "validate"}) {
    const HostRun refusedLine = RunHost(command + " " + unread.Path());
    EXPECT_TRUE(Has(refusedLine.output, unread.Path() + ":2: error: the line is not valid UTF-8 text")) << refusedLine.output;
    EXPECT_FALSE(Has(refusedLine.output, "nests parentheses")) << refusedLine.output;
  }

  // Nested 16 deep, the most: validate checks it (QX has no A), run reads it and refuses its inner calls.
  const HostTempFile most("most.vbs", "Sub Calculate\n  " + nested(16) + "End Sub\n");
  const HostRun mostChecked = RunHost("validate " + most.Path());
  EXPECT_EQ(mostChecked.exitCode, 1) << mostChecked.output;
  EXPECT_TRUE(Has(mostChecked.out, most.Path() + ":2: error: QX has no property or method A\n")) << mostChecked.out;
  const HostRun mostRan = RunHost("run " + most.Path());
  EXPECT_EQ(mostRan.exitCode, 2) << mostRan.output;
  EXPECT_TRUE(Has(mostRan.err, "inside an Array or the arguments of an inner call is not supported")) << mostRan.err;
}

// No raw control character of the input reaches the terminal: C0 and C1
// controls show as \xNN, the bidirectional controls as \uNNNN, in what run
// and pov echo and in the file name validate prints.
TEST(HostCommandLine, EchoedTextsShowTheirControlCharacters) {
  // U+009B (CSI), U+0085, U+202E (right-to-left override), U+2066 (left-to-right isolate), ESC.
  const std::string raw = "a\xC2\x9B" "b\xC2\x85" "c\xE2\x80\xAE" "d\xE2\x81\xA6" "e\x1B" "f";
  const std::string shown = "a\\x9Bb\\x85c\\u202Ed\\u2066e\\x1Bf";
  const auto expectShown = [&](const HostRun& run, const std::string& what) {
    EXPECT_TRUE(Has(run.output, shown)) << what << "\n" << run.output;
    for (const char* bytes : {"\xC2\x9B", "\xC2\x85", "\xE2\x80\xAE", "\xE2\x81\xA6", "\x1B"})
      EXPECT_FALSE(Has(run.output, bytes)) << what << "\n" << run.output;
  };
  expectShown(RunRules("controls", "Sub Calculate\n  QX.LogInfo \"" + raw + "\"\nEnd Sub\n", "", HostOutput::kDefault),
              "run");
  expectShown(RunHost("pov 'A#" + raw + "'"), "pov");
  const HostTempFile named("controls-" + raw + ".vbs", "Sub Calculate\n  QX.Exp \"A#Salez = 1\"\nEnd Sub\n");
  const HostRun validate = RunHost("validate '" + named.Path() + "'");
  EXPECT_EQ(validate.exitCode, 1) << validate.output;
  expectShown(validate, "validate");
  const HostTempFile lists("controls-" + raw + "-lists.vbs",
                           "Sub EnumMemberLists_Account\n  QX.SetMemberLists Array(\"\", \"L\")\nEnd Sub\n"
                           "Sub EnumMembersInList_Account_L\n  QX.AddMemberToList \"Sales\"\nEnd Sub\n");
  const HostRun listed = RunHost("lists '" + lists.Path() + "'");
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  expectShown(listed, "lists");
  // The process's own name, so that runs side by side or a run that died before its unlink do not collide.
  const std::string link = testing::TempDir() + std::to_string(getpid()) + "-controls-" + raw + ".so";
  unlink(link.c_str());
  ASSERT_EQ(symlink(QX_COMPONENT_LIBRARY, link.c_str()), 0);
  const HostRun info = RunHost("info --component '" + link + "'");
  unlink(link.c_str());
  EXPECT_EQ(info.exitCode, 0) << info.output;
  expectShown(info, "info");
  // Other characters beyond ASCII stay as they are.
  const HostRun plain = RunHost("pov 'A#Gr\xC3\xBC\xC3\x9F" "e\xE2\x80\x94'");
  EXPECT_TRUE(Has(plain.err, "'Gr\xC3\xBC\xC3\x9F" "e\xE2\x80\x94'")) << plain.err;
  // The ends of each range are shown; their neighbours outside it are not.
  const struct {
    const char* bytes;
    const char* shown;
  } edges[] = {{"\xC2\x80", "\\x80"},         {"\xC2\x9F", "\\x9F"},         {"\xC2\xA0", "\xC2\xA0"},
               {"\xE2\x80\xA9", "\xE2\x80\xA9"}, {"\xE2\x80\xAA", "\\u202A"}, {"\xE2\x80\xAE", "\\u202E"},
               {"\xE2\x80\xAF", "\xE2\x80\xAF"}, {"\xE2\x81\xA5", "\xE2\x81\xA5"}, {"\xE2\x81\xA6", "\\u2066"},
               {"\xE2\x81\xA9", "\\u2069"},     {"\xE2\x81\xAA", "\xE2\x81\xAA"}};
  std::string text, expected;
  for (const auto& e : edges) {
    text += std::string("|") + e.bytes;
    expected += std::string("|") + e.shown;
  }
  const HostRun edge = RunRules("edges", "Sub Calculate\n  QX.LogInfo \"" + text + "\"\nEnd Sub\n", "", HostOutput::kDefault);
  EXPECT_TRUE(Has(edge.out, "line 2: QX.LogInfo(\"" + expected + "\"): ok\n")) << edge.out;
}

// The line of `text` that begins with `start`, or nothing.
std::string LineOf(const std::string& text, const std::string& start) {
  const size_t at = text.find(start);
  return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

// The script text and the details of a finding are cut after a few hundred
// characters, not in the middle of an escape, and say how much they left out.
TEST(HostCommandLine, ALongScriptTextOfAFindingIsShortened) {
  const HostTempFile binary("binary.vbs",
                            "Sub Calculate\n  QX.Exp \"A#Sales = " + std::string(3000, '\x01') + "\"\nEnd Sub\n");
  const HostRun run = RunHost("validate " + binary.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output.substr(0, 2000);
  const std::string line = LineOf(run.out, "    script: QX.Exp \"A#Sales = \\x01\\x01");
  ASSERT_NE(line, "") << run.out.substr(0, 2000);
  EXPECT_LE(line.size(), 340u) << line;
  // 18 characters of the statement and 70 escapes of its 3000 control characters, then 2930 of them and the quote.
  EXPECT_TRUE(Has(line, "\\x01\\x01 ... (2931 more characters)")) << line;
  EXPECT_EQ(line.size(), std::string("    script: ").size() + 18 + 70 * 4 + std::string(" ... (2931 more characters)").size())
      << line;
  // An error printed cause first (a refused call) is shortened alike.
  std::string sum = "A#Sales";
  while (sum.size() < 400) sum += " + A#Sales";
  const HostTempFile refused("long-refused.vbs", "Sub Calculate\n  QX.Exp \"A#GrossMargin = " + sum + "\"\nEnd Sub\n");
  const HostRun cause = RunHost("validate " + refused.Path());
  EXPECT_EQ(cause.exitCode, 1) << cause.output;
  EXPECT_TRUE(Has(cause.out, ":2: error: Destination missing")) << cause.out;
  EXPECT_TRUE(Has(cause.out, "    script: QX.Exp \"A#GrossMargin = A#Sales + A#Sales")) << cause.out;
  EXPECT_TRUE(Has(cause.out, " more characters)\n")) << cause.out;

  // The details too: those of an argument that is no literal, continued over 2000 lines.
  std::string statement = "x = QX.GetCell(v0";
  for (int i = 1; i < 2000; ++i) statement += " _\n    & v" + std::to_string(i);
  const HostTempFile continued("long-details.vbs", "Sub Calculate\n" + statement + ")\nEnd Sub\n");
  const HostRun details = RunHost("validate " + continued.Path());
  EXPECT_EQ(details.exitCode, 0) << details.output.substr(0, 2000);
  const std::string detailsLine = LineOf(details.out, "    details: v0 & v1 & v2");
  ASSERT_NE(detailsLine, "") << details.out.substr(0, 2000);
  EXPECT_LE(detailsLine.size(), 360u) << detailsLine;
  EXPECT_TRUE(Has(detailsLine, " more characters)")) << detailsLine;
}

// An unknown label reads the same from every command that takes one, with
// the closest label when one is close.
TEST(HostCommandLine, AnUnknownLabelHasOneWording) {
  RuleFile file("labels", "Sub NoInput\n  QX.Entity.Member\nEnd Sub\n");
  for (const std::string& command : {std::string("pov A#Sales"), "run " + file.Path()}) {
    const std::string name = command.substr(0, command.find(' '));
    HostRun run = RunHost(command + " --entity Nowhere");
    EXPECT_EQ(run.exitCode, 2) << command;
    EXPECT_TRUE(Has(run.err, "the sample application has no entity 'Nowhere'; try 'qxvhost " + name + " --help'\n"))
        << command << "\n" << run.err;
    run = RunHost(command + " --year 1999");
    EXPECT_TRUE(Has(run.err, "the sample application has no year '1999'")) << command << "\n" << run.err;
  }
  struct Row {
    std::string args;
    const char* message;
  } rows[] = {
      {"run " + file.Path() + " --entity Germny",
       "qxvhost run: the sample application has no entity 'Germny' (did you mean 'Germany'?);"},
      {"run " + file.Path() + " --period Jam", "qxvhost run: the sample application has no period 'Jam' (did you mean 'Jan'?);"},
      {"run " + file.Path() + " --scenario actual2", "no scenario 'actual2' (did you mean 'Actual'?);"},
      {"run " + file.Path() + " --entity France --parent Wset", "no parent entity 'Wset' (did you mean 'West'?);"},
      {"run " + file.Path() + " --value '[Propotion]'", "no value member '[Propotion]' (did you mean '[Proportion]'?);"},
      {"pov --year 20255 A#Sales", "no year '20255' (did you mean '2025'?);"},
      {"ownership --parent Wst", "qxvhost ownership: the sample application has no entity 'Wst' (did you mean 'West'?);"},
      {"lists " QX_SAMPLES_DIR "/sample-memberlists.vbs --period Fbe", "qxvhost lists: the sample application has no period 'Fbe' (did you mean 'Feb'?);"},
      // Nothing close: no guess.
      {"run " + file.Path() + " --entity Atlantis", "no entity 'Atlantis'; try"},
  };
  for (const Row& r : rows) {
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << r.args << "\n" << run.output;
    EXPECT_TRUE(Has(run.err, r.message)) << r.args << "\n" << run.err;
  }
}

// A label misspelt inside a POV given on the command line is answered as an
// option's label is: one line with the closest label, the call and its
// reports only under --trace.
TEST(HostCommandLine, AMisspeltLabelInAPovGetsTheClosestLabel) {
  const struct {
    std::string args, err;
  } rows[] = {
      {"pov A#Sails", "qxvhost pov: the sample application has no account 'Sails' (did you mean 'Sales'?)\n"},
      {"pov 'A#Sales.C1#Widgit'", "qxvhost pov: the sample application has no custom member 'Widgit' (did you mean 'Widgets'?)\n"},
      {"pov 'A#Sales.I#Germny'", "qxvhost pov: the sample application has no ICP member 'Germny' (did you mean 'Germany'?)\n"},
      {"pov 'S#Actul.A#Sales'", "qxvhost pov: the sample application has no scenario 'Actul' (did you mean 'Actual'?)\n"},
      {"pov A#Atlantis", "qxvhost pov: the sample application has no account 'Atlantis'\n"},
      {"run " QX_SAMPLES_DIR "/sample-consolidation.vbs --entity France --parent West --source A#ICPayable",
       "qxvhost run: --source: the sample application has no account 'ICPayable' (did you mean 'ICPayables'?)\n"},
  };
  for (const auto& r : rows) {
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << r.args << "\n" << run.output;
    EXPECT_EQ(run.err, r.err) << r.args;
  }
  const HostRun traced = RunHost("pov --trace A#Sails");
  EXPECT_EQ(traced.exitCode, 2) << traced.output;
  EXPECT_TRUE(Has(traced.err, "GetIDsFromPOVString2(\"A#Sails\", defaults): QXV_E_BAD_ACCOUNT")) << traced.err;
  EXPECT_TRUE(Has(traced.err, "Error handler: 3 message(s)\n")) << traced.err;
  EXPECT_TRUE(Has(traced.err, "(did you mean 'Sales'?)\n")) << traced.err;
}

// A suggestion names only what is plainly the same word mistyped: a character
// left out, added or changed, or two swapped, each one edit; one where the
// shorter word has three or four characters, two up to eight, three beyond;
// for an option its dashes do not count and its beginning is one edit. A name
// with another number, or two names as near, get none.
TEST(HostCommandLine, SuggestsOnlyWhatIsPlainlyTheSameWordMistyped) {
  const std::string file = QX_SAMPLES_DIR "/sample-exp.vbs";
  const struct {
    std::string args;
    const char* suggestion;  // null: none
  } rows[] = {
      {"pov A#Sles", "Sales"},
      {"pov A#Rnt", "Rent"},
      {"pov E#Eest", "East"},  // a key struck twice: nearer to East than to West
      {"pov C2#Noen", "None"},  // the same label in each custom dimension is one name
      {"pov P#Fbe", "Feb"},  // two characters swapped
      {"pov A#Sails", "Sales"},
      {"run " + file + " --value '[Prprtin]'", "[Proportion]"},
      {"vaildate", "validate"},
      {"validate --lang 1033 " + file, "--language"},
      {"run " + file + " --entitty East", "--entity"},
      {"pov Y#2031", nullptr},
      // A changed digit names another number.
      {"pov Y#2027", nullptr},
      {"pov Y#2023", nullptr},
      {"pov Y#2124", nullptr},
      {"pov C4#Region2", nullptr},
      // Two names as near: Mar and May, East and West, Widgets and Gadgets, Jun and Jul.
      {"pov P#Mai", nullptr},
      {"pov E#Wast", nullptr},
      {"pov C1#Gidgets", nullptr},
      {"pov P#Jux", nullptr},
      {"pov A#Cost", nullptr},
      {"pov A#Costs", nullptr},  // two edits, and COGS has four characters
      {"pov A#Fricasts", nullptr},  // three edits from Forecast in eight characters
      {"ru", nullptr},
      {"pov A#Fore", nullptr},  // a label's beginning is no mistake
      {"pov A#Sa", nullptr},
      {"run " + file + " --value '[Prprtn]'", nullptr},
      {"run --version " + file, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    if (r.suggestion)
      EXPECT_TRUE(Has(run.err, std::string(" (did you mean '") + r.suggestion + "'?)")) << run.err;
    else
      EXPECT_FALSE(Has(run.err, "did you mean")) << run.err;
  }
}

// A misspelt routine gets the closest Sub, and the file's Subs are listed.
TEST(HostCommandLine, AMisspeltRoutineListsTheFilesSubs) {
  const std::string exp = QX_SAMPLES_DIR "/sample-exp.vbs";
  HostRun run = RunHost("run " + exp + " --routine Calculat");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(run.err, "qxvhost run: " + exp + " has no routine Calculat (did you mean 'Calculate'?); its Subs: "
                                              "Calculate, StatementDataUnit; try 'qxvhost run --help'\n");
  RuleFile none("no-subs", "Function Rate()\nEnd Function\n");
  run = RunHost("run " + none.Path() + " --routine Rate2");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.err, "has no routine Rate2; it has no Sub;")) << run.err;
}

}  // namespace
