// The ranges of the system member IDs, at their edges.
#include "QxTestSupport.h"
#include "QxvMemberIDs.h"

namespace {

TEST(MemberIDs, EachRangeHoldsItsEdgesAndNothingBeside) {
  struct Row {
    LONG id;
    bool system, account, currency, method;
  } rows[] = {
      {0, false, false, false, false},           {0x7EFFFFFF, false, false, false, false},
      {-2, false, false, false, false},          {0x7F000000, true, true, false, false},
      {0x7F000001, true, true, true, false},     {0x7F00000E, true, true, true, false},
      {0x7F00000F, true, false, true, false},    {0x7F07FFFF, true, false, true, false},
      {0x7F080000, true, false, false, false},   {0x7F080001, true, false, false, true},
      {0x7FFFFFFF, true, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.id);
    EXPECT_EQ(QxvIsSystemMember(r.id), r.system);
    EXPECT_EQ(QxvIsSystemAccount(r.id), r.account);
    EXPECT_EQ(QxvIsCurrencyMember(r.id), r.currency);
    EXPECT_EQ(QxvIsMethodMember(r.id), r.method);
  }
  EXPECT_EQ(kQxvLastSystemAccount - kQxvFirstSystemMember + 1, 15) << "fifteen system accounts";
}

}  // namespace
