// LoggingTests.cpp - QX.GetUser and QX.GetTask, the script's own messages,
// the debug information (per-statement line, routine summary, counters) and
// the message-text holder.
#include <climits>
#include <string>
#include <vector>

#include "RulesOMScriptTest.h"

using namespace qx_sample;

namespace {

// Exercises what a rule script can say and ask about its own run: user, task, messages and debug
// information. Statements go through Script or straight to m_rules, and the reports they cause are
// read back from the test support's list, which tests clear before the step they measure.
// LogDebugInfo sets a switch and records the start time and cube size, counters grow while the
// routine runs, and the post-processing call turns them into one summary and switches debugging
// off. Clock and system language are replaced for some tests and put back in TearDown.
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x80042800);

// The date is always 15 January 2025; only the time varies. The remaining fields, such as
// milliseconds, stay zero.
SYSTEMTIME At(WORD h, WORD m, WORD s) {
  SYSTEMTIME t{};
  t.wYear = 2025;
  t.wMonth = 1;
  t.wDay = 15;
  t.wHour = h;
  t.wMinute = m;
  t.wSecond = s;
  return t;
}

class LoggingTest : public RulesOMScriptTest {
 protected:
  void TearDown() override {
    // The fixed clock and the language outlast a single test, so they are put back here; otherwise
    // the German setting of one test would change the dates expected by the next.
    QxTestSetLocalTime(nullptr);
    QxTestSetSystemDefaultLangID(0x0409);
    RulesOMScriptTest::TearDown();
  }
  void SetClock(WORD h, WORD m, WORD s) {
    const SYSTEMTIME t = At(h, m, s);
    QxTestSetLocalTime(&t);
  }
  // Uses the same conversion from SYSTEMTIME that a DATE normally comes from, so an expected start
  // time can be built from the hour, minute and second given to SetClock.
  static DATE Date(WORD h, WORD m, WORD s) {
    const SYSTEMTIME t = At(h, m, s);
    DATE d = 0;
    SystemTimeToVariantTime(&t, &d);
    return d;
  }
  // Every report must come from the component's own message: new instance, 0x80042800, flags 1 and 1.
  void ExpectScriptMessage(const QxMemReport& r, LONG kind, const std::string& text) {
    EXPECT_EQ(r.kind, kind);
    EXPECT_HR(kUnexpected, r.hr);
    EXPECT_EQ(r.flag1, 1);
    EXPECT_EQ(r.flag2, 1);
    EXPECT_EQ(U8(r.file), "CQxvDSRulesOM.cpp");
    EXPECT_EQ(U8(r.message), text);
    EXPECT_EQ(U8(r.param), "");
    EXPECT_NE(r.handlerId, m_server->ErrorHandlerId()) << "the host's handler is not used";
  }
};

// ---- user and task ---------------------------------------------------------------

