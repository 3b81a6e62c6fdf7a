// QxComObject.h - reference counting, QueryInterface tables and the smart pointer.
//
// A class lists the interfaces it implements in a static table; the final
// class `QxComObject<T>` adds the three IUnknown methods once for all of
// them. Reference counts are atomic; a release below zero aborts, because it
// means a caller already used a freed object.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "QxAssert.h"
#include "QxHResult.h"
#include "QxUnknown.h"

struct QxInterfaceEntry {
  const IID* piid;                // null ends the table
  IUnknown* (*cast)(void* self);  // from the implementing class to the interface
};

// The first entry also answers IID_IUnknown, so every query for IUnknown
// gives the same pointer (object identity).
#define QX_BEGIN_INTERFACE_TABLE(Class)                    \
  static const QxInterfaceEntry* QxInterfaceTable() {      \
    using QxThis = Class;                                  \
    static constexpr QxInterfaceEntry table[] = {
#define QX_INTERFACE(I)                                                                  \
  {&QxUuidOf<I>::value, [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<QxThis*>(p)); }},
// An interface reached through one of several bases (IDispatch of a dual interface).
#define QX_INTERFACE_VIA(I, Path)                                                \
  {&QxUuidOf<I>::value, [](void* p) -> IUnknown* {                               \
     return static_cast<I*>(static_cast<Path*>(static_cast<QxThis*>(p)));        \
   }},
#define QX_END_INTERFACE_TABLE() \
  {nullptr, nullptr}             \
  }                              \
  ;                              \
  return table;                  \
  }

// Looks riid up in the table; on a hit stores the interface with a reference
// added, on a miss nulls *ppv and answers E_NOINTERFACE.
inline HRESULT QxInternalQueryInterface(void* self, const QxInterfaceEntry* table, REFIID riid,
                                        void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!table || !table[0].piid) return E_NOINTERFACE;
  const QxInterfaceEntry* hit = IsEqualIID(riid, IID_IUnknown) ? table : nullptr;
  for (const QxInterfaceEntry* e = table; !hit && e->piid; ++e)
    if (IsEqualIID(*e->piid, riid)) hit = e;
  if (!hit) return E_NOINTERFACE;
  IUnknown* itf = hit->cast(self);
  itf->AddRef();
  *ppv = itf;
  return S_OK;
}

class QxRefCount {
 public:
  ULONG AddRef() {
    const ULONG before = m_count.fetch_add(1, std::memory_order_relaxed);
    // A count that reached 0 belongs to an object being destroyed: a
    // reference taken now would outlive it.
    QX_ASSERT(before != 0);
    return before + 1;
  }
  ULONG Release() {
    ULONG before = m_count.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 0) {
      std::fputs("QxRefCount: Release below zero\n", stderr);
      std::abort();
    }
    return before - 1;
  }
  ULONG Count() const { return m_count.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> m_count{1};
};

// The concrete object: T's interfaces with one reference count. Made with a
// count of 1 owned by the creator.
template <class T>
class QxComObject final : public T {
 public:
  template <class... A>
  explicit QxComObject(A&&... args) : T(std::forward<A>(args)...) {}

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
class QxComPtr {
 public:
  QxComPtr() = default;
  QxComPtr(std::nullptr_t) {}
  // Takes over a reference the caller owns.
  static QxComPtr Adopt(T* p) {
    QxComPtr r;
    r.m_p = p;
    return r;
  }
  // Adds a reference of its own.
  static QxComPtr Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }
  QxComPtr(const QxComPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  QxComPtr(QxComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U>
  QxComPtr(const QxComPtr<U>& o) : m_p(o.Get()) {
    if (m_p) m_p->AddRef();
  }
  ~QxComPtr() { Reset(); }
  QxComPtr& operator=(const QxComPtr& o) {
    if (o.m_p) o.m_p->AddRef();
    Reset();
    m_p = o.m_p;
    return *this;
  }
  QxComPtr& operator=(QxComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      m_p = o.m_p;
      o.m_p = nullptr;
    }
    return *this;
  }
  QxComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  void Reset() {
    if (T* p = m_p) {
      m_p = nullptr;
      p->Release();
    }
  }
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  // For out-parameters: releases the current pointer first.
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  HRESULT CopyTo(T** pp) const {
    if (!pp) return E_POINTER;
    *pp = m_p;
    if (m_p) m_p->AddRef();
    return S_OK;
  }
  template <class U>
  HRESULT As(QxComPtr<U>* out) const {
    if (!out) return E_POINTER;
    if (!m_p) {
      out->Reset();
      return E_POINTER;
    }
    return m_p->QueryInterface(QxUuidOf<U>::value, out->PutVoid());
  }

 private:
  T* m_p = nullptr;
};

// Makes a new object with one reference owned by the result; null when memory is exhausted.
template <class T, class... A>
QxComPtr<QxComObject<T>> QxMakeObject(A&&... args) {
  return QxComPtr<QxComObject<T>>::Adopt(new (std::nothrow) QxComObject<T>(std::forward<A>(args)...));
}
