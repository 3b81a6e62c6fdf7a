// SafeArrayTests.cpp - SAFEARRAY creation, bounds, element ownership, locking, resizing and faults.
#include <functional>

#include "QxTestSupport.h"

namespace {

// Drives the SAFEARRAY calls through their public functions and checks three things: the returned
// HRESULT, the descriptor fields, and the raw elements behind pvData. The tests build their own
// arrays and end by destroying them, so ownership shows up as pointer differences, reference
// counts or leaks. The injected faults are the state that outlives a test body, and TearDown
// clears them: it also runs when an ASSERT leaves a test early, so a fault still armed can't fail
// the next test.
class SafeArrayTest : public ::testing::Test {
 protected:
  void TearDown() override { QxTestClearFaults(); }
};

// Takes the length from the BSTR and not from a terminator, so u"a\0b" stays three characters.
// Null and empty both give an empty string; tests that must tell them apart compare the pointer
// itself.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// The -1 start keeps a failed read from passing as the 0 expected of a fresh element. idx needs
// one entry per dimension of psa.
LONG GetI4(SAFEARRAY* psa, LONG* idx) {
  LONG v = -1;
  EXPECT_HR(S_OK, SafeArrayGetElement(psa, idx, &v));
  return v;
}

TEST_F(SafeArrayTest, CreateSetsSizeFlagsAndVartype) {
  struct Row {
    VARTYPE vt;
    UINT size;
    USHORT flag;
  };
  const Row rows[] = {
      {VT_I2, 2, 0},
      {VT_I4, 4, 0},
      {VT_R8, 8, 0},
      {VT_BSTR, sizeof(void*), FADF_BSTR},
      {VT_DISPATCH, sizeof(void*), FADF_DISPATCH},
      {VT_ERROR, 4, 0},
      {VT_BOOL, 2, 0},
      {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
      {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN},
      {VT_UI1, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vt);
    SAFEARRAY* psa = SafeArrayCreateVector(r.vt, 0, 3);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(psa), r.size);
    // Compares the whole value instead of masking, so an extra feature bit fails too: VT_I4 must
    // give exactly FADF_HAVEVARTYPE.
    EXPECT_EQ(psa->fFeatures, FADF_HAVEVARTYPE | r.flag);
    VARTYPE vt = 0;
    EXPECT_HR(S_OK, SafeArrayGetVartype(psa, &vt));
    EXPECT_EQ(vt, r.vt);
    EXPECT_HR(S_OK, SafeArrayDestroy(psa));
  }
  // One element from index 0 is a valid bound, so the refusals that use it come from the type, the
  // dimension count or the null pointer.
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(0x7F, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  // Sizes that overflow size_t fail instead of wrapping.
  SAFEARRAYBOUND huge[3] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
  // Two such dimensions give a count that still just fits in 64 bits; the third pushes it to about
  // 2^96 before the 8-byte element size is applied.
  EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
}

TEST_F(SafeArrayTest, BoundsAndLayoutOfTwoDimensions) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};  // dimension 1: 1..2, dimension 2: -1..1
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(psa->rgsabound[0].cElements, 3u) << "the descriptor lists the last dimension first";
  LONG b = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(psa, 1, &b));
  EXPECT_EQ(b, 1);
  // Upper bound is lower bound plus count minus one: 1 + 2 - 1 = 2 here, and -1 + 3 - 1 = 1 for
  // dimension 2.
  EXPECT_HR(S_OK, SafeArrayGetUBound(psa, 1, &b));
  EXPECT_EQ(b, 2);
  EXPECT_HR(S_OK, SafeArrayGetLBound(psa, 2, &b));
  EXPECT_EQ(b, -1);
  EXPECT_HR(S_OK, SafeArrayGetUBound(psa, 2, &b));
  EXPECT_EQ(b, 1);
  // Dimensions are numbered from 1, so 0 and 3 are the nearest invalid numbers on either side of
  // 1..2.
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetLBound(psa, 0, &b));
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetUBound(psa, 3, &b));
  EXPECT_HR(E_INVALIDARG, SafeArrayGetUBound(psa, 1, nullptr));
  EXPECT_HR(E_INVALIDARG, SafeArrayGetLBound(nullptr, 1, &b));

  for (LONG i = 1; i <= 2; ++i)
    for (LONG j = -1; j <= 1; ++j) {
      // Indices go in dimension order, the reverse of how rgsabound stores the bounds.
      LONG idx[2] = {i, j};
      // Encodes the position in the value. The six results 9, 10, 11, 19, 20 and 21 differ, so a
      // misplaced element is noticed.
      LONG v = i * 10 + j;
      ASSERT_HR(S_OK, SafeArrayPutElement(psa, idx, &v));
    }
  LONG* data = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)));
  // The offset is (i - 1) + 2 * (j + 1), so (1, 0) lands at 2 and (2, 1) at 1 + 4 = 5.
  EXPECT_EQ(data[0], 9);   // (1, -1)
  EXPECT_EQ(data[1], 19);  // (2, -1): the first dimension varies fastest
  EXPECT_EQ(data[2], 10);  // (1, 0)
  EXPECT_EQ(data[5], 21);  // (2, 1)
  EXPECT_HR(S_OK, SafeArrayUnaccessData(psa));

  // Each pair steps one past a single end of one dimension while the other index stays valid, so a
  // missing check can't hide behind another.
  LONG outside[][2] = {{0, 0}, {3, 0}, {1, -2}, {1, 2}};
  for (auto& idx : outside) {
    LONG v = 0;
    EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(psa, idx, &v));
    EXPECT_HR(DISP_E_BADINDEX, SafeArrayPutElement(psa, idx, &v));
  }
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
}

