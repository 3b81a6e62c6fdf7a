// The host's help, its suggestions for a mistyped name, a reader that stops
// reading, and the refusals of what a user names on the command line.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// `qxvhost --help` lists the commands; each command's help gives its usage,
// every option it takes and one example, alike as `CMD --help` and `help CMD`.
TEST(HostHelp, EachCommandHasItsOwnHelp) {
  const HostRun all = RunHost("--help");
  EXPECT_EQ(all.exitCode, 0) << all.output;
  for (const char* line : {"  run        run the QX. statements", "  validate   check a rule file",
                           "  qxvhost run samples/sample-exp.vbs", "  help       help CMD"})
    EXPECT_TRUE(Has(all.out, line)) << line << "\n" << all.out;
  EXPECT_EQ(RunHost("help").out, all.out);

  struct Row {
    const char* command;
    std::vector<const char*> options;
    const char* example;
  } rows[] = {
      {"info", {}, "qxvhost info"},
      {"init", {"--trace"}, "qxvhost init"},
      {"pov",
       {"--scenario L", "--year L", "--period L", "--entity L", "--parent L|none", "--value L", "--no-defaults",
        "--trace"},
       "qxvhost pov 'A#Sales.C1#Widgets'"},
      {"run",
       {"--routine NAME", "--entity L", "--parent L|none", "--value L", "--source POV", "--lists FILE", "--check",
        "--validate", "--trace"},
       "qxvhost run samples/sample-exp.vbs"},
      {"lists", {"--scenario L", "--year L", "--period L", "--entity L", "--trace"},
       "qxvhost lists samples/sample-memberlists.vbs --entity West"},
      {"ownership", {"--parent L", "--scenario L", "--year L", "--period L", "--trace"},
       "qxvhost ownership --parent West --year 2025 --period Jan"},
      {"validate", {"--language ID"}, "qxvhost validate samples/validate-mistakes.vbs"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    const HostRun help = RunHost(std::string(r.command) + " --help");
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("usage: qxvhost ") + r.command, 0), 0u) << help.out;
    for (const char* option : r.options) EXPECT_TRUE(Has(help.out, std::string("\n  ") + option + " ")) << option;
    EXPECT_TRUE(Has(help.out, "--component PATH")) << help.out;
    EXPECT_TRUE(Has(help.out, std::string("example, from the repository's root:\n  ") + r.example + "\n"))
        << help.out;
    EXPECT_EQ(RunHost(std::string("help ") + r.command).out, help.out);
    EXPECT_EQ(RunHost(std::string("-h ") + r.command).out, help.out);
  }
  // help is a command with a help of its own.
  const HostRun helpHelp = RunHost("help help");
  EXPECT_EQ(helpHelp.exitCode, 0) << helpHelp.output;
  EXPECT_EQ(helpHelp.out.rfind("usage: qxvhost help [COMMAND]\n", 0), 0u) << helpHelp.output;
  EXPECT_EQ(RunHost("help --help").out, helpHelp.out);
  // A closed pipe is no write failure; --help says so, as the README does.
  EXPECT_TRUE(Has(all.out, "  4  the output could not be written (a full disk); a closed pipe keeps the command's own "
                           "code\n"))
      << all.out;
}

// Under 1031 the sample application's own texts are German and the rest
// English, as validate's help and the README say.
TEST(HostHelp, ValidateSaysWhichTextsALanguageGets) {
  const std::string file = QX_SAMPLES_DIR "/validate-mistakes.vbs";
  const HostRun german = RunHost("validate --language 0x0407 " + file);
  EXPECT_TRUE(Has(german.out, "    finding: Zeile 11, Fehler: The function failed.")) << german.out;
  EXPECT_TRUE(Has(RunHost("validate " + file).out, "    finding: Line 11, Error: The function failed.")) << german.out;
  const std::string help = RunHost("validate --help").out;
  EXPECT_TRUE(Has(help, "German texts for 1031 (0x0407): the line\n")) << help;
  EXPECT_TRUE(Has(help, "prefix (Zeile 11, Fehler:) and two findings; the other texts, the details\n")) << help;
  EXPECT_FALSE(Has(help, "no texts of its own")) << help;
}

