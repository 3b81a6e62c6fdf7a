// CellWriteTests.cpp - the cell writer: rounding, the write target and status
// word, the destination checks, SetData, SetDataWithPOV and IsValidDest.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

using namespace qx_sample;

namespace {

constexpr LONG kYTD = kMemViewYTD;
// Rate cells are addressed by currency in Custom1 and Custom2, so these are custom member ids, the
// base plus the currency's own id, and not the bare kEUR and kUSD.
constexpr LONG kCurEUR = kMemCustomCurrencyBase + kEUR;  // currency members of Custom1 and Custom2
constexpr LONG kCurUSD = kMemCustomCurrencyBase + kUSD;

// Compares doubles by representation, because == is false for a NaN even against itself and would
// fail an untouched one. The memcpy reads the bits without breaking the aliasing rules.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Fixture that gives each test its own sample server and a rules object bound to it. A test picks
// the write target with Unit, writes through m_rules and then looks at four witnesses: the
// server's cells (Stored), the buffer of m_currencyUnit, the error reports and the counted
// interface calls. SetUp already opens a default unit, so Unit is called again only where a test
// needs another target or a fresh start.
class CellWriteTest : public QxMemTest {
 protected:
  // Which objects InitMembers receives.
  enum { kCurrency = 1, kNode = 2, kBuffer = 4, kCache = 8 };

