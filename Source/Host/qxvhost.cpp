// qxvhost.cpp - the stand-in host: loads the component as the server does and
// drives it for the sample application.
//
// Exit codes: 0 success, 1 the component refused, 2 usage.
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
    if (!std::strcmp(argv[i], "--component") && i + 1 < argc) {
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
  if (command.empty())
    std::fputs("qxvhost: no command given\n", stderr);
  else
    std::fprintf(stderr, "qxvhost: unknown command %s\n", command.c_str());
  PrintUsage(stderr);
  return kQxvHostUsage;
}
