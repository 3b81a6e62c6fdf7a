// DimensionScriptFixture.h - the dimension objects as a rule script meets them:
// a rules object initialised against the sample application for a data unit
// (Actual, 2025, Jan, East in USD), its QX objects reached by property name,
// and a runner for tables of script calls with their results and reports.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxFailingNew.h"
#include "QxMemTestSupport.h"
#include "QxScriptCallSupport.h"
#include "Module/QxvDSRulesOMModule.h"
#include "SampleMemberLists.h"

// A sibling's own failure code, for injected failures.
inline constexpr HRESULT kQxInjected = static_cast<HRESULT>(0x80047A01);

// One report as the tables write it: "NAME (0x...) flags 1,1 [parameter]".
inline std::string QxRep(HRESULT hr, LONG flag1, LONG flag2, const std::string& param) {
  return QxHrText(hr) + " flags " + std::to_string(flag1) + "," + std::to_string(flag2) + " [" + param + "]";
}
inline std::string QxRep(HRESULT hr, LONG flags, const std::string& param) { return QxRep(hr, flags, flags, param); }
// A report of one of several files: "Entities: " and QxRep, the file named
// without "CQxvRulesOM" or "CQxvDS" and ".cpp" (the rules object is "RulesOM").
inline std::string QxRepIn(std::string file, HRESULT hr, LONG flag1, LONG flag2, const std::string& param) {
  for (const char* prefix : {"CQxvRulesOM", "CQxvDS"})
    if (file.rfind(prefix, 0) == 0) file.erase(0, std::string(prefix).size());
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".cpp") == 0) file.resize(file.size() - 4);
  return file + ": " + QxRep(hr, flag1, flag2, param);
}

// One script call: QX.<object>.<method> args; when fault names an in-memory
// operation, that operation fails with kQxInjected during the call; the
// operations of notCalled must not be called.
struct QxScriptRow {
  const char16_t* method;
  std::vector<QxScriptArg> args;
  HRESULT hr;
  std::string result;                // QxScriptShow of the result; "(empty)" after a failure
  std::vector<std::string> reports;  // what the error handler receives, in order
  const char* fault = nullptr;
  std::vector<const char*> notCalled = {};
};

class DimensionScriptTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    Serve(QxMemBuildSampleApp(), true);
  }
  void TearDown() override {
    m_qx.Reset();
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // A rules object over `app`, initialised, set to Calculate and to the data
  // unit; with withSampleLists, the member lists of the sample's script.
  void Serve(std::shared_ptr<CMemApplication> app, bool withSampleLists = false) {
    m_qx.Reset();
    m_rules.Reset();
    m_unit = QxMemDataUnit{};
    m_server = std::make_unique<QxMemServer>(std::move(app));
    if (withSampleLists) QxTestLoadSampleMemberLists(*m_server);
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr name(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
    ASSERT_HR(S_OK, InitMembers(qx_sample::kEast, -1, qx_sample::kValueUSD));
    ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, m_qx.PutVoid()));
    ClearReports();
  }

  HRESULT InitMembers(LONG entity, LONG parent, LONG value, LONG year = qx_sample::k2025,
                      LONG period = qx_sample::kJan) {
    using namespace qx_sample;
    m_unit = m_server->MakeDataUnit(kActual, year, entity, parent, value);
    TestBstr user(u"admin");
    return m_rules->InitMembers(user.Get(), kActual, year, period, entity, parent, value, 45000.5,
                                m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                                m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
  }

  // The source cell of a consolidation record, which sets the current account and customs.
  void SetSource(LONG account, std::array<LONG, 4> customs) {
    using namespace qx_sample;
    ASSERT_HR(S_OK, m_rules->InitConsolSourceMembers(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, account,
                                                     kQxvICPNone, customs[0], customs[1], customs[2], customs[3],
                                                     1.0));
  }

  // QX.<name>, as a script reaches it.
  QxComPtr<IDispatch> Object(const std::u16string& name) {
    QxComPtr<IDispatch> object = QxScriptObject(m_qx.Get(), name);
    EXPECT_TRUE(object) << "QX." << U8(name);
    return object;
  }

  // The reports since the last call, each checked to name `file`; with a null
  // file, reports of several files, each line led by its file (QxRepIn).
  std::vector<std::string> ReportLines(const char* file) {
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      if (!file) {
        lines.push_back(QxRepIn(U8(r.file), r.hr, r.flag1, r.flag2, U8(r.param)));
        continue;
      }
      EXPECT_EQ(U8(r.file), file);
      lines.push_back(QxRep(r.hr, r.flag1, r.flag2, U8(r.param)));
    }
    ClearReports();
    return lines;
  }

  // Runs each row against QX.<object>, whose reports must name `file` (null: any, see ReportLines).
  void RunRows(const std::u16string& object, const char* file, const std::vector<QxScriptRow>& rows) {
    QxComPtr<IDispatch> target = Object(object);
    ASSERT_TRUE(target);
    for (const QxScriptRow& r : rows) {
      std::string call = "QX." + U8(object) + "." + U8(r.method);
      for (size_t i = 0; i < r.args.size(); ++i) call += (i ? ", " : " ") + r.args[i].Text();
      SCOPED_TRACE(call + (r.fault ? std::string(" with ") + r.fault + " failing" : std::string()));
      QxMemResetFaults();
      ClearReports();
      if (r.fault) QxMemFailOperation(r.fault, kQxInjected);
      const QxScriptResult got = QxScriptCall(target.Get(), r.method, r.args);
      EXPECT_HR(r.hr, got.hr);
      EXPECT_EQ(got.text, r.result);
      EXPECT_EQ(ReportLines(file), r.reports);
      for (const char* op : r.notCalled) EXPECT_EQ(QxMemCallCount(op), 0u) << op << " was called";
    }
  }

  // One run of a fault sweep: the call's result, its reports (as
  // ReportLines(nullptr) gives them) and the platform's blocks it left.
  struct QxFaultRun {
    QxScriptResult result;
    std::vector<std::string> reports;
    long blocks;
    unsigned long lacksOfMemory;  // that the component counted where it answered another code
  };
  // QX.<object>.<method> args with operator new failing at each of the
  // component's calls in turn: those its second unfaulted run made (the
  // first makes what later runs find made), the test's own allocations
  // around Invoke left out. judge(arm's run, unfaulted run) for each arm,
  // until a check fails; answers the unfaulted run.
  template <class Judge>
  QxFaultRun SweepFailingNews(const std::u16string& object, const char16_t* method,
                              const std::vector<QxScriptArg>& args, Judge&& judge) {
    QxComPtr<IDispatch> target = Object(object);
    uint64_t calls = 0;
    bool fired = false;
    const auto run = [&](int64_t arm) {
      ClearReports();
      const unsigned long lacks = QxCaughtLacksOfMemory();
      QxTestCountPlatformBlocks(true);
      QxTestPauseNews(true);
      if (arm < 0)
        QxTestCountNews(true);
      else
        QxTestFailNewAfter(static_cast<uint64_t>(arm));
      QxScriptResult result = QxScriptCall(target.Get(), method, args, [](bool live) { QxTestPauseNews(!live); });
      calls = QxTestNewCalls();
      fired = arm >= 0 && QxTestNewFailureFired();
      QxTestClearNewFaults();
      const long blocks = QxTestPlatformBlocks();
      QxTestCountPlatformBlocks(false);
      return QxFaultRun{std::move(result), ReportLines(nullptr), blocks, QxCaughtLacksOfMemory() - lacks};
    };
    run(-1);
    const QxFaultRun unfaulted = run(-1);
    const uint64_t arms = calls;
    for (uint64_t arm = 0; arm < arms && !::testing::Test::HasFailure(); ++arm) {
      SCOPED_TRACE("operator new failing at the component's call " + std::to_string(arm + 1));
      const QxFaultRun got = run(static_cast<int64_t>(arm));
      EXPECT_TRUE(fired) << "the armed call was not reached";
      judge(got, unfaulted);
    }
    return unfaulted;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_unit;
  QxComPtr<IDispatch> m_qx;
};
