// LockOrderTests.cpp - the component's locks carry their ranks: in the
// checked builds a thread that takes one against the order its README gives
// aborts, and one that keeps to it passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "Caches/CQxvRulesOMDataCache.h"
#include "DataUnit/CQxvRulesDataUnit.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "Dimensions/CQxvRulesOMAccounts.h"
#include "Dimensions/CQxvRulesOMApplication.h"
#include "Dimensions/CQxvRulesOMCurrencies.h"
#include "Dimensions/CQxvRulesOMCustom.h"
#include "Dimensions/CQxvRulesOMEntities.h"
#include "Dimensions/CQxvRulesOMICPs.h"
#include "Dimensions/CQxvRulesOMNodes.h"
#include "Dimensions/CQxvRulesOMPeriods.h"
#include "Dimensions/CQxvRulesOMScenarios.h"
#include "Dimensions/CQxvRulesOMValues.h"
#include "Dimensions/CQxvRulesOMViews.h"
#include "Dimensions/CQxvRulesOMYears.h"
#include "MemServices.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxMemTestSupport.h"
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/CQxvMessageTextSource.h"

namespace {

#if defined(QX_CHECKED)

// A system-information component that runs a step of the test inside its
// message-text call, where the holder of the message texts holds its lock.
class CallingSystemInfo : public CMemSystemInfo {
 public:
  using CMemSystemInfo::CMemSystemInfo;
  const std::function<void()>* during = nullptr;
  HRESULT GetResourceString(LONG, LONG, LONG, BSTR* pbstrText) override {
    *pbstrText = nullptr;
    if (during) (*during)();
    return E_FAIL;
  }
};

class LockOrderDeathTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CreatePOVParseCache();
  }
  void TearDown() override {
    DestroyAllParseCaches();
    QxMemTest::TearDown();
  }
};

using Step = std::function<void()>;
using Holding = std::function<void(const Step&)>;

Holding Hold(QxCriticalSection& cs) {
  return [&cs](const Step& then) {
    QxCriticalSectionLock held(cs);
    then();
  };
}
Step Take(QxCriticalSection& cs) {
  return [&cs] { QxCriticalSectionLock taken(cs); };
}

