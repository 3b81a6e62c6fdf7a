// QxTestSupport.h - helpers shared by every test: HRESULT assertions that
// print code names, UTF-16 text helpers and a reference-counting fake.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QxPlatform.h"

inline std::string QxHrText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  const char* name = QxHResultName(hr);
  return name ? std::string(name) + " (" + buf + ")" : std::string(buf);
}

inline ::testing::AssertionResult QxHrEqual(const char* expectedExpr, const char* actualExpr, HRESULT expected,
                                            HRESULT actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actualExpr << " gave " << QxHrText(actual) << ", expected "
                                       << expectedExpr << " = " << QxHrText(expected);
}

#define EXPECT_HR(expected, expr) EXPECT_PRED_FORMAT2(QxHrEqual, expected, expr)
#define ASSERT_HR(expected, expr) ASSERT_PRED_FORMAT2(QxHrEqual, expected, expr)

// UTF-8 view of UTF-16 text, for assertions and messages.
inline std::string U8(const OLECHAR* s) { return s ? QxToUtf8(s) : std::string(); }
inline std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }
inline std::string U8Bstr(BSTR s) { return QxToUtf8(s, SysStringLen(s)); }

// Numbers whose written exponents mislead about their value: 1 followed by
// 400 zeros and "e-5" is 1e395, beyond the doubles; "0." followed by 330
// zeros and a 1 is 1e-331, below them.
inline const char16_t* QxTestOneE395() {
  static const std::u16string text = u"1" + std::u16string(400, u'0') + u"e-5";
  return text.c_str();
}
inline const char16_t* QxTestOneEMinus331() {
  static const std::u16string text = u"0." + std::u16string(330, u'0') + u"1";
  return text.c_str();
}

// Owns a BSTR for a test's scope.
class TestBstr {
 public:
  explicit TestBstr(const char16_t* s) : m_b(SysAllocString(s)) {}
  TestBstr() = default;
  ~TestBstr() { SysFreeString(m_b); }
  TestBstr(const TestBstr&) = delete;
  TestBstr& operator=(const TestBstr&) = delete;
  BSTR Get() const { return m_b; }
  BSTR* Put() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  std::u16string Str() const { return m_b ? std::u16string(m_b, SysStringLen(m_b)) : std::u16string(); }

 private:
  BSTR m_b = nullptr;
};

// An IDispatch that only counts references; tests assert that every
// reference a call took was given back.
class CountingDispatch : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    EXPECT_GT(refs, 0) << "released below zero";
    return static_cast<ULONG>(--refs);
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  int refs = 0;  // references held by others; the test owns the object itself
};
