// qxvhost.cpp - the stand-in host: loads the component as the server does and
// drives it for the sample application.
//
// Exit codes: 0 success, 1 the component refused, 2 usage (for run also a rule
// file the host refuses).
#include <cstdio>
#include <cstring>
#include <string>

#include "QxvHostCommands.h"

namespace {

void PrintUsage(FILE* out) {
  std::fputs(
      "usage: qxvhost [--component PATH] COMMAND\n"
      "\n"
      "commands:\n"
      "  info    register the component and list its classes from the registry\n"
      "  init    create the rules object and initialise it against the sample application\n"
      "  pov     [--scenario L] [--year L] [--period L] [--entity L] [--parent L] [--value L]\n"
      "          [--no-defaults] [--] POV\n"
      "          resolve a POV string through GetIDsFromPOVString2 against a data unit of the\n"
      "          sample application (by default its first: Actual, 2025, Jan, East; the value is\n"
      "          the entity's currency unless given) and print the thirteen member IDs with their\n"
      "          labels, or the error code and the error handler's messages\n"
      "  run     RULEFILE [--routine NAME] [--scenario L] [--year L] [--period L] [--entity L]\n"
      "          [--parent L|none] [--value L] [--check]\n"
      "          run a Sub routine of a VBScript rule file for one data unit of the sample\n"
      "          application (by default Actual, 2025, Jan, East, parent none, value\n"
      "          <Entity Currency>, which stands for the entity's currency member): each line\n"
      "          must be a call of QX. with literal arguments (strings, numbers, True, False),\n"
      "          such as QX.SetDataWithPOV \"A#Sales\", 5, False or QX.Entity.Member, called\n"
      "          through IDispatch as a script engine would; then the post-processing, and the\n"
      "          cells the data unit holds. The routine's name selects the rules function:\n"
      "          Calculate 0, Translate 1, Consolidate 2, NoInput 3, Allocate 6, Input 17,\n"
      "          Dynamic 18, Transactions 19; --routine picks one, else the first such Sub runs.\n"
      "          A file with a line the host cannot run (control flow, variables, expressions\n"
      "          outside strings, line continuations) is refused with its line numbers, exit\n"
      "          code 2, and nothing runs; the routine stops at the first failing call, exit\n"
      "          code 1. --check reads the file and lists the statements without running them.\n"
      "\n"
      "options:\n"
      "  --component PATH   the component library (default: the one built with the host)\n"
      "  --help             this text\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  QxvHostOptions options;
  options.component = QX_COMPONENT_LIBRARY;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      PrintUsage(stdout);
      return 0;
    }
    if (command == "pov" || command == "run") {
      options.arguments.push_back(argv[i]);  // pov and run read their own options
    } else if (!std::strcmp(argv[i], "--component") && i + 1 < argc) {
      options.component = argv[++i];
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "qxvhost: unknown option %s\n", argv[i]);
      PrintUsage(stderr);
      return kQxvHostUsage;
    } else if (command.empty()) {
      command = argv[i];
    } else {
      options.arguments.push_back(argv[i]);
    }
  }
  if (command == "info") return QxvHostInfo(options);
  if (command == "init") return QxvHostInit(options);
  if (command == "pov") return QxvHostPov(options);
  if (command == "run") return QxvHostRun(options);
  if (command.empty())
    std::fputs("qxvhost: no command given\n", stderr);
  else
    std::fprintf(stderr, "qxvhost: unknown command %s\n", command.c_str());
  PrintUsage(stderr);
  return kQxvHostUsage;
}
