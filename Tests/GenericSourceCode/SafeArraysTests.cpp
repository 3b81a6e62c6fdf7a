// SafeArraysTests.cpp - typed SAFEARRAY vectors, text arrays and the VARIANT
// list helpers: bounds, appending, no-data, the locked-array retry and every
// reported failure.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "QxMemTestSupport.h"
#include "SafeArrays.h"

namespace {

// Covers CQxSafeArray, CQxBSTRArray and the helpers that turn string lists into VARIANTs and back.
// A wrapper gets its array from Create, GrowByOne or Attach, serves elements by index within the
// used range, lends the array through ToVariant, and ends with Destroy, which frees it, or Detach,
// which only lets go. A wrong index or type is refused silently, while a failing system call
// leaves one report. Faults are therefore armed just before the call they should hit, and
// ExpectOneReport follows it.
class SafeArraysTest : public QxMemTest {
 protected:
  // One report of file SafeArrays with hr and no text, and nothing else.
  void ExpectOneReport(HRESULT hr) {
    std::vector<QxMemReport> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, 0);
    EXPECT_HR(hr, reports[0].hr);
    EXPECT_EQ(reports[0].flag1, 1);
    EXPECT_EQ(reports[0].flag2, 1);
    EXPECT_EQ(U8(reports[0].file), "SafeArrays");
    EXPECT_EQ(U8(reports[0].message), "");
    EXPECT_GT(reports[0].line, 0);
    // Cleared so that the next provoked failure in the same test again counts as exactly one
    // report.
    ClearReports();
  }
  static void Bounds(const VARIANT& v, LONG& lower, LONG& upper) {
    // SafeArray dimensions are numbered from 1, so this is the only dimension of a vector.
    ASSERT_HR(S_OK, SafeArrayGetLBound(v.parray, 1, &lower));
    ASSERT_HR(S_OK, SafeArrayGetUBound(v.parray, 1, &upper));
  }
};

// Gives CheckTypedAccess one Get and Set for byte elements, whose real accessors carry the type in
// their names. The structs below do the same for their types.
struct UI1 {
  using T = BYTE;
  static constexpr VARTYPE vt = VT_UI1;
  static BOOL Get(CQxSafeArray& a, LONG i, T* v) { return a.GetAtUI1(i, v); }
  static BOOL Set(CQxSafeArray& a, LONG i, T v, BOOL append) { return a.SetAtUI1(i, v, append); }
};
struct I4 {
  using T = LONG;
  static constexpr VARTYPE vt = VT_I4;
  static BOOL Get(CQxSafeArray& a, LONG i, T* v) { return a.GetAtI4(i, v); }
  static BOOL Set(CQxSafeArray& a, LONG i, T v, BOOL append) { return a.SetAtI4(i, v, append); }
};
struct R8 {
  using T = double;
  static constexpr VARTYPE vt = VT_R8;
  static BOOL Get(CQxSafeArray& a, LONG i, T* v) { return a.GetAtR8(i, v); }
  static BOOL Set(CQxSafeArray& a, LONG i, T v, BOOL append) { return a.SetAtR8(i, v, append); }
};
struct Dispatch {
  using T = IDispatch*;
  static constexpr VARTYPE vt = VT_DISPATCH;
  static BOOL Get(CQxSafeArray& a, LONG i, T* v) {
    BOOL ok = a.GetAtDispatch(i, v);
    // GetAtDispatch hands out a counted reference. Kept, it would leave the object's count above
    // zero after the array is destroyed.
    if (ok && *v) (*v)->Release();  // the test compares the pointer only
    return ok;
  }
  static BOOL Set(CQxSafeArray& a, LONG i, T v, BOOL append) { return a.SetAtDispatch(i, v, append); }
};

