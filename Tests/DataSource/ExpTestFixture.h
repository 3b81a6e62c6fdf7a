// ExpTestFixture.h - the fixture of the expression-statement tests: the
// sample application, a rules object initialised over it on East, 2025, in
// USD, with the three parse caches, and QX.Exp and QX.ABSExp called by name
// through IDispatch as a script engine calls them. Every test ends with all
// ten pool caches free.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace qx_exp_test {

using namespace qx_sample;

constexpr LONG kYTD = kMemViewYTD;

class ExpTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_TRUE(m_rules->m_bEnableRulesCaching);
    ASSERT_HR(S_OK, Unit(0, kJan));
    ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, m_disp.PutVoid()));
  }
  void TearDown() override {
    if (m_rules) ExpectPoolFree();
    m_disp.Reset();
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server.reset();
    DestroyAllParseCaches();
    QxMemTest::TearDown();
  }

  // East, 2025, in USD, for a period, with its currency cube and data buffer.
  HRESULT Unit(LONG rulesFunction, LONG period) { return UnitOf(kEast, kValueUSD, rulesFunction, period); }
  // An entity's data unit of Actual 2025 (no parent), with its currency cube and, unless
  // withBuffer is false, its data buffer.
  HRESULT UnitOf(LONG entity, LONG value, LONG rulesFunction, LONG period, bool withBuffer = true) {
    m_unit = m_server->MakeDataUnit(kActual, k2025, entity, -1, value);
    m_rules->SetRulesFunction(rulesFunction);
    TestBstr user(u"admin");
    HRESULT hr = m_rules->InitMembers(user.Get(), kActual, k2025, period, entity, -1, value, 0.0,
                                      m_unit.currencyCube.Get(), nullptr,
                                      withBuffer ? m_unit.dataBuffer.Get() : nullptr, m_unit.tempCubeCache.Get(),
                                      m_server->ErrorHandler());
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  // A script's call of a method whose arguments are all texts, given first to last: by name
  // through IDispatch; the method's own HRESULT, also when Invoke wraps it as an exception.
  HRESULT CallTexts(const char16_t* method, const std::vector<std::u16string>& texts) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(method)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> args(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::u16string& text = texts[texts.size() - 1 - i];  // arguments travel last first
      args[i].vt = VT_BSTR;
      args[i].bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO info{};
    VARIANT result;
    VariantInit(&result);
    hr = m_disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &info, nullptr);
    for (VARIANT& a : args) VariantClear(&a);
    VariantClear(&result);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? info.scode : hr;
  }
  // A script's call of QX.Exp or QX.ABSExp.
  HRESULT Call(const char16_t* method, const std::u16string& statement) { return CallTexts(method, {statement}); }
  HRESULT Exp(const std::u16string& statement) { return Call(u"Exp", statement); }
  HRESULT ABSExp(const std::u16string& statement) { return Call(u"absexp", statement); }  // names ignore case

  CMemCellKey Key(LONG account, LONG c1, LONG c2 = 0, LONG period = kJan, LONG icp = kQxvICPNone) const {
    return {kActual, k2025, period, kYTD, kEast, -1, kValueUSD, account, icp, c1, c2, 0, 0};
  }
  // The stored value of a cell of East's data unit, or "none" when it holds no cell.
  std::string Cell(LONG account, LONG c1, LONG c2 = 0, LONG period = kJan) const {
    CMemCell cell;
    if (!m_server->App()->GetCell(Key(account, c1, c2, period), &cell)) return "none";
    if (QxIsNoData(cell.value)) return "no data";
    return std::to_string(cell.value);
  }
  size_t CellCount() const { return m_server->App()->CountCells([](const qx_mem::SubCubeKey&) { return true; }); }

  void ExpectPoolFree() {
    for (LONG i = 0; i < 10; ++i) {
      BYTE inUse = 1;
      EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse));
      EXPECT_EQ(inUse, 0) << "pool slot " << i << " stayed lent";
    }
  }
  // What a statement must leave as it found it, whatever it did.
  void ExpectLeftAsBefore(LONG period = kJan) {
    const CQxvDSRulesOM& q = *m_rules;
    EXPECT_EQ(q.m_lScenario, kActual);
    EXPECT_EQ(q.m_lYear, k2025);
    EXPECT_EQ(q.m_lPeriod, period);
    EXPECT_EQ(q.m_lEntity, kEast);
    EXPECT_EQ(q.m_lParent, -1);
    EXPECT_EQ(q.m_lValue, kValueUSD);
    EXPECT_EQ(q.m_strInputParametersForErrorLogging.Str(), u"");
    for (const CWideString* s : {&q.m_expr.m_strExpression, &q.m_expr.m_strOperator, &q.m_expr.m_strLeftOperand,
                                 &q.m_expr.m_strRightOperand, &q.m_expr.m_strDestination, &q.m_expr.m_strStatement,
                                 &q.m_expr.m_strRightSide, &q.m_expr.m_strEmbeddedCall})
      EXPECT_TRUE(s->IsEmpty()) << "a work text kept " << U8(s->Str());
    ExpectPoolFree();
  }
  std::vector<HRESULT> Codes() const {
    std::vector<HRESULT> codes;
    for (const QxMemReport& r : Reports()) codes.push_back(r.hr);
    return codes;
  }
  // The statement's own report comes last, with the text as passed and the rules object's file.
  void ExpectStatementReport(HRESULT hr, std::u16string statement) {
    statement = statement.substr(0, statement.find(u'\0'));  // a message travels as a C string
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_FALSE(reports.empty());
    const QxMemReport& last = reports.back();
    EXPECT_HR(hr, last.hr);
    EXPECT_EQ(last.message.substr(0, statement.size()), statement);
    EXPECT_EQ(U8(last.file), "CQxvDSRulesOM.cpp");
    EXPECT_EQ(last.kind, QX_MSG_ERROR_HANDLER);
  }
  // Replaces the statement cache's entry for a text, so that a hit is seen by what it runs.
  void Plant(const std::u16string& statement, const std::u16string& destination, const CStringArray& texts,
             const CByteArray& kinds) {
    ASSERT_TRUE(g_pStatementParseCache->AddLocked(CWideString(statement), CWideString(destination), texts, kinds));
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxComPtr<IDispatch> m_disp;
  QxMemDataUnit m_unit;
};

}  // namespace qx_exp_test
