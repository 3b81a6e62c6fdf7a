// QxvDSRulesOM.h - the module: its object map, start-up and shut-down.
#pragma once

#include "QxPlatform.h"
#include "Module/QxvDSRulesOMModule.h"

struct QxvObjectMapEntry {
  const CLSID* clsid;
  QxvCreateFn create;
};
// The three creatable classes, in order: rules object, data unit, statutory descendant information.
extern const QxvObjectMapEntry g_QxvObjectMap[3];

// The load and unload hooks of the shared library call these; tests call them
// directly with their own settings in place.
void QxvModuleStartUp();
void QxvModuleShutDown();

extern "C" {
QXP_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
QXP_API HRESULT DllCanUnloadNow();
QXP_API HRESULT DllRegisterServer();
QXP_API HRESULT DllUnregisterServer();
}
