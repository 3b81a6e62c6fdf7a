// CellTextTests.cpp - a cell's text and line items, read through IDispatch as a
// script reads them, over the texts and line items of samples/sample-data.txt.
#include <array>
#include <string>

#include "MemSupport.h"
#include "RulesOMScriptTest.h"

using namespace qx_sample;

namespace {

// Reads cell texts and line items through the script interface, and directly where the raw out
// values matter. Most tests use the sample's own data component. Others put a small substitute
// into the rules object's m_pData to get answers the sample does not give: amounts of another
// type, empty lists, or lists filled before a failure. They keep the original pointer and put it
// back at the end. Pending COM error information is state of the thread, so the tests that leave
// some there also take it away.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);

// A data component whose line-item amounts are longs, not doubles.
class CLongAmounts : public CMemData {
 public:
  using CMemData::CMemData;
  // The descriptions are written just when the amounts succeeded. Both lists have two entries, so
  // the element type is what sets this answer apart from a usual one.
  HRESULT GetLineItemDetails(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, VARIANT* pvarAmounts,
                             VARIANT* pvarDescriptions) override {
    HRESULT hr = QxMemPutIds({5, 7}, pvarAmounts);
    return SUCCEEDED(hr) ? QxMemPutTexts({u"a", u"b"}, pvarDescriptions) : hr;
  }
};

// A data component that answers line items with S_OK and two empty VARIANTs.
class CNoAmounts : public CMemData {
 public:
  using CMemData::CMemData;
  // Neither VARIANT is written, so the caller sees whatever it put there before the call.
  HRESULT GetLineItemDetails(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, VARIANT*, VARIANT*) override {
    return S_OK;
  }
};

// A data component that keeps the account, ICP and customs a cell's text was asked for.
class CAskedCell : public CMemData {
 public:
  using CMemData::CMemData;
  // Answering that there is no text ends GetCellText at this point, so one call is enough to
  // record the members it resolved.
  HRESULT ContainsCellText(LONG, LONG, LONG, LONG, LONG, LONG, LONG lAccount, LONG lICP, LONG lCustom1,
                           LONG lCustom2, LONG lCustom3, LONG lCustom4, VARIANT_BOOL* pvbContainsText) override {
    m_cell = {lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4};
    *pvbContainsText = VARIANT_FALSE;
    return S_OK;
  }
  // Account, ICP and Custom1 to Custom4, in that order. Each call replaces those of the one
  // before.
  std::array<LONG, 6> m_cell{};
};

// A data component that fills both lists, then fails.
class CFilledThenFailed : public CMemData {
 public:
  using CMemData::CMemData;
  // When this returns its failure, the caller's VARIANTs own two arrays, which the caller must
  // free and must not pass on.
  HRESULT GetLineItemDetails(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, VARIANT* pvarAmounts,
                             VARIANT* pvarDescriptions) override {
    HRESULT hr = QxMemPutDoubles({5.0}, pvarAmounts);
    if (SUCCEEDED(hr)) hr = QxMemPutTexts({u"a"}, pvarDescriptions);
    return SUCCEEDED(hr) ? kInjected : hr;
  }
};

// Error information a failing sibling call left on the thread.
void LeavePendingErrorInfo() {
  // CreateErrorInfo hands out the writing interface, while SetErrorInfo takes an IErrorInfo, hence
  // the query. The thread keeps a reference of its own after the local pointers are released.
  QxComPtr<ICreateErrorInfo> create;
  ASSERT_HR(S_OK, CreateErrorInfo(create.Put()));
  QxComPtr<IErrorInfo> pending;
  ASSERT_HR(S_OK, create->QueryInterface(IID_IErrorInfo, pending.PutVoid()));
  ASSERT_HR(S_OK, SetErrorInfo(0, pending.Get()));
}

// GetErrorInfo takes the object off the thread and passes its reference to the caller. Asking
// therefore also clears it, and a second call would answer false.
bool ErrorInfoPending() {
  IErrorInfo* left = nullptr;
  const bool pending = GetErrorInfo(0, &left) == S_OK;
  if (left) left->Release();
  return pending;
}

class CellTextTest : public RulesOMScriptTest {
 protected:
  // The elements of a VT_ARRAY VARIANT of texts or doubles, as text.
  static std::string Elements(const VARIANT& v) {
    // An empty VARIANT has no array to look at, so this test has to come before the bounds are
    // read.
    if (v.vt == VT_EMPTY) return "(empty)";
    std::string out;
    // With these start values the loop runs zero times if the bounds cannot be read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
      if (!out.empty()) out += "|";
      if (v.vt == (VT_ARRAY | VT_BSTR)) {
        BSTR b = nullptr;
        // SafeArrayGetElement returns a copy of the string, which has to be freed here.
        SafeArrayGetElement(v.parray, &i, &b);
        out += U8Bstr(b);
        SysFreeString(b);
      } else if (v.vt == (VT_ARRAY | VT_R8)) {
        double d = 0;
        SafeArrayGetElement(v.parray, &i, &d);
        // std::to_string writes six decimals; cutting two characters from the point onwards turns
        // 50.000000 into "50.0". The no-data value is a NaN and is named before it is formatted.
        out += QxIsNoData(d) ? "no data" : std::to_string(d).substr(0, std::to_string(d).find('.') + 2);
      }
    }
    return out;
  }
};