  // The order matters: the server must exist before Initialize can be handed its interfaces, and
  // the object must be initialized before Unit calls InitMembers. A failed ASSERT here ends SetUp,
  // and the test body is then not run.
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    TestBstr app(u"SAMPLEAPP");
    QxMemServer& s = *m_server;
    ASSERT_HR(S_OK, m_rules->Initialize(app.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                        s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
    // The default target: with a currency cube present and no Translate, writes land in that cube
    // and the buffer stays empty. Tests that never call Unit themselves rely on this.
    ASSERT_HR(S_OK, Unit(0, kValueUSD, kCurrency | kBuffer | kCache));
  }
  // Checks the cache pool while the rules object is still alive, then releases from the user to
  // the used: rules object, data units, server. The null test covers a SetUp that failed early and
  // a test that has already released m_rules.
  void TearDown() override {
    if (m_rules) {
      for (LONG i = 0; i < 10; ++i) {
        // Starts at 1, so a slot passes only if the call really wrote a 0 into it.
        BYTE inUse = 1;
        EXPECT_TRUE(m_rules->m_dataCacheInUse.GetAtUI1(i, &inUse));
        EXPECT_EQ(inUse, 0) << "pool slot " << i << " stayed lent";
      }
    }
    m_rules.Reset();
    m_currencyUnit = m_nodeUnit = QxMemDataUnit{};
    m_server.reset();
    QxMemTest::TearDown();
  }

  // East in January 2025: for a node value below Group, else without a parent.
  HRESULT Unit(LONG rulesFunction, LONG value, int objects) {
    // Both units are made anew on each call, so the buffer starts without records. Cells stored in
    // the server stay, so a test that reuses a cell has to begin with a write that replaces it.
    m_currencyUnit = m_server->MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD);
    m_nodeUnit = m_server->MakeDataUnit(kActual, k2025, kEast, kGroup, 3);
    // Set before InitMembers, so the function is already in force while the data unit is being set
    // up.
    m_rules->SetRulesFunction(rulesFunction);
    TestBstr user(u"admin");
    // An object whose bit is missing from the mask is passed as null, which is how a test forces
    // the writer on to its next target. Group is passed as parent for every value, yet cells and
    // records of a value outside 1 to 8 are found under parent -1.
    HRESULT hr = m_rules->InitMembers(
        user.Get(), kActual, k2025, kJan, kEast, kGroup, value, 0.0,
        objects & kCurrency ? m_currencyUnit.currencyCube.Get() : nullptr,
        objects & kNode ? m_nodeUnit.nodeCube.Get() : nullptr,
        objects & kBuffer ? m_currencyUnit.dataBuffer.Get() : nullptr,
        objects & kCache ? m_currencyUnit.tempCubeCache.Get() : nullptr, m_server->ErrorHandler());
    // Runs after InitMembers, so call counts, armed failures and reports start empty for what the
    // test does next. The result of InitMembers is kept in hr and returned, so a failure there
    // still reaches the caller.
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  // A stored cell of East, January 2025, view YTD, ICP none.
  bool Stored(LONG account, LONG c1, LONG c2, CMemCell* cell, LONG value = kValueUSD, LONG c3 = 0) {
    // The parent is part of a cell's key only for values 1 to 8: value 3 is looked up under Group,
    // kValueUSD under -1. With the wrong parent the lookup finds nothing and the function returns
    // false, so tests assert the result before they use the cell.
    return m_server->App()->GetCell(
        {kActual, k2025, kJan, kYTD, kEast, value >= 1 && value <= 8 ? kGroup : -1, value, account, kQxvICPNone, c1, c2,
         c3, 0},
        cell);
  }
  // Counts the cells of the whole application. An unchanged count shows that no cell was added; it
  // does not show that an existing cell kept its amount, which needs a look at the value or at the
  // SetCell calls.
  size_t CellCount() const { return m_server->App()->CountCells([](const qx_mem::SubCubeKey&) { return true; }); }

  // Gives the result codes of all reports in the order they were made, so one comparison checks
  // which codes came, how often and in what sequence.
  std::vector<HRESULT> Codes() const {
    std::vector<HRESULT> codes;
    for (const QxMemReport& r : Reports()) codes.push_back(r.hr);
    return codes;
  }

  HRESULT SetDataWithPOV(const char16_t* pov, double value, BOOL add = FALSE) {
    TestBstr b(pov);
    return m_rules->SetDataWithPOV(b.Get(), value, add);
  }

  // Declared first and therefore destroyed last: the rules object and the data units hold
  // interfaces that come from it.
  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_currencyUnit, m_nodeUnit;
};

// ---- rounding ----------------------------------------------------------------------------

TEST_F(CellWriteTest, RoundValueRoundsHalvesAwayFromZero) {
  // The expected results are the nearest multiple of the unit: 15 / 10 = 1.5 goes to 2 and gives
  // 20, 14.9 / 10 = 1.49 goes to 1 and gives 10, and -0.25 / 0.5 = -0.5 goes to -1 and gives -0.5.
  // In the last row 1e300 / 1e-300 would be 1e600, which no double holds, so the value has to
  // stay.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double noData = QxNoData();
  struct Row {
    const char* name;
    double unit, in, out;
  } rows[] = {
      {"0.5: +0.25 up", 0.5, 0.25, 0.5},
      {"0.5: -0.25 down", 0.5, -0.25, -0.5},
      {"1: 2.5", 1, 2.5, 3},
      {"1: -2.5", 1, -2.5, -3},
      {"1: 2.49", 1, 2.49, 2},
      {"10: 15", 10, 15, 20},
      {"10: 14.9", 10, 14.9, 10},
      {"0.0 stays", 1, 0.0, 0.0},
      {"no unit: nothing", 0, 2.5, 2.5},
      {"beyond 32 bits (the integer part is no cast)", 1, 5e9 + 0.6, 5e9 + 1},
      {"beyond 64 bits", 1, -1e19, -1e19},
      {"infinity passes", 1, inf, inf},
      {"a quotient that would overflow keeps the value", 1e-300, 1e300, 1e300},
  };
  for (const Row& r : rows) {
    ASSERT_HR(S_OK, m_rules->Round(r.unit)) << r.name;
    double x = r.in;
    EXPECT_HR(S_OK, m_rules->RoundValue(x)) << r.name;
    // Exact comparison works because doubles hold these results exactly. The large rows guard the
    // integer step: 5e9 exceeds 2^32 and 1e19 exceeds 2^63, about 9.22e18, so a cast to an integer
    // of that width could not carry them.
    EXPECT_EQ(x, r.out) << r.name;
  }
  // The unit of the last row, 1e-300, is still in force, so these values pass although rounding is
  // on.
  for (double special : {noData, nan}) {
    double x = special;
    EXPECT_HR(S_OK, m_rules->RoundValue(x));
    EXPECT_EQ(Bits(x), Bits(special)) << "no data and NaN pass through untouched";
  }
}

TEST_F(CellWriteTest, RoundRefusesANegativeOrNonFiniteUnitAndKeepsThePrevious) {
  ASSERT_HR(S_OK, m_rules->Round(0.5));
  for (double bad : {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    // Cleared on every turn, so the single report expected below belongs to this unit and not to
    // the one before.
    ClearReports();
    EXPECT_HR(QXV_E_ROUND, m_rules->Round(bad)) << bad;
    // A refused unit must leave the old one working: 0.5 is still in force after each of the four
    // bad values.
    EXPECT_EQ(m_rules->m_dRoundingValue, 0.5) << bad;
    ASSERT_EQ(Reports().size(), 1u) << bad;
    EXPECT_EQ(Reports()[0].flag1, 1);
    EXPECT_EQ(Reports()[0].param, u"");
  }
  EXPECT_HR(S_OK, m_rules->Round(0.0));  // off, as NoRound
  EXPECT_EQ(m_rules->m_dRoundingValue, 0.0);
  ASSERT_HR(S_OK, m_rules->Round(2));
  EXPECT_HR(S_OK, m_rules->NoRound());
  EXPECT_EQ(m_rules->m_dRoundingValue, 0.0);
  // Rounding is switched on again so that the next step can show that InitMembers, called by Unit,
  // is what turns it off.
  ASSERT_HR(S_OK, m_rules->Round(2));
  ASSERT_HR(S_OK, Unit(0, kValueUSD, kCurrency));
  EXPECT_EQ(m_rules->m_dRoundingValue, 0.0) << "a new data unit starts without rounding";
}

// ---- the write target and status ----------------------------------------------------------------

TEST_F(CellWriteTest, WriteTargetFollowsCubesRulesFunctionAndValue) {
  // The rows trace the choice of target. The currency cube comes first, then the node cube, then
  // the buffer; function 1 passes the currency cube over, but only when there is a buffer. Value 8
  // with a node cube answers S_OK and stores nowhere. The buffered amount tells adding from
  // replacing: two writes of 5 leave 10 or 5, and under function 1 they leave 10 although the add
  // flag is FALSE.
  struct Row {
    const char* name;
    LONG rulesFunction, value;
    int objects;
    HRESULT hr;
    unsigned currencyCalls, nodeCalls;
    double buffered;  // the buffer's record after two writes of 5; 0: none
  } rows[] = {
      {"the currency cube first", 0, kValueUSD, kCurrency | kNode | kBuffer, S_OK, 2, 0, 0},
      {"Translate passes the currency cube over for the node cube", 1, kValueUSD, kCurrency | kNode | kBuffer, S_OK,
       0, 2, 0},
      {"Translate with cube and buffer: the buffer, always adding", 1, kValueUSD, kCurrency | kBuffer, S_OK, 0, 0, 10},
      {"Translate without a buffer keeps the currency cube", 1, kValueUSD, kCurrency | kNode, S_OK, 2, 0, 0},
      {"the node cube", 0, 3, kNode | kBuffer, S_OK, 0, 2, 0},
      {"value 8: the node cube keeps nothing", 0, 8, kNode | kBuffer, S_OK, 0, 0, 0},
      {"value 8 without a node cube: the buffer", 0, 8, kBuffer, S_OK, 0, 0, 5},
      {"the buffer alone, replacing", 0, kValueUSD, kBuffer, S_OK, 0, 0, 5},
      {"no target", 0, kValueUSD, 0, QXV_E_BAD_OPERAND, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Unit(r.rulesFunction, r.value, r.objects));
    // The cubes answer without storing: the calls show where a write went
    // (a row's other cube is not written to, so its answer may go unused).
    QxMemFailOperation("IQxvDSCurrencyCube2::SetCell", S_OK, 10, 0, QxMemFire::MayNot);
    QxMemFailOperation("IQxvDSNodeCube2::SetCell", S_OK, 10, 0, QxMemFire::MayNot);
    // Taken as a difference, so the test does not depend on what the counter held before. Both
    // writes count in every row, including those that fail for want of a target and those that
    // store nothing.
    const LONG before = m_rules->m_lNumSetDataCalls;
    for (int i = 0; i < 2; ++i)
      EXPECT_HR(r.hr, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 5.0, FALSE));
    EXPECT_EQ(m_rules->m_lNumSetDataCalls, before + 2);
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), r.currencyCalls);
    EXPECT_EQ(QxMemCallCount("IQxvDSNodeCube2::SetCell"), r.nodeCalls);
    CMemDataBuffer& buffer = *m_currencyUnit.buffer;
    EXPECT_EQ(buffer.TotalRecords(), r.buffered != 0 ? 1 : 0);
    // The parent in the key must match the value: Group for value 8, -1 for kValueUSD. The rows
    // with value 3 expect no record, so their lookup result is never used.
    const CMemBufferRecord* rec = buffer.Find({kActual, k2025, kJan, kYTD, kEast, r.value == 8 ? kGroup : -1, r.value,
                                               kRent, kQxvICPNone, 0, 0, 0, 0});
    if (r.buffered != 0) {
      ASSERT_TRUE(rec);
      EXPECT_EQ(rec->value, r.buffered);
      EXPECT_FALSE(rec->noData);
    }
    if (FAILED(r.hr)) {  // reported by the writer and again by SetData
      // Two writes with two reports each make four. The first of each pair comes from where the
      // fault was found and has flag1 set; the second is made while the same code is passed on and
      // has it clear.
      EXPECT_EQ(Codes(), (std::vector<HRESULT>{r.hr, r.hr, r.hr, r.hr}));
      EXPECT_EQ(Reports()[0].flag1, 1);
      EXPECT_EQ(Reports()[1].flag1, 0);
    }
  }
}

