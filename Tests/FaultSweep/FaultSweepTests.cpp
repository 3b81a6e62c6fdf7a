// FaultSweepTests.cpp - the fault sweep over every entry of the component's
// dispatch tables (FaultSweep.h says what each arm is held to): one test per
// row, which prints "fault sweep: <row>: N arms (calls passed: ...)", and one
// that finds every entry a row or a reason and prints
// "fault sweep: R rows for E dispatch entries (X excused), A arms".
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "DataUnitClassRegistration.h"
#include "FaultSweep.h"
#include "Module/QxvDSRulesOMDispatchTables.h"

namespace {

using namespace qx_sweep;

class FaultSweep : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_liveAtStart = QxMemLiveObjects();
    m_classes = std::make_unique<DataUnitClassRegistration>();
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    QxTestCountPlatformBlocks(true);
    KeptObjects() = 0;
  }
  void TearDown() override {
    QxTestCountPlatformBlocks(false);
    DestroyAllParseCaches();
    m_classes.reset();
    // Objects that a refused array destruction holds stay alive for good.
    m_checkLiveObjects = false;
    QxMemTest::TearDown();
    EXPECT_EQ(QxMemLiveObjects(), m_liveAtStart + KeptObjects()) << "in-memory objects leaked or over-released";
#if defined(__SANITIZE_ADDRESS__)
    // What no count above sees (a block of operator new no object owns) the
    // leak check finds; here it names the row swept, at the process's end it
    // would not.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked (the report is above)";
#endif
  }

 private:
  std::unique_ptr<DataUnitClassRegistration> m_classes;
  long m_liveAtStart = 0;
};

std::string Key(const std::string& table, const std::u16string& entry) { return table + "." + U8(entry); }

// Every entry of every table has a row or a reason, and nothing else does; the
// rows take their main path unfaulted. The arms the sweep runs are counted
// from the unfaulted runs.
TEST_F(FaultSweep, EveryDispatchEntryHasARowOrAReason) {
  std::map<std::string, int> entries;  // every entry, with the rows that call it
  for (const Table& t : AllTables()) {
    const QxDispTable& table = t.table();
    for (size_t i = 0; i < table.count; ++i) entries[Key(t.name, table.entries[i].name)] = 0;
  }
  std::set<std::string> names;
  for (const Row& r : AllRows()) {
    const std::string key = Key(r.table, r.entry);
    EXPECT_TRUE(entries.count(key)) << r.name << " names " << key << ", which no table has";
    ++entries[key];
    EXPECT_TRUE(names.insert(r.name).second) << "two rows are named " << r.name;
  }
  std::set<std::string> excused;
  for (const Excuse& e : Excuses()) {
    const std::string key = Key(e.table, e.entry);
    EXPECT_TRUE(entries.count(key)) << "the reason for " << key << " names an entry no table has";
    EXPECT_EQ(entries[key], 0) << key << " has a row and a reason";
    EXPECT_TRUE(excused.insert(key).second) << key << " is excused twice";
  }
  for (const auto& [key, rows] : entries)
    EXPECT_TRUE(rows > 0 || excused.count(key)) << key << " has neither a row in the sweep nor a reason";

  uint64_t arms = 0;
  for (const Row& r : AllRows()) {
    SCOPED_TRACE(r.name);
    Once(r, {});
    const Outcomes reference = Once(r, {});
    EXPECT_HR(S_OK, reference.hr) << "fails unfaulted";
    for (int p = 0; p < kPoints; ++p) arms += ArmsFor(reference.calls[p]);
  }
  std::printf("fault sweep: %zu rows for %zu dispatch entries (%zu excused), %" PRIu64 " arms\n", AllRows().size(),
              entries.size(), excused.size(), arms);
  if (Stride() == 1)
    std::printf("fault sweep: each point armed at every call\n");
  else
    std::printf("fault sweep: each point armed at every call up to the %" PRIu64 "th, then at every %" PRIu64 "th\n",
                kBound, Stride());
  std::fflush(stdout);
}

// A test name of the row's: its letters and digits, the rest one underscore.
std::string TestName(const char* name) {
  std::string s;
  for (const char* c = name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      s += *c;
    else if (!s.empty() && s.back() != '_')
      s += '_';
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

class FaultSweepRow : public FaultSweep, public ::testing::WithParamInterface<size_t> {};

TEST_P(FaultSweepRow, SurvivesEveryArm) { Sweep(AllRows()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Entries, FaultSweepRow, ::testing::Range<size_t>(0, AllRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestName(AllRows()[info.param].name);
                         });

}  // namespace