TEST_F(LoggingTest, GetTaskNamesTheHostTasks) {
  const char* const names[] = {"Dataload",  "Consolidated", "PM Start",  "PM Promote", "PM Submit",
                               "PM Approve", "PM Publish",   "PM Reject", "PM SignOff"};
  // The names start at code 8, so an index is the code minus 8. That subtraction overflows for
  // INT32_MIN and still does, by exactly one, for INT32_MIN + 7.
  std::vector<LONG> codes = {INT32_MIN, INT32_MIN + 7, INT32_MAX};  // none may overflow on the way
  for (LONG code = -1; code <= 19; ++code) codes.push_back(code);
  for (LONG code : codes) {
    SCOPED_TRACE("rules function " + std::to_string(code));
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(code));
    QxTestVariant task;
    EXPECT_HR(S_OK, Script(u"GetTask", {}, &task.v));
    ASSERT_EQ(task.v.vt, VT_BSTR);
    // Code 8 gives names[0], "Dataload", and 16 gives names[8], "PM SignOff". Their neighbours 7
    // and 17 give a null string with S_OK, not an error.
    if (code >= 8 && code <= 16)
      EXPECT_EQ(task.Text(), names[code - 8]);
    else
      EXPECT_EQ(task.v.bstrVal, nullptr);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LoggingTest, GetUserGivesACopyOfTheHostsUser) {
  QxTestVariant user;
  EXPECT_HR(S_OK, Script(u"GetUser", {}, &user.v));
  EXPECT_EQ(user.Text(), "admin");
  // The script frees the string it receives, so handing out the host's own pointer would leave the
  // rules object with a freed one.
  EXPECT_NE(user.v.bstrVal, m_rules->m_bstrUser);

  // The last argument is the user: this unit has none, and GetUser then succeeds with a null
  // string.
  ASSERT_HR(S_OK, Unit(0, kEast, -1, kValueUSD, kJan, kActual, k2025, nullptr));
  BSTR none = SysAllocString(u"left over");
  // A second pointer to the string, because GetUser overwrites the first and the test still has to
  // free it.
  BSTR kept = none;
  EXPECT_HR(S_OK, m_rules->GetUser(&none));
  EXPECT_EQ(none, nullptr);  // the out value is nulled, not freed: it was the caller's
  SysFreeString(kept);

  // A copy that cannot be made: reported, and the script gets NULL.
  ASSERT_HR(S_OK, Unit(0));
  // An invalid pointer that nobody may follow or free. It shows that the out value is nulled even
  // when the copy fails.
  BSTR failed = reinterpret_cast<BSTR>(0x1);
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_HR(QXV_E_OUTOFMEMORY, m_rules->GetUser(&failed));
  QxTestClearFaults();
  EXPECT_EQ(failed, nullptr);
  ASSERT_FALSE(Reports().empty());
  EXPECT_HR(QXV_E_OUTOFMEMORY, Reports().back().hr);

  EXPECT_HR(E_POINTER, m_rules->GetUser(nullptr));
  EXPECT_HR(E_POINTER, m_rules->GetTask(nullptr));
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  BSTR text = nullptr;
  EXPECT_HR(E_UNEXPECTED, fresh->GetUser(&text));
  // A fresh object answers E_UNEXPECTED even for a null pointer, whereas the initialised one above
  // answered E_POINTER: the state is checked before the argument.
  EXPECT_HR(E_UNEXPECTED, fresh->GetTask(nullptr));
}

// ---- the script's own messages ------------------------------------------------------

TEST_F(LoggingTest, LogMessagesGoToANewErrorHandlerByKind) {
  // Each of the three calls must arrive as its own kind and in the order of the calls.
  EXPECT_HR(S_OK, Script(u"LogError", {u"stock count missing"}));
  EXPECT_HR(S_OK, Script(u"LogWarning", {u"rate of last month used"}));
  EXPECT_HR(S_OK, Script(u"LogInfo", {u"allocation done"}));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  ExpectScriptMessage(reports[0], QX_MSG_ERROR, "stock count missing");
  ExpectScriptMessage(reports[1], QX_MSG_WARNING, "rate of last month used");
  ExpectScriptMessage(reports[2], QX_MSG_INFORMATION, "allocation done");
  ASSERT_EQ(QxMemReportsOfKind(QX_MSG_WARNING).size(), 1u);
  EXPECT_EQ(U8(QxMemReportsOfKind(QX_MSG_WARNING)[0].message), "rate of last month used");

  // A null message sends nothing; a long one arrives whole.
  ClearReports();
  for (auto log : {&CQxvDSRulesOM::LogError, &CQxvDSRulesOM::LogWarning, &CQxvDSRulesOM::LogInfo})
    EXPECT_HR(S_OK, ((*m_rules).*log)(nullptr));
  EXPECT_TRUE(Reports().empty());
  // Far longer than any usual line buffer, so a fixed-size copy on the way would show as a shorter
  // message.
  const std::u16string longText(100000, u'x');
  TestBstr big(longText.c_str());
  EXPECT_HR(S_OK, m_rules->LogInfo(big.Get()));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].message.size(), 100000u);

  // Without an error-handler class nothing arrives, and the script still goes on.
  ClearReports();
  // Messages go to a newly created handler, so a failing creation loses the text. The script call
  // still returns S_OK, because logging must not stop a rule.
  QxTestFailCoCreateInstance(CLSID_QMRErrorHandler, REGDB_E_CLASSNOTREG);
  EXPECT_HR(S_OK, m_rules->LogError(big.Get()));
  QxTestClearCoCreateFailures();
  EXPECT_TRUE(Reports().empty());

  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  EXPECT_HR(E_UNEXPECTED, fresh->LogError(big.Get()));
  EXPECT_HR(E_UNEXPECTED, fresh->LogDebugInfo());
  EXPECT_HR(E_UNEXPECTED, fresh->LogDebugInfoForExp());
}

