// DataUnitTests.cpp - QX.OpenDataUnit and the data unit it makes: which
// records become items, how a script reads them, the consolidation source
// they set, and what a failure leaves behind.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "DataUnit/CQxvRulesDataUnit.h"
#include "Caches/CQxvRulesOMDataCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxFailingNew.h"
#include "QxMemTestSupport.h"
#include "DataUnitClassRegistration.h"
#include "QxScriptCall.h"
#include "Module/QxvDSRulesOM.h"
#include "Module/QxvDSRulesOMModule.h"

using namespace qx_sample;

namespace {

// One item as GetItem or GetItemIDs2 hands it out.
struct Item {
  // The result of the script call itself. When the call fails, labels and ids stay empty and value
  // stays 0.0, because Read fills them by the type each output came back with.
  HRESULT hr;
  std::vector<std::string> labels;  // GetItem
  std::vector<LONG> ids;            // GetItemIDs2
  // One entry for each of the seven outputs, in argument order: account, ICP, the four customs,
  // then the value at index 6.
  std::vector<VARTYPE> types;
  double value;
};

// A rules object over the in-memory sample application, called through IDispatch the way a script
// would call it. Open gives a test its data unit and Read fetches one item of it. Source and the
// public members of m_rules then show what that read did to the consolidation source.
class DataUnitTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    // The registration has to stand before the first Open, because the data unit is made through
    // its class ID, as the rows that make CoCreateInstance fail show.
    m_classes = std::make_unique<DataUnitClassRegistration>();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr app(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(app.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, m_qx.PutVoid()));
    ASSERT_HR(S_OK, SetDataUnit(0, kGermany, kValueEUR));
    // Taken last, so that whatever locks the rules object and the registration hold are part of
    // the baseline. A later difference then comes from the data units a test opened.
    m_locksAtStart = QxvModuleLockCount();
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp: both references to the rules object (m_qx and
    // m_rules) and the cubes go first, then the server they came from, then the class
    // registration.
    m_qx.Reset();
    m_unit = QxMemDataUnit{};
    m_rules.Reset();
    m_server.reset();
    m_classes.reset();
    QxMemTest::TearDown();
  }
  // The current data unit Actual 2025 Jan of an entity, under a rules function.
  HRESULT SetDataUnit(LONG rulesFunction, LONG entity, LONG value, LONG parent = -1) {
    m_rules->SetRulesFunction(rulesFunction);
    // The fixture keeps the cubes in m_unit because later calls need them again: Reinitialize and
    // the error handler test pass the same currency cube. A second SetDataUnit replaces the whole
    // set.
    m_unit = m_server->MakeDataUnit(kActual, k2025, entity, parent, value);
    TestBstr user(u"admin");
    return m_rules->InitMembers(user.Get(), kActual, k2025, kJan, entity, parent, value, 0.0,
                                m_unit.currencyCube.Get(), m_unit.nodeCube.Get(), m_unit.dataBuffer.Get(),
                                m_unit.tempCubeCache.Get(), m_server->ErrorHandler());
  }
  void Cell(LONG account, LONG icp, LONG c1, LONG c2, double value, LONG entity = kGermany) {
    // The key is scenario, year, period, view, entity, parent, value, account, ICP and the four
    // customs. Callers choose the account, ICP, first two customs and entity; the last two customs
    // stay 0, and every cell lands in EUR, 2025 Jan, year-to-date.
    m_server->App()->SetCell({kActual, k2025, kJan, kMemViewYTD, entity, -1, kValueEUR, account, icp, c1, c2, 0, 0},
                             value, 0, false);
  }
  // A data unit's Initialize again, for Germany's EUR cells of 2025 Jan in one account (-2: all).
  HRESULT Reinitialize(IQxvRulesDataUnit* du, IUnknown* pRules, IUnknown* pMetadata, IUnknown* pData, LONG account) {
    // The five -2 after the account leave the ICP and the four customs open, so the account alone
    // decides how far the items are narrowed.
    return du->Initialize(nullptr, pRules, pMetadata, pData, kActual, k2025, kGermany, -1, kValueEUR, kJan,
                          kMemViewYTD, account, -2, -2, -2, -2, -2, 0.0, m_unit.currencyCube.Get(), nullptr,
                          m_server->ErrorHandler());
  }
  // QX.OpenDataUnit(pov) as a script calls it; the data unit, or null with *phr the failure.
  QxComPtr<IDispatch> Open(const char16_t* pov, HRESULT* phr = nullptr) {
    VARIANT result;
    HRESULT hr = QxScriptCall(m_qx.Get(), u"OpenDataUnit", {QxArgText(pov)}, &result);
    if (phr) *phr = hr;
    QxComPtr<IDispatch> unit;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(result.vt, VT_DISPATCH);
      // Adopt takes over the reference the call returned, so the VARIANT must not be cleared on
      // this path as well. Doing both would release the data unit twice.
      unit = QxComPtr<IDispatch>::Adopt(result.pdispVal);
    } else {
      VariantClear(&result);
    }
    return unit;
  }
  static LONG NumItems(IDispatch* unit) {
    VARIANT n;
    EXPECT_HR(S_OK, QxScriptCall(unit, u"GetNumItems", {}, &n));
    EXPECT_EQ(n.vt, VT_I4);
    return n.lVal;
  }
  // DU.GetItem i, a, i, c1, c2, c3, c4, d (labels) or DU.GetItemIDs2 (IDs), the outputs in script variables.
  static Item Read(IDispatch* unit, LONG i, bool labels) {
    // Starting as VT_I4 makes an untouched output visible: a failing call that left the variables
    // alone would show VT_I4 where the tests expect VT_EMPTY.
    VARIANT out[7];
    for (VARIANT& v : out) {
      VariantInit(&v);
      v.vt = VT_I4;  // what the variables held before: the call empties them
    }
    std::vector<VARIANT> args{QxArgI4(i)};
    // The arguments refer to the elements of out, so out must stay in place until the call has
    // returned.
    for (VARIANT& v : out) args.push_back(QxArgRef(&v));
    Item item{QxScriptCall(unit, labels ? u"GetItem" : u"GetItemIDs2", args), {}, {}, {}, 0.0};
    // The returned type decides where an output goes: a label (VT_BSTR) to labels, an ID (VT_I4)
    // to ids, and an emptied one to neither. A vector shorter than six therefore shows that
    // something was not handed out.
    for (int d = 0; d < 6; ++d) {
      item.types.push_back(out[d].vt);
      if (out[d].vt == VT_BSTR) item.labels.push_back(U8Bstr(out[d].bstrVal));
      if (out[d].vt == VT_I4) item.ids.push_back(out[d].lVal);
    }
    item.types.push_back(out[6].vt);
    if (out[6].vt == VT_R8) item.value = out[6].dblVal;
    // This frees the label strings. The item holds its own std::string copies by now.
    for (VARIANT& v : out) VariantClear(&v);
    return item;
  }
  // A copy of all 13 elements, so that a test can keep the state before a call and compare it with
  // the state after.
  std::vector<LONG> Source() const {
    return std::vector<LONG>(m_rules->m_lConsolSource, m_rules->m_lConsolSource + 13);
  }

  std::unique_ptr<DataUnitClassRegistration> m_classes;
  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxComPtr<IDispatch> m_qx;
  QxMemDataUnit m_unit;
  // The module's lock count at the end of SetUp. When the count is back at this number, no data
  // unit is left alive.
  LONG m_locksAtStart = 0;
};

