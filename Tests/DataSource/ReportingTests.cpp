// Message reporting to the error handler, the exception type and the catch ladder.
#include <string>

#include "QMRException.h"
#include "QxMemTestSupport.h"

namespace {

// Checks what reaches the error handler when code reports a failure, by calling the report
// functions, an exception object and the catch ladder, then reading back the recorded reports. A
// report goes either to the handler the caller passes in or, with a null handler, to a new
// instance. Records pile up until ClearReports, so the tests that loop over rows clear them before
// each row. The ladder tests run a small throwing body through QxRunMethod and compare both the
// returned code and the report. The file name registered here is the one the ladder reports are
// expected to carry.
QX_SOURCE_FILE("ReportingTests.cpp");

class ReportingTest : public QxMemTest {};

TEST_F(ReportingTest, KindAndHandlerDecideWhetherAndWhereAMessageGoes) {
  auto hostHandler = QxMemMake<CMemErrorHandler>();
  struct Row {
    const char* name;
    LONG kind;
    bool withHandler;
    bool sent;
    bool toHostHandler;
  } rows[] = {
      {"error, new instance", 0, false, true, false},
      {"error with a handler sends nothing", 0, true, false, false},
      {"error through the caller's handler", 1, true, true, true},
      {"kind 1 without a handler sends nothing", 1, false, false, false},
      {"warning, new instance", 2, false, true, false},
      {"warning with a handler sends nothing", 2, true, false, false},
      {"information, new instance", 3, false, true, false},
      {"kind 4 through the caller's handler", 4, true, true, true},
      {"kind 5 through the caller's handler", 5, true, true, true},
      {"an unknown kind sends nothing", 6, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    // Null and non-null handlers are both tried because the kind alone does not settle the
    // outcome: kind 0 is sent only without a handler, kind 1 only with one.
    IUnknown* handler = r.withHandler ? static_cast<IQMRErrorHandler*>(hostHandler.Get()) : nullptr;
    ReportToErrorHandler(r.kind, QXV_E_BAD_ACCOUNT, 42, 1, 2, u"t0", u"C:\\build\\src\\CQxvRulesOMAccounts.cpp",
                         u"msg", u"Sales", handler);
    auto reports = Reports();
    // This must stop the test on a mismatch, since reports[0] is read below.
    ASSERT_EQ(reports.size(), r.sent ? 1u : 0u);
    if (!r.sent) continue;
    const QxMemReport& m = reports[0];
    EXPECT_EQ(m.kind, r.kind);
    EXPECT_HR(QXV_E_BAD_ACCOUNT, m.hr);
    EXPECT_EQ(m.line, 42);
    EXPECT_EQ(m.flag1, 1);
    EXPECT_EQ(m.flag2, 2);
    EXPECT_EQ(U8(m.empty), "");
    EXPECT_EQ(U8(m.text0), "t0");
    EXPECT_EQ(U8(m.file), "CQxvRulesOMAccounts.cpp") << "only the name after the last backslash";
    EXPECT_EQ(U8(m.version), "9.2.1.0.1723");
    EXPECT_EQ(U8(m.message), "msg");
    EXPECT_EQ(U8(m.param), "Sales");
    EXPECT_EQ(m.reserved, 0);
    // Compares two truths, so it also fails when a report meant for a new instance lands on the
    // host's handler.
    EXPECT_EQ(m.handlerId == hostHandler->Id(), r.toHostHandler);
  }
}

TEST_F(ReportingTest, FileNamesAreCutAfterTheLastBackslashAndTo260Characters) {
  // The row with a directory is 304 characters long. Cutting to 260 before removing "dir\" would
  // leave 256 characters, so the expected 260 prove that the directory goes first.
  std::u16string longName(300, u'x');
  struct Row {
    std::u16string file;
    std::u16string expected;
  } rows[] = {
      {u"NoBackslash.cpp", u"NoBackslash.cpp"},
      {u"a\\b\\c.cpp", u"c.cpp"},
      {u"dir/with/slashes.cpp", u"dir/with/slashes.cpp"},
      {u"dir\\" + longName, longName.substr(0, 260)},
      {u"ends\\", u""},
  };
  for (const Row& r : rows) {
    ClearReports();
    ReportError(E_FAIL, 1, 0, 0, u"", r.file.c_str(), u"", u"", nullptr);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, r.expected);
  }
}

TEST_F(ReportingTest, FailuresOfTheReportItselfAreSwallowed) {
  // Each fault is used up by the ReportError that follows it, in turn: creation fails, creation
  // succeeds with a null interface, the handler's own call fails, and the query on a caller's
  // handler fails. None of them may escape as an exception or leave a record.
  QxTestFailCoCreateInstance(CLSID_QMRErrorHandler, REGDB_E_CLASSNOTREG);
  ReportError(E_FAIL, 1, 1, 1, u"", u"f.cpp", u"", u"", nullptr);
  QxTestFailCoCreateInstance(CLSID_QMRErrorHandler, S_OK);  // a null interface
  ReportError(E_FAIL, 1, 1, 1, u"", u"f.cpp", u"", u"", nullptr);
  QxMemFailOperation("IQMRErrorHandler::HandleError", E_FAIL);
  ReportError(E_FAIL, 1, 1, 1, u"", u"f.cpp", u"", u"", nullptr);
  QxMemFailQueryInterface(IID_IQMRErrorHandler, E_NOINTERFACE);
  auto host = QxMemMake<CMemErrorHandler>();
  ReportError(E_FAIL, 1, 1, 1, u"", u"f.cpp", u"", u"", static_cast<IQMRErrorHandler*>(host.Get()));
  EXPECT_TRUE(Reports().empty());
  // Comes after the check for no records, so the single report counted next can only be this one.
  ReportError(E_FAIL, 1, 1, 1, u"", u"f.cpp", u"", u"", nullptr);
  EXPECT_EQ(Reports().size(), 1u) << "reporting works again once the faults are spent";
}

TEST_F(ReportingTest, CopiesOfAnExceptionReportTheSameAndShareTheirTexts) {
  CQMRException original(QXV_E_BAD_YEAR, 77, 1, 1, u"x\\CQxvRulesOMYears.cpp", u"", u"2099");
  {
    // The inner scope ends the copy's life before the original reports. If the copy released texts
    // the original still uses, the second report would show it.
    CQMRException copy = original;
    copy.Report(nullptr);
  }
  original.Report(nullptr);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const QxMemReport& m : reports) {
    EXPECT_HR(QXV_E_BAD_YEAR, m.hr);
    EXPECT_EQ(m.line, 77);
    EXPECT_EQ(U8(m.file), "CQxvRulesOMYears.cpp");
    EXPECT_EQ(U8(m.param), "2099");
  }
  EXPECT_EQ(U8(original.Param()), "2099") << "destroying the copy left the original's texts";
}

