// QxCom.h - object creation, class registration and per-thread error information.
//
// CoCreateInstance looks a class up first among the class objects registered
// in this process (the in-memory sibling components register theirs), then in
// the registry under CLSID\{...}\InprocServer32, whose default value names a
// shared library that exports DllGetClassObject. Libraries stay loaded until
// CoFreeUnusedLibraries finds that they can be unloaded.
#pragma once

#include "QxGuid.h"
#include "QxHResult.h"
#include "QxUnknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();

// Aggregation is not supported: a non-null pUnkOuter gives CLASS_E_NOAGGREGATION.
// REGDB_E_CLASSNOTREG when the class is neither registered in the process nor
// in the registry, CO_E_DLLNOTFOUND when its library cannot be loaded,
// CO_E_ERRORINDLL when the library lacks DllGetClassObject, E_OUTOFMEMORY
// when memory ran out; otherwise the result of the class object. *ppv is
// null on every failure.
QXP_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                 void** ppv);
QXP_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                 void** ppv);
// Registers a class object for this process; the platform holds a reference until revoked.
QXP_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                      DWORD* lpdwRegister);
QXP_API HRESULT CoRevokeClassObject(DWORD dwRegister);
// Unloads every loaded library whose DllCanUnloadNow answers S_OK.
QXP_API void CoFreeUnusedLibraries();

// Error information of the calling thread. GetErrorInfo hands out the pending
// object (S_OK) and takes it off the thread, or answers S_FALSE with null.
QXP_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// Replaces the pending object (null clears it); the thread holds a reference.
QXP_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// A new, empty error object; query it for IErrorInfo to set it.
QXP_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// Test hooks: the next `times` creations of rclsid through CoCreateInstance
// fail with hr (a success code with null answers S_OK and a null interface).
QXP_API void QxTestFailCoCreateInstance(REFCLSID rclsid, HRESULT hr, unsigned times = 1);
QXP_API void QxTestClearCoCreateFailures();
// Number of CoCreateInstance calls for rclsid since the process started or the counters were reset.
QXP_API unsigned QxTestCoCreateCount(REFCLSID rclsid);
QXP_API void QxTestResetCoCreateCounts();
