// DataTests.cpp - the data component, the cubes, the data buffer and the temporary cube cache.
#include <algorithm>

#include "MemTestHelpers.h"

using namespace qx_sample;
using Ids = std::vector<LONG>;

namespace {

// A buffer made the way the component makes its private ones.
QxComPtr<IUnknown> NewBuffer() {
  // Only IUnknown is requested, because the load methods take their target as IUnknown. Tests that
  // read the buffer query it for IQxvMDDataBuffer. If creation fails, the result is null and the
  // caller has to check it.
  QxComPtr<IUnknown> unk;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.PutVoid()));
  return unk;
}

// Holds what varies inside one sub-cube and period; the key itself is passed to Records. Equality
// is exact on the double, so expected values must be exactly representable sums, and a record
// holding a NaN would not equal even itself.
struct Record {
  LONG view, account, icp, c1, c2, c3, c4;
  double value;
  VARIANT_BOOL noData;
  bool operator==(const Record&) const = default;
};

// Every record of one sub-cube and period, in the buffer's order.
std::vector<Record> Records(IQxvMDDataBuffer* b, LONG s, LONG y, LONG e, LONG par, LONG v, LONG period) {
  std::vector<Record> out;
  // The search narrows in steps: the sub-cube index, the block of the period inside it, then the
  // record count of that block. An index below zero means nothing is held and gives an empty list,
  // which tests rely on when a filter drops every cell.
  LONG sc = -1, block = -1, n = 0;
  EXPECT_HR(S_OK, b->FindSubCube(s, y, e, par, v, &sc));
  if (sc < 0) return out;
  EXPECT_HR(S_OK, b->FindBlock(sc, period, &block));
  if (block < 0) return out;
  EXPECT_HR(S_OK, b->GetNumRecords(sc, block, &n));
  for (LONG i = 0; i < n; ++i) {
    Record r{};
    EXPECT_HR(S_OK,
              b->GetRecord(sc, block, i, &r.view, &r.account, &r.icp, &r.c1, &r.c2, &r.c3, &r.c4, &r.value, &r.noData));
    out.push_back(r);
  }
  // Ends the enumeration once the records are copied out; the early returns above leave before any
  // record is read.
  EXPECT_HR(S_OK, b->EndEnumeration());
  return out;
}

}  // namespace

TEST_F(MemSampleTest, ReadCellAnswersValuesAndNoData) {
  DOUBLE d = 0;
  LONG status = 0;
  // Sales Widgets of East in January, USD.
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0,
                                   0, -1, 0, 0, 0.0, &d, &status));
  EXPECT_EQ(d, 1000.0);
  // Status 0 marks an ordinary stored value.
  EXPECT_EQ(status, 0);
  // The same cell in April holds nothing: status 0x02 and the all-ones double.
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan + 3, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0,
                                   0, 0, -1, 0, 0, 0.0, &d, &status));
  EXPECT_EQ(status, 0x02);
  // The all-ones double is a NaN, which compares unequal to everything, so a plain comparison
  // could not detect it.
  EXPECT_TRUE(QxIsNoData(d));
  // An unknown period is a bad call, not an empty cell.
  EXPECT_HR(E_INVALIDARG, m_data->ReadCell(kActual, k2025, 999, 2, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets,
                                           0, 0, 0, -1, 0, 0, 0.0, &d, &status));
}

