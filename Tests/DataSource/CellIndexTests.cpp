// CellIndexTests.cpp - the six-member cell key and the sub-cube members the component carries.
#include <array>

#include "Caches/CMDArrayIndex.h"
#include "Module/CQxvDSSubCube.h"
#include "QxTestSupport.h"
#include "QxvMemberIDs.h"

namespace {

// Builds six-member keys from short lists, in position order from 0, and checks how they are
// constructed, bounded and compared. The construction test first fills the stack with a pattern
// and then creates a key in the next call, so a member left unset would show up as that pattern.
// The ordering test compares each pair in both directions. The last test copies a sub-cube and
// checks the answers of its enumeration methods.
CMDArrayIndex<6> Key(std::initializer_list<LONG> values) {
  CMDArrayIndex<6> k;
  USHORT i = 0;
  for (LONG v : values) k.SetAt(i++, v);
  return k;
}

}  // namespace

// Leaves a pattern in the stack frame that the next call will use.
[[gnu::noinline]] void DirtyStack() {
  // The volatile stores may not be optimised away. 256 values reach well beyond the six that a key
  // holds.
  volatile LONG junk[256];
  for (auto& j : junk) j = 0x5A5A5A5A;
}

// Kept out of line so that the key gets a stack frame of its own where the pattern was just
// written. The members are copied out before that frame ends.
[[gnu::noinline]] std::array<LONG, 6> FreshKey(BOOL bClear) {
  CMDArrayIndex<6> k(bClear);
  std::array<LONG, 6> values{};
  for (USHORT i = 0; i < 6; ++i) values[i] = k.GetAt(i);
  return values;
}

TEST(CellIndex, ConstructedKeysHoldZerosWhateverTheFlag) {
  for (BOOL clear : {TRUE, FALSE}) {
    DirtyStack();
    EXPECT_EQ(FreshKey(clear), (std::array<LONG, 6>{})) << "flag " << clear;
  }
}

// A write past the end is dropped and a read there answers -1. 0xFFFF is the largest position a
// USHORT can carry. Position 5 is the last valid one, and it also keeps a negative value.
TEST(CellIndex, PositionsPastTheEndAreIgnored) {
  CMDArrayIndex<6> k = Key({1, 2, 3, 4, 5, 6});
  k.SetAt(6, 99);
  k.SetAt(0xFFFF, 99);
  EXPECT_EQ(k.GetAt(6), -1);
  EXPECT_EQ(k.GetAt(0xFFFF), -1);
  for (USHORT i = 0; i < 6; ++i) EXPECT_EQ(k.GetAt(i), i + 1);
  k.SetAt(5, -2);
  EXPECT_EQ(k.GetAt(5), -2);
}

// Members compare as unsigned numbers: -2 is 0xFFFFFFFE and -5 is 0xFFFFFFFB, so both sort after
// the system members and -2 sorts after -5. A signed comparison would put them before 0.
TEST(CellIndex, OrderIsLexicographicOverUnsignedValues) {
  struct Row {
    const char* name;
    std::initializer_list<LONG> a, b;
    SHORT expected;
  } rows[] = {
      {"last position decides", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 7}, -1},
      {"first unequal position decides", {1, 9, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, -1},
      {"larger", {1, 2, 3, 4, 5, 7}, {1, 2, 3, 4, 5, 6}, 1},
      {"equal", {7, kQxvICPNone, 0, 0, 0, 0}, {7, kQxvICPNone, 0, 0, 0, 0}, 0},
      {"-2 sorts after every member ID", {0, 0, 0, 0, 0, 0}, {-2, 0, 0, 0, 0, 0}, -1},
      {"-5 after a system member", {kQxvAccountPCon, 0, 0, 0, 0, 0}, {-5, 0, 0, 0, 0, 0}, -1},
      {"a system member after an ordinary one", {kQxvFirstSystemMember, 0, 0, 0, 0, 0}, {400, 0, 0, 0, 0, 0}, 1},
      {"-2 after -5", {-2, 0, 0, 0, 0, 0}, {-5, 0, 0, 0, 0, 0}, 1},
  };
  for (const Row& r : rows) {
    const CMDArrayIndex<6> a = Key(r.a), b = Key(r.b);
    // The context has no influence on the order; the three values must give the same answer.
    for (LONG context : {0, 1, -7}) EXPECT_EQ(a.Compare(b, context), r.expected) << r.name << ", context " << context;
    EXPECT_EQ(b.Compare(a), -r.expected) << r.name << " reversed";
  }
}

TEST(SubCube, ExportedMembers) {
  CQxvDSSubCube a;
  EXPECT_EQ(a.GetNumRecords(), 0u);
  a.m_lScenario = 3, a.m_lYear = 2, a.m_lEntity = 50, a.m_lParent = 7, a.m_lValue = 0, a.m_ulNumRecords = 12;
  EXPECT_EQ(a.GetNumRecords(), 12u);
  CQxvDSSubCube b;
  EXPECT_EQ(&(b = a), &b);
  EXPECT_EQ((std::vector<LONG>{b.m_lScenario, b.m_lYear, b.m_lEntity, b.m_lParent, b.m_lValue}),
            (std::vector<LONG>{3, 2, 50, 7, 0}));
  EXPECT_EQ(b.GetNumRecords(), 12u);
  // The count is 12, yet the four enumeration calls below still answer 0.
  CMDArrayIndex<6> k;
  CMDArrayIndex<6>* pk = &k;
  EXPECT_EQ(b.GetStartPositionForEnumFromIndex(k), 0);
  EXPECT_EQ(b.GetRecordAtCurrentPosition(pk, 1, 2), 0);
  EXPECT_EQ(b.MoveFirst(0, &k), 0);
  EXPECT_EQ(b.MoveNext(0), 0);
}
