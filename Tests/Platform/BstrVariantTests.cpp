// BstrVariantTests.cpp - BSTR allocation, VARIANT copy and clear, VariantChangeType.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "QxTestSupport.h"

namespace {

// Checks BSTR allocation and reuse, VARIANT copy and clear, and VariantChangeType through small
// hand-built values. Tests compare pointers to prove who owns a text or an array, and read the
// count in CountingDispatch to prove that references balance. An allocation fault armed just
// before a call shows that a failed call leaves its destination intact. The conversion table runs
// each row through Make, VariantChangeType and Holds. Faults and the number format are state
// outside the tests, so the fixture resets both after each one.
class OleAutoTest : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT_ leaves the test early, so a fault still armed at that point
  // cannot hit the next test's allocations.
  void TearDown() override {
    QxTestClearFaults();
    QxTestClearNumberFormat();
  }
};

// The returned VARIANT owns its text and must go through VariantClear. Call this before arming an
// allocation fault, which SysAllocString would otherwise use up.
VARIANT MakeBstr(const char16_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

// The VARIANT holds one counted reference, which VariantClear gives back. The objects live on the
// test's stack and start at zero, so the count can still be read after the last release.
VARIANT MakeDispatch(CountingDispatch* d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  d->AddRef();
  return v;
}

// The length comes from the BSTR and not from the first zero, so embedded zeros survive. Null and
// empty both read as an empty string; where the difference matters, a test checks the pointer too.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// ---- BSTR -------------------------------------------------------------------

TEST_F(OleAutoTest, BstrHasBytePrefixTerminatorAndAlignment) {
  TestBstr b(u"abc");
  ASSERT_NE(b.Get(), nullptr);
  EXPECT_EQ(SysStringLen(b.Get()), 3u);
  EXPECT_EQ(SysStringByteLen(b.Get()), 6u);
  uint32_t prefix;
  // The prefix sits in the four bytes before the first character and counts bytes without the
  // terminator: 3 characters of 2 bytes give 6.
  std::memcpy(&prefix, reinterpret_cast<const char*>(b.Get()) - 4, sizeof prefix);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(b.Get()[3], u'\0');
  // It is the characters that are aligned to 8, so the four-byte prefix begins 4 bytes past a
  // multiple of 8.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Get()) % 8, 0u);
}

TEST_F(OleAutoTest, BstrKeepsEmbeddedZerosAndHandlesNull) {
  TestBstr b;
  *b.Put() = SysAllocStringLen(u"a\0b", 3);
  // The expected string needs its explicit length of 3; built from the pointer alone it would stop
  // at the embedded zero and hold just "a".
  EXPECT_EQ(b.Str(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(b.Get()[3], u'\0');

  // A null source with a length asks for that many zero characters, with the terminator following
  // at index 4.
  TestBstr zeros;
  *zeros.Put() = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(zeros.Get(), nullptr);
  EXPECT_EQ(zeros.Str(), std::u16string(4, u'\0'));
  EXPECT_EQ(zeros.Get()[4], u'\0');

  // A text of length zero is still an allocated block, distinct from the null BSTR.
  TestBstr empty;
  *empty.Put() = SysAllocStringLen(u"", 0);
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);

  // A null source without a length gives a null BSTR, which the length functions read as 0 and
  // SysFreeString accepts.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST_F(OleAutoTest, BstrReAllocReplacesAndKeepsOldOnFailure) {
  BSTR b = SysAllocString(u"hello");
  // The source lies inside the block being replaced, so its characters must be copied before that
  // block is freed. From "hello", b + 2 leaves "llo".
  ASSERT_EQ(SysReAllocString(&b, b + 2), TRUE);  // from its own characters
  EXPECT_EQ(Text(b), u"llo");

  // The count 0 makes the very next allocation fail. The fault is spent by that one failure, which
  // is why it is armed again below.
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_EQ(SysReAllocString(&b, u"other"), FALSE);
  EXPECT_EQ(Text(b), u"llo");
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
  // A null source is a success, not a failure: the old text is freed and null stored, so nothing
  // is left to free at the end.
  ASSERT_EQ(SysReAllocString(&b, nullptr), TRUE);
  EXPECT_EQ(b, nullptr);
}

TEST_F(OleAutoTest, BstrReAllocLenReusesABlockWithRoom) {
  BSTR b = nullptr;
  ASSERT_EQ(SysReAllocStringLen(&b, u"Widgets.Gadgets", 15), TRUE);  // from null: a new text
  EXPECT_EQ(Text(b), u"Widgets.Gadgets");
  // Kept to compare addresses later; an equal pointer proves that the text was rewritten in place.
  const BSTR block = b;
  ASSERT_EQ(SysReAllocStringLen(&b, u"Sales", 5), TRUE);
  EXPECT_EQ(b, block) << "a shorter text stays in its block";
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(b[5], u'\0');
  // Source and destination overlap within one block here, so the move must tolerate overlap:
  // "Sales" from index 1 for 3 characters gives "ale".
  ASSERT_EQ(SysReAllocStringLen(&b, b + 1, 3), TRUE);  // from its own characters
  EXPECT_EQ(Text(b), u"ale");
  ASSERT_EQ(SysReAllocStringLen(&b, nullptr, 2), TRUE);
  EXPECT_EQ(Text(b), std::u16string(2, u'\0'));

  // 200 characters exceed the block's room. The first try meets the fault and must leave b on its
  // old block; the second succeeds because the fault is spent.
  const std::u16string longer(200, u'x');
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_EQ(SysReAllocStringLen(&b, longer.data(), 200), FALSE) << "a longer text needs a new block";
  EXPECT_EQ(b, block);
  ASSERT_EQ(SysReAllocStringLen(&b, longer.data(), 200), TRUE);
  EXPECT_EQ(Text(b), longer);
  EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), FALSE);
  SysFreeString(b);

  // The room is the block's own, the same under every allocator (the C
  // library's has slack, a sanitizer's none): one character leaves room for three.
  b = SysAllocStringLen(u"x", 1);
  // One armed fault proves both sides of the limit. The three-character text allocates nothing and
  // leaves the fault waiting, so the four-character text is the call that meets it.
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_EQ(SysReAllocStringLen(&b, u"abc", 3), TRUE) << "a text that fits the room allocates nothing";
  EXPECT_EQ(Text(b), u"abc");
  EXPECT_EQ(SysReAllocStringLen(&b, u"abcd", 4), FALSE) << "one past it needs a new block";
  QxTestClearFaults();
  SysFreeString(b);

  // The thread's scratch text is one block, refilled.
  const BSTR scratch = QxThreadScratchBSTR(u"Channel1", 8);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(Text(scratch), u"Channel1");
  // Refilling overwrites what the earlier pointer shows, so a scratch text is good only until the
  // thread's next call. The test does not free it.
  EXPECT_EQ(QxThreadScratchBSTR(u"Sales", 5), scratch);
  EXPECT_EQ(Text(scratch), u"Sales");

  // A BSTR in the holder's own storage reads like an allocated one, embedded
  // zeros and terminator included, up to the holder's size and no further.
  CQxLocalBSTR<8> local;
  // The characters live inside the holder, so this BSTR must not be passed to SysFreeString. Each
  // later Set reuses the same storage.
  const BSTR held = local.Set(u"Sal\0es", 6);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(SysStringLen(held), 6u);
  EXPECT_EQ(SysStringByteLen(held), 12u);
  EXPECT_EQ(std::u16string(held, 6), std::u16string(u"Sal\0es", 6));
  EXPECT_EQ(held[6], u'\0');
  // Eight characters fit a holder of size 8, so the size does not count the terminator; nine are
  // refused with null.
  EXPECT_EQ(SysStringLen(local.Set(u"Channel1", 8)), 8u);
  EXPECT_EQ(SysStringLen(local.Set(u"", 0)), 0u);
  EXPECT_EQ(local.Set(u"Channel12", 9), nullptr);
}