// Each ranked lock of the order against its neighbours: taken in the order
// it passes, taken against it the thread aborts. Every lock of the rank
// Object nests with the rules object's either way, and aborts when a thread
// that holds a parse cache's takes it.
TEST_F(LockOrderDeathTest, ALockTakenAgainstTheOrderAborts) {
  auto rules = QxvMakeObject<CQxvDSRulesOM>();
  auto cache = QxvMakeObject<CQxvRulesOMDataCache>();
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  auto unit = QxvMakeObject<CQxvRulesDataUnit>();
  auto scenarios = QxvMakeObject<CQxvRulesOMScenarios>();
  auto years = QxvMakeObject<CQxvRulesOMYears>();
  auto periods = QxvMakeObject<CQxvRulesOMPeriods>();
  auto views = QxvMakeObject<CQxvRulesOMViews>();
  auto entities = QxvMakeObject<CQxvRulesOMEntities>();
  auto values = QxvMakeObject<CQxvRulesOMValues>();
  auto accounts = QxvMakeObject<CQxvRulesOMAccounts>();
  auto icps = QxvMakeObject<CQxvRulesOMICPs>();
  auto custom = QxvMakeObject<CQxvRulesOMCustom>();
  auto application = QxvMakeObject<CQxvRulesOMApplication>();
  auto nodes = QxvMakeObject<CQxvRulesOMNodes>();
  auto currencies = QxvMakeObject<CQxvRulesOMCurrencies>();
  auto systemInfo = QxMemMake<CallingSystemInfo>(nullptr);
  CQxvMessageTextSource texts;
  texts.SetSource(systemInfo.Get());
  ASSERT_NE(g_pPOVParseCache, nullptr);

  LONG function = 0;
  const Step callRules = [&] { rules->GetRulesFunction(&function); };
  const Step clearParseCaches = [] { ClearAllParseCaches(); };   // the module's, then each parse cache's
  const Step createParseCache = [] { CreatePOVParseCache(); };   // the module's alone: the cache is there
  const Step countParseCache = [] { g_pPOVParseCache->GetCount(); };  // the policy lock
  const Step findParseCache = [] {  // the table's, shared, and a stripe's
    LONG ids[6];
    g_pPOVParseCache->FindLocked(CWideString(u"App"), u"A#Sales", ids);
  };
  const Step writeInfo = [&] { CQxRWLockGuard write(info->m_lock, QxLockMode::Write); };
  const Step readTexts = [&] {
    CWideString text;
    texts.GetString(text, 1033, 4025, u"");
  };
  const Holding holdParseCache = [](const Step& then) {
    std::lock_guard held(g_pPOVParseCache->LockForTests());
    then();
  };
  const Holding holdParseCachePolicy = [](const Step& then) {
    std::lock_guard held(g_pPOVParseCache->PolicyLockForTests());
    then();
  };
  const Holding holdInfo = [&](const Step& then) {
    CQxRWLockGuard held(info->m_lock, QxLockMode::Read);
    then();
  };
  const Holding holdTexts = [&](const Step& then) {
    systemInfo->during = &then;
    readTexts();
    systemInfo->during = nullptr;
  };

  // What a refused take aborts with: a lock against the order, or a mutex
  // that is not re-entrant taken again by its holder; null: the take passes.
  const char* const order = "QX_ASSERT\\(InLockOrder\\(lock, rank\\)\\) failed";
  const char* const again = "QX_ASSERT\\(reentrant\\) failed";
  struct Case {
    std::string name;
    Holding holding;
    Step take;
    const char* refusal;
  };
  std::vector<Case> cases = {
      {"a parse cache's, then the module's over them", holdParseCache, createParseCache, order},
      {"a parse cache's table, taken again by its holder", holdParseCache, findParseCache, again},
      {"a parse cache's table, then its policy", holdParseCache, countParseCache, nullptr},
      {"a parse cache's policy, then its table", holdParseCachePolicy, findParseCache, order},
      {"a parse cache's policy, taken again by its holder", holdParseCachePolicy, countParseCache, again},
      {"a parse cache's policy, then the statutory information's", holdParseCachePolicy, writeInfo, nullptr},
      {"a parse cache's, then the statutory information's", holdParseCache, writeInfo, nullptr},
      {"the statutory information's, then a parse cache's", holdInfo, countParseCache, order},
      {"the statutory information's, then the message texts'", holdInfo, readTexts, nullptr},
      {"the statutory information's, then the rules object's", holdInfo, callRules, order},
      {"the message texts', then the statutory information's", holdTexts, writeInfo, order},
      {"the message texts', then a data cache's", holdTexts, Take(cache->m_cs), nullptr},
      {"a data cache's, then the message texts'", Hold(cache->m_cs), readTexts, order},
      {"a data cache's, then the statutory information's", Hold(cache->m_cs), writeInfo, order},
      {"a data cache's, then the parse caches'", Hold(cache->m_cs), clearParseCaches, order},
  };
  const std::pair<const char*, QxCriticalSection*> objects[] = {
      {"the rules object's", &rules->m_csObject}, {"a data unit's", &unit->m_cs},
      {"the scenarios'", &scenarios->m_cs},       {"the years'", &years->m_cs},
      {"the periods'", &periods->m_cs},           {"the views'", &views->m_cs},
      {"the entities'", &entities->m_cs},         {"the values'", &values->m_cs},
      {"the accounts'", &accounts->m_cs},         {"the ICPs'", &icps->m_cs},
      {"a custom dimension's", &custom->m_cs},    {"the application's", &application->m_cs},
      {"the nodes'", &nodes->m_cs},               {"the currencies'", &currencies->m_cs},
  };
  for (const auto& [name, cs] : objects) {
    const std::string lock = name;
    cases.push_back({lock + ", then the parse caches'", Hold(*cs), clearParseCaches, nullptr});
    cases.push_back({lock + ", then the rules object's", Hold(*cs), callRules, nullptr});
    cases.push_back({"the rules object's, then " + lock, Hold(rules->m_csObject), Take(*cs), nullptr});
    cases.push_back({"a parse cache's, then " + lock, holdParseCache, Take(*cs), order});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal)
      // Should the check let a take pass that then waits for a lock the
      // thread holds, the alarm ends the wait and the death test fails by name.
      EXPECT_DEATH(
          {
            alarm(20);
            c.holding(c.take);
          },
          c.refusal);
    else
      c.holding(c.take);
  }
}

#endif

}  // namespace
