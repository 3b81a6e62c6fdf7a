// qxvhost.cpp - the stand-in host: loads the component as the server does and drives it for the sample
// application.
//
// The global options (--component PATH, --help) may stand before or after the command; all else after
// the command is the command's to read. `qxvhost --help` lists the commands, `qxvhost CMD --help` (or
// `qxvhost help CMD`) prints one command's usage, options and an example.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QxvHostCommands.h"
#include "QxvHostDataUnit.h"
#include "QxvHostOutput.h"
#include "QxvRuleFile.h"

namespace {

// Turns the command line into one call of a command function or one help text, and returns the
// result as the exit code. A static table ties each command's name to its function and help
// strings; lookup, name suggestions and help all read it. main walks argv once, keeps the global
// options for itself and gathers the rest in a QxvHostOptions that the chosen function receives
// whole. It decides between help and running only after the last argument, so --help may follow a
// command's own arguments. The word help has no table entry, so it is handled before a lookup.
struct Command {
  const char* name;
  // Gets the parsed command line and returns the exit code. PrintCommandHelp also compares this
  // pointer to decide which commands get the rule-file paragraphs, so a second entry with the same
  // function would get them too.
  int (*run)(const QxvHostOptions&);
  const char* synopsis;  // the arguments, after the name
  const char* summary;   // one line, for the list of commands
  const char* help;      // what it does, lines indented by the printer
  // DATAUNIT and TRACE in capitals are placeholders that PrintOptions fills in. Use "" for none,
  // not a null pointer: the printer reads the first character without a check.
  const char* options;   // "--name VALUE|what it does" lines, '\n' apart; empty for none
  const char* example;   // one command line, run from the repository's root
};

// ORDER: the README's host section lists the same commands.
const Command kCommands[] = {
    {"info", QxvHostInfo, "", "register the component and list its classes",
     "register the component (its DllRegisterServer) and list the classes it registered, read back\n"
     "from the registry, with their ProgIDs, CLSIDs and threading models",
     "", "qxvhost info"},
    {"init", QxvHostInit, "[--trace]", "create the rules object and initialise it against the sample application",
     "create the rules object through the registry, as the server does, and initialise it\n"
     "against the sample application; says that it was, with the error handler's messages",
     "TRACE", "qxvhost init"},
    {"pov", QxvHostPov, "[data-unit options] [--no-defaults] [--trace] [--] POV",
     "resolve a POV string for a data unit, print the thirteen member IDs",
     "resolve a POV string through GetIDsFromPOVString2 against a data unit of the sample\n"
     "application and print the thirteen member IDs with their labels, or the error code and\n"
     "the error handler's messages. The prefixes are S# Y# P# W# E# V# A# I# C1# C2# C3# C4#;\n"
     "a label the application does not have is refused with exit code 2",
     "DATAUNIT\n"
     "--no-defaults|leave the data unit's members the POV does not name as none (-1)\n"
     "TRACE\n"
     "--|the end of the options: a POV that starts with '-' follows",
     "qxvhost pov 'A#Sales.C1#Widgets'"},
    {"run", QxvHostRun, "RULEFILE [options]",
     "run the QX. statements of a Sub routine for one data unit, print what it wrote",
     "run a Sub routine of a VBScript rule file for one data unit of the sample application and\n"
     "print each statement with its answer, the cells the routine wrote or changed, the cells it\n"
     "declared, the messages and a summary (--trace: every host call and the whole data unit).\n"
     "Each statement (a line; ' _' continues it, ':' separates two) must be a call of QX. with\n"
     "literal arguments (strings, numbers, True, False), such as QX.Exp \"A#Forecast = A#Sales\",\n"
     "QX.SetDataWithPOV \"A#Rent.C1#None.C2#None\", 5, False or QX.Entity.Member, called\n"
     "through IDispatch as a script engine would, or a statement\n"
     "Set DU = QX.OpenDataUnit(\"A#Sales\") that keeps the object a call answers, whose members\n"
     "later lines call (DU.GetItem 0, \"\", \"\", \"\", \"\", \"\", \"\", 0 prints the item). An argument\n"
     "may also be Array(...) of literals, passed as a script's array variable, or a call of QX.\n"
     "whose answer is passed; a List answer prints as Array(\"East\", \"West\"). The routine's\n"
     "name selects the rules function: Calculate 0, Translate 1, Consolidate 2, NoInput 3,\n"
     "Allocate 6, StatementDataUnit 7 (each QX.Exp names its own data unit), Input 17, Dynamic 18,\n"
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
     "strings, a NUL byte) is refused with its line numbers, exit code 2, and nothing runs; the\n"
     "routine stops at the first failing call, exit code 1.",
     "--routine NAME|the Sub to run (default: the first named after a rules function)\n"
     "DATAUNIT\n"
     "--source POV|Consolidate: only the source records of the account, ICP and customs it names\n"
     "--lists FILE|the member-list script whose lists List and SumFromList name\n"
     "             (default samples/sample-memberlists.vbs), run through a rules object of its own\n"
     "--check|read the file and list the statements without running them\n"
     "--validate|run the routine once as a rules validation (BeginRulesValidation, the statements\n"
     "           without a data unit, EndRulesValidation) and print the transaction cells\n"
     "           QX.SupportsTran named, as the rules-information object received them\n"
     "--trace|print the protocol: every host call with its code, status words with their\n"
     "        numbers, the source line of each report, and every cell of the data unit",
     "qxvhost run samples/sample-exp.vbs"},
    {"lists", QxvHostLists, "FILE [--scenario L] [--year L] [--period L] [--entity L] [--trace]",
     "run a member-list script, print each list with its members",
     "run a member-list script through the rules object as the server does, for every\n"
     "dimension, and print each list with its members (an entity as Parent.Entity): the\n"
     "host sets the dimension and runs Sub EnumMemberLists_<Dimension>, which names the\n"
     "lists with QX.SetMemberLists Array(\"\", \"List1\", ...); then for list k it sets the\n"
     "list number and the dynamic point of view (the options; none by default) and runs\n"
     "Sub EnumMembersInList_<Dimension>_<List>, which adds members with QX.AddMemberToList,\n"
     "QX.AddEntityToList and the like. A dimension without the first routine has no lists.",
     "--scenario L|the point of view's scenario\n--year L|its year\n--period L|its period\n"
     "--entity L|its entity\n"
     "TRACE",
     "qxvhost lists samples/sample-memberlists.vbs --entity West"},
    {"ownership", QxvHostOwnership, "--parent L [--scenario L] [--year L] [--period L] [--trace]",
     "print a consolidation parent's statutory descendant records",
     "build the statutory descendant information of one consolidation parent (by default for\n"
     "Actual, 2025, Jan) through the component's class, as the server does before it\n"
     "consolidates, and print every descendant's record: the immediate child of the parent it\n"
     "is reached through, and its consolidation percentage, ownership, direct ownership and\n"
     "method for the node's period and for the prior period (the period before in a periodic\n"
     "scenario, the prior year's last period in a year-to-date one, or at the first period);\n"
     "run under Consolidate builds the same for the data unit's parent and hands it to\n"
     "InitStatutoryMembers",
     "--parent L|the consolidation parent (required)\n--scenario L|the node's scenario (default Actual)\n"
     "--year L|its year (default 2025)\n--period L|its period (default Jan)\n"
     "TRACE",
     "qxvhost ownership --parent West --year 2025 --period Jan"},
    {"validate", QxvHostValidate, "RULEFILE [--language ID]", "check a rule file without running it",
     "check a rule file without running it, through ValidateVBScript over the sample\n"
     "application: the file's bytes go to the component as they are (UTF-8 or UTF-16 by their\n"
     "byte-order marks, UTF-16 without one, else Windows-1252) once the host has found them\n"
     "within the limits below. Prints one finding per line as FILE:LINE: SEVERITY: TEXT, the\n"
     "finding's text without the line and severity before it, then its script text and details,\n"
     "then a count; an error whose cause the host can tell reads FILE:LINE: error: CAUSE in the\n"
     "words of run (a refused label: parameter \"LABEL\" and the closest label), with the\n"
     "component's own finding text and the script below. What run refuses from the text alone\n"
     "(the file's structure, a line or literal it cannot read, a count beyond its limit, a name\n"
     "or a number of arguments QX does not have, a member of what answers no object) is an\n"
     "error on its line, as is what a script engine refuses (a call of two or more arguments in\n"
     "parentheses whose answer is not used, a POV without its quotes). Exit code 0 when no\n"
     "finding is an error, 1 when one is, 2 when the file cannot be read, is beyond the limits\n"
     "or is no text, or the component refuses.",
     "--language ID|the language of the texts, decimal or 0x hexadecimal, 0 to 0xFFFF (default\n"
     "              1033); the sample application has German texts for 1031 (0x0407): the line\n"
     "              prefix (Zeile 11, Fehler:) and two findings; the other texts, the details\n"
     "              among them, and every other ID get the component's English texts",
     "qxvhost validate samples/validate-mistakes.vbs"},
};

// Builds the list of words a mistyped command is compared with. help is added by hand because the
// table has no entry for it; a command added to the table is picked up here by itself.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  names.push_back("help");
  return names;
}

