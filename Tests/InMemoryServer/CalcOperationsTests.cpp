// CalcOperationsTests.cpp - the metadata, organisation, data, cube, buffer
// and elimination operations the calculation functions call: each one is
// counted and answers an armed failure, and the ones no other suite reads
// answer as the calculation functions rely on.
#include <functional>

#include "MemTestHelpers.h"
#include "QxvDSPElims.h"

using namespace qx_sample;

namespace {

// Exercises the in-memory server's COM operations directly, without a calculation routine in
// between. SetUp opens two data units on the sample application and queries them and the server
// for the interfaces the tests call. One test drives a table of operations through a success and
// an armed failure. The others call chosen operations and then look at their results or at what
// the application recorded, so a call is checked by its effect as well as its HRESULT. The tests
// share no state of their own beyond the fixture members, which TearDown releases before the base
// fixture's own TearDown.
class CalcOperationsTest : public MemSampleTest {
 protected:
  void SetUp() override {
    MemSampleTest::SetUp();
    // An entity-level unit with no parent (-1); its currency cube and data buffer are the ones
    // used below.
    m_unit = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
    // A unit for Germany below the parent West, opened for value member 3; its node cube is the
    // one written to. The table test passes the same 3 to SetCell, so the two must change
    // together.
    m_node = m_server->MakeDataUnit(kActual, k2025, kGermany, kWest, 3);
    m_currencyCube = Query<IQxvDSCurrencyCube2>(m_unit.currencyCube.Get());
    m_nodeCube = Query<IQxvDSNodeCube2>(m_node.nodeCube.Get());
    m_buffer = Query<IQxvMDDataBuffer>(m_unit.dataBuffer.Get());
    m_orgs = Query<IQxvDSOrgByPeriod>(m_server->OrgByPeriod());
    m_elims = Query<IQxvDSPElims>(m_server->PElims());
    // A fatal failure in SetUp keeps the test body from running, so the tests use these pointers
    // without checking them again.
    ASSERT_TRUE(m_currencyCube && m_nodeCube && m_buffer && m_orgs && m_elims);
  }
  void TearDown() override {
    m_currencyCube.Reset();
    m_nodeCube.Reset();
    m_buffer.Reset();
    m_orgs.Reset();
    m_elims.Reset();
    // Assigning empty units drops the references they still hold to the cubes and the buffer,
    // which the Reset calls above don't touch.
    m_unit = m_node = QxMemDataUnit{};
    MemSampleTest::TearDown();
  }