// ---- debug information -------------------------------------------------------------------

TEST_F(LoggingTest, LogDebugInfoTakesTheStartAndTheSizeOfTheCurrentCube) {
  SetClock(14, 3, 9);
  LONG records = -1;
  // The expected size is read from the cube directly. That read counts as a call itself, hence the
  // reset before the statement under test, which may then count exactly one.
  ASSERT_HR(S_OK, m_rules->m_pCurrencyCube->GetNumRecords(&records));
  ASSERT_GT(records, 0);
  QxMemResetFaults();
  EXPECT_HR(S_OK, Script(u"LogDebugInfo", {}));
  EXPECT_EQ(m_rules->m_vbLogDebugInfo, VARIANT_TRUE);
  EXPECT_EQ(m_rules->m_vbLogDebugInfoForExp, 0);
  EXPECT_DOUBLE_EQ(m_rules->m_dtStart, Date(14, 3, 9));
  EXPECT_EQ(m_rules->m_lSubCubeSizeBefore, records);
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::GetNumRecords"), 1u);

  EXPECT_HR(S_OK, Script(u"LogDebugInfoForExp", {}));
  EXPECT_EQ(m_rules->m_vbLogDebugInfoForExp, VARIANT_TRUE);
  EXPECT_TRUE(Reports().empty());

  // A node value counts the node cube.
  ASSERT_HR(S_OK, Unit(2, kGermany, kWest, 3));
  // Puts one record into the node cube, so the size of 1 expected below can be told from an
  // untouched 0 and from the currency cube's count.
  App().SetCell({kActual, k2025, kJan, kMemViewYTD, kGermany, kWest, 3, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 5, 0,
                false);
  EXPECT_HR(S_OK, m_rules->LogDebugInfo());
  EXPECT_EQ(m_rules->m_lSubCubeSizeBefore, 1);
  EXPECT_EQ(QxMemCallCount("IQxvDSNodeCube2::GetNumRecords"), 1u);

  // No current value: the switch is on, the size stays 0, no cube is asked.
  ASSERT_HR(S_OK, Unit(0, kEast, -1, -1));
  EXPECT_HR(S_OK, m_rules->LogDebugInfo());
  EXPECT_EQ(m_rules->m_vbLogDebugInfo, VARIANT_TRUE);
  EXPECT_EQ(m_rules->m_lSubCubeSizeBefore, 0);
  EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::GetNumRecords"), 0u);

  // A failing count is reported and returned; the switch and the start stay set.
  ASSERT_HR(S_OK, Unit(0));
  QxMemFailOperation("IQxvDSCurrencyCube2::GetNumRecords", E_OUTOFMEMORY);
  EXPECT_HR(E_OUTOFMEMORY, Script(u"LogDebugInfo", {}));
  EXPECT_EQ(m_rules->m_vbLogDebugInfo, VARIANT_TRUE);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].kind, QX_MSG_ERROR_HANDLER);
  // Flags 0 and 0 mark a failure passed on from a callee.
  EXPECT_EQ(Reports()[0].flag1, 0);
  EXPECT_EQ(Reports()[0].flag2, 0);

  // InitMembers clears both switches and every counter.
  m_rules->m_lNumExpCalls = m_rules->m_lNumConCalls = m_rules->m_lNumSetDataCalls = 4;
  m_rules->m_lNumEliminationTransactions = m_rules->m_lNumReportingTransactions = m_rules->m_lSubCubeSizeAfter = 4;
  ASSERT_HR(S_OK, Unit(0));
  const CQxvDSRulesOM& q = *m_rules;
  // Values joined by OR give 0 only if each of them is 0, so one comparison covers the whole
  // group.
  EXPECT_EQ(q.m_vbLogDebugInfo | q.m_vbLogDebugInfoForExp, 0);
  EXPECT_EQ(q.m_lNumExpCalls | q.m_lNumConCalls | q.m_lNumSetDataCalls | q.m_lNumEliminationTransactions |
                q.m_lNumReportingTransactions | q.m_lSubCubeSizeBefore | q.m_lSubCubeSizeAfter,
            0);
}