TEST_F(SafeArrayTest, ZeroElementVector) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 5, 0);
  ASSERT_NE(psa, nullptr);
  LONG b = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(psa, 1, &b));
  EXPECT_EQ(b, 5);
  // An empty dimension shows as an upper bound one below the lower: 5 + 0 - 1 = 4.
  EXPECT_HR(S_OK, SafeArrayGetUBound(psa, 1, &b));
  EXPECT_EQ(b, 4);
  // Even the lower bound itself is out of range while the array is empty. The same index is read
  // again after the resize, when it is valid.
  LONG idx = 5;
  BSTR s = nullptr;
  EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetElement(psa, &idx, &s));
  void* data = nullptr;
  EXPECT_HR(S_OK, SafeArrayAccessData(psa, &data));
  EXPECT_HR(S_OK, SafeArrayUnaccessData(psa));
  SAFEARRAY* copy = nullptr;
  ASSERT_HR(S_OK, SafeArrayCopy(psa, &copy));
  EXPECT_HR(S_OK, SafeArrayGetUBound(copy, 1, &b));
  EXPECT_EQ(b, 4);

  // The count comes first and the lower bound second, so this gives indices 5 and 6.
  SAFEARRAYBOUND grown{2, 5};
  ASSERT_HR(S_OK, SafeArrayRedim(psa, &grown));
  ASSERT_HR(S_OK, SafeArrayGetElement(psa, &idx, &s));
  EXPECT_EQ(s, nullptr) << "new elements are zero";
  EXPECT_HR(S_OK, SafeArrayDestroy(copy));
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
}

TEST_F(SafeArrayTest, TextElementsAreCopied) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  TestBstr mine;
  *mine.Put() = SysAllocStringLen(u"a\0b", 3);
  LONG idx = 0;
  // For VT_BSTR the argument is the BSTR itself, not its address; reading an element does take the
  // address of a BSTR.
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, mine.Get()));
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, mine.Get()));  // frees the first copy
  BSTR* data = static_cast<BSTR*>(psa->pvData);
  // A different pointer with equal text proves that the array holds its own copy.
  EXPECT_NE(data[0], mine.Get());
  EXPECT_EQ(Text(data[0]), mine.Str());

  // The text read out is a further copy that belongs to the caller, hence the SysFreeString.
  BSTR out = nullptr;
  ASSERT_HR(S_OK, SafeArrayGetElement(psa, &idx, &out));
  EXPECT_NE(out, data[0]);
  EXPECT_EQ(Text(out), mine.Str());
  SysFreeString(out);

  idx = 1;
  // Fills the slot first so that the null put has a text to release.
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, mine.Get()));
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, nullptr));  // a null text empties the element
  EXPECT_EQ(data[1], nullptr);
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));  // frees the texts; ASan reports a leak otherwise
}

