// MemTestHelpers.h - helpers of the in-memory server's tests: a fixture with the
// sample application behind a server, interface queries, ID lists out of
// VARIANTs, and calls through raw vtable slots.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemBuilder.h"
#include "MemServer.h"
#include "MemSupport.h"
#include "QxMemTestSupport.h"
#include "QxvDSData.h"
#include "QxvDSMetadata.h"
#include "QxvDSOrgByPeriod.h"

template <class I>
QxComPtr<I> Query(IUnknown* unk) {
  QxComPtr<I> p;
  if (unk) unk->QueryInterface(QxUuidOf<I>::value, p.PutVoid());
  return p;
}

// The IDs of a VARIANT list (VT_EMPTY: none); clears the VARIANT.
inline std::vector<LONG> TakeIds(VARIANT* v) {
  std::vector<LONG> ids;
  EXPECT_TRUE(QxMemReadIds(*v, &ids)) << "not a VT_I4 list, vt=" << v->vt;
  VariantClear(v);
  return ids;
}

inline std::string TakeText(BSTR* b) {
  std::string s = *b ? U8Bstr(*b) : std::string();
  SysFreeString(*b);
  *b = nullptr;
  return s;
}

// Calls vtable slot `slot` of an interface pointer with the given arguments.
template <class I, class... A>
HRESULT CallSlot(I* itf, int slot, A... args) {
  using Fn = HRESULT (*)(I*, A...);
  void** vtbl = *reinterpret_cast<void***>(itf);
  return reinterpret_cast<Fn>(vtbl[slot])(itf, args...);
}

// The vtable slot of a virtual member function (Itanium C++ ABI: the member
// pointer holds 1 + the byte offset of the vtable entry).
template <class F>
int SlotOf(F memberFunction) {
  static_assert(sizeof(F) == 2 * sizeof(void*));
  uintptr_t raw[2];
  std::memcpy(raw, &memberFunction, sizeof raw);
  return (raw[0] & 1) ? static_cast<int>((raw[0] - 1) / sizeof(void*)) : -1;
}

// A server over a fresh sample application per test, with its dimension objects at hand.
class MemSampleTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_metadata = Query<IQxvDSMetadata>(m_server->Metadata());
    m_data = Query<IQxvDSData2>(m_server->Data());
    ASSERT_TRUE(m_metadata && m_data);
  }
  void TearDown() override {
    m_metadata.Reset();
    m_data.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }

  CMemApplication& App() { return *m_server->App(); }

  // The object of a dimension (0 to 11) from its metadata getter, queried for I.
  template <class I>
  QxComPtr<I> Dimension(LONG dim) {
    QxComPtr<IUnknown> unk;
    HRESULT hr = CallSlot(m_metadata.Get(), 8 + dim, unk.Put());
    EXPECT_HR(S_OK, hr);
    return Query<I>(unk.Get());
  }
  QxComPtr<IQxvDSTreeInfo> Tree(LONG dim) { return Dimension<IQxvDSTreeInfo>(dim); }

  LONG IdOf(LONG dim, const char16_t* label) {
    LONG id = -2;
    TestBstr b(label);
    EXPECT_HR(S_OK, Tree(dim)->GetItemID(b.Get(), &id));
    return id;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<IQxvDSData2> m_data;
};
