// AssertTests.cpp - QX_ASSERT: live in the checked (sanitizer) builds, compiled out of the plain one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "QxPlatform.h"

namespace {

#if defined(QX_CHECKED)

class AssertDeathTest : public ::testing::Test {
 protected:
  // The sanitizers' threads make a forked child unsafe; run it afresh instead.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AssertDeathTest, AFailedCheckNamesItsConditionFileAndLineAndAborts) {
  const int lent = 2;
  EXPECT_DEATH(QX_ASSERT(lent == 1), "AssertTests\\.cpp:[0-9]+: QX_ASSERT\\(lent == 1\\) failed");
  QX_ASSERT(lent == 2);  // a check that holds costs nothing else
}

TEST_F(AssertDeathTest, AReferenceTakenOnAnObjectAtZeroAborts) {
  EXPECT_DEATH(
      {
        QxRefCount count;
        count.Release();  // the object's last reference: it is being destroyed
        count.AddRef();
      },
      "QX_ASSERT\\(before != 0\\) failed");
}

// Under a lock a thread takes one of a lower rank, another of the rank
// Object, the same lock again, and a lock outside the order; one of a higher
// rank, a second of the same rank but Object, or again a mutex that is not
// re-entrant, aborts.
TEST_F(AssertDeathTest, ALockTakenAgainstTheOrderAborts) {
  QxCriticalSection rules(QxLockRank::Object), entities(QxLockRank::Object);
  QxCriticalSection cacheA(QxLockRank::DataCache), cacheB(QxLockRank::DataCache), outside;
  QxMutex parse(QxLockRank::ParseCacheList);
  {
    QxCriticalSectionLock a(entities), b(rules), c(entities);
    std::lock_guard p(parse);
    QxCriticalSectionLock d(cacheA), e(cacheA), f(outside);
  }
  {
    QxCriticalSectionLock again(rules);  // the holds left with their locks
  }
  const char* refused = "QX_ASSERT\\(InLockOrder\\(lock, rank\\)\\) failed";
  EXPECT_DEATH(
      {
        QxCriticalSectionLock held(cacheA);
        QxCriticalSectionLock after(rules);
      },
      refused);
  EXPECT_DEATH(
      {
        QxCriticalSectionLock held(cacheA);
        std::lock_guard after(parse);
      },
      refused);
  EXPECT_DEATH(
      {
        std::lock_guard held(parse);
        QxCriticalSectionLock after(entities);
      },
      refused);
  EXPECT_DEATH(
      {
        QxCriticalSectionLock held(cacheA);
        QxCriticalSectionLock after(cacheB);
      },
      refused);
  EXPECT_DEATH(
      {
        alarm(20);  // should the check miss it, the wait for itself ends here and the test fails by name
        std::lock_guard held(parse);
        std::lock_guard again(parse);
      },
      "QX_ASSERT\\(reentrant\\) failed");
}

// A thread that gives its locks back in the order it took them, not the
// reverse, keeps the record of each other lock it still holds: a record left
// behind, of a lock it no longer holds, would refuse a later take that keeps
// to the order.
TEST_F(AssertDeathTest, LocksLeftInTheOrderTakenLeaveNoRecordBehind) {
  QxCriticalSection rules(QxLockRank::Object), caches(QxLockRank::ParseCaches), other(QxLockRank::ParseCaches);
  QxMutex list(QxLockRank::ParseCacheList);
  EXPECT_EXIT(
      {
        caches.Lock();
        list.lock();
        caches.Unlock();
        list.unlock();
        {
          QxCriticalSectionLock again(other);  // a record of `caches` left behind would refuse it
        }
        QxCriticalSectionLock first(rules);  // and a record of either this one
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A condition that passed a fault point would count it in this build only, and
// an armed fault landing there would stop the check; one that took a lock
// would change what the program waits for.
TEST_F(AssertDeathTest, AConditionThatAllocatesOrTakesALockAborts) {
  const auto allocates = [] {
    BSTR b = SysAllocString(u"x");
    SysFreeString(b);
    return true;
  };
  EXPECT_DEATH(QX_ASSERT(allocates()), "an assertion passed a fault point of the platform");
  QxCriticalSection cs;
  const auto locks = [&] {
    QxCriticalSectionLock lock(cs);
    return true;
  };
  EXPECT_DEATH(QX_ASSERT(locks()), "an assertion took a critical section");
  QX_ASSERT(kQxChecked);  // one that only reads passes
  EXPECT_TRUE(allocates() && locks()) << "outside an assertion both are allowed";
}

#else

TEST(AssertTest, ThePlainBuildDoesNotEvaluateTheCondition) {
  int evaluated = 0;
  QX_ASSERT(++evaluated == 5);
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(kQxChecked);
}

#endif

}  // namespace