// Follows one cell through its group of three value members: kValueEUR for the currency, one below
// it for the adjustments and two below it for the total. The total is stored data that exists only
// after a roll-up.
TEST_F(MemSampleTest, TheCurrencyTotalsAndTheRelativeValuesOfARead) {
  // Germany's Sales of Widgets in EUR, 2000; the total holds it once the entities are calculated.
  auto read = [&](LONG entity, LONG parent, LONG value) {
    DOUBLE d = 0;
    LONG status = 0;
    EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan, 2, entity, parent, value, kSales, kQxvICPNone, kWidgets, 0,
                                     0, 0, -1, 0, 0, 0.0, &d, &status));
    // Folds "no data" into -1.0, which cannot be confused with a result here because the amounts
    // read are positive.
    return status & 0x02 ? -1.0 : d;
  };
  // Before the roll-up the total is empty, although the currency already holds 2000.
  EXPECT_EQ(read(kGermany, -1, kValueEUR - 2), -1.0);
  App().SetCell({kActual, k2025, kJan, 2, kGermany, -1, kValueEUR - 1, kSales, kQxvICPNone, kWidgets, 0, 0, 0}, 5.0, 0,
                false);
  // Must come after the adjustment of 5 is set, since the roll-up adds what is stored at that
  // moment: 2000 + 5 = 2005. It answers how many totals it wrote or at least a number above zero
  // when there was work.
  EXPECT_GT(QxMemRollUpCurrencyTotals(App()), 0u);
  EXPECT_EQ(read(kGermany, -1, kValueEUR - 2), 2005.0) << "the currency and its adjustments";
  // 12 to 14 stand for the entity's group, 9 to 11 for the parent's.
  EXPECT_EQ(read(kGermany, -1, 12), 2005.0);
  // The three relative members split the sum again: 12 is the total, 13 the adjustments and 14 the
  // currency itself.
  EXPECT_EQ(read(kGermany, -1, 13), 5.0);
  EXPECT_EQ(read(kGermany, -1, 14), 2000.0);
  // Member 11 takes its currency from the parent passed in. West leads to Germany's EUR cell with
  // 2000; Group leads to USD, where Germany holds nothing.
  EXPECT_EQ(read(kGermany, kWest, 11), 2000.0) << "West's currency is EUR too";
  EXPECT_EQ(read(kGermany, kGroup, 11), -1.0) << "Group's currency is USD";
  // Rates stay out of the totals.
  DOUBLE d = 0;
  LONG status = 0;
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan, 2, kGermany, -1, kValueEUR - 2, kAvgRate, kQxvICPNone,
                                   kMemCustomCurrencyBase + kEUR, kMemCustomCurrencyBase + kUSD, 0, 0, -1, 0, 0, 0.0, &d,
                                   &status));
  // The roll-up has already run at this point, so an empty total shows that the rate was left out
  // of it.
  EXPECT_EQ(status, 0x02);
}

TEST_F(MemSampleTest, CurrencyCubeWritesWhatTheDataComponentReads) {
  // Without a parent (-1) and with a currency value member, the data unit gets a currency cube and
  // no node cube.
  QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kGermany, -1, kValueEUR);
  ASSERT_TRUE(du.currencyCube && !du.nodeCube && du.dataBuffer && du.tempCubeCache);
  auto cube = Query<IQxvDSCurrencyCube2>(du.currencyCube.Get());
  LONG s = 0, y = 0, e = 0, v = 0;
  EXPECT_HR(S_OK, cube->GetPOV(&s, &y, &e, &v));
  // Comparing all four members as one list reports the whole point of view when any of them is
  // wrong.
  EXPECT_EQ((Ids{s, y, e, v}), (Ids{kActual, k2025, kGermany, kValueEUR}));

  // Written through slot 11, added to, read back through slot 10 and by the data component.
  EXPECT_HR(S_OK, CallSlot(cube.Get(), 11, LONG{kMar}, LONG{2}, LONG{kValueEUR - 1}, LONG{kRent}, kQxvICPNone, LONG{0},
                           LONG{0}, LONG{0}, LONG{0}, 40.0, LONG{0x20}, BOOL{FALSE}));
  // The final TRUE adds to the cell instead of replacing it: 40 + 2 = 42. The status 0x10 of this
  // second write takes the place of the earlier 0x20, as the reads below show.
  EXPECT_HR(S_OK, cube->SetCell(kMar, 2, kValueEUR - 1, kRent, kQxvICPNone, 0, 0, 0, 0, 2.0, 0x10, TRUE));
  DOUBLE d = 0;
  BYTE b = 0;
  EXPECT_HR(S_OK, CallSlot(cube.Get(), 10, LONG{kMar}, LONG{2}, LONG{kValueEUR - 1}, LONG{kRent}, kQxvICPNone, LONG{0},
                           LONG{0}, LONG{0}, LONG{0}, &d, &b));
  EXPECT_EQ(d, 42.0);
  EXPECT_EQ(b, 0x80);  // written with 0x10: not real data
  LONG status = 0;
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kMar, 2, kGermany, -1, kValueEUR - 1, kRent, kQxvICPNone, 0, 0, 0, 0,
                                   -1, 0, 0, 0.0, &d, &status));
  // The data component sees the cube's write at once, with no commit step between them.
  EXPECT_EQ(d, 42.0);
  // The two interfaces report the same cell differently: the cube's GetCell answers 0x80 where
  // ReadCell gives back the 0x10 it was written with.
  EXPECT_EQ(status, 0x10);
  // Status 0x02 clears the cell.
  EXPECT_HR(S_OK, cube->SetCell(kMar, 2, kValueEUR - 1, kRent, kQxvICPNone, 0, 0, 0, 0, 0.0, 0x02, FALSE));
  // Reading a cleared cell still succeeds; emptiness is told by the status byte, not by the
  // HRESULT.
  EXPECT_HR(S_OK, cube->GetCell(kMar, 2, kValueEUR - 1, kRent, kQxvICPNone, 0, 0, 0, 0, &d, &b));
  EXPECT_EQ(b, 0x02);
  // A value member outside the cube's group of three: no such cell to read, none to write.
  EXPECT_HR(S_OK, cube->GetCell(kMar, 2, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0, &d, &b));
  EXPECT_EQ(b, 0x02);
  EXPECT_HR(E_INVALIDARG, cube->SetCell(kMar, 2, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0, 1.0, 0x20, FALSE));
  LONG n = 0;
  EXPECT_HR(S_OK, cube->GetNumRecords(&n));
  // This comes to 45. The March rent cell that was written and then cleared does not count.
  EXPECT_EQ(n, (14 + 1) * 3);  // 14 rows and Germany's own rate, in three periods
}