TEST_F(CellWriteTest, StatusIsLoweredTo0x10WhereNothingCalculatedIsWritten) {
  // Precondition of all the rows: only under this data-unit condition does the writer ask whether
  // a member is calculated.
  ASSERT_TRUE(m_rules->m_bCheckCalculatedOnWrite) << "East in its own currency";
  // Makes Channel1 calculated in this test's own server; SetUp builds a new one for the next test,
  // so nothing has to be restored.
  m_server->App()->Dim(kMemDimCustom3).Find(kChannel1)->custom.isCalculated = true;
  // Status 0x20 drops to 0x10 only if the condition holds and neither the account nor a custom is
  // calculated. Rent with all customs 0 gets 0x10 without a single question to a custom dimension;
  // Channel1 in Custom3 costs one question and keeps 0x20. The last row writes the same cell as
  // the first, so it also shows that a later write replaces the status, from 0x10 back to 0x20.
  struct Row {
    const char* name;
    LONG account, custom3;
    BOOL check;
    LONG status;
    unsigned customCalls;
  } rows[] = {
      {"nothing calculated, customs 0 not asked", kRent, 0, TRUE, 0x10, 0},
      {"a calculated account keeps 0x20", kGrossMargin, 0, TRUE, 0x20, 0},
      {"a calculated Custom3 keeps 0x20", kRent, kChannel1, TRUE, 0x20, 1},
      {"without the data-unit condition 0x20 stays", kRent, 0, FALSE, 0x20, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Sets the call counts back, since customCalls is what each row expects for itself.
    QxMemResetFaults();
    m_rules->m_bCheckCalculatedOnWrite = r.check;
    ASSERT_HR(S_OK, m_rules->SetData(kYTD, r.account, kQxvICPNone, 0, 0, r.custom3, 0, 7.0, FALSE));
    CMemCell cell;
    ASSERT_TRUE(Stored(r.account, 0, 0, &cell, kValueUSD, r.custom3));
    EXPECT_EQ(cell.status, r.status);
    EXPECT_EQ(cell.value, 7.0);
    EXPECT_EQ(QxMemCallCount("IQxvDSCustom::GetIsCalculated"), r.customCalls);
  }
  // A failing question writes nothing and is passed on.
  m_rules->m_bCheckCalculatedOnWrite = TRUE;
  // The question comes before the write, so its failure must leave the cell alone. Cash with
  // Closing already holds 5000, and a write that slipped through would show as 1.
  QxMemFailOperation("IQxvDSAccounts::GetIsCalculated", E_FAIL);
  EXPECT_HR(E_FAIL, m_rules->SetData(kYTD, kCash, kQxvICPNone, 0, kClosing, 0, 0, 1.0, FALSE));
  CMemCell cell;
  ASSERT_TRUE(Stored(kCash, 0, kClosing, &cell));
  EXPECT_EQ(cell.value, 5000) << "the input cell is untouched";
}

TEST_F(CellWriteTest, WritesAreRoundedAndAddedInTheCube) {
  ASSERT_HR(S_OK, m_rules->Round(10));
  // The POV names neither entity, period, view nor ICP. The cell turns up under East, January, YTD
  // and ICP none, so the missing members were filled in.
  ASSERT_HR(S_OK, SetDataWithPOV(u"A#Rent.C1#None.C2#None.C3#None.C4#None", 14.9));
  ASSERT_HR(S_OK, SetDataWithPOV(u"A#Rent.C1#None.C2#None.C3#None.C4#None", 15, TRUE));
  CMemCell cell;
  ASSERT_TRUE(Stored(kRent, 0, 0, &cell));
  EXPECT_EQ(cell.value, 30);  // 10, then 20 added
  // The POV text kept for error reports is emptied when the call ends, so a later report cannot
  // name a cell it has nothing to do with.
  EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
}

// Each target that adds: the sum is tested where it would be stored, not only
// the amount handed over, and a sum beyond the doubles leaves the cell as it was.
TEST_F(CellWriteTest, AWriteThatAddsRefusesASumThatIsNotFinite) {
  // In each row the second write would make 1e308 + 1e308 = 2e308, above the largest double of
  // about 1.798e308. Each amount alone is finite, so a test of the amount handed over would let it
  // through.
  struct Row {
    const char* name;
    LONG rulesFunction, value;
    int objects;
    BOOL add;       // the second write's add flag (Translate's buffer adds whatever it is)
    bool buffered;  // the cell lands in the data buffer
  } rows[] = {
      {"the currency cube", 0, kValueUSD, kCurrency | kBuffer, TRUE, false},
      {"the node cube", 0, 3, kNode | kBuffer, TRUE, false},
      {"the buffer under Translate", 1, kValueUSD, kCurrency | kBuffer, FALSE, true},
      {"the buffer asked to add", 0, kValueUSD, kBuffer, TRUE, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Unit(r.rulesFunction, r.value, r.objects));
    // Reads the cell back from wherever the row's target keeps it. A missing cell gives -1, which
    // is none of the expected amounts, so it fails the comparison and is not taken for a value.
    const auto stored = [&]() -> double {
      CMemCell cell;
      if (!r.buffered) return Stored(kRent, 0, 0, &cell, r.value) ? cell.value : -1;
      const CMemBufferRecord* rec = m_currencyUnit.buffer->Find(
          {kActual, k2025, kJan, kYTD, kEast, -1, r.value, kRent, kQxvICPNone, 0, 0, 0, 0});
      return rec ? rec->value : -1;
    };
    // Fills the cell for the sum that follows. Under Translate even this write adds, but the new
    // buffer has no record yet, so the result is 1e308 in every row.
    ASSERT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
    EXPECT_HR(E_INVALIDARG, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, r.add));
    EXPECT_EQ(stored(), 1e308) << "the cell keeps its amount";
    EXPECT_EQ(Codes(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG})) << "by the writer and by SetData";
    ClearReports();
    // A write that does not add makes no sum: the same amount again replaces the cell.
    if (r.rulesFunction != 1) {
      // Left out under Translate, where the repeated amount would be added again and refused just
      // as before.
      EXPECT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
      EXPECT_EQ(stored(), 1e308);
    }
    // A large amount whose sum stays finite is added.
    EXPECT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, -1e308, r.add));
    EXPECT_EQ(stored(), 0.0);
    EXPECT_TRUE(Reports().empty());
  }
}

