// QX.Scenario: the scenario attributes by label or for the current scenario,
// with no current scenario, for labels that are no scenario, and when the
// metadata or the security component fails.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Dimensions/CQxvRulesOMScenarios.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// Differs from the codes the methods raise themselves, so a row shows whether a method passes a
// failure on or replaces it with its own.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);  // a sibling's own failure code

// Builds the same text as ReportLines, with one value for both flags. The two formats must change
// together, or every row that expects a report fails.
std::string Rep(HRESULT hr, LONG flags, const std::string& param) {
  return QxHrText(hr) + " flags " + std::to_string(flags) + "," + std::to_string(flags) + " [" + param + "]";
}

// A script method with a label, its result shown as text: 'text' or null, TRUE or FALSE, a number.
using Call = std::function<HRESULT(CQxvRulesOMScenarios&, BSTR, std::string*)>;

// The quotes keep an empty string, '', apart from a null one, which the rows treat as different
// results.
std::string Show(BSTR b) { return b ? "'" + U8Bstr(b) + "'" : "null"; }
// Prints "?" for a value that is neither VARIANT_TRUE nor VARIANT_FALSE, such as a preset of 77
// that the method left alone.
std::string Show(VARIANT_BOOL b) { return b == VARIANT_TRUE ? "TRUE" : b == VARIANT_FALSE ? "FALSE" : "?"; }
std::string Show(LONG v) { return std::to_string(v); }

template <class T>
Call Of(HRESULT (CQxvRulesOMScenarios::*method)(BSTR, T*)) {
  // Wraps a method so that results of three types fit in one table: it calls the method, turns the
  // value into text and frees it if it is a string. The value is shown even after a failure,
  // because the rows also state what a failed call leaves in the out-parameter.
  return [method](CQxvRulesOMScenarios& o, BSTR label, std::string* shown) {
    T value{};
    // A string starts as null instead, since it is passed to SysFreeString below and an arbitrary
    // pointer would break that. For the other types a method that writes nothing shows as 77 or
    // "?", which no row expects.
    if constexpr (!std::is_same_v<T, BSTR>) value = 77;  // to see the preset written
    HRESULT hr = (o.*method)(label, &value);
    *shown = Show(value);
    if constexpr (std::is_same_v<T, BSTR>) SysFreeString(value);
    return hr;
  };
}

const Call kUD1 = Of(&CQxvRulesOMScenarios::UD1), kUD2 = Of(&CQxvRulesOMScenarios::UD2),
           kUD3 = Of(&CQxvRulesOMScenarios::UD3), kConsolidateYTD = Of(&CQxvRulesOMScenarios::ConsolidateYTD),
           kDefaultView = Of(&CQxvRulesOMScenarios::DefaultView), kDefaultFreq = Of(&CQxvRulesOMScenarios::DefaultFreq),
           kSecurityClass = Of(&CQxvRulesOMScenarios::SecurityClass),
           kNumPeriods = Of(&CQxvRulesOMScenarios::NumPeriods),
           kSupportsPM = Of(&CQxvRulesOMScenarios::SupportsProcessManagement);

// The scenario attributes of the metadata; none is asked for scenario -1.
const char* const kAttributeOps[] = {
    "IQxvDSScenarios::GetUserDefined",   "IQxvDSScenarios::GetConsolidateYTD", "IQxvDSScenarios::GetDefaultView",
    "IQxvDSScenarios::GetDefaultFreq",   "IQxvDSScenarios::GetSecurityClass",
    "IQxvDSScenarios::GetSupportsProcessManagement"};

