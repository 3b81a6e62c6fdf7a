// The member attributes and application settings of the sample application
// come from samples/sample-metadata.txt, whose reader names each fault by line.
#include <stdexcept>

#include "MemTestHelpers.h"

namespace {

using namespace qx_sample;

// Checks what the metadata text sets on the sample application and how its reader reports bad
// lines. The first test looks at the finished model: application settings, then attributes of
// members in several dimensions. The second feeds short texts to QxMemLoadAttributesFromText,
// which either changes the application it is given or throws a std::runtime_error whose message
// begins with the given name and the line number. A reader's new setting or reworded message
// therefore has to be matched in the table of texts.
TEST_F(MemSampleTest, TheMetadataFileSetsAttributesAndSettings) {
  const CMemApplication& app = App();
  const CMemAppSettings& s = app.Settings();
  EXPECT_EQ(s.appCurrency, kUSD);
  EXPECT_EQ(s.rateForBalance, kClosingRate);
  EXPECT_EQ(s.rateForFlow, kAvgRate);
  EXPECT_TRUE(s.pvaForFlow);
  EXPECT_FALSE(s.pvaForBalance);
  EXPECT_EQ(s.validationAccount[0], kValidation);  // phase 1
  EXPECT_EQ(s.validationAccount[1], kICPlug);
  // The array is indexed by phase minus one; a phase without an account holds -1.
  EXPECT_EQ(s.validationAccount[2], -1);

  const CMemMember* sales = app.Member(kMemDimAccount, kSales);
  ASSERT_TRUE(sales);
  EXPECT_EQ(U8(sales->userDefined[0]), "Revenue line");  // a quoted text keeps its blank
  EXPECT_EQ(U8(sales->account.xbrlTags), "us-gaap:Revenues");
  // Checked before the next line, because at() throws on a missing key.
  ASSERT_TRUE(app.SecurityClasses().count(sales->securityClass));
  EXPECT_EQ(U8(app.SecurityClasses().at(sales->securityClass)), "Finance");
  EXPECT_EQ(app.Member(kMemDimAccount, kCash)->account.numDecimals, 2);
  EXPECT_EQ(app.Member(kMemDimICP, kGermany)->submissionGroup, 2);  // a partner member the builder made
  EXPECT_TRUE(app.Member(kMemDimCustom2, kOpening)->custom.switchType);
  EXPECT_FALSE(app.Member(kMemDimCustom2, kClosing)->custom.switchSign);
  const CMemMember* west = app.Member(kMemDimEntity, kWest);
  EXPECT_EQ(west->entity.holdingCompany, kGermany);
  EXPECT_TRUE(west->entity.allowAdjFromChildren);
  EXPECT_EQ(U8(app.SecurityClasses().at(app.Member(kMemDimEntity, kFrance)->entity.securityAsPartner)), "ICPartners");
  // Group has no holding company, which reads as -1, not as Group itself.
  EXPECT_EQ(app.Member(kMemDimEntity, kGroup)->entity.holdingCompany, -1);
}

// The messages are compared in full, so their wording is part of what is fixed here. Blank lines
// count: the text that begins with an empty line reports its fault at m.txt:2.
TEST(MemSampleMetadata, EachFaultNamesItsLine) {
  struct Row {
    const char* text;
    const char* message;  // empty: the text is read
  } rows[] = {
      {"# a comment\n\naccount Sales ud3=\"a b\"  submissiongroup=3\n", ""},
      {"application validation9=ICPlug icpweight=0.5 pvaforflow=FALSE currency=none\n", ""},
      {"securityclass 20 Audit\ncustom4 Region1 securityclass=audit\n", ""},
      {"account NoSuch ud1=x\n", "m.txt:1: no Account member \"NoSuch\""},
      {"\naccount Sales colour=red\n", "m.txt:2: unknown setting \"colour\" for Account members"},
      {"icp Germany switchsign=true\n", "m.txt:1: unknown setting \"switchsign\" for ICP members"},
      {"account Sales ud1=\"open\n", "m.txt:1: a quoted text is not closed"},
      {"account Sales decimals=two\n", "m.txt:1: decimals: not a whole number: \"two\""},
      {"account Sales\n", "m.txt:1: nothing to set"},
      {"account Sales ud1\n", "m.txt:1: expected NAME=VALUE, found \"ud1\""},
      {"custom1 Widgets switchtype=yes\n", "m.txt:1: switchtype: expected true or false, found \"yes\""},
      {"application validation0=ICPlug\n", "m.txt:1: unknown application setting \"validation0\""},
      {"application rateforflow=Nothing\n", "m.txt:1: rateforflow: no account \"Nothing\""},
      {"application currency=CHF\n", "m.txt:1: currency: no currency \"CHF\""},
      {"application icpweight=1,5\n", "m.txt:1: icpweight: not a number: \"1,5\""},
      // By its value, as the C runtime reads it: below the doubles 0, beyond them no number.
      {"application icpweight=1e-400\n", ""},
      {"application icpweight=1e400\n", "m.txt:1: icpweight: not a number: \"1e400\""},
      {"account Sales securityclass=Audit\n",
       "m.txt:1: securityclass: no security class \"Audit\" (give a securityclass line first)"},
      {"securityclass Audit\n", "m.txt:1: expected: securityclass ID LABEL"},
      {"period Jan ud1=x\n", "m.txt:1: unknown line \"period\""},
      {"entity West holding=none partnerclass=none allowadjs=false\n", ""},
      {"entity West holding=Nowhere\n", "m.txt:1: holding: no entity \"Nowhere\""},
      {"account Sales holding=West\n", "m.txt:1: unknown setting \"holding\" for Account members"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Built anew for each row, because a load changes the application. An earlier row defines the
    // class Audit, and a later one expects the same label to be unknown.
    std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
    try {
      QxMemLoadAttributesFromText(*app, r.text, "m.txt");
      // Reached only when nothing was thrown, so a row that expects a message fails here.
      EXPECT_STREQ("", r.message);
    } catch (const std::runtime_error& e) {
      // A row with an empty message fails here if its text is refused; an exception of another
      // type is not caught and fails the test.
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
  // The class line has to come first, since the reader resolves labels as it goes. The class is
  // defined as "Audit" and used as "audit", so its label is found whatever the case, and a quoted
  // empty text is accepted as a value.
  QxMemLoadAttributesFromText(*app, "securityclass 20 Audit\ncustom4 Region1 securityclass=audit ud2=\"\"\n", "m.txt");
  EXPECT_EQ(app->Member(kMemDimCustom4, kRegion1)->securityClass, 20);
  // The array starts at zero, so ud2 is element 1.
  EXPECT_EQ(app->Member(kMemDimCustom4, kRegion1)->userDefined[1], u"");
}

}  // namespace