TEST_F(MemSampleTest, NodeCubeHoldsTheNodeValuesBelowItsParent) {
  // A parent together with the node value member 3 gives the data unit a node cube in place of the
  // currency cube.
  QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kFrance, kWest, 3);
  ASSERT_TRUE(du.nodeCube && !du.currencyCube);
  auto node = Query<IQxvDSNodeCube2>(du.nodeCube.Get());
  EXPECT_HR(S_OK, node->SetCell(kJan, 2, 3, kSales, kQxvICPNone, kGadgets, 0, 0, 0, 240.0, 0x20, FALSE));
  // The first write sets 240 and this one adds 10. The flag is -1 here and TRUE in the currency
  // cube test; both make the write an addition.
  EXPECT_HR(S_OK, node->SetCell(kJan, 2, 3, kSales, kQxvICPNone, kGadgets, 0, 0, 0, 10.0, 0x20, -1));  // add
  DOUBLE d = 0;
  // Preset to 0xFF so that the 0 expected below must have been written by the call.
  BYTE b = 0xFF;
  EXPECT_HR(S_OK, node->GetCell(nullptr, 0, kJan, 2, 3, kSales, kQxvICPNone, kGadgets, 0, 0, 0, &d, &b));
  EXPECT_EQ(d, 250.0);
  EXPECT_EQ(b, 0);
  LONG status = 0;
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan, 2, kFrance, kWest, 3, kSales, kQxvICPNone, kGadgets, 0, 0, 0,
                                   -1, 0, 0, 0.0, &d, &status));
  // Entity and parent together identify the node, so this read finds the 250 only with West as the
  // parent.
  EXPECT_EQ(d, 250.0);
  // Below another parent the node holds nothing.
  EXPECT_HR(S_OK, m_data->ReadCell(kActual, k2025, kJan, 2, kFrance, kGroup, 3, kSales, kQxvICPNone, kGadgets, 0, 0, 0,
                                   -1, 0, 0, 0.0, &d, &status));
  EXPECT_EQ(status, 0x02);
  // Unlike the currency cube, which answers a foreign value member with S_OK and status 0x02, the
  // node cube refuses the read itself.
  EXPECT_HR(E_INVALIDARG, node->GetCell(nullptr, 0, kJan, 2, kValueEUR, kSales, kQxvICPNone, 0, 0, 0, 0, &d, &b));
  // The data component makes node cubes only for real parent/child pairs.
  QxComPtr<IUnknown> unk;
  // France lies below West, so this pair is accepted; Group is not its direct parent and is
  // refused further down.
  EXPECT_HR(S_OK, m_data->GetNodeCube(kActual, k2025, kFrance, kWest, 0.0, unk.Put()));
  EXPECT_TRUE(Query<IQxvDSNodeCube2>(unk.Get()));
  EXPECT_HR(E_INVALIDARG, m_data->GetNodeCube(kActual, k2025, kFrance, kGroup, 0.0, unk.Put()));
  // The pointer held the first cube before the failing call, so null here shows that a failure
  // does not leave the old cube in the output.
  EXPECT_FALSE(unk);
}