// Prints "TEXT" lines (split at '\n') with `indent` before each.
void PrintIndented(const char* text, const char* indent) {
  // Ends at the terminating NUL, so an empty text prints nothing and a '\n' at the very end adds
  // no blank line.
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    const size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
    // The piece is not NUL-terminated at its '\n', so the precision limits what is printed; printf
    // expects that precision as an int. For "a\nbc" the first pass prints one character and steps
    // two on, past the newline; the second prints "bc" and lands on the NUL.
    std::printf("%s%.*s\n", indent, static_cast<int>(n), line);
    line += n + (end ? 1 : 0);
  }
}

// Prints option lines "NAME|TEXT" (the last '|' ends the name; a line without one goes on the line
// before) as a column; a line DATAUNIT stands for the data-unit options, a line TRACE for --trace.
void PrintOptions(std::string options) {
  // The search matches the capitals anywhere in the text and replaces the first occurrence only,
  // so an options string can use each placeholder once. The 8 here and the 5 below are the lengths
  // of the two words and must change with them.
  const size_t dataUnit = options.find("DATAUNIT");
  if (dataUnit != std::string::npos) options.replace(dataUnit, 8, kQxvHostDataUnitHelp);
  // Case matters: the options of run spell out --trace in small letters with a text of their own,
  // and this search leaves that line alone. It runs after the data-unit text is inserted, so it
  // looks through that text as well.
  const size_t trace = options.find("TRACE");
  if (trace != std::string::npos)
    options.replace(trace, 5, "--trace|print the protocol: each host call with its code, and each message's source line");
  // Rows are collected before anything is printed, because the column width is known only once the
  // longest name has been seen.
  std::vector<std::pair<std::string, std::string>> rows;
  size_t width = 0;
  for (size_t pos = 0; pos < options.size();) {
    size_t end = options.find('\n', pos);
    if (end == std::string::npos) end = options.size();
    const std::string line = options.substr(pos, end - pos);
    // Without a final '\n' this puts pos one past the size, which still ends the loop; with one,
    // pos equals the size and no empty row follows.
    pos = end + 1;
    // Splitting at the last bar lets a name contain '|' itself, for instance to show alternatives;
    // the description therefore must not contain one.
    const size_t bar = line.rfind('|');
    if (bar == std::string::npos) {
      // A continuation gets an empty name, so its text lands in the description column; the spaces
      // that align it in the source are dropped first. For a blank line find_first_not_of gives
      // npos, and the min turns that into the line's size, which substr accepts.
      rows.emplace_back("", line.substr(std::min(line.find_first_not_of(' '), line.size())));
      continue;
    }
    rows.emplace_back(line.substr(0, bar), line.substr(bar + 1));
    // bar is the index of the separator and so the length of the name. With only the two global
    // options, "--component PATH" gives 16 and the descriptions start after 2 + 16 + 2 characters.
    width = std::max(width, bar);
  }
  for (const auto& [name, text] : rows)
    std::printf("  %-*s  %s\n", static_cast<int>(width), name.c_str(), text.c_str());
}

