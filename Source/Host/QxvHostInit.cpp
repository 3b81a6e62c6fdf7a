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

int QxvHostInit(const QxvHostOptions& options) {
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, {}, 0, "", &positional, &error))
    return QxvHostUsageError(options.command, error);
  QxMemClassRegistration classes;
  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;

  int result = kQxvHostOk;
  {
    QxMemServer server(QxMemBuildSampleApp());
    QxComPtr<IQxvDSRulesOMInit> rules;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
    std::fprintf(QxvHostStream(FAILED(hr)), "CoCreateInstance(Tessarin.QxvDSRulesOM.1): %s\n",
                 QxvHostRefusalText(hr).c_str());
    if (FAILED(hr)) return kQxvHostRefused;

    hr = QxvHostInitialize(rules.Get(), server);
    std::fprintf(QxvHostStream(FAILED(hr)), "Initialize(%s): %s\n", QxToUtf8(server.App()->Name().c_str()).c_str(),
                 QxvHostRefusalText(hr).c_str());
    if (FAILED(hr)) result = kQxvHostRefused;
  }
  QxvHostPrintReports(QxvHostStream(result != kQxvHostOk));
  return result;
}