TEST_F(MemSampleTest, LoadsAppendTheMatchingCellsToABuffer) {
  // The Node object's method load: West's data, every Custom1 member of the method account against Germany.
  QxComPtr<IUnknown> target = NewBuffer();
  ASSERT_TRUE(target);
  // -2 in the Custom1 position asks for every member, while the other dimensions are fixed. Only
  // one Custom1 member, kHolding, has data, hence the single record.
  EXPECT_HR(S_OK, m_data->LoadDataToBuffer(kActual, k2025, kJan, 2, kWest, -1, 0, kQxvAccountMethod, kGermany, -2, 0, 0,
                                           0, -1, 0.0, target.Get()));
  auto buffer = Query<IQxvMDDataBuffer>(target.Get());
  EXPECT_EQ(Records(buffer.Get(), kActual, k2025, kWest, -1, 0, kJan),
            (std::vector<Record>{{2, kQxvAccountMethod, kGermany, kHolding, 0, 0, 0, 1.0, VARIANT_FALSE}}));

  // All data of East's January, without "[ICP None]", and the consolidatable part only.
  QxComPtr<IUnknown> all = NewBuffer(), noNone = NewBuffer(), cons = NewBuffer();
  EXPECT_HR(S_OK, m_data->LoadAllDataToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -1, 0.0, all.Get()));
  EXPECT_HR(S_OK, m_data->LoadAllDataExceptICPNoneToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -1, 0.0,
                                                           noNone.Get()));
  EXPECT_HR(S_OK, m_data->LoadConsolidatableDataToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -2, -2, -2, -2,
                                                         -2, -2, -1, 0.0, cons.Get()));
  EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(all.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan).size(), 14u);
  auto ic = Records(Query<IQxvMDDataBuffer>(noNone.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan);
  // Stops before the index below could run past a shorter list. Only two of the 14 records have a
  // partner other than "[ICP None]".
  ASSERT_EQ(ic.size(), 2u);
  EXPECT_EQ(ic[0].account, kICReceivables);
  // Units, Price and Headcount do not consolidate.
  EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(cons.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan).size(), 9u);

  // The currency cube loads only its own sub-cube.
  QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
  QxComPtr<IUnknown> fromCube = NewBuffer();
  EXPECT_HR(S_OK, Query<IQxvDSCurrencyCube2>(du.currencyCube.Get())
                      ->LoadDataToBuffer(kFeb, 2, kValueUSD, kSales, kQxvICPNone, -2, 0, 0, 0, -1, fromCube.Get()));
  auto sales = Records(Query<IQxvMDDataBuffer>(fromCube.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kFeb);
  // February has two Sales records, one for each Custom1 member with data. Their values are added
  // up so that the check does not depend on their order.
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_EQ(sales[0].value + sales[1].value, 2100.0 + 820.0);
  // A target that is no buffer is refused.
  EXPECT_HR(E_NOINTERFACE,
            m_data->LoadAllDataToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -1, 0.0, m_server->Security()));
}