TEST_F(SafeArrayTest, InterfaceElementsAreReferencedAndReleased) {
  CountingDispatch d;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
  ASSERT_NE(psa, nullptr);
  LONG idx = 0;
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, static_cast<IDispatch*>(&d)));
  // Putting the same pointer again adds a reference for the new value and drops the one for the
  // old, so the count stays at 1.
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, static_cast<IDispatch*>(&d)));
  EXPECT_EQ(d.refs, 1);
  IDispatch* out = nullptr;
  ASSERT_HR(S_OK, SafeArrayGetElement(psa, &idx, &out));
  EXPECT_EQ(out, &d);
  EXPECT_EQ(d.refs, 2);
  out->Release();

  SAFEARRAY* copy = nullptr;
  ASSERT_HR(S_OK, SafeArrayCopy(psa, &copy));
  // One reference is held by psa and one by the copy; destroying either array must drop only its
  // own.
  EXPECT_EQ(d.refs, 2);
  EXPECT_HR(S_OK, SafeArrayDestroy(copy));
  EXPECT_EQ(d.refs, 1);
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, nullptr));
  EXPECT_EQ(d.refs, 0);
  // Slot 0 is null by now, so the reference that the destroy drops can only come from slot 1.
  idx = 1;
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, static_cast<IDispatch*>(&d)));
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
  EXPECT_EQ(d.refs, 0);

  // VARIANT elements are VariantCopy'd in and out and cleared on destroy.
  SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 1, 1);
  ASSERT_NE(vars, nullptr);
  VARIANT v;
  VariantInit(&v);
  // Filled by hand without AddRef, so v owns no reference and must not be cleared. The count of 1
  // after the put belongs to the array alone.
  v.vt = VT_DISPATCH;
  v.pdispVal = &d;
  idx = 1;
  ASSERT_HR(S_OK, SafeArrayPutElement(vars, &idx, &v));
  EXPECT_EQ(d.refs, 1);
  VARIANT got;
  VariantInit(&got);
  ASSERT_HR(S_OK, SafeArrayGetElement(vars, &idx, &got));
  EXPECT_EQ(got.pdispVal, &d);
  EXPECT_EQ(d.refs, 2);
  // Unlike v, got owns the reference it received, and clearing it brings the count from 2 back to
  // 1.
  EXPECT_HR(S_OK, VariantClear(&got));
  EXPECT_HR(S_OK, SafeArrayDestroy(vars));
  EXPECT_EQ(d.refs, 0);
}

TEST_F(SafeArrayTest, LockedArrayRefusesDestroyAndRedim) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_NE(psa, nullptr);
  SAFEARRAYBOUND bound{4, 0};
  ASSERT_HR(S_OK, SafeArrayLock(psa));
  void* data = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(psa, &data));
  EXPECT_EQ(data, psa->pvData);
  // SafeArrayLock and SafeArrayAccessData raise the same counter, so both must be undone before
  // the array can be destroyed or resized.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(psa));
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayRedim(psa, &bound));
  EXPECT_HR(S_OK, SafeArrayUnaccessData(psa));
  EXPECT_HR(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(psa));
  EXPECT_HR(S_OK, SafeArrayUnlock(psa));
  // The counter is unsigned and already 0. An unlock that wrapped it would leave the array locked
  // and make the destroy below fail.
  EXPECT_HR(E_UNEXPECTED, SafeArrayUnlock(psa));
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
}

