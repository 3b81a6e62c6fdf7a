// QxvDSRulesOMRegistry.cpp - registry scripts of the module's classes and its type library.
#include "Module/QxvDSRulesOMRegistry.h"

#include <dlfcn.h>

#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"

namespace {

// Builds and removes the HKEY_CLASSES_ROOT entries that let COM find the module's classes, type
// library and interfaces. The script tables hold only data; QxvRunRegistryScript turns one row and
// a module path into keys, while QxvRegisterTypeLib does the same for the library and its
// interface list. Both write through WriteKey or a scoped Key and remove through DeleteTree.
// Writing stops at the first failure, removal carries on past one, and either way a failure comes
// back as SELFREG_E_CLASS.
constexpr GUID kInternalTypeLib = QxGuid("B8ED3584-AC4E-11D2-B47D-006008B6FD2D");
constexpr GUID kOwnTypeLib = LIBID_QXVDSRULESOMLib;
constexpr const char16_t* kTypeLibHelpText = u"QxvDSRulesOM 1.0 Type Library";
// The standard dispatch marshaller that dual interfaces name.
constexpr const char16_t* kDispatchProxyStub = u"{00020424-0000-0000-C000-000000000046}";

// The braced text form is 38 characters, so with its terminator it takes 39 of the 40 elements.
// The braces matter: the result is used directly as a key name under CLSID, TypeLib and Interface.
std::u16string GuidText(const GUID& g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// Owns one open key.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (m_h) RegCloseKey(m_h);
  }
  // A copy would hold the same handle and close it a second time, so copying is barred.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Opens the key if it already exists, so registering again overwrites values in place. Missing
  // parent keys on the path are created too. Call it once per object, as m_h holds a single
  // handle.
  bool Create(HKEY parent, const std::u16string& path) {
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_h,
                           nullptr) == ERROR_SUCCESS;
  }
  // A null name sets the key's default value. The byte count must include the terminator: "1.0" is
  // 3 characters, so (3 + 1) * 2 = 8 bytes are written. Valid only after Create has succeeded.
  bool Set(const char16_t* name, const std::u16string& value) {
    return RegSetValueExW(m_h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  }
  HKEY Get() const { return m_h; }

 private:
  HKEY m_h = nullptr;
};

bool WriteKey(const std::u16string& path, const std::u16string& defaultValue) {
  Key k;
  return k.Create(HKEY_CLASSES_ROOT, path) && k.Set(nullptr, defaultValue);
}

// A key that is already gone counts as removed, so unregistering twice, or after a partial
// registration, still succeeds.
bool DeleteTree(const std::u16string& path) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

struct DualInterface {
  const IID* iid;
  const char16_t* name;
};

// Every interface the type library holds: registering a type library writes
// an Interface key for each, and unregistering removes them all.
const DualInterface kTypeLibInterfaces[] = {
    {&IID_IQxvDSRulesOMInit, u"IQxvDSRulesOMInit"},
    {&IID_IQxvDSRulesOM, u"IQxvDSRulesOM"},
    {&IID_IQxvDSRulesOMValidate, u"IQxvDSRulesOMValidate"},
    {&IID_IQxvDSRulesOMEvents, u"IQxvDSRulesOMEvents"},
    {&IID_IQxvRulesOMDataCache, u"IQxvRulesOMDataCache"},
    {&IID_IQxvRulesDataUnit, u"IQxvRulesDataUnit"},
    {&IID_IQxvStatutoryDescendantInfo, u"IQxvStatutoryDescendantInfo"},
    {&IID_IQxvRulesOMScenarios, u"IQxvRulesOMScenarios"},
    {&IID_IQxvRulesOMYears, u"IQxvRulesOMYears"},
    {&IID_IQxvRulesOMPeriods, u"IQxvRulesOMPeriods"},
    {&IID_IQxvRulesOMViews, u"IQxvRulesOMViews"},
    {&IID_IQxvRulesOMEntities, u"IQxvRulesOMEntities"},
    {&IID_IQxvRulesOMValues, u"IQxvRulesOMValues"},
    {&IID_IQxvRulesOMAccounts, u"IQxvRulesOMAccounts"},
    {&IID_IQxvRulesOMICPs, u"IQxvRulesOMICPs"},
    {&IID_IQxvRulesOMCustom, u"IQxvRulesOMCustom"},
    {&IID_IQxvRulesOMApplication, u"IQxvRulesOMApplication"},
    {&IID_IQxvRulesOMNodes, u"IQxvRulesOMNodes"},
    {&IID_IQxvRulesOMCurrencies, u"IQxvRulesOMCurrencies"},
};

}  // namespace