// A load that names one whole cell reads that cell alone, through the same
// filters as a wider load: each of East's January cells asked for by itself.
TEST_F(MemSampleTest, ALoadOfOneWholeCellGivesThatCellWhenItsFilterKeepsIt) {
  // These two wide loads are the reference: the first supplies the cells to ask for, the second
  // tells which of them the filter should keep.
  QxComPtr<IUnknown> all = NewBuffer(), cons = NewBuffer();
  ASSERT_HR(S_OK, m_data->LoadAllDataToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -1, 0.0, all.Get()));
  ASSERT_HR(S_OK, m_data->LoadConsolidatableDataToBuffer(kActual, k2025, kJan, 2, kEast, -1, kValueUSD, -2, -2, -2, -2,
                                                         -2, -2, -1, 0.0, cons.Get()));
  const auto cells = Records(Query<IQxvMDDataBuffer>(all.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan);
  const auto consolidatable =
      Records(Query<IQxvMDDataBuffer>(cons.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan);
  // Without these fixed sizes, an empty first load would let the loop below pass without checking
  // anything.
  ASSERT_EQ(cells.size(), 14u);
  ASSERT_EQ(consolidatable.size(), 9u);
  QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
  auto cube = Query<IQxvDSCurrencyCube2>(du.currencyCube.Get());
  size_t kept = 0;
  for (const Record& c : cells) {
    // New buffers for every cell, because loads append and the records of earlier cells would
    // otherwise pile up in the results.
    QxComPtr<IUnknown> one = NewBuffer(), oneCons = NewBuffer(), fromCube = NewBuffer(), fromCubeCons = NewBuffer();
    // No argument is -2 here, so the request names exactly one cell. The same cell is then asked
    // for through the filter and through both loads of the currency cube, giving four results to
    // compare.
    EXPECT_HR(S_OK, m_data->LoadDataToBuffer(kActual, k2025, kJan, c.view, kEast, -1, kValueUSD, c.account, c.icp,
                                             c.c1, c.c2, c.c3, c.c4, -1, 0.0, one.Get()));
    EXPECT_HR(S_OK, m_data->LoadConsolidatableDataToBuffer(kActual, k2025, kJan, c.view, kEast, -1, kValueUSD,
                                                           c.account, c.icp, c.c1, c.c2, c.c3, c.c4, -1, 0.0,
                                                           oneCons.Get()));
    EXPECT_HR(S_OK, cube->LoadDataToBuffer(kJan, c.view, kValueUSD, c.account, c.icp, c.c1, c.c2, c.c3, c.c4, -1,
                                           fromCube.Get()));
    EXPECT_HR(S_OK, cube->LoadConsolidatableDataToBuffer(kJan, c.view, kValueUSD, c.account, c.icp, c.c1, c.c2, c.c3,
                                                         c.c4, -1, fromCubeCons.Get()));
    const std::vector<Record> just{c};
    EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(one.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan), just);
    EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(fromCube.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan),
              just);
    // Membership uses the exact equality of Record, so the cell must match in value and no-data
    // mark as well as in its members.
    const bool keeps = std::find(consolidatable.begin(), consolidatable.end(), c) != consolidatable.end();
    kept += keeps;
    // A cell that the filter drops is no error: the load answers S_OK and adds nothing.
    const std::vector<Record> expected = keeps ? just : std::vector<Record>{};
    EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(oneCons.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan),
              expected);
    EXPECT_EQ(Records(Query<IQxvMDDataBuffer>(fromCubeCons.Get()).Get(), kActual, k2025, kEast, -1, kValueUSD, kJan),
              expected);
  }
  // Each of the nine consolidatable records was matched by a cell of the full load, so none came
  // from elsewhere.
  EXPECT_EQ(kept, 9u);
}

