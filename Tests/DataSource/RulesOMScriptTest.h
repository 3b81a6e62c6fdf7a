// RulesOMScriptTest.h - a fixture for the script methods of the rules object:
// the sample application served in memory, a rules object initialised
// against it with one data unit set up, and calls by name through IDispatch
// as a script engine makes them.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "QxvDSRulesOMModule.h"

// One argument of a script call, owned: a text, a long, a double, or a
// variable passed by reference.
class QxScriptArg {
 public:
  QxScriptArg(const char16_t* text) {  // NOLINT: scripts write literals
    VariantInit(&m_v);
    m_v.vt = VT_BSTR;
    m_v.bstrVal = SysAllocString(text);
  }
  QxScriptArg(LONG n) {  // NOLINT
    VariantInit(&m_v);
    m_v.vt = VT_I4;
    m_v.lVal = n;
  }
  static QxScriptArg ByRef(VARIANT* variable) {
    QxScriptArg a(LONG{0});
    a.m_v.vt = VT_BYREF | VT_VARIANT;
    a.m_v.pvarVal = variable;
    return a;
  }
  QxScriptArg(const QxScriptArg& o) { VariantInit(&m_v), VariantCopy(&m_v, &o.m_v); }
  QxScriptArg& operator=(const QxScriptArg&) = delete;
  ~QxScriptArg() { VariantClear(&m_v); }
  const VARIANT& Get() const { return m_v; }

 private:
  VARIANT m_v;
};

// A VARIANT that clears itself.
struct QxTestVariant {
  VARIANT v;
  QxTestVariant() { VariantInit(&v); }
  ~QxTestVariant() { VariantClear(&v); }
  QxTestVariant(const QxTestVariant&) = delete;
  QxTestVariant& operator=(const QxTestVariant&) = delete;
  std::string Text() const { return v.vt == VT_BSTR ? U8Bstr(v.bstrVal) : std::string(); }
};

class RulesOMScriptTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_HR(S_OK, Unit(0));
  }
  void TearDown() override {
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // Sets the rules function and the data unit as the host does (with the
  // in-memory cubes and the host's error handler), then forgets the calls and
  // reports that made.
  HRESULT Unit(LONG rulesFunction, LONG entity = qx_sample::kEast, LONG parent = -1,
               LONG value = qx_sample::kValueUSD, LONG period = qx_sample::kJan, LONG scenario = qx_sample::kActual,
               LONG year = qx_sample::k2025, const char16_t* user = u"admin") {
    m_unit = m_server->MakeDataUnit(scenario, year, entity, parent, value);
    HRESULT hr = m_rules->SetRulesFunction(rulesFunction);
    if (FAILED(hr)) return hr;
    TestBstr b(user);
    hr = m_rules->InitMembers(user ? b.Get() : nullptr, scenario, year, period, entity, parent, value, 0.0,
                              m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                              m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  // QX.<name> args...: by name through IDispatch; the method's own HRESULT
  // (the exception's code when it failed) and its result.
  HRESULT Script(const char16_t* name, std::initializer_list<QxScriptArg> args, VARIANT* result = nullptr) {
    QxComPtr<IDispatch> qx;
    HRESULT hr = m_rules->QueryInterface(IID_IDispatch, qx.PutVoid());
    if (FAILED(hr)) return hr;
    std::u16string n(name);
    LPOLESTR names[1] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    hr = qx->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.size());
    size_t i = args.size();
    for (const QxScriptArg& a : args) reversed[--i] = a.Get();  // borrowed: the QxScriptArgs own them
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    QxTestVariant local;
    hr = qx->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result ? result : &local.v, &info, nullptr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? info.scode : hr;
  }

  // The codes the error handler received since the last Unit or ClearReports.
  std::vector<HRESULT> Codes() const {
    std::vector<HRESULT> codes;
    for (const QxMemReport& r : Reports()) codes.push_back(r.hr);
    return codes;
  }

  CMemApplication& App() { return *m_server->App(); }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_unit;
};
