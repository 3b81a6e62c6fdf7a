// QxCom.cpp - class lookup and object creation.
//
// The class table (class objects registered in the process) and the table of
// loaded libraries are process-wide, each under one mutex. A class object is
// called outside the mutex, so a factory may itself create objects.
#include "QxCom.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QxLocale.h"
#include "QxRegistry.h"

namespace {

struct RegisteredClass {
  CLSID clsid;
  IUnknown* object;
  DWORD cookie;
};

struct CreateFailure {
  CLSID clsid;
  HRESULT hr;
  unsigned times;
};

struct ComState {
  std::mutex m;
  std::vector<RegisteredClass> classes;
  DWORD nextCookie = 1;
  std::map<std::string, void*> libraries;  // path -> dlopen handle
  std::vector<CreateFailure> failures;
  std::vector<std::pair<CLSID, unsigned>> createCounts;
};

ComState& State() {
  static ComState* s = new ComState;  // libraries stay loaded until the process ends
  return *s;
}

// The InprocServer32 path of a class, or empty when it is not registered.
std::string InprocServerPath(REFCLSID rclsid) {
  OLECHAR guid[40];
  StringFromGUID2(rclsid, guid, 40);
  std::u16string key = u"CLSID\\";
  key += guid;
  key += u"\\InprocServer32";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::string path;
  if (RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size >= sizeof(OLECHAR)) {
    std::u16string buf(size / sizeof(OLECHAR), u'\0');
    if (RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
        ERROR_SUCCESS) {
      buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
      path = QxToUtf8(buf.c_str(), buf.size());
    }
  }
  RegCloseKey(h);
  return path;
}

HRESULT LibraryClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::string path = InprocServerPath(rclsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  void* lib = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.libraries.find(path);
    if (it != s.libraries.end()) {
      lib = it->second;
    } else {
      lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!lib) return CO_E_DLLNOTFOUND;
      s.libraries[path] = lib;
    }
  }
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(lib, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  return get(rclsid, riid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  IUnknown* registered = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    for (const RegisteredClass& c : s.classes)
      if (IsEqualCLSID(c.clsid, rclsid)) {
        registered = c.object;
        registered->AddRef();
        break;
      }
  }
  if (registered) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  return LibraryClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    bool counted = false;
    for (auto& [clsid, n] : s.createCounts)
      if (IsEqualCLSID(clsid, rclsid)) {
        ++n;
        counted = true;
      }
    if (!counted) s.createCounts.push_back({rclsid, 1});
    for (CreateFailure& f : s.failures)
      if (f.times > 0 && IsEqualCLSID(f.clsid, rclsid)) {
        --f.times;
        return f.hr;
      }
  }
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, DWORD* lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  pUnk->AddRef();
  *lpdwRegister = s.nextCookie++;
  s.classes.push_back({rclsid, pUnk, *lpdwRegister});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it)
      if (it->cookie == dwRegister) {
        object = it->object;
        s.classes.erase(it);
        break;
      }
  }
  if (!object) return E_INVALIDARG;
  object->Release();
  return S_OK;
}

void CoFreeUnusedLibraries() {
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  for (auto it = s.libraries.begin(); it != s.libraries.end();) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(it->second, "DllCanUnloadNow"));
    if (canUnload && canUnload() == S_OK) {
      dlclose(it->second);
      it = s.libraries.erase(it);
    } else {
      ++it;
    }
  }
}

void QxTestFailCoCreateInstance(REFCLSID rclsid, HRESULT hr, unsigned times) {
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.failures.push_back({rclsid, hr, times});
}

void QxTestClearCoCreateFailures() {
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.failures.clear();
}

unsigned QxTestCoCreateCount(REFCLSID rclsid) {
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  for (auto& [clsid, n] : s.createCounts)
    if (IsEqualCLSID(clsid, rclsid)) return n;
  return 0;
}

void QxTestResetCoCreateCounts() {
  ComState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.createCounts.clear();
}
