// QxvDSRulesOMModule.h - the module: its lock count, the objects it makes,
// and the class factory of its three creatable classes.
//
// Every object made through CQxvObject<T> holds the module while it lives,
// as does a locked class factory, so DllCanUnloadNow can tell when nothing of
// the module is in use. Objects that must not hold the module (the data
// caches a data unit keeps) are made through CQxvObjectNoLock<T>.
#pragma once

#include <atomic>
#include <new>

#include "QxPlatform.h"

void QxvModuleLock();
void QxvModuleUnlock();
LONG QxvModuleLockCount();

template <class T, bool HoldModule>
class CQxvObjectBase final : public T {
 public:
  template <class... A>
  explicit CQxvObjectBase(A&&... args) : T(std::forward<A>(args)...) {
    if constexpr (HoldModule) QxvModuleLock();
  }
  ~CQxvObjectBase() {
    if constexpr (HoldModule) QxvModuleUnlock();
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return QxInternalQueryInterface(static_cast<T*>(this), T::QxInterfaceTable(), riid, ppv);
  }
  ULONG AddRef() override { return m_ref.AddRef(); }
  ULONG Release() override {
    ULONG left = m_ref.Release();
    if (left == 0) delete this;
    return left;
  }

 private:
  QxRefCount m_ref;
};

template <class T>
using CQxvObject = CQxvObjectBase<T, true>;
template <class T>
using CQxvObjectNoLock = CQxvObjectBase<T, false>;

// A new object with one reference owned by the result; null when memory is exhausted.
template <class T, class... A>
QxComPtr<CQxvObject<T>> QxvMakeObject(A&&... args) {
  return QxComPtr<CQxvObject<T>>::Adopt(new (std::nothrow) CQxvObject<T>(std::forward<A>(args)...));
}
template <class T, class... A>
QxComPtr<CQxvObjectNoLock<T>> QxvMakeObjectNoLock(A&&... args) {
  return QxComPtr<CQxvObjectNoLock<T>>::Adopt(new (std::nothrow) CQxvObjectNoLock<T>(std::forward<A>(args)...));
}

// The standard class factory of one creatable class: no aggregation.
using QxvCreateFn = HRESULT (*)(REFIID riid, void** ppv);

class CQxvClassFactory : public IClassFactory {
 public:
  explicit CQxvClassFactory(QxvCreateFn create) : m_create(create) {}
  QX_BEGIN_INTERFACE_TABLE(CQxvClassFactory)
  QX_INTERFACE(IClassFactory)
  QX_END_INTERFACE_TABLE()
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  QxvCreateFn m_create;
};

template <class T>
HRESULT QxvCreateInstance(REFIID riid, void** ppv) {
  auto obj = QxvMakeObject<T>();
  if (!obj) return E_OUTOFMEMORY;
  return obj->QueryInterface(riid, ppv);
}