// Prints the usage line, the description, the rule-file limits where they apply, the options and
// the example, in that order. Nothing is run or loaded here, so main and Help can call it for any
// table entry.
void PrintCommandHelp(const Command& c) {
  // The space before the synopsis is printed only if there is one, so that a command without
  // arguments, such as info, gets no trailing blank.
  std::printf("usage: qxvhost %s%s%s\n\n", c.name, *c.synopsis ? " " : "", c.synopsis);
  PrintIndented(c.help, "");
  // The limits are printed from the constants, so the help follows a change of their values. The
  // three %zu take them in the order file bytes, line bytes, nesting; keep text and arguments in
  // step.
  if (c.run == QxvHostRun || c.run == QxvHostValidate)
    std::printf(
        "A rule file holds at most %zu bytes, in lines of at most %zu bytes (a statement\n"
        "continued with ' _' may be longer), and a statement nests parentheses at most %zu\n"
        "deep; run and validate refuse a larger file, a longer line, a file that starts as\n"
        "UTF-16 but is none and one that is no text (a NUL byte, a control character outside a\n"
        "string) alike, with exit code 2. run refuses a deeper statement; validate finds it on\n"
        "its line and checks the rest of the file without it.\n",
        kQxvRuleFileMaxBytes, kQxvRuleFileMaxLineBytes, kQxvRuleFileMaxNesting);
  if (c.run == QxvHostRun)
    std::printf(
        "It is read as UTF-8, as Windows-1252 when it is no UTF-8, or as UTF-16 (by its byte-order\n"
        "mark, or without one when it starts with an ASCII character and a NUL byte; a byte-order\n"
        "mark at the start is skipped), lines ending with LF or CR LF.\n");
  std::printf("\noptions:\n");
  // The '\n' is added only after a non-empty options text. For info, whose options are empty, it
  // would otherwise become a first line of its own and print as a blank row.
  PrintOptions(std::string(c.options) + (*c.options ? "\n" : "") +
               "--component PATH|the component library (default: the one built with the host)\n"
               "--help, -h|this text");
  std::printf("\nexample, from the repository's root:\n  %s\n", c.example);
}