// A mistyped command or option is answered with the closest one.
TEST(HostHelp, AMistypedNameSuggestsTheClosest) {
  const RuleFile file("typo", "Sub NoInput\n  QX.Entity.Member\nEnd Sub\n");
  struct Row {
    std::string args;
    const char* message;
  } rows[] = {
      {"vaildate x.vbs", "qxvhost: unknown command vaildate (did you mean 'validate'?)"},
      {"Run x.vbs", "qxvhost: unknown command Run (did you mean 'run'?)"},
      {"help ownershp", "qxvhost: unknown command ownershp (did you mean 'ownership'?)"},
      {"--comonent x info", "qxvhost: unknown option --comonent (did you mean '--component'?)"},
      {"run " + file.Path() + " --tarce", "qxvhost run: unknown option --tarce (did you mean '--trace'?)"},
      {"run " + file.Path() + " --entty East", "qxvhost run: unknown option --entty (did you mean '--entity'?)"},
      {"validate --lang 9 x.vbs", "qxvhost validate: unknown option --lang (did you mean '--language'?)"},
      {"pov --no-default A#Sales", "qxvhost pov: unknown option --no-default (did you mean '--no-defaults'?)"},
      // Nothing close: no guess.
      {"frobnicate", "qxvhost: unknown command frobnicate;"},
      {"run " + file.Path() + " --xyz", "qxvhost run: unknown option --xyz;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(r.message, 0), 0u) << run.err;
  }
}

// A reader that stops early is no failure, as for git and grep; a full disk is.
TEST(HostHelp, AClosedPipeEndsQuietly) {
  struct Row {
    std::string args;
    int exitCode;
  } rows[] = {
      {"--help", 0},
      {"run --help", 0},
      {"run " QX_SAMPLES_DIR "/sample-rules.vbs", 0},
      {"run " QX_SAMPLES_DIR "/sample-rules.vbs --trace", 0},
      {"validate " QX_SAMPLES_DIR "/validate-clean.vbs", 0},
      {"lists " QX_SAMPLES_DIR "/sample-memberlists.vbs", 0},
      // The command's own outcome stands: the file has errors.
      {"validate " QX_SAMPLES_DIR "/validate-mistakes.vbs", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    for (int i = 0; i < 3; ++i) {
      const HostRun run = RunHostShell(r.args, HostStdout::kClosedPipe);
      EXPECT_EQ(run.exitCode, r.exitCode) << run.err;
      EXPECT_EQ(run.err, "");
    }
  }
  const HostRun full = RunHost("validate " QX_SAMPLES_DIR "/validate-clean.vbs >/dev/full");
  EXPECT_EQ(full.exitCode, 4) << full.output;
  EXPECT_EQ(full.err, "qxvhost: cannot write to standard output: No space left on device\n");
}

// What a user names on the command line and the sample application does not
// have is refused with exit code 2 by every command, with the thing named.
TEST(HostHelp, RefusesWhatTheCommandLineNamesWrongly) {
  const RuleFile file("named", "Sub Calculate\n  QX.Entity.Member\nEnd Sub\n");
  const RuleFile node("named-node", "Sub Consolidate\n  QX.Con \"\", 1, \"\"\nEnd Sub\n");
  struct Row {
    std::string args;
    const char* message;
  } rows[] = {
      {"run " + node.Path() + " --entity France --parent East",
       "qxvhost run: France is not a child of East (its parents: West)"},
      {"run " + file.Path() + " --entity France --parent Germany",
       "qxvhost run: France is not a child of Germany (its parents: West)"},
      {"run " + file.Path() + " --entity Group --parent West", "qxvhost run: Group is not a child of West (Group has no parent)"},
      // A node value without a parent names the parents to give.
      {"run " QX_SAMPLES_DIR "/sample-consolidation.vbs",
       "qxvhost run: the value [Proportion] is a node value: give --parent (East's parents: Group); try 'qxvhost run "
       "--help'\n"},
      {"run " + file.Path() + " --entity Germany --value '<Parent Currency>'",
       "qxvhost run: the value <Parent Currency> needs a parent: give --parent (Germany's parents: West)"},
      {"run " + file.Path() + " --entity Group --value '[Proportion]'", "give --parent (Group has no parent)"},
      {"pov --entity France --parent East A#Sales", "qxvhost pov: France is not a child of East"},
      {"run " + file.Path() + " --lists /no/such/lists.vbs",
       "qxvhost run: --lists: cannot open /no/such/lists.vbs: No such file or directory"},
      {"pov 'A#Sales.X#Foo'",
       "qxvhost pov: 'X#' is no dimension prefix; the prefixes are S# Y# P# W# E# V# A# I# C1# C2# C3# C4#"},
      {"pov 'A#Sales.C5#Foo'", "qxvhost pov: 'C5#' is no dimension prefix"},
      {"run " + node.Path() + " --entity France --parent West --source 'A#Sales.X#Foo'",
       "qxvhost run: --source: 'X#' is no dimension prefix; the prefixes are S# Y# P#"},
      {"run " + node.Path() + " --entity France --parent West --source 'A#Sails'",
       "qxvhost run: --source: the sample application has no account 'Sails'"},
      {"pov 'A#Sails'", "qxvhost pov: the sample application has no account 'Sails'"},
      {"pov 'E#Nowhere.A#Sales'", "qxvhost pov: the sample application has no entity or parent 'Nowhere'"},
      {"pov 'A#Sales.C1#Gizmos'", "qxvhost pov: the sample application has no custom member 'Gizmos'"},
      {"ownership --parent Nowhere", "qxvhost ownership: the sample application has no entity 'Nowhere'"},
      {"lists " QX_SAMPLES_DIR "/sample-memberlists.vbs --entity Nowhere",
       "qxvhost lists: the sample application has no entity 'Nowhere'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run.err, std::string(r.message))) << run.err;
    EXPECT_FALSE(Has(run.output, "usually of a sibling component")) << run.output;
    if (r.args.rfind("run ", 0) == 0 && !Has(r.args, "--source")) {
      EXPECT_EQ(run.out, "");
    }
  }
  // A link of the hierarchy that the organisation by period does not yet hold is still a node.
  const HostRun before = RunSample("sample-ownership.vbs", "--entity France --parent West --year 2024",
                                   HostOutput::kDefault);
  EXPECT_EQ(before.exitCode, 0) << before.output;
}

// Each sample file names at its top the command line that runs it, with
// the options it needs, as a newcomer can paste it at the repository's root.
TEST(HostHelp, EverySampleNamesTheCommandThatRunsIt) {
  size_t samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SAMPLES_DIR)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".vbs") continue;
    SCOPED_TRACE(name);
    ++samples;
    std::ifstream in(entry.path());
    std::string line, command;
    while (std::getline(in, line) && line.rfind("'", 0) == 0) {
      const size_t at = line.find("scripts/qxvhost ");
      if (at == std::string::npos || line.find("samples/" + name, at) == std::string::npos) continue;
      command = line.substr(at + 16, line.find('`', at) == std::string::npos ? std::string::npos
                                                                               : line.find('`', at) - at - 16);
      break;
    }
    ASSERT_FALSE(command.empty()) << "no line 'scripts/qxvhost ... samples/" << name << "' in its first comment";
    const HostRun run = QxRunShell("cd " QX_SAMPLES_DIR "/.. && " QX_HOST_EXE " " + command);
    // A file of mistakes to check has errors (exit code 1); every other runs clean.
    EXPECT_EQ(run.exitCode, name == "validate-mistakes.vbs" ? 1 : 0) << command << "\n" << run.output;
  }
  EXPECT_GE(samples, 17u);
}

// The prior period is said, and why there is none where there is none.
TEST(HostHelp, OwnershipNamesThePriorPeriod) {
  struct Row {
    const char* args;
    const char* line;
  } rows[] = {
      {"--year 2025 --period Jan", "Prior period: year 2024, period Dec\n"},
      {"--year 2024 --period Dec",
       "Prior period: none: the scenario Actual is year-to-date, whose prior period is the prior year's last period, "
       "and 2024 is the application's first year; the prior columns show what the information answers without "
       "one\n"},
      {"--scenario Budget --year 2024 --period Mar", "Prior period: year 2024, period Feb\n"},
      {"--scenario Budget --year 2024 --period Jan",
       "Prior period: none: Jan is the first period of 2024, the application's first year; "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun run = RunHost(std::string("ownership --parent West ") + r.args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.out, r.line)) << run.out;
    EXPECT_FALSE(Has(run.out, "the first period of the first year")) << run.out;
  }
}

}  // namespace
