// qxvhost.cpp - the stand-in host: loads the component as the server does and
// drives it for the sample application.
//
// A command is a row of kCommands: its name, its function and its help. The
// global options (--component PATH, --help) may stand before or after the
// command; everything else after the command is the command's to read.
// Results go to standard output and failures to standard error
// (QxvHostOutput.h); the exit codes are kQxvHostExitCodes.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "QxvHostCommands.h"
#include "QxvHostDataUnit.h"
#include "QxvHostOutput.h"
#include "QxvRuleFile.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const QxvHostOptions&);
  const char* synopsis;  // the arguments, after the name
  const char* help;      // what it does, lines indented by the printer
};

// ORDER: the README's host section lists the same commands.
const Command kCommands[] = {
    {"info", QxvHostInfo, "", "register the component and list its classes from the registry"},
    {"init", QxvHostInit, "", "create the rules object and initialise it against the sample application"},
    {"pov", QxvHostPov, "[data-unit options] [--no-defaults] [--] POV",
     "resolve a POV string through GetIDsFromPOVString2 against a data unit of the sample\n"
     "application and print the thirteen member IDs with their labels, or the error code and\n"
     "the error handler's messages"},
    {"run", QxvHostRun, "RULEFILE [--routine NAME] [data-unit options] [--source POV] [--lists FILE] [--check] [--validate]",
     "run a Sub routine of a VBScript rule file for one data unit of the sample application:\n"
     "each line must be a call of QX. with literal arguments (strings, numbers, True, False),\n"
     "such as QX.Exp \"A#Forecast = A#Sales\", QX.SetDataWithPOV \"A#Rent.C1#None.C2#None\", 5,\n"
     "False or QX.Entity.Member, called through IDispatch as a script engine would, or a line\n"
     "Set DU = QX.OpenDataUnit(\"A#Sales\") that keeps the object a call answers, whose members\n"
     "later lines call (DU.GetItem 0, \"\", \"\", \"\", \"\", \"\", \"\", 0 prints the item). An argument\n"
     "may also be Array(...) of literals, passed as a script's array variable, or a call of QX.\n"
     "whose answer is passed; a List answer prints as Array(\"East\", \"West\"). Then the\n"
     "post-processing, and the cells the data unit holds. The routine's name selects the rules\n"
     "function: Calculate 0, Translate 1, Consolidate 2, NoInput 3, Allocate 6,\n"
     "StatementDataUnit 7 (each QX.Exp names its own data unit), Input 17, Dynamic 18,\n"
     "Transactions 19; --routine picks one, else the first such Sub runs.\n"
     "Consolidate runs for a node (--entity and --parent, the value [Proportion] by default) as\n"
     "the server consolidates it: the parent's statutory information is built through the\n"
     "component's class, and the routine runs once for each source record (the entity's\n"
     "consolidatable records in the parent's currency; --source \"A#ICPayables.I#Germany\" keeps\n"
     "those of the details it names), each made the consolidation source cell first; then the\n"
     "post-processing, the parent's calculation post-processing that hands the detail rows\n"
     "over, and the node cube's cells, the eliminations and the detail rows are printed.\n"
     "Under Allocate QX.Alloc and QX.DistributeBase write other entities' cells into the data\n"
     "buffer only; its records are printed after the data unit's cells, those of another data\n"
     "unit with their scenario, year, period, entity and value (samples/sample-allocation.vbs\n"
     "--entity Corporate spreads Corporate's rent over Group's base entities by headcount).\n"
     "A file with a line the host cannot run (control flow, variables, expressions outside\n"
     "strings, line continuations, a NUL byte) is refused with its line numbers, exit code 2,\n"
     "and nothing runs; the routine stops at the first failing call, exit code 1. --check\n"
     "reads the file and lists the statements without running them. The member lists that\n"
     "List and SumFromList name come from the member-list script --lists FILE (by default\n"
     "samples/sample-memberlists.vbs), run through a rules object of their own. --validate runs the\n"
     "routine once as a rules validation (BeginRulesValidation, the statements without a data\n"
     "unit, reading and writing no cell, EndRulesValidation; no source records and no\n"
     "post-processing) and prints the transaction cells QX.SupportsTran named, as the\n"
     "rules-information object the component hands over received them."},
    {"lists", QxvHostLists, "FILE [--scenario L] [--year L] [--period L] [--entity L]",
     "run a member-list script through the rules object as the server does, for every\n"
     "dimension, and print each list with its members (an entity as Parent.Entity): the\n"
     "host sets the dimension and runs Sub EnumMemberLists_<Dimension>, which names the\n"
     "lists with QX.SetMemberLists Array(\"\", \"List1\", ...); then for list k it sets the\n"
     "list number and the dynamic point of view (the options; none by default) and runs\n"
     "Sub EnumMembersInList_<Dimension>_<List>, which adds members with QX.AddMemberToList,\n"
     "QX.AddEntityToList and the like. A dimension without the first routine has no lists."},
    {"ownership", QxvHostOwnership, "--parent L [--scenario L] [--year L] [--period L]",
     "build the statutory descendant information of one consolidation parent (by default for\n"
     "Actual, 2025, Jan) through the component's class, as the server does before it\n"
     "consolidates, and print every descendant's record: the immediate child of the parent it\n"
     "is reached through, and its consolidation percentage, ownership, direct ownership and\n"
     "method for the node's period and for the prior period; run under Consolidate builds the\n"
     "same for the data unit's parent and hands it to InitStatutoryMembers"},
    {"validate", QxvHostValidate, "RULEFILE [--language ID]",
     "check a rule file without running it, through ValidateVBScript over the sample\n"
     "application: the file's bytes go to the component as they are (UTF-8 or UTF-16 by their\n"
     "byte-order marks, UTF-16 without one, else Windows-1252). Prints one finding per line as\n"
     "FILE:LINE: SEVERITY: DESCRIPTION, then its script text and details, then a count.\n"
     "--language picks the language of the texts (default 1033). Exit code 0 when no finding\n"
     "is an error, 1 when one is, 2 when the file cannot be read or the component refuses."},
};