TEST_F(SafeArrayTest, NullArrayIsRefusedEverywhere) {
  LONG idx = 0, v = 0;
  VARTYPE vt = 0;
  void* data = nullptr;
  // Starts non-null so that the check after the failed copy proves the output was reset.
  SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(&v);
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_HR(E_INVALIDARG, SafeArrayDestroy(nullptr));
  EXPECT_HR(E_INVALIDARG, SafeArrayRedim(nullptr, &bound));
  EXPECT_HR(E_INVALIDARG, SafeArrayCopy(nullptr, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_HR(E_INVALIDARG, SafeArrayGetVartype(nullptr, &vt));
  EXPECT_HR(E_INVALIDARG, SafeArrayGetElement(nullptr, &idx, &v));
  EXPECT_HR(E_INVALIDARG, SafeArrayPutElement(nullptr, &idx, &v));
  EXPECT_HR(E_INVALIDARG, SafeArrayLock(nullptr));
  EXPECT_HR(E_INVALIDARG, SafeArrayUnlock(nullptr));
  EXPECT_HR(E_INVALIDARG, SafeArrayAccessData(nullptr, &data));
  EXPECT_HR(E_INVALIDARG, SafeArrayUnaccessData(nullptr));
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
}

TEST_F(SafeArrayTest, RedimKeepsShrinksAndZeroFills) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 3);
  ASSERT_NE(psa, nullptr);
  const char16_t* texts[] = {u"a", u"b", u"c"};
  for (LONG i = 0; i < 3; ++i) {
    TestBstr s(texts[i]);
    ASSERT_HR(S_OK, SafeArrayPutElement(psa, &i, s.Get()));
  }
  // Elements are kept by position, not by index: the lower bound moves from 0 to 1, and "a" stays
  // first although index 1 used to hold "b".
  SAFEARRAYBOUND shrink{1, 1};
  ASSERT_HR(S_OK, SafeArrayRedim(psa, &shrink));  // frees "b" and "c"; ASan reports a leak otherwise
  LONG b = 0;
  EXPECT_HR(S_OK, SafeArrayGetLBound(psa, 1, &b));
  EXPECT_EQ(b, 1);
  EXPECT_HR(S_OK, SafeArrayGetUBound(psa, 1, &b));
  EXPECT_EQ(b, 1);
  SAFEARRAYBOUND grow{3, 1};
  ASSERT_HR(S_OK, SafeArrayRedim(psa, &grow));
  // Read only after the resizes, since a resize may move the data and leave an older pointer
  // dangling.
  BSTR* data = static_cast<BSTR*>(psa->pvData);
  EXPECT_EQ(Text(data[0]), u"a");
  EXPECT_EQ(data[1], nullptr);
  EXPECT_EQ(data[2], nullptr);
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));

  // Of two dimensions only the last one changes, and the elements stay in place.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(grid, nullptr);
  LONG at[2] = {1, 1};
  LONG v = 11;
  ASSERT_HR(S_OK, SafeArrayPutElement(grid, at, &v));
  // The last dimension varies slowest, so widening it moves nothing: (1, 1) is at offset 1 + 1 * 2
  // = 3 before and after. Widening the first would shift it to 1 + 1 * 3 = 4.
  SAFEARRAYBOUND wider{3, 0};
  ASSERT_HR(S_OK, SafeArrayRedim(grid, &wider));
  EXPECT_HR(S_OK, SafeArrayGetUBound(grid, 1, &b));
  EXPECT_EQ(b, 1);
  EXPECT_HR(S_OK, SafeArrayGetUBound(grid, 2, &b));
  EXPECT_EQ(b, 2);
  EXPECT_EQ(GetI4(grid, at), 11);
  LONG added[2] = {1, 2};
  EXPECT_EQ(GetI4(grid, added), 0);
  EXPECT_HR(S_OK, SafeArrayDestroy(grid));
}

TEST_F(SafeArrayTest, CopyIsDeep) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(psa, nullptr);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"deep");
  LONG idx = 1;
  ASSERT_HR(S_OK, SafeArrayPutElement(psa, &idx, &v));
  // Releasing the source text here means the copy below can only draw on the array's own text.
  EXPECT_HR(S_OK, VariantClear(&v));
  ASSERT_HR(S_OK, SafeArrayLock(psa));  // a locked array can still be copied

  SAFEARRAY* copy = nullptr;
  ASSERT_HR(S_OK, SafeArrayCopy(psa, &copy));
  // Locks belong to one descriptor and are not inherited, so the copy can be destroyed without an
  // unlock.
  EXPECT_EQ(copy->cLocks, 0u);
  VARTYPE vt = 0;
  EXPECT_HR(S_OK, SafeArrayGetVartype(copy, &vt));
  EXPECT_EQ(vt, VT_VARIANT);
  EXPECT_EQ(copy->fFeatures, psa->fFeatures);
  auto* a = static_cast<VARIANT*>(psa->pvData);
  auto* b = static_cast<VARIANT*>(copy->pvData);
  // Slot 0 was never written; zeroed memory reads as VT_EMPTY.
  EXPECT_EQ(b[0].vt, VT_EMPTY);
  ASSERT_EQ(b[1].vt, VT_BSTR);
  EXPECT_NE(b[1].bstrVal, a[1].bstrVal);
  EXPECT_EQ(Text(b[1].bstrVal), u"deep");
  EXPECT_HR(E_INVALIDARG, SafeArrayCopy(psa, nullptr));
  EXPECT_HR(S_OK, SafeArrayUnlock(psa));
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
  EXPECT_HR(S_OK, SafeArrayDestroy(copy));
}