// ---- VariantCopy, VariantClear, VariantCopyInd -----------------------------

TEST_F(OleAutoTest, CopyDuplicatesTextsAndClearsDestinationFirst) {
  VARIANT src = MakeBstr(u"text");
  VARIANT dest = MakeBstr(u"old");  // freed by the copy; ASan reports a leak otherwise
  ASSERT_HR(S_OK, VariantCopy(&dest, &src));
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_EQ(Text(dest.bstrVal), u"text");
  const BSTR before = src.bstrVal;
  // Clearing the destination first would free the very text about to be copied, so a self-copy has
  // to be recognised; the unchanged pointer shows that it was.
  EXPECT_HR(S_OK, VariantCopy(&src, &src));
  EXPECT_EQ(src.bstrVal, before) << "a copy onto itself changes nothing";

  // The duplicate has to be allocated before the old destination is freed, or a failure here would
  // leave dest without its text.
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_HR(E_OUTOFMEMORY, VariantCopy(&dest, &src));
  EXPECT_EQ(Text(dest.bstrVal), u"text") << "a failed copy leaves dest as it was";

  EXPECT_HR(S_OK, VariantClear(&dest));
  EXPECT_EQ(dest.vt, VT_EMPTY);
  EXPECT_HR(S_OK, VariantClear(&src));
}