TEST_F(MemSampleTest, BufferKeepsRecordsInDetailOrderAndCountsPerSubCube) {
  QxComPtr<IUnknown> unk = NewBuffer();
  // The write arguments begin with scenario, year, period, view, entity, parent and value.
  // Scenario, year, entity, parent and value pick the sub-cube, and the period picks a block in
  // it. The numbers are arbitrary because the buffer takes keys without looking them up in the
  // sample.
  auto b = Query<IQxvMDDataBuffer>(unk.Get());
  LONG count = 0;
  // Written out of order; the marker -5 sorts after every member ID, as an unsigned number.
  EXPECT_HR(S_OK, CallSlot(b.Get(), 10, LONG{1}, LONG{2}, LONG{3}, LONG{2}, LONG{4}, LONG{-1}, LONG{17}, LONG{30},
                           kQxvICPNone, LONG{-5}, LONG{0}, LONG{0}, LONG{0}, 1.0, VARIANT_BOOL{VARIANT_FALSE},
                           VARIANT_BOOL{VARIANT_FALSE}, &count));
  EXPECT_HR(S_OK,
            b->SetData(1, 2, 3, 2, 4, -1, 17, 30, kQxvICPNone, 9, 0, 0, 0, 2.0, VARIANT_FALSE, VARIANT_FALSE, &count));
  EXPECT_HR(S_OK,
            b->SetData(1, 2, 3, 2, 4, -1, 17, 30, kQxvICPNone, 8, 0, 0, 0, 3.0, VARIANT_FALSE, VARIANT_FALSE, &count));
  EXPECT_HR(S_OK, b->SetData(1, 2, 3, 2, 4, -1, 17, 30, kQxvICPNone, 8, 0, 0, 0, 4.0, VARIANT_FALSE, VARIANT_TRUE,
                             &count));  // added
  // Four writes but three records: the last one has the key of the one before and was added to it,
  // 3 + 4 = 7.
  EXPECT_EQ(count, 3);
  EXPECT_HR(S_OK, b->SetData(1, 2, 5, 2, 4, -1, 17, 30, kQxvICPNone, 8, 0, 0, 0, 1.0, VARIANT_TRUE, VARIANT_FALSE,
                             &count));  // a second block, no data
  // Three records of period 3 and one of period 5. A record marked as no data counts like any
  // other.
  EXPECT_EQ(count, 4);                  // records of the sub-cube, every block
  // Replaces the 2.0 of Custom1 member 9 with 6.0, so the number of records stays the same.
  EXPECT_HR(S_OK, b->SetDataNoCount(1, 2, 3, 2, 4, -1, 17, 30, kQxvICPNone, 9, 0, 0, 0, 6.0, VARIANT_FALSE));  // set
  EXPECT_HR(S_OK, b->SetData(1, 2, 3, 2, 9, -1, 17, 30, kQxvICPNone, 8, 0, 0, 0, 1.0, VARIANT_FALSE, VARIANT_FALSE,
                             &count));  // another sub-cube
  // Entity 9 opens a sub-cube of its own, whose count starts afresh.
  EXPECT_EQ(count, 1);
  // Written in the order -5, 9, 8 and read back as 8, 9, -5. As an unsigned 32-bit number, -5 is
  // 4294967291 and so comes last.
  EXPECT_EQ(Records(b.Get(), 1, 2, 4, -1, 17, 3),
            (std::vector<Record>{{2, 30, kQxvICPNone, 8, 0, 0, 0, 7.0, VARIANT_FALSE},
                                 {2, 30, kQxvICPNone, 9, 0, 0, 0, 6.0, VARIANT_FALSE},
                                 {2, 30, kQxvICPNone, -5, 0, 0, 0, 1.0, VARIANT_FALSE}}));
  LONG n = 0, period = 0;
  EXPECT_HR(S_OK, b->GetNumSubCubes(&n));
  // One for entity 4 with its two blocks, one for entity 9. A further period adds a block, not a
  // sub-cube.
  EXPECT_EQ(n, 2);
  // Block 1 of the first sub-cube is period 5, behind the block of period 3.
  EXPECT_HR(S_OK, b->GetBlockPeriod(0, 1, &period));
  EXPECT_EQ(period, 5);
  LONG ks = 0, ky = 0, ke = 0, kp = 0, kv = 0;
  EXPECT_HR(S_OK, b->GetSubCubeKey(1, &ks, &ky, &ke, &kp, &kv));
  EXPECT_EQ(ke, 9);
  LONG view = 0, a = 0, i = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  DOUBLE d = 0;
  VARIANT_BOOL nd = 0;
  // The block has three records, so 2 is the last valid index. The failing call also sets the
  // no-data mark, so a caller that looks only at that mark does not take the value for real.
  EXPECT_HR(E_INVALIDARG, b->GetRecord(0, 0, 3, &view, &a, &i, &c1, &c2, &c3, &c4, &d, &nd));  // past the end
  EXPECT_EQ(nd, VARIANT_TRUE);
  EXPECT_HR(S_OK, b->Clear());
  EXPECT_HR(S_OK, b->GetNumSubCubes(&n));
  EXPECT_EQ(n, 0);
}

