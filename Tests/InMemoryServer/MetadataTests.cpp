// MetadataTests.cpp - slots and semantics of the metadata component's interfaces.
#include "MemTestHelpers.h"
#include "QxvDSOrgByPeriod.h"
#include "QxxDSSecurity.h"

using namespace qx_sample;
using Ids = std::vector<LONG>;

// The headers keep the slots that the components we talk to fix.
TEST(MemInterfaceSlots, HeadersPlaceEachOperationInItsSlot) {
  // SlotOf reads each number from the member pointer, so no object is created and only the
  // declaration order in the headers counts. For GetScenarios on a 64-bit build, the entry lies 64
  // bytes into the vtable, the pointer holds 65, and (65 - 1) / 8 gives slot 8. A method that is
  // not virtual gives -1. The rows sample each interface at several points, so a method inserted
  // or removed shifts the rows after it.
  const struct {
    const char* op;
    int slot;
    int expected;
  } rows[] = {
      {"IQxvDSMetadata::GetScenarios", SlotOf(&IQxvDSMetadata::GetScenarios), 8},
      {"IQxvDSMetadata::GetCustom4", SlotOf(&IQxvDSMetadata::GetCustom4), 19},
      {"IQxvDSMetadata::GetCurrencies", SlotOf(&IQxvDSMetadata::GetCurrencies), 20},
      {"IQxvDSMetadata::GetFrequencyLabel", SlotOf(&IQxvDSMetadata::GetFrequencyLabel), 24},
      {"IQxvDSMetadata::GetAppCurrency", SlotOf(&IQxvDSMetadata::GetAppCurrency), 29},
      {"IQxvDSMetadata::GetICPEntitiesAggregationWeight", SlotOf(&IQxvDSMetadata::GetICPEntitiesAggregationWeight), 39},
      {"IQxvDSMetadata::GetValidationAccount", SlotOf(&IQxvDSMetadata::GetValidationAccount), 42},
      {"IQxvDSMetadata::GetConsolidationMethodInfo", SlotOf(&IQxvDSMetadata::GetConsolidationMethodInfo), 50},
      {"IQxvDSMetadata::GetCellTypeCode", SlotOf(&IQxvDSMetadata::GetCellTypeCode), 58},
      {"IQxvDSMetadata::IsValidIntersection", SlotOf(&IQxvDSMetadata::IsValidIntersection), 66},
      {"IQxvDSMetadata::GetValidationAccountForPhase2", SlotOf(&IQxvDSMetadata::GetValidationAccountForPhase2), 88},
      {"IQxvDSMetadata::GetValidationAccountForPhase9", SlotOf(&IQxvDSMetadata::GetValidationAccountForPhase9), 95},
      {"IQxvDSMetadata::GetSubmissionGroup", SlotOf(&IQxvDSMetadata::GetSubmissionGroup), 118},
      {"IQxvDSTreeInfo::GetChildren", SlotOf(&IQxvDSTreeInfo::GetChildren), 14},
      {"IQxvDSTreeInfo::GetItemLabel", SlotOf(&IQxvDSTreeInfo::GetItemLabel), 19},
      {"IQxvDSTreeInfo::GetItemID", SlotOf(&IQxvDSTreeInfo::GetItemID), 29},
      {"IQxvDSTreeInfo::GetAllItems", SlotOf(&IQxvDSTreeInfo::GetAllItems), 36},
      {"IQxvDSTreeInfo::GetEnumValueLabel", SlotOf(&IQxvDSTreeInfo::GetEnumValueLabel), 39},
      {"IQxvDSTreeInfo::GetParents", SlotOf(&IQxvDSTreeInfo::GetParents), 49},
      {"IQxvDSTreeInfo::IsBase", SlotOf(&IQxvDSTreeInfo::IsBase), 55},
      {"IQxvDSScenarios::GetProcessManagementScenarios", SlotOf(&IQxvDSScenarios::GetProcessManagementScenarios), 22},
      {"IQxvDSPeriods::GetPeriodID", SlotOf(&IQxvDSPeriods::GetPeriodID), 16},
      {"IQxvDSEntities::GetParentAdjustmentEntities", SlotOf(&IQxvDSEntities::GetParentAdjustmentEntities), 21},
      {"IQxvDSAccounts::GetCustom4TopMember", SlotOf(&IQxvDSAccounts::GetCustom4TopMember), 17},
      {"IQxvDSAccounts::GetSubmissionGroup", SlotOf(&IQxvDSAccounts::GetSubmissionGroup), 32},
      {"IQxvDSICPs::GetSubmissionGroup", SlotOf(&IQxvDSICPs::GetSubmissionGroup), 12},
      {"IQxvDSCustom::GetSubmissionGroup", SlotOf(&IQxvDSCustom::GetSubmissionGroup), 23},
      {"IQxvDSCurrencies::GetScale", SlotOf(&IQxvDSCurrencies::GetScale), 21},
      {"IQxvDSData2::ReadCell", SlotOf(&IQxvDSData2::ReadCell), 12},
      {"IQxvDSData2::GetNodeCube", SlotOf(&IQxvDSData2::GetNodeCube), 28},
      {"IQxvDSData2::GetLineItemDetails", SlotOf(&IQxvDSData2::GetLineItemDetails), 50},
      {"IQxvDSCurrencyCube2::SetCell", SlotOf(&IQxvDSCurrencyCube2::SetCell), 11},
      {"IQxvDSCurrencyCube2::GetNumRecords", SlotOf(&IQxvDSCurrencyCube2::GetNumRecords), 47},
      {"IQxvDSNodeCube2::LoadICPDataToBuffer", SlotOf(&IQxvDSNodeCube2::LoadICPDataToBuffer), 43},
      {"IQxvMDDataBuffer::GetRecord", SlotOf(&IQxvMDDataBuffer::GetRecord), 34},
      {"IQxvMDDataBuffer::FinishLoad", SlotOf(&IQxvMDDataBuffer::FinishLoad), 45},
      {"IQxvDSTempCubeCache::GetNodeCube", SlotOf(&IQxvDSTempCubeCache::GetNodeCube), 23},
      {"IQxvDSOrgByPeriod::IsDescendant", SlotOf(&IQxvDSOrgByPeriod::IsDescendant), 25},
      {"IQxxDSSecurity::GetSecurityClassLabel", SlotOf(&IQxxDSSecurity::GetSecurityClassLabel), 39},
  };
  // EXPECT lets the loop go on after a mismatch, and the pattern of failures locates the change. A
  // method added to IQxvDSMetadata between slots 24 and 29 leaves the row for 24 right and puts
  // the rows from 29 on off by one.
  for (const auto& r : rows) EXPECT_EQ(r.slot, r.expected) << r.op;
}