TEST_F(LoggingTest, TheStatementLineChangesKindAtFiftyAndAHundredThousandCells) {
  // The rows sit on both sides of each limit: 49999 is still information, 50000 to 99999 is a
  // warning, and 100000 is an error.
  struct Row {
    LONG cells;
    LONG kind;
  } rows[] = {{10, QX_MSG_INFORMATION},
              {49999, QX_MSG_INFORMATION},
              {50000, QX_MSG_WARNING},
              {99999, QX_MSG_WARNING},
              {100000, QX_MSG_ERROR}};
  // WriteExpDebugInfo sends nothing while the summary switch is off, so it has to be on before the
  // loop.
  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cells);
    ClearReports();
    m_rules->WriteExpDebugInfo(CWideString(u"A#Forecast = A#Sales"), r.cells, Date(14, 3, 9), Date(14, 3, 10));
    ASSERT_EQ(Reports().size(), 1u);
    // The times come from the arguments, not from the clock. The empty place after East is the
    // parent, since none is current.
    ExpectScriptMessage(Reports()[0], r.kind,
                        "QX.Exp \"A#Forecast = A#Sales\"; Start Time = 1/15/2025 2:03:09 PM; End Time = 1/15/2025 "
                        "2:03:10 PM; Current POV = Actual, 2025, Jan, East, , <Entity Currency>; Number of calls to "
                        "SetData = " +
                            std::to_string(r.cells) + "; ");
  }

  // Which statements send their line: with the per-statement switch, or
  // with the summary switch from 100000 cells on; and only while the
  // summary switch is on.
  struct Want {
    VARIANT_BOOL summary, perStatement;
    LONG cells;
    bool wants;
  } wants[] = {{VARIANT_TRUE, 0, 99999, false},
               {VARIANT_TRUE, 0, 100000, true},
               {0, VARIANT_TRUE, 10, true},
               {VARIANT_TRUE, VARIANT_TRUE, 50000, true},
               {0, 0, 100000, false}};
  for (const Want& w : wants) {
    SCOPED_TRACE(std::to_string(w.summary) + " " + std::to_string(w.perStatement) + " " + std::to_string(w.cells));
    m_rules->m_vbLogDebugInfo = w.summary;
    m_rules->m_vbLogDebugInfoForExp = w.perStatement;
    EXPECT_EQ(m_rules->WantsExpDebugInfo(w.cells), w.wants);
    // Either switch is enough for statements to be timed, whatever their cell count.
    EXPECT_EQ(m_rules->DebugInfoTimesStatements(), w.summary || w.perStatement);
    ClearReports();
    m_rules->WriteExpDebugInfo(CWideString(u"A#X = 1"), w.cells, Date(1, 0, 0), Date(1, 0, 0));
    EXPECT_EQ(Reports().size(), w.summary ? 1u : 0u);
  }
}