TEST_F(OleAutoTest, InterfaceReferencesBalance) {
  CountingDispatch d;
  VARIANT v = MakeDispatch(&d);
  VARIANT copy, ind, ref;
  VariantInit(&copy);
  VariantInit(&ind);
  VariantInit(&ref);
  ASSERT_HR(S_OK, VariantCopy(&copy, &v));
  EXPECT_EQ(d.refs, 2);

  IDispatch* p = &d;
  // A by-reference VARIANT holds the address of p and no counted reference, so copying it leaves
  // the count at 2.
  ref.vt = VT_BYREF | VT_DISPATCH;
  ref.ppdispVal = &p;
  VARIANT refCopy;
  VariantInit(&refCopy);
  ASSERT_HR(S_OK, VariantCopy(&refCopy, &ref));
  EXPECT_EQ(refCopy.ppdispVal, &p) << "a reference is copied as a reference";
  EXPECT_EQ(d.refs, 2);
  // Following the reference yields a plain VT_DISPATCH with a reference of its own. The count is
  // now 3: v, copy and ind, each released by its own clear below.
  ASSERT_HR(S_OK, VariantCopyInd(&ind, &ref));
  EXPECT_EQ(ind.vt, VT_DISPATCH);
  EXPECT_EQ(ind.pdispVal, &d);
  EXPECT_EQ(d.refs, 3);

  EXPECT_HR(S_OK, VariantClear(&refCopy));  // owns nothing
  EXPECT_EQ(d.refs, 3);
  EXPECT_HR(S_OK, VariantClear(&ind));
  EXPECT_HR(S_OK, VariantClear(&copy));
  EXPECT_HR(S_OK, VariantClear(&v));
  EXPECT_EQ(d.refs, 0);
}

TEST_F(OleAutoTest, ArraysAreDeepCopiedAndLockedOnesRefuseClear) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  ASSERT_NE(v.parray, nullptr);
  LONG i = 0;
  TestBstr s(u"elem");
  // The array stores its own copy of the text, so s keeps ownership of the original.
  ASSERT_HR(S_OK, SafeArrayPutElement(v.parray, &i, s.Get()));

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_HR(S_OK, VariantCopy(&copy, &v));
  ASSERT_NE(copy.parray, v.parray);
  BSTR* a = nullptr;
  BSTR* b = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&a)));
  ASSERT_HR(S_OK, SafeArrayAccessData(copy.parray, reinterpret_cast<void**>(&b)));
  // Different element pointers prove that the copy duplicated the texts inside the array and not
  // just the array's block of pointers.
  EXPECT_NE(a[0], b[0]);
  EXPECT_EQ(Text(b[0]), u"elem");
  // Only the copy is unlocked here; the lock on v.parray is left in place for the refusals that
  // follow.
  EXPECT_HR(S_OK, SafeArrayUnaccessData(copy.parray));

  SAFEARRAY* locked = v.parray;  // still locked by AccessData
  EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantClear(&v));
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(v.parray, locked);
  VARIANT text = MakeBstr(u"new");
  // Both calls have a good new value ready but cannot release the locked array in the destination,
  // so they fail and v keeps its type and pointer.
  EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantCopy(&v, &text));  // the copy made is freed again
  EXPECT_HR(DISP_E_ARRAYISLOCKED, VariantChangeType(&v, &text, 0, VT_BSTR));
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(v.parray, locked);
  EXPECT_HR(S_OK, VariantClear(&text));
  // With the last lock gone the same VariantClear now succeeds and frees the array with its
  // element.
  EXPECT_HR(S_OK, SafeArrayUnaccessData(v.parray));
  EXPECT_HR(S_OK, VariantClear(&v));
  EXPECT_HR(S_OK, VariantClear(&copy));
}

