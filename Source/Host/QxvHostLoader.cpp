// QxvHostLoader.cpp - registering the component and reading its classes back.
#include "QxvHostLoader.h"

#include <dlfcn.h>

#include <cstdio>

#include "MemServer.h"
#include "MemServices.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostOutput.h"
#include "QxvHostCauses.h"
#include "QxvHostReports.h"

namespace {

// Loads the component library, has it write its own registry entries, and reads those entries back
// to find classes and create objects. Register has to succeed before an object is created, and the
// loader has to outlive the objects, because its destructor unloads their code. Registry text
// passes through ReadString, which answers an empty string alike for a missing key, a missing
// value and a value that is not REG_SZ. The free functions at the end make the host's calls on the
// created objects and turn failures into reports.
std::u16string ReadString(HKEY parent, const std::u16string& path, const char16_t* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::u16string value;
  if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
    // The size is in bytes and may count the terminator: "Both" stored with it is 10 bytes, so 5
    // units here, cut back to 4 after the read.
    value.resize(size / sizeof(char16_t));
    if (RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) == ERROR_SUCCESS)
      value.resize(std::char_traits<char16_t>::length(value.c_str()));
    else
      value.clear();
  }
  RegCloseKey(h);
  return value;
}

}  // namespace

// The handle is null when Register never ran or the library did not load.
QxvHostLoader::~QxvHostLoader() {
  if (m_library) dlclose(m_library);
}

bool QxvHostLoader::Register(std::string* error) {
  // RTLD_NOW resolves the library's functions at once, so a missing symbol fails here with a
  // message instead of in a later call.
  m_library = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_library) {
    *error = std::string("cannot load ") + m_path + ": " + dlerror();
    return false;
  }
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_library, "DllRegisterServer"));
  if (!registerServer) {
    *error = m_path + " does not export DllRegisterServer";
    return false;
  }
  // From here on a failure leaves the library loaded; the destructor closes it.
  HRESULT hr = registerServer();
  if (FAILED(hr)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "DllRegisterServer failed: 0x%08X", static_cast<unsigned>(hr));
    *error = buf;
    return false;
  }
  return true;
}

std::vector<QxvHostClass> QxvHostLoader::RegisteredClasses() const {
  std::vector<QxvHostClass> classes;
  HKEY clsidRoot = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsidRoot) != ERROR_SUCCESS) return classes;
  for (DWORD i = 0;; ++i) {
    OLECHAR name[64];
    // Set anew each round, because the call overwrites it with the length of the name returned. A
    // CLSID in braces takes 38 characters and a terminator.
    DWORD cch = 64;
    if (RegEnumKeyExW(clsidRoot, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string key = std::u16string(u"CLSID\\") + name;
    const std::u16string server = ReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", nullptr);
    // The comparison is of exact text: a library that registers itself under another spelling of
    // its path than the one given to the loader is not listed.
    if (QxToUtf8(server.c_str()) != m_path) continue;
    classes.push_back({QxToUtf8(ReadString(HKEY_CLASSES_ROOT, key + u"\\ProgID", nullptr).c_str()), QxToUtf8(name),
                       QxToUtf8(ReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel").c_str()),
                       QxToUtf8(server.c_str())});
  }
  RegCloseKey(clsidRoot);
  return classes;
}

// True needs both a CLSID text under the ProgID and one that parses; use *clsid only then.
bool QxvHostLoader::ClsidFromProgId(const char16_t* progId, CLSID* clsid) const {
  const std::u16string text = ReadString(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", nullptr);
  return !text.empty() && SUCCEEDED(CLSIDFromString(text.c_str(), clsid));
}

bool QxvHostLoader::RegisterClass(const char16_t* progId, CLSID* clsid) {
  std::string error;
  if (!Register(&error)) {
    QxvHostFail("", error, kQxvHostNoComponent);
    return false;
  }
  // Registration can succeed and still leave this ProgID unknown, which is reported as a missing
  // component too.
  if (!ClsidFromProgId(progId, clsid)) {
    QxvHostFail("", m_path + " registered no class " + QxToUtf8(progId), kQxvHostNoComponent);
    return false;
  }
  return true;
}

bool QxvHostLoader::RegisterRulesObject(CLSID* clsid) { return RegisterClass(u"Tessarin.QxvDSRulesOM.1", clsid); }

HRESULT QxvHostInitMembers(IQxvDSRulesOMInit* rules, const char16_t* user, LONG scenario, LONG year, LONG period,
                           LONG entity, LONG parent, LONG value, const QxMemDataUnit& unit, const QxMemServer& server) {
  // The callee takes a BSTR as an input, so this function still owns it after the call and frees
  // it whatever the outcome.
  BSTR userName = SysAllocString(user);
  const HRESULT hr = rules->InitMembers(userName, scenario, year, period, entity, parent, value, 0.0,
                                        unit.currencyCube.Get(), unit.nodeCube.Get(), unit.dataBuffer.Get(),
                                        unit.tempCubeCache.Get(), server.ErrorHandler());
  SysFreeString(userName);
  return hr;
}

HRESULT QxvHostBuildStatutoryInfo(const QxvHostLoader& loader, const QxMemServer& server, LONG scenario, LONG year,
                                  LONG period, LONG parent,
                                  const std::function<void(const std::string& call, HRESULT hr)>& report,
                                  QxComPtr<IQxvStatutoryDescendantInfo>* info) {
  // Emptied first and filled only after all three calls succeed, so a caller never receives an
  // object that is only partly initialised.
  info->Reset();
  CLSID clsid{};
  const char16_t* const progId = u"Tessarin.QxvStatutoryDescendantInfo.1";
  // A ProgID that is not registered becomes a failure code, so it is reported as a failed creation
  // although CoCreateInstance is not called.
  HRESULT hr = loader.ClsidFromProgId(progId, &clsid) ? S_OK : REGDB_E_CLASSNOTREG;
  QxComPtr<IQxvStatutoryDescendantInfo> made;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvStatutoryDescendantInfo, made.PutVoid());
  report("CoCreateInstance(" + QxToUtf8(progId) + ")", hr);
  if (FAILED(hr)) return hr;
  hr = made->Initialize(server.Metadata(), server.Data(), server.OrgByPeriod(), server.ErrorHandler(), 0.0);
  report("Initialize", hr);
  if (FAILED(hr)) return hr;
  hr = made->InitStatutoryDescendantArray(scenario, year, period, parent);
  report("InitStatutoryDescendantArray", hr);
  if (FAILED(hr)) return hr;
  *info = std::move(made);
  return S_OK;
}

bool QxvHostLoadMemberLists(QxMemServer& server, const CLSID& clsid, const std::string& path,
                            const std::string& command, size_t* reportsSeen) {
  QxComPtr<IUnknown> rules;
  std::string error;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, rules.PutVoid());
  if (FAILED(hr)) error = "the rules object cannot be created";
  if (SUCCEEDED(hr)) hr = server.LoadMemberListScript(rules.Get(), path, &error);
  // The list names reach the host's output only after the whole script loaded; a failure leaves
  // the names set earlier in place.
  if (SUCCEEDED(hr)) {
    QxvHostSetMemberLists(server.MemberListHost().ListNames());
    return true;
  }
  *reportsSeen = QxvHostPrintReportsFrom(*reportsSeen, QxvHostStream(true));
  QxvHostFail(command, "the member lists of " + path + " cannot be made: " + error + "; " + QxvHostRefusalText(hr), 0);
  return false;
}
