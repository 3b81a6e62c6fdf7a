// QxMemoryTests.cpp - the heap holder: zero-filled blocks, and every failure
// path with its exact log entries and message reports.
#include <cstring>
#include <string>

#include "QxMemTestSupport.h"
#include "QxMemory.h"

namespace {

// Drives CQxMemory through normal use and injected failures, comparing what it returns with what
// it logs and reports. A test arms a fault with QxTestInjectFault, or asks for SIZE_MAX bytes,
// makes the call and passes the expected entries to ExpectLogged. That helper walks log and
// reports in step and wants exact counts, so a test that checks twice must call ClearReports in
// between.
const std::u16string kNoMemory = u"Not enough storage is available to process this command.\r\n";
// The number is SIZE_MAX where size_t has 64 bits, so these texts match only in a 64-bit build.
const std::u16string kHugeAlloc = u"Failed in HeapAlloc() while allocating 18446744073709551615 Bytes";
const std::u16string kHugeReAlloc =
    u"Failed in HeapReAlloc() while allocating 18446744073709551615 Bytes.  GetLastError() returned: " + kNoMemory;

struct Expected {
  bool error;
  std::u16string message;
};

class QxMemoryTest : public QxMemTest {
 protected:
  // The log holds exactly these entries, each with its matching report.
  void ExpectLogged(const std::vector<Expected>& expected) {
    std::vector<QxMemLogEntry> log = LogEntries();
    std::vector<QxMemReport> reports = Reports();
    // The loop indexes all three lists by one counter, so a count mismatch must end the helper
    // here. It ends only the helper; the calling test goes on.
    ASSERT_EQ(log.size(), expected.size());
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(log[i].error, expected[i].error);
      EXPECT_EQ(log[i].category, 11);
      EXPECT_EQ(U8(log[i].file), "QxMemory");
      EXPECT_EQ(U8(log[i].message), U8(expected[i].message));
      EXPECT_EQ(log[i].flag, 0);
      const QxMemReport& r = reports[i];
      // The error flag decides kind and result together: an error wants 0 with E_FAIL, a warning 2
      // with S_OK.
      EXPECT_EQ(r.kind, expected[i].error ? 0 : 2);
      EXPECT_HR(expected[i].error ? E_FAIL : S_OK, r.hr);
      // The log holds the line as text and the report as a number. Checking one against the other
      // keeps the test free of fixed source positions.
      EXPECT_EQ(U8(log[i].line), "Line " + std::to_string(r.line));
      EXPECT_EQ(r.flag1, 1);
      EXPECT_EQ(r.flag2, 1);
      EXPECT_EQ(U8(r.file), "QxMemory");
      EXPECT_EQ(U8(r.message), U8(expected[i].message));
      EXPECT_EQ(U8(r.version), "9.2.1.0.1723");
    }
  }
};