TEST_F(OleAutoTest, ClearAndCopyRejectBadArguments) {
  EXPECT_HR(E_INVALIDARG, VariantClear(nullptr));
  VARIANT v;
  VariantInit(&v);
  EXPECT_HR(E_INVALIDARG, VariantCopy(nullptr, &v));
  EXPECT_HR(E_INVALIDARG, VariantCopy(&v, nullptr));
  // The bad types are an unknown number, VT_VARIANT without VT_BYREF, a reference and an array
  // whose base type has no value, and a type with a flag bit other than those two.
  for (VARTYPE bad : {VARTYPE{0x7F}, VARTYPE{VT_VARIANT}, VARTYPE{VT_BYREF | VT_EMPTY}, VARTYPE{VT_ARRAY | VT_NULL},
                      VARTYPE{0x1000 | VT_I4}}) {
    SCOPED_TRACE(bad);
    v.vt = bad;
    EXPECT_HR(DISP_E_BADVARTYPE, VariantClear(&v));
    // A refused clear keeps the type, so the same v can serve as the bad source of the copy below.
    EXPECT_EQ(v.vt, bad);
    VARIANT dest;
    VariantInit(&dest);
    EXPECT_HR(DISP_E_BADVARTYPE, VariantCopy(&dest, &v));
    EXPECT_EQ(dest.vt, VT_EMPTY);
  }
  // Clearing a reference drops the pointer alone; the variable it points at belongs to the caller
  // and keeps its 5.
  LONG value = 5;
  v.vt = VT_BYREF | VT_I4;
  v.plVal = &value;
  EXPECT_HR(S_OK, VariantClear(&v));
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(value, 5);
}

TEST_F(OleAutoTest, CopyIndFollowsReferences) {
  TestBstr s(u"ref");
  BSTR held = s.Get();
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &held;
  VARIANT out;
  VariantInit(&out);
  ASSERT_HR(S_OK, VariantCopyInd(&out, &ref));
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_NE(out.bstrVal, held);
  EXPECT_EQ(Text(out.bstrVal), u"ref");

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_R8;
  inner.dblVal = 2.5;
  VARIANT refVar;
  VariantInit(&refVar);
  refVar.vt = VT_BYREF | VT_VARIANT;
  refVar.pvarVal = &inner;
  // A reference to a VARIANT is unwrapped down to the inner value, so out becomes VT_R8 and not a
  // reference. The text out held from the first copy is freed on the way.
  ASSERT_HR(S_OK, VariantCopyInd(&out, &refVar));
  EXPECT_EQ(out.vt, VT_R8);
  EXPECT_EQ(out.dblVal, 2.5);

  // The reference is replaced by a text that ref now owns, while held still belongs to s. Both
  // must be freed, each by its own owner.
  ASSERT_HR(S_OK, VariantCopyInd(&ref, &ref));  // in place
  EXPECT_EQ(ref.vt, VT_BSTR);
  EXPECT_EQ(Text(ref.bstrVal), u"ref");
  EXPECT_HR(S_OK, VariantClear(&ref));

  VARIANT nullRef;
  VariantInit(&nullRef);
  nullRef.vt = VT_BYREF | VT_I4;
  EXPECT_HR(E_INVALIDARG, VariantCopyInd(&out, &nullRef));
  EXPECT_EQ(out.vt, VT_R8);
}

// ---- VariantChangeType ------------------------------------------------------

// A plain value for the conversion table: vt with a number or a text.
struct Value {
  VARTYPE vt;
  // A double holds each SHORT, LONG, BYTE and SCODE exactly, so one field serves all the numeric
  // types without rounding.
  double num = 0;
  // Borrowed, not owned: it must outlive the table, and Make allocates a BSTR from it for each
  // use.
  const char16_t* text = nullptr;
};
Value Empty() { return {VT_EMPTY}; }
Value Null() { return {VT_NULL}; }
Value I2(double n) { return {VT_I2, n}; }
Value I4(double n) { return {VT_I4, n}; }
Value UI1(double n) { return {VT_UI1, n}; }
Value R8(double n) { return {VT_R8, n}; }
// VARIANT_TRUE is -1, so a true BOOL is expected as -1 and not 1.
Value Bool(bool b) { return {VT_BOOL, b ? -1.0 : 0.0}; }
Value Err(double n) { return {VT_ERROR, n}; }
Value Str(const char16_t* s) { return {VT_BSTR, 0, s}; }
Value Raw(VARTYPE vt) { return {vt}; }

// Types without a case, such as VT_EMPTY, VT_NULL or the unknown 0x7F, get their vt alone. A text
// result is allocated, so the caller clears it.
VARIANT Make(const Value& x) {
  VARIANT v;
  VariantInit(&v);
  v.vt = x.vt;
  switch (x.vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(x.num); break;
    case VT_I4: v.lVal = static_cast<LONG>(x.num); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(x.num); break;
    case VT_R8: v.dblVal = x.num; break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(x.num); break;
    case VT_ERROR: v.scode = static_cast<SCODE>(x.num); break;
    case VT_BSTR: v.bstrVal = SysAllocString(x.text); break;
    default: break;
  }
  return v;
}

