// QX.Period: relative periods (keywords, offsets, wrapping across years, bad
// items and their report), the period number, the first and last period,
// NumBase, Member.
#include <memory>
#include <string>
#include <vector>

#include "Dimensions/CQxvRulesOMPeriods.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);  // a sibling's own failure code
// Period ids run consecutively within a frequency, so April is January plus 3 and the third
// quarter is the first quarter plus 2.
constexpr LONG kApr = kJan + 3, kMay = kJan + 4, kQ3 = kQ1 + 2;
constexpr LONG kAnyPeriod = -99;  // a row that does not check the period

// Builds the text that ReportLines makes of one report, so the two formats have to change
// together. The single flags argument fills both positions: Rep(hr, 1, "NEXT") ends in "flags 1,1
// [NEXT]", and a report whose two flags differ can never match it.
std::string Rep(HRESULT hr, LONG flags, const std::string& param) {
  return QxHrText(hr) + " flags " + std::to_string(flags) + "," + std::to_string(flags) + " [" + param + "]";
}

// Gives each test a fresh server and an initialized periods object with no current period. Tests
// that need one write m_lCurrentMemberID themselves.
class PeriodsTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
    // metadata pointer or an object that is not initialized.
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_periods = QxvMakeObject<CQxvRulesOMPeriods>();
    ASSERT_HR(S_OK, m_periods->Initialize(m_metadata.Get()));
    m_periods->m_pIUnkErrorHandler = m_server->ErrorHandler();
    // Starts each test with an empty list, so a report made during set-up cannot be counted as the
    // test's own.
    ClearReports();
  }
  void TearDown() override {
    // The periods object and the metadata pointer both depend on the server, so they are released
    // before it, and the base class is torn down last.
    m_periods.Reset();
    m_metadata.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // The reports since the last clear, each from this class's file and to the host's handler.
  std::vector<std::string> ReportLines() {
    // Reading also clears: a second call straight after the first returns an empty list, so each
    // check covers just what happened since the one before. The checks inside are EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      EXPECT_EQ(U8(r.file), "CQxvRulesOMPeriods.cpp");
      EXPECT_EQ(r.handlerId, m_server->ErrorHandlerId());
      lines.push_back(QxHrText(r.hr) + " flags " + std::to_string(r.flag1) + "," + std::to_string(r.flag2) + " [" +
                      U8(r.param) + "]");
    }
    ClearReports();
    return lines;
  }
  // Runs the resolver on a private copy of the token, which it edits in place by removing blanks
  // and tabs: " CUR \t+ 1 " comes back as "CUR+1".
  HRESULT Resolve(const std::u16string& token, LONG basePeriod, LONG baseYear, LONG* period, LONG* year,
                  std::string* stripped = nullptr) {
    CWideString text(token);
    HRESULT hr = m_periods->ResolveRelativePeriod(&text, basePeriod, baseYear, period, year);
    // Read after the call and whatever its result, since the refused tokens are also expected to
    // come back stripped.
    if (stripped) *stripped = U8(text.c_str());
    return hr;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvRulesOMPeriods>> m_periods;
};