TEST_F(SafeArrayTest, InjectedFaultsFailEachCallOnce) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_NE(psa, nullptr);
  LONG idx = 0, v = 0, b = 0;
  void* data = nullptr;
  SAFEARRAYBOUND bound{3, 0};
  struct Row {
    const char* name;
    QxFault point;
    std::function<HRESULT()> call;
  };
  // The lambdas capture by reference and share one psa, so effects carry over from row to row and
  // the order matters.
  const Row rows[] = {
      {"Redim", QxFault::SafeArrayRedim, [&] { return SafeArrayRedim(psa, &bound); }},
      {"GetElement", QxFault::SafeArrayGetElement, [&] { return SafeArrayGetElement(psa, &idx, &v); }},
      {"PutElement", QxFault::SafeArrayPutElement, [&] { return SafeArrayPutElement(psa, &idx, &v); }},
      {"AccessData", QxFault::SafeArrayAccessData,
       [&] {
         HRESULT hr = SafeArrayAccessData(psa, &data);
         // A lock left behind here would make the Destroy row fail with DISP_E_ARRAYISLOCKED.
         if (SUCCEEDED(hr)) SafeArrayUnaccessData(psa);
         return hr;
       }},
      {"GetLBound", QxFault::SafeArrayGetBound, [&] { return SafeArrayGetLBound(psa, 1, &b); }},
      {"GetUBound", QxFault::SafeArrayGetBound, [&] { return SafeArrayGetUBound(psa, 1, &b); }},
      {"Destroy", QxFault::SafeArrayDestroy, [&] { return SafeArrayDestroy(psa); }},  // last: frees psa
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Zero calls pass first, then one fails with the given code. The fault must strike before the
    // call takes effect: if Destroy freed psa and then failed, the later calls would use freed
    // memory.
    QxTestInjectFault(r.point, 0, 1, E_OUTOFMEMORY);
    EXPECT_HR(E_OUTOFMEMORY, r.call());
    QxTestInjectFault(r.point, 0, 1, 0);
    EXPECT_HR(E_FAIL, r.call()) << "an injected 0 fails with E_FAIL";
    EXPECT_HR(S_OK, r.call()) << "the next call passes";
  }
}

TEST_F(SafeArrayTest, FailedCreationAndAllocationLeaveNothingBehind) {
  // Both creation functions share this fault point, so a count of 2 fails one call of each.
  QxTestInjectFault(QxFault::SafeArrayCreate, 0, 2);
  SAFEARRAYBOUND bound{2, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 2), nullptr);
  QxTestInjectFault(QxFault::Allocation, 1);  // the descriptor succeeds, its data fails
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 2), nullptr);

  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  TestBstr s(u"x");
  for (LONG i = 0; i < 2; ++i) ASSERT_HR(S_OK, SafeArrayPutElement(psa, &i, s.Get()));

  // Descriptor, data, first text pass; the second text fails: the partial copy is freed.
  QxTestInjectFault(QxFault::Allocation, 3);
  // Non-null on purpose, so the null check below shows that the failed copy reset it.
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(&bound);
  EXPECT_HR(E_OUTOFMEMORY, SafeArrayCopy(psa, &copy));
  EXPECT_EQ(copy, nullptr);

  QxTestInjectFault(QxFault::Allocation, 0);
  SAFEARRAYBOUND grow{5, 0};
  EXPECT_HR(E_OUTOFMEMORY, SafeArrayRedim(psa, &grow));
  LONG ub = 0;
  EXPECT_HR(S_OK, SafeArrayGetUBound(psa, 1, &ub));
  EXPECT_EQ(ub, 1) << "a failed resize leaves the array as it was";

  // Built before the fault is armed, so that its own allocation can't use up the failure meant for
  // the put.
  TestBstr other(u"other");
  QxTestInjectFault(QxFault::Allocation, 0);
  LONG idx = 0;
  EXPECT_HR(E_OUTOFMEMORY, SafeArrayPutElement(psa, &idx, other.Get()));
  // The old text survives because the new one has to be allocated before the old is freed.
  EXPECT_EQ(Text(static_cast<BSTR*>(psa->pvData)[0]), u"x");
  EXPECT_HR(S_OK, SafeArrayDestroy(psa));
}

}  // namespace