// A buffer record flagged as holding no data takes an added amount as it is,
// whatever amount the record carries: there is no sum to refuse.
TEST_F(CellWriteTest, AnAddOverABufferRecordWithoutDataMakesNoSum) {
  // Both carried amounts must be ignored. If 1e308 were summed, the write would make 2e308 and be
  // refused; the no-data marker must not enter a sum either.
  for (const double carried : {1e308, QxNoData()}) {
    SCOPED_TRACE(carried);
    ASSERT_HR(S_OK, Unit(1, kValueUSD, kCurrency | kBuffer));  // under Translate every buffer write adds
    LONG records = 0;
    // Puts the record in through the buffer's own interface, past the writer, because it has to be
    // flagged as no data while carrying an amount. This must follow Unit, which replaces the
    // buffer.
    ASSERT_HR(S_OK, m_currencyUnit.buffer->SetData(kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kRent, kQxvICPNone,
                                                   0, 0, 0, 0, carried, VARIANT_TRUE, VARIANT_FALSE, &records));
    EXPECT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
    const CMemBufferRecord* rec =
        m_currencyUnit.buffer->Find({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0});
    ASSERT_NE(rec, nullptr);
    // The write clears the flag as well as setting the amount; a record left flagged would still
    // count as empty.
    EXPECT_FALSE(rec->noData);
    EXPECT_EQ(rec->value, 1e308);
    EXPECT_TRUE(Reports().empty());
  }
}

// Under Translate every buffer write adds, but only onto its own view's
// record: the periodic record of the same cell is another cell, not summed.
TEST_F(CellWriteTest, AnAddUnderTranslateSumsNoRecordOfAnotherView) {
  ASSERT_HR(S_OK, Unit(1, kValueUSD, kCurrency | kBuffer));
  LONG records = 0;
  // The periodic record holds 1e308, so a writer that took it for the target would compute 2e308
  // and refuse the write below. Success therefore shows that the view is part of the match.
  ASSERT_HR(S_OK, m_currencyUnit.buffer->SetData(kActual, k2025, kJan, kMemViewPeriodic, kEast, -1, kValueUSD, kRent,
                                                 kQxvICPNone, 0, 0, 0, 0, 1e308, VARIANT_FALSE, VARIANT_FALSE, &records));
  EXPECT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
  // Both records must exist side by side with 1e308 each: the new one was created and the old one
  // was not touched.
  for (const LONG view : {kYTD, kMemViewPeriodic}) {
    const CMemBufferRecord* rec =
        m_currencyUnit.buffer->Find({kActual, k2025, kJan, view, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0});
    ASSERT_NE(rec, nullptr) << view;
    EXPECT_EQ(rec->value, 1e308) << view;
  }
  EXPECT_TRUE(Reports().empty());
}

// Only an amount of at least 2^970 can carry a finite cell past the largest
// double; the writer reads the target for such an amount alone.
TEST_F(CellWriteTest, TheSmallestAmountThatCanOverflowASumIsChecked) {
  // The largest double is 2^1024 - 2^971, and doubles near it lie 2^971 apart. Adding 2^970, half
  // that gap, is a tie that rounds up to infinity; anything smaller rounds back to the largest
  // double.
  const double largest = std::numeric_limits<double>::max(), smallest = 0x1p970;
  ASSERT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, largest, FALSE));
  EXPECT_HR(E_INVALIDARG, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, smallest, TRUE));
  // One step below the limit the sum is finite, so the write succeeds, yet it rounds to the amount
  // already stored. That is why the cell still equals largest at the end.
  EXPECT_HR(S_OK, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, std::nextafter(smallest, 0.0), TRUE));
  CMemCell cell;
  ASSERT_TRUE(Stored(kRent, 0, 0, &cell));
  EXPECT_EQ(cell.value, largest);
}

// The writer reads the buffer's record by walking its block: whether the walk
// finds its block, finds the record or fails inside, it ends the enumeration.
TEST_F(CellWriteTest, TheBufferWalkOfAWriteThatAddsEndsItsEnumeration) {
  // Each row seeds one record of 1.0 and then adds 1e308 to the January cell. A February record
  // lies in another block, so there the walk finds nothing to sum and the write creates the
  // January record.
  const struct {
    const char* name;
    LONG period;     // of the record already buffered
    const char* failing;  // the buffer's operation that fails, if any
    HRESULT result;       // of the write that adds
  } rows[] = {
      {"another period's block alone", kFeb, nullptr, S_OK},
      {"the record's own block", kJan, nullptr, S_OK},
      {"a record the buffer fails to give", kJan, "IQxvMDDataBuffer::GetRecord", E_FAIL},
      {"a walk the buffer fails to end", kJan, "IQxvMDDataBuffer::EndEnumeration", E_FAIL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Unit(1, kValueUSD, kCurrency | kBuffer));  // under Translate every buffer write adds
    LONG records = 0;
    ASSERT_HR(S_OK, m_currencyUnit.buffer->SetData(kActual, k2025, r.period, kYTD, kEast, -1, kValueUSD, kRent,
                                                   kQxvICPNone, 0, 0, 0, 0, 1.0, VARIANT_FALSE, VARIANT_FALSE,
                                                   &records));
    // Armed only after the seeding, so the failure can strike nothing but the write under test.
    if (r.failing) QxMemFailOperation(r.failing, E_FAIL);
    // The count so far, so that the check after the write asks for exactly one ended enumeration
    // on every path, the failing ones included. An enumeration left open would outlive the write.
    const unsigned ended = QxMemCallCount("IQxvMDDataBuffer::EndEnumeration");
    EXPECT_HR(r.result, m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), ended + 1);
    const CMemBufferRecord* jan =
        m_currencyUnit.buffer->Find({kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0});
    ASSERT_NE(jan, nullptr);
    // A failed read or a failed end must stop the write before it stores, so January keeps 1.0. In
    // the other rows the amount is stored; doubles near 1e308 lie about 2e292 apart, so 1.0 +
    // 1e308 rounds to 1e308 itself.
    EXPECT_EQ(jan->value, r.failing ? 1.0 : r.period == kJan ? 1.0 + 1e308 : 1e308);
  }
}

