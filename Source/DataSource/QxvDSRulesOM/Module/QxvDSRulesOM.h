// QxvDSRulesOM.h - the module: its object map, start-up and shut-down, and the
// table of functions that may be embedded in rule expressions.
#pragma once

#include "QxPlatform.h"
#include "Module/QxvDSRulesOMModule.h"

// The 28 embedded-function names in match order. A call is matched against
// each entry in order, ignoring ASCII case, over the entry's length only; the
// first match wins, so "QX.ENTITY.SUM" must stand after the two longer names
// it begins.
inline constexpr int kQxvNumEmbeddedFunctions = 28;
extern const char16_t* const g_EmbeddedFunctionNames[kQxvNumEmbeddedFunctions];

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