// Tests the scenarios object by itself: it is initialised directly with the metadata, member list
// and security of an in-memory server. The rules object is only created and handed over, never
// initialised.
class ScenariosTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
    // Changed before the server is built, so that Budget differs from Actual in frequency: the
    // rows expect 4 periods for Budget and 12 for Actual.
    app->Dim(kMemDimScenario).Find(kBudget)->scenario.defaultFrequency = kQuarterly;
    m_server = std::make_unique<QxMemServer>(app);
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    m_scenarios = QxvMakeObject<CQxvRulesOMScenarios>();
    ASSERT_HR(S_OK, m_scenarios->Initialize(m_metadata.Get(), static_cast<IQxvDSRulesOM*>(m_rules.Get()),
                                            m_server->MemberList(), m_server->Security()));
    // Set by hand, as nothing in this fixture supplies the host's handler to the object.
    m_scenarios->m_pIUnkErrorHandler = m_server->ErrorHandler();
    ClearReports();
  }
  void TearDown() override {
    // The objects that use the server's components go before the server does.
    m_scenarios.Reset();
    m_rules.Reset();
    m_metadata.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // Returns the reports in order and clears them, so each call covers only what was reported since
  // the one before.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      EXPECT_EQ(U8(r.file), "CQxvRulesOMScenarios.cpp");
      lines.push_back(QxHrText(r.hr) + " flags " + std::to_string(r.flag1) + "," + std::to_string(r.flag2) + " [" +
                      U8(r.param) + "]");
    }
    ClearReports();
    return lines;
  }
  // Adds up the calls made to the attribute operations, so that one number can show the metadata
  // was left alone.
  unsigned AttributeCalls() const {
    unsigned n = 0;
    for (const char* op : kAttributeOps) n += QxMemCallCount(op);
    return n;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxComPtr<CQxvObject<CQxvRulesOMScenarios>> m_scenarios;
};

struct Row {
  const char* method;
  const Call* call;
  // An empty label means the current scenario. The lookup ignores case, as "budget" and "BUDGET"
  // show.
  const char16_t* label;
  // The value -1 stands for no current scenario.
  LONG current;
  const char* fault;  // an operation made to fail, or null
  HRESULT hr;
  std::string result;
  // The expected reports, in the order they are made.
  std::vector<std::string> reports;
};