// The walk stops at the record it looks for: the block's records after it are not read.
TEST_F(CellWriteTest, TheBufferWalkOfAWriteThatAddsStopsAtItsRecord) {
  ASSERT_HR(S_OK, Unit(1, kValueUSD, kCurrency | kBuffer));  // under Translate every buffer write adds
  CMemDataBuffer& buffer = *m_currencyUnit.buffer;
  LONG records = 0;
  // The two records differ only in their view, so they share a block and the walk has to tell them
  // apart by view.
  for (LONG view : {kMemViewPeriodic, kYTD})  // two records of Rent's January block
    ASSERT_HR(S_OK, buffer.SetData(kActual, k2025, kJan, view, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0,
                                   1.0, VARIANT_FALSE, VARIANT_FALSE, &records));
  // The view of the block's first record.
  LONG subCube = -1, block = -1, count = 0, first = -1, id[6];
  DOUBLE value = 0.0;
  VARIANT_BOOL noData = VARIANT_TRUE;
  // Asks the buffer which record it lists first and does not presume an order. The write then goes
  // to that view, so a walk that stops at its record reads one record and a walk through the whole
  // block reads two.
  ASSERT_HR(S_OK, buffer.FindSubCube(kActual, k2025, kEast, -1, kValueUSD, &subCube));
  ASSERT_HR(S_OK, buffer.FindBlock(subCube, kJan, &block));
  ASSERT_HR(S_OK, buffer.GetNumRecords(subCube, block, &count));
  ASSERT_EQ(count, 2);
  ASSERT_HR(S_OK, buffer.GetRecord(subCube, block, 0, &first, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &value,
                                   &noData));
  // The test's own enumeration is closed before the writer starts its walk on the same buffer.
  ASSERT_HR(S_OK, buffer.EndEnumeration());
  // Taken after the test's own GetRecord call, so only the reads of the write are counted.
  const unsigned read = QxMemCallCount("IQxvMDDataBuffer::GetRecord");
  EXPECT_HR(S_OK, m_rules->SetData(first, kRent, kQxvICPNone, 0, 0, 0, 0, 1e308, FALSE));
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::GetRecord"), read + 1);
  const CMemBufferRecord* written =
      buffer.Find({kActual, k2025, kJan, first, kEast, -1, kValueUSD, kRent, kQxvICPNone, 0, 0, 0, 0});
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->value, 1.0 + 1e308);
}

TEST_F(CellWriteTest, SetDataWithPOVThatAddsBeyondTheDoublesIsRefused) {
  // The same overflow as through SetData, reached by label: the POV path ends in the same writer,
  // so the sum is tested there too and the refusal is reported twice, by the writer and by the
  // method.
  const char16_t* const pov = u"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None";
  ASSERT_HR(S_OK, SetDataWithPOV(pov, 1e308));
  EXPECT_HR(E_INVALIDARG, SetDataWithPOV(pov, 1e308, TRUE));
  CMemCell cell;
  ASSERT_TRUE(Stored(kRent, 0, 0, &cell));
  EXPECT_EQ(cell.value, 1e308);
  EXPECT_EQ(Codes(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}));
}

TEST_F(CellWriteTest, ValidationModeWritesAndCountsNothingButStillChecks) {
  const size_t cells = CellCount();
  // In this mode the destination checks still run and still refuse, but an accepted write neither
  // stores anything nor raises the call counter.
  m_rules->m_lValidationMode = 1;
  // SetData takes member ids as they are and does not test for a parent account, so GrossMargin
  // passes here while the same account is refused through the POV below.
  EXPECT_HR(S_OK, m_rules->SetData(kYTD, kGrossMargin, kQxvICPNone, 0, 0, 0, 0, 1.0, FALSE));
  EXPECT_EQ(m_rules->m_lNumSetDataCalls, 0);
  // Another period passes (no data-unit test); a parent account does not.
  EXPECT_HR(S_OK, SetDataWithPOV(u"P#Feb.A#Rent.C1#None.C2#None.C3#None.C4#None", 1));
  EXPECT_HR(QXV_E_OUTSIDE_DATAUNIT, SetDataWithPOV(u"A#GrossMargin.C1#Widgets.C2#None.C3#None.C4#None", 1));
  EXPECT_EQ(CellCount(), cells);
  EXPECT_EQ(m_rules->m_lNumSetDataCalls, 0);
}

// ---- SetDataWithPOV ----------------------------------------------------------------------------

