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

// Ties the module's creatable classes to the COM entry points of the library. A class request
// walks the object map for the CLSID and wraps the matching create function in a class factory,
// which then answers for the requested interface. Registration does not use this map: it runs the
// registry scripts in their own array and then handles the type library, so a new class needs its
// place in both. Start-up must come before the parse caches are used, and shut-down undoes it in
// reverse order.
const QxvObjectMapEntry g_QxvObjectMap[3] = {
    {&CLSID_QxvDSRulesOM, &QxvCreateInstance<CQxvDSRulesOM>},
    {&CLSID_QxvRulesDataUnit, &QxvCreateInstance<CQxvRulesDataUnit>},
    {&CLSID_QxvStatutoryDescendantInfo, &QxvCreateInstance<CQxvStatutoryDescendantInfo>},
};

// The flag word of this component's trace settings: the data-source group and this component.
static constexpr DWORD kTraceFlags = 0x2010;

// Tracing is set up first and ended last, so it is in place for as long as the parse caches exist.
// The three caches are created one by one here but destroyed by a single call in
// QxvModuleShutDown.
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

// The output is cleared before the search, so a caller sees null, not a stale pointer, when the
// CLSID is unknown or memory for the factory runs out. A null ppv is refused first because
// clearing it would write through it.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const QxvObjectMapEntry& e : g_QxvObjectMap) {
    // The map holds pointers to CLSIDs, so the entry is dereferenced and compared by value; a
    // caller's own copy of the CLSID matches as well.
    if (!IsEqualCLSID(*e.clsid, rclsid)) continue;
    auto factory = QxMakeObject<CQxvClassFactory>(e.create);
    if (!factory) return E_OUTOFMEMORY;
    // The factory itself decides on riid, so a known class asked for through an interface the
    // factory lacks fails with the factory's code and not with CLASS_E_CLASSNOTAVAILABLE.
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE is also a success code, so a caller has to compare with S_OK; SUCCEEDED would be true
// even while the module is still locked.
HRESULT DllCanUnloadNow() { return QxvModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Stops at the first failure and returns it, so the type library is registered only after every
// script has succeeded. Scripts that ran before the failing one stay registered, and
// DllUnregisterServer is what removes them.
HRESULT DllRegisterServer() {
  const std::u16string path = QxvModulePath();
  for (const QxvRegistryScript& script : g_QxvRegisteredScripts) {
    HRESULT hr = QxvRunRegistryScript(script, path, false);
    if (FAILED(hr)) return hr;
  }
  return QxvRegisterTypeLib(path, false);
}

// Unlike registration, this goes on after a failure, so one script that cannot be undone does not
// keep the later ones or the type library registered.
HRESULT DllUnregisterServer() {
  const std::u16string path = QxvModulePath();
  HRESULT result = S_OK;
  for (const QxvRegistryScript& script : g_QxvRegisteredScripts) {
    HRESULT hr = QxvRunRegistryScript(script, path, true);
    // Only the first failure is kept. If the first script succeeds, the second fails with
    // E_ACCESSDENIED and a later one with E_FAIL, result stays E_ACCESSDENIED.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  HRESULT hr = QxvRegisterTypeLib(path, true);
  // A script's failure takes precedence over the type library's; the latter's result is returned
  // only when all scripts succeeded.
  return FAILED(result) ? result : hr;
}