// The catch ladder, through a method-shaped body.
struct LadderRow {
  const char* name;
  int thrown;  // 0 nothing, 1 LONG, 2 CQMRException, 3 other
  // When true, a thrown LONG becomes the method's result with no report; when false it is handled
  // like any unexpected exception.
  bool catchLong;
  // The value hr has at the moment the body throws or returns.
  HRESULT held;
  HRESULT expected;
  size_t reports;
};

// Runs a body that stores the held code and then throws what the row asks for. The ladder keeps
// only the pointer to the context text, so that text must outlive the call.
HRESULT RunLadder(const LadderRow& r, IUnknown* handler, const std::u16string* context = nullptr) {
  QxCatchLadder ladder = QX_CATCH_LADDER(r.catchLong);
  ladder.context = context;
  return QxRunMethod(handler, ladder, [&](HRESULT& hr) {
    // Set before the throw, because the ladder looks at hr when it decides whether an earlier
    // failure is kept.
    hr = r.held;
    switch (r.thrown) {
      case 1:
        throw LONG(QXV_E_BAD_PERIOD);
      case 2:
        // QX_RAISE throws, so control does not fall through into case 3.
        QX_RAISE(QXV_E_BAD_ENTITY, u"Nowhere");
      case 3:
        throw std::bad_alloc();
    }
  });
}