// The const array gets external linkage from the extern declaration in the included header;
// without it, const would make the table local to this file. The size 3 must match there as well.
const QxvRegistryScript g_QxvRegisteredScripts[3] = {
    {102, u"QxvDSRulesOM", &CLSID_QxvDSRulesOM, u"Tessarin.QxvDSRulesOM.1", u"Tessarin.QxvDSRulesOM",
     u"QxvDSRulesOM Class", &kOwnTypeLib},
    {103, u"QxvRulesDataUnit", &CLSID_QxvRulesDataUnit, u"QxvDSRulesOM.QxvRulesDataUnit.1",
     u"QxvDSRulesOM.QxvRulesDataUnit", u"QxvRulesDataUnit Class", &kOwnTypeLib},
    {104, u"QxvStatutoryDescendantInfo", &CLSID_QxvStatutoryDescendantInfo, u"Tessarin.QxvStatutoryDescendantInfo.1",
     u"Tessarin.QxvStatutoryDescendantInfo", u"QxvStatutoryDescendantInfo Class", &kOwnTypeLib},
};

// The null ProgIDs make QxvRunRegistryScript skip the ProgID branches. The type library differs by
// row: Application and Nodes name the module's own, the others kInternalTypeLib.
const QxvRegistryScript g_QxvInternalScripts[13] = {
    {105, u"QxvRulesOMScenarios", &CLSID_QxvRulesOMScenarios, nullptr, nullptr, u"QxvRulesOMScenarios Class",
     &kInternalTypeLib},
    {106, u"QxvRulesOMYears", &CLSID_QxvRulesOMYears, nullptr, nullptr, u"QxvRulesOMYears Class", &kInternalTypeLib},
    {107, u"QxvRulesOMPeriods", &CLSID_QxvRulesOMPeriods, nullptr, nullptr, u"QxvRulesOMPeriods Class",
     &kInternalTypeLib},
    {108, u"QxvRulesOMViews", &CLSID_QxvRulesOMViews, nullptr, nullptr, u"QxvRulesOMViews Class", &kInternalTypeLib},
    {109, u"QxvRulesOMEntities", &CLSID_QxvRulesOMEntities, nullptr, nullptr, u"QxvRulesOMEntities Class",
     &kInternalTypeLib},
    {110, u"QxvRulesOMValues", &CLSID_QxvRulesOMValues, nullptr, nullptr, u"QxvRulesOMValues Class",
     &kInternalTypeLib},
    {111, u"QxvRulesOMAccounts", &CLSID_QxvRulesOMAccounts, nullptr, nullptr, u"QxvRulesOMAccounts Class",
     &kInternalTypeLib},
    {112, u"QxvRulesOMICPs", &CLSID_QxvRulesOMICPs, nullptr, nullptr, u"QxvRulesOMICPs Class", &kInternalTypeLib},
    {113, u"QxvRulesOMCustom", &CLSID_QxvRulesOMCustom, nullptr, nullptr, u"QxvRulesOMCustom Class",
     &kInternalTypeLib},
    {114, u"QxvRulesOMApplication", &CLSID_QxvRulesOMApplication, nullptr, nullptr, u"QxvRulesOMApplication Class",
     &kOwnTypeLib},
    {115, u"QxvRulesOMNodes", &CLSID_QxvRulesOMNodes, nullptr, nullptr, u"QxvRulesOMNodes Class", &kOwnTypeLib},
    {116, u"QxvRulesOMCurrencies", &CLSID_QxvRulesOMCurrencies, nullptr, nullptr, u"QxvRulesOMCurrencies Class",
     &kInternalTypeLib},
    {117, u"QxvRulesOMDataCache", &CLSID_QxvRulesOMDataCache, nullptr, nullptr, u"QxvRulesOMDataCache Class",
     &kInternalTypeLib},
};