::testing::AssertionResult Holds(const VARIANT& v, const Value& x) {
  // The type is checked first because vt decides which member of the union may be read.
  if (v.vt != x.vt) return ::testing::AssertionFailure() << "vt " << v.vt << ", expected " << x.vt;
  double got = 0;
  switch (v.vt) {
    case VT_I2: got = v.iVal; break;
    case VT_I4: got = v.lVal; break;
    case VT_UI1: got = v.bVal; break;
    case VT_R8: got = v.dblVal; break;
    case VT_BOOL: got = v.boolVal; break;
    case VT_ERROR: got = v.scode; break;
    case VT_BSTR:
      // A null BSTR fails even where the expected text is empty, so "EMPTY to text" must produce a
      // real zero-length string.
      if (!v.bstrVal || Text(v.bstrVal) != x.text)
        return ::testing::AssertionFailure() << "text \"" << U8Bstr(v.bstrVal) << "\", expected \"" << U8(x.text)
                                             << "\"";
      return ::testing::AssertionSuccess();
    default: return ::testing::AssertionSuccess();
  }
  // NaN never equals itself, so without the second test the NaN row would report its untouched
  // source as changed.
  if (got != x.num && !(std::isnan(got) && std::isnan(x.num))) return ::testing::AssertionFailure() << "value " << got << ", expected " << x.num;
  return ::testing::AssertionSuccess();
}