TEST_F(PeriodsTest, RelativePeriods) {
  struct Row {
    const char16_t* token;
    LONG basePeriod, baseYear;
    HRESULT hr;
    LONG period, year;  // on success
    const char16_t* stripped;
  };
  // The expected values follow from counting periods from zero and carrying whole years. CUR-13
  // from January 2026 is 0 - 13 = -13, which is two years back plus 11, so December 2024. NEXT+11
  // from January is 0 + 1 + 11 = 12, so January of the next year. For quarters the divisor is 4:
  // -5 from Q4 is 3 - 5 = -2, so Q3 of the year before. LAST counts from the end of the base year,
  // so LAST-1 is Q3 even from Q1.
  const Row rows[] = {
      // Monthly, from January: wrapping into the year before and after.
      {u"PRIOR", kJan, k2025, S_OK, kDec, k2024, u"PRIOR"},
      {u"CUR-13", kJan, k2026, S_OK, kDec, k2024, u"CUR-13"},
      {u"CUR-12", kJan, k2025, S_OK, kJan, k2024, u"CUR-12"},
      {u"NEXT+11", kJan, k2025, S_OK, kJan, k2026, u"NEXT+11"},
      {u"LAST+1", kJan, k2025, S_OK, kJan, k2026, u"LAST+1"},
      {u"FIRST", kJan, k2025, S_OK, kJan, k2025, u"FIRST"},
      {u"LAST", kJan, k2025, S_OK, kDec, k2025, u"LAST"},
      {u"+2", kJan, k2025, S_OK, kMar, k2025, u"+2"},
      {u"-1", kJan, k2025, S_OK, kDec, k2024, u"-1"},
      {u"next", kJan, k2025, S_OK, kFeb, k2025, u"next"},
      {u" CUR \t+ 1 ", kJan, k2025, S_OK, kFeb, k2025, u"CUR+1"},
      {u"CUR+1.7", kJan, k2025, S_OK, kFeb, k2025, u"CUR+1.7"},
      {u"NEXT", kDec, k2025, S_OK, kJan, k2026, u"NEXT"},
      {u"CUR+24", kMay, k2024, S_OK, kMay, k2026, u"CUR+24"},
      {u"CUR-25", kFeb, k2026, S_OK, kJan, k2024, u"CUR-25"},
      // Beyond the application's years the year is -5 and the period stays computed.
      {u"NEXT+11", kJan, k2026, S_OK, kJan, -5, u"NEXT+11"},
      {u"PRIOR", kJan, k2024, S_OK, kDec, -5, u"PRIOR"},
      // Quarterly: four periods.
      {u"NEXT", kQ4, k2025, S_OK, kQ1, k2026, u"NEXT"},
      {u"-5", kQ4, k2025, S_OK, kQ3, k2024, u"-5"},
      {u"LAST-1", kQ1, k2025, S_OK, kQ3, k2025, u"LAST-1"},
      // No current period or year: the keyword is checked, nothing moves.
      {u"NEXT", -1, k2025, S_OK, -1, k2025, u"NEXT"},
      {u"+1", -1, k2025, S_OK, -1, k2025, u"+1"},
      {u"CUR+x", -1, k2025, S_OK, -1, k2025, u"CUR+x"},  // the offset is not examined
      {u"NEXT", kJan, -1, S_OK, kJan, -1, u"NEXT"},
      {u"SOMEDAY", -1, k2025, QXV_E_BAD_PERIOD, 0, 0, u"SOMEDAY"},
      // Not relative periods.
      {u"CUR+x", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"CUR+x"},
      {u"CUR+", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"CUR+"},
      {u"SOMEDAY", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"SOMEDAY"},
      {u"", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u""},
      {u" \t", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u""},
      {u"LAST\n", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"LAST\n"},
      // Whole keywords only.
      {u"CURRENT", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"CURRENT"},
      {u"PRIORITY-1", kJan, k2025, QXV_E_BAD_PERIOD, 0, 0, u"PRIORITY-1"},
      {u"CURRENT", -1, k2025, QXV_E_BAD_PERIOD, 0, 0, u"CURRENT"},
      // Offsets in 64 bits: 2^32 + 1 would wrap to +1 in 32.
      {u"CUR+4294967297", kJan, k2025, S_OK, kJan + 4294967297LL % 12, -5, u"CUR+4294967297"},
      {u"CUR-4294967295", kJan, k2025, S_OK, kAnyPeriod, -5, u"CUR-4294967295"},
      {u"+99999999999999999999999999", kJan, k2025, S_OK, kAnyPeriod, -5, u"+99999999999999999999999999"},
      {u"-99999999999999999999999999", kJan, k2025, S_OK, kAnyPeriod, -5, u"-99999999999999999999999999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("\"" + U8(r.token) + "\" from " + std::to_string(r.basePeriod) + " of " + std::to_string(r.baseYear));
    // The odd starting value shows up in the comparisons below if a successful call leaves an
    // output unwritten. After a refusal the outputs are not compared.
    LONG period = 12345, year = 12345;
    std::string stripped;
    EXPECT_HR(r.hr, Resolve(r.token, r.basePeriod, r.baseYear, &period, &year, &stripped));
    EXPECT_EQ(stripped, U8(r.stripped));
    if (SUCCEEDED(r.hr)) {
      // These rows rest on the year alone. CUR-4294967295 would wrap to +1 in 32 bits and give a
      // year inside the application's range instead of -5.
      if (r.period != kAnyPeriod) {
        EXPECT_EQ(period, r.period);
      }
      EXPECT_EQ(year, r.year);
      EXPECT_TRUE(ReportLines().empty());
    } else {
      // The report carries the token without its blanks, so " \t" is reported with an empty
      // parameter.
      EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(r.hr, 1, U8(r.stripped))}) << "reported once";
    }
  }
}