// Writes three values into an array from lower bound 5, in place and by
// appending, and reads them back, probing every bound on the way.
template <class Traits>
void CheckTypedAccess(const typename Traits::T (&values)[3]) {
  CQxSafeArray a(Traits::vt, 0, 1);
  // Lower bound 5 with two elements makes 5 and 6 valid and 7 the next free index, the only one
  // the append flag opens. The three refused writes must leave the used count at 2.
  ASSERT_TRUE(a.Create(VT_ARRAY | Traits::vt, 5, 2));
  EXPECT_TRUE(Traits::Set(a, 5, values[0], FALSE));
  EXPECT_TRUE(Traits::Set(a, 6, values[1], FALSE));
  EXPECT_FALSE(Traits::Set(a, 7, values[2], FALSE)) << "one past the end needs the append flag";
  EXPECT_FALSE(Traits::Set(a, 4, values[2], TRUE)) << "below the lower bound";
  EXPECT_FALSE(Traits::Set(a, 8, values[2], TRUE)) << "beyond the next free index";
  LONG used = 0;
  EXPECT_TRUE(a.GetUsed(&used));
  EXPECT_EQ(used, 2);
  EXPECT_TRUE(Traits::Set(a, 7, values[2], TRUE));
  EXPECT_TRUE(a.GetUsed(&used));
  EXPECT_EQ(used, 3);
  for (LONG i = 0; i < 3; ++i) {
    typename Traits::T v{};
    EXPECT_TRUE(Traits::Get(a, 5 + i, &v));
    EXPECT_EQ(v, values[i]);
  }
  typename Traits::T v{};
  EXPECT_FALSE(Traits::Get(a, 4, &v));
  EXPECT_FALSE(Traits::Get(a, 8, &v));
  EXPECT_FALSE(Traits::Get(a, 5, nullptr));
  VARIANT out;
  EXPECT_TRUE(a.ToVariant(&out));
  EXPECT_EQ(out.vt, VT_ARRAY | Traits::vt);
  EXPECT_EQ(out.parray, a.GetArray()) << "lent, not copied";
  LONG lower = 0, upper = 0;
  // The lent array's own bounds must match the used count: 5 + 3 - 1 = 7.
  SafeArrayGetLBound(out.parray, 1, &lower);
  SafeArrayGetUBound(out.parray, 1, &upper);
  EXPECT_EQ(lower, 5);
  EXPECT_EQ(upper, 7);
  // Frees the array that out still points to, so out must not be used or cleared after this.
  a.Destroy();
  EXPECT_EQ(a.GetType(), 0);
  EXPECT_FALSE(Traits::Set(a, 5, values[0], TRUE)) << "a destroyed wrapper has no type";
}

