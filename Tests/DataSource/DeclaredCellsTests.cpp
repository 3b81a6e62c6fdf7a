// DeclaredCellsTests.cpp - QX.NoInput, QX.Input, QX.Dynamic and
// QX.SupportsTran through IDispatch, the host's read-back and clear of their
// lists through IQxvDSRulesOMInit, and the lists' invariant under random
// declarations and injected array failures.
#include <random>
#include <string>
#include <vector>

#include "QxFailingNew.h"
#include "QxvRulesFunction.h"
#include "RulesOMScriptTest.h"

using namespace qx_sample;

namespace {

// What an ID column holds for a dimension the POV does not name. A# Sales alone still gets an ICP
// answer, so not every unnamed dimension reads as open.
constexpr LONG kOpen = -2;

using Row = std::vector<LONG>;

// What a read-back gave: each column's type, the rows of the ID columns and
// the texts of a text column.
struct ReadBack {
  // Starts as a failure so that a ReadBack nobody filled cannot pass for a successful read.
  HRESULT hr = E_FAIL;
  // One entry per column in column order, the text column included. A cleared list shows VT_EMPTY
  // here in every place.
  std::vector<VARTYPE> types;
  // Turned round from the columns: rows[i][k] is element i of ID column k.
  std::vector<Row> rows;
  // Stays empty unless Collect is told that the last column is text.
  std::vector<std::u16string> texts;
};

// The elements of a one-dimensional VT_I4 or VT_BSTR array from 0.
template <class T>
std::vector<T> Elements(const VARIANT& v) {
  std::vector<T> out;
  // An empty list hands back VT_EMPTY columns, which must count as no elements and not as an
  // error.
  if (!(v.vt & VT_ARRAY) || !v.parray) return out;
  // Start values for a failing bounds call: the lower bound then fails the check against 0, and
  // the loop from -1 to -2 does not run.
  LONG lower = -1, upper = -2;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  EXPECT_EQ(lower, 0);
  for (LONG i = lower; i <= upper; ++i) {
    if constexpr (std::is_same_v<T, LONG>) {
      LONG x = 0;
      EXPECT_HR(S_OK, SafeArrayGetElement(v.parray, &i, &x));
      out.push_back(x);
    } else {
      // SafeArrayGetElement makes a new string for a VT_BSTR array, so each one is freed here
      // after it is copied into the vector.
      BSTR b = nullptr;
      EXPECT_HR(S_OK, SafeArrayGetElement(v.parray, &i, &b));
      // The length comes from the BSTR and not from a terminator, so embedded nulls survive. A
      // null BSTR has length 0 and becomes an empty string.
      out.emplace_back(b ? b : u"", SysStringLen(b));
      SysFreeString(b);
    }
  }
  return out;
}

// Turns column VARIANTs into rows (the last one a text column when asked).
ReadBack Collect(HRESULT hr, std::vector<QxTestVariant>& columns, bool lastIsText) {
  ReadBack r;
  r.hr = hr;
  // With three dynamic columns and a text column last, ids is 2: columns 0 and 1 go to rows and
  // column 2 goes to texts.
  const size_t ids = columns.size() - (lastIsText ? 1 : 0);
  for (size_t k = 0; k < columns.size(); ++k) {
    r.types.push_back(columns[k].v.vt);
    if (k < ids) {
      const std::vector<LONG> column = Elements<LONG>(columns[k].v);
      // Rows only grow. If one column is shorter than the others, some rows miss a value and no
      // longer equal the expected row, so a mismatch in length shows up in the comparison instead
      // of being hidden.
      if (r.rows.size() < column.size()) r.rows.resize(column.size());
      for (size_t i = 0; i < column.size(); ++i) r.rows[i].push_back(column[i]);
    } else {
      r.texts = Elements<std::u16string>(columns[k].v);
    }
  }
  return r;
}

// Fixture that gives each declared-cell list one read function returning a ReadBack, so that a
// test compares whole rows. Host lists are read through IQxvDSRulesOMInit as the host would; only
// the validation list and the column check reach into the object directly.
class DeclaredCellsTest : public RulesOMScriptTest {
 protected:
  HRESULT Call(const char16_t* name, const char16_t* argument) { return Script(name, {QxScriptArg(argument)}); }

  ReadBack Calculated() { return Read12(&IQxvDSRulesOMInit::GetCalculatedCells); }
  ReadBack InputCells() { return Read12(&IQxvDSRulesOMInit::GetInputCells); }
  // Two ID columns, view and account, then the formula text.
  ReadBack DynamicCells() {
    std::vector<QxTestVariant> c(3);
    IQxvDSRulesOMInit* host = m_rules.Get();
    // The getter runs while the arguments are evaluated and Collect takes the vector by reference,
    // so Collect sees the filled columns whichever argument is evaluated first.
    return Collect(host->GetDynamicCells(&c[0].v, &c[1].v, &c[2].v), c, true);
  }
  // The eight columns are scenario, year, entity, account and C1 to C4, so the account is at index
  // 3 and C2 at index 5.
  ReadBack Transactions() {
    std::vector<QxTestVariant> c(8);
    IQxvDSRulesOMInit* host = m_rules.Get();
    return Collect(host->GetICTransDetailCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v, &c[7].v),
                   c, false);
  }
  // The validation transaction cells, copied out as the validation run hands them over.
  ReadBack ValidationTransactions() {
    std::vector<QxTestVariant> c(8);
    VARIANT* out[8];
    // The pointers go into the vector's elements, so the vector must not be resized before CopyTo
    // has written through them.
    for (int k = 0; k < 8; ++k) out[k] = &c[k].v;
    // The list is used here without a host method around it, so the test takes the object's lock
    // itself for the time of the copy.
    QxCriticalSectionLock lock(m_rules->m_csObject);
    HRESULT hr = S_OK;
    // A failed copy arrives as an exception. Turning it into its code lets Collect treat this list
    // like those whose getters return an HRESULT.
    try {
      m_rules->ValidationICTransDetailCellList().CopyTo(out);
    } catch (const CQMRException& e) {
      hr = e.m_hr;
    }
    return Collect(hr, c, false);
  }

  using Getter12 = HRESULT (IQxvDSRulesOMInit::*)(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                                  VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*);
  // Shared by the calculated and the input list, whose getters have the same twelve-pointer
  // signature. The columns come in the order of CellRow.
  ReadBack Read12(Getter12 get) {
    std::vector<QxTestVariant> c(12);
    IQxvDSRulesOMInit* host = m_rules.Get();
    const HRESULT hr = (host->*get)(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v, &c[7].v,
                                    &c[8].v, &c[9].v, &c[10].v, &c[11].v);
    return Collect(hr, c, false);
  }