TEST_F(PeriodsTest, PartsLongerThanTheirBufferAreRefused) {
  const std::u16string zeros197(197, u'0');
  struct Row {
    std::u16string token;
    HRESULT hr;
  };
  // The sign counts towards the length: "+", 197 zeros and "1" make 199 characters, and one more
  // zero makes 200. The leading zeros keep the offset at 1, so length alone decides between the
  // first two rows. The last token has 255 characters, but only the five of "CUR+1" are left once
  // the blanks are gone.
  const Row rows[] = {
      {u"+" + zeros197 + u"1", S_OK},                   // an offset of 199 characters fits
      {u"+0" + zeros197 + u"1", QXV_E_BAD_PERIOD},      // 200 do not
      {u"NEXT-0" + zeros197 + u"1", QXV_E_BAD_PERIOD},
      {std::u16string(250, u'N') + u"+1", QXV_E_BAD_PERIOD},
      {std::u16string(250, u' ') + u"CUR+1", S_OK},  // blanks do not count
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.token.size()) + " characters");
    LONG period = 0, year = 0;
    EXPECT_HR(r.hr, Resolve(r.token, kJan, k2025, &period, &year));
    if (SUCCEEDED(r.hr)) {
      EXPECT_EQ(period, kFeb);
    }
    EXPECT_EQ(ReportLines().size(), SUCCEEDED(r.hr) ? 0u : 1u);
  }
}

TEST_F(PeriodsTest, AFrequencyWithoutPeriodsIsRefused) {
  // Here the call itself succeeds, unlike the injected failures in the next test, so checking its
  // HRESULT is not enough: a count of zero gives no year to wrap around.
  QxMemFailOperation("IQxvDSPeriods::GetNumPeriodsInFreq", S_OK);  // answers a count of 0
  LONG period = 0, year = 0;
  EXPECT_HR(QXV_E_BAD_PERIOD, Resolve(u"NEXT", kJan, k2025, &period, &year));
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_PERIOD, 1, "NEXT")});
}

TEST_F(PeriodsTest, FailingMetadataCallsAreTheResolversCode) {
  for (const char* op : {"IQxvDSPeriods::GetPeriodInfo", "IQxvDSPeriods::GetNumPeriodsInFreq",
                         "IQxvDSPeriods::GetPeriodID", "IQxvDSYears::GetYearRange"}) {
    SCOPED_TRACE(op);
    // Removes the fault of the previous pass, so that only the operation named by this pass fails.
    QxMemResetFaults();
    QxMemFailOperation(op, kInjected);
    LONG period = 0, year = 0;
    EXPECT_HR(QXV_E_BAD_PERIOD, Resolve(u" NEXT + 1", kJan, k2025, &period, &year));
    // Shows that the resolver really reached the failing operation and did not try it again.
    // Without this, a refusal for some other reason would pass as well.
    EXPECT_EQ(QxMemCallCount(op), 1u);
    EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_PERIOD, 1, "NEXT+1")});
  }
}

TEST_F(PeriodsTest, TheResolverReportsInEveryValidationModeAndGuards) {
  // Both modes must give the same code and the same single report as the resolver gives with the
  // mode left alone.
  for (LONG mode : {1, 2}) {
    m_periods->m_lValidationMode = mode;
    LONG period = 0, year = 0;
    EXPECT_HR(QXV_E_BAD_PERIOD, Resolve(u"CUR+x", kJan, k2025, &period, &year));
    EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_PERIOD, 1, "CUR+x")});
  }
  LONG value = 0;
  CWideString token(u"CUR");
  EXPECT_HR(E_POINTER, m_periods->ResolveRelativePeriod(&token, kJan, k2025, nullptr, &value));
  EXPECT_HR(E_POINTER, m_periods->ResolveRelativePeriod(&token, kJan, k2025, &value, nullptr));
  EXPECT_HR(E_POINTER, m_periods->ResolveRelativePeriod(nullptr, kJan, k2025, &value, &value));
  m_periods->Uninitialize();
  // Both outputs are null here too, so getting E_UNEXPECTED rather than E_POINTER proves that the
  // initialization check comes first.
  EXPECT_HR(E_UNEXPECTED, m_periods->ResolveRelativePeriod(&token, kJan, k2025, nullptr, nullptr));
  // The loop has already taken its own reports, so this covers the four guard calls: they return
  // their codes without reporting.
  EXPECT_TRUE(ReportLines().empty());
}

TEST_F(PeriodsTest, NumberFirstAndLastWithinTheFrequency) {
  struct Row {
    LONG current;
    LONG number;
    VARIANT_BOOL first, last;
  } rows[] = {
      {kJan, 1, VARIANT_TRUE, VARIANT_FALSE}, {kFeb, 2, VARIANT_FALSE, VARIANT_FALSE},
      {kDec, 12, VARIANT_FALSE, VARIANT_TRUE}, {kQ1, 1, VARIANT_TRUE, VARIANT_FALSE},
      {kQ4, 4, VARIANT_FALSE, VARIANT_TRUE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.current);
    m_periods->m_lCurrentMemberID = r.current;
    LONG number = 0;
    EXPECT_HR(S_OK, m_periods->Number(&number));
    EXPECT_EQ(number, r.number);
    // Set back to zero so that the result of Number cannot stand in for that of GetNumber.
    number = 0;
    EXPECT_HR(S_OK, m_periods->GetNumber(&number));
    EXPECT_EQ(number, r.number);
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so a starting value of 1 equals neither and
    // exposes an output that was never written.
    VARIANT_BOOL b = 1;
    EXPECT_HR(S_OK, m_periods->IsFirst(&b));
    EXPECT_EQ(b, r.first);
    b = 1;
    EXPECT_HR(S_OK, m_periods->IsLast(&b));
    EXPECT_EQ(b, r.last);
  }
  EXPECT_TRUE(ReportLines().empty());
}

