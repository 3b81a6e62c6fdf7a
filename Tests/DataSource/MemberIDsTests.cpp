// The ranges of the system member IDs, at their edges.
#include "QxTestSupport.h"
#include "QxvMemberIDs.h"

namespace {

// Both sides of each border are tested because the ranges overlap: 0x7F000001 to 0x7F00000E count
// as account and currency, 0x7F000000 as account only, 0x7F00000F as currency only, and 0x7F080000
// as neither, nor as a method, though still system. The -2 row needs a signed comparison: read as
// unsigned it is 0xFFFFFFFE, above 0x7F000000.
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
    // The checks below compare only booleans, so without this trace a failure would not tell which
    // ID it was for.
    SCOPED_TRACE(testing::Message() << std::hex << r.id);
    EXPECT_EQ(QxvIsSystemMember(r.id), r.system);
    EXPECT_EQ(QxvIsSystemAccount(r.id), r.account);
    EXPECT_EQ(QxvIsCurrencyMember(r.id), r.currency);
    EXPECT_EQ(QxvIsMethodMember(r.id), r.method);
  }
  // The count must agree with the account edges above: 0x7F000000 to 0x7F00000E inclusive is 14 +
  // 1 = 15.
  EXPECT_EQ(kQxvNumSystemAccounts, 15) << "fifteen system accounts";
}

// The siblings pass these numbers, and the component and the in-memory server
// share the one name: only this table tells a wrong number.
TEST(MemberIDs, EachNamedSystemMemberKeepsItsNumber) {
  // Numbers repeat between rows, as 0x7F000001 does for [ICP Top] and PCon, so a number alone does
  // not identify a member.
  const struct {
    const char* name;
    LONG id, number;
  } rows[] = {
      {"[ICP None]", kQxvICPNone, 0x7F000000},
      {"[ICP Top]", kQxvICPTop, 0x7F000001},
      {"[ICP Entities]", kQxvICPEntities, 0x7F000002},
      {"ICP system parent", kQxvICPSystem, 0x7F000003},
      {"PCon", kQxvAccountPCon, 0x7F000001},
      {"POwn", kQxvAccountPOwn, 0x7F000002},
      {"DOwn", kQxvAccountDOwn, 0x7F000003},
      {"Method", kQxvAccountMethod, 0x7F000005},
      {"Consol1", kQxvAccountConsol1, 0x7F000006},
      {"Consol2", kQxvAccountConsol2, 0x7F000007},
      {"Consol3", kQxvAccountConsol3, 0x7F000008},
      {"Shares%Owned", kQxvAccountSharesPctOwned, 0x7F00000D},
      {"Voting%Owned", kQxvAccountVotingPctOwned, 0x7F00000E},
      {"ICP records value", kQxvValueICPRecords, 0x7F000003},
  };
  for (const auto& r : rows) EXPECT_EQ(r.id, r.number) << r.name;
}

}  // namespace
