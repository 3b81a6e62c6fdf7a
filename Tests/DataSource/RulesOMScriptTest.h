// RulesOMScriptTest.h - a fixture for the script methods of the rules object:
// the sample application served in memory, a rules object initialised
// against it with one data unit set up, and calls by name through IDispatch
// as a script engine makes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "QxScriptCallSupport.h"
#include "Module/QxvDSRulesOMModule.h"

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

  // QX.<name> args...: by name through IDispatch, the variables of byRef
  // passed by reference after the literals; the method's own HRESULT (the
  // exception's code when it failed) and its result.
  HRESULT Script(const char16_t* name, const std::vector<QxScriptArg>& args, VARIANT* result = nullptr,
                 const std::vector<VARIANT*>& byRef = {}) {
    QxComPtr<IDispatch> qx;
    HRESULT hr = m_rules->QueryInterface(IID_IDispatch, qx.PutVoid());
    if (FAILED(hr)) return hr;
    std::u16string n(name);
    LPOLESTR names[1] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    hr = qx->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // Arguments travel last first.
    std::vector<VARIANT> argv;
    for (auto it = byRef.rbegin(); it != byRef.rend(); ++it) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BYREF | VT_VARIANT;
      v.pvarVal = *it;
      argv.push_back(v);
    }
    for (auto it = args.rbegin(); it != args.rend(); ++it) argv.push_back(it->Make());
    DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
    EXCEPINFO info{};
    QxTestVariant local;
    hr = qx->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result ? result : &local.v, &info, nullptr);
    for (VARIANT& v : argv)
      if (v.vt != (VT_BYREF | VT_VARIANT)) VariantClear(&v);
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
