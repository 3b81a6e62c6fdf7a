// QxvHostInfo.cpp - `qxvhost info`: register the component, list its classes.
#include <cstdio>

#include "QxvHostCommands.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"

// Registers the component named in the options, then prints a row for each class whose registry
// entry names that library as its server; a bad argument or failed registration ends the command
// before the table starts.
int QxvHostInfo(const QxvHostOptions& options) {
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, {}, 0, "", &positional, &error))
    return QxvHostUsageError(options.command, error);
  QxvHostLoader loader(options.component);
  if (!loader.Register(&error)) return QxvHostFail("", error, kQxvHostNoComponent);
  std::printf("Component: %s\n", QxvHostShown(options.component).c_str());
  std::printf("%-40s %-40s %s\n", "ProgID", "CLSID", "ThreadingModel");
  // No matching class leaves just the headings, and the command still succeeds.
  for (const QxvHostClass& c : loader.RegisteredClasses())
    std::printf("%-40s %-40s %s\n", c.progId.c_str(), c.clsid.c_str(), c.threadingModel.c_str());
  return kQxvHostOk;
}
