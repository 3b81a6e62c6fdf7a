// QX.Year: relative years (keywords, offsets, the application's range, bad
// items and their one report), IsFirst and IsLast, Member.
#include <memory>
#include <string>
#include <vector>

#include "Dimensions/CQxvRulesOMYears.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxLocale.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// Drives the year object directly from C++, against an in-memory server, and checks three things
// after a call: the returned code, the out value and the reports made. The fixture builds the
// server, initializes the object with its metadata, points it at the server's error handler and
// clears the reports that setup left. ReportLines hands over the reports gathered so far and
// clears them, so each comparison sees what was reported since the one before. Tests set the
// current year and the validation mode by writing the object's members, and make host calls fail
// by naming the operation.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);  // a sibling's own failure code
// The rows count on consecutive year IDs: PRIOR from k2025 must give k2024, and Last-2 must give
// kLast - 2, which is kFirst.
constexpr LONG kFirst = k2024, kLast = k2026;                      // the sample application's years

// A report as one comparable line: code, flags, parameter.
std::string Rep(HRESULT hr, LONG flags, const std::string& param) {
  // One flags value is printed twice because both flags of a report are expected to be equal.
  // ReportLines prints the two real flags in the same layout, so a report whose flags differ fails
  // the comparison.
  return QxHrText(hr) + " flags " + std::to_string(flags) + "," + std::to_string(flags) + " [" + param + "]";
}

class YearsTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_years = QxvMakeObject<CQxvRulesOMYears>();
    ASSERT_HR(S_OK, m_years->Initialize(m_metadata.Get()));
    // The handler is written straight into the member, after Initialize. ReportLines later checks
    // that each report carries this handler's ID.
    m_years->m_pIUnkErrorHandler = m_server->ErrorHandler();
    ClearReports();
  }
  void TearDown() override {
    // The decimal-point test changes the number format. Restoring it here, which also happens
    // after a failed assertion, keeps the comma out of the tests that follow.
    QxTestClearNumberFormat();
    // The object goes before the metadata it was initialized with, and both go before the server
    // that supplied them.
    m_years.Reset();
    m_metadata.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // The reports since the last clear, each from this class's file and to the host's handler.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      EXPECT_EQ(U8(r.file), "CQxvRulesOMYears.cpp");
      EXPECT_EQ(r.handlerId, m_server->ErrorHandlerId());
      lines.push_back(QxHrText(r.hr) + " flags " + std::to_string(r.flag1) + "," + std::to_string(r.flag2) + " [" +
                      U8(r.param) + "]");
    }
    ClearReports();
    return lines;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvRulesOMYears>> m_years;
};

