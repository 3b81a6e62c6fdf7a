// ArrayTemplatesTests.cpp - growth policy of both arrays, the sorted array's
// search and edits, and the reports of a failed growth.
#include <vector>

#include "ArrayTemplates.h"
#include "QxMemTestSupport.h"

namespace {

// Checks the growing array and the array sorted by key through their public calls: which
// capacities they pass through, where a key is found or inserted, and what a failed growth leaves
// and reports. Growth is tested first one element at a time and then by direct jumps, against the
// same steps. The failure tests compare the array's state before and after, then read the log and
// reports that the test fixture collects. Those entries add up within a test, so their expected
// number depends on the calls made before.
struct Record {
  LONG a;
  double b;
};

// Capacities met while growing an array one element at a time to n.
template <class Grow, class Capacity>
std::vector<ULONG> CapacitiesWhileGrowing(ULONG n, Grow grow, Capacity capacity) {
  std::vector<ULONG> seen;
  for (ULONG i = 0; i < n; ++i) {
    EXPECT_TRUE(grow(i));
    // The capacity is read after the growth, so the 0 of a new array is not listed, and a capacity
    // is noted only when it differs from the last one.
    if (seen.empty() || seen.back() != capacity()) seen.push_back(capacity());
  }
  return seen;
}

std::vector<ULONG> ExpectedCapacities() {
  // The full sequence is 1, 8, then doubling from 32 to 131072, then 140000, 160000, 180000 and
  // 200000.
  std::vector<ULONG> v = {1, 8};
  for (ULONG c = 32; c <= 131072; c *= 2) v.push_back(c);
  // From here the steps are multiples of 20000; 140000 is the first one above 131072.
  for (ULONG c = 140000; c <= 200000; c += 20000) v.push_back(c);
  return v;
}

class ArrayTemplatesTest : public QxMemTest {};

TEST_F(ArrayTemplatesTest, GrowthSequenceOfBothArrays) {
  // Exactly fills the last expected block; one more element would add a further capacity to the
  // list.
  const ULONG n = 200000;
  CQxArray<LONG> array;
  std::vector<ULONG> seen = CapacitiesWhileGrowing(
      n, [&](ULONG i) { return array.Add(static_cast<LONG>(i)); }, [&] { return array.GetCapacity(); });
  EXPECT_EQ(seen, ExpectedCapacities());
  EXPECT_EQ(*array.GetAt(n - 1), static_cast<LONG>(n - 1));

  CQxSortedArray<Record> sorted;
  seen = CapacitiesWhileGrowing(
      n,
      [&](ULONG i) {
        // Rising even keys put each new element at the end, so nothing has to be shifted during
        // 200000 insertions. The flag proves that the element was inserted and not merely found.
        BOOL inserted = FALSE;
        return sorted.Lookup(i * 2, TRUE, &inserted) != nullptr && inserted;
      },
      [&] { return sorted.GetCapacity(); });
  EXPECT_EQ(seen, ExpectedCapacities());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ArrayTemplatesTest, SetSizeCapacities) {
  struct Case {
    ULONG n;
    ULONG capacity;
  };
  // The sizes lie on a step or just past it: 8 stays at 8 while 9 takes 32, and 140000 fits while
  // 140001 takes 160000.
  const Case cases[] = {{1, 1},          {2, 8},           {8, 8},           {9, 32},
                        {33, 64},        {131072, 131072}, {131073, 140000}, {140000, 140000},
                        {140001, 160000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CQxArray<BYTE> array;
    EXPECT_TRUE(array.SetSize(c.n));
    EXPECT_EQ(array.GetCount(), c.n);
    EXPECT_EQ(array.GetCapacity(), c.capacity);
  }

  CQxArray<LONG> array(100);
  EXPECT_TRUE(array.SetSize(140001));
  EXPECT_TRUE(array.SetSize(3));
  EXPECT_EQ(array.GetCapacity(), 160000u) << "shrinking keeps the block";
  EXPECT_EQ(array.GetCount(), 3u);
  // The count is the limit, not the capacity: index 3 is refused although the block still has room
  // for 160000 elements.
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_NE(array.GetAt(2), nullptr);
  // Size 0 is different from shrinking, as it gives the block back.
  EXPECT_TRUE(array.SetSize(0));
  EXPECT_EQ(array.GetCapacity(), 0u);
  EXPECT_EQ(array.GetAt(0), nullptr);
  ULONG index = 99;
  EXPECT_TRUE(array.Add(5, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(array.GetCapacity(), 1u) << "after a release growth starts again";
}

TEST_F(ArrayTemplatesTest, GrowthKeepsElementsAndZeroFills) {
  CQxArray<Record> array;
  for (LONG i = 0; i < 3; ++i) EXPECT_TRUE(array.Add(Record{i, i * 0.5}));
  // Three elements sit in a block of 8, so 40 needs a new block of 64, and the old elements must
  // be carried over.
  EXPECT_TRUE(array.SetSize(40));
  EXPECT_EQ(array.GetAt(2)->a, 2);
  EXPECT_EQ(array.GetAt(2)->b, 1.0);
  for (ULONG i = 3; i < 40; ++i) EXPECT_EQ(array.GetAt(i)->a, 0);
}

TEST_F(ArrayTemplatesTest, FindAtItsEdges) {
  CQxSortedArray<LONG> sorted;
  // 99 is neither a valid index nor a truth value here, so the checks below notice an output that
  // was not written.
  ULONG index = 99;
  BOOL inserted = 99;
  EXPECT_FALSE(sorted.Find(10, FALSE, &index, &inserted));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(inserted);
  EXPECT_TRUE(sorted.Find(20, TRUE, &index, &inserted));
  EXPECT_EQ(index, 0u);
  EXPECT_TRUE(inserted);
  // The keys arrive out of order, and 1 has to go in front of all the others.
  for (ULONG key : {10u, 30u, 0xFFFFFFFFu, 1u}) EXPECT_NE(sorted.Lookup(key, TRUE, nullptr), nullptr);
  // Keys now: 1, 10, 20, 30, 0xFFFFFFFF (unsigned order).
  struct Case {
    ULONG key;
    BOOL found;
    ULONG index;
  };
  // For a missing key the index is where it would be inserted: 15 gives 2, between 10 and 20. As a
  // signed number 0x80000000 would be negative and come first; index 4 shows the unsigned order.
  const Case cases[] = {{0, FALSE, 0},  {1, TRUE, 0},  {5, FALSE, 1},  {10, TRUE, 1},          {15, FALSE, 2},
                        {20, TRUE, 2},  {25, FALSE, 3}, {30, TRUE, 3}, {0x80000000u, FALSE, 4}, {0xFFFFFFFFu, TRUE, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    inserted = 99;
    EXPECT_EQ(sorted.Find(c.key, FALSE, &index, &inserted), c.found);
    EXPECT_EQ(index, c.index);
    EXPECT_FALSE(inserted);
  }
  CQxSortedArray<LONG> three;
  for (ULONG key : {10u, 20u, 30u}) three.Lookup(key, TRUE, nullptr);
  EXPECT_FALSE(three.Find(40, FALSE, &index, nullptr));
  EXPECT_EQ(index, 3u) << "past every key: the count";
  // As signed values these would be -1 and 1 and compare the other way round; the difference cut
  // to 32 signed bits would be negative too.
  const ULONG high = 0xFFFFFFFFu, one = 1;
  EXPECT_EQ(CompareEntityKey(&high, &one, 0), 1);
  EXPECT_EQ(CompareEntityKey(&one, &high, 0), -1);
  EXPECT_EQ(CompareEntityKey(&one, &one, 5), 0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ArrayTemplatesTest, SortedEdits) {
  CQxSortedArray<Record> sorted;
  BOOL inserted = FALSE;
  Record* r = sorted.Lookup(7, TRUE, &inserted);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(r->a, 0) << "an inserted value starts zero";
  EXPECT_EQ(sorted.Lookup(8, FALSE, &inserted), nullptr);
  EXPECT_FALSE(inserted);
  // Key 3 is new and is inserted before 7, whereas key 7 exists and is overwritten, which leaves
  // two elements. The insertion grows the block from 1 to 8, so the pointer r must not be used
  // after this.
  EXPECT_TRUE(sorted.SetAt(3, Record{33, 3.3}));
  EXPECT_TRUE(sorted.SetAt(7, Record{77, 7.7}));
  EXPECT_EQ(sorted.GetCount(), 2u);
  ULONG key = 0;
  Record* value = nullptr;
  ASSERT_TRUE(sorted.GetAtPosition(1, &key, &value));
  EXPECT_EQ(key, 7u);
  EXPECT_EQ(value->a, 77);
  // With two elements, position 2 would be the end, and 3 lies beyond it.
  EXPECT_FALSE(sorted.InsertAt(3, 9, Record{}));
  EXPECT_TRUE(Reports().empty()) << "an insertion beyond the end is refused silently";

  // Removing a missing key succeeds and changes nothing.
  EXPECT_TRUE(sorted.RemoveKey(5));
  EXPECT_EQ(sorted.GetCount(), 2u);
  EXPECT_TRUE(sorted.RemoveKey(3));
  ASSERT_TRUE(sorted.GetAtPosition(0, &key, nullptr));
  EXPECT_EQ(key, 7u);
  EXPECT_TRUE(sorted.RemoveKey(7));
  EXPECT_EQ(sorted.GetCapacity(), 0u);

  // Reading a position outside the array is reported, unlike the refused insertion above, and this
  // is the one log entry of the test.
  EXPECT_FALSE(sorted.GetAtPosition(0, &key, &value));
  std::vector<QxMemLogEntry> log = LogEntries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].error);
  EXPECT_EQ(log[0].category, 12);
  EXPECT_EQ(U8(log[0].message), "Assertion Failed");
}

TEST_F(ArrayTemplatesTest, FailedGrowthIsReportedAndChangesNothing) {
  CQxArray<LONG> array;
  for (LONG i = 0; i < 3; ++i) array.Add(i);
  ClearReports();
  // Rounded up to a multiple of 20000, the size becomes 4294980000, which exceeds the 32-bit
  // maximum of 4294967295.
  EXPECT_FALSE(array.SetSize(0xFFFFFFFFu)) << "a capacity beyond 32 bits cannot be allocated";
  EXPECT_EQ(array.GetCount(), 3u);
  EXPECT_EQ(array.GetCapacity(), 8u);
  EXPECT_EQ(*array.GetAt(2), 2);

  std::vector<QxMemLogEntry> log = LogEntries();
  std::vector<QxMemReport> reports = Reports();
  ASSERT_EQ(log.size(), 4u) << "the heap's three entries, then the array's";
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(U8(log[0].file), "QxMemory");
  const QxMemLogEntry& e = log[3];
  EXPECT_TRUE(e.error);
  EXPECT_EQ(e.category, 12);
  EXPECT_EQ(U8(e.file), "ArrayTemplates");
  EXPECT_EQ(U8(e.message), "Assertion Failed");
  EXPECT_EQ(e.flag, 1);
  const QxMemReport& r = reports[3];
  EXPECT_EQ(r.kind, 0);
  EXPECT_HR(E_FAIL, r.hr);
  // The line number is compared between log and report and not written out, so the test survives
  // edits to the header.
  EXPECT_EQ(U8(e.line), "Line " + std::to_string(r.line));
  EXPECT_EQ(r.flag1, 1);
  EXPECT_EQ(r.flag2, 1);
  EXPECT_EQ(U8(r.file), "ArrayTemplates");
  EXPECT_EQ(U8(r.message), "") << "the array's report has no text";
}

TEST_F(ArrayTemplatesTest, InjectedHeapFailureOnFirstGrowth) {
  CQxSortedArray<LONG> sorted;
  // The fault strikes the first creation of the heap and is then used up, which is why the same
  // Lookup works at the end of the test.
  QxTestInjectFault(QxFault::ProcessHeap, 0, 1);
  EXPECT_EQ(sorted.Lookup(1, TRUE, nullptr), nullptr);
  EXPECT_EQ(sorted.GetCount(), 0u);
  std::vector<QxMemLogEntry> log = LogEntries();
  // Without a heap no allocation is tried, so there is one heap entry and not three.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(U8(log[0].message), "Failed in CreateHeap()");
  EXPECT_EQ(U8(log[1].message), "Assertion Failed");
  EXPECT_EQ(U8(log[1].file), "ArrayTemplates");
  EXPECT_NE(sorted.Lookup(1, TRUE, nullptr), nullptr) << "the next growth finds the heap";
}

// An element so large that its block size overflows: refused without an allocation.
struct Huge {
  // The type serves only for its size of 2^40 bytes; no object of it is ever made.
  char bytes[size_t{1} << 40];
};

TEST_F(ArrayTemplatesTest, OverflowingSizeIsAFailedAllocation) {
  CQxArray<Huge> array;
  // 2^24 elements round up to 16780000, and times 2^40 bytes this passes 2^64. A wrapped product
  // would ask for far too small a block; the request becomes the largest 64-bit number, as the
  // message below shows.
  EXPECT_FALSE(array.SetSize(1u << 24));
  EXPECT_EQ(array.GetCapacity(), 0u);
  std::vector<QxMemLogEntry> log = LogEntries();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(U8(log[0].message), "Failed in HeapAlloc() while allocating 18446744073709551615 Bytes");
  EXPECT_EQ(U8(log.back().message), "Assertion Failed");
}

}  // namespace