TEST_F(QxMemoryTest, BlocksAreZeroFilled) {
  // Taken before the first allocation, so the equal count at the end shows that ReAlloc(p, 0) gave
  // its block back too.
  const long blocks = QxTestHeapBlocks();
  CQxMemory heap;
  EXPECT_EQ(heap.Alloc(0), nullptr);
  auto* p = static_cast<unsigned char*>(heap.Alloc(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  // A non-zero fill makes both halves of the next check count: byte 15 must be carried over, bytes
  // 16 to 63 cleared.
  std::memset(p, 0xAB, 16);
  p = static_cast<unsigned char*>(heap.ReAlloc(p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0xAB);
  for (int i = 16; i < 64; ++i) EXPECT_EQ(p[i], 0) << "added bytes are zero";
  EXPECT_EQ(heap.ReAlloc(p, 0), nullptr) << "size 0 releases";
  void* q = heap.ReAlloc(nullptr, 8);
  ASSERT_NE(q, nullptr);
  heap.Free(q);
  // Free sets the caller's pointer to null, which turns the second Free into a no-op.
  EXPECT_EQ(q, nullptr);
  heap.Free(q);
  EXPECT_EQ(QxTestHeapBlocks(), blocks);
  EXPECT_TRUE(LogEntries().empty());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(QxMemoryTest, FirstAttemptFailsSecondSucceeds) {
  CQxMemory heap;
  QxTestInjectFault(QxFault::Allocation, 0, 1);
  void* p = heap.Alloc(16);
  ASSERT_NE(p, nullptr);
  ExpectLogged({{false, u"Failed in HeapAlloc() while allocating 16 Bytes"}});
  heap.Free(p);
}

TEST_F(QxMemoryTest, AllocFailsTwiceAfterFailedCompaction) {
  CQxMemory heap;
  // SIZE_MAX fails without help. The fault hits the compaction, which adds the kNoMemory entry
  // between the first warning and the two errors.
  QxTestInjectFault(QxFault::HeapCompact, 0, 1);
  EXPECT_EQ(heap.Alloc(SIZE_MAX), nullptr);
  ExpectLogged({{false, kHugeAlloc}, {false, kNoMemory}, {true, kHugeAlloc}, {true, kHugeAlloc}});
}

TEST_F(QxMemoryTest, ReAllocFailureKeepsTheBlock) {
  CQxMemory heap;
  auto* p = static_cast<unsigned char*>(heap.Alloc(8));
  ASSERT_NE(p, nullptr);
  p[0] = 7;
  // The result is not assigned to p, which would lose the only pointer to the block that is still
  // allocated.
  EXPECT_EQ(heap.ReAlloc(p, SIZE_MAX), nullptr);
  EXPECT_EQ(p[0], 7) << "the old block stays valid";
  ExpectLogged({{false, kHugeReAlloc}, {true, kHugeReAlloc}, {true, kHugeAlloc}});
  heap.Free(p);
}

TEST_F(QxMemoryTest, WithoutProcessHeap) {
  CQxMemory heap;
  QxTestInjectFault(QxFault::ProcessHeap, 0, 1);
  EXPECT_EQ(heap.Alloc(8), nullptr);
  ExpectLogged({{true, u"Failed in CreateHeap()"}});

  ClearReports();
  CQxMemory owner;
  void* p = owner.Alloc(8);
  ASSERT_NE(p, nullptr);
  // A holder that has not allocated yet, so its first heap lookup meets the fault. The block stays
  // with owner, which frees it below.
  CQxMemory fresh;
  QxTestInjectFault(QxFault::ProcessHeap, 0, 1);
  EXPECT_EQ(fresh.ReAlloc(p, 32), nullptr);
  ExpectLogged({{true, u"Failed in CreateHeap()"}, {true, u"Failed in HeapAlloc() while allocating 32 Bytes"}});
  owner.Free(p);
}

TEST_F(QxMemoryTest, FailedFreeKeepsThePointer) {
  CQxMemory heap;
  void* p = heap.Alloc(8);
  QxTestInjectFault(QxFault::HeapFree, 0, 1);
  void* kept = p;
  heap.Free(p);
  EXPECT_EQ(p, kept);
  ExpectLogged({{true, u"Failed in HeapFree()"}, {true, u"Failed in HeapFree()"}});
  // The fault covered one call, so this Free releases the block and clears the pointer.
  heap.Free(p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(QxMemoryTest, NoLoggerNoReport) {
  CQxMemory heap;
  // With no logger to create, the failed first attempt leaves no trace, yet the retry must still
  // deliver the block.
  QxTestFailCoCreateInstance(CLSID_QxvDiagnosticLog, E_OUTOFMEMORY);
  QxTestInjectFault(QxFault::Allocation, 0, 1);
  void* p = heap.Alloc(16);
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(LogEntries().empty());
  EXPECT_TRUE(Reports().empty());
  heap.Free(p);
}

}  // namespace