TEST_F(LoggingTest, TheTranslateSummaryHasNoConsolidationCounts) {
  ASSERT_HR(S_OK, Unit(1));
  SetClock(14, 3, 9);
  ASSERT_HR(S_OK, Script(u"LogDebugInfo", {}));
  const LONG before = m_rules->m_lSubCubeSizeBefore;
  m_rules->m_lNumExpCalls = 3;
  m_rules->m_lNumConCalls = 9;  // not counted under Translate
  // Two calls, which the summary must report as 2. The expected size after equals the size before,
  // so these writes do not show in the cube's record count when the summary is made.
  ASSERT_HR(S_OK, m_rules->SetData(kMemViewYTD, kForecast, kQxvICPNone, kWidgets, 0, 0, 0, 1.5, FALSE));
  ASSERT_HR(S_OK, m_rules->SetData(kMemViewYTD, kForecast, kQxvICPNone, kGadgets, 0, 0, 0, 2.5, FALSE));
  SetClock(14, 5, 30);
  ClearReports();
  ASSERT_HR(S_OK, m_rules->SubTranslatePostProcessing());
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  ExpectScriptMessage(reports[0], QX_MSG_INFORMATION,
                      "Sub Translate; Start Time = 1/15/2025 2:03:09 PM; End Time = 1/15/2025 2:05:30 PM; Current "
                      "POV = Actual, 2025, Jan, East, , <Entity Currency>; Number of calls to QX.Exp = 3; Total "
                      "number of calls to SetData = 2; Sub-cube size before = " +
                          std::to_string(before) + "; Sub-cube size after = " + std::to_string(before) + "; ");
  // Pins the sample data: the comparison of before and after would also pass with an empty cube.
  EXPECT_EQ(before, 42);
  // The summary switches debugging off: the next post-processing sends nothing.
  EXPECT_EQ(m_rules->m_vbLogDebugInfo, 0);
  // The counters end with the summary, so the next routine starts from zero.
  EXPECT_EQ(m_rules->m_lNumSetDataCalls, 0);
  ClearReports();
  ASSERT_HR(S_OK, m_rules->SubTranslatePostProcessing());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LoggingTest, TheConsolidateSummaryInTheSystemsLocale) {
  QxTestSetSystemDefaultLangID(0x0407);  // German: day first, 24 hours
  ASSERT_HR(S_OK, Unit(2, kGermany, kWest, 3));
  CMemCellKey cell{kActual, k2025, kJan, kMemViewYTD, kGermany, kWest, 3, kSales, kQxvICPNone, kWidgets, 0, 0, 0};
  // The only record in the node cube so far, which makes the size before 1.
  App().SetCell(cell, 5, 0, false);
  SetClock(14, 3, 9);
  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  // What QX.Exp and QX.Con count while the routine runs.
  m_rules->m_lNumExpCalls = 7;
  m_rules->m_lNumConCalls = 5;
  m_rules->m_lNumEliminationTransactions = 2;
  m_rules->m_lNumReportingTransactions = 3;
  m_rules->m_lNumSetDataCalls = 9;
  // Changing one coordinate of the key addresses another cell, so the next SetCell adds a second
  // record instead of overwriting the first, and the size after becomes 2.
  cell[kC1] = kGadgets;
  App().SetCell(cell, 6, 0, false);
  SetClock(14, 5, 30);
  ASSERT_HR(S_OK, m_rules->SubConsolidatePostProcessing());
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // Only dates and times follow the locale: 14:03:09 here is 2:03:09 PM in the Translate test, and
  // the wording stays English. The parent West and the name of value 3 fill the places that depend
  // on the unit.
  ExpectScriptMessage(reports[0], QX_MSG_INFORMATION,
                      "Sub Consolidate; Start Time = 15.01.2025 14:03:09; End Time = 15.01.2025 14:05:30; Current "
                      "POV = Actual, 2025, Jan, Germany, West, [Proportion]; Number of calls to QX.Exp = 7; Number "
                      "of calls to QX.Con = 5; Number of Elimination Transactions = 2; Number of Reporting "
                      "Transactions = 3; Total number of calls to SetData = 9; Sub-cube size before = 1; Sub-cube "
                      "size after = 2; ");
}

