// QxvHostInit.cpp - `qxvhost init`: create the rules object through the
// registry and initialise it against the sample application.
#include <cstdio>

#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostLoader.h"
#include "QxvHostReports.h"

int QxvHostInit(const QxvHostOptions& options) {
  QxMemClassRegistration classes;
  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostRefused;

  int result = kQxvHostOk;
  {
    QxMemServer server(QxMemBuildSampleApp());
    QxComPtr<IQxvDSRulesOMInit> rules;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
    std::printf("CoCreateInstance(Tessarin.QxvDSRulesOM.1): %s\n", QxvHostHrText(hr).c_str());
    if (FAILED(hr)) return kQxvHostRefused;

    hr = QxvHostInitialize(rules.Get(), server);
    std::printf("Initialize(%s): %s\n", QxToUtf8(server.App()->Name().c_str()).c_str(), QxvHostHrText(hr).c_str());
    if (FAILED(hr)) result = kQxvHostRefused;
  }
  QxvHostPrintReports(stdout);
  return result;
}
