// AssertTests.cpp - QX_ASSERT: live in the checked (sanitizer) builds, compiled out of the plain one.
#include <gtest/gtest.h>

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

TEST_F(AssertDeathTest, NoLockIsTakenUnderOneMarkedLast) {
  QxCriticalSection last, other;
  last.MarkTakenLast();
  {
    QxCriticalSectionLock outer(other);  // taken before it: allowed
    QxCriticalSectionLock inner(last);
    QxCriticalSectionLock again(last);  // and that lock again
  }
  EXPECT_DEATH(
      {
        QxCriticalSectionLock held(last);
        QxCriticalSectionLock after(other);
      },
      "QX_ASSERT\\(t_qxLastLockHeld == nullptr \\|\\| t_qxLastLockHeld == &cs\\) failed");
  QxCriticalSectionLock free(other);  // the mark left with the lock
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
