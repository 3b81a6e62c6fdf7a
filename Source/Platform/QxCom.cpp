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
#include "QxPlatformInternal.h"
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

// Libraries stay loaded until the process ends.
ComState& State() { return qx_internal::ProcessWide<ComState>(); }

// The answer of a registry call that did not find the class's entry: a
// lack of memory says nothing of the registration.
HRESULT NotFound(LONG rc) { return rc == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : REGDB_E_CLASSNOTREG; }

// The InprocServer32 path of a class; REGDB_E_CLASSNOTREG when it is not registered.
HRESULT InprocServerPath(REFCLSID rclsid, std::string& path) {
  OLECHAR guid[40];
  StringFromGUID2(rclsid, guid, 40);
  std::u16string key = u"CLSID\\";
  key += guid;
  key += u"\\InprocServer32";
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h);
  if (rc != ERROR_SUCCESS) return NotFound(rc);
  // Closed on every path: the texts below may fail to be made.
  struct Closer {
    HKEY h;
    ~Closer() { RegCloseKey(h); }
  } closer{h};
  DWORD type = 0, size = 0;
  rc = RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return NotFound(rc);
  if (type != REG_SZ || size < sizeof(OLECHAR)) return REGDB_E_CLASSNOTREG;
  std::u16string buf(size / sizeof(OLECHAR), u'\0');
  rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  if (rc != ERROR_SUCCESS) return NotFound(rc);
  buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
  path = QxToUtf8(buf.c_str(), buf.size());
  return path.empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

HRESULT LibraryClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::string path;
  if (HRESULT hr = InprocServerPath(rclsid, path); FAILED(hr)) return hr;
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

// The class's path and the table of libraries are allocated: a lack of
// memory answers E_OUTOFMEMORY.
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
  return qx_internal::Answer(E_OUTOFMEMORY, [&] { return LibraryClassObject(rclsid, riid, ppv); });
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool injected = false;  // a test's failure, or its success with a null interface
  HRESULT hr = qx_internal::Answer(E_OUTOFMEMORY, [&] {
    ComState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    bool counted = false;
    for (auto& [clsid, n] : s.createCounts)
      if (IsEqualCLSID(clsid, rclsid)) {
        ++n;
        counted = true;
      }
    if (!counted) s.createCounts.push_back({rclsid, 1});  // a class's first creation allocates
    for (CreateFailure& f : s.failures)
      if (f.times > 0 && IsEqualCLSID(f.clsid, rclsid)) {
        --f.times;
        injected = true;
        return f.hr;
      }
    return S_OK;
  });
  if (injected || FAILED(hr)) return hr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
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
  // The entry is made before the reference and the cookie are taken.
  HRESULT hr = qx_internal::Answer(E_OUTOFMEMORY, [&] {
    s.classes.push_back({rclsid, pUnk, s.nextCookie});
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  pUnk->AddRef();
  *lpdwRegister = s.nextCookie++;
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