TEST_F(MemSampleTest, TempCubeCacheLendsTheCubesItHolds) {
  QxMemDataUnit du = m_server->MakeDataUnit(kActual, k2025, kGroup, -1, kValueUSD);
  auto cache = Query<IQxvDSTempCubeCache>(du.tempCubeCache.Get());
  auto unrelated = Query<IQxvDSCurrencyCube2>(du.currencyCube.Get());
  // The output starts as a valid cube of another entity, so the null expected below shows that a
  // miss overwrites it. The smart pointer keeps owning that cube.
  IQxvDSCurrencyCube2* cube = unrelated.Get();
  LONG r1 = 1, r2 = 1, r3 = 1;
  EXPECT_HR(S_OK, CallSlot(cache.Get(), 12, LONG{kActual}, LONG{k2025}, LONG{kGermany}, LONG{kValueEUR}, &cube, &r1,
                           &r2, &r3));
  EXPECT_EQ(cube, nullptr);  // none held: the caller falls back to the data component
  // The cache owns the cube it makes here. The raw pointer serves only for comparison and must not
  // be released.
  IQxvDSCurrencyCube2* held = du.cache->HoldCurrencyCube(kActual, k2025, kGermany, kValueEUR);
  // Counted after the currency cube is held, so that only objects made from here on show up in the
  // final check.
  long live = QxMemLiveObjects();
  // Asked for with the total member, although the cube was held under kValueEUR.
  EXPECT_HR(S_OK, cache->GetCurrencyCube(kActual, k2025, kGermany, kValueEUR - 2, &cube, &r1, &r2, &r3));
  EXPECT_EQ(cube, held);                                                        // any member of the group finds it
  // The single reference is the cache's own. A borrower must not release the pointer and may use
  // it only while the cache holds the cube. The cast to the implementing class is needed to see
  // the count.
  EXPECT_EQ(static_cast<CMemObject<CMemCurrencyCube>*>(cube)->RefCount(), 1u);  // borrowed: no reference added
  DOUBLE d = 0;
  BYTE b = 0;
  EXPECT_HR(S_OK, cube->GetCell(kFeb, 2, kValueEUR, kCash, kQxvICPNone, 0, kClosing, 0, 0, &d, &b));
  // The lent cube answers sample data straight away, without being loaded first.
  EXPECT_EQ(d, 8400.0);
  IQxvDSNodeCube2* node = nullptr;
  // Node cubes are held by entity and parent, where currency cubes go by entity and value member.
  du.cache->HoldNodeCube(kActual, k2025, kFrance, kWest);
  EXPECT_HR(S_OK,
            CallSlot(cache.Get(), 23, LONG{kActual}, LONG{k2025}, LONG{kFrance}, LONG{kWest}, &node, &r1, &r2, &r3));
  EXPECT_NE(node, nullptr);
  EXPECT_EQ(QxMemLiveObjects(), live + 1);  // the node cube the cache made, nothing for the lender
}

TEST_F(MemSampleTest, CellTextsAndLineItems) {
  // The view is -1 in this key because a text belongs to the cell in every view; GetCellText
  // accordingly takes no view argument.
  App().SetCellText({kActual, k2025, kJan, -1, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0, 0},
                    u"price increase");
  // Line items leave out the value member as well, so that position is -1 too. GetLineItemDetails
  // takes neither a parent nor a value.
  App().SetLineItems({kActual, k2025, kJan, -1, kEast, -1, -1, kRent, kQxvICPNone, 0, 0, 0, 0},
                     {{100.0, u"office"}, {25.5, u"storage"}});
  VARIANT_BOOL has = 0;
  EXPECT_HR(S_OK, m_data->ContainsCellText(kActual, k2025, kJan, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0,
                                           0, 0, &has));
  EXPECT_EQ(has, VARIANT_TRUE);
  BSTR text = nullptr;
  EXPECT_HR(S_OK, m_data->GetCellText(kActual, k2025, kJan, kEast, -1, kValueUSD, kSales, kQxvICPNone, kWidgets, 0, 0,
                                      0, &text));
  EXPECT_EQ(TakeText(&text), "price increase");
  // Both are pure outputs, so they go in without being initialised; the call sets their types
  // itself.
  VARIANT amounts, descriptions;
  // The details come back as two arrays, the amounts as doubles and the descriptions as strings.
  EXPECT_HR(S_OK, m_data->GetLineItemDetails(kActual, k2025, kJan, kEast, kRent, kQxvICPNone, 0, 0, 0, 0, &amounts,
                                             &descriptions));
  EXPECT_EQ(amounts.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(descriptions.vt, VT_ARRAY | VT_BSTR);
  // The arrays belong to the caller and must be freed before the same variables are passed in
  // again, as the next call overwrites them.
  VariantClear(&amounts);
  VariantClear(&descriptions);
  EXPECT_HR(QXV_E_NO_LINE_ITEMS, m_data->GetLineItemDetails(kActual, k2025, kFeb, kEast, kRent, kQxvICPNone, 0, 0, 0, 0,
                                                            &amounts, &descriptions));
  // Line items were set for January only, so February fails with its own code. The output is left
  // as an empty VARIANT that holds nothing to free.
  EXPECT_EQ(amounts.vt, VT_EMPTY);
}