TEST_F(CellWriteTest, SetDataWithPOVRefusesBadDestinationsAndWritesNothing) {
  // A foreign period or entity gives a single report. A bad member gives two: the check names the
  // cause, such as QXV_E_BAD_DEST_ACCOUNT, and the method then answers the general
  // QXV_E_OUTSIDE_DATAUNIT. The caller therefore learns the cause only from the first report, not
  // from the returned code.
  struct Row {
    const char* name;
    const char16_t* pov;
    int objects;
    std::vector<HRESULT> reports;  // in order; the last is what the call answers
    const char16_t* param;         // of the last report
  } rows[] = {
      {"another period", u"P#Feb.A#Rent.C1#None.C2#None.C3#None.C4#None", kCurrency, {QXV_E_OUTSIDE_DATAUNIT},
       u"P#Feb.A#Rent.C1#None.C2#None.C3#None.C4#None"},
      {"another entity", u"E#Germany.A#Rent.C1#None.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_OUTSIDE_DATAUNIT}, u"E#Germany.A#Rent.C1#None.C2#None.C3#None.C4#None"},
      {"a parent (and calculated) account", u"A#GrossMargin.C1#Widgets.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_DEST_ACCOUNT, QXV_E_OUTSIDE_DATAUNIT}, u"A#GrossMargin.C1#Widgets.C2#None.C3#None.C4#None"},
      {"an invalid intersection", u"A#Sales.C1#None.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_DEST_ACCOUNT, QXV_E_OUTSIDE_DATAUNIT}, u"A#Sales.C1#None.C2#None.C3#None.C4#None"},
      {"a parent custom", u"A#Sales.C1#TotalProducts.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_DEST_CUSTOM1, QXV_E_OUTSIDE_DATAUNIT}, u"A#Sales.C1#TotalProducts.C2#None.C3#None.C4#None"},
      {"a custom not valid for the account", u"A#Rent.C1#None.C2#Opening.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_DEST_ACCOUNT, QXV_E_OUTSIDE_DATAUNIT}, u"A#Rent.C1#None.C2#Opening.C3#None.C4#None"},
      {"the ICP top", u"A#ICReceivables.I#[ICP Top].C1#None.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_ICP, QXV_E_OUTSIDE_DATAUNIT}, u"A#ICReceivables.I#[ICP Top].C1#None.C2#None.C3#None.C4#None"},
      {"the partners' parent", u"A#ICReceivables.I#[ICP Entities].C1#None.C2#None.C3#None.C4#None", kCurrency,
       {QXV_E_BAD_ICP, QXV_E_OUTSIDE_DATAUNIT}, u"A#ICReceivables.I#[ICP Entities].C1#None.C2#None.C3#None.C4#None"},
      {"no cube and no buffer", u"A#Rent.C1#None.C2#None.C3#None.C4#None", 0,
       {QXV_E_BAD_OPERAND, QXV_E_BAD_OPERAND}, u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_HR(S_OK, Unit(0, kValueUSD, r.objects | kCache));
    const size_t cells = CellCount();
    EXPECT_HR(r.reports.back(), SetDataWithPOV(r.pov, 1.0));
    // The cell count and the SetCell count complement each other: a write over an existing cell
    // would leave the first unchanged but raise the second.
    EXPECT_EQ(CellCount(), cells) << "nothing written";
    EXPECT_EQ(QxMemCallCount("IQxvDSCurrencyCube2::SetCell"), 0u);
    EXPECT_EQ(Codes(), r.reports);
    ASSERT_FALSE(Reports().empty());
    // With no target the last report has an empty parameter, since the fault is not in the POV;
    // its message still names the POV, as in every other row.
    EXPECT_EQ(Reports().back().param, r.param);
    EXPECT_EQ(Reports().back().message, r.pov) << "the method's report names the POV";
    EXPECT_EQ(Reports().back().file, u"CQxvDSRulesOM.cpp");
  }
  // An unknown label: reported by the account object, the parser and the method.
  ASSERT_HR(S_OK, Unit(0, kValueUSD, kCurrency));
  // The first report carries just the label that was not found, the last one the whole POV, so the
  // log shows both the wrong part and the call it came from.
  EXPECT_HR(QXV_E_BAD_ACCOUNT, SetDataWithPOV(u"A#Nope", 1.0));
  EXPECT_EQ(Codes(), (std::vector<HRESULT>(3, QXV_E_BAD_ACCOUNT)));
  EXPECT_EQ(Reports().front().param, u"Nope");
  EXPECT_EQ(Reports().back().message, u"A#Nope");
}

// ---- destination checks ----------------------------------------------------------------------

TEST_F(CellWriteTest, RateCellsPassARefusalButNotAFailingCall) {
  // Here a rate cell has a rate account, currencies in Custom1 and Custom2 and nothing in Custom3;
  // each of the last three rows breaks one of these conditions. For armed, S_OK makes the metadata
  // call succeed with the answer FALSE, which a rate cell may override, while E_FAIL makes the
  // call itself fail, which nothing may override.
  struct Row {
    const char* name;
    LONG account, c1, c3;
    HRESULT armed;  // answer of IsValidIntersection; S_OK: answers FALSE
    HRESULT hr;
    BYTE valid;
    size_t reports;
  } rows[] = {
      {"a rate cell the metadata refuses passes", kAvgRate, kCurEUR, 0, S_OK, S_OK, TRUE, 0},
      {"a failing call is no refusal: passed on", kAvgRate, kCurEUR, 0, E_FAIL, E_FAIL, FALSE, 1},
      {"no currency in Custom1: refused", kAvgRate, 0, 0, S_OK, QXV_E_BAD_DEST_ACCOUNT, FALSE, 1},
      {"a Custom3 member: no rate cell, refused", kAvgRate, kCurEUR, kChannel1, S_OK, QXV_E_BAD_DEST_ACCOUNT, FALSE, 1},
      {"no rate account: refused", kRent, kCurEUR, 0, S_OK, QXV_E_BAD_DEST_ACCOUNT, FALSE, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QxMemResetFaults();
    ClearReports();
    QxMemFailOperation("IQxvDSMetadata::IsValidIntersection", r.armed);
    // 7 is neither TRUE nor FALSE, so the comparison also shows that the output is written on
    // every path, including the failing ones.
    BYTE valid = 7;
    EXPECT_HR(r.hr, m_rules->ValidateDestination(kEast, kValueUSD, r.account, kQxvICPNone, r.c1, kCurUSD, r.c3, 0, &valid));
    EXPECT_EQ(valid, r.valid);
    ASSERT_EQ(Reports().size(), r.reports);
    if (r.reports) {
      // E_FAIL came from the metadata and is merely passed on, so flag1 is clear; a refusal is
      // decided in the check itself and sets it.
      EXPECT_EQ(Reports()[0].flag1, r.hr == E_FAIL ? 0 : 1);
    }
  }
  // A failing parent test is passed on for a rate cell as for any other.
  QxMemFailOperation("IQxvDSTreeInfo::HasChildren", E_OUTOFMEMORY);
  BYTE valid = 7;
  EXPECT_HR(E_OUTOFMEMORY, m_rules->ValidateDestination(kEast, kValueUSD, kAvgRate, kQxvICPNone, kCurEUR, kCurUSD, 0, 0,
                                                        &valid));
  EXPECT_EQ(valid, FALSE);
}

TEST_F(CellWriteTest, ValidateDestinationOfSystemAccountsAndOpenMembers) {
  BYTE valid = 7;
  // A system account's open customs and open value are asked as 0.
  QxMemResetFaults();
  // -2 stands for an open member. For this system account the open customs are replaced by 0 and
  // then tested, hence four questions; an ordinary open member is skipped without any.
  EXPECT_HR(S_OK, m_rules->ValidateDestination(kEast, -2, kQxvAccountPCon, kGermany, -2, -2, -2, -2, &valid));
  EXPECT_EQ(valid, TRUE);
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidCustomForAccount"), 4u) << "the four customs, now 0";
  // So is no value at all (a rule-file check has no data unit).
  EXPECT_HR(S_OK, m_rules->ValidateDestination(kEast, -1, kQxvAccountPCon, kGermany, -2, -2, -2, -2, &valid));
  EXPECT_EQ(valid, TRUE);
  // Open members are not tested.
  QxMemResetFaults();
  EXPECT_HR(S_OK, m_rules->ValidateDestination(kEast, kValueUSD, -2, -2, -2, -2, -2, -2, &valid));
  EXPECT_EQ(valid, TRUE);
  // With every member open there is nothing to look up, so neither the intersection nor the parent
  // test may be called.
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidIntersection") + QxMemCallCount("IQxvDSTreeInfo::HasChildren"),
            0u);
}

TEST_F(CellWriteTest, CheckDestinationIntersectionAndCompleteDestinationKey) {
  BYTE valid = 7;
  // FALSE is an answer, not a failure.
  EXPECT_HR(S_OK, m_rules->CheckDestinationIntersection(kSales, -2, -2, -2, -2, -2, -2, kQxvICPNone, 0, 0, 0, 0, &valid));
  EXPECT_EQ(valid, FALSE);
  EXPECT_TRUE(Reports().empty());
  // Only open requests are asked.
  QxMemResetFaults();
  // Only Custom1 was left open and came out as Widgets, so a single question about that custom is
  // enough; the requested members are not asked about again.
  EXPECT_HR(S_OK, m_rules->CheckDestinationIntersection(kSales, kSales, kQxvICPNone, -2, 0, 0, 0, kQxvICPNone, kWidgets, 0,
                                                        0, 0, &valid));
  EXPECT_EQ(valid, TRUE);
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidIntersection"), 0u);
  EXPECT_EQ(QxMemCallCount("IQxvDSMetadata::IsValidCustomForAccount"), 1u);
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", E_FAIL);
  EXPECT_HR(E_FAIL, m_rules->CheckDestinationIntersection(kSales, kSales, kQxvICPNone, -2, 0, 0, 0, kQxvICPNone, kWidgets,
                                                          0, 0, 0, &valid));
  // A failing call also leaves the output at FALSE, so a caller that looks at the flag alone does
  // not take the destination for valid.
  EXPECT_EQ(valid, FALSE);
  // An open account asks every custom for the cell's account, the requested ones too: here the metadata
  // takes the intersection but refuses Widgets for the account.
  QxMemResetFaults();
  QxMemFailOperation("IQxvDSMetadata::IsValidCustomForAccount", S_OK);
  EXPECT_HR(S_OK, m_rules->CheckDestinationIntersection(kSales, -2, kQxvICPNone, kWidgets, 0, 0, 0, kQxvICPNone, kWidgets, 0,
                                                        0, 0, &valid));
  EXPECT_EQ(valid, FALSE);
  // Removes the armed refusal of customs, which would otherwise make the completed keys below
  // fail.
  QxMemResetFaults();

  // Positions are account, ICP, then Custom1 to Custom4. Only -2 counts as open and is completed;
  // -5 is not filled in and is refused. When a key is refused, out repeats in, because a failure
  // must leave the key exactly as it was.
  struct Row {
    const char* name;
    LONG in[6];
    HRESULT hr;
    LONG out[6];
  } rows[] = {
      {"open ICP and customs are completed", {kRent, -2, -2, -2, -2, -2}, S_OK, {kRent, kQxvICPNone, 0, 0, 0, 0}},
      {"given members stay", {kSales, kQxvICPNone, kWidgets, -2, 0, -2}, S_OK, {kSales, kQxvICPNone, kWidgets, 0, 0, 0}},
      {"an invalid intersection", {kSales, -2, -2, -2, -2, -2}, QXV_E_OUTSIDE_DATAUNIT, {kSales, -2, -2, -2, -2, -2}},
      {"a parent account", {kGrossMargin, -2, -2, -2, -2, -2}, QXV_E_OUTSIDE_DATAUNIT,
       {kGrossMargin, -2, -2, -2, -2, -2}},
      {"no account", {-2, -2, 0, 0, 0, 0}, QXV_E_OUTSIDE_DATAUNIT, {-2, -2, 0, 0, 0, 0}},
      {"a constant", {-5, -5, -5, -5, -5, -5}, QXV_E_OUTSIDE_DATAUNIT, {-5, -5, -5, -5, -5, -5}},
  };
  for (const Row& r : rows) {
    CMDArrayIndex<6> key;
    for (USHORT i = 0; i < 6; ++i) key.SetAt(i, r.in[i]);
    ClearReports();
    EXPECT_HR(r.hr, m_rules->CompleteDestinationKey(key)) << r.name;
    for (USHORT i = 0; i < 6; ++i) EXPECT_EQ(key.GetAt(i), r.out[i]) << r.name << " position " << i;
    EXPECT_EQ(Reports().empty(), SUCCEEDED(r.hr)) << r.name;
  }
}

// ---- IsValidDest --------------------------------------------------------------------------------

TEST_F(CellWriteTest, IsValidDestAnswersWithoutFailing) {
  // The method answers S_OK even for a POV it cannot parse; the verdict is in the flag and the
  // reason in the reports. A#Sales shows both ways to fill open customs: with function 0 Custom1
  // becomes None, which Sales does not accept, and with function 2 it becomes Widgets from the
  // consolidation source, which it does.
  struct Row {
    const char* name;
    LONG rulesFunction;
    const char16_t* pov;
    BOOL valid;
    std::vector<HRESULT> reports;
  } rows[] = {
      {"a base cell", 0, u"A#Rent.C1#None.C2#None.C3#None.C4#None", VARIANT_TRUE, {}},
      {"open customs take None", 0, u"A#Rent", VARIANT_TRUE, {}},
      {"an intercompany account's open ICP takes [ICP None]", 0, u"A#ICReceivables", VARIANT_TRUE, {}},
      {"another period is not tested", 0, u"P#Feb.A#Rent", VARIANT_TRUE, {}},
      {"a parent account", 0, u"A#GrossMargin.C1#Widgets", VARIANT_FALSE, {QXV_E_BAD_DEST_ACCOUNT}},
      {"open customs of Sales take None, outside its top", 0, u"A#Sales", VARIANT_FALSE, {QXV_E_BAD_DEST_ACCOUNT}},
      {"under Consolidate the source cell fills in", 2, u"A#Sales", VARIANT_TRUE, {}},
      {"a POV that does not parse", 0, u"A#Nope", VARIANT_FALSE, {QXV_E_BAD_ACCOUNT, QXV_E_BAD_ACCOUNT}},
  };
  // Positions 9 to 12 hold the source's four customs. They are set for all rows but matter only
  // where the rules function is 2, so the row with function 0 still sees None.
  m_rules->m_lConsolSource[9] = kWidgets;  // Custom1 of the consolidation source
  for (int i : {10, 11, 12}) m_rules->m_lConsolSource[i] = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    m_rules->m_lRulesFunction = r.rulesFunction;
    ClearReports();
    TestBstr pov(r.pov);
    // If only the low 16 bits were written, as for a VARIANT_BOOL, true would leave 65535 here and
    // not -1, and the comparison would fail.
    BOOL valid = 7;
    EXPECT_HR(S_OK, m_rules->IsValidDest(pov.Get(), &valid));
    EXPECT_EQ(valid, r.valid) << "exactly -1 or 0 in all 32 bits";
    EXPECT_EQ(Codes(), r.reports);
    // Emptied on every path, also after a parse failure, so the next report starts clean.
    EXPECT_EQ(m_rules->m_strInputParametersForErrorLogging.Str(), u"");
  }
}

// A currency cube that passes every call on to the server's own and counts
// the calls in which the calling thread does not hold the rules object's lock.
class LockWatchingCube : public CMemDual<IQxvDSCurrencyCube2> {
 public:
  // Holds its own reference to the wrapped cube but only a C++ reference to the lock. The lock
  // belongs to the rules object, so no cube method may be called once that object is gone.
  LockWatchingCube(IUnknown* inner, const QxCriticalSection& lock) : m_lock(lock) {
    inner->QueryInterface(IID_IQxvDSCurrencyCube2, m_inner.PutVoid());
  }
  QX_BEGIN_INTERFACE_TABLE(LockWatchingCube)
  QX_INTERFACE(IQxvDSCurrencyCube2)
  QX_INTERFACE_VIA(IDispatch, IQxvDSCurrencyCube2)
  QX_END_INTERFACE_TABLE()

  HRESULT GetPOV(LONG* s, LONG* y, LONG* e, LONG* v) override { return Note(), m_inner->GetPOV(s, y, e, v); }
  // The comma runs Note first, so the lock is looked at on entry, on the calling thread, before
  // the inner cube does anything. The inner result is returned unchanged; the other forwarding
  // methods work the same way.
  HRESULT GetCell(LONG p, LONG w, LONG v, LONG a, LONG i, LONG c1, LONG c2, LONG c3, LONG c4, DOUBLE* d,
                  BYTE* st) override {
    return Note(), m_inner->GetCell(p, w, v, a, i, c1, c2, c3, c4, d, st);
  }
  HRESULT SetCell(LONG p, LONG w, LONG v, LONG a, LONG i, LONG c1, LONG c2, LONG c3, LONG c4, DOUBLE d, LONG st,
                  BOOL add) override {
    return Note(), m_inner->SetCell(p, w, v, a, i, c1, c2, c3, c4, d, st, add);
  }
  HRESULT LoadDataToBuffer(LONG p, LONG w, LONG v, LONG a, LONG i, LONG c1, LONG c2, LONG c3, LONG c4, LONG r,
                           IUnknown* b) override {
    return Note(), m_inner->LoadDataToBuffer(p, w, v, a, i, c1, c2, c3, c4, r, b);
  }
  HRESULT LoadAllDataToBuffer(LONG p, LONG w, LONG v, LONG r, IUnknown* b) override {
    return Note(), m_inner->LoadAllDataToBuffer(p, w, v, r, b);
  }
  HRESULT LoadAllDataExceptICPNoneToBuffer(LONG p, LONG w, LONG v, LONG r, IUnknown* b) override {
    return Note(), m_inner->LoadAllDataExceptICPNoneToBuffer(p, w, v, r, b);
  }
  HRESULT LoadConsolidatableDataToBuffer(LONG p, LONG w, LONG v, LONG a, LONG i, LONG c1, LONG c2, LONG c3, LONG c4,
                                         LONG r, IUnknown* b) override {
    return Note(), m_inner->LoadConsolidatableDataToBuffer(p, w, v, a, i, c1, c2, c3, c4, r, b);
  }
  HRESULT GetNumRecords(LONG* n) override { return Note(), m_inner->GetNumRecords(n); }

  int calls = 0, callsWithoutLock = 0;

 private:
  // Counts without asserting, so a row can run to its end and the test can then tell a method that
  // never reached the cube from one that reached it without the lock.
  void Note() {
    ++calls;
    if (!m_lock.IsHeldByCurrentThread()) ++callsWithoutLock;
  }
  QxComPtr<IQxvDSCurrencyCube2> m_inner;
  const QxCriticalSection& m_lock;
};

// Every method that reaches the current data unit's cube holds the rules
// object's lock for the whole call out, not only around its own state.
TEST_F(CellWriteTest, MethodsHoldTheLockWhileTheyCallACube) {
  // Wraps the cube of the unit opened in SetUp. InitMembers is called directly below because Unit
  // would make new data units and hand over the server's own cube.
  auto cube = QxMemMake<LockWatchingCube>(m_currencyUnit.currencyCube.Get(), m_rules->m_csObject);
  TestBstr user(u"admin");
  ASSERT_HR(S_OK, m_rules->InitMembers(user.Get(), kActual, k2025, kJan, kEast, kGroup, kValueUSD, 0.0,
                                       static_cast<IQxvDSCurrencyCube2*>(cube.Get()), nullptr,
                                       m_currencyUnit.dataBuffer.Get(), m_currencyUnit.tempCubeCache.Get(),
                                       m_server->ErrorHandler()));
  // The calls are stored as functions so that each one runs inside the loop, after the counters
  // are back at zero.
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
  } rows[] = {
      {"SetDataWithPOV", [&] { return SetDataWithPOV(u"A#Rent.C1#None.C2#None.C3#None.C4#None", 5); }},
      {"SetData", [&] { return m_rules->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 6, TRUE); }},
      {"GetCell",
       [&] {
         TestBstr pov(u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None");
         double d = 0;
         return m_rules->GetCell(pov.Get(), &d);
       }},
      {"GetCellNoData",
       [&] {
         TestBstr pov(u"A#Sales.C1#Widgets");
         VARIANT flag;
         VariantInit(&flag);
         double d = 0;
         return m_rules->GetCellNoData(pov.Get(), &flag, &d);
       }},
      {"Clear",
       [&] {
         TestBstr pov(u"A#Units");
         return m_rules->Clear(pov.Get());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    cube->calls = cube->callsWithoutLock = 0;
    EXPECT_HR(S_OK, r.call());
    // Without this the lock check would pass for a method that never called the cube, since zero
    // calls also means zero calls without the lock.
    EXPECT_GT(cube->calls, 0) << "the method reached the cube";
    EXPECT_EQ(cube->callsWithoutLock, 0);
    EXPECT_FALSE(m_rules->m_csObject.IsHeldByCurrentThread()) << "and left the lock";
  }
  EXPECT_TRUE(Reports().empty());
  // TearDown then finds m_rules empty and skips its check of the cache pool for this test.
  m_rules.Reset();  // releases the cube before the server goes
}

TEST_F(CellWriteTest, GuardsComeInTheirOrder) {
  // This object has had neither Initialize nor InitMembers called on it. The null output is
  // refused with E_POINTER before the missing initialization is noticed; with a valid pointer the
  // flag is set from 7 to FALSE before E_UNEXPECTED is returned.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr pov(u"A#Rent");
  BOOL b = 7;
  EXPECT_HR(E_POINTER, fresh->IsValidDest(pov.Get(), nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->IsValidDest(pov.Get(), &b));
  EXPECT_EQ(b, FALSE);
  EXPECT_HR(E_UNEXPECTED, fresh->SetData(kYTD, kRent, kQxvICPNone, 0, 0, 0, 0, 1, FALSE));
  EXPECT_HR(E_UNEXPECTED, fresh->SetDataWithPOV(pov.Get(), 1, FALSE));
  EXPECT_HR(E_UNEXPECTED, fresh->Round(1));
  EXPECT_HR(E_UNEXPECTED, fresh->NoRound());
  // The guards answer by code alone: fresh was never given an error handler to report to.
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