TEST_F(SafeArraysTest, TypedGetAndSetWithBounds) {
  {
    SCOPED_TRACE("UI1");
    CheckTypedAccess<UI1>({1, 200, 255});
  }
  {
    SCOPED_TRACE("I4");
    CheckTypedAccess<I4>({-1, 0x7FFFFFFF, 42});
  }
  {
    SCOPED_TRACE("R8");
    CheckTypedAccess<R8>({-0.5, 1e300, 3.0});
  }
  {
    SCOPED_TRACE("Dispatch");
    // Declared outside the check, so the objects outlive the array and their counts can be read
    // after Destroy.
    CountingDispatch d[3];
    CheckTypedAccess<Dispatch>({&d[0], &d[1], &d[2]});
    for (const CountingDispatch& x : d) EXPECT_EQ(x.refs, 0) << "the array's references went with it";
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SafeArraysTest, WrongElementTypeIsRefused) {
  CQxSafeArray bytes(VT_UI1);
  ASSERT_TRUE(bytes.Create(VT_UI1, 0, 1));
  LONG l = 0;
  double d = 0;
  IDispatch* p = nullptr;
  BYTE b = 0;
  EXPECT_FALSE(bytes.GetAtI4(0, &l));
  EXPECT_FALSE(bytes.GetAtR8(0, &d));
  EXPECT_FALSE(bytes.GetAtDispatch(0, &p));
  // Index 0 exists and the append flag is set, which leaves the element type as the only reason to
  // refuse.
  EXPECT_FALSE(bytes.SetAtI4(0, 1, TRUE));
  EXPECT_FALSE(bytes.SetAtR8(0, 1, TRUE));
  EXPECT_TRUE(bytes.GetAtUI1(0, &b));
  bytes.Destroy();
  CQxSafeArray texts;
  ASSERT_TRUE(texts.Create(VT_BSTR, 0, 1));
  EXPECT_FALSE(texts.GetAtI4(0, &l));
  texts.Destroy();
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SafeArraysTest, CreateEveryType) {
  struct Case {
    VARTYPE vt;
    USHORT feature;
  };
  // The feature is the flag the system sets for elements it must release or copy specially. A 0
  // asks for nothing, since the masked comparison then holds for any array.
  const Case cases[] = {{VT_UI1, 0},
                        {VT_I2, 0},
                        {VT_I4, 0},
                        {VT_R8, 0},
                        {VT_BSTR, FADF_BSTR},
                        {VT_DISPATCH, FADF_DISPATCH},
                        {VT_BOOL, 0},
                        {VT_VARIANT, FADF_VARIANT},
                        {VT_UNKNOWN, FADF_UNKNOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    CQxSafeArray a;
    ASSERT_TRUE(a.Create(c.vt, 1, 4));
    EXPECT_EQ(a.GetType(), VT_ARRAY | c.vt);
    VARIANT v;
    ASSERT_TRUE(a.ToVariant(&v));
    EXPECT_EQ(v.vt, VT_ARRAY | c.vt);
    EXPECT_EQ(v.parray->fFeatures & c.feature, c.feature);
    LONG lower = 0, upper = 0;
    Bounds(v, lower, upper);
    // Lower bound 1 with four elements ends at 1 + 4 - 1 = 4.
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 4);
    a.Destroy();
  }
  CQxSafeArray a(VT_I4);
  // Unsupported types, a by-reference type and a negative count are refused before anything is
  // made, so there is no array and no report.
  EXPECT_FALSE(a.Create(VT_ERROR, 0, 1));
  EXPECT_FALSE(a.Create(VT_EMPTY, 0, 1));
  EXPECT_FALSE(a.Create(VT_I4 | VT_BYREF, 0, 1));
  EXPECT_FALSE(a.Create(VT_I4, 0, -1));
  EXPECT_EQ(a.GetArray(), nullptr);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SafeArraysTest, AppendingToAnEmptyArray) {
  CQxSafeArray a(VT_I4);
  ASSERT_TRUE(a.Create(VT_I4, 0, 0));
  for (LONG i = 0; i < 3; ++i) {
    LONG used = -1;
    // The used count is the next free index only because the lower bound is 0; elsewhere the lower
    // bound has to be added. The loop stores 0, 10 and 20.
    a.GetUsed(&used);
    EXPECT_TRUE(a.SetAtI4(used, 10 * i, TRUE));
  }
  VARIANT v;
  ASSERT_TRUE(a.ToVariant(&v));
  // 0x2003 is VT_ARRAY (0x2000) with VT_I4 (3).
  EXPECT_EQ(v.vt, 0x2003);
  LONG lower = -1, upper = -1;
  Bounds(v, lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  a.Destroy();

  // A column that was never created: GrowByOne makes the array, then the element is stored in place.
  CQxSafeArray column(VT_R8, 0, 1);
  // A start value no growth would return, so 0 afterwards shows that GrowByOne wrote the index.
  LONG index = -5;
  // Appending needs an existing array, even an empty one; only GrowByOne makes the first.
  EXPECT_FALSE(column.SetAtR8(0, 1.0, TRUE)) << "no array yet";
  ASSERT_TRUE(column.GrowByOne(&index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(column.SetAtR8(index, 2.5, FALSE));
  ASSERT_TRUE(column.GrowByOne(&index));
  EXPECT_EQ(index, 1);
  double d = 0;
  EXPECT_TRUE(column.GetAtR8(0, &d));
  EXPECT_EQ(d, 2.5);
  column.Destroy();

  CQxSafeArray texts(VT_BSTR, 0, 1);
  ASSERT_TRUE(texts.GrowByOne(&index));
  EXPECT_EQ(index, 0);
  // TextArray gives access to the texts of the same array, so the element lands in what ToVariant
  // lends below.
  EXPECT_TRUE(texts.TextArray().SetAt(index, u"label"));
  VARIANT list;
  ASSERT_TRUE(texts.ToVariant(&list));
  EXPECT_EQ(list.vt, VT_ARRAY | VT_BSTR);
  texts.Destroy();

  CQxSafeArray empty(VT_I4);
  VARIANT none;
  // Set to another type first, so VT_EMPTY shows that ToVariant wrote it. Having no array counts
  // as success here.
  none.vt = VT_I4;
  EXPECT_TRUE(empty.ToVariant(&none));
  EXPECT_EQ(none.vt, VT_EMPTY);
  EXPECT_FALSE(empty.ToVariant(nullptr));
}

TEST_F(SafeArraysTest, NoDataIsToldByItsBitPattern) {
  const double noData = QxNoData();
  CQxSafeArray a(VT_R8);
  ASSERT_TRUE(a.Create(VT_R8, 0, 3));
  a.SetAtR8(0, noData, FALSE);
  a.SetAtR8(1, std::numeric_limits<double>::quiet_NaN(), FALSE);
  a.SetAtR8(2, 1.5, FALSE);
  double d = -1;
  // Neither TRUE nor FALSE, so the first read must really write the flag.
  BOOL flag = -7;
  ASSERT_TRUE(a.GetAtR8(0, &d, &flag));
  // No-data reads as 0.0, so the flag is all that separates it from a stored zero.
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(flag, TRUE);
  ASSERT_TRUE(a.GetAtR8(1, &d, &flag));
  EXPECT_TRUE(std::isnan(d)) << "another NaN is a value";
  EXPECT_EQ(flag, FALSE);
  ASSERT_TRUE(a.GetAtR8(2, &d, &flag));
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(flag, FALSE);
  a.Destroy();
}

TEST_F(SafeArraysTest, LockedArrayIsReadAgain) {
  CQxSafeArray a(VT_I4);
  ASSERT_TRUE(a.Create(VT_I4, 0, 1));
  a.SetAtI4(0, 9, FALSE);
  LONG v = 0;

  QxTestCountFaultPoints(true);  // off again at the fixture's clearing
  // Only differences are compared, because the counter need not start at zero.
  const unsigned before = QxTestFaultPointCalls(QxFault::SafeArrayGetElement);
  // E_UNEXPECTED plays the locked array. Eleven failures use up the first attempt and all ten
  // retries, so the call gives up and reports once.
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 11, E_UNEXPECTED);
  const unsigned long long slept = QxTestSleptMilliseconds();
  EXPECT_FALSE(a.GetAtI4(0, &v));
  EXPECT_EQ(QxTestFaultPointCalls(QxFault::SafeArrayGetElement) - before, 11u);
  EXPECT_EQ(QxTestSleptMilliseconds() - slept, 100u) << "ten pauses of 10 ms between the eleven attempts";
  ExpectOneReport(E_UNEXPECTED);

  // One failure fewer than there are attempts: the last one reads the value, and the failures
  // before it leave no report.
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 10, E_UNEXPECTED);
  EXPECT_TRUE(a.GetAtI4(0, &v)) << "the eleventh attempt succeeds";
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(Reports().empty());

  const unsigned calls = QxTestFaultPointCalls(QxFault::SafeArrayGetElement);
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 1, E_OUTOFMEMORY);
  // Called directly because the wrapper's accessor returns only success or failure and would hide
  // the code.
  EXPECT_HR(E_OUTOFMEMORY, QxSafeArrayGetElement(a.GetArray(), 0, &v));
  EXPECT_EQ(QxTestFaultPointCalls(QxFault::SafeArrayGetElement) - calls, 1u) << "only a locked array is retried";
  ExpectOneReport(E_OUTOFMEMORY);
  a.Destroy();
}

TEST_F(SafeArraysTest, SystemFailuresAreReported) {
  CQxSafeArray a(VT_I4);
  // SafeArrayCreate returns a null pointer and no code, so the reported E_OUTOFMEMORY is supplied
  // by the caller.
  QxTestInjectFault(QxFault::SafeArrayCreate, 0, 1);
  EXPECT_FALSE(a.Create(VT_I4, 0, 2));
  ExpectOneReport(E_OUTOFMEMORY);

  // The failed Create left the wrapper usable.
  ASSERT_TRUE(a.Create(VT_I4, 0, 2));
  QxTestInjectFault(QxFault::SafeArrayPutElement, 0, 1, E_FAIL);
  EXPECT_FALSE(a.SetAtI4(1, 5, FALSE));
  ExpectOneReport(E_FAIL);

  QxTestInjectFault(QxFault::SafeArrayRedim, 0, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(a.SetSize(5));
  ExpectOneReport(E_OUTOFMEMORY);
  EXPECT_EQ(a.GetArray(), nullptr) << "a failed resize releases the whole array";
  EXPECT_EQ(a.GetType(), 0);
  LONG index = 0;
  // Without a type GrowByOne cannot make a new array, unlike a wrapper that was constructed with a
  // type and never filled. The index is set to -1.
  EXPECT_FALSE(a.GrowByOne(&index));
  EXPECT_EQ(index, -1);

  CQxSafeArray texts;
  ASSERT_TRUE(texts.Create(VT_BSTR, 0, 1));
  QxTestInjectFault(QxFault::SafeArrayRedim, 0, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(texts.SetSize(3));
  ExpectOneReport(0);  // a text array's failed resize has no code
  EXPECT_EQ(texts.GetArray(), nullptr);
  EXPECT_EQ(texts.GetType(), VT_ARRAY | VT_BSTR) << "a text wrapper keeps its type";
  EXPECT_TRUE(texts.SetSize(2)) << "and can grow again";
  texts.Destroy();
}

// Two elements change places whole or not at all: an interface element keeps
// its one reference. A peek reads the memory without a system array call.
TEST_F(SafeArraysTest, AnExchangeMovesBothElementsOrNeither) {
  CQxSafeArray ints(VT_I4);
  ASSERT_TRUE(ints.Create(VT_I4, 1, 3));
  for (LONG i = 1; i <= 3; ++i) ASSERT_TRUE(ints.SetAtI4(i, 10 * i, FALSE));
  // Reads the whole array each time, so a change to an element that took no part would show as
  // well. Element i goes to v[i - 1] because the bounds start at 1.
  const auto values = [&] {
    std::vector<LONG> v(3);
    for (LONG i = 1; i <= 3; ++i) EXPECT_TRUE(ints.GetAtI4(i, &v[i - 1]));
    return v;
  };
  EXPECT_TRUE(ints.Exchange(1, 3));
  EXPECT_EQ(values(), (std::vector<LONG>{30, 20, 10}));
  // Either index outside the used range refuses the exchange and writes nothing.
  for (const auto& [a, b] : {std::pair<LONG, LONG>{0, 2}, {2, 0}, {4, 2}, {2, 4}, {1, 5}}) {
    // Valid indices are 1 to 3. The bad indices 0 and 4 come once as the first and once as the
    // second argument, so checking one argument alone would not pass.
    EXPECT_FALSE(ints.Exchange(a, b)) << a << ", " << b;
    EXPECT_EQ(values(), (std::vector<LONG>{30, 20, 10})) << a << ", " << b;
  }
  // The exchange works on the locked array data. If that access fails, neither element may have
  // been written.
  QxTestInjectFault(QxFault::SafeArrayAccessData, 0, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(ints.Exchange(1, 2));
  ExpectOneReport(E_OUTOFMEMORY);
  EXPECT_EQ(values(), (std::vector<LONG>{30, 20, 10}));
  ints.Destroy();

  CQxSafeArray flags(VT_UI1);
  ASSERT_TRUE(flags.Create(VT_UI1, 0, 2));
  ASSERT_TRUE(flags.SetAtUI1(1, 7, FALSE));
  // Stays armed while PeekAtUI1 runs; GetAtUI1 below is the call that uses it up.
  QxTestInjectFault(QxFault::SafeArrayGetElement, 0, 1, E_OUTOFMEMORY);
  BYTE b = 0;
  EXPECT_TRUE(flags.PeekAtUI1(1, &b));
  EXPECT_EQ(b, 7);
  EXPECT_FALSE(flags.PeekAtUI1(2, &b)) << "outside the used range";
  EXPECT_FALSE(flags.GetAtUI1(1, &b)) << "the fault is still armed: the peek passed by it";
  QxTestClearFaults();
  // Drops the report left by the failed GetAtUI1, which is not under test here.
  ClearReports();
  flags.Destroy();
}

// An append whose store fails leaves the used count as it was, so that the
// next append takes the same index and parallel columns stay in step.
TEST_F(SafeArraysTest, AFailedAppendLeavesTheUsedCount) {
  CQxSafeArray ints(VT_I4), doubles(VT_R8);
  ASSERT_TRUE(ints.Create(VT_I4, 0, 0));
  ASSERT_TRUE(doubles.Create(VT_R8, 0, 0));
  ASSERT_TRUE(ints.SetAtI4(0, 10, TRUE));
  ASSERT_TRUE(doubles.SetAtR8(0, 1.5, TRUE));

  // Armed after both columns hold one element, so it hits only the store of the second double.
  QxTestInjectFault(QxFault::SafeArrayPutElement, 0, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(doubles.SetAtR8(1, 2.5, TRUE));
  ExpectOneReport(E_OUTOFMEMORY);
  LONG used = -1;
  ASSERT_TRUE(doubles.GetUsed(&used));
  EXPECT_EQ(used, 1) << "the failed append is not counted";
  double d = 0;
  // Index 1 lies beyond the used count and is refused, whatever the failed store left in memory.
  EXPECT_FALSE(doubles.GetAtR8(1, &d)) << "nor readable";

  QxTestInjectFault(QxFault::SafeArrayPutElement, 0, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(ints.SetAtI4(0, 11, FALSE)) << "a failed write in place";
  ExpectOneReport(E_OUTOFMEMORY);
  ASSERT_TRUE(ints.GetUsed(&used));
  EXPECT_EQ(used, 1) << "changes no count either";

  // The row is appended again, at the same index in both columns.
  ASSERT_TRUE(ints.SetAtI4(1, 20, TRUE));
  ASSERT_TRUE(doubles.SetAtR8(1, 2.5, TRUE));
  VARIANT v;
  ASSERT_TRUE(doubles.ToVariant(&v));
  LONG lower = -1, upper = -1;
  Bounds(v, lower, upper);
  // A count of 2 shows that the failed append left no extra element behind.
  EXPECT_EQ(upper - lower + 1, 2);
  ASSERT_TRUE(doubles.GetAtR8(1, &d));
  EXPECT_EQ(d, 2.5);
  ints.Destroy();
  doubles.Destroy();
}

TEST_F(SafeArraysTest, Attach) {
  // Four elements from 3 give the bounds 3 to 6 expected below.
  SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 3, 4);
  // Its element type differs from the VT_I4 claimed in the VARIANT, which must be compared with
  // the array itself.
  SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 1);
  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* matrix = SafeArrayCreate(VT_I4, 2, two);
  struct Case {
    const char* name;
    VARTYPE vt;
    SAFEARRAY* psa;
    BOOL ok;
  };
  const Case cases[] = {
      {"I4 vector", VT_ARRAY | VT_I4, ints, TRUE},
      {"by reference", VT_ARRAY | VT_I4 | VT_BYREF, ints, FALSE},
      {"not an array", VT_I4, ints, FALSE},
      {"null array", VT_ARRAY | VT_I4, nullptr, FALSE},
      {"two dimensions", VT_ARRAY | VT_I4, matrix, FALSE},
      {"type other than its array's", VT_ARRAY | VT_I4, doubles, FALSE},
      {"VT_ERROR array", VT_ARRAY | VT_ERROR, ints, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT v;
    v.vt = c.vt;
    v.parray = c.psa;
    CQxSafeArray a(VT_I4);
    LONG lower = 0, upper = 0, count = 0;
    EXPECT_EQ(a.Attach(v, lower, upper, count), c.ok);
    if (c.ok) {
      EXPECT_EQ(lower, 3);
      EXPECT_EQ(upper, 6);
      EXPECT_EQ(count, 4);
      EXPECT_TRUE(a.SetAtI4(6, 1, FALSE));
      // Index 7 is the next free one, but without the append flag it is refused.
      EXPECT_FALSE(a.SetAtI4(7, 1, FALSE));
    }
    // Lets go without freeing: ints serves several cases and is destroyed after the loop, so
    // Destroy here would free it too early. Detach is also called after a refused Attach.
    a.Detach();
    EXPECT_EQ(a.GetArray(), nullptr);
  }
  SafeArrayDestroy(ints);
  SafeArrayDestroy(doubles);
  SafeArrayDestroy(matrix);
}

TEST_F(SafeArraysTest, TextArray) {
  CQxBSTRArray t;
  ASSERT_TRUE(t.Create(1, 2));
  EXPECT_TRUE(t.SetAt(1, u"first"));
  // The cast picks the overload for raw text. The refused null leaves element 2 without a string,
  // which the next read relies on.
  EXPECT_FALSE(t.SetAt(2, static_cast<const OLECHAR*>(nullptr)));
  EXPECT_FALSE(t.SetAt(0, u"x"));
  EXPECT_FALSE(t.SetAt(3, u"x"));
  // Text that must survive the failed read: GetAt changes its target only on success.
  CWideString s(u"kept");
  EXPECT_FALSE(t.GetAt(2, s)) << "a null element";
  EXPECT_EQ(s, u"kept");
  EXPECT_TRUE(t.GetAt(1, s));
  EXPECT_EQ(s, u"first");
  // The explicit length 3 keeps the zero in the middle; built from the literal alone, the string
  // would end after "a".
  EXPECT_TRUE(t.SetAt(2, CWideString(std::u16string(u"a\0b", 3))));
  EXPECT_TRUE(t.GetAt(2, s));
  EXPECT_EQ(s.GetLength(), 3u) << "embedded zeros are kept";

  LONG index = 0;
  ASSERT_TRUE(t.GrowByOne(&index));
  // The new element has no string yet, which the last GetAtCopy call uses.
  EXPECT_EQ(index, 3);
  LONG count = 0;
  EXPECT_TRUE(t.GetCount(&count));
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(t.GetCount(nullptr));

  OLECHAR buf[8];
  // A fill character that is not in the text shows which places were written.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // The size is in bytes: 10 / 2 = 5 characters, four of "first" and the closing zero.
  EXPECT_TRUE(t.GetAtCopy(1, 10, buf));
  EXPECT_EQ(U8(buf), "firs") << "10 bytes: four characters and the zero";
  EXPECT_EQ(buf[5], u'#') << "nothing past the buffer";
  // Two bytes hold just the closing zero, so the call succeeds with an empty text.
  EXPECT_TRUE(t.GetAtCopy(1, 2, buf));
  EXPECT_EQ(buf[0], u'\0');
  buf[0] = u'#';
  EXPECT_FALSE(t.GetAtCopy(1, 1, buf)) << "no room for the zero";
  EXPECT_EQ(buf[0], u'#') << "and the buffer is not touched";
  EXPECT_FALSE(t.GetAtCopy(1, 10, nullptr));
  EXPECT_FALSE(t.GetAtCopy(3, 10, buf)) << "a null element";

  VARIANT v;
  ASSERT_TRUE(t.ToVariant(&v));
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  CQxSafeArray wrapper;
  LONG lower = 0, upper = 0;
  ASSERT_TRUE(wrapper.Attach(v, lower, upper, count));
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(wrapper.TextArray().GetAt(1, s));
  // Two wrappers now refer to one array that t owns. This one must let go, leaving t to free it.
  wrapper.Detach();
  EXPECT_EQ(wrapper.GetType(), VT_ARRAY | VT_BSTR);
  t.Destroy();
  EXPECT_FALSE(t.SetAt(1, u"x")) << "no array";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SafeArraysTest, TextAttachRefusesANullArray) {
  VARIANT v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = nullptr;
  CQxBSTRArray t;
  EXPECT_FALSE(t.Attach(v));
  CQxSafeArray wrapper;
  EXPECT_FALSE(wrapper.Attach(v));
  SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 2);
  v.parray = ints;  // claims texts, holds numbers
  EXPECT_FALSE(t.Attach(v));
  SafeArrayDestroy(ints);
}

TEST_F(SafeArraysTest, StringListToVariant) {
  // The empty string is in the list to show that it becomes a VT_BSTR element and not an empty
  // VARIANT.
  const std::vector<CWideString> list = {CWideString(u"a"), CWideString(u"\u00E9"), CWideString()};
  VARIANT v;
  ASSERT_TRUE(QxStringArrayToVariant(&v, list));
  // 0x200C is VT_ARRAY (0x2000) with VT_VARIANT (0x0C).
  EXPECT_EQ(v.vt, 0x200C);
  LONG lower = 0, upper = 0;
  Bounds(v, lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  EXPECT_TRUE(v.parray->fFeatures & FADF_VARIANT);
  for (LONG i = 1; i <= 3; ++i) {
    VARIANT e;
    ASSERT_HR(S_OK, SafeArrayGetElement(v.parray, &i, &e));
    EXPECT_EQ(e.vt, VT_BSTR);
    EXPECT_EQ(U8Bstr(e.bstrVal), U8(list[static_cast<size_t>(i - 1)].Str()));
    // SafeArrayGetElement returned a copy with its own string, which must be freed apart from the
    // array.
    VariantClear(&e);
  }
  // This VARIANT owns its array, unlike one filled by ToVariant, so resetting it is the right way
  // to free it.
  QxVariantReset(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  // Lets the first element through and fails the second, so a partly filled array exists and has
  // to be dropped.
  QxTestInjectFault(QxFault::SafeArrayPutElement, 1, 1, E_OUTOFMEMORY);
  EXPECT_FALSE(QxStringArrayToVariant(&v, list)) << "an incomplete list is a failure";
  EXPECT_EQ(v.vt, VT_EMPTY);
  ExpectOneReport(E_OUTOFMEMORY);
}

TEST_F(SafeArraysTest, VariantToStringList) {
  // One known entry shows that each refusal below leaves the caller's list alone.
  std::vector<CWideString> list = {CWideString(u"untouched")};
  VARIANT v;
  VariantInit(&v);
  EXPECT_FALSE(QxVariantToStringArray(v, list));
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 0);
  EXPECT_FALSE(QxVariantToStringArray(v, list)) << "an empty array";
  SafeArrayDestroy(v.parray);
  v.parray = SafeArrayCreateVector(VT_BSTR, -1, 2);
  EXPECT_FALSE(QxVariantToStringArray(v, list)) << "a negative lower bound";
  SafeArrayDestroy(v.parray);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], u"untouched");
  EXPECT_TRUE(Reports().empty());

  v.parray = SafeArrayCreateVector(VT_BSTR, 1, 3);
  LONG i = 1;
  // SafeArrayPutElement copies the string, so the temporary may end with the statement. Element 2
  // is never set and stays null.
  SafeArrayPutElement(v.parray, &i, TestBstr(u"one").Get());
  i = 3;
  SafeArrayPutElement(v.parray, &i, TestBstr(u"three").Get());
  ASSERT_TRUE(QxVariantToStringArray(v, list));
  // Three and not four: a successful conversion replaces the old contents.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], u"one");
  EXPECT_EQ(list[1], u"") << "a null element";
  EXPECT_EQ(list[2], u"three");

  QxTestInjectFault(QxFault::SafeArrayAccessData, 0, 1, E_UNEXPECTED);
  EXPECT_FALSE(QxVariantToStringArray(v, list));
  ExpectOneReport(E_UNEXPECTED);
  QxVariantReset(&v);
}

TEST_F(SafeArraysTest, VariantArrayCreate) {
  struct Case {
    VARTYPE vt;
    BOOL ok;
  };
  // The low byte is the element type: 0x11 is VT_UI1, 2 VT_I2, 3 VT_I4 and 5 VT_R8. Strings (8)
  // and VARIANTs (0x0C) are refused, and so is VT_I4 without the array flag.
  const Case cases[] = {{0x2011, TRUE}, {0x2002, TRUE}, {0x2003, TRUE}, {0x2005, TRUE},
                        {VT_I4, FALSE}, {0x2008, FALSE}, {0x200C, FALSE}};
  for (const Case& c : cases) {
    for (BOOL oneBased : {FALSE, TRUE}) {
      // Puts type and base into one number for the failure text: 0x2003 is 8195, so its one-based
      // run shows as 81951.
      SCOPED_TRACE(c.vt * 10 + oneBased);
      VARIANT v;
      // Preset to a type that no case should leave behind, so a refusal must write VT_EMPTY
      // itself.
      v.vt = VT_I4;
      EXPECT_EQ(QxVariantArrayCreate(&v, c.vt, 4, oneBased), c.ok);
      if (!c.ok) {
        EXPECT_EQ(v.vt, VT_EMPTY);
        continue;
      }
      EXPECT_EQ(v.vt, c.vt);
      LONG lower = -1, upper = -1;
      Bounds(v, lower, upper);
      EXPECT_EQ(lower, oneBased ? 1 : 0);
      EXPECT_EQ(upper, oneBased ? 4 : 3);
      QxVariantReset(&v);
    }
  }
  VARIANT v;
  // The negative count is refused without a report; otherwise ExpectOneReport below would find
  // two.
  EXPECT_FALSE(QxVariantArrayCreate(&v, 0x2003, -1, FALSE));
  QxTestInjectFault(QxFault::SafeArrayCreate, 0, 1);
  EXPECT_FALSE(QxVariantArrayCreate(&v, 0x2003, 1, FALSE));
  ExpectOneReport(E_OUTOFMEMORY);
}

}  // namespace