  // Every column of every list holds as many elements as the list has rows.
  void ExpectColumnsInStep() {
    // Looks at the lists themselves and not at read-back copies, so it can tell a column without
    // an array from one whose array has no elements.
    CQxvDSRulesOM& q = *m_rules;
    for (CQxvDeclaredCellList list : {q.CalculatedCellList(), q.InputCellList(), q.DynamicCellList(),
                                      q.ICTransDetailCellList(), q.ValidationICTransDetailCellList()}) {
      for (int k = 0; k < list.NumColumns(); ++k) {
        EXPECT_EQ(list.ColumnLength(k), list.NumRows()) << "column " << k;
        // Empty means no arrays at all, not arrays of no elements.
        EXPECT_EQ(list.ColumnHasArray(k), !list.IsEmpty()) << "column " << k;
      }
    }
  }

  // What the error handler received: code, flags, message and parameter.
  struct Sent {
    HRESULT hr;
    LONG flag1, flag2;
    std::string message, param;
  };
  // Converts the texts to UTF-8 so that tests can compare them with narrow literals. The order of
  // arrival is kept, which lets a test take the last entry as the declaring method's own report.
  std::vector<Sent> Sents() const {
    std::vector<Sent> out;
    for (const QxMemReport& r : Reports())
      out.push_back({r.hr, r.flag1, r.flag2, QxToUtf8(r.message.data(), r.message.size()),
                     QxToUtf8(r.param.data(), r.param.size())});
    return out;
  }
};

// Builds an expected row in column order: scenario, year, period, entity, parent, value, account,
// ICP, C1 to C4. The entity comes before its parent although the POV text E# West.Germany names
// the parent first, and the view has no column. The account is at index 6.
Row CellRow(LONG s, LONG y, LONG p, LONG e, LONG par, LONG v, LONG a, LONG i, LONG c1 = kOpen, LONG c2 = kOpen,
            LONG c3 = kOpen, LONG c4 = kOpen) {
  return {s, y, p, e, par, v, a, i, c1, c2, c3, c4};
}

// ---- QX.NoInput and QX.Input -----------------------------------------------------

TEST_F(DeclaredCellsTest, NoInputAndInputAppendTheRowThePOVNames) {
  // The cases cover what is stored besides plain labels. An account without intercompany use fills
  // an unnamed ICP with kQxvICPNone, while ICReceivables leaves it open. PRIOR and NEXT are stored
  // as the concrete members k2024 and kFeb, and the entity currency as kValueEUR for Germany.
  struct Case {
    const char* name;
    const char16_t* pov;
    Row row;
  } cases[] = {
      {"AccountOnly", u"A#Sales", CellRow(kOpen, kOpen, kOpen, kOpen, kOpen, kOpen, kSales, kQxvICPNone)},
      {"ICAccountKeepsItsICPOpen", u"A#ICReceivables", CellRow(kOpen, kOpen, kOpen, kOpen, kOpen, kOpen, kICReceivables, kOpen)},
      {"Empty", u"", Row(12, kOpen)},
      {"Whole", u"S#Budget.Y#2026.P#Feb.W#YTD.E#West.Germany.V#<Entity Currency>.A#Sales.I#[ICP None].C1#Widgets.C2#Opening.C3#Channel1.C4#Region1",
       CellRow(kBudget, k2026, kFeb, kGermany, kWest, kValueEUR, kSales, kQxvICPNone, kWidgets, kOpening, kChannel1, kRegion1)},
      {"RelativeYearAndPeriod", u"Y#PRIOR.P#NEXT.A#Cash", CellRow(kOpen, k2024, kFeb, kOpen, kOpen, kOpen, kCash, kQxvICPNone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each method is accepted only in its own routine outside validation, so the routine is
    // switched between the two declarations. Both lists must then hold the same single row.
    ASSERT_HR(S_OK, Unit(QXV_RF_NOINPUT));
    EXPECT_HR(S_OK, Call(u"NoInput", c.pov));
    ASSERT_HR(S_OK, Unit(QXV_RF_INPUT));
    EXPECT_HR(S_OK, Call(u"Input", c.pov));
    for (const ReadBack& r : {Calculated(), InputCells()}) {
      EXPECT_HR(S_OK, r.hr);
      for (VARTYPE vt : r.types) EXPECT_EQ(vt, VT_ARRAY | VT_I4);
      ASSERT_EQ(r.rows.size(), 1u);
      EXPECT_EQ(r.rows[0], c.row);
    }
    EXPECT_TRUE(Reports().empty());
    // The text kept for error reports must be blank again after a successful call, or a later
    // report could carry an old argument.
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());
    // Setting up another unit does not empty the lists. Without these clears the next case would
    // find two rows where it expects one.
    EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumCalculatedCells());
    EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumInputCells());
  }
}

TEST_F(DeclaredCellsTest, RowsStayInCallOrderUntilTheHostClears) {
  ASSERT_HR(S_OK, Unit(QXV_RF_NOINPUT));
  // The rows expected below: only the account and the ICP are filled, the other ten columns are
  // open.
  const Row sales = CellRow(kOpen, kOpen, kOpen, kOpen, kOpen, kOpen, kSales, kQxvICPNone);
  const Row cash = CellRow(kOpen, kOpen, kOpen, kOpen, kOpen, kOpen, kCash, kQxvICPNone);
  EXPECT_HR(S_OK, Call(u"NoInput", u"A#Sales"));
  // The same POV twice on purpose: duplicates are stored as separate rows, not merged.
  EXPECT_HR(S_OK, Call(u"NoInput", u"A#Sales"));
  // Reading does not consume: twice the same two equal rows.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Calculated().rows, (std::vector<Row>{sales, sales}));
  EXPECT_HR(S_OK, Call(u"NoInput", u"A#Cash"));
  EXPECT_EQ(Calculated().rows, (std::vector<Row>{sales, sales, cash}));
  // The input list must not see what NoInput declared.
  EXPECT_TRUE(InputCells().rows.empty());

  // Neither the set-up calls nor a second Initialize empty the list.
  ASSERT_HR(S_OK, Unit(QXV_RF_CALCULATE));
  QxMemServer& s = *m_server;
  TestBstr name(u"SAMPLEAPP");
  ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                      s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
  // Still sales, sales and cash: only the host's clear below may drop them.
  EXPECT_EQ(Calculated().rows.size(), 3u);

  EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumCalculatedCells());
  // Reading an empty list succeeds. All twelve variables come back VT_EMPTY, so the host has to
  // expect variables that are no arrays.
  const ReadBack empty = Calculated();
  EXPECT_HR(S_OK, empty.hr);
  EXPECT_EQ(empty.types, std::vector<VARTYPE>(12, VT_EMPTY));
  EXPECT_TRUE(m_rules->CalculatedCellList().IsEmpty());
}