void PrintHelp() {
  std::printf("usage: qxvhost [--component PATH] COMMAND [ARGUMENTS]\n\n"
              "runs rule files through the rules component against the sample application\n\ncommands:\n");
  // Names are padded to ten characters; the longest now, ownership, has nine. A name longer than
  // ten would push its summary out of the column.
  for (const Command& c : kCommands) std::printf("  %-10s %s\n", c.name, c.summary);
  std::printf("  %-10s %s\n", "help", "help CMD: the usage, options and an example of one command");
  std::printf(
      "\noptions:\n"
      "  --component PATH   the component library (default: the one built with the host)\n"
      "  --help, -h         this text; after a command, that command's help\n"
      "\nfirst steps, from the repository's root:\n"
      "  qxvhost run samples/sample-exp.vbs        runs a rule file, prints what it wrote\n"
      "  qxvhost validate samples/validate-mistakes.vbs   checks one without running it\n"
      "\nexit codes:\n");
  // The codes and their meanings come from the shared table, so a code added there appears here
  // without a change.
  for (const QxvHostExitCode& e : kQxvHostExitCodes) std::printf("  %d  %s\n", e.code, e.meaning);
}

// `qxvhost help help`: help is a command too.
void PrintHelpHelp() {
  std::printf("usage: qxvhost help [COMMAND]\n\n"
              "print the usage, options and an example of COMMAND, as `qxvhost COMMAND --help` does;\n"
              "without one, the list of commands (`qxvhost --help`)\n"
              "\nexample, from the repository's root:\n  qxvhost help run\n");
}

// Compares exactly, case included, and returns a pointer into the static table, which stays valid
// until the program ends. It gives null for an unknown name and also for "help", so callers must
// deal with help first.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

int UnknownCommand(const std::string& name) {
  // The suggestion is joined straight onto the name, with no separator added here.
  return QxvHostUsageError("", "unknown command " + name + QxvHostDidYouMean(name, CommandNames()));
}

