// MemFaults.h - failure injection and call counting for the in-memory siblings.
//
// Every operation of an in-memory sibling starts with QX_MEM_OP("Interface::Method"):
// a failure armed for that name is answered instead of the real work, and
// the call is counted while a test counts calls (QxMemCountCalls). A failure
// armed with a success code answers that code with the operation's outputs
// left at their presets (null interfaces, zeros): that is how tests make a
// sibling "answer a null interface".
// Operations that several objects share (the tree of every dimension, the four
// custom dimensions) use QX_MEM_SCOPED_OP("IQxvDSTreeInfo::GetItemID", "Account"):
// the call counts under the plain name and under "IQxvDSTreeInfo::GetItemID[Account]",
// and a failure armed for the scoped name comes before one armed for the plain name.
//
// While nothing is armed and nothing counted (benchmarks, the host), an
// operation pays one relaxed atomic load and nothing else: the hook sits on
// every sibling call of the component's hot paths. Each call site is a
// constant-initialised record of its name that learns its table number the
// first time the hook is active, so no string is built or looked up per call.
// The tables are process-wide under one mutex, taken only while the hook is active.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "QxPlatform.h"

// Whether an armed failure must fire before it is cleared: a test fixture
// fails a test whose failure never fired (it guarded nothing), unless the
// test said that it may not (a sweep past the last call, say).
enum class QxMemFire { Must, MayNot };

// Arms a failure of the operation `op` for `times` calls after `skip` calls pass.
// `op` must name a fault site (see the table in MemFaults.cpp): an unknown
// name throws std::invalid_argument, which fails the test at once.
void QxMemFailOperation(const std::string& op, HRESULT hr, unsigned times = 1, unsigned skip = 0,
                        QxMemFire fire = QxMemFire::Must);
// Arms a failure of QueryInterface for `iid` on every in-memory object.
void QxMemFailQueryInterface(REFIID iid, HRESULT hr, unsigned times = 1, unsigned skip = 0,
                             QxMemFire fire = QxMemFire::Must);
// Starts or stops counting calls (off at start; the test fixture turns it on).
void QxMemCountCalls(bool on);
// Calls of `op` counted since the last reset (0 for calls made while not counting);
// an unknown name throws as QxMemFailOperation does.
unsigned QxMemCallCount(const std::string& op);
// Clears every armed failure and every counter; counting stays as it was.
void QxMemResetFaults();
// The names of the failures that had to fire and did not: those cleared since
// the last call, and those armed now. The list is emptied.
std::vector<std::string> QxMemTakeUnfiredFaults();

// Objects of the in-memory server alive now (tests assert it returns to its start).
long QxMemLiveObjects();

namespace qx_mem {

// Nonzero while a failure is armed or calls are counted. Every sibling call
// reads it and nothing writes it while no test arms or counts, so it fills a
// cache line of its own: no write to a neighbour makes the cores fetch it again.
struct alignas(64) CMemHookWord {
  std::atomic<unsigned> state{0};
};
extern CMemHookWord g_hook;
inline bool HookActive() noexcept { return g_hook.state.load(std::memory_order_relaxed) != 0; }

// One call site of an operation. `id` is its number in the tables, -1 until
// the hook first meets it; sites of the same name share one number.
struct COperationSite {
  constexpr explicit COperationSite(const char* opName) noexcept : name(opName) {}
  const char* const name;
  std::atomic<int> id{-1};
};

// With the hook active: counts the call; true with *hr set when the call is
// to fail or answer empty.
bool OperationFault(COperationSite& site, HRESULT* hr);
bool OperationFault(COperationSite& site, const char* scope, HRESULT* hr);
// The same by name, for callers without a site of their own.
bool OperationFault(const char* op, HRESULT* hr);
bool OperationFault(const char* op, const char* scope, HRESULT* hr);
bool QueryInterfaceFault(REFIID iid, HRESULT* hr);
void ObjectCreated();
void ObjectDestroyed();
}  // namespace qx_mem

#define QX_MEM_OP(name)                                                                  \
  do {                                                                                   \
    static constinit qx_mem::COperationSite qxMemSite_(name);                            \
    HRESULT qxMemHr_;                                                                    \
    if (qx_mem::HookActive() && qx_mem::OperationFault(qxMemSite_, &qxMemHr_)) return qxMemHr_; \
  } while (0)

#define QX_MEM_SCOPED_OP(name, scope)                                                           \
  do {                                                                                          \
    static constinit qx_mem::COperationSite qxMemSite_(name);                                   \
    HRESULT qxMemHr_;                                                                           \
    if (qx_mem::HookActive() && qx_mem::OperationFault(qxMemSite_, scope, &qxMemHr_)) return qxMemHr_; \
  } while (0)

// Base of every in-memory object: counted, with QueryInterface faults.
template <class T>
class CMemObject final : public T {
 public:
  template <class... A>
  explicit CMemObject(A&&... args) : T(std::forward<A>(args)...) {
    qx_mem::ObjectCreated();
  }
  ~CMemObject() { qx_mem::ObjectDestroyed(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    HRESULT hr;
    if (ppv && qx_mem::HookActive() && qx_mem::QueryInterfaceFault(riid, &hr)) {
      *ppv = nullptr;
      return hr;
    }
    return QxInternalQueryInterface(static_cast<T*>(this), T::QxInterfaceTable(), riid, ppv);
  }
  ULONG AddRef() override { return m_ref.AddRef(); }
  ULONG Release() override {
    ULONG left = m_ref.Release();
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return m_ref.Count(); }

 private:
  QxRefCount m_ref;
};

template <class T, class... A>
QxComPtr<CMemObject<T>> QxMemMake(A&&... args) {
  return QxComPtr<CMemObject<T>>::Adopt(new CMemObject<T>(std::forward<A>(args)...));
}

// A new object into *ppv as the interface riid, with one reference for the
// caller (QueryInterface faults apply).
template <class T, class... A>
HRESULT QxMemMakeAs(REFIID riid, void** ppv, A&&... args) {
  return QxMemMake<T>(std::forward<A>(args)...)->QueryInterface(riid, ppv);
}
template <class T, class... A>
HRESULT QxMemMakeUnknown(IUnknown** ppUnk, A&&... args) {
  return QxMemMakeAs<T>(IID_IUnknown, reinterpret_cast<void**>(ppUnk), std::forward<A>(args)...);
}

// The IDispatch part of a sibling's dual interface: the component calls
// siblings by vtable slot only, so these answer E_NOTIMPL.
template <class I>
class CMemDual : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* p) override {
    if (p) *p = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};