TEST_F(DeclaredCellsTest, AFailingDeclarationEmptiesItsWholeList) {
  struct Case {
    const char* name;
    // The routine set for the failing call. In the validation cases it is one that would otherwise
    // be refused, which shows that the mode lifts the routine check but not the check of the
    // labels.
    LONG rulesFunction;
    LONG validationMode;
    const char16_t* pov;
    HRESULT hr;
    size_t reports;  // a bad label: by the dimension, the parser and again by the method
  } cases[] = {
      {"WrongRoutine", QXV_RF_INPUT, 0, u"A#Sales", QXV_E_WRONG_RULES_FUNCTION, 1},
      {"UnknownAccount", QXV_RF_NOINPUT, 0, u"A#Nowhere", QXV_E_BAD_ACCOUNT, 3},
      {"BadPOVText", QXV_RF_NOINPUT, 0, u"Sales", E_FAIL, 2},
      {"UnknownAccountInRuleFileCheck", QXV_RF_CALCULATE, 1, u"A#Nowhere", QXV_E_BAD_ACCOUNT, 3},
      {"UnknownEntityInValidationRun", QXV_RF_CALCULATE, 2, u"E#Nowhere.A#Sales", QXV_E_BAD_ENTITY, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists get one row first, so that an empty calculated list afterwards is the work of the
    // failing call, and the row left in the input list shows that the damage stays within one
    // list.
    ASSERT_HR(S_OK, Unit(QXV_RF_NOINPUT));
    ASSERT_HR(S_OK, Call(u"NoInput", u"A#Cash"));
    ASSERT_HR(S_OK, Unit(QXV_RF_INPUT));
    ASSERT_HR(S_OK, Call(u"Input", u"A#Cash"));
    ASSERT_HR(S_OK, Unit(c.rulesFunction));
    m_rules->SetValidationMode(c.validationMode);
    EXPECT_HR(c.hr, Call(u"NoInput", c.pov));
    // Back to 0 before the checks, so that the mode cannot leak into the next case's set-up calls.
    m_rules->SetValidationMode(0);
    EXPECT_TRUE(m_rules->CalculatedCellList().IsEmpty());
    EXPECT_EQ(InputCells().rows.size(), 1u);  // the other list is untouched
    const std::vector<Sent> sent = Sents();
    ASSERT_EQ(sent.size(), c.reports);
    // The method's own report: the POV as message, its own flags or 0, 0 for a code passed on.
    EXPECT_HR(c.hr, sent.back().hr);
    EXPECT_EQ(sent.back().message, QxToUtf8(c.pov, std::char_traits<char16_t>::length(c.pov)));
    // The only case with a single report is the wrong routine, which the method finds itself and
    // marks 1, 1. In the others the failure came from further down and is passed on with 0, 0.
    const LONG flag = c.reports == 1 ? 1 : 0;
    EXPECT_EQ(sent.back().flag1, flag);
    EXPECT_EQ(sent.back().flag2, flag);
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());
    // The input list kept its row, so it has to be emptied here for the next case to count one row
    // again.
    EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumInputCells());
  }
}

// The argument's copy failing is a failure of the call, reported under the
// catch ladder, not an exception that leaves the method through IDispatch.
TEST_F(DeclaredCellsTest, AnArgumentThatCannotBeCopiedIsReportedNotThrown) {
  // Long enough that its copy is the call's first block of that size.
  const std::u16string argument = u"A#Sales" + std::u16string(4000, u' ');
  struct Case {
    const char16_t* method;
    LONG rulesFunction;
  } cases[] = {
      {u"NoInput", QXV_RF_NOINPUT},
      {u"Input", QXV_RF_INPUT},
      {u"Dynamic", QXV_RF_DYNAMIC},
      {u"SupportsTran", QXV_RF_TRANSACTIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.method));
    ASSERT_HR(S_OK, Unit(c.rulesFunction));
    // Built before the failure is armed, since making this copy would otherwise use it up outside
    // the call under test.
    const std::vector<QxScriptArg> args{QxScriptArg(argument.c_str())};  // its own copy made before
    // Differs from the expected code, so a call that throws instead of returning also fails the
    // comparison below.
    HRESULT hr = E_FAIL;
    QxTestFailNextNew(argument.size() * sizeof(char16_t));
    EXPECT_NO_THROW(hr = Script(c.method, args));
    // Disarmed before the checks, whose own allocations must not fail.
    QxTestFailNextNew(0);
    EXPECT_HR(QXV_E_UNEXPECTED, hr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_HR(QXV_E_UNEXPECTED, Reports()[0].hr);
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());
    ExpectColumnsInStep();
  }
}