TEST_F(YearsTest, RelativeYears) {
  // A successful row may still expect -5: that is the result for a year outside the application's
  // range. NEXT+1 from k2025 is two years on, one past kLast, so it gives S_OK and -5, while the
  // same text from k2024 lands on k2026.
  struct Row {
    const char16_t* text;
    LONG base;
    HRESULT hr;
    LONG year;                 // on success
    const char16_t* stripped;  // the caller's text afterwards, the parameter of a report
  };
  const Row rows[] = {
      {u"FIRST", k2025, S_OK, kFirst, u"FIRST"},
      {u"LAST", k2025, S_OK, kLast, u"LAST"},
      {u"CUR", k2025, S_OK, k2025, u"CUR"},
      {u"NEXT", k2025, S_OK, k2026, u"NEXT"},
      {u"NEXT", kLast, S_OK, -5, u"NEXT"},
      {u"PRIOR", k2025, S_OK, k2024, u"PRIOR"},
      {u"PRIOR", kFirst, S_OK, -5, u"PRIOR"},
      // Keywords in any case, with an offset.
      {u"first+1", k2026, S_OK, kFirst + 1, u"first+1"},
      {u"Last-2", k2024, S_OK, kLast - 2, u"Last-2"},
      {u"NEXT+1", k2024, S_OK, k2024 + 2, u"NEXT+1"},
      {u"NEXT+1", k2025, S_OK, -5, u"NEXT+1"},
      {u"PRIOR-1", k2026, S_OK, k2026 - 2, u"PRIOR-1"},
      {u"PRIOR-1", k2025, S_OK, -5, u"PRIOR-1"},
      {u"LAST+1", k2025, S_OK, -5, u"LAST+1"},
      // An offset alone counts from the base year.
      {u"+2", k2024, S_OK, k2026, u"+2"},
      {u"+2", k2025, S_OK, -5, u"+2"},
      {u"-1", k2025, S_OK, k2024, u"-1"},
      {u"-1", kFirst, S_OK, -5, u"-1"},
      // Blanks and tabs go first, from the caller's text too; a fraction is dropped.
      {u" \tCUR \t+ \t1\t ", k2025, S_OK, k2026, u"CUR+1"},
      {u"CUR+1.9", k2024, S_OK, k2025, u"CUR+1.9"},
      {u"CUR-0.9", k2025, S_OK, k2025, u"CUR-0.9"},
      // Not relative years.
      {u"CUR+x", k2025, QXV_E_BAD_YEAR, 0, u"CUR+x"},
      {u"CUR+", k2025, QXV_E_BAD_YEAR, 0, u"CUR+"},
      {u"+", k2025, QXV_E_BAD_YEAR, 0, u"+"},
      {u"SOMEDAY", k2025, QXV_E_BAD_YEAR, 0, u"SOMEDAY"},
      {u"", k2025, QXV_E_BAD_YEAR, 0, u""},
      {u" \t ", k2025, QXV_E_BAD_YEAR, 0, u""},
      {u"CUR\n", k2025, QXV_E_BAD_YEAR, 0, u"CUR\n"},  // the line feed starts an offset that is no number
      // Whole keywords only.
      {u"CURRENT", k2025, QXV_E_BAD_YEAR, 0, u"CURRENT"},
      {u"NEXTYEAR+1", k2024, QXV_E_BAD_YEAR, 0, u"NEXTYEAR+1"},
      {u"CU", k2025, QXV_E_BAD_YEAR, 0, u"CU"},
      // Offsets in 64 bits: 2^32 + 1 would wrap to +1 in 32.
      {u"CUR+4294967297", k2025, S_OK, -5, u"CUR+4294967297"},
      {u"CUR-4294967295", k2025, S_OK, -5, u"CUR-4294967295"},
      {u"+99999999999999999999999999", k2025, S_OK, -5, u"+99999999999999999999999999"},
      {u"-99999999999999999999999999", k2025, S_OK, -5, u"-99999999999999999999999999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("\"" + U8(r.text) + "\" from " + std::to_string(r.base));
    // A fresh, writable copy for each row, because the resolver removes blanks and tabs from the
    // caller's own string.
    CWideString text(r.text);
    // No row expects 12345, so a success that leaves the out value unwritten shows up as a wrong
    // year.
    LONG year = 12345;
    EXPECT_HR(r.hr, m_years->ResolveRelativeYear(text, r.base, &year));
    EXPECT_EQ(U8(text.c_str()), U8(r.stripped));
    if (SUCCEEDED(r.hr)) {
      EXPECT_EQ(year, r.year);
      EXPECT_TRUE(ReportLines().empty());
    } else {
      // Comparing the whole list, not searching it, is what proves a single report: a second one
      // would make the lists differ in length.
      EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(r.hr, 1, U8(r.stripped))}) << "reported once";
    }
  }
}

TEST_F(YearsTest, PartsLongerThanTheirBufferAreRefused) {
  // The lengths follow from this string. substr(1) leaves 197 zeros, so sign, zeros and final 1
  // make 199 characters, while all 198 zeros make 200. The CUR row is 202 characters long in total
  // and still passes, since the keyword and the offset are measured separately.
  const std::u16string zeros198(198, u'0');
  struct Row {
    std::u16string text;
    HRESULT hr;
    LONG year;
  };
  const Row rows[] = {
      {u"+" + zeros198.substr(1) + u"1", S_OK, k2026},  // an offset of 199 characters fits
      {u"+" + zeros198 + u"1", QXV_E_BAD_YEAR, 0},      // 200 do not
      {u"CUR+" + zeros198.substr(1) + u"1", S_OK, k2026},
      {std::u16string(199, u'X'), QXV_E_BAD_YEAR, 0},  // an unknown keyword anyway
      {std::u16string(300, u'X') + u"+1", QXV_E_BAD_YEAR, 0},
      {u"CUR" + std::u16string(5000, u' ') + u"+1", S_OK, k2026},  // blanks do not count
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.text.size()) + " characters");
    CWideString text(r.text);
    LONG year = 12345;
    EXPECT_HR(r.hr, m_years->ResolveRelativeYear(text, k2025, &year));
    if (SUCCEEDED(r.hr)) {
      EXPECT_EQ(year, r.year);
    }
    EXPECT_EQ(ReportLines().size(), SUCCEEDED(r.hr) ? 0u : 1u);
  }
}

TEST_F(YearsTest, TheResolverReportsInEveryValidationMode) {
  // The mode must make no difference: in both, the bad offset gives the same code and the same
  // single report.
  for (LONG mode : {1, 2}) {
    m_years->m_lValidationMode = mode;
    CWideString text(u"CUR+x");
    LONG year = 0;
    EXPECT_HR(QXV_E_BAD_YEAR, m_years->ResolveRelativeYear(text, k2025, &year));
    EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_YEAR, 1, "CUR+x")});
  }
}