TEST_F(ReportingTest, CatchLadder) {
  const LadderRow rows[] = {
      {"no failure", 0, false, S_OK, S_OK, 0},
      {"a held success code is the result", 0, false, S_FALSE, S_FALSE, 0},
      {"a thrown long where the method catches it", 1, true, S_OK, QXV_E_BAD_PERIOD, 0},
      {"a thrown long elsewhere is unexpected", 1, false, S_OK, QXV_E_UNEXPECTED, 1},
      {"an exception is reported with its code", 2, false, S_OK, QXV_E_BAD_ENTITY, 1},
      {"anything else is unexpected", 3, false, S_OK, QXV_E_UNEXPECTED, 1},
      {"anything else keeps a held failure", 3, false, E_OUTOFMEMORY, E_OUTOFMEMORY, 1},
  };
  for (const LadderRow& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    EXPECT_HR(r.expected, RunLadder(r, nullptr));
    auto reports = Reports();
    ASSERT_EQ(reports.size(), r.reports);
    if (r.reports == 0) continue;
    const QxMemReport& m = reports[0];
    // Kind 0 follows from the null handler passed to RunLadder.
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(U8(m.file), "ReportingTests.cpp");
    if (r.thrown == 2) {
      EXPECT_HR(QXV_E_BAD_ENTITY, m.hr);
      EXPECT_EQ(U8(m.param), "Nowhere");
    } else {
      // The report says unexpected even when the method returns something else: in the last row
      // the caller gets E_OUTOFMEMORY while the handler is told QXV_E_UNEXPECTED.
      EXPECT_HR(QXV_E_UNEXPECTED, m.hr);
      EXPECT_EQ(m.flag1, 1);
      EXPECT_EQ(m.flag2, 1);
      EXPECT_EQ(U8(m.message), "");
      EXPECT_EQ(U8(m.param), "");
    }
  }
}

TEST_F(ReportingTest, MethodsOnAPovReportTheTextAsTheMessage) {
  auto host = QxMemMake<CMemErrorHandler>();
  const std::u16string pov = u"A#Sales.E#East";
  LadderRow row = {"exception", 2, false, S_OK, QXV_E_BAD_ENTITY, 1};
  // Passing a handler turns the report into kind 1, and the context text takes the place of the
  // empty message seen without one.
  EXPECT_HR(QXV_E_BAD_ENTITY, RunLadder(row, static_cast<IQMRErrorHandler*>(host.Get()), &pov));
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, 1);
  EXPECT_EQ(U8(reports[0].message), "A#Sales.E#East");
  EXPECT_EQ(U8(reports[0].param), "Nowhere");
}

TEST_F(ReportingTest, ErrorInfoIsReadAndDiscarded) {
  DiscardErrorInfo();  // nothing pending: nothing happens
  QxComPtr<ICreateErrorInfo> create;
  ASSERT_HR(S_OK, CreateErrorInfo(create.Put()));
  // The parameter is not const in the COM interface although it is input only, hence the cast.
  create->SetDescription(const_cast<LPOLESTR>(u"sibling failed"));
  QxComPtr<IErrorInfo> info;
  ASSERT_HR(S_OK, create.As(&info));
  SetErrorInfo(0, info.Get());
  TestBstr text;
  GetErrorInfoDescription(text.Put());
  EXPECT_EQ(U8Bstr(text.Get()), "sibling failed");
  // A null out-pointer has to be tolerated; getting past this line is the check.
  GetErrorInfoDescription(nullptr);

  // Made pending again so that DiscardErrorInfo has something to drop.
  SetErrorInfo(0, info.Get());
  DiscardErrorInfo();
  QxComPtr<IErrorInfo> left;
  // GetErrorInfo answers S_FALSE when the thread has no error object pending.
  EXPECT_HR(S_FALSE, GetErrorInfo(0, left.Put()));
}

}  // namespace