TEST_F(DeclaredCellsTest, InValidationModeAnAcceptedPOVAppendsNothing) {
  // NoInput and Input are both called in the calculate routine, which would refuse them outside
  // validation. Success therefore shows that either mode skips the routine check, and the empty
  // lists show that it skips the append too.
  for (LONG mode : {1, 2}) {
    ASSERT_HR(S_OK, Unit(QXV_RF_CALCULATE));
    m_rules->SetValidationMode(mode);
    EXPECT_HR(S_OK, Call(u"NoInput", u"A#Sales.C1#Widgets"));
    EXPECT_HR(S_OK, Call(u"Input", u"A#Sales"));
    m_rules->SetValidationMode(0);
    EXPECT_TRUE(m_rules->CalculatedCellList().IsEmpty());
    EXPECT_TRUE(m_rules->InputCellList().IsEmpty());
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(DeclaredCellsTest, FailedArrayOperationsLeaveNoHalfRow) {
  ASSERT_HR(S_OK, Unit(QXV_RF_NOINPUT));
  struct Case {
    const char* name;
    QxFault point;
    // How many operations of that kind succeed before the one that fails: 5 fails the sixth
    // column's creation, 11 the twelfth column's growth.
    unsigned skip;
    HRESULT hr;
  } cases[] = {
      {"ColumnNotCreated", QxFault::SafeArrayCreate, 5, QXV_E_SAFEARRAY_CREATE},
      // The second row: eleven columns grow, the twelfth fails.
      {"LastColumnNotGrown", QxFault::SafeArrayRedim, 11, QXV_E_SAFEARRAY_ACCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a column that already has an array is resized. An empty list would create its arrays
    // instead and never reach the fault, so this case needs a first row.
    if (c.point == QxFault::SafeArrayRedim) {
      ASSERT_HR(S_OK, Call(u"NoInput", u"A#Cash"));
    }
    QxTestInjectFault(c.point, c.skip, 1, E_OUTOFMEMORY);
    // The caller gets the list's own code for the failed step, not the injected E_OUTOFMEMORY.
    EXPECT_HR(c.hr, Call(u"NoInput", u"A#Sales"));
    QxTestClearFaults();
    CQxvDeclaredCellList list = m_rules->CalculatedCellList();
    // Undoing only the half-written row is not the rule: the whole list goes, in the second case
    // the good A# Cash row with it.
    EXPECT_TRUE(list.IsEmpty());
    // Checks the storage as well: the columns that had succeeded must have released their arrays.
    for (CQxSafeArray& column : m_rules->m_calculatedCells) EXPECT_EQ(column.GetArray(), nullptr);
    // The list must be usable again after the failure, with the new row as its only one.
    EXPECT_HR(S_OK, Call(u"NoInput", u"A#Sales"));
    EXPECT_EQ(Calculated().rows.size(), 1u);
    EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumCalculatedCells());
  }
}

// ---- the host's read-back ---------------------------------------------------------------

TEST_F(DeclaredCellsTest, ReadBackReleasesOldContentsAndRefusesANullPointer) {
  ASSERT_HR(S_OK, Unit(QXV_RF_NOINPUT));
  ASSERT_HR(S_OK, Call(u"NoInput", u"A#Sales"));
  IQxvDSRulesOMInit* host = m_rules.Get();
  std::vector<QxTestVariant> c(12);
  // Old contents: an earlier read's arrays and a string; released, not leaked (the sanitizer build checks).
  ASSERT_HR(S_OK, host->GetCalculatedCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v, &c[7].v,
                                           &c[8].v, &c[9].v, &c[10].v, &c[11].v));
  // The array from the first read has to be released before the type is overwritten, or the test
  // itself would leak it.
  VariantClear(&c[3].v);
  c[3].v.vt = VT_BSTR;
  c[3].v.bstrVal = SysAllocString(u"old");
  ASSERT_HR(S_OK, Call(u"NoInput", u"A#Cash"));
  EXPECT_HR(S_OK, host->GetCalculatedCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v, &c[7].v,
                                           &c[8].v, &c[9].v, &c[10].v, &c[11].v));
  // Index 6 is the account column, with both rows in call order. Index 3, the entity, held the
  // string and must now be an array of open values.
  EXPECT_EQ(Elements<LONG>(c[6].v), (std::vector<LONG>{kSales, kCash}));
  EXPECT_EQ(Elements<LONG>(c[3].v), (std::vector<LONG>{kOpen, kOpen}));

  // A null pointer: E_POINTER, unreported, nothing touched.
  QxTestVariant text;
  text.v.vt = VT_BSTR;
  text.v.bstrVal = SysAllocString(u"kept");
  ClearReports();
  // The null comes last and the string first, so the string survives only if all twelve pointers
  // are checked before any variable is cleared.
  EXPECT_HR(E_POINTER, host->GetCalculatedCells(&text.v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v,
                                                &c[7].v, &c[8].v, &c[9].v, &c[10].v, nullptr));
  EXPECT_EQ(text.Text(), "kept");
  EXPECT_EQ(Elements<LONG>(c[6].v).size(), 2u);
  QxTestVariant d[3];
  EXPECT_HR(E_POINTER, host->GetDynamicCells(&d[0].v, nullptr, &d[2].v));
  // Passing the same variables several times is harmless here because the call is refused before
  // it writes to them.
  EXPECT_HR(E_POINTER, host->GetICTransDetailCells(&d[0].v, &d[1].v, &d[2].v, &d[0].v, &d[1].v, &d[2].v, nullptr,
                                                   &d[0].v));
  EXPECT_TRUE(Reports().empty());

  // A copy that fails: its code, and none of the twelve keeps anything.
  QxTestInjectFault(QxFault::Allocation, 4, 1);
  EXPECT_HR(E_OUTOFMEMORY, host->GetCalculatedCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v,
                                                    &c[7].v, &c[8].v, &c[9].v, &c[10].v, &c[11].v));
  QxTestClearFaults();
  for (const QxTestVariant& v : c) EXPECT_EQ(v.v.vt, VT_EMPTY);
  EXPECT_EQ(Calculated().rows.size(), 2u);  // the list itself is unchanged

  // Before Initialize every host method is refused.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  EXPECT_HR(E_UNEXPECTED, fresh->GetInputCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v,
                                               &c[7].v, &c[8].v, &c[9].v, &c[10].v, &c[11].v));
  EXPECT_HR(E_UNEXPECTED, fresh->ClearVariablesForEnumDynamicCells());
  TestBstr pov(u"A#Sales");
  EXPECT_HR(E_UNEXPECTED, fresh->NoInput(pov.Get()));
  EXPECT_HR(E_UNEXPECTED, fresh->SupportsTran(pov.Get()));
}

TEST_F(DeclaredCellsTest, ReadBackThroughIDispatch) {
  ASSERT_HR(S_OK, Unit(QXV_RF_INPUT));
  ASSERT_HR(S_OK, Call(u"Input", u"A#Sales"));
  QxComPtr<IDispatch> host;
  IQxvDSRulesOMInit* init = m_rules.Get();
  // Asks for the host interface by its own IID and calls it as IDispatch, which works because that
  // interface derives from IDispatch. Its names then resolve to the host methods.
  ASSERT_HR(S_OK, init->QueryInterface(IID_IQxvDSRulesOMInit, host.PutVoid()));
  // As a host script calls it: twelve variables by reference, last first.
  auto invoke = [&](const char16_t* name, std::vector<QxTestVariant>& variables) {
    // GetIDsOfNames takes a non-const string, so the name is copied into a writable buffer.
    std::u16string n(name);
    LPOLESTR names[1] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = host->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> args(variables.size());
    for (size_t k = 0; k < variables.size(); ++k) {
      // IDispatch expects arguments in reverse: of twelve variables, the first goes to args[11]
      // and the twelfth to args[0].
      VARIANT& a = args[variables.size() - 1 - k];
      VariantInit(&a);
      // A reference owns nothing, so args needs no VariantClear; the results land in the caller's
      // variables.
      a.vt = VT_BYREF | VT_VARIANT;
      a.pvarVal = &variables[k].v;
    }
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO info{};
    hr = host->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr);
    // After an exception the caller owns these three strings. Without one they are still null from
    // the initialization, and SysFreeString accepts null.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Invoke wraps a method's failure in DISP_E_EXCEPTION. Unwrapping it lets callers compare with
    // the method's own code.
    return hr == DISP_E_EXCEPTION ? info.scode : hr;
  };
  std::vector<QxTestVariant> c(12), none;
  EXPECT_HR(S_OK, invoke(u"GetInputCells", c));
  // Finding the sales ID at index 6 also proves the reversed argument order, since any other order
  // would put the account column elsewhere.
  EXPECT_EQ(Elements<LONG>(c[6].v), (std::vector<LONG>{kSales}));
  EXPECT_HR(S_OK, invoke(u"ClearVariablesForEnumInputCells", none));
  EXPECT_TRUE(m_rules->InputCellList().IsEmpty());
}

