// QxvHostInit.cpp - `qxvhost init`: create the rules object through the
// registry and initialise it against the sample application.
#include <cstdio>

#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"

// Registers the component, creates its rules object from the CLSID found in the registry and has
// an in-memory server initialise it. The loader is declared before both, so its destructor unloads
// the library only after the object and the server are gone. The exit code separates a component
// that cannot be registered from a creation or initialisation that was refused.
int QxvHostInit(const QxvHostOptions& options) {
  std::vector<std::string> positional;
  std::string error;
  bool trace = false;
  if (!QxvHostParseArguments(options.arguments, {{"--trace", nullptr, &trace}}, 0, "", &positional, &error))
    return QxvHostUsageError(options.command, error);
  QxvHostSetTrace(trace);
  QxMemClassRegistration classes;
  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;

  // The block releases the rules object, then the server, before the messages are printed below,
  // so a report made during release comes before the printing.
  int result = kQxvHostOk;
  {
    QxMemServer server(QxMemBuildSampleApp());
    QxComPtr<IQxvDSRulesOMInit> rules;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
    // The calls and their codes are protocol: shown under --trace, or when one fails.
    if (trace || FAILED(hr))
      std::fprintf(QxvHostStream(FAILED(hr)), "CoCreateInstance(Tessarin.QxvDSRulesOM.1): %s\n",
                   QxvHostRefusalText(hr).c_str());
    if (FAILED(hr)) return kQxvHostRefused;

    const std::string app = QxToUtf8(server.App()->Name().c_str());
    hr = server.InitializeRules(rules.Get());
    if (trace || FAILED(hr))
      std::fprintf(QxvHostStream(FAILED(hr)), "Initialize(%s): %s\n", app.c_str(), QxvHostRefusalText(hr).c_str());
    // No return here: a refused initialisation still has to reach the printing of messages after
    // the block.
    if (FAILED(hr)) result = kQxvHostRefused;
    if (SUCCEEDED(hr))
      std::printf("The rules object was created through the registry and initialised against the sample "
                  "application %s\n",
                  app.c_str());
  }
  QxvHostPrintMessages(result != kQxvHostOk);
  return result;
}