TEST_F(ScenariosTest, Attributes) {
  // The lookup's own report. It comes first, before that of the method which asked for the label.
  const std::string badLabel = Rep(QXV_E_BAD_SCENARIO, 1, "NoSuch");
  // Each row gives the returned code, the value left in the out-parameter and the reports, because
  // these can differ. With GetSecurityClass failing, SecurityClass returns the injected code but
  // reports QXV_E_UNEXPECTED. DefaultFreq returns and reports the injected code with flags 0,
  // while UD2 replaces it by QXV_E_UD2 in both places.
  const std::vector<Row> rows = {
      // By label and for the current scenario (Actual).
      {"UD1", &kUD1, u"", kActual, nullptr, S_OK, "'Reported'", {}},
      {"UD1", &kUD1, u"budget", kActual, nullptr, S_OK, "'Plan'", {}},
      {"UD2", &kUD2, u"", kActual, nullptr, S_OK, "''", {}},
      {"UD3", &kUD3, u"Budget", kActual, nullptr, S_OK, "''", {}},
      {"ConsolidateYTD", &kConsolidateYTD, u"", kActual, nullptr, S_OK, "TRUE", {}},
      {"ConsolidateYTD", &kConsolidateYTD, u"Budget", kActual, nullptr, S_OK, "FALSE", {}},
      {"DefaultView", &kDefaultView, u"", kActual, nullptr, S_OK, "'YTD'", {}},
      {"DefaultView", &kDefaultView, u"Budget", kActual, nullptr, S_OK, "'Periodic'", {}},
      {"DefaultFreq", &kDefaultFreq, u"", kActual, nullptr, S_OK, "'Monthly'", {}},
      {"DefaultFreq", &kDefaultFreq, u"Budget", kActual, nullptr, S_OK, "'Quarterly'", {}},
      {"SecurityClass", &kSecurityClass, u"", kActual, nullptr, S_OK, "'ActualData'", {}},
      {"SecurityClass", &kSecurityClass, u"Budget", kActual, nullptr, S_OK, "''", {}},  // no class
      {"NumPeriods", &kNumPeriods, u"", kActual, nullptr, S_OK, "12", {}},
      {"NumPeriods", &kNumPeriods, u"Budget", kActual, nullptr, S_OK, "4", {}},
      {"SupportsProcessManagement", &kSupportsPM, u"", kActual, nullptr, S_OK, "TRUE", {}},
      {"SupportsProcessManagement", &kSupportsPM, u"BUDGET", kActual, nullptr, S_OK, "FALSE", {}},
      // No current scenario: answered without the metadata; NumPeriods fails.
      {"UD1", &kUD1, u"", -1, nullptr, S_OK, "''", {}},
      {"ConsolidateYTD", &kConsolidateYTD, u"", -1, nullptr, S_OK, "FALSE", {}},
      {"DefaultView", &kDefaultView, u"", -1, nullptr, S_OK, "null", {}},
      {"DefaultFreq", &kDefaultFreq, u"", -1, nullptr, S_OK, "null", {}},
      {"SecurityClass", &kSecurityClass, u"", -1, nullptr, S_OK, "''", {}},
      {"SupportsProcessManagement", &kSupportsPM, u"", -1, nullptr, S_OK, "FALSE", {}},
      {"NumPeriods", &kNumPeriods, u"", -1, nullptr, QXV_E_NUMPERIODS, "0", {Rep(QXV_E_NUMPERIODS, 1, "")}},
      // A label that is no scenario: the lookup's report, then the method's.
      {"UD1", &kUD1, u"NoSuch", kActual, nullptr, QXV_E_UD1, "null", {badLabel, Rep(QXV_E_UD1, 1, "")}},
      {"UD2", &kUD2, u"NoSuch", kActual, nullptr, QXV_E_UD2, "null", {badLabel, Rep(QXV_E_UD2, 1, "")}},
      {"UD3", &kUD3, u"NoSuch", kActual, nullptr, QXV_E_UD3, "null", {badLabel, Rep(QXV_E_UD3, 1, "")}},
      {"ConsolidateYTD", &kConsolidateYTD, u"NoSuch", kActual, nullptr, QXV_E_SCENARIO_FLAG, "FALSE",
       {badLabel, Rep(QXV_E_SCENARIO_FLAG, 1, "")}},
      {"SupportsProcessManagement", &kSupportsPM, u"NoSuch", kActual, nullptr, QXV_E_SCENARIO_FLAG, "FALSE",
       {badLabel, Rep(QXV_E_SCENARIO_FLAG, 1, "")}},
      {"DefaultView", &kDefaultView, u"NoSuch", kActual, nullptr, QXV_E_DEFAULTVIEW, "null",
       {badLabel, Rep(QXV_E_DEFAULTVIEW, 1, "")}},
      {"NumPeriods", &kNumPeriods, u"NoSuch", kActual, nullptr, QXV_E_NUMPERIODS, "0",
       {badLabel, Rep(QXV_E_NUMPERIODS, 1, "")}},
      // DefaultFreq passes the lookup's code on; SecurityClass reports it as unexpected and returns it.
      {"DefaultFreq", &kDefaultFreq, u"NoSuch", kActual, nullptr, QXV_E_BAD_SCENARIO, "null",
       {badLabel, Rep(QXV_E_BAD_SCENARIO, 0, "")}},
      {"SecurityClass", &kSecurityClass, u"NoSuch", kActual, nullptr, QXV_E_BAD_SCENARIO, "null",
       {badLabel, Rep(QXV_E_UNEXPECTED, 1, "")}},
      // "ALL" is the scenario -2 for the metadata, which has none such.
      {"UD1", &kUD1, u"all", kActual, nullptr, QXV_E_UD1, "null", {Rep(QXV_E_UD1, 1, "")}},
      {"ConsolidateYTD", &kConsolidateYTD, u"NONE", kActual, nullptr, QXV_E_SCENARIO_FLAG, "FALSE",
       {Rep(QXV_E_SCENARIO_FLAG, 1, "")}},
      // Failing siblings.
      {"UD2", &kUD2, u"", kActual, "IQxvDSScenarios::GetUserDefined", QXV_E_UD2, "null", {Rep(QXV_E_UD2, 1, "")}},
      {"ConsolidateYTD", &kConsolidateYTD, u"", kActual, "IQxvDSScenarios::GetConsolidateYTD", QXV_E_SCENARIO_FLAG,
       "FALSE", {Rep(QXV_E_SCENARIO_FLAG, 1, "")}},
      {"DefaultView", &kDefaultView, u"", kActual, "IQxvDSTreeInfo::GetItemLabel[View]", QXV_E_DEFAULTVIEW, "null",
       {Rep(QXV_E_DEFAULTVIEW, 1, "")}},
      {"DefaultFreq", &kDefaultFreq, u"", kActual, "IQxvDSScenarios::GetDefaultFreq", kInjected, "null",
       {Rep(kInjected, 0, "")}},
      {"DefaultFreq", &kDefaultFreq, u"", kActual, "IQxvDSMetadata::GetFrequencyLabel", kInjected, "null",
       {Rep(kInjected, 0, "")}},
      {"SecurityClass", &kSecurityClass, u"", kActual, "IQxvDSScenarios::GetSecurityClass", kInjected, "null",
       {Rep(QXV_E_UNEXPECTED, 1, "")}},
      {"SecurityClass", &kSecurityClass, u"", kActual, "IQxxDSSecurity::GetSecurityClassLabel", kInjected, "null",
       {Rep(QXV_E_UNEXPECTED, 1, "")}},
      {"NumPeriods", &kNumPeriods, u"", kActual, "IQxvDSPeriods::GetNumPeriodsInFreq", QXV_E_NUMPERIODS, "0",
       {Rep(QXV_E_NUMPERIODS, 1, "")}},
      {"SupportsProcessManagement", &kSupportsPM, u"", kActual, "IQxvDSScenarios::GetSupportsProcessManagement",
       QXV_E_SCENARIO_FLAG, "FALSE", {Rep(QXV_E_SCENARIO_FLAG, 1, "")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.method) + " \"" + U8(r.label) + "\" with current scenario " +
                 std::to_string(r.current) + (r.fault ? std::string(", ") + r.fault + " failing" : ""));
    // Clears the call counts along with the faults. The rows without a current scenario expect a
    // count of 0 although earlier rows did call the metadata.
    QxMemResetFaults();
    if (r.fault) QxMemFailOperation(r.fault, kInjected);
    // Written straight into the object, so a row can choose any current scenario without setting
    // up a data unit.
    m_scenarios->m_lCurrentMemberID = r.current;
    TestBstr label(r.label);
    std::string result;
    EXPECT_HR(r.hr, (*r.call)(*m_scenarios, label.Get(), &result));
    EXPECT_EQ(result, r.result);
    // Compares the whole list, so an extra, missing or reordered report fails the row. Reading it
    // also empties the records for the next row.
    EXPECT_EQ(ReportLines(), r.reports);
    if (r.current == -1) {
      EXPECT_EQ(AttributeCalls(), 0u) << "no metadata call for scenario -1";
    }
  }
}