// ---- QX.SupportsTran ----------------------------------------------------------------------

TEST_F(DeclaredCellsTest, SupportsTranChecksThePOVAndAppendsItsEightIDs) {
  // Period, view, value and a partner ICP may not be named, but ICP None may and leaves no trace
  // in the row. An entity or account with children is refused: E# West fails, while E#
  // West.Germany passes and keeps only Germany. The two transaction flags are refused only
  // together, as for Actual with ICReceivables; either one alone passes.
  struct Case {
    const char* name;
    const char16_t* pov;
    HRESULT hr;
    Row row;  // for a success
  } cases[] = {
      {"Whole", u"S#Budget.Y#2025.E#Germany.A#ICReceivables.C1#Widgets.C2#Opening.C3#Channel1.C4#Region1", S_OK,
       {kBudget, k2025, kGermany, kICReceivables, kWidgets, kOpening, kChannel1, kRegion1}},
      {"AccountOnly", u"A#ICReceivables", S_OK, {kOpen, kOpen, kOpen, kICReceivables, kOpen, kOpen, kOpen, kOpen}},
      {"Empty", u"", S_OK, Row(8, kOpen)},
      {"NoICPMember", u"A#Sales.I#[ICP None]", S_OK, {kOpen, kOpen, kOpen, kSales, kOpen, kOpen, kOpen, kOpen}},
      {"ScenarioFlagOnly", u"S#Actual.A#Sales", S_OK, {kActual, kOpen, kOpen, kSales, kOpen, kOpen, kOpen, kOpen}},
      {"AccountFlagOnly", u"S#Budget.A#ICPayables", S_OK, {kBudget, kOpen, kOpen, kICPayables, kOpen, kOpen, kOpen, kOpen}},
      {"ParentOfEntityNotKept", u"E#West.Germany", S_OK, {kOpen, kOpen, kGermany, kOpen, kOpen, kOpen, kOpen, kOpen}},
      {"Period", u"P#Jan.A#Sales", QXV_E_SUPPORTSTRAN_POV, {}},
      {"View", u"W#YTD.A#Sales", QXV_E_SUPPORTSTRAN_POV, {}},
      {"Value", u"V#<Entity Currency>.A#Sales", QXV_E_SUPPORTSTRAN_POV, {}},
      {"PartnerICP", u"A#ICReceivables.I#Germany", QXV_E_SUPPORTSTRAN_POV, {}},
      {"ParentEntity", u"E#West.A#Sales", QXV_E_SUPPORTSTRAN_ENTITY, {}},
      {"ParentAccount", u"A#GrossMargin", QXV_E_SUPPORTSTRAN_ACCOUNT, {}},
      {"BothFlags", u"S#Actual.A#ICReceivables", QXV_E_SUPPORTSTRAN_FLAGS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_HR(S_OK, Unit(QXV_RF_TRANSACTIONS));
    // A first row, so that a success must append at index 1 and a refusal can be seen to leave the
    // list alone.
    ASSERT_HR(S_OK, Call(u"SupportsTran", u"A#Cash"));
    ClearReports();
    EXPECT_HR(c.hr, Call(u"SupportsTran", c.pov));
    const ReadBack r = Transactions();
    if (SUCCEEDED(c.hr)) {
      ASSERT_EQ(r.rows.size(), 2u);
      EXPECT_EQ(r.rows[1], c.row);
      EXPECT_TRUE(Reports().empty());
    } else {
      // Refused before the list is chosen: the earlier row stays.
      EXPECT_EQ(r.rows.size(), 1u);
      const std::vector<Sent> sent = Sents();
      ASSERT_EQ(sent.size(), 1u);
      // The pair 1, 2 marks a refusal by this method's own checks, as distinct from the 0, 0 of a
      // code passed on from a metadata call.
      EXPECT_EQ(sent[0].flag1, 1);
      EXPECT_EQ(sent[0].flag2, 2);
      EXPECT_EQ(sent[0].message, QxToUtf8(c.pov, std::char_traits<char16_t>::length(c.pov)));
      EXPECT_EQ(sent[0].param, "");
    }
    EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
    EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumICTransDetailCells());
  }
}

TEST_F(DeclaredCellsTest, SupportsTranAsksTheFlagsOnlyOfWhatThePOVNames) {
  struct Case {
    const char16_t* pov;
    // Expected numbers of metadata calls. The flags matter only as a pair, yet S# Actual alone
    // still asks the scenario, while the account is asked only when both are named. Whether the
    // account has children is asked whenever it is named.
    unsigned scenarioFlag, accountFlag, accountChildren;
  } cases[] = {
      {u"A#ICReceivables", 0, 0, 1},
      {u"S#Actual", 1, 0, 0},
      {u"S#Actual.A#Sales", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QxToUtf8(c.pov, std::char_traits<char16_t>::length(c.pov)));
    ASSERT_HR(S_OK, Unit(QXV_RF_TRANSACTIONS));
    ASSERT_HR(S_OK, m_rules->ClearVariablesForEnumICTransDetailCells());
    EXPECT_HR(S_OK, Call(u"SupportsTran", c.pov));
    EXPECT_EQ(QxMemCallCount("IQxvDSScenarios::GetICTransactionFlag"), c.scenarioFlag);
    EXPECT_EQ(QxMemCallCount("IQxvDSAccounts::GetICTransactionFlag"), c.accountFlag);
    EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::HasChildren"), c.accountChildren);  // the entity is open throughout
  }
  // A failing metadata call is passed on (0, 0) and changes no list.
  struct Failure {
    const char* operation;
    const char16_t* pov;
  } failures[] = {
      {"IQxvDSScenarios::GetICTransactionFlag", u"S#Budget.A#Sales"},
      {"IQxvDSAccounts::GetICTransactionFlag", u"S#Budget.A#Sales"},
      {"IQxvDSTreeInfo::HasChildren[Entity]", u"E#Germany.A#Sales"},
      {"IQxvDSTreeInfo::HasChildren[Account]", u"E#Germany.A#Sales"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.operation);
    ASSERT_HR(S_OK, Unit(QXV_RF_TRANSACTIONS));
    ASSERT_HR(S_OK, m_rules->ClearVariablesForEnumICTransDetailCells());
    ASSERT_HR(S_OK, Call(u"SupportsTran", u"A#Cash"));
    // Armed only after the seed row is in, because that declaration asks about the account's
    // children too and would hit the failure itself.
    QxMemFailOperation(f.operation, E_OUTOFMEMORY);
    ClearReports();
    EXPECT_HR(E_OUTOFMEMORY, Call(u"SupportsTran", f.pov));
    ASSERT_EQ(Sents().size(), 1u);
    EXPECT_EQ(Sents()[0].flag1, 0);
    EXPECT_EQ(Transactions().rows.size(), 1u);
  }
}

