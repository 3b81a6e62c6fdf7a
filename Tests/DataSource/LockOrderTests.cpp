// LockOrderTests.cpp - the component's locks carry their ranks: in the
// checked builds a thread that takes one against the order its README gives
// aborts, and one that keeps to it passes.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "Caches/CQxvRulesOMDataCache.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxMemTestSupport.h"
#include "RulesObject/CQxvDSRulesOM.h"

namespace {

#if defined(QX_CHECKED)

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

TEST_F(LockOrderDeathTest, ALockTakenAgainstTheOrderAborts) {
  auto rules = QxvMakeObject<CQxvDSRulesOM>();
  auto cache = QxvMakeObject<CQxvRulesOMDataCache>();
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  ASSERT_NE(g_pPOVParseCache, nullptr);
  LONG function = 0;
  const std::function<void()> clearParseCaches = [] { ClearAllParseCaches(); };
  const std::function<void()> callRules = [&] { rules->GetRulesFunction(&function); };
  const std::function<void()> writeInfo = [&] { CQxRWLockGuard write(info->m_lock, QxLockMode::Write); };
  const std::function<void()> lockCache = [&] { QxCriticalSectionLock lock(cache->m_cs); };
  struct Case {
    const char* name;
    std::function<void(const std::function<void()>&)> holding;
    const std::function<void()>& take;
    bool refused;
  } cases[] = {
      {"the rules object's, then the parse caches'", [&](auto& then) { QxCriticalSectionLock h(rules->m_csObject); then(); },
       clearParseCaches, false},
      {"the statutory information's, then a data cache's",
       [&](auto& then) { CQxRWLockGuard h(info->m_lock, QxLockMode::Read); then(); }, lockCache, false},
      {"a data cache's, then the parse caches'", [&](auto& then) { QxCriticalSectionLock h(cache->m_cs); then(); },
       clearParseCaches, true},
      {"a parse cache's, then the module's over them",
       [&](auto& then) { std::lock_guard h(g_pPOVParseCache->LockForTests()); then(); }, clearParseCaches, true},
      {"the statutory information's, then the rules object's",
       [&](auto& then) { CQxRWLockGuard h(info->m_lock, QxLockMode::Read); then(); }, callRules, true},
      {"a data cache's, then the statutory information's",
       [&](auto& then) { QxCriticalSectionLock h(cache->m_cs); then(); }, writeInfo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused)
      EXPECT_DEATH(c.holding(c.take), "QX_ASSERT\\(InLockOrder\\(lock, rank\\)\\) failed");
    else
      c.holding(c.take);
  }
}

#endif

}  // namespace
