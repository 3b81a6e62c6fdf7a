// TestInprocServer.cpp - a minimal in-process server for the loading tests:
// one class whose objects count themselves.
#include "QxPlatform.h"

namespace {

// Serves one COM class: DllGetClassObject matches kClsid and hands out a CFactory, whose
// CreateInstance makes CThing objects. Constructors and destructors keep g_objects, and LockServer
// keeps g_locks; DllCanUnloadNow allows unloading only when both are 0. Both counters are atomic
// because COM calls may arrive on several threads.
constexpr CLSID kClsid = QxGuid("6A1E2F40-1B2C-4D3E-8F90-A1B2C3D4E5F6");
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

class CThing : public IDispatch {
 public:
  CThing() { ++g_objects; }
  virtual ~CThing() { --g_objects; }
  QX_BEGIN_INTERFACE_TABLE(CThing)
  QX_INTERFACE(IDispatch)
  QX_END_INTERFACE_TABLE()
  HRESULT GetTypeInfoCount(UINT* p) override { return p ? (*p = 0, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Factories are not counted in g_objects, so a client that keeps only a factory holds the module
// through LockServer.
class CFactory : public IClassFactory {
 public:
  QX_BEGIN_INTERFACE_TABLE(CFactory)
  QX_INTERFACE(IClassFactory)
  QX_END_INTERFACE_TABLE()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Checked after the output is nulled, so a refused caller never sees a stale pointer.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto obj = QxMakeObject<CThing>();
    if (!obj) return E_OUTOFMEMORY;
    return obj->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

}  // namespace

extern "C" QXP_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = QxMakeObject<CFactory>();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);
}

// S_FALSE is also a success code, so callers must compare with S_OK and not use SUCCEEDED.
extern "C" QXP_API HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

extern "C" QXP_API long TestInprocServerObjects() { return g_objects; }
