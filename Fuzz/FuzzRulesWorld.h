// FuzzRulesWorld.h - the rules object a component fuzz target drives: created
// and initialised over the sample application, set to Calculate, kept for
// the whole run.
#pragma once

#include "RulesObject/CQxvDSRulesOM.h"
#include "FuzzSupport.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "Module/QxvDSRulesOMModule.h"

struct QxFuzzRulesWorld {
  QxFuzzRulesWorld() {
    rules = QxvMakeObject<CQxvDSRulesOM>();
    BSTR name = server.NewAppName();
    HRESULT hr = rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(), server.CalcStatus(),
                                   server.SystemInfo(), server.SQL(), server.OrgByPeriod(), server.Security());
    SysFreeString(name);
    QX_FUZZ_CHECK(hr == S_OK && rules->SetRulesFunction(0) == S_OK);
  }
  QxMemClassRegistration classes;
  QxMemServer server{QxMemBuildSampleApp()};
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
};