void PrintHelp() {
  std::printf("usage: qxvhost [--component PATH] COMMAND [ARGUMENTS]\n\ncommands:\n");
  for (const Command& c : kCommands) {
    std::printf("  %s%s%s\n", c.name, *c.synopsis ? " " : "", c.synopsis);
    for (const char* line = c.help; *line;) {
      const char* end = std::strchr(line, '\n');
      const size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
      std::printf("      %.*s\n", static_cast<int>(n), line);
      line += n + (end ? 1 : 0);
    }
  }
  std::printf(
      "\ndata-unit options (pov, run):\n"
      "  %s\n"
      "      the data unit's members by label; by default Actual, 2025, Jan, East, no parent,\n"
      "      value <Entity Currency> (the entity's own currency member)\n",
      kQxvHostDataUnitSynopsis);
  std::printf(
      "\nrule files (run): at most %zu bytes, lines of at most %zu bytes, UTF-8 (a byte-order\n"
      "mark at the start is skipped), lines ending with LF or CR LF\n",
      kQxvRuleFileMaxBytes, kQxvRuleFileMaxLineBytes);
  std::printf(
      "\noptions:\n"
      "  --component PATH   the component library (default: the one built with the host)\n"
      "  --help, -h         this text\n"
      "\nexit codes:\n");
  for (const QxvHostExitCode& e : kQxvHostExitCodes) std::printf("  %d  %s\n", e.code, e.meaning);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  QxvHostOptions options;
  options.component = QX_COMPONENT_LIBRARY;
  bool optionsEnded = false;  // after "--" everything is the command's
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!optionsEnded && (a == "--help" || a == "-h")) {
      PrintHelp();
      return QxvHostFinish(kQxvHostOk);
    }
    if (!optionsEnded && a == "--component") {
      if (i + 1 == argc) return QxvHostUsageError("", "--component needs a path");
      options.component = argv[++i];
      continue;
    }
    if (options.command.empty()) {
      if (a.size() > 1 && a[0] == '-') return QxvHostUsageError("", "unknown option " + a);
      options.command = a;
      continue;
    }
    if (a == "--") optionsEnded = true;
    options.arguments.push_back(a);
  }
  if (options.command.empty()) return QxvHostUsageError("", "no command given");
  for (const Command& c : kCommands)
    if (options.command == c.name) return QxvHostFinish(c.run(options));
  return QxvHostUsageError("", "unknown command " + options.command);
}