struct ChangeCase {
  const char* name;
  Value src;
  VARTYPE target;
  HRESULT hr;
  // Rows that expect a failure leave this as {}, which is VT_EMPTY; the test compares dest with
  // its starting value instead.
  Value expected;  // ignored on failure
  bool decimalComma = false;
  USHORT flags = 0;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Numbers whose written exponents mislead about their value: 1e395, and 1e-331.
const std::u16string kOneE395 = u"1" + std::u16string(400, u'0') + u"e-5";
// Here 330 zeros put the 1 at decimal place 331. No exponent is written, yet the value is below
// the smallest double and must become 0. The string is defined before the table because the table
// keeps its c_str().
const std::u16string kOneEMinus331 = u"0." + std::u16string(330, u'0') + u"1";

// Rounding comes before the range check, so 32767.5 goes to the even 32768 and overflows, while
// -32768.5 goes to -32768 and fits. A true BOOL becomes 255 as UI1 because its low byte is taken,
// although I2 -1 overflows. Separators are not held to groups of three: with a decimal comma,
// "1.5" reads as 15. Text keeps 15 significant digits, so 0.1 + 0.2 prints 0.3, and 1e15, needing
// a sixteenth, switches to exponent form.
const ChangeCase kChangeCases[] = {
    // Doubles to integers round half to even; the bounds are checked after rounding.
    {"R8 2.5 to I4", R8(2.5), VT_I4, S_OK, I4(2)},
    {"R8 3.5 to I4", R8(3.5), VT_I4, S_OK, I4(4)},
    {"R8 -2.5 to I2", R8(-2.5), VT_I2, S_OK, I2(-2)},
    {"R8 2.4999 to I4", R8(2.4999), VT_I4, S_OK, I4(2)},
    {"R8 -1.5 to I4", R8(-1.5), VT_I4, S_OK, I4(-2)},
    {"R8 0.5 to UI1", R8(0.5), VT_UI1, S_OK, UI1(0)},
    {"R8 -0.5 to UI1", R8(-0.5), VT_UI1, S_OK, UI1(0)},
    {"R8 32767.4 to I2", R8(32767.4), VT_I2, S_OK, I2(32767)},
    {"R8 32767.5 to I2", R8(32767.5), VT_I2, DISP_E_OVERFLOW, {}},
    {"R8 -32768.5 to I2", R8(-32768.5), VT_I2, S_OK, I2(-32768)},
    {"R8 -32768.6 to I2", R8(-32768.6), VT_I2, DISP_E_OVERFLOW, {}},
    {"I4 32768 to I2", I4(32768), VT_I2, DISP_E_OVERFLOW, {}},
    {"I4 -32768 to I2", I4(-32768), VT_I2, S_OK, I2(-32768)},
    {"I2 255 to UI1", I2(255), VT_UI1, S_OK, UI1(255)},
    {"I2 256 to UI1", I2(256), VT_UI1, DISP_E_OVERFLOW, {}},
    {"I2 -1 to UI1", I2(-1), VT_UI1, DISP_E_OVERFLOW, {}},
    {"R8 255.5 to UI1", R8(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
    {"R8 2147483647 to I4", R8(2147483647.0), VT_I4, S_OK, I4(2147483647.0)},
    {"R8 2147483647.5 to I4", R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
    {"R8 -2147483648.5 to I4", R8(-2147483648.5), VT_I4, S_OK, I4(-2147483648.0)},
    {"R8 -2147483649 to I4", R8(-2147483649.0), VT_I4, DISP_E_OVERFLOW, {}},
    {"R8 NaN to I4", R8(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
    {"UI1 200 to R8", UI1(200), VT_R8, S_OK, R8(200)},
    // Text to numbers.
    {"text with blanks and sign", Str(u"  -12 "), VT_I4, S_OK, I4(-12)},
    {"text with exponent", Str(u"+1.5E2"), VT_R8, S_OK, R8(150)},
    {"text with thousands", Str(u"1,234,567.25"), VT_R8, S_OK, R8(1234567.25)},
    {"text point first", Str(u".5"), VT_R8, S_OK, R8(0.5)},
    {"text point last", Str(u"5."), VT_R8, S_OK, R8(5)},
    {"text 2.5 to I2", Str(u"2.5"), VT_I2, S_OK, I2(2)},
    {"text 2147483648 to I4", Str(u"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
    {"text 1e400 to R8", Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
    {"text 1e-400 to R8", Str(u"1e-400"), VT_R8, S_OK, R8(0)},
    // Beyond or below the doubles by the value, however it is written.
    {"text 1e395 written long to R8", Str(kOneE395.c_str()), VT_R8, DISP_E_OVERFLOW, {}},
    {"text 1e-331 written long to R8", Str(kOneEMinus331.c_str()), VT_R8, S_OK, R8(0)},
    {"text trailing letters", Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text empty", Str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text blanks", Str(u"   "), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {"text bare exponent", Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {"text hex", Str(u"&H10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text 0x", Str(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text inf", Str(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {"text nan", Str(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
    {"text doubled separator", Str(u"1,,2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text leading separator", Str(u",5"), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"text point alone", Str(u"."), VT_R8, DISP_E_TYPEMISMATCH, {}},
    // A decimal comma: the format's point, with "." as the thousands separator.
    {"comma: decimal", Str(u"0,25"), VT_R8, S_OK, R8(0.25), true},
    {"comma: thousands", Str(u"1.234,5"), VT_R8, S_OK, R8(1234.5), true},
    {"comma: a point groups", Str(u"1.5"), VT_R8, S_OK, R8(15), true},
    {"comma: R8 to text", R8(-0.5), VT_BSTR, S_OK, Str(u"-0,5"), true},
    // Numbers to text.
    {"I4 to text", I4(-42), VT_BSTR, S_OK, Str(u"-42")},
    {"UI1 to text", UI1(200), VT_BSTR, S_OK, Str(u"200")},
    {"R8 0.1 to text", R8(0.1), VT_BSTR, S_OK, Str(u"0.1")},
    {"R8 0.1+0.2 to text", R8(0.1 + 0.2), VT_BSTR, S_OK, Str(u"0.3")},
    {"R8 1e20 to text", R8(1e20), VT_BSTR, S_OK, Str(u"1E+20")},
    {"R8 15 digits to text", R8(123456789012345.0), VT_BSTR, S_OK, Str(u"123456789012345")},
    {"R8 1e15 to text", R8(1e15), VT_BSTR, S_OK, Str(u"1E+15")},
    {"R8 small to text", R8(1.5e-5), VT_BSTR, S_OK, Str(u"1.5E-05")},
    {"R8 -0 to text", R8(-0.0), VT_BSTR, S_OK, Str(u"0")},
    // BOOL.
    {"BOOL to text", Bool(true), VT_BSTR, S_OK, Str(u"-1")},
    {"BOOL to text, alpha", Bool(true), VT_BSTR, S_OK, Str(u"True"), false, VARIANT_ALPHABOOL},
    {"BOOL false to text, alpha", Bool(false), VT_BSTR, S_OK, Str(u"False"), false, VARIANT_ALPHABOOL},
    {"text True any case", Str(u"tRUe"), VT_BOOL, S_OK, Bool(true)},
    {"text False with blanks", Str(u" false "), VT_BOOL, S_OK, Bool(false)},
    {"text 0 to BOOL", Str(u"0"), VT_BOOL, S_OK, Bool(false)},
    {"text 0.5 to BOOL", Str(u"0.5"), VT_BOOL, S_OK, Bool(true)},
    {"text yes to BOOL", Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
    {"R8 0 to BOOL", R8(0.0), VT_BOOL, S_OK, Bool(false)},
    {"I4 -3 to BOOL", I4(-3), VT_BOOL, S_OK, Bool(true)},
    {"BOOL to I2", Bool(true), VT_I2, S_OK, I2(-1)},
    {"BOOL to UI1", Bool(true), VT_UI1, S_OK, UI1(255)},
    {"BOOL to R8", Bool(true), VT_R8, S_OK, R8(-1)},
    // EMPTY, NULL, ERROR.
    {"EMPTY to I4", Empty(), VT_I4, S_OK, I4(0)},
    {"EMPTY to R8", Empty(), VT_R8, S_OK, R8(0)},
    {"EMPTY to text", Empty(), VT_BSTR, S_OK, Str(u"")},
    {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, Bool(false)},
    {"EMPTY to NULL", Empty(), VT_NULL, S_OK, Null()},
    {"NULL to EMPTY", Null(), VT_EMPTY, S_OK, Empty()},
    {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"NULL to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
    {"I4 to NULL", I4(1), VT_NULL, DISP_E_TYPEMISMATCH, {}},
    {"ERROR to ERROR", Err(-2147352572.0), VT_ERROR, S_OK, Err(-2147352572.0)},
    {"ERROR to I4", Err(5), VT_I4, DISP_E_TYPEMISMATCH, {}},
    {"I4 to ERROR", I4(5), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
    {"I4 to DISPATCH", I4(5), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
    {"text to UNKNOWN", Str(u"x"), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
    // Unknown types.
    {"target unknown", I4(1), 0x7F, DISP_E_BADVARTYPE, {}},
    {"target VARIANT", I4(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
    {"target by reference", I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, {}},
    {"source unknown", Raw(0x7F), VT_I4, DISP_E_BADVARTYPE, {}},
};

TEST_F(OleAutoTest, ChangeTypeTable) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.name);
    // The format is set for each row, so a row with a decimal comma cannot affect the one after
    // it.
    if (c.decimalComma)
      QxTestSetNumberFormat(",", ".");
    else
      QxTestSetNumberFormat(".", ",");
    VARIANT src = Make(c.src);
    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_I4;
    // A known starting value makes a write by a failed conversion visible, since an empty dest
    // could hide it.
    dest.lVal = 777;
    // The checks in this loop are EXPECT_ and not ASSERT_, so a failing row still reaches its
    // clears and the later rows still run.
    EXPECT_HR(c.hr, VariantChangeType(&dest, &src, c.flags, c.target));
    if (SUCCEEDED(c.hr)) {
      EXPECT_TRUE(Holds(dest, c.expected));
    } else {
      EXPECT_TRUE(Holds(dest, I4(777))) << "dest is left as it was";
    }
    EXPECT_TRUE(Holds(src, c.src)) << "the source is untouched";
    // VariantClear refuses the unknown type, and such a source owns nothing, so it is skipped.
    if (src.vt != 0x7F) {
      EXPECT_HR(S_OK, VariantClear(&src));
    }
    EXPECT_HR(S_OK, VariantClear(&dest));
  }
}

TEST_F(OleAutoTest, ChangeTypeInPlaceAndByReference) {
  VARIANT v = MakeBstr(u"42");
  // Source and destination are one VARIANT, so the text must be read before it is freed.
  ASSERT_HR(S_OK, VariantChangeType(&v, &v, 0, VT_I4));  // frees the text; ASan reports a leak otherwise
  EXPECT_TRUE(Holds(v, I4(42)));

  double d = 7.5;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_R8;
  ref.pdblVal = &d;
  ASSERT_HR(S_OK, VariantChangeType(&v, &ref, 0, VT_I2));
  // 7.5 lies midway between 7 and 8 and goes to the even 8.
  EXPECT_TRUE(Holds(v, I2(8)));
  // The converted text replaces the reference in ref itself; the double it pointed at is read but
  // not written.
  ASSERT_HR(S_OK, VariantChangeType(&ref, &ref, 0, VT_BSTR));
  EXPECT_TRUE(Holds(ref, Str(u"7.5")));
  EXPECT_EQ(d, 7.5);
  EXPECT_HR(S_OK, VariantClear(&ref));

  VARIANT text = MakeBstr(u"1");
  // Armed after MakeBstr, so that the fault meets the text made for v's 8. The old "1" must still
  // be there after the failure.
  QxTestInjectFault(QxFault::Allocation, 0);
  EXPECT_HR(E_OUTOFMEMORY, VariantChangeType(&text, &v, 0, VT_BSTR));
  EXPECT_TRUE(Holds(text, Str(u"1")));
  EXPECT_HR(S_OK, VariantClear(&text));
  EXPECT_HR(E_INVALIDARG, VariantChangeType(nullptr, &v, 0, VT_I4));
  EXPECT_HR(E_INVALIDARG, VariantChangeType(&v, nullptr, 0, VT_I4));
}

TEST_F(OleAutoTest, ChangeTypeOfArraysOnlyToTheirOwnType) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_NE(v.parray, nullptr);
  VARIANT out;
  VariantInit(&out);
  // Conversion to the same array type works as a copy, so out receives an array of its own and
  // both need clearing.
  ASSERT_HR(S_OK, VariantChangeType(&out, &v, 0, VT_ARRAY | VT_I4));
  EXPECT_EQ(out.vt, VT_ARRAY | VT_I4);
  EXPECT_NE(out.parray, v.parray);
  // Elements are not converted one by one: another element type, array to scalar and scalar to
  // array are all refused, and out keeps the array it already has.
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &v, 0, VT_ARRAY | VT_R8));
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &v, 0, VT_I4));
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &one, 0, VT_ARRAY | VT_I4));
  EXPECT_EQ(out.vt, VT_ARRAY | VT_I4);
  EXPECT_HR(S_OK, VariantClear(&out));
  EXPECT_HR(S_OK, VariantClear(&v));
}

// An IUnknown without IDispatch.
class PlainUnknown : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // The out pointer is set to null before this return, so a caller that is refused gets no stale
    // pointer.
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Counts without deleting, since the object lives on the test's stack and its count is read
  // after the last release.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  int refs = 0;
};

// An object whose value property answers a number.
class ValueDispatch : public CountingDispatch {
 public:
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Answers only a property get of DISPID_VALUE without arguments and with somewhere to put the
    // result. The flag is tested as a bit, so it may come combined with others.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0 || !result)
      return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_R8;
    // A fraction, so that a caller asking for VT_I4 must still convert the answer: 2.5 rounds to
    // the even 2.
    result->dblVal = 2.5;
    return S_OK;
  }
};

TEST_F(OleAutoTest, ChangeTypeOfInterfaces) {
  CountingDispatch d;
  VARIANT disp = MakeDispatch(&d);
  VARIANT out;
  VariantInit(&out);
  ASSERT_HR(S_OK, VariantChangeType(&out, &disp, 0, VT_UNKNOWN));
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&d));
  EXPECT_EQ(d.refs, 2);
  // In place, the reference gained from the query replaces the one out held, so the count stays at
  // 2: one for disp, one for out.
  ASSERT_HR(S_OK, VariantChangeType(&out, &out, 0, VT_DISPATCH));  // queries IDispatch
  EXPECT_EQ(out.pdispVal, &d);
  EXPECT_EQ(d.refs, 2);
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &disp, 0, VT_I4)) << "no value property";
  EXPECT_EQ(d.refs, 2);

  PlainUnknown u;
  VARIANT unk;
  VariantInit(&unk);
  unk.vt = VT_UNKNOWN;
  unk.punkVal = &u;
  // This is the reference unk holds; VariantClear(&unk) below gives it back.
  u.AddRef();
  EXPECT_HR(E_NOINTERFACE, VariantChangeType(&out, &unk, 0, VT_DISPATCH));
  // The failed query leaves out with its earlier object, so that reference is still counted.
  EXPECT_EQ(out.pdispVal, &d);

  VARIANT empty;
  VariantInit(&empty);
  // VT_EMPTY converts to a null object pointer and not to an error. Writing it releases the
  // reference out held, leaving only the one in disp.
  ASSERT_HR(S_OK, VariantChangeType(&out, &empty, 0, VT_DISPATCH));
  EXPECT_EQ(out.vt, VT_DISPATCH);
  EXPECT_EQ(out.pdispVal, nullptr);
  EXPECT_EQ(d.refs, 1);

  ValueDispatch valued;
  VARIANT obj = MakeDispatch(&valued);
  ASSERT_HR(S_OK, VariantChangeType(&out, &obj, 0, VT_I4));
  EXPECT_TRUE(Holds(out, I4(2)));
  // VARIANT_NOVALUEPROP forbids reading the value property, so the conversion that just gave 2 now
  // fails and out keeps that 2.
  EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &obj, VARIANT_NOVALUEPROP, VT_I4));
  EXPECT_TRUE(Holds(out, I4(2)));

  // out ends as a plain VT_I4 and owns nothing, so clearing the three object holders is enough to
  // bring each count to zero.
  EXPECT_HR(S_OK, VariantClear(&obj));
  EXPECT_HR(S_OK, VariantClear(&unk));
  EXPECT_HR(S_OK, VariantClear(&disp));
  EXPECT_EQ(valued.refs, 0);
  EXPECT_EQ(u.refs, 0);
  EXPECT_EQ(d.refs, 0);
}

}  // namespace
