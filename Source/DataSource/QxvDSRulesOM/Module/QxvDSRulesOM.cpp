// QxvDSRulesOM.cpp - the module's exports, object map, start-up and shut-down.
#include "Module/QxvDSRulesOM.h"

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "DataUnit/CQxvRulesDataUnit.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "QxRegistryProfile.h"
#include "QxvDSRulesOMInterfaces.h"
#include "Module/QxvDSRulesOMRegistry.h"
#include "QxvRulesOMInterfaces.h"

// ORDER: the evaluator of embedded functions selects by entry number.
const char16_t* const g_EmbeddedFunctionNames[kQxvNumEmbeddedFunctions] = {
    u"QX.PERIOD.NUMBER",          u"QX.ENTITY.NUMCHILD",        u"QX.PARENT.NUMCHILD",
    u"QX.ACCOUNT.NUMCHILD",       u"QX.CUSTOM1.NUMCHILD",       u"QX.CUSTOM2.NUMCHILD",
    u"QX.CUSTOM3.NUMCHILD",       u"QX.CUSTOM4.NUMCHILD",       u"QX.ENTITY.NUMBASE",
    u"QX.PARENT.NUMBASE",         u"QX.ACCOUNT.NUMBASE",        u"QX.CUSTOM1.NUMBASE",
    u"QX.CUSTOM2.NUMBASE",        u"QX.CUSTOM3.NUMBASE",        u"QX.CUSTOM4.NUMBASE",
    u"QX.ENTITY.NUMDESCENDANT",   u"QX.PARENT.NUMDESCENDANT",   u"QX.ACCOUNT.NUMDESCENDANT",
    u"QX.CUSTOM1.NUMDESCENDANT",  u"QX.CUSTOM2.NUMDESCENDANT",  u"QX.CUSTOM3.NUMDESCENDANT",
    u"QX.CUSTOM4.NUMDESCENDANT",  u"QX.ENTITY.SUMFROMBASE",     u"QX.ENTITY.SUMFROMLIST",
    u"QX.ENTITY.SUM",             u"QX.VIEW.PERIODNUMBER",      u"QX.PERIOD.NUMPERINGEN",
    u"QX.PERIOD.NUMBASE",
};

const QxvObjectMapEntry g_QxvObjectMap[3] = {
    {&CLSID_QxvDSRulesOM, &QxvCreateInstance<CQxvDSRulesOM>},
    {&CLSID_QxvRulesDataUnit, &QxvCreateInstance<CQxvRulesDataUnit>},
    {&CLSID_QxvStatutoryDescendantInfo, &QxvCreateInstance<CQxvStatutoryDescendantInfo>},
};

// The flag word of this component's trace settings: the data-source group and this component.
static constexpr DWORD kTraceFlags = 0x2010;

void QxvModuleStartUp() {
  QxTraceInit(kTraceFlags);
  CreateStatementParseCache();
  CreateExpressionParseCache();
  CreatePOVParseCache();
}

void QxvModuleShutDown() {
  DestroyAllParseCaches();
  QxTraceTerm();
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const QxvObjectMapEntry& e : g_QxvObjectMap) {
    if (!IsEqualCLSID(*e.clsid, rclsid)) continue;
    auto factory = QxMakeObject<CQxvClassFactory>(e.create);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() { return QxvModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() {
  const std::u16string path = QxvModulePath();
  for (const QxvRegistryScript& script : g_QxvRegisteredScripts) {
    HRESULT hr = QxvRunRegistryScript(script, path, false);
    if (FAILED(hr)) return hr;
  }
  return QxvRegisterTypeLib(path, false);
}

HRESULT DllUnregisterServer() {
  const std::u16string path = QxvModulePath();
  HRESULT result = S_OK;
  for (const QxvRegistryScript& script : g_QxvRegisteredScripts) {
    HRESULT hr = QxvRunRegistryScript(script, path, true);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  HRESULT hr = QxvRegisterTypeLib(path, true);
  return FAILED(result) ? result : hr;
}