TEST_F(YearsTest, TheResolverReadsTheYearRangeAndTheCurrentDecimalPoint) {
  // A failing year range: the resolver's code, and the text loses its blanks all the same.
  QxMemFailOperation("IQxvDSYears::GetYearRange", kInjected);
  CWideString text(u" CUR + 1 ");
  LONG year = 0;
  EXPECT_HR(QXV_E_BAD_YEAR, m_years->ResolveRelativeYear(text, k2025, &year));
  EXPECT_EQ(U8(text.c_str()), "CUR+1");
  // The report carries the text as the caller passed it, blanks included, although the caller's
  // string has already lost them. For a text that is no relative year, the report shows the
  // stripped form instead.
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_BAD_YEAR, 1, " CUR + 1 ")});

  // The current decimal point reads the fraction.
  QxTestSetNumberFormat(",", ".");
  // The comma is now the decimal point, so the offset reads as 1.7, loses its fraction and moves
  // k2024 on by one. The success also shows that the injected failure was used up by the call
  // above.
  text = u"CUR+1,7";
  EXPECT_HR(S_OK, m_years->ResolveRelativeYear(text, k2024, &year));
  EXPECT_EQ(year, k2025);
}

TEST_F(YearsTest, TheResolverGuards) {
  CWideString text(u"CUR");
  // A null out pointer is refused even though the text is valid, and neither this refusal nor the
  // one after Uninitialize makes a report.
  EXPECT_HR(E_POINTER, m_years->ResolveRelativeYear(text, k2025, nullptr));
  m_years->Uninitialize();
  LONG year = 12345;
  EXPECT_HR(E_UNEXPECTED, m_years->ResolveRelativeYear(text, k2025, &year));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(YearsTest, IsFirstAndIsLast) {
  // The last row has no current year: both questions then answer false with S_OK, which is not
  // treated as a failure.
  struct Row {
    LONG current;
    VARIANT_BOOL first, last;
  } rows[] = {{k2024, VARIANT_TRUE, VARIANT_FALSE},
              {k2025, VARIANT_FALSE, VARIANT_FALSE},
              {k2026, VARIANT_FALSE, VARIANT_TRUE},
              {-1, VARIANT_FALSE, VARIANT_FALSE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.current);
    m_years->m_lCurrentMemberID = r.current;
    // The value 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so a method that
    // returns S_OK without writing its answer fails both kinds of row.
    VARIANT_BOOL b = 1;
    EXPECT_HR(S_OK, m_years->IsFirst(&b));
    EXPECT_EQ(b, r.first);
    b = 1;
    EXPECT_HR(S_OK, m_years->IsLast(&b));
    EXPECT_EQ(b, r.last);
  }
  EXPECT_TRUE(ReportLines().empty());
}

TEST_F(YearsTest, IsFirstAndIsLastFailWithoutAYearRange) {
  m_years->m_lCurrentMemberID = k2025;
  // A failing call, and a call that answers no first year.
  for (HRESULT injected : {kInjected, S_OK}) {
    SCOPED_TRACE(QxHrText(injected));
    // Starts as true so that the false expected after the failure must have been written by
    // IsFirst.
    VARIANT_BOOL b = VARIANT_TRUE;
    QxMemFailOperation("IQxvDSYears::GetYearRange", injected);
    EXPECT_HR(QXV_E_ISFIRST, m_years->IsFirst(&b));
    EXPECT_EQ(b, VARIANT_FALSE);
    // Armed again because one injection serves one call, and IsFirst has just used it.
    QxMemFailOperation("IQxvDSYears::GetYearRange", injected);
    EXPECT_HR(QXV_E_ISLAST, m_years->IsLast(&b));
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{Rep(QXV_E_ISFIRST, 1, ""), Rep(QXV_E_ISLAST, 1, "")}));
  }
}

TEST_F(YearsTest, MemberAndID) {
  // Starts null so that the assertion below can tell an allocated empty text from an untouched
  // pointer. The caller owns the returned text and frees it.
  BSTR label = nullptr;
  EXPECT_HR(S_OK, m_years->Member(&label));
  ASSERT_NE(label, nullptr) << "an allocated empty text while no year is current";
  EXPECT_EQ(SysStringLen(label), 0u);
  SysFreeString(label);

  m_years->m_lCurrentMemberID = k2025;
  label = nullptr;
  EXPECT_HR(S_OK, m_years->Member(&label));
  EXPECT_EQ(U8Bstr(label), "2025");
  SysFreeString(label);
  LONG id = 0;
  EXPECT_HR(S_OK, m_years->ID(&id));
  EXPECT_EQ(id, k2025);

  QxMemFailOperation("IQxvDSTreeInfo::GetItemLabel", kInjected);
  // The pointer still holds the text freed above. Clearing it lets the check below show that a
  // failed Member hands out nothing to free.
  label = nullptr;
  EXPECT_HR(QXV_E_MEMBER, m_years->Member(&label));
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_MEMBER, 1, "")});
}

}  // namespace