  QxMemDataUnit m_unit, m_node;
  QxComPtr<IQxvDSCurrencyCube2> m_currencyCube;
  QxComPtr<IQxvDSNodeCube2> m_nodeCube;
  QxComPtr<IQxvMDDataBuffer> m_buffer;
  QxComPtr<IQxvDSOrgByPeriod> m_orgs;
  QxComPtr<IQxvDSPElims> m_elims;
};

// A VARIANT whose contents the scope frees.
struct Owned {
  // Starts as VT_EMPTY, so the destructor's VariantClear is valid even when the call fails and
  // writes nothing, as in the armed half of a table row.
  Owned() { VariantInit(&v); }
  ~Owned() { VariantClear(&v); }
  VARIANT v;
};

// Runs each row twice, once plain and once with a failure armed under the row's name. Only the
// HRESULT and the call count are checked here; the output variables are shared scratch that later
// rows overwrite.
TEST_F(CalcOperationsTest, EveryOperationIsCountedAndAnswersAnArmedFailure) {
  auto accounts = Dimension<IQxvDSAccounts>(kMemDimAccount);
  auto custom1 = Dimension<IQxvDSCustom>(kMemDimCustom1);
  auto entities = Dimension<IQxvDSEntities>(kMemDimEntity);
  auto values = Dimension<IQxvDSValues>(kMemDimValue);
  auto periods = Dimension<IQxvDSPeriods>(kMemDimPeriod);
  auto scenarios = Dimension<IQxvDSScenarios>(kMemDimScenario);
  auto years = Dimension<IQxvDSYears>(kMemDimYear);
  // The lambda returns an owning pointer, and that temporary lives until the end of the full
  // expression, so the raw pointer from Get() stays valid while Query uses it.
  auto currencies = Query<IQxvDSCurrencies>([&] {
    QxComPtr<IUnknown> unk;
    m_metadata->GetCurrencies(unk.Put());
    return unk;
  }().Get());
  auto tree = Tree(kMemDimAccount);
  ASSERT_TRUE(accounts && custom1 && entities && values && periods && scenarios && years && currencies && tree);
  LONG l = 0, l2 = 0;
  SHORT s = 0;
  VARIANT_BOOL vb = 0;
  DOUBLE d = 0;
  BYTE b = 0;
  BSTR text = nullptr;
  TestBstr label(u"Sales");
  const LONG node = 3;  // Germany's value member below West

  const struct {
    // The key under which the server counts the call and looks up an armed failure. It has to
    // match the server's own spelling, otherwise the count stays at zero and the armed call still
    // succeeds.
    const char* op;
    // Invoked twice per row, so a call added here must be able to succeed again after earlier rows
    // have run. It captures by reference, which is fine because the table is used only inside this
    // test.
    std::function<HRESULT()> call;
  } rows[] = {
      {"IQxvDSMetadata::IsValidIntersection",
       [&] { return m_metadata->IsValidIntersection(kEast, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0, &vb); }},
      {"IQxvDSMetadata::IsValidCustomForAccount",
       [&] { return m_metadata->IsValidCustomForAccount(kMemDimCustom1, kWidgets, kSales, &vb); }},
      {"IQxvDSMetadata::GetCellTypeCode", [&] { return m_metadata->GetCellTypeCode(kSales, kWidgets, 0, 0, 0, &s); }},
      {"IQxvDSMetadata::GetAppCurrency", [&] { return m_metadata->GetAppCurrency(&l); }},
      {"IQxvDSMetadata::GetOrgByPeriodEnabled", [&] { return m_metadata->GetOrgByPeriodEnabled(&vb); }},
      {"IQxvDSMetadata::GetAccounts", [&] {
         QxComPtr<IUnknown> unk;
         return m_metadata->GetAccounts(unk.Put());
       }},
      {"IQxvDSTreeInfo::HasChildren", [&] { return tree->HasChildren(kGrossMargin, &vb); }},
      {"IQxvDSTreeInfo::GetBaseMembers", [&] {
         Owned ids;
         return tree->GetBaseMembers(-1, 0, &ids.v);
       }},
      {"IQxvDSTreeInfo::GetNumBase", [&] { return tree->GetNumBase(-1, 0, &l); }},
      {"IQxvDSTreeInfo::GetItemLabel", [&] {
         HRESULT hr = tree->GetItemLabel(kSales, &text);
         // SysFreeString accepts null, and clearing the pointer afterwards keeps the second,
         // failing call from freeing the first call's string again.
         SysFreeString(text);
         text = nullptr;
         return hr;
       }},
      {"IQxvDSTreeInfo::GetItemID", [&] { return tree->GetItemID(label.Get(), &l); }},
      {"IQxvDSTreeInfo::CheckItemID", [&] { return tree->CheckItemID(kSales); }},
      {"IQxvDSAccounts::GetAccountType", [&] { return accounts->GetAccountType(kSales, &s); }},
      {"IQxvDSAccounts::GetIsICP", [&] { return accounts->GetIsICP(kSales, &vb); }},
      {"IQxvDSAccounts::GetCustom1TopMember", [&] { return accounts->GetCustom1TopMember(kSales, &l); }},
      {"IQxvDSAccounts::GetCustom2TopMember", [&] { return accounts->GetCustom2TopMember(kSales, &l); }},
      {"IQxvDSAccounts::GetCustom3TopMember", [&] { return accounts->GetCustom3TopMember(kSales, &l); }},
      {"IQxvDSAccounts::GetCustom4TopMember", [&] { return accounts->GetCustom4TopMember(kSales, &l); }},
      {"IQxvDSCustom::GetCurrencyMember", [&] { return custom1->GetCurrencyMember(kEUR, &l); }},
      {"IQxvDSCustom::IsValidForTopMember", [&] { return custom1->IsValidForTopMember(kTotalProducts, kWidgets, &vb); }},
      {"IQxvDSCustom::GetSwitchType", [&] { return custom1->GetSwitchType(kWidgets, &vb); }},
      {"IQxvDSCurrencies::GetCurrencies", [&] {
         Owned ids, labels;
         return currencies->GetCurrencies(&ids.v, &labels.v);
       }},
      {"IQxvDSEntities::GetDefaultCurrencyValueID", [&] { return entities->GetDefaultCurrencyValueID(kEast, &l); }},
      {"IQxvDSEntities::GetIsICP", [&] { return entities->GetIsICP(kEast, &vb); }},
      {"IQxvDSEntities::GetHoldingCompany", [&] { return entities->GetHoldingCompany(kWest, &l); }},
      {"IQxvDSValues::GetCurrencyOfValue", [&] { return values->GetCurrencyOfValue(kValueEUR, &l); }},
      {"IQxvDSPeriods::GetPeriodInfo", [&] { return periods->GetPeriodInfo(kFeb, &l, &l2); }},
      {"IQxvDSPeriods::GetNumPeriodsInFreq", [&] { return periods->GetNumPeriodsInFreq(kMonthly, &l); }},
      {"IQxvDSPeriods::GetPeriodID", [&] { return periods->GetPeriodID(kMonthly, 1, &l); }},
      {"IQxvDSScenarios::GetConsolidateYTD", [&] { return scenarios->GetConsolidateYTD(kActual, &vb); }},
      {"IQxvDSYears::GetYearRange", [&] { return years->GetYearRange(&l, &l2); }},
      {"IQxvDSOrgByPeriod::GetBaseMembers", [&] {
         Owned ids;
         return m_orgs->GetBaseMembers(kActual, k2025, kJan, kGroup, 0, &ids.v);
       }},
      {"IQxvDSOrgByPeriod::HasChildren", [&] { return m_orgs->HasChildren(kActual, k2025, kJan, kWest, &vb); }},
      {"IQxvDSOrgByPeriod::GetDescendants", [&] {
         Owned ids;
         return m_orgs->GetDescendants(kActual, k2025, kJan, kGroup, 0, &ids.v);
       }},
      {"IQxvDSOrgByPeriod::GetChildren", [&] {
         Owned ids;
         return m_orgs->GetChildren(kActual, k2025, kJan, kWest, &ids.v);
       }},
      {"IQxvDSOrgByPeriod::IsChild", [&] { return m_orgs->IsChild(kActual, k2025, kJan, kFrance, kWest, &vb); }},
      {"IQxvDSOrgByPeriod::IsDescendant",
       [&] { return m_orgs->IsDescendant(kActual, k2025, kJan, kFrance, kGroup, &vb); }},
      {"IQxvDSData2::ReadCell", [&] {
         return m_data->ReadCell(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0,
                                 0, -1, 0, 0, 0.0, &d, &l);
       }},
      {"IQxvDSData2::GetCurrencyCube", [&] {
         QxComPtr<IUnknown> cube;
         return m_data->GetCurrencyCube(kActual, k2025, kEast, kValueUSD, 0.0, cube.Put());
       }},
      {"IQxvDSCurrencyCube2::GetCell", [&] {
         return m_currencyCube->GetCell(kJan, 2, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0, &d, &b);
       }},
      {"IQxvDSCurrencyCube2::LoadDataToBuffer", [&] {
         // The target is the same buffer object m_buffer was queried from. The buffer rows further
         // down therefore work on what this row and SetDataNoCount put there, which is why the
         // order of the rows matters and Clear comes last.
         return m_currencyCube->LoadDataToBuffer(kJan, 2, kValueUSD, kSales, kQxvICPNone, -2, -2, -2, -2, -1,
                                                 m_unit.dataBuffer.Get());
       }},
      {"IQxvDSNodeCube2::SetCell",
       [&] { return m_nodeCube->SetCell(kJan, 2, node, kSales, kQxvICPNone, kWidgets, 0, 0, 0, 5.0, 0x20, TRUE); }},
      {"IQxvDSPElims::AddElimination",
       [&] { return m_elims->AddElimination(kGermany, kWest, kICPayables, kFrance, 0, 0, 0, 0, 3.0, -1, 0); }},
      {"IQxvMDDataBuffer::SetDataNoCount", [&] {
         return m_buffer->SetDataNoCount(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0,
                                         0, 1.0, VARIANT_FALSE);
       }},
      {"IQxvMDDataBuffer::GetNumSubCubes", [&] { return m_buffer->GetNumSubCubes(&l); }},
      {"IQxvMDDataBuffer::FindSubCube", [&] { return m_buffer->FindSubCube(kActual, k2025, kEast, -1, kValueUSD, &l); }},
      {"IQxvMDDataBuffer::FindBlock", [&] { return m_buffer->FindBlock(0, kJan, &l); }},
      {"IQxvMDDataBuffer::GetNumRecords", [&] { return m_buffer->GetNumRecords(0, 0, &l); }},
      {"IQxvMDDataBuffer::GetRecord", [&] {
         LONG id[7];
         return m_buffer->GetRecord(0, 0, 0, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6], &d, &vb);
       }},
      {"IQxvMDDataBuffer::EndEnumeration", [&] { return m_buffer->EndEnumeration(); }},
      {"IQxvMDDataBuffer::Clear", [&] { return m_buffer->Clear(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.op);
    // Brings the count back to zero, since SetUp, the lookups above or an earlier row may already
    // have called the same operation; the exact count of 1 below depends on it.
    QxMemResetFaults();
    EXPECT_HR(S_OK, r.call());
    EXPECT_EQ(QxMemCallCount(r.op), 1u);
    // Armed only after the plain call, so the same arguments are known to succeed and E_ABORT can
    // come only from the armed failure.
    QxMemFailOperation(r.op, E_ABORT);
    EXPECT_HR(E_ABORT, r.call());
    // A call that answers the armed failure is still counted, so the total goes from 1 to 2.
    EXPECT_EQ(QxMemCallCount(r.op), 2u);
  }
}

TEST_F(CalcOperationsTest, CustomValidityOrganisationAndEliminationsAnswerAsStated) {
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_HR(S_OK, m_metadata->IsValidCustomForAccount(kMemDimCustom1, kWidgets, kSales, &valid));
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_HR(S_OK, m_metadata->IsValidCustomForAccount(kMemDimCustom1, kCustomNone, kSales, &valid));
  EXPECT_EQ(valid, VARIANT_FALSE) << "None is not below the products' top";
  // The first argument must name a custom dimension; the account dimension is refused with an
  // error instead of answering VARIANT_FALSE.
  EXPECT_HR(E_INVALIDARG, m_metadata->IsValidCustomForAccount(kMemDimAccount, kWidgets, kSales, &valid));
  EXPECT_HR(S_OK, m_metadata->GetOrgByPeriodEnabled(&valid));
  // Compared with the application's setting, so the check holds whichever way the sample is
  // configured.
  EXPECT_EQ(valid, App().Settings().orgByPeriodEnabled ? VARIANT_TRUE : VARIANT_FALSE);

  // The four custom members are all different, so a swapped or dropped one would show in the
  // recorded array.
  ASSERT_HR(S_OK, m_elims->AddElimination(kGermany, kWest, kICPayables, kFrance, 1, 2, 3, 4, 3.5, -1, 0));
  const std::vector<CMemElimination> received = App().Eliminations();
  // Fatal, because the lines below index element 0. The count of 1 also relies on the test
  // starting with no eliminations recorded.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].destEntity, kWest);
  EXPECT_EQ(received[0].custom, (std::array<LONG, 4>{1, 2, 3, 4}));
  EXPECT_EQ(received[0].amount, 3.5);
}

TEST_F(CalcOperationsTest, ConsolidationDetailsTakeThirtyColumnsOfOneLengthOrNone) {
  // Two rows: IDs 100 + column, amounts 0.5 + column, natures "N0" and "N1".
  auto columns = [](LONG rows, int badColumn) {
    // A VARIANT has no destructor, so whoever receives this vector owns the arrays in it; passing
    // it to write is what frees them.
    std::vector<VARIANT> v(30);
    for (int c = 0; c < 30; ++c) {
      // Columns 0 to 25 are LONG IDs, 26 to 28 are amounts and 29 is the nature text.
      const VARTYPE type = c < 26 ? VT_I4 : c < 29 ? VT_R8 : VT_BSTR;
      // The bad column gets one row more than the rest, for example 3 against 2; -1 matches no
      // column and gives an even batch.
      const LONG count = c == badColumn ? rows + 1 : rows;
      VariantInit(&v[c]);
      v[c].vt = VT_ARRAY | type;
      v[c].parray = SafeArrayCreateVector(type, 0, static_cast<ULONG>(count));
      for (LONG r = 0; r < count; ++r) {
        if (type == VT_I4) {
          // Row 1 adds 1000, so row and column can both be read from the value: row 1, column 25
          // holds 100 + 25 + 1000 = 1125.
          LONG id = 100 + c + 1000 * r;
          SafeArrayPutElement(v[c].parray, &r, &id);
        } else if (type == VT_R8) {
          double amount = 0.5 + c + r;
          SafeArrayPutElement(v[c].parray, &r, &amount);
        } else {
          BSTR nature = SysAllocString(r == 0 ? u"N0" : u"N1");
          SafeArrayPutElement(v[c].parray, &r, nature);
          // SafeArrayPutElement stores its own copy of a BSTR, so the local string is still ours
          // to free.
          SysFreeString(nature);
        }
      }
    }
    return v;
  };
  auto write = [&](std::vector<VARIANT>& v) {
    HRESULT hr = m_data->WriteConsolidationDetails(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                                                   v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19],
                                                   v[20], v[21], v[22], v[23], v[24], v[25], v[26], v[27], v[28],
                                                   v[29]);
    // Clears the arrays whether the call succeeded or not. The rows are read back after this, so
    // the server must have copied the values and not kept pointers into the arrays.
    for (VARIANT& x : v) VariantClear(&x);
    return hr;
  };
  std::vector<VARIANT> good = columns(2, -1);
  ASSERT_HR(S_OK, write(good));
  const std::vector<CMemConsolDetailRow> rows = App().ConsolDetailRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].ids[0], 1100);
  EXPECT_EQ(rows[1].ids[25], 1125);
  // The third amount comes from column 28, so in row 0 it is 0.5 + 28 + 0 = 28.5.
  EXPECT_EQ(rows[0].amounts[2], 28.5);
  EXPECT_EQ(rows[1].nature, u"N1");
  // Covers the first and a middle ID column, an amount and the nature. With column 0 the longer
  // one, the mismatch also shows when the first column is the odd one out.
  for (int bad : {0, 17, 27, 29}) {
    SCOPED_TRACE(bad);
    std::vector<VARIANT> uneven = columns(2, bad);
    EXPECT_HR(E_INVALIDARG, write(uneven));
  }
  // Still the two rows of the good batch after four refusals, so a refused batch isn't stored in
  // part either.
  EXPECT_EQ(App().ConsolDetailRows().size(), 2u) << "a refused batch adds no row";
}

}  // namespace