TEST_F(DeclaredCellsTest, SupportsTranRoutineModesAndLists) {
  // Outside validation only in the transactions routine; the list keeps its rows.
  ASSERT_HR(S_OK, Unit(QXV_RF_TRANSACTIONS));
  ASSERT_HR(S_OK, Call(u"SupportsTran", u"A#Sales"));
  // A change of routine alone must not drop the row, nor may the refused call that follows.
  ASSERT_HR(S_OK, Unit(QXV_RF_CALCULATE));
  EXPECT_HR(QXV_E_WRONG_RULES_FUNCTION, Call(u"SupportsTran", u"A#Cash"));
  EXPECT_EQ(Transactions().rows.size(), 1u);

  // In either validation mode every check runs and the row goes to the validation list only.
  for (LONG mode : {1, 2}) {
    // The calculate routine is still set, so these calls pass only because of the mode. Each round
    // adds one ICPayables row and refuses the parent entity Group, which leaves two equal rows for
    // the check below.
    m_rules->SetValidationMode(mode);
    EXPECT_HR(S_OK, Call(u"SupportsTran", u"A#ICPayables"));
    EXPECT_HR(QXV_E_SUPPORTSTRAN_ENTITY, Call(u"SupportsTran", u"E#Group"));
    m_rules->SetValidationMode(0);
  }
  // The host's list still holds just the A# Sales row; nothing declared in validation reached it.
  EXPECT_EQ(Transactions().rows.size(), 1u);
  EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumICTransDetailCells());
  const ReadBack empty = Transactions();
  EXPECT_EQ(empty.types, std::vector<VARTYPE>(8, VT_EMPTY));
  ReadBack validation = ValidationTransactions();
  ASSERT_EQ(validation.rows.size(), 2u);  // the host's clear leaves it
  EXPECT_EQ(validation.rows[0], validation.rows[1]);
  EXPECT_EQ(validation.rows[0][3], kICPayables);

  // A failed append empties the list it chose, here the validation list.
  m_rules->SetValidationMode(2);
  // Skips seven of the eight columns, so the last one fails to grow. The validation list has two
  // rows here, so its columns are resized and not created.
  QxTestInjectFault(QxFault::SafeArrayRedim, 7, 1, E_OUTOFMEMORY);
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, Call(u"SupportsTran", u"A#Cash"));
  QxTestClearFaults();
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  // The emptied list takes rows again straight away.
  EXPECT_HR(S_OK, Call(u"SupportsTran", u"A#Cash"));
  m_rules->SetValidationMode(0);

  // The reset empties the validation list and leaves the host's.
  ASSERT_HR(S_OK, Unit(QXV_RF_TRANSACTIONS));
  ASSERT_HR(S_OK, Call(u"SupportsTran", u"A#Sales"));
  QxMemServer& s = *m_server;
  TestBstr name(u"SAMPLEAPP");
  ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                      s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  // One row, the A# Sales declared just above, since the host's list was cleared earlier in this
  // test.
  EXPECT_EQ(Transactions().rows.size(), 1u);
}

// ---- QX.Dynamic ------------------------------------------------------------------------------

TEST_F(DeclaredCellsTest, DynamicStoresViewAccountAndTheFormulaAsWritten) {
  // The expected formula shows how the text is treated: surrounding blanks and the final newline
  // go, inner blanks stay, tabs are removed and a carriage return is kept. An embedded call is
  // stored as text and not evaluated, and an unknown operand passes outside validation.
  struct Case {
    const char* name;
    const char16_t* statement;
    LONG view;
    const char16_t* formula;
  } cases[] = {
      {"NoView", u"A#GrossMarginPct = A#GrossMargin / A#Sales", kOpen, u"A#GrossMargin / A#Sales"},
      {"View", u"  W#Periodic.A#GrossMarginPct=A#Sales * 100\n", kMemViewPeriodic, u"A#Sales * 100"},
      {"EmbeddedCallStaysACall", u"A#GrossMarginPct = A#Sales / QX.Period.Number()", kOpen,
       u"A#Sales / QX.Period.Number()"},
      {"TabGoneCarriageReturnKept", u"A#GrossMarginPct =\tA#Sales\r\t* 2", kOpen, u"A#Sales\r* 2"},
      {"OperandsNotParsedInARun", u"A#GrossMarginPct = A#Nowhere + 1", kOpen, u"A#Nowhere + 1"},
      {"OtherMembersNotChecked", u"S#Budget.E#Group.A#GrossMarginPct = 1", kOpen, u"1"},
  };
  // Set once for all cases, so the six statements pile up in one list and the read-back below also
  // checks their order.
  ASSERT_HR(S_OK, Unit(QXV_RF_DYNAMIC));
  std::vector<Row> rows;
  std::vector<std::u16string> formulas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(S_OK, Call(u"Dynamic", c.statement));
    // Only view and account are stored for a destination; the scenario and entity named in the
    // last case leave nothing behind.
    rows.push_back({c.view, kGrossMarginPct});
    formulas.push_back(c.formula);
  }
  const ReadBack r = DynamicCells();
  EXPECT_HR(S_OK, r.hr);
  EXPECT_EQ(r.types, (std::vector<VARTYPE>{VT_ARRAY | VT_I4, VT_ARRAY | VT_I4, VT_ARRAY | VT_BSTR}));
  EXPECT_EQ(r.rows, rows);
  EXPECT_EQ(r.texts, formulas);
  EXPECT_TRUE(Reports().empty());
  EXPECT_HR(S_OK, m_rules->ClearVariablesForEnumDynamicCells());
  EXPECT_EQ(DynamicCells().types, std::vector<VARTYPE>(3, VT_EMPTY));
}