// Germany's input cells of 2025 Jan, year-to-date, in the sample data, with its own AvgRate.
constexpr LONG kGermanyJanCells = 15;
// Of them Units, Price (two products each), Headcount and the rate do not consolidate.
constexpr LONG kGermanyJanConsolidatable = 9;

}  // namespace

// A POV narrows the current data unit: A#Sales leaves the ICP and customs open and finds both
// products, and adding C1#Gadgets leaves one. A view without data or a year outside the
// application still gives a data unit, with no items, unlike the unknown account in
// AFailingPOVOrCreationLeavesNoDataUnit.
TEST_F(DataUnitTest, OpenDataUnitTakesTheCurrentDataUnitForWhatThePOVLeavesOpen) {
  struct Row {
    const char* name;
    const char16_t* pov;
    LONG items;
  } rows[] = {
      {"an empty POV: the whole data unit", u"", kGermanyJanCells},
      {"blanks, newlines and tabs only", u" \n\t \n", kGermanyJanCells},
      {"one account, every ICP and custom", u"A#Sales", 2},
      {"tabs anywhere are removed, blanks and newlines at the ends", u" \n\tA#Sa\tles.C1#Gad\tgets\n ", 1},
      {"another period", u"P#Feb.A#Sales", 2},
      {"a view without the data: the periodic view holds none", u"W#Periodic", 0},
      {"a relative year outside the application", u"Y#CUR+5", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts as a failure, so that a success has to come from the call.
    HRESULT hr = E_FAIL;
    QxComPtr<IDispatch> unit = Open(r.pov, &hr);
    ASSERT_HR(S_OK, hr);
    ASSERT_TRUE(unit);
    EXPECT_EQ(NumItems(unit.Get()), r.items);
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty()) << "no later report may name this POV";
  }
  EXPECT_TRUE(Reports().empty());
  // Each row's unit went out of scope at the end of its pass, so the count must be back at the
  // baseline here.
  EXPECT_EQ(QxvModuleLockCount(), m_locksAtStart) << "every data unit is gone with its script's reference";
}