// `qxvhost help [CMD]`.
int Help(const QxvHostOptions& options) {
  // main has already taken out --help and --component, so what is left in arguments are the words
  // after help. None means the general list, the same text that `qxvhost --help` prints.
  if (options.arguments.empty()) {
    PrintHelp();
    return kQxvHostOk;
  }
  if (options.arguments.size() > 1) return QxvHostUsageError("help", "one command only, not also '" + options.arguments[1] + "'");
  // Must come before the lookup: help is not in the table, and FindCommand would have it reported
  // as unknown.
  if (options.arguments[0] == "help") {
    PrintHelpHelp();
    return kQxvHostOk;
  }
  const Command* c = FindCommand(options.arguments[0]);
  if (!c) return UnknownCommand(options.arguments[0]);
  PrintCommandHelp(*c);
  return kQxvHostOk;
}

}  // namespace

// Sorts each argument into a global option, the command or the command's arguments. `qxvhost
// --component x.so run a.vbs --trace` gives component "x.so", command "run" and arguments "a.vbs"
// and "--trace"; the last is not checked here but left to the command.
int main(int argc, char** argv) {
  QxvHostWatchClosedPipe();
  QxvHostOptions options;
  // Set before the loop so that --component replaces it; if the option is given more than once,
  // the last one counts.
  options.component = QX_COMPONENT_LIBRARY;
  bool optionsEnded = false;  // after "--" everything is the command's
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Only noted here, since the command may still follow: `qxvhost --help run` and `qxvhost run
    // --help` print the same. After "--" the word is an ordinary argument.
    if (!optionsEnded && (a == "--help" || a == "-h")) {
      help = true;
      continue;
    }
    if (!optionsEnded && (a == "--component" || a.rfind("--component=", 0) == 0)) {
      // "--component" has 11 characters, so anything longer that passed the test above has '=' at
      // index 11 and its path from index 12: "--component=x.so" gives "x.so". A bare
      // "--component=" gives an empty path, which is refused below.
      const bool joined = a.size() > 11;
      // Checked before ++i, because argv[argc] is a null pointer and must not be made into a
      // string.
      if (!joined && i + 1 == argc) return QxvHostUsageError("", "--component needs a path");
      // The separate form takes the next argument as the path whatever it looks like; ++i keeps
      // the loop from reading it again.
      options.component = joined ? a.substr(12) : argv[++i];
      if (options.component.empty()) return QxvHostUsageError("", "--component needs a path, not an empty text");
      continue;
    }
    if (options.command.empty()) {
      // Before the command only the global options are known, so another word with a leading '-'
      // is refused, "--" included. A single "-" is taken as a command name and fails in the
      // lookup.
      if (a.size() > 1 && a[0] == '-')
        return QxvHostUsageError("", "unknown option " + a + QxvHostDidYouMean(a, {"--component", "--help"}));
      options.command = a;
      continue;
    }
    // "--" is also passed on, so the command can see where its own options end. `qxvhost pov --
    // --help` hands over both words and prints no help.
    if (a == "--") optionsEnded = true;
    options.arguments.push_back(a);
  }
  // help is settled before the table lookup. An empty command gets this far only with --help; Help
  // then finds no arguments and prints the general list.
  if (options.command.empty() || options.command == "help") {
    if (options.command.empty() && !help) return QxvHostUsageError("", "no command given");
    // `qxvhost help --help` asks about help itself; the added argument makes Help print that text
    // instead of the list of commands. With a name, as in `qxvhost help run --help`, the option
    // changes nothing.
    if (help && options.command == "help" && options.arguments.empty()) options.arguments.push_back("help");
    return QxvHostFinish(Help(options));
  }
  const Command* c = FindCommand(options.command);
  // The name is checked before the help flag, so an unknown command followed by --help is still an
  // error.
  if (!c) return UnknownCommand(options.command);
  // The remaining arguments are neither checked nor used once help is asked for, and the command
  // does not run.
  if (help) {
    PrintCommandHelp(*c);
    return QxvHostFinish(kQxvHostOk);
  }
  // c is not null here. As on the two help paths above, the code goes through QxvHostFinish, and
  // what that returns is the exit code of the process.
  return QxvHostFinish(c->run(options));
}