TEST_F(DeclaredCellsTest, DynamicRefusalsEmptyTheList) {
  // 19 characters of destination and equals sign and 4090 digits make 4109, while the statement is
  // otherwise well formed, so its length is the only reason for refusal.
  const std::u16string tooLong = u"A#GrossMarginPct = " + std::u16string(4090, u'1');
  struct Case {
    const char* name;
    LONG rulesFunction;
    LONG mode;
    std::u16string statement;
    HRESULT hr;
    // Filled with the destination, without surrounding blanks, where the destination itself is
    // refused. An operand that fails to parse in validation is named instead, and several failures
    // leave it empty.
    const char* param;  // of the method's own report
  } cases[] = {
      {"WrongRoutine", QXV_RF_CALCULATE, 0, u"A#GrossMarginPct = 1", QXV_E_WRONG_RULES_FUNCTION, ""},
      {"NoEquals", QXV_RF_DYNAMIC, 0, u"A#GrossMarginPct", E_FAIL, ""},
      {"TooLong", QXV_RF_DYNAMIC, 0, tooLong, E_FAIL, ""},
      {"NoAccount", QXV_RF_DYNAMIC, 0, u"E#East = 1", QXV_E_OUTSIDE_DATAUNIT, "E#East"},
      {"ConstantDestination", QXV_RF_DYNAMIC, 0, u"5 = 1", QXV_E_OUTSIDE_DATAUNIT, "5"},
      {"ParentAccount", QXV_RF_DYNAMIC, 0, u" A#GrossMargin = A#Sales", QXV_E_OUTSIDE_DATAUNIT, "A#GrossMargin"},
      {"BadDestination", QXV_RF_DYNAMIC, 0, u"A#Nowhere = 1", QXV_E_BAD_ACCOUNT, ""},
      {"MalformedExpression", QXV_RF_DYNAMIC, 0, u"A#GrossMarginPct = * 2", E_FAIL, ""},
      {"UnknownEmbeddedFunction", QXV_RF_DYNAMIC, 0, u"A#GrossMarginPct = QX.Nowhere.Func() * 2",
       QXV_E_UNKNOWN_FUNCTION, ""},
      {"OperandsWithoutTheirOperator", QXV_RF_DYNAMIC, 0, u"A#GrossMarginPct = 2 3", QXV_E_OPERAND_COUNT,
       "A#GrossMarginPct"},
      {"OperandParsedInValidation", QXV_RF_CALCULATE, 1, u"A#GrossMarginPct = A#Nowhere + 1", QXV_E_BAD_ACCOUNT,
       "A#Nowhere"},
      {"ParentAccountInValidation", QXV_RF_CALCULATE, 2, u"A#GrossMargin = 1", QXV_E_OUTSIDE_DATAUNIT, "A#GrossMargin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_HR(S_OK, Unit(QXV_RF_DYNAMIC));
    // One row to lose, so that the empty list after the failing call means something.
    ASSERT_HR(S_OK, Call(u"Dynamic", u"A#GrossMarginPct = 1"));
    ASSERT_HR(S_OK, Unit(c.rulesFunction));
    m_rules->SetValidationMode(c.mode);
    EXPECT_HR(c.hr, Call(u"Dynamic", c.statement.c_str()));
    m_rules->SetValidationMode(0);
    EXPECT_TRUE(m_rules->DynamicCellList().IsEmpty());
    const std::vector<Sent> sent = Sents();
    // How many reports lower layers add differs by case, so only the last one, the method's own,
    // is checked.
    ASSERT_FALSE(sent.empty());
    EXPECT_HR(c.hr, sent.back().hr);
    // The message is the statement exactly as passed, leading blank included, although the
    // parameter beside it is trimmed.
    EXPECT_EQ(sent.back().message, QxToUtf8(c.statement.data(), c.statement.size()));
    EXPECT_EQ(sent.back().param, c.param);
    EXPECT_TRUE(m_rules->m_strInputParametersForErrorLogging.IsEmpty());
  }
  // A failing question whether the account is a parent is passed on (0, 0).
  ASSERT_HR(S_OK, Unit(QXV_RF_DYNAMIC));
  ASSERT_HR(S_OK, Call(u"Dynamic", u"A#GrossMarginPct = 1"));
  // Armed after the good statement, whose account passes through the same question.
  QxMemFailOperation("IQxvDSTreeInfo::HasChildren[Account]", E_OUTOFMEMORY);
  ClearReports();
  EXPECT_HR(E_OUTOFMEMORY, Call(u"Dynamic", u"A#GrossMarginPct = 2"));
  EXPECT_TRUE(m_rules->DynamicCellList().IsEmpty());
  ASSERT_EQ(Sents().size(), 1u);
  EXPECT_EQ(Sents()[0].flag1, 0);
  // In validation mode a statement that passes every check stores nothing.
  ASSERT_HR(S_OK, Unit(QXV_RF_CALCULATE));
  m_rules->SetValidationMode(1);
  // Both operands exist, because validation parses them and an unknown one would be refused.
  EXPECT_HR(S_OK, Call(u"Dynamic", u"A#GrossMarginPct = A#GrossMargin / A#Sales"));
  m_rules->SetValidationMode(0);
  EXPECT_TRUE(m_rules->DynamicCellList().IsEmpty());
}

// ---- the lists' invariant under random declarations ---------------------------------------------

// Random successful and failing declarations (wrong routines, bad POVs, injected
// array failures at any column, validation modes) and clears, against a model
// of each list: after every step every column of every list has as many
// elements as the list has rows, and every read-back equals its model.
TEST_F(DeclaredCellsTest, RandomDeclarationsKeepTheColumnsInStepWithAModel) {
  // A new seed for each run, put in the trace so that a failing walk can be repeated by setting it
  // here.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives 0 to n - 1. Every choice in the walk draws from this one generator, so the seed decides
  // the whole sequence.
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };

  // The first four values must keep this order: they match the operations 0 to 3, and the clear in
  // case 4 uses its random number directly as an index into model. kLists is only the count.
  enum List { kCalculated, kInput, kDynamic, kTrans, kValidationTrans, kLists };
  std::vector<Row> model[kLists];
  // Runs parallel to model[kDynamic], so the two must be filled and cleared together.
  std::vector<std::u16string> formulas;
  // For a bad POV the account is a filler that is not compared, since such a call is refused
  // before the model gets a row.
  struct Pov {
    const char16_t* text;
    LONG account;
    bool good;
  } povs[] = {{u"A#Sales", kSales, true},    {u"A#Cash.C2#Opening", kCash, true}, {u"", kOpen, true},
              {u"A#Nowhere", -1, false},     {u"E#Nowhere", -1, false}};
  const char16_t* const formulaTexts[] = {u"A#Sales * 2", u"1", u"A#Sales / QX.Period.Number()"};

  int successes = 0, refusals = 0, faultFailures = 0;  // of declaring calls: the walk covers each
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // 0 to 3 declare into the calculated, input, dynamic and transaction lists, 4 clears a list
    // and 5 reads one back.
    const unsigned op = pick(6);
    const bool validation = pick(5) == 0;
    const bool fault = pick(6) == 0;
    const LONG routines[] = {QXV_RF_NOINPUT, QXV_RF_INPUT, QXV_RF_DYNAMIC, QXV_RF_TRANSACTIONS};
    // Mostly the routine the call needs, sometimes another.
    const LONG routine = pick(4) == 0 ? routines[pick(4)] : routines[op < 4 ? op : 0];
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(routine));
    m_rules->SetValidationMode(validation ? 2 : 0);
    const Pov& pov = povs[pick(5)];
    // A fault fails one of the column operations of the append, whichever.
    if (fault) QxTestInjectFault(pick(2) ? QxFault::SafeArrayRedim : QxFault::SafeArrayCreate, pick(12), 1, E_OUTOFMEMORY);
    HRESULT hr = S_OK;
    bool refused = false;  // by a check, not by a failed array operation
    switch (op) {
      case 0:
      case 1: {
        const List list = op == 0 ? kCalculated : kInput;
        hr = Call(op == 0 ? u"NoInput" : u"Input", pov.text);
        // Cleared at once, so that a fault left unused cannot strike the read-backs that follow.
        QxTestClearFaults();
        const bool gate = validation || routine == (op == 0 ? QXV_RF_NOINPUT : QXV_RF_INPUT);
        // The checks come before the append, so a refusal is expected whether or not a fault is
        // set.
        refused = !gate || !pov.good;
        if (refused) {
          EXPECT_TRUE(FAILED(hr));
          model[list].clear();
        } else if (FAILED(hr)) {
          // The checks passed, so only a failed array operation can explain the failure, and that
          // empties the list as a refusal does.
          EXPECT_TRUE(fault);
          model[list].clear();
        } else if (!validation) {
          // The row: the account and its ICP answer are what the first success showed.
          const ReadBack r = list == kCalculated ? Calculated() : InputCells();
          ASSERT_FALSE(r.rows.empty());
          // The account is checked on its own because the stored row is taken from the read-back
          // itself. From then on, each later step compares the list with that remembered row.
          EXPECT_EQ(r.rows.back()[6], pov.account);
          model[list].push_back(r.rows.back());
        }
        break;
      }
      case 2: {
        const char16_t* formula = formulaTexts[pick(3)];
        // A good POV is replaced by an account that may be a destination, as the empty POV could
        // not be one. A bad POV is used as it is, so the destination fails.
        const std::u16string statement = std::u16string(pov.good ? u"A#GrossMarginPct" : pov.text) + u" = " + formula;
        hr = Call(u"Dynamic", statement.c_str());
        QxTestClearFaults();
        const bool gate = validation || routine == QXV_RF_DYNAMIC;
        refused = !gate || !pov.good;
        if (refused) {
          EXPECT_TRUE(FAILED(hr));
          model[kDynamic].clear();
          formulas.clear();
        } else if (FAILED(hr)) {
          EXPECT_TRUE(fault);
          model[kDynamic].clear();
          formulas.clear();
        } else if (!validation) {
          model[kDynamic].push_back({kOpen, kGrossMarginPct});
          formulas.push_back(formula);
        }
        break;
      }
      case 3: {
        // The mode chooses the list, and a failed append empties only the chosen one.
        const List list = validation ? kValidationTrans : kTrans;
        hr = Call(u"SupportsTran", pov.text);
        QxTestClearFaults();
        const bool gate = validation || routine == QXV_RF_TRANSACTIONS;
        refused = !gate || !pov.good;
        if (refused) {
          EXPECT_TRUE(FAILED(hr));  // refused before a list is chosen: both stay
        } else if (FAILED(hr)) {
          EXPECT_TRUE(fault);
          model[list].clear();
        } else {
          Row row(8, kOpen);
          row[3] = pov.account;
          // The POV for the cash account is the one that also names C2# Opening; the others leave
          // C2 open.
          if (pov.account == kCash) row[5] = kOpening;
          model[list].push_back(row);
        }
        break;
      }
      case 4: {
        QxTestClearFaults();
        // Four lists only: the host has no clear for the validation list, so its model is never
        // cleared here.
        const unsigned list = pick(4);
        IQxvDSRulesOMInit* host = m_rules.Get();
        switch (list) {
          case 0: EXPECT_HR(S_OK, host->ClearVariablesForEnumCalculatedCells()); break;
          case 1: EXPECT_HR(S_OK, host->ClearVariablesForEnumInputCells()); break;
          case 2:
            EXPECT_HR(S_OK, host->ClearVariablesForEnumDynamicCells());
            formulas.clear();
            break;
          default: EXPECT_HR(S_OK, host->ClearVariablesForEnumICTransDetailCells()); break;
        }
        model[list].clear();
        break;
      }
      default:
        // A read-back, with a fault now and then: it fails whole and changes no list.
        {
          QxTestClearFaults();
          // With up to 23 allocations skipped, the fault may lie beyond what the copy needs, so
          // both outcomes are accepted. A failure must leave all twelve variables empty, and the
          // comparison after the switch shows that the list did not change.
          if (fault) QxTestInjectFault(QxFault::Allocation, pick(24), 1);
          std::vector<QxTestVariant> c(12);
          IQxvDSRulesOMInit* host = m_rules.Get();
          hr = host->GetInputCells(&c[0].v, &c[1].v, &c[2].v, &c[3].v, &c[4].v, &c[5].v, &c[6].v, &c[7].v, &c[8].v,
                                   &c[9].v, &c[10].v, &c[11].v);
          QxTestClearFaults();
          if (FAILED(hr)) {
            for (const QxTestVariant& v : c) EXPECT_EQ(v.v.vt, VT_EMPTY);
          }
        }
        break;
    }
    QxTestClearFaults();
    m_rules->SetValidationMode(0);
    // Only declaring calls are counted. Any failure that was not a refusal counts as a fault
    // failure, so the three counters add up to the number of declarations.
    if (op < 4) ++(SUCCEEDED(hr) ? successes : FAILED(hr) && !refused ? faultFailures : refusals);

    // All five lists are checked after every step, not just the one addressed, so that an
    // operation that spills into another list is caught at the step that did it.
    ExpectColumnsInStep();
    EXPECT_EQ(Calculated().rows, model[kCalculated]);
    EXPECT_EQ(InputCells().rows, model[kInput]);
    const ReadBack dynamic = DynamicCells();
    EXPECT_EQ(dynamic.rows, model[kDynamic]);
    EXPECT_EQ(dynamic.texts, formulas);
    EXPECT_EQ(Transactions().rows, model[kTrans]);
    EXPECT_EQ(ValidationTransactions().rows, model[kValidationTrans]);
    // Once model and list differ, later steps would only repeat the failure.
    if (HasFailure()) break;
    ClearReports();
  }
  // Guards against a walk that proves nothing: about two thirds of the 300 steps declare, and each
  // of the three outcomes must have occurred among them.
  EXPECT_GT(successes, 0);
  EXPECT_GT(refusals, 0);
  EXPECT_GT(faultFailures, 0);
}

}  // namespace