TEST_F(DataUnitTest, AnItemIsTheRecordAndBecomesTheConsolidationSource) {
  QxComPtr<IDispatch> unit = Open(u"A#Sales");
  ASSERT_TRUE(unit);
  ASSERT_EQ(NumItems(unit.Get()), 2);
  // The items come in the buffer's order: Widgets (411) before Gadgets (412).
  Item byLabel = Read(unit.Get(), 1, true);
  ASSERT_HR(S_OK, byLabel.hr);
  EXPECT_EQ(byLabel.labels, (std::vector<std::string>{"Sales", "[ICP None]", "Gadgets", "None", "None", "None"}));
  EXPECT_EQ(byLabel.types[6], VT_R8);
  EXPECT_DOUBLE_EQ(byLabel.value, 900.0);
  // The data unit's key with the item's period, view and details; element
  // order scenario, year, period, entity, parent, value, view, details.
  EXPECT_EQ(Source(), (std::vector<LONG>{kActual, k2025, kJan, kGermany, -1, kValueEUR, kMemViewYTD, kSales,
                                         kQxvICPNone, kGadgets, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(m_rules->m_dConsolSourceData, 900.0);
  // The read also moves the current member of the account and custom objects, beside the 13 IDs
  // and the value.
  EXPECT_EQ(m_rules->m_pAccountObj->m_lCurrentMemberID, kSales);
  EXPECT_EQ(m_rules->m_pCustomObj[0]->m_lCurrentMemberID, kGadgets);

  Item byId = Read(unit.Get(), 0, false);
  ASSERT_HR(S_OK, byId.hr);
  EXPECT_EQ(byId.ids, (std::vector<LONG>{kSales, kQxvICPNone, kWidgets, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(byId.value, 2000.0);
  // Index 9 is the first custom: seven elements from scenario to view, then the account at 7 and
  // the ICP at 8. Reading item 0 after item 1 thus moves the source from Gadgets to Widgets.
  EXPECT_EQ(Source()[9], kWidgets);
  EXPECT_DOUBLE_EQ(m_rules->m_dConsolSourceData, 2000.0);

  // A later write does not change the items of an open data unit.
  Cell(kSales, kQxvICPNone, kWidgets, 0, 5.0);
  // The write went to the very cell behind item 0, yet the item still reads 2000.0 and not 5.0, so
  // the records are taken when the unit is opened.
  EXPECT_DOUBLE_EQ(Read(unit.Get(), 0, false).value, 2000.0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataUnitTest, ItemNumbersOutsideTheItemsAreRefused) {
  QxComPtr<IDispatch> empty = Open(u"A#Rent");
  QxComPtr<IDispatch> sales = Open(u"A#Sales");
  ASSERT_TRUE(empty && sales);
  ASSERT_EQ(NumItems(empty.Get()), 0);
  // A good read first gives the source cell a known content. Without it, the check that a refused
  // read leaves the source alone would prove little.
  ASSERT_HR(S_OK, Read(sales.Get(), 0, false).hr);
  const std::vector<LONG> source = Source();
  struct Row {
    const char* name;
    IDispatch* unit;
    LONG item;
    bool labels;
  } rows[] = {
      {"item 0 of no items", empty.Get(), 0, true},
      {"item -1", sales.Get(), -1, true},
      {"the item number GetNumItems answers", sales.Get(), 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    Item item = Read(r.unit, r.item, r.labels);
    EXPECT_HR(QXV_E_BAD_ITEM_INDEX, item.hr);
    EXPECT_EQ(item.types, std::vector<VARTYPE>(7, VT_EMPTY)) << "the outputs are emptied";
    EXPECT_EQ(Source(), source) << "the source cell stays";
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(U8(reports[0].file), "CQxvRulesDataUnit.cpp");
    EXPECT_EQ(reports[0].flag1, 1);
    EXPECT_EQ(reports[0].handlerId, m_server->ErrorHandlerId());
  }
}

TEST_F(DataUnitTest, OnlyValidCellsBecomeItems) {
  Cell(kSales, kQxvICPNone, kCustomNone, 0, 11.0);    // None is no product: Custom1 not valid for Sales
  Cell(kICReceivables, kGermany, 0, 0, 12.0);         // a partner does not trade with itself
  // Sales has three records: two pass four custom checks each and the third stops after one, which
  // makes 9 custom checks and 2 intersection checks. ICReceivables has two records that both pass
  // their customs, which makes 8 and 2, and the intersection check then drops one of them.
  struct Row {
    const char* name;
    const char16_t* pov;
    LONG items;
    unsigned customChecks, intersectionChecks;
  } rows[] = {
      // Widgets and Gadgets pass all four customs; None stops at the first.
      {"a custom not valid for the account: no intersection check", u"A#Sales", 2, 4 + 4 + 1, 2},
      {"customs valid, the intersection not", u"A#ICReceivables", 1, 4 + 4, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The counts compared below are those of one row, so the reset has to come before Open: the
    // second row expects 8 custom checks, not 9 + 8.
    QxMemResetFaults();
    QxComPtr<IDispatch> unit = Open(r.pov);
    ASSERT_TRUE(unit);
    EXPECT_EQ(NumItems(unit.Get()), r.items);
    EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidCustomForAccount"), r.customChecks);
    EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidIntersection"), r.intersectionChecks);
  }
}

TEST_F(DataUnitTest, UnderConsolidateOnlyConsolidatableRecordsAreItems) {
  QxComPtr<IDispatch> all = Open(u"");
  // The rules function changes between the two Opens while entity and value stay the same, so any
  // difference in the item counts comes from the function.
  ASSERT_HR(S_OK, SetDataUnit(2, kGermany, kValueEUR));
  QxComPtr<IDispatch> consolidatable = Open(u"");
  ASSERT_TRUE(all && consolidatable);
  EXPECT_EQ(NumItems(all.Get()), kGermanyJanCells) << "read when it was opened";
  // Two Units, two Price, one Headcount and one rate record drop out: 15 - 6 = 9.
  EXPECT_EQ(NumItems(consolidatable.Get()), kGermanyJanConsolidatable);
}

TEST_F(DataUnitTest, ItemValues) {
  // With the Closing cell of the sample data, these three writes make the four items expected
  // below. The record without data counts as an item too.
  Cell(kCash, kQxvICPNone, 0, kOpening, 1e-10);
  Cell(kCash, kQxvICPNone, 0, kMovement, 0.1 + 0.2);
  Cell(kCash, kQxvICPNone, 0, kTotalFlows, QxNoData());  // a record without data
  QxComPtr<IDispatch> unit = Open(u"A#Cash");
  ASSERT_TRUE(unit);
  ASSERT_EQ(NumItems(unit.Get()), 4);
  // Detail order: Opening 421, Movement 422, Closing 423, TotalFlows 420 (420 < 421, but items keep the buffer's order).
  std::vector<double> byLabel, byId;
  std::vector<std::string> flows;
  for (LONG i = 0; i < 4; ++i) {
    Item a = Read(unit.Get(), i, true);
    Item b = Read(unit.Get(), i, false);
    ASSERT_HR(S_OK, a.hr);
    ASSERT_HR(S_OK, b.hr);
    // Label 3 is the second custom, the flow. The values are looked up by it below, so the checks
    // do not depend on the position of an item.
    flows.push_back(a.labels[3]);
    byLabel.push_back(a.value);
    byId.push_back(b.value);
  }
  const std::vector<double> shown = byLabel;
  auto at = [&](const char* flow) { return static_cast<size_t>(std::find(flows.begin(), flows.end(), flow) - flows.begin()); };
  ASSERT_EQ(flows.size(), 4u);
  EXPECT_EQ(byLabel[at("Opening")], 0.0) << "GetItem zeroes 1e-10";
  EXPECT_EQ(byId[at("Opening")], 1e-10) << "GetItemIDs2 hands it out unchanged";
  // The exact comparison matters. The double 0.1 + 0.2 is 0.30000000000000004, one step away from
  // 0.3, and EXPECT_DOUBLE_EQ would accept either value for both methods.
  EXPECT_EQ(byLabel[at("Movement")], 0.3) << "15 significant digits";
  EXPECT_EQ(byId[at("Movement")], 0.1 + 0.2);
  EXPECT_EQ(byLabel[at("TotalFlows")], 0.0) << "no data is 0.0";
  EXPECT_EQ(byId[at("TotalFlows")], 0.0);
  EXPECT_EQ(byLabel[at("Closing")], 8000.0);
  // The source cell takes the value GetItem handed out.
  ASSERT_HR(S_OK, Read(unit.Get(), static_cast<LONG>(at("Movement")), true).hr);
  // The source holds the rounded 0.3, not the stored sum, because this last read went through
  // GetItem.
  EXPECT_EQ(m_rules->m_dConsolSourceData, 0.3);
  // The same tolerance below zero.
  Cell(kOpeningCash, kQxvICPNone, 0, kOpening, -1e-10);
  unit = Open(u"A#OpeningCash");
  ASSERT_TRUE(unit);
  ASSERT_EQ(NumItems(unit.Get()), 1);
  EXPECT_EQ(Read(unit.Get(), 0, true).value, 0.0) << "GetItem zeroes -1e-10";
}

TEST_F(DataUnitTest, AFailingPOVOrCreationLeavesNoDataUnit) {
  struct Row {
    const char* name;
    const char16_t* pov;
    // Sets up the row's fault just before Open. Where S_OK is injected, the expected result is
    // still a failure: success without an object must not pass for a data unit.
    std::function<void()> arm;
    HRESULT expected;
    LONG flag1;       // of the last report, OpenDataUnit's own
    const char* param;
  } rows[] = {
      {"an unknown account", u"A#Nope", [] {}, QXV_E_BAD_ACCOUNT, 0, ""},
      {"the class cannot be made", u"A#Sales",
       [] { QxTestFailCoCreateInstance(CLSID_QxvRulesDataUnit, REGDB_E_CLASSNOTREG); }, REGDB_E_CLASSNOTREG, 1, ""},
      {"the class makes nothing", u"A#Sales", [] { QxTestFailCoCreateInstance(CLSID_QxvRulesDataUnit, S_OK); },
       QXV_E_CREATE_OBJECT, 1, "QxvRulesDataUnit"},
      {"the data unit's load fails", u"A#Sales",
       [] { QxMemFailOperation("IQxvDSCurrencyCube2::LoadDataToBuffer", E_FAIL); }, E_FAIL, 0, ""},
      {"a validity check fails", u"A#Sales",
       [] { QxMemFailOperation("IQxvDSMetadata::IsValidIntersection", E_INVALIDARG, 1, 1); }, E_INVALIDARG, 0, ""},
      {"a dimension of the data unit", u"A#Sales",
       [] { QxMemFailOperation("IQxvDSMetadata::GetCustom3", S_OK); }, QXV_E_UNEXPECTED, 0, ""},
      {"a data cache's buffer", u"A#Sales",
       [] { QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, E_OUTOFMEMORY); }, E_FAIL, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    r.arm();
    HRESULT hr = S_OK;
    QxComPtr<IDispatch> unit = Open(r.pov, &hr);
    // The faults are lifted before the checks, so that no later call in this row or the next runs
    // into them.
    QxMemResetFaults();
    QxTestClearCoCreateFailures();
    EXPECT_HR(r.expected, hr);
    EXPECT_FALSE(unit);
    EXPECT_EQ(QxvModuleLockCount(), m_locksAtStart) << "no data unit left alive";
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_FALSE(reports.empty());
    const QxMemReport& last = reports.back();
    EXPECT_HR(r.expected, last.hr);
    EXPECT_EQ(U8(last.file), "CQxvDSRulesOM.cpp");
    EXPECT_EQ(U8(last.message), U8(std::u16string(r.pov))) << "reported once more with the POV";
    EXPECT_EQ(last.flag1, r.flag1);
    EXPECT_EQ(U8(last.param), r.param);
    // Flag 0 marks the rows whose failure was already reported deeper down, so OpenDataUnit's
    // report is at least the second. With flag 1 OpenDataUnit met the failure itself.
    if (r.flag1 == 0) {
      EXPECT_GE(reports.size(), 2u) << "reported where it arose, then here";
    }
  }
}

TEST_F(DataUnitTest, DataUnitGuards) {
  QxComPtr<CQxvObject<CQxvRulesDataUnit>> unit = QxvMakeObject<CQxvRulesDataUnit>();
  LONG n = 7;
  VARIANT v[7];
  for (VARIANT& x : v) VariantInit(&x);
  // The two methods test in a different order: GetNumItems looks at the state first, so even a
  // null pointer gives E_UNEXPECTED here, while GetItem looks at its pointers first.
  EXPECT_HR(E_UNEXPECTED, unit->GetNumItems(nullptr)) << "not initialised comes first";
  EXPECT_HR(E_POINTER, unit->GetItem(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], nullptr)) << "the null test first";
  EXPECT_HR(E_UNEXPECTED, unit->GetItemIDs2(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
  EXPECT_HR(E_NOTIMPL, unit->GetItemIDs(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  QxComPtr<IDispatch> opened = Open(u"A#Sales");
  ASSERT_TRUE(opened);
  QxComPtr<IQxvRulesDataUnit> du;
  ASSERT_HR(S_OK, opened->QueryInterface(IID_IQxvRulesDataUnit, du.PutVoid()));
  // Now that the unit is initialised, the same null pointer is reached and gives E_INVALIDARG, not
  // the E_POINTER of GetItem.
  EXPECT_HR(E_INVALIDARG, du->GetNumItems(nullptr));
  EXPECT_HR(E_NOTIMPL, du->GetItemIDs(0, &n, &n, &n, &n, &n, &n, nullptr));
  QxComPtr<ISupportErrorInfo> support;
  ASSERT_HR(S_OK, opened->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()));
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IQxvRulesDataUnit));
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
  // None of these guards writes a report, unlike a bad item number, which writes one.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataUnitTest, ASecondInitializeReplacesTheItems) {
  QxComPtr<IDispatch> opened = Open(u"A#Sales");
  ASSERT_TRUE(opened);
  QxComPtr<IQxvRulesDataUnit> du;
  ASSERT_HR(S_OK, opened->QueryInterface(IID_IQxvRulesDataUnit, du.PutVoid()));
  QxMemServer& s = *m_server;
  // The cast names one interface, because a class with several COM interfaces has several IUnknown
  // bases and converts to IUnknown through a chosen one.
  IUnknown* rules = static_cast<IQxvDSRulesOM*>(m_rules.Get());
  auto initialize = [&](IUnknown* pRules, LONG account) {
    return Reinitialize(du.Get(), pRules, s.Metadata(), s.Data(), account);
  };
  ASSERT_HR(S_OK, initialize(rules, kCash));
  EXPECT_EQ(NumItems(opened.Get()), 1);
  LONG n = 0;
  // The fault strikes while the Sales records are being checked, after the unit already held the
  // Cash item. Neither the old item nor part of the new ones may remain.
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", E_FAIL);
  EXPECT_HR(E_FAIL, initialize(rules, kSales));
  EXPECT_HR(E_UNEXPECTED, du->GetNumItems(&n)) << "a failed Initialize leaves no items";
  QxMemResetFaults();
  ASSERT_HR(S_OK, initialize(rules, kSales));
  // The unit holds good Sales items again at this point, so the check below shows that even a call
  // refused for its arguments clears them.
  EXPECT_HR(E_POINTER, initialize(nullptr, kCash));
  EXPECT_HR(E_UNEXPECTED, du->GetNumItems(&n)) << "a refused Initialize drops the old items too";
}

// A code of the tests' own. Where it comes back, the failure was passed on unchanged; where E_FAIL
// comes back instead, a layer between replaced it.
constexpr HRESULT kQxInjected = static_cast<HRESULT>(0x80047A01);

// An object that refuses every interface but IUnknown, or answers each with S_OK and null.
class CQueryAnswer : public IUnknown {
 public:
  explicit CQueryAnswer(HRESULT answer) : m_answer(answer) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    return *ppv ? S_OK : m_answer;
  }
  // The counts are fixed because the objects live on the test's stack and nobody may delete them.
  // That is also why QueryInterface hands out this without counting.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

 private:
  HRESULT m_answer;
};

TEST_F(DataUnitTest, EachFailingStepOfInitializeIsReportedAndLeavesNoItems) {
  QxComPtr<IDispatch> opened = Open(u"A#Sales");
  ASSERT_TRUE(opened);
  QxComPtr<IQxvRulesDataUnit> du;
  ASSERT_HR(S_OK, opened->QueryInterface(IID_IQxvRulesDataUnit, du.PutVoid()));
  QxMemServer& s = *m_server;
  IUnknown* const rules = static_cast<IQxvDSRulesOM*>(m_rules.Get());
  auto initialize = [&](IUnknown* pRules, IUnknown* pMetadata, IUnknown* pData) {
    return Reinitialize(du.Get(), pRules, pMetadata, pData, -2);
  };
  auto expectNoItems = [&] {
    LONG n = 0;
    EXPECT_HR(E_UNEXPECTED, du->GetNumItems(&n)) << "a failed Initialize leaves no items";
  };
  CQueryAnswer refuses(E_NOINTERFACE), answersNull(S_OK);
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();  // not initialised: it has no rules function to give
  struct Row {
    const char* name;
    IUnknown *pRules, *pMetadata, *pData;
    const char* failing;  // an in-memory operation made to fail
    HRESULT expected;
    const char* param;  // of the first report
    // The size of the data cache object serves as the threshold, so smaller allocations made
    // before it still succeed. The other rows leave this at 0, which arms nothing.
    size_t failNew = 0;  // the next allocation of at least this size fails
  } rows[] = {
      {"the metadata refuses its interface", rules, &refuses, s.Data(), nullptr, E_NOINTERFACE, ""},
      {"the metadata answers null", rules, &answersNull, s.Data(), nullptr, QXV_E_NOINTERFACE, "IQxvDSMetadata"},
      {"the rules object answers null", &answersNull, s.Metadata(), s.Data(), nullptr, QXV_E_NOINTERFACE,
       "IQxvDSRulesOM"},
      {"the data component answers null", rules, s.Metadata(), &answersNull, nullptr, QXV_E_NOINTERFACE,
       "IQxvDSData2"},
      {"a dimension getter fails", rules, s.Metadata(), s.Data(), "IQxvDSMetadata::GetICPs", kQxInjected, ""},
      {"the rules function cannot be read", static_cast<IQxvDSRulesOM*>(fresh.Get()), s.Metadata(), s.Data(),
       nullptr, E_UNEXPECTED, ""},
      {"a data cache cannot be made", rules, s.Metadata(), s.Data(), nullptr, QXV_E_CREATE_OBJECT,
       "QxvRulesOMDataCacher", sizeof(CQxvObjectNoLock<CQxvRulesOMDataCache>)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    if (r.failing) QxMemFailOperation(r.failing, kQxInjected);
    QxTestFailNextNew(r.failNew);
    EXPECT_HR(r.expected, initialize(r.pRules, r.pMetadata, r.pData));
    QxTestFailNextNew(0);
    QxMemResetFaults();
    expectNoItems();
    const auto reports = Reports();
    ASSERT_FALSE(reports.empty());
    // The first report is the one closest to the cause, so its code and parameter name the step
    // that failed.
    EXPECT_HR(r.expected, reports[0].hr);
    EXPECT_EQ(U8(reports[0].param), r.param);
  }

  // Each call of the two data caches' buffers that fails fails Initialize: the
  // count of what was loaded, a record read back, a record written.
  for (const char* op : {"IQxvMDDataBuffer::GetNumSubCubes", "IQxvMDDataBuffer::GetNumRecords",
                         "IQxvMDDataBuffer::GetRecord", "IQxvMDDataBuffer::SetData"}) {
    unsigned failed = 0;
    // Each pass lets skip calls succeed and fails the next one. If an operation is called three
    // times, skips 0, 1 and 2 each hit a call; skip 3 sees three calls, 3 <= 3, and ends the loop.
    for (unsigned skip = 0;; ++skip) {
      SCOPED_TRACE(std::string(op) + " after " + std::to_string(skip) + " calls");
      // The difference from this count gives the calls of this one Initialize, whatever was
      // counted earlier.
      const unsigned before = QxMemCallCount(op);
      // The sweep ends with the first skip past the last call: that failure is not reached.
      QxMemFailOperation(op, kQxInjected, 1, skip, QxMemFire::MayNot);
      const HRESULT hr = initialize(rules, s.Metadata(), s.Data());
      const unsigned calls = QxMemCallCount(op) - before;
      QxMemResetFaults();
      if (calls <= skip) break;  // the fault was not reached
      ++failed;
      EXPECT_HR(E_FAIL, hr) << "the data cache's own code for a failing buffer";
      expectNoItems();
    }
    // An operation that is not called at all would end the loop at skip 0 with nothing tested, so
    // at least one failure must have been reached.
    EXPECT_GT(failed, 0u) << op << " is called";
  }
  ClearReports();
  // After all those failures the same object still initialises, so none of them left a state that
  // blocks the next attempt.
  ASSERT_HR(S_OK, initialize(rules, s.Metadata(), s.Data()));
}

TEST_F(DataUnitTest, TheDataUnitKeepsItsErrorHandler) {
  // A handler of the data unit's own that the host gives up before the script releases the data unit.
  auto own = QxMemMake<CMemErrorHandler>();
  CMemObject<CMemErrorHandler>* const raw = own.Get();
  const int ownId = own->Id();
  QxComPtr<IUnknown> handler;
  ASSERT_HR(S_OK, own->QueryInterface(IID_IUnknown, handler.PutVoid()));
  own.Reset();
  TestBstr user(u"admin");
  ASSERT_HR(S_OK, m_rules->InitMembers(user.Get(), kActual, k2025, kJan, kGermany, -1, kValueEUR, 0.0,
                                       m_unit.currencyCube.Get(), nullptr, nullptr, nullptr, handler.Get()));
  QxComPtr<IDispatch> unit = Open(u"A#Sales");
  ASSERT_TRUE(unit);
  // The rules object is given the server's handler, so it no longer holds the test's own. The
  // count of 2 below depends on this; a reference kept here would make it 3.
  ASSERT_HR(S_OK, m_rules->InitMembers(user.Get(), kActual, k2025, kJan, kGermany, -1, kValueEUR, 0.0,
                                       m_unit.currencyCube.Get(), nullptr, nullptr, nullptr, m_server->ErrorHandler()));
  EXPECT_EQ(raw->RefCount(), 2u) << "ours and the data unit's";
  handler.Reset();  // the data unit's reference keeps it
  ClearReports();
  // Item 5 of two is asked for to provoke a report, which must reach the handler kept since the
  // opening and not the rules object's present one.
  EXPECT_HR(QXV_E_BAD_ITEM_INDEX, Read(unit.Get(), 5, false).hr);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].handlerId, ownId) << "the handler of the data unit's opening";
}

TEST_F(DataUnitTest, TwoDataUnitsOverOnePOVAreIndependent) {
  QxComPtr<IDispatch> first = Open(u"A#Sales");
  QxComPtr<IDispatch> second = Open(u"A#Sales");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  // Letting go of the first unit must not take away the items of the second.
  first.Reset();
  EXPECT_EQ(NumItems(second.Get()), 2);
  EXPECT_DOUBLE_EQ(Read(second.Get(), 1, false).value, 900.0);
}

TEST_F(DataUnitTest, AFailedLabelLookupLeavesTheSourceCell) {
  QxComPtr<IDispatch> unit = Open(u"A#Sales");
  ASSERT_TRUE(unit);
  // Puts item 0 into the source. A read of item 1 that set the source too early would change the
  // first custom and show up in the comparison.
  ASSERT_HR(S_OK, Read(unit.Get(), 0, false).hr);
  const std::vector<LONG> source = Source();
  ClearReports();
  // Two label lookups succeed and the third fails, so labels already exist at that moment. They
  // must not reach the script's variables.
  QxMemFailOperation("IQxvDSTreeInfo::GetItemLabel", E_INVALIDARG, 1, 2);
  Item item = Read(unit.Get(), 1, true);
  EXPECT_HR(E_INVALIDARG, item.hr);
  EXPECT_EQ(item.types, std::vector<VARTYPE>(7, VT_EMPTY));
  EXPECT_EQ(Source(), source);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].flag1, 0);
}

// DU.GetItem i, a, x, x, x, x, x, v skips the customs through one variable:
// it ends with the last output written, and under the leak checker no
// earlier label may be left behind.
TEST_F(DataUnitTest, OneVariableForSeveralOutputsKeepsTheLast) {
  QxComPtr<IDispatch> unit = Open(u"A#Sales");
  ASSERT_TRUE(unit);
  struct Row {
    const char* name;
    // In the first row outputs 1 to 5 share variable 1: for item 1 it takes [ICP None], Gadgets
    // and three times None, and ends as None. In the second row the value overwrites all six
    // labels.
    int shared[7];  // the variable each output goes to
    const char* account;
    const char* last;  // what the shared variable holds afterwards ("" for the value)
  } rows[] = {
      {"the ICP and the customs in one", {0, 1, 1, 1, 1, 1, 2}, "Sales", "None"},
      {"every output in one, the value last", {0, 0, 0, 0, 0, 0, 0}, nullptr, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VARIANT vars[3];
    for (VARIANT& v : vars) VariantInit(&v);
    std::vector<VARIANT> args{QxArgI4(1)};
    for (int k : r.shared) args.push_back(QxArgRef(&vars[k]));
    ASSERT_HR(S_OK, QxScriptCall(unit.Get(), u"GetItem", args));
    if (r.account) {
      ASSERT_EQ(vars[0].vt, VT_BSTR);
      EXPECT_EQ(U8Bstr(vars[0].bstrVal), r.account);
      ASSERT_EQ(vars[1].vt, VT_BSTR);
      EXPECT_EQ(U8Bstr(vars[1].bstrVal), r.last);
      ASSERT_EQ(vars[2].vt, VT_R8);
      EXPECT_DOUBLE_EQ(vars[2].dblVal, 900.0);
    } else {
      // The value is the last output written, so the shared variable ends as a number and holds no
      // string.
      ASSERT_EQ(vars[0].vt, VT_R8);
      EXPECT_DOUBLE_EQ(vars[0].dblVal, 900.0);
    }
    for (VARIANT& v : vars) VariantClear(&v);
  }
  EXPECT_TRUE(Reports().empty());
}