TEST_F(ScenariosTest, MemberAndID) {
  BSTR label = nullptr;
  EXPECT_HR(S_OK, m_scenarios->Member(&label));
  // Checked apart from the length, because SysStringLen gives 0 for a null string too. With no
  // current scenario the answer must be an empty string, not null.
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(SysStringLen(label), 0u);
  SysFreeString(label);
  m_scenarios->m_lCurrentMemberID = kBudget;
  // The old pointer has just been freed, so it is cleared before the variable is used again.
  label = nullptr;
  EXPECT_HR(S_OK, m_scenarios->Member(&label));
  EXPECT_EQ(U8Bstr(label), "Budget");
  SysFreeString(label);
  LONG id = 0;
  EXPECT_HR(S_OK, m_scenarios->ID(&id));
  EXPECT_EQ(id, kBudget);
  EXPECT_TRUE(ReportLines().empty());

  // A reset keeps the current scenario for the next Initialize.
  m_scenarios->Uninitialize();
  ASSERT_HR(S_OK, m_scenarios->Initialize(m_metadata.Get(), static_cast<IQxvDSRulesOM*>(m_rules.Get()),
                                          m_server->MemberList(), m_server->Security()));
  // Cleared so that the answer from before the reset is not what gets compared.
  id = 0;
  EXPECT_HR(S_OK, m_scenarios->ID(&id));
  EXPECT_EQ(id, kBudget);
}

}  // namespace
