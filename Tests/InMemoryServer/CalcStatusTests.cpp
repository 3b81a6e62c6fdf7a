// CalcStatusTests.cpp - the calculation status of the sample's data units, the
// review levels and submission phases of the calculation-status component, and
// the impacts it records.
#include "MemTestHelpers.h"

using namespace qx_sample;

namespace {

// Adds the calculation-status component to the sample fixture. Tests read a unit's state through
// m_data and m_status side by side, so a change made through one can be checked through the other.
class MemCalcStatusTest : public MemSampleTest {
 protected:
  // The base set-up has to run first, because m_server is used on the next line. A failed
  // assertion here keeps the test body from running with a null m_status.
  void SetUp() override {
    MemSampleTest::SetUp();
    m_status = Query<IQxvDSCalcStatus>(m_server->CalcStatus());
    ASSERT_TRUE(m_status);
  }
  void TearDown() override {
    // The interface is let go before the base fixture tears down what the component came from.
    m_status.Reset();
    MemSampleTest::TearDown();
  }
  LONG Word(LONG period, LONG entity, LONG value, LONG scenario = kActual) {
    // The odd start value -7 makes an output that the call left alone stand out. The helper uses
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    LONG word = -7;
    EXPECT_HR(S_OK, m_data->GetCalcStatus(scenario, k2025, period, 2, entity, -1, value, kSales, kQxvICPNone, 0, 0, 0,
                                          0, 0, 0, -1, 0, -1, &word));
    return word;
  }
  // The unit word of a process unit in the currency of the entity.
  LONG UnitWord(LONG entity, LONG value, LONG period = kJan, LONG* word = nullptr) {
    DOUBLE timestamp = -1;
    LONG w = -1, unit = -1;
    EXPECT_HR(S_OK,
              m_status->GetProcessUnitStatus(kActual, k2025, period, entity, -1, value, -1, &timestamp, &w, &unit));
    if (word) *word = w;
    return unit;
  }

