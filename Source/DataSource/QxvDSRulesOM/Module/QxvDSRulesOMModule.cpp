// QxvDSRulesOMModule.cpp - the module lock count and the class factory.
#include "Module/QxvDSRulesOMModule.h"

#include <new>

namespace {
std::atomic<LONG> g_moduleLocks{0};
}

void QxvModuleLock() { ++g_moduleLocks; }
void QxvModuleUnlock() {
  const LONG left = --g_moduleLocks;
  QX_ASSERT(left >= 0);  // every unlock has its lock: below zero, DllCanUnloadNow would answer wrong
  (void)left;
}
LONG QxvModuleLockCount() { return g_moduleLocks.load(); }

HRESULT CQxvClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  // An object whose members cannot be made answers a lack of memory: no
  // exception crosses the interface, which would leave the caller's
  // reference to this factory taken.
  try {
    return m_create(riid, ppv);
  } catch (const std::bad_alloc&) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT CQxvClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    QxvModuleLock();
  else
    QxvModuleUnlock();
  return S_OK;
}
