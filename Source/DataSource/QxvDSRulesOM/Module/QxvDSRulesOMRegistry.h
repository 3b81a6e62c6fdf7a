// QxvDSRulesOMRegistry.h - the module's registry scripts and type-library registration.
//
// Each registered class writes, under the classes root, its versioned and
// version-independent ProgIDs and its CLSID key with ProgID,
// VersionIndependentProgID, Programmable, InprocServer32 (the module's path,
// ThreadingModel "Free") and TypeLib. The internal classes' scripts are
// carried as data but never run.
#pragma once

#include <string>

#include "QxPlatform.h"

struct QxvRegistryScript {
  int resourceId;
  const char16_t* className;
  const CLSID* clsid;
  const char16_t* progId;          // null for the internal classes
  const char16_t* viProgId;        // version-independent ProgID, or null
  const char16_t* description;
  const GUID* typeLib;
};

// The three scripts of the creatable classes, in object-map order.
extern const QxvRegistryScript g_QxvRegisteredScripts[3];
// The thirteen scripts of the internal classes, carried but never registered.
extern const QxvRegistryScript g_QxvInternalScripts[13];

// Writes the script's keys (register) or removes its class and ProgID keys
// whole (unregister; the CLSID key itself stays). SELFREG_E_CLASS on failure.
HRESULT QxvRunRegistryScript(const QxvRegistryScript& script, const std::u16string& modulePath, bool unregister);
// Registers or removes the type library and its dual interfaces.
HRESULT QxvRegisterTypeLib(const std::u16string& modulePath, bool unregister);
// The path of the loaded module, for InprocServer32.
std::u16string QxvModulePath();