  QxComPtr<IQxvDSCalcStatus> m_status;
};

TEST_F(MemCalcStatusTest, TheDataComponentAnswersTheWordsOfTheSampleFile) {
  EXPECT_EQ(Word(kJan, kEast, kValueUSD), 0x40000);
  // The words are combinations of bits: 0x2440000 is the has-data bit 0x40000 plus 0x2400000.
  EXPECT_EQ(Word(kMar, kEast, kValueUSD), 0x2440000);
  EXPECT_EQ(Word(kJan, kCorporate, kValueGBP), 0x4040000);
  // Not in the file: "has data" when the unit holds cells in the period, else 0.
  EXPECT_EQ(Word(kJan, kGroup, 0), 0x40000);  // the ownership cells
  // April, three IDs after January, has no cells for East, so even the has-data bit is missing.
  EXPECT_EQ(Word(kJan + 3, kEast, kValueUSD), 0);
  EXPECT_EQ(Word(kJan, kEast, kValueUSD, kBudget), 0);
  // Each of the two calls has one bad argument: the unknown entity 999, then a null output
  // pointer, which has an error code of its own.
  LONG word = -7;
  EXPECT_HR(E_INVALIDARG, m_data->GetCalcStatus(kActual, k2025, kJan, 2, 999, -1, kValueUSD, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                                0, -1, &word));
  EXPECT_HR(E_POINTER, m_data->GetCalcStatus(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                             0, -1, nullptr));
}

TEST_F(MemCalcStatusTest, ReviewLevelsTravelInThePhaseStatusWord) {
  LONG word = 0;
  // This unit number is passed to every GetPhaseStatus call below that needs East.
  const LONG east = UnitWord(kEast, kValueUSD, kJan, &word);
  EXPECT_EQ(word, QxMemReviewBits(15));  // phase 1 of East, January: Published
  EXPECT_EQ(UnitWord(kEast, kValueUSD, kFeb), east) << "one number per process unit";
  EXPECT_NE(UnitWord(kGermany, kValueEUR), east);
  // The level fills one hex digit of the word, so level 6 gives 0x600000 and leaves 0x40000
  // untouched.
  EXPECT_EQ(QxMemReviewBits(6), 0x600000);

  // With phase -1 the account and partner decide the phase: Sales alone leads to phase 1 and level
  // 15, Sales against Germany to phase 2 and level 14. An explicit phase needs no account.
  struct Row {
    const char* name;
    LONG account, icp, phase;
    HRESULT hr;
    LONG expectedLevel;  // -1: the word stays as given
  } rows[] = {
      {"a cell of group 1: phase 1", kSales, kQxvICPNone, -1, S_OK, 15},
      {"a cell of group 2: phase 2", kICReceivables, kGermany, -1, S_OK, 14},
      {"a partner of group 2 makes group 2", kSales, kGermany, -1, S_OK, 14},
      {"phase 2 asked", -1, -1, 2, S_OK, 14},
      {"no account: the unit's own word", -2, -2, -1, S_OK, -1},
      {"phase 0", kSales, kQxvICPNone, 0, E_INVALIDARG, -1},
      {"a phase the application lacks", kSales, kQxvICPNone, 3, E_INVALIDARG, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from 0x340000. A call that finds level 15 must turn it into 0xF40000, while
    // a refused call must hand it back unchanged.
    LONG status = 0x40000 | QxMemReviewBits(3);  // other bits stay
    EXPECT_HR(r.hr, m_status->GetPhaseStatus(kActual, kJan, r.account, r.icp, 0, 0, 0, 0, r.phase, east, &status));
    EXPECT_EQ(status, 0x40000 | QxMemReviewBits(r.expectedLevel == -1 ? 3 : r.expectedLevel));
  }
  LONG status = 0;
  EXPECT_HR(E_INVALIDARG, m_status->GetPhaseStatus(kActual, kJan, kSales, kQxvICPNone, 0, 0, 0, 0, 1, 999, &status));
  EXPECT_HR(E_INVALIDARG, m_status->GetPhaseStatus(kBudget, kJan, kSales, kQxvICPNone, 0, 0, 0, 0, 1, east, &status));
  // A unit the file leaves out has not started.
  EXPECT_HR(S_OK, m_status->GetPhaseStatus(kActual, kJan, kSales, kQxvICPNone, 0, 0, 0, 0, 1,
                                           UnitWord(kFrance, kValueEUR), &status));
  EXPECT_EQ(status, QxMemReviewBits(1));
  // Calls are logged in order, so the last entry is the France call just made with phase 1.
  ASSERT_FALSE(App().Status().PhaseStatusCalls().empty());
  EXPECT_EQ(App().Status().PhaseStatusCalls().back().phase, 1);
}

TEST_F(MemCalcStatusTest, SubmissionPhasesOfTheGroups) {
  LONG phase = 0;
  EXPECT_HR(S_OK, m_status->GetSubmissionPhase(kActual, kFeb, 1, &phase));
  EXPECT_EQ(phase, 1);
  EXPECT_HR(S_OK, m_status->GetSubmissionPhase(kActual, kMar, 2, &phase));
  EXPECT_EQ(phase, 2);
  for (auto [scenario, group] : {std::pair{kActual, 3}, {kBudget, 1}}) {
    // Reset to 0 on each round, so that -1 can only come from the failing call itself.
    phase = 0;
    EXPECT_HR(QXV_E_NO_SUBMISSION_PHASE, m_status->GetSubmissionPhase(scenario, kJan, group, &phase));
    EXPECT_EQ(phase, -1);
  }
  EXPECT_HR(E_INVALIDARG, m_status->GetSubmissionPhase(999, kJan, 1, &phase));
}

TEST_F(MemCalcStatusTest, ImpactsAreRecordedAndMarkTheUnitForCalculation) {
  // An impact carries one flag for each period member, so the array length follows the
  // application's periods.
  const LONG n = static_cast<LONG>(App().Dim(kMemDimPeriod).Members().size());
  // A negative position leaves all flags zero. The VARIANT owns its array, and the test has to
  // clear it.
  auto flags = [&](LONG at, LONG flag, LONG count) {
    std::vector<LONG> f(static_cast<size_t>(count), 0);
    if (at >= 0) f[static_cast<size_t>(at)] = flag;
    VARIANT v;
    EXPECT_HR(S_OK, QxMemPutIds(f, &v));
    return v;
  };
  VARIANT zeros = flags(-1, 0, n);
  EXPECT_HR(S_OK, m_status->ImpactCalcStatus(kActual, k2025, kFeb, kFeb, kEast, -1, kValueUSD, zeros, m_data.Get()));
  EXPECT_EQ(Word(kFeb, kEast, kValueUSD), 0x40000) << "all zeros mark nothing";
  VariantClear(&zeros);

  // Position 1 is February. The flag 0x1000 there turns February's word from 0x40000 into
  // 0x2440000, the word March has in the file, while January keeps its own.
  VARIANT one = flags(1, 0x1000, n);
  EXPECT_HR(S_OK, m_status->ImpactCalcStatus(kActual, k2025, kFeb, kFeb, kEast, -1, kValueUSD, one, m_data.Get()));
  EXPECT_EQ(Word(kFeb, kEast, kValueUSD), 0x2440000);  // "CH"
  EXPECT_EQ(Word(kJan, kEast, kValueUSD), 0x40000);
  const auto impacts = App().Status().Impacts();
  // The all-zero impact was recorded too, as entry 0, although it marked nothing.
  ASSERT_EQ(impacts.size(), 2u);
  EXPECT_EQ(impacts[1].period, kFeb);
  EXPECT_EQ(impacts[1].flags[1], 0x1000);

  // One flag too few for the periods, so the array is refused as a whole.
  VARIANT short_ = flags(-1, 0, n - 1);
  EXPECT_HR(E_INVALIDARG,
            m_status->ImpactCalcStatus(kActual, k2025, kFeb, kFeb, kEast, -1, kValueUSD, short_, m_data.Get()));
  EXPECT_HR(E_POINTER, m_status->ImpactCalcStatus(kActual, k2025, kFeb, kFeb, kEast, -1, kValueUSD, one, nullptr));
  VariantClear(&short_);
  VariantClear(&one);
  // The two refused calls added no record.
  EXPECT_EQ(App().Status().Impacts().size(), 2u);
}

}  // namespace
