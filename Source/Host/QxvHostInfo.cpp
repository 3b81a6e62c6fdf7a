// QxvHostInfo.cpp - `qxvhost info`: register the component, list its classes.
#include <cstdio>

#include "QxvHostCommands.h"
#include "QxvHostLoader.h"

int QxvHostInfo(const QxvHostOptions& options) {
  QxvHostLoader loader(options.component);
  std::string error;
  if (!loader.Register(&error)) {
    std::fprintf(stderr, "qxvhost: %s\n", error.c_str());
    return kQxvHostRefused;
  }
  std::printf("Component: %s\n", options.component.c_str());
  std::printf("%-40s %-40s %s\n", "ProgID", "CLSID", "ThreadingModel");
  for (const QxvHostClass& c : loader.RegisteredClasses())
    std::printf("%-40s %-40s %s\n", c.progId.c_str(), c.clsid.c_str(), c.threadingModel.c_str());
  return kQxvHostOk;
}