// The same account and customs in February have no text, which shows that a text belongs to one
// period's cell. A missing text is a VT_BSTR holding a null pointer, not an error and not
// VT_EMPTY.
TEST_F(CellTextTest, TextsOfTheSampleReadBackThroughDispatch) {
  struct Row {
    const char16_t* pov;
    LONG contains;
    const char* text;  // null: a null text
  } rows[] = {
      {u"A#Sales.C1#Widgets", -1, "Price list of 2 January, 3 % up on December"},
      {u"A#Sales.C1#Gadgets", 0, nullptr},
      {u"A#Sales.C1#Widgets.P#Feb", 0, nullptr},
      {u"E#Germany.V#<Entity Currency>.P#Feb.A#OpEx.C1#Widgets", -1, "Includes the trade fair in Hanover"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(U8(r.pov));
    // Sets the call counts back so that the check on GetCellText covers this row alone.
    QxMemResetFaults();
    QxTestVariant contains, text;
    EXPECT_HR(S_OK, Script(u"ContainsCellText", {r.pov}, &contains.v));
    EXPECT_EQ(contains.v.vt, VT_I4);
    EXPECT_EQ(contains.v.lVal, r.contains);
    EXPECT_HR(S_OK, Script(u"GetCellText", {r.pov}, &text.v));
    ASSERT_EQ(text.v.vt, VT_BSTR);
    if (r.text)
      EXPECT_EQ(text.Text(), r.text);
    else
      EXPECT_EQ(text.v.bstrVal, nullptr);
    // Without a text the component is not asked for one.
    EXPECT_EQ(QxMemCallCount("IQxvDSData2::GetCellText"), r.text ? 1u : 0u);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(CellTextTest, ContainsCellTextWritesAWholeBoolean) {
  TestBstr withText(u"A#Sales.C1#Widgets"), without(u"A#Sales.C1#Gadgets");
  // The data component answers with a 16-bit VARIANT_BOOL, but the caller's BOOL has 32 bits. If
  // just the low half were written, true would leave 0x1234FFFF and false would leave 0x12340000.
  BOOL answer = 0x12340000;  // whatever the caller's variable held
  EXPECT_HR(S_OK, m_rules->ContainsCellText(withText.Get(), &answer));
  EXPECT_EQ(answer, -1);
  answer = 0x12340000;
  EXPECT_HR(S_OK, m_rules->ContainsCellText(without.Get(), &answer));
  EXPECT_EQ(answer, 0);
}

// Members missing from the POV depend on the running function. The same script call, A#Sales,
// finds "at None" outside Consolidate and the text at Widgets under it.
TEST_F(CellTextTest, OpenDetailMembersComeFromTheConsolidationSourceUnderConsolidate) {
  // A text on the cell that open members default to outside Consolidate.
  App().SetCellText({kActual, k2025, kJan, -1, kEast, -1, kValueUSD, kSales, kQxvICPNone, 0, 0, 0, 0}, u"at None");
  QxTestVariant text;
  EXPECT_HR(S_OK, Script(u"GetCellText", {u"A#Sales"}, &text.v));
  EXPECT_EQ(text.Text(), "at None");

  // What the data component is asked for: an open ICP is [ICP None], open customs 0.
  {
    auto asked = QxMemMake<CAskedCell>(m_server->App());
    // Held here so that the server's own component can be put back after the block.
    QxComPtr<IQxvDSData2> original = m_rules->m_pData;
    m_rules->m_pData = QxComPtr<IQxvDSData2>::Share(asked.Get());
    for (const char16_t* pov : {u"A#ICPayables", u"A#Sales.C2#None"}) {
      QxTestVariant ignored;
      EXPECT_HR(S_OK, Script(u"GetCellText", {pov}, &ignored.v));
      EXPECT_EQ(asked->m_cell, (std::array<LONG, 6>{pov[2] == u'I' ? kICPayables : kSales, kQxvICPNone, 0, 0, 0, 0}))
          << U8(pov);
    }
    m_rules->m_pData = original;
  }

  // Under Consolidate an open custom is the source cell's: Widgets has the sample's text.
  ASSERT_HR(S_OK, Unit(2));
  // The source cell is COGS at Widgets. The POV names its own account, so just the open members
  // are taken from the source, and A#Sales is read as Sales at Widgets.
  ASSERT_HR(S_OK, m_rules->InitConsolSourceMembers(kActual, k2025, kJan, kMemViewYTD, kEast, -1, kValueUSD, kCOGS,
                                                   kQxvICPNone, kWidgets, 0, 0, 0, 600));
  QxTestVariant consolidated;
  EXPECT_HR(S_OK, Script(u"GetCellText", {u"A#Sales"}, &consolidated.v));
  EXPECT_EQ(consolidated.Text(), "Price list of 2 January, 3 % up on December");
  QxTestVariant count;
  // The line-item count fills open members in the same way: OpEx at Widgets has two lines with
  // data.
  EXPECT_HR(S_OK, Script(u"GetNumLID", {u"A#OpEx"}, &count.v));
  EXPECT_EQ(count.v.lVal, 2);
}

// GetNumLID counts the lines that have an amount, while GetLID returns all of them. A script that
// uses the count as the length of the lists would miss a line here: the count is 2 and each list
// has 3 entries.
TEST_F(CellTextTest, LineItemsCountWithoutTheLineThatHoldsNoData) {
  QxTestVariant count;
  EXPECT_HR(S_OK, Script(u"GetNumLID", {u"A#OpEx.C1#Widgets"}, &count.v));
  ASSERT_EQ(count.v.vt, VT_I4);
  EXPECT_EQ(count.v.lVal, 2);  // three lines, one without data

  QxTestVariant details, amounts, none;
  // The script passes the details first and the amounts second, the reverse of the order in the
  // component's GetLineItemDetails.
  EXPECT_HR(S_OK, Script(u"GetLID", {u"A#OpEx.C1#Widgets"}, &none.v, {&details.v, &amounts.v}));
  EXPECT_EQ(Elements(details.v), "Travel|Office rent|Courier invoice not yet received");
  EXPECT_EQ(Elements(amounts.v), "50.0|70.0|no data");  // handed on as they came

  // A cell without line items: 0, and empty lists, with S_OK.
  QxTestVariant zero, noDetails, noAmounts;
  EXPECT_HR(S_OK, Script(u"GetNumLID", {u"A#OpEx.C1#Gadgets"}, &zero.v));
  EXPECT_EQ(zero.v.lVal, 0);
  // The two VARIANTs stay empty, so a script cannot take the bounds of an array without checking
  // first.
  EXPECT_HR(S_OK, Script(u"GetLID", {u"A#OpEx.C1#Gadgets"}, nullptr, {&noDetails.v, &noAmounts.v}));
  EXPECT_EQ(noDetails.v.vt, VT_EMPTY);
  EXPECT_EQ(noAmounts.v.vt, VT_EMPTY);
  EXPECT_TRUE(Reports().empty());

  // Germany's two lines, from another data unit.
  QxTestVariant germany;
  // The entity and value in the POV replace those of the current data unit.
  EXPECT_HR(S_OK, Script(u"GetNumLID", {u"E#Germany.V#<Entity Currency>.A#OpEx.C1#Gadgets"}, &germany.v));
  EXPECT_EQ(germany.v.lVal, 2);
}

// All methods return the component's failure code unchanged. GetLID alone makes no report, so its
// caller has nothing but the HRESULT to go by.
TEST_F(CellTextTest, FailuresAreReportedWithThePOVExceptGetLIDs) {
  struct Row {
    const char* name;
    const char16_t* method;
    const char* fault;
    HRESULT hr;
    bool reported;
  } rows[] = {
      {"ContainsCellText", u"ContainsCellText", "IQxvDSData2::ContainsCellText", kInjected, true},
      {"GetCellText asks first", u"GetCellText", "IQxvDSData2::ContainsCellText", kInjected, true},
      {"GetCellText reads", u"GetCellText", "IQxvDSData2::GetCellText", kInjected, true},
      {"GetNumLID", u"GetNumLID", "IQxvDSData2::GetLineItemDetails", kInjected, true},
      {"GetLID: the component's answer, not reported", u"GetLID", "IQxvDSData2::GetLineItemDetails", kInjected,
       false},
      {"a POV that does not resolve", u"GetNumLID", nullptr, QXV_E_BAD_ENTITY, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    QxMemResetFaults();
    if (r.fault) QxMemFailOperation(r.fault, r.hr);
    // A row with a fault uses a POV that resolves, which leaves the injected failure as the only
    // cause. The row without one names an unknown entity.
    const char16_t* pov = r.fault ? u"A#Sales.C1#Widgets" : u"E#Atlantis.A#OpEx";
    QxTestVariant result, a, b;
    // GetLID is the only one of these methods with two by-reference arguments; passing them to the
    // others would change the call.
    std::vector<VARIANT*> byRef;
    if (std::u16string(r.method) == u"GetLID") byRef = {&a.v, &b.v};
    EXPECT_HR(r.hr, Script(r.method, {pov}, &result.v, byRef));
    EXPECT_EQ(a.v.vt, VT_EMPTY);
    EXPECT_EQ(b.v.vt, VT_EMPTY);
    const auto reports = Reports();
    if (!r.reported) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_FALSE(reports.empty());
    // The last report is checked because a POV that does not resolve may already have been
    // reported further down.
    EXPECT_HR(r.hr, reports.back().hr);
    EXPECT_EQ(reports.back().flag1, 0);
    EXPECT_EQ(U8(reports.back().message), U8(pov));
  }
  // The POV kept for error reports has been cleared after the failures as well.
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");

  // The out values after a failure: a null text, a count of 0.
  TestBstr pov(u"A#Sales.C1#Widgets");
  BSTR text = nullptr;
  QxMemFailOperation("IQxvDSData2::GetCellText", kInjected);
  EXPECT_HR(kInjected, m_rules->GetCellText(pov.Get(), &text));
  EXPECT_EQ(text, nullptr);
  // Starts at 9 so that the count of 0 must have been written by the failing call.
  LONG count = 9;
  QxMemFailOperation("IQxvDSData2::GetLineItemDetails", kInjected);
  EXPECT_HR(kInjected, m_rules->GetNumLID(pov.Get(), &count));
  EXPECT_EQ(count, 0);
}

// Counting means testing each amount for the no-data value, which needs an array of doubles. An
// array of longs is refused as a whole, although it has two entries.
TEST_F(CellTextTest, AmountsThatAreNotDoublesCannotBeCounted) {
  auto longs = QxMemMake<CLongAmounts>(m_server->App());
  QxComPtr<IQxvDSData2> original = m_rules->m_pData;
  m_rules->m_pData = QxComPtr<IQxvDSData2>::Share(longs.Get());
  TestBstr pov(u"A#OpEx.C1#Widgets");
  LONG count = 9;
  EXPECT_HR(QXV_E_LINE_ITEM_MISMATCH, m_rules->GetNumLID(pov.Get(), &count));
  EXPECT_EQ(count, 0);
  const auto reports = Reports();
  // The refusal makes a single report, with 1 in the first flag where the failures handed on from
  // the component have 0.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].flag1, 1);
  EXPECT_EQ(reports[0].flag2, 2);
  // GetLID hands them on unread.
  VARIANT details, amounts;
  VariantInit(&details);
  VariantInit(&amounts);
  EXPECT_HR(S_OK, m_rules->GetLID(pov.Get(), &details, &amounts));
  EXPECT_EQ(amounts.vt, VT_ARRAY | VT_I4);
  // The arrays now belong to the caller, and VariantClear frees them.
  VariantClear(&details);
  VariantClear(&amounts);
  m_rules->m_pData = original;
}

// An answer of "no line items" is a success, so error information left by an earlier call must not
// survive it. Otherwise a caller that looks at the thread afterwards could take it for an error of
// this call.
TEST_F(CellTextTest, ACellWithoutLineItemsDiscardsThePendingErrorInformation) {
  TestBstr pov(u"A#OpEx.C1#Gadgets");  // no line items
  LeavePendingErrorInfo();
  LONG count = 9;
  EXPECT_HR(S_OK, m_rules->GetNumLID(pov.Get(), &count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(ErrorInfoPending());

  // Set again because the check above has already taken the first one off the thread.
  LeavePendingErrorInfo();
  VARIANT details, amounts;
  VariantInit(&details);
  VariantInit(&amounts);
  EXPECT_HR(S_OK, m_rules->GetLID(pov.Get(), &details, &amounts));
  EXPECT_FALSE(ErrorInfoPending());
  // Leaves the thread without error information whatever the expectations above found.
  SetErrorInfo(0, nullptr);
}

TEST_F(CellTextTest, EmptyListsCountNoneAndAFailedReadLeavesNoLists) {
  QxComPtr<IQxvDSData2> original = m_rules->m_pData;
  TestBstr pov(u"A#OpEx.C1#Widgets");

  // Empty VARIANTs with S_OK count as 0 without a report, unlike amounts of the wrong type, which
  // are an error.
  auto empty = QxMemMake<CNoAmounts>(m_server->App());
  m_rules->m_pData = QxComPtr<IQxvDSData2>::Share(empty.Get());
  LONG count = 9;
  EXPECT_HR(S_OK, m_rules->GetNumLID(pov.Get(), &count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Reports().empty());

  auto failing = QxMemMake<CFilledThenFailed>(m_server->App());
  m_rules->m_pData = QxComPtr<IQxvDSData2>::Share(failing.Get());
  VARIANT details, amounts;
  VariantInit(&details);
  VariantInit(&amounts);
  EXPECT_HR(kInjected, m_rules->GetLID(pov.Get(), &details, &amounts));
  // The component had filled both lists before it failed. GetLID drops them, so a caller cannot
  // take partial data for a result.
  EXPECT_EQ(details.vt, VT_EMPTY) << "nothing of a failed read is handed on";
  EXPECT_EQ(amounts.vt, VT_EMPTY);
  VariantClear(&details);
  VariantClear(&amounts);
  m_rules->m_pData = original;
}

// The order here is pointer, clearing, then the test for an initialised object. GetCell differs:
// on a fresh object it answers E_UNEXPECTED even for a null pointer.
TEST_F(CellTextTest, GuardsComeInTheirOrder) {
  TestBstr pov(u"A#Sales");
  VARIANT v;
  VariantInit(&v);
  // The null out-pointer first, even before Initialize.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  for (CQxvDSRulesOM* rules : {static_cast<CQxvDSRulesOM*>(m_rules.Get()), static_cast<CQxvDSRulesOM*>(fresh.Get())}) {
    EXPECT_HR(E_POINTER, rules->ContainsCellText(pov.Get(), nullptr));
    EXPECT_HR(E_POINTER, rules->GetCellText(pov.Get(), nullptr));
    EXPECT_HR(E_POINTER, rules->GetNumLID(pov.Get(), nullptr));
    // Each of GetLID's two pointers is refused by itself, with the other one valid.
    EXPECT_HR(E_POINTER, rules->GetLID(pov.Get(), nullptr, &v));
    EXPECT_HR(E_POINTER, rules->GetLID(pov.Get(), &v, nullptr));
  }
  // Then the out value is cleared, then the initialised test.
  BOOL contains = 5;
  LONG count = 5;
  // An address that must not be freed: the method has to overwrite the variable without treating
  // its old content as a string.
  BSTR text = reinterpret_cast<BSTR>(0x1);
  VARIANT details, amounts;
  VariantInit(&details);
  // VT_I4 owns no memory, so it can serve as a marker that the clearing turns back into VT_EMPTY.
  details.vt = VT_I4;
  VariantInit(&amounts);
  EXPECT_HR(E_UNEXPECTED, fresh->ContainsCellText(pov.Get(), &contains));
  EXPECT_HR(E_UNEXPECTED, fresh->GetCellText(pov.Get(), &text));
  EXPECT_HR(E_UNEXPECTED, fresh->GetNumLID(pov.Get(), &count));
  EXPECT_HR(E_UNEXPECTED, fresh->GetLID(pov.Get(), &details, &amounts));
  EXPECT_EQ(contains, 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(details.vt, VT_EMPTY);
}

}  // namespace