TEST_F(PeriodsTest, NumberFirstAndLastFailures) {
  // No current period: the worker reports, Number reports again.
  LONG number = 0;
  EXPECT_HR(QXV_E_NUMBER, m_periods->Number(&number));
  EXPECT_EQ(number, -1);
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{Rep(QXV_E_NUMBER, 1, ""), Rep(QXV_E_NUMBER, 1, "")}));
  // Starts as true so that the checks for false prove the failing methods clear their output.
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_HR(QXV_E_ISFIRST, m_periods->IsFirst(&b));
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_HR(QXV_E_ISLAST, m_periods->IsLast(&b));
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{Rep(QXV_E_ISFIRST, 1, ""), Rep(QXV_E_ISLAST, 1, "")}));

  // A failing count in IsLast: reported as unexpected, the count's own code returned.
  m_periods->m_lCurrentMemberID = kDec;
  QxMemFailOperation("IQxvDSPeriods::GetNumPeriodsInFreq", kInjected);
  b = VARIANT_TRUE;
  EXPECT_HR(kInjected, m_periods->IsLast(&b));
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_UNEXPECTED, 1, "")});
}

TEST_F(PeriodsTest, NumBaseCountsThePeriodsOfTheFrequency) {
  m_periods->m_lCurrentMemberID = kFeb;
  struct Row {
    const char16_t* label;
    HRESULT hr;
    LONG count;
    std::vector<std::string> reports;
  };
  // An empty label means the current period, February, hence 12. A label that is given decides for
  // itself: Q2 counts 4 although the current period is monthly, and "nov" is matched without
  // regard to case. The unknown label is reported twice, first with its text and then under
  // NumBase's own code with no parameter, and the count is set to 0.
  const Row rows[] = {
      {u"", S_OK, 12, {}},
      {u"Q2", S_OK, 4, {}},
      {u"nov", S_OK, 12, {}},
      {u"NoSuchPeriod", QXV_E_NUMBASE, 0, {Rep(QXV_E_BAD_PERIOD, 1, "NoSuchPeriod"), Rep(QXV_E_NUMBASE, 1, "")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.label));
    TestBstr label(r.label);
    LONG count = 12345;
    EXPECT_HR(r.hr, m_periods->NumBase(label.Get(), &count));
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(ReportLines(), r.reports);
  }
  // The worker for the embedded function: a failing count is the label code.
  QxMemFailOperation("IQxvDSPeriods::GetNumPeriodsInFreq", kInjected);
  LONG count = 12345;
  // Called directly, the worker leaves one report that names the label. The injected code does not
  // reach the caller, and the count is cleared.
  EXPECT_HR(QXV_E_BAD_PERIOD, m_periods->GetNumBase(CWideString(u"Apr"), &count, 0));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_PERIOD, 1, "Apr")});
  // No current period: the empty label fails too.
  m_periods->m_lCurrentMemberID = -1;
  EXPECT_HR(QXV_E_BAD_PERIOD, m_periods->GetNumBase(CWideString(), &count, 0));
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_PERIOD, 1, "")});
}

TEST_F(PeriodsTest, MemberAndIDWithoutACurrentPeriod) {
  BSTR label = nullptr;
  EXPECT_HR(S_OK, m_periods->Member(&label));
  // SysStringLen returns 0 for a null BSTR as well, so the length check alone could not tell an
  // allocated empty string from none.
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(SysStringLen(label), 0u);
  SysFreeString(label);
  LONG id = 0;
  EXPECT_HR(S_OK, m_periods->ID(&id));
  EXPECT_EQ(id, -1);
  m_periods->m_lCurrentMemberID = kApr;
  // The first string has been freed, so the pointer is cleared before reuse; each string that
  // Member returns is the caller's to free.
  label = nullptr;
  EXPECT_HR(S_OK, m_periods->Member(&label));
  EXPECT_EQ(U8Bstr(label), "Apr");
  SysFreeString(label);
  EXPECT_TRUE(ReportLines().empty());
}

}  // namespace