TEST_F(LoggingTest, ASummaryThatCannotBeMadeIsDroppedAndTheRoutineEnds) {
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());  // debugging off: nothing
  ASSERT_HR(S_OK, m_rules->LogDebugInfoForExp());
  ASSERT_HR(S_OK, m_rules->SubCalculatePostProcessing());  // the per-statement switch alone: nothing
  EXPECT_TRUE(Reports().empty());
  // No summary was due, so the per-statement switch survives post-processing. Once the summary
  // switch is on, both are cleared, even if the summary fails.
  EXPECT_EQ(m_rules->m_vbLogDebugInfoForExp, VARIANT_TRUE);

  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  // Set after LogDebugInfo has taken its first count, so it is the count for the size after that
  // fails.
  QxMemFailOperation("IQxvDSCurrencyCube2::GetNumRecords", E_FAIL);
  EXPECT_HR(S_OK, m_rules->SubCalculatePostProcessing());
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(m_rules->m_vbLogDebugInfo | m_rules->m_vbLogDebugInfoForExp, 0);

  // Another rules function: a summary of its own header.
  ASSERT_HR(S_OK, Unit(6));
  ASSERT_HR(S_OK, m_rules->LogDebugInfo());
  m_rules->WriteSubDebugInfo();
  ASSERT_EQ(Reports().size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(U8(Reports()[0].message).rfind("Debug Info; Start Time = ", 0), 0u);
}

// ---- the message-text holder -------------------------------------------------------------

TEST_F(LoggingTest, MessageTextsComeFromTheSystemInformationInTheirLanguage) {
  CQxvMessageTextSource texts;
  // Starts with old text, so a lookup that left the buffer alone would be noticed, above all where
  // the expected result is empty.
  CWideString s(u"old");
  EXPECT_EQ(texts.GetString(s, 1033, 4304, u"Line %d: %s").Str(), u"Line %d: %s");  // no source yet
  EXPECT_EQ(texts.GetString(s, 1033, 4304, nullptr).Str(), u"");

  QxComPtr<IQxvDSSystemInfo> info;
  ASSERT_HR(S_OK, m_server->SystemInfo()->QueryInterface(IID_IQxvDSSystemInfo, info.PutVoid()));
  texts.SetSource(info.Get());
  texts.SetSource(nullptr);  // changes nothing
  // Languages 1033 and 1031 are English and German. The fallback "x" must not appear where a text
  // exists; for ID 1, which has none, the fallback is returned, and a null fallback gives an empty
  // string.
  struct Row {
    LONG language, id;
    const char16_t* fallback;
    const char16_t* expected;
  } rows[] = {
      {1033, 4304, u"x", u"Line %d, Warning: %s"},
      {1031, 4304, u"x", u"Zeile %d, Warnung: %s"},
      {1031, 4600, nullptr, u"The argument is not a quoted text; it was not checked."},
      {1033, 1, u"no such text", u"no such text"},
      {1033, 1, nullptr, u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.language) + " " + std::to_string(r.id));
    EXPECT_EQ(texts.GetString(s, r.language, r.id, r.fallback).Str(), r.expected);
  }
  // A failing source is treated like an absent text: the fallback is used and nothing is reported.
  // The last lookup of this test finds its text again without a reset in between, so the fault
  // affects one call.
  QxMemFailOperation("IQxvDSSystemInfo::GetResourceString", E_FAIL);
  EXPECT_EQ(texts.GetString(s, 1033, 4304, u"kept").Str(), u"kept");
  EXPECT_TRUE(Reports().empty());

  // The rules object's holder has the source Initialize gave it.
  EXPECT_EQ(m_rules->m_messageTexts.GetString(s, 1031, 4025, nullptr).Str(), u"Zeile %d, Fehler: %s");
}

}  // namespace