HRESULT QxvRunRegistryScript(const QxvRegistryScript& script, const std::u16string& modulePath, bool unregister) {
  const std::u16string clsid = GuidText(*script.clsid);
  const std::u16string classKey = u"CLSID\\" + clsid;
  if (unregister) {
    bool ok = DeleteTree(classKey);
    // DeleteTree stands before "&& ok" so that it runs even after an earlier failure. Swapped, one
    // failed delete would leave the remaining keys in place.
    if (script.progId) ok = DeleteTree(script.progId) && ok;
    if (script.viProgId) ok = DeleteTree(script.viProgId) && ok;
    return ok ? S_OK : SELFREG_E_CLASS;
  }
  // From here ok comes first in each condition, so after a failure no further key is written. Keys
  // written before it stay; nothing is rolled back.
  bool ok = true;
  if (script.progId) {
    ok = ok && WriteKey(script.progId, script.description) &&
         WriteKey(std::u16string(script.progId) + u"\\CLSID", clsid);
  }
  if (script.viProgId) {
    ok = ok && WriteKey(script.viProgId, script.description) &&
         WriteKey(std::u16string(script.viProgId) + u"\\CLSID", clsid) &&
         WriteKey(std::u16string(script.viProgId) + u"\\CurVer", script.progId ? script.progId : u"");
  }
  ok = ok && WriteKey(classKey, script.description);
  if (script.progId) ok = ok && WriteKey(classKey + u"\\ProgID", script.progId);
  if (script.viProgId) ok = ok && WriteKey(classKey + u"\\VersionIndependentProgID", script.viProgId);
  ok = ok && WriteKey(classKey + u"\\Programmable", u"");
  {
    // This key needs a named value besides its default, which WriteKey cannot set, so the handle
    // is held across both writes and closed at the end of the block.
    Key inproc;
    ok = ok && inproc.Create(HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32") && inproc.Set(nullptr, modulePath) &&
         inproc.Set(u"ThreadingModel", u"Free");
  }
  ok = ok && WriteKey(classKey + u"\\TypeLib", GuidText(*script.typeLib));
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT QxvRegisterTypeLib(const std::u16string& modulePath, bool unregister) {
  const std::u16string libKey = u"TypeLib\\" + GuidText(kOwnTypeLib);
  if (unregister) {
    // Takes the whole library key, with whatever versions lie beneath it, not just 1.0.
    bool ok = DeleteTree(libKey);
    for (const DualInterface& d : kTypeLibInterfaces) ok = DeleteTree(u"Interface\\" + GuidText(*d.iid)) && ok;
    return ok ? S_OK : SELFREG_E_CLASS;
  }
  bool ok = WriteKey(libKey + u"\\1.0", kTypeLibHelpText) && WriteKey(libKey + u"\\1.0\\FLAGS", u"0") &&
            WriteKey(libKey + u"\\1.0\\0\\win32", modulePath) && WriteKey(libKey + u"\\1.0\\HELPDIR", u"");
  // Once ok is false the remaining passes write nothing. Each interface names the shared dispatch
  // marshaller and this library, which together let its calls be marshalled from the type
  // description.
  for (const DualInterface& d : kTypeLibInterfaces) {
    const std::u16string key = u"Interface\\" + GuidText(*d.iid);
    ok = ok && WriteKey(key, d.name) && WriteKey(key + u"\\ProxyStubClsid32", kDispatchProxyStub) &&
         WriteKey(key + u"\\TypeLib", GuidText(kOwnTypeLib));
    if (ok) {
      // WriteKey has just set the default value and closed the key, so it is opened again to add
      // Version beside the library's GUID.
      Key tl;
      ok = tl.Create(HKEY_CLASSES_ROOT, key + u"\\TypeLib") && tl.Set(u"Version", u"1.0");
    }
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

// Looks up the loaded image that contains this very function: the shared library when built as
// one, or the executable when linked statically. Gives an empty string when the lookup fails.
std::u16string QxvModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&QxvModulePath), &info) || !info.dli_fname) return {};
  return QxFromUtf8(info.dli_fname);
}