// Main-road operations called through raw slot numbers reach the implementation that answers them.
TEST_F(MemSampleTest, MainRoadOperationsAnswerThroughRawSlots) {
  // CallSlot builds the function type from its arguments, and the compiler cannot compare that
  // with the real method. The LONG{...} wrappers fix the type of each constant, and each output
  // variable must have the width that the slot writes.
  LONG l = 0;
  EXPECT_HR(S_OK, CallSlot(m_metadata.Get(), 29, &l));  // GetAppCurrency
  EXPECT_EQ(l, kUSD);
  VARIANT_BOOL vb = 0;
  // The order is entity, value, account, partner, Custom1 to Custom4 and then the output. Swapped
  // IDs would still compile, because all eight are LONG.
  EXPECT_HR(S_OK, CallSlot(m_metadata.Get(), 66, LONG{kGermany}, LONG{kValueEUR}, LONG{kSales}, kQxvICPNone,
                           LONG{kWidgets}, LONG{0}, LONG{0}, LONG{0}, &vb));  // IsValidIntersection
  EXPECT_EQ(vb, VARIANT_TRUE);
  // Entity and value -1 (no data unit): judged without them.
  vb = 0;
  // vb went back to 0 first, because the call before left VARIANT_TRUE in it and a slot that wrote
  // nothing would otherwise pass.
  EXPECT_HR(S_OK, CallSlot(m_metadata.Get(), 66, LONG{-1}, LONG{-1}, LONG{kSales}, kQxvICPNone, LONG{kWidgets},
                           LONG{0}, LONG{0}, LONG{0}, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);

  // This pointer is the tree interface of the account dimension. The slot numbers used with it
  // hold for IQxvDSTreeInfo only.
  auto tree = Tree(kMemDimAccount);
  TestBstr sales(u"Sales");
  EXPECT_HR(S_OK, CallSlot(tree.Get(), 29, sales.Get(), &l));  // GetItemID
  EXPECT_EQ(l, kSales);
  BSTR label = nullptr;
  EXPECT_HR(S_OK, CallSlot(tree.Get(), 19, LONG{kCOGS}, &label));  // GetItemLabel
  EXPECT_EQ(TakeText(&label), "COGS");
  EXPECT_HR(S_OK, CallSlot(tree.Get(), 15, LONG{kGrossMargin}, &vb));  // HasChildren
  EXPECT_EQ(vb, VARIANT_TRUE);

  // The same dimension object is now asked for its scenario interface. A slot number means
  // something only together with its interface, so the query has to come before the raw call.
  auto scenarios = Dimension<IQxvDSScenarios>(kMemDimScenario);
  EXPECT_HR(S_OK, CallSlot(scenarios.Get(), 10, LONG{kActual}, &l));  // GetDefaultView
  EXPECT_EQ(l, kMemViewYTD);
  EXPECT_HR(S_OK, CallSlot(scenarios.Get(), 13, LONG{kBudget}, &vb));  // GetConsolidateYTD
  EXPECT_EQ(vb, VARIANT_FALSE);
  // Slot 9 answers with a member of the Value dimension and not with a currency ID: Corporate
  // gives kValueGBP.
  EXPECT_HR(S_OK, CallSlot(Dimension<IQxvDSEntities>(kMemDimEntity).Get(), 9, LONG{kCorporate}, &l));
  EXPECT_EQ(l, kValueGBP);
  // This is the way back, from a value member to its currency: kValueEUR gives kEUR. The temporary
  // pointer returned by Dimension lives until the end of the full expression, so the object
  // outlasts the call.
  EXPECT_HR(S_OK, CallSlot(Dimension<IQxvDSValues>(kMemDimValue).Get(), 8, LONG{kValueEUR}, &l));
  EXPECT_EQ(l, kEUR);
  // Slot 15 was HasChildren on the tree interface of this same dimension, but on IQxvDSAccounts it
  // is GetCustom2TopMember.
  auto accounts = Dimension<IQxvDSAccounts>(kMemDimAccount);
  // The account type comes back as a SHORT. The start value -1 shows that the call wrote the
  // result.
  SHORT type = -1;
  EXPECT_HR(S_OK, CallSlot(accounts.Get(), 9, LONG{kClosingRate}, &type));  // GetAccountType
  EXPECT_EQ(type, kMemAccountCurrencyRate);
  EXPECT_HR(S_OK, CallSlot(accounts.Get(), 12, LONG{kICReceivables}, &vb));  // GetIsICP
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(S_OK, CallSlot(accounts.Get(), 15, LONG{kCash}, &l));  // GetCustom2TopMember
  EXPECT_EQ(l, kTotalFlows);

  // Our own slots after the fixed ones.
  EXPECT_HR(S_OK, CallSlot(m_metadata.Get(), 119, LONG{kMemDimCustom1}, LONG{kGadgets}, LONG{kCOGS}, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  // Slot 56 directly follows IsBase at 55. The method has no output: the HRESULT alone tells
  // whether the ID exists, S_OK here and E_INVALIDARG for 999 in the next test.
  EXPECT_HR(S_OK, CallSlot(tree.Get(), 56, LONG{kRent}));  // CheckItemID
  auto custom2 = Dimension<IQxvDSCustom>(kMemDimCustom2);
  // The member ID is derived and not looked up by label: the base constant plus the currency ID.
  // The model tests check the same sum for currency 9.
  EXPECT_HR(S_OK, CallSlot(custom2.Get(), 25, LONG{kGBP}, &l));  // GetCurrencyMember
  EXPECT_EQ(l, kMemCustomCurrencyBase + kGBP);
  // A slot nobody calls answers E_NOTIMPL.
  EXPECT_HR(E_NOTIMPL, CallSlot(m_metadata.Get(), 7));
}

// Labels and IDs fail in different ways. An unknown label is a normal answer, S_OK with -1, while
// an unknown ID such as 999 is a bad call. The ID -1 is neither: GetItemLabel takes it as no
// member, and the counting methods take it as the level above the top members.
TEST_F(MemSampleTest, TreeLookupsKeepTheirContract) {
  auto tree = Tree(kMemDimEntity);
  LONG id = 0;
  TestBstr lower(u"germany"), unknown(u"Atlantis");
  EXPECT_HR(S_OK, tree->GetItemID(lower.Get(), &id));  // ASCII case ignored
  EXPECT_EQ(id, kGermany);
  EXPECT_HR(S_OK, tree->GetItemID(unknown.Get(), &id));  // unknown: S_OK and -1
  EXPECT_EQ(id, -1);
  EXPECT_HR(S_OK, tree->GetItemID(nullptr, &id));  // the empty label is no member
  EXPECT_EQ(id, -1);
  // The output starts as a real string, so the null that follows must come from the call. The
  // callee treats label as a pure output and does not free the old string, which is why stale
  // keeps it for SysFreeString.
  BSTR stale = SysAllocString(u"stale");
  BSTR label = stale;
  EXPECT_HR(S_OK, tree->GetItemLabel(-1, &label));  // no member: no label
  EXPECT_EQ(label, nullptr);
  SysFreeString(stale);
  EXPECT_HR(E_INVALIDARG, tree->GetItemLabel(999, &label));
  EXPECT_EQ(label, nullptr);
  EXPECT_HR(E_POINTER, tree->GetItemID(lower.Get(), nullptr));
  EXPECT_HR(E_INVALIDARG, tree->CheckItemID(999));

  LONG count = 0;
  EXPECT_HR(S_OK, tree->GetNumChildren(-1, &count));  // the top members
  EXPECT_EQ(count, 1);
  // With -1 the whole hierarchy is counted: East, Germany, France and Corporate. France counts
  // here although it joins West only in 2025, because the tree interface knows no periods.
  EXPECT_HR(S_OK, tree->GetNumBase(-1, 0, &count));
  EXPECT_EQ(count, 4);
  VARIANT_BOOL vb = 0;
  // IsBase asks two things at once, that the member has no children and that it lies below the
  // given parent. France therefore passes for West and fails for East.
  EXPECT_HR(S_OK, tree->IsBase(kFrance, kWest, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
  EXPECT_HR(S_OK, tree->IsBase(kFrance, kEast, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
  EXPECT_HR(S_OK, tree->IsDescendant(kFrance, kGroup, &vb));  // member first, parent second
  EXPECT_EQ(vb, VARIANT_TRUE);
  // The member comes first here too, so this asks whether Group is a child of France.
  EXPECT_HR(S_OK, tree->IsChild(kGroup, kFrance, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
  VARIANT v;
  // The list runs from the nearest ancestor upwards. TakeIds clears the VARIANT, so v can be used
  // again for the next call.
  EXPECT_HR(S_OK, tree->GetAncestors(kFrance, -1, &v));
  EXPECT_EQ(TakeIds(&v), (Ids{kWest, kGroup}));
  EXPECT_HR(S_OK, tree->GetChildren(kEast, &v));  // a base member: an empty list
  EXPECT_EQ(v.vt, VT_EMPTY);

  // Enumerated texts belong to the account tree.
  VARIANT code;
  // A VARIANT declared this way is not initialised. The tag and the matching field both have to be
  // set before the call reads them.
  code.vt = VT_I4;
  code.lVal = kMemAccountCurrencyRate;
  LONG reserved = 0;
  // reserved starts at 0, so the -1 checked below must have been written by the call.
  EXPECT_HR(S_OK, Tree(kMemDimAccount)->GetEnumValueLabel(0, code, &label, &reserved));
  EXPECT_EQ(TakeText(&label), "CURRENCYRATE");
  EXPECT_EQ(reserved, -1);
  code.lVal = 99;
  EXPECT_HR(E_INVALIDARG, Tree(kMemDimAccount)->GetEnumValueLabel(0, code, &label, &reserved));
}

// Each custom of an account has a top member, and a cell is valid when its custom member lies
// within that top. Sales has a product top for Custom1, so Widgets passes and None (0) fails. It
// has no flows for Custom2, so None passes there and kOpening fails. A partner needs an
// intercompany account and must differ from the entity.
TEST_F(MemSampleTest, ValidIntersectionsFollowTopMembersAndIntercompany) {
  const struct {
    const char* name;
    LONG entity, account, icp, c1, c2;
    HRESULT hr;
    VARIANT_BOOL valid;
  } rows[] = {
      {"product below the account's top", kEast, kSales, kQxvICPNone, kWidgets, 0, S_OK, VARIANT_TRUE},
      {"None outside the top", kEast, kSales, kQxvICPNone, 0, 0, S_OK, VARIANT_FALSE},
      {"open customs are not tested", kEast, kSales, kQxvICPNone, kMemOpen, kMemOpen, S_OK, VARIANT_TRUE},
      {"flow on an account without flows", kEast, kSales, kQxvICPNone, kWidgets, kOpening, S_OK, VARIANT_FALSE},
      {"partner on a plain account", kEast, kSales, kGermany, kWidgets, 0, S_OK, VARIANT_FALSE},
      {"partner on an intercompany account", kEast, kICReceivables, kGermany, 0, 0, S_OK, VARIANT_TRUE},
      {"trading with itself", kGermany, kICReceivables, kGermany, 0, 0, S_OK, VARIANT_FALSE},
      {"system account, any member", kWest, kQxvAccountMethod, kFrance, kGlobal, 0, S_OK, VARIANT_TRUE},
      {"rate cell at application level", 0, kAvgRate, kQxvICPNone, kMemCustomCurrencyBase + kEUR,
       kMemCustomCurrencyBase + kUSD, S_OK, VARIANT_TRUE},
      {"unknown account", kEast, 999, kQxvICPNone, 0, 0, E_INVALIDARG, VARIANT_FALSE},
  };
  // vb starts at 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so both expected
  // answers prove a write. The row with the unknown account also shows that the output is set to
  // false when the call fails.
  for (const auto& r : rows) {
    VARIANT_BOOL vb = 1;
    EXPECT_HR(r.hr, m_metadata->IsValidIntersection(r.entity, 0, r.account, r.icp, r.c1, r.c2, 0, 0, &vb)) << r.name;
    EXPECT_EQ(vb, r.valid) << r.name;
  }
  auto custom1 = Dimension<IQxvDSCustom>(kMemDimCustom1);
  VARIANT_BOOL vb = 1;
  // The top member comes first and the tested member second. A member outside the top is an
  // answer, S_OK with false, and not an error.
  EXPECT_HR(S_OK, custom1->IsValidForTopMember(kTotalProducts, 0, &vb));
  EXPECT_EQ(vb, VARIANT_FALSE);
  // With -2 in place of a top member, Gadgets passes.
  EXPECT_HR(S_OK, custom1->IsValidForTopMember(-2, kGadgets, &vb));
  EXPECT_EQ(vb, VARIANT_TRUE);
}

TEST_F(MemSampleTest, PeriodsYearsAndFrequencies) {
  auto periods = Dimension<IQxvDSPeriods>(kMemDimPeriod);
  LONG freq = 0, index = 0, id = 0, n = 0;
  // The index within a frequency starts at 0, so March is 2 and the fourth quarter below is 3.
  EXPECT_HR(S_OK, periods->GetPeriodInfo(kMar, &freq, &index));
  EXPECT_EQ(freq, kMonthly);
  EXPECT_EQ(index, 2);
  EXPECT_HR(S_OK, periods->GetPeriodID(kQuarterly, 3, &id));
  EXPECT_EQ(id, kQ4);
  EXPECT_HR(S_OK, periods->GetNumPeriodsInFreq(kQuarterly, &n));
  EXPECT_EQ(n, 4);
  // The total covers all frequencies: 12 months and 4 quarters.
  EXPECT_HR(S_OK, periods->GetNumPeriods(&n));
  EXPECT_EQ(n, 16);
  // The months have the indexes 0 to 11, so 12 is the first one past the end. The output is still
  // set, to -1.
  EXPECT_HR(E_INVALIDARG, periods->GetPeriodID(kMonthly, 12, &id));
  EXPECT_EQ(id, -1);
  LONG first = 0, last = 0;
  // The range is given as member IDs of the first and last year, not as calendar numbers.
  EXPECT_HR(S_OK, Dimension<IQxvDSYears>(kMemDimYear)->GetYearRange(&first, &last));
  EXPECT_EQ(first, k2024);
  EXPECT_EQ(last, k2026);
  BSTR label = nullptr;
  EXPECT_HR(S_OK, m_metadata->GetFrequencyLabel(kQuarterly, &label));
  EXPECT_EQ(TakeText(&label), "Quarterly");
}

TEST_F(MemSampleTest, UnknownMembersAndNullOutputsAreRefusedWithPresetOutputs) {
  auto accounts = Dimension<IQxvDSAccounts>(kMemDimAccount);
  // The odd start value shows that a refused call still overwrites its output: 12345 has to become
  // -1.
  LONG l = 12345;
  EXPECT_HR(E_INVALIDARG, accounts->GetPlugAccount(-3, &l));
  EXPECT_EQ(l, -1);
  BSTR text = nullptr;
  // The last input is the number of the user-defined text. 4 is refused even though the account
  // exists, while 1 is answered below.
  EXPECT_HR(E_INVALIDARG, accounts->GetUserDefined(kSales, 4, &text));
  EXPECT_HR(S_OK, accounts->GetUserDefined(kSales, 1, &text));
  EXPECT_EQ(TakeText(&text), "Revenue line");
  // A null output gives E_POINTER even when the member is valid.
  EXPECT_HR(E_POINTER, accounts->GetAccountType(kSales, nullptr));
  QxComPtr<IUnknown> unk;
  EXPECT_HR(E_POINTER, m_metadata->GetEntities(nullptr));
  VARIANT_BOOL vb = 1;
  EXPECT_HR(S_OK, Dimension<IQxvDSCustom>(kMemDimCustom3)->GetSwitchSign(-1, &vb));  // no member: no switch
  EXPECT_EQ(vb, VARIANT_FALSE);
  // Currency members exist in Custom1 and Custom2 only, so Custom3 refuses a currency that the
  // application does have.
  EXPECT_HR(E_INVALIDARG, Dimension<IQxvDSCustom>(kMemDimCustom3)->GetCurrencyMember(kEUR, &l));
}
