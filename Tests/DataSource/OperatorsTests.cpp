// OperatorsTests.cpp - the four operator routines over hand-filled pooled
// caches: what each writes item by item, the zero snaps, the early ends, the
// no-data items, the refusals, and the pairing of * and / by key whatever
// order the caches hand their items out in.
#include <string>
#include <vector>

#include "OperatorTestFixture.h"

namespace {

using namespace qx_exp_test;

// Checks the operator routines by filling pool slots by hand, calling one routine on the rules
// object, and comparing its HRESULT, the items it wrote and the errors it reported. The tests
// describe their cases as Row tables or single rows and hand them to Run, which acquires two
// operand slots and an empty result slot and releases the pool at the end. The last test calls the
// routines without Run, because it needs a fault injected between filling the slots and the call.
// Expected items are texts, so both their order and their "%g" rendering count.
const double kNoData = QxNoData();

enum class Routine { kConstant, kAddSubtract, kMultiplyDivide, kMatched };

// A shape holds O where the operand spans a dimension and a fixed member elsewhere; K throughout
// marks a constant. In dest an O takes the member from the operands, while any other value
// replaces it: dest {7, O, 20, O, O, O} turns key 1 0 10 0 0 0 into 7 0 20 0 0 0.
struct Row {
  const char* name;
  Routine routine;
  OLECHAR op;
  std::vector<TestItem> left, right;
  std::array<LONG, 6> leftShape, rightShape, dest;
  HRESULT hr;
  std::vector<std::string> expected;
};

class OperatorsTest : public PooledCacheTest {
 protected:
  // Runs one row from filled slots to released pool. The outcome is checked in a fixed order,
  // HRESULT, items, then reports, and the items are compared for failing rows too, where an empty
  // expected list proves that a refusal wrote nothing.
  void Run(const Row& r) {
    SCOPED_TRACE(r.name);
    // Reports pile up across rows, so without this an error expected by one row would fail the
    // next successful one.
    ClearReports();
    const LONG left = Slot(r.left), right = Slot(r.right), result = Empty();
    const CMDArrayIndex<6> ls = Key6(r.leftShape), rs = Key6(r.rightShape), dest = Key6(r.dest);
    CQxvDSRulesOM& q = *m_rules;
    // Whatever is not one of the first three routines goes to MultiplyDivideMatched, so a new
    // Routine value needs its own branch here.
    const HRESULT hr = r.routine == Routine::kConstant ? q.ApplyOperatorWithConstant(r.op, ls, rs, dest, left, right, result)
                       : r.routine == Routine::kAddSubtract ? q.ApplyAddSubtract(r.op, ls, rs, dest, left, right, result)
                       : r.routine == Routine::kMultiplyDivide
                           ? q.ApplyMultiplyDivide(r.op, ls, rs, dest, left, right, result)
                           : q.MultiplyDivideMatched(r.op, ls, rs, dest, left, right, result);
    EXPECT_HR(r.hr, hr);
    EXPECT_EQ(Items(result), r.expected);
    if (SUCCEEDED(r.hr)) {
      EXPECT_TRUE(Reports().empty());
    } else {
      // An ASSERT because front() on an empty list is undefined. It leaves Run early, and the pool
      // is then released by the fixture's TearDown.
      ASSERT_FALSE(Reports().empty());
      EXPECT_HR(r.hr, Reports().front().hr);
      // A refusal made by the routine itself carries flag1 1; an error passed on from a failing
      // read carries 0, as the last test expects.
      EXPECT_EQ(Reports().front().flag1, 1);
    }
    // Hands the row's three slots back before the next row acquires its own.
    EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
  }
};

constexpr std::array<LONG, 6> kAllOpen = {O, O, O, O, O, O};
constexpr std::array<LONG, 6> kConstantShape = {K, K, K, K, K, K};
const std::vector<TestItem> kNone;
// One item whose six members are all K, the form in which a constant is stored. It pairs with
// kConstantShape.
std::vector<TestItem> C(double v) { return {{{K, K, K, K, K, K}, v}}; }

TEST_F(OperatorsTest, AnOperandWithAConstant) {
  // The middle item has no data. It must yield no result item at all, so times 2 gives 6 and 8 for
  // members 10 and 12 and nothing for 11.
  const std::vector<TestItem> threeWithNoData = {{{1, 0, 10, 0, 0, 0}, 3}, {{1, 0, 11, 0, 0, 0}, kNoData},
                                                 {{1, 0, 12, 0, 0, 0}, 4}};
  const std::vector<TestItem> fourZeroEight = {{{1, 0, 10, 0, 0, 0}, 4}, {{1, 0, 11, 0, 0, 0}, 0},
                                               {{1, 0, 12, 0, 0, 0}, 8}};
  const std::vector<TestItem> one = {{{1, 0, 10, 0, 0, 0}, 3}};
  const auto R = Routine::kConstant;
  // Three rules meet here. A zero divisor drops the item: 2 over 4, 0 and 8 leaves 0.5 and 0.25.
  // An operand without items counts as absent for + and -, giving -5 for nothing minus 5, but ends
  // * with no result. Values within 1e-13 of 0 are taken as 0 before the operation: 5e-14 times
  // 1e20 is 0, not 5000000.
  const Row rows[] = {
      {"items times 2, the no-data item left out", R, u'*', threeWithNoData, C(2), kAllOpen, kConstantShape, kAllOpen,
       S_OK, {"1 0 10 0 0 0 = 6", "1 0 12 0 0 0 = 8"}},
      {"divided by the constant 0", R, u'/', one, C(0), kAllOpen, kConstantShape, kAllOpen, S_OK, {}},
      {"times the constant 0: zeros", R, u'*', one, C(0), kAllOpen, kConstantShape, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 0"}},
      {"divided by a constant within 1e-13 of 0", R, u'/', one, C(5e-14), kAllOpen, kConstantShape, kAllOpen, S_OK, {}},
      {"2 over a single cell of 0", R, u'/', C(2), {{{1, 0, 10, 0, 0, 0}, 0}}, kConstantShape, kAllOpen, kAllOpen,
       S_OK, {}},
      {"2 over 4, 0 and 8", R, u'/', C(2), fourZeroEight, kConstantShape, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 0.5", "1 0 12 0 0 0 = 0.25"}},
      {"10 minus items", R, u'-', C(10), threeWithNoData, kConstantShape, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 7", "1 0 12 0 0 0 = 6"}},
      {"3 minus 5 is a constant", R, u'-', C(3), C(5), kConstantShape, kConstantShape, kAllOpen, S_OK,
       {"-5 -5 -5 -5 -5 -5 = -2"}},
      {"no items minus 5", R, u'-', kNone, C(5), kAllOpen, kConstantShape, kAllOpen, S_OK, {"-5 -5 -5 -5 -5 -5 = -5"}},
      {"5 plus no items", R, u'+', C(5), kNone, kConstantShape, kAllOpen, kAllOpen, S_OK, {"-5 -5 -5 -5 -5 -5 = 5"}},
      {"5 times no items", R, u'*', C(5), kNone, kConstantShape, kAllOpen, kAllOpen, S_OK, {}},
      {"5e-14 counts as 0", R, u'*', {{{1, 0, 10, 0, 0, 0}, 5e-14}}, C(1e20), kAllOpen, kConstantShape, kAllOpen,
       S_OK, {"1 0 10 0 0 0 = 0"}},
      {"the destination's members win", R, u'+', one, C(1), kAllOpen, kConstantShape, {7, O, 20, O, O, O}, S_OK,
       {"7 0 20 0 0 0 = 4"}},
      {"neither operand a constant", R, u'*', one, one, kAllOpen, kAllOpen, kAllOpen, QXV_E_BAD_EXPRESSION, {}},
      {"an unknown operator", R, u'%', one, C(2), kAllOpen, kConstantShape, kAllOpen, QXV_E_BAD_EXPRESSION, {}},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(OperatorsTest, AdditionAndSubtractionPairByResultKey) {
  // Member 12 has no data on the left and 5 on the right, so it behaves like a key found on the
  // right alone: plus gives 5, minus gives -5.
  const std::vector<TestItem> left = {{{1, 0, 10, 0, 0, 0}, 3}, {{1, 0, 12, 0, 0, 0}, kNoData}};
  const std::vector<TestItem> right = {{{1, 0, 10, 0, 0, 0}, 1}, {{1, 0, 11, 0, 0, 0}, 5}, {{1, 0, 12, 0, 0, 0}, 5}};
  const auto R = Routine::kAddSubtract;
  // Both operands are snapped to 0 before subtracting: 5e-14 minus -1e-13 would otherwise show as
  // 1.5e-13. When the destination fixes Custom1 to 20, all keys fall together and their values add
  // up: 3 + 1 + 5 + 5 = 14.
  const Row rows[] = {
      {"plus", R, u'+', left, right, kAllOpen, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 4", "1 0 11 0 0 0 = 5", "1 0 12 0 0 0 = 5"}},
      {"minus: a right-only key holds the negated value", R, u'-', left, right, kAllOpen, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 2", "1 0 11 0 0 0 = -5", "1 0 12 0 0 0 = -5"}},
      {"another character counts as plus", R, u'%', left, right, kAllOpen, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 4", "1 0 11 0 0 0 = 5", "1 0 12 0 0 0 = 5"}},
      {"values within 1e-13 of 0 are 0", R, u'-', {{{1, 0, 10, 0, 0, 0}, 5e-14}}, {{{1, 0, 10, 0, 0, 0}, -1e-13}},
       kAllOpen, kAllOpen, kAllOpen, S_OK, {"1 0 10 0 0 0 = 0"}},
      {"an empty side is absent", R, u'-', kNone, {{{1, 0, 10, 0, 0, 0}, 2}}, kAllOpen, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = -2"}},
      {"the destination's members win", R, u'+', left, right, kAllOpen, kAllOpen, {O, O, 20, O, O, O}, S_OK,
       {"1 0 20 0 0 0 = 14"}},
      {"a right item without data is left out", R, u'-', {{{1, 0, 10, 0, 0, 0}, 3}},
       {{{1, 0, 10, 0, 0, 0}, kNoData}, {{1, 0, 11, 0, 0, 0}, kNoData}}, kAllOpen, kAllOpen, kAllOpen, S_OK,
       {"1 0 10 0 0 0 = 3"}},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(OperatorsTest, MultiplicationAndDivisionPairItemsByTheDimensionsBothSpan) {
  const auto B = Routine::kMultiplyDivide;
  const auto M = Routine::kMatched;
  // Account and Custom1 are open, the rest fixed. An operand of this shape pairs with another on
  // whichever of the two dimensions the other also spans.
  const std::array<LONG, 6> accountAndC1 = {O, 0, O, 0, 0, 0};
  const std::vector<TestItem> amounts = {{{1, 0, 10, 0, 0, 0}, 2}, {{1, 0, 11, 0, 0, 0}, 3}, {{2, 0, 10, 0, 0, 0}, 5}};
  // Used with Custom1 fixed at 10, so the account alone decides the pair: 10 multiplies account
  // 1's items 2 and 3, 100 multiplies account 2's item 5.
  const std::vector<TestItem> perAccount = {{{1, 0, 10, 0, 0, 0}, 10}, {{2, 0, 10, 0, 0, 0}, 100}};
  const std::vector<TestItem> sixEight = {{{1, 0, 10, 0, 0, 0}, 6}, {{1, 0, 11, 0, 0, 0}, 8}};
  const std::vector<TestItem> zeroTwo = {{{1, 0, 10, 0, 0, 0}, 0}, {{1, 0, 11, 0, 0, 0}, 2}};
  // The zero threshold depends on the path. When one side fixes a dimension the other spans, 5e-11
  // is already 0; when both have the same shape it is a value, and 5e-11 times 1e6 gives 5e-05,
  // while 5e-14 still counts as 0. The last row has two left accounts and two right ICP members
  // under Custom1 10, so each left value meets both right values: 10, 100, 20 and 200.
  const Row rows[] = {
      {"each right item multiplies every left item of its account", B, u'*', amounts, perAccount, accountAndC1,
       {O, 0, 10, 0, 0, 0}, kAllOpen, S_OK, {"1 0 10 0 0 0 = 20", "1 0 11 0 0 0 = 30", "2 0 10 0 0 0 = 500"}},
      {"a fixed item pairs with every item of the other side", B, u'*', {{{3, 0, 10, 0, 0, 0}, 2}},
       {{{3, 0, 10, 0, 0, 0}, 4}, {{3, 0, 11, 0, 0, 0}, 5}}, {3, 0, 10, 0, 0, 0}, {3, 0, O, 0, 0, 0}, kAllOpen, S_OK,
       {"3 0 10 0 0 0 = 8", "3 0 11 0 0 0 = 10"}},
      {"two accounts over the same customs into the destination's account", B, u'*',
       {{{1, 0, 10, 0, 0, 0}, 2}, {{1, 0, 11, 0, 0, 0}, 3}}, {{{2, 0, 10, 0, 0, 0}, 10}, {{2, 0, 11, 0, 0, 0}, 100}},
       {1, 0, O, 0, 0, 0}, {2, 0, O, 0, 0, 0}, {9, O, O, O, O, O}, S_OK, {"9 0 10 0 0 0 = 20", "9 0 11 0 0 0 = 300"}},
      {"broadcast: 5e-11 counts as 0", B, u'*', {{{1, 0, 10, 0, 0, 0}, 5e-11}}, {{{1, 0, 10, 0, 0, 0}, 1e6}},
       accountAndC1, {O, 0, 10, 0, 0, 0}, kAllOpen, S_OK, {"1 0 10 0 0 0 = 0"}},
      {"matched: 5e-11 is a value", B, u'*', {{{1, 0, 10, 0, 0, 0}, 5e-11}}, {{{1, 0, 10, 0, 0, 0}, 1e6}},
       accountAndC1, accountAndC1, kAllOpen, S_OK, {"1 0 10 0 0 0 = 5e-05"}},
      {"matched: 5e-14 counts as 0", M, u'*', {{{1, 0, 10, 0, 0, 0}, 5e-14}}, {{{1, 0, 10, 0, 0, 0}, 1e20}},
       accountAndC1, accountAndC1, kAllOpen, S_OK, {"1 0 10 0 0 0 = 0"}},
      {"no item for a zero divisor", B, u'/', sixEight, zeroTwo, accountAndC1, accountAndC1, kAllOpen, S_OK,
       {"1 0 11 0 0 0 = 4"}},
      {"broadcast: no item for a zero divisor", B, u'/', sixEight, {{{1, 0, 10, 0, 0, 0}, 1e-11}}, accountAndC1,
       {O, 0, 10, 0, 0, 0}, kAllOpen, S_OK, {}},
      {"no item from a no-data item on either side", B, u'*',
       {{{1, 0, 10, 0, 0, 0}, kNoData}, {{1, 0, 11, 0, 0, 0}, 2}},
       {{{1, 0, 10, 0, 0, 0}, 3}, {{1, 0, 11, 0, 0, 0}, kNoData}}, accountAndC1, accountAndC1, kAllOpen, S_OK, {}},
      {"an operand without items", B, u'*', kNone, sixEight, accountAndC1, accountAndC1, kAllOpen, S_OK, {}},
      {"matched, an operand without items", M, u'/', sixEight, kNone, accountAndC1, accountAndC1, kAllOpen, S_OK, {}},
      {"an unknown operator", B, u'+', sixEight, sixEight, accountAndC1, accountAndC1, kAllOpen,
       QXV_E_BAD_EXPRESSION, {}},
      {"broadcast, an unknown operator", B, u'-', sixEight, {{{1, 0, 10, 0, 0, 0}, 2}}, accountAndC1,
       {O, 0, 10, 0, 0, 0}, kAllOpen, QXV_E_BAD_EXPRESSION, {}},
      // Both sides hold two items of one key, each spanning a dimension of its own: four cells.
      {"every pair of a shared key", B, u'*', {{{1, 0, 10, 0, 0, 0}, 1}, {{2, 0, 10, 0, 0, 0}, 2}},
       {{{5, 1, 10, 0, 0, 0}, 10}, {{5, 2, 10, 0, 0, 0}, 100}}, accountAndC1, {5, O, O, 0, 0, 0}, kAllOpen, S_OK,
       {"1 1 10 0 0 0 = 10", "1 2 10 0 0 0 = 100", "2 1 10 0 0 0 = 20", "2 2 10 0 0 0 = 200"}},
  };
  for (const Row& r : rows) Run(r);
}

// The caches hand their items out by account resp. ICP first, so that the
// keys compared (Custom1) come in descending order on both sides: a walk
// that expects them ascending meets 30 and 30, then 20 against 10, and
// loses the pair of 10.
TEST_F(OperatorsTest, OperandsInDescendingKeyOrderGetEveryPair) {
  // The result key takes its account from the left and its ICP from the right, as each side spans
  // that dimension. Custom1 30 gives 1 * 10 and Custom1 10 gives 3 * 100; the left item at 20 has
  // no partner and disappears.
  Run({"descending", Routine::kMultiplyDivide, u'*',
       {{{1, 0, 30, 0, 0, 0}, 1}, {{2, 0, 20, 0, 0, 0}, 2}, {{3, 0, 10, 0, 0, 0}, 3}},
       {{{5, 1, 30, 0, 0, 0}, 10}, {{5, 2, 10, 0, 0, 0}, 100}},
       {O, 0, O, 0, 0, 0}, {5, O, O, 0, 0, 0}, kAllOpen, S_OK, {"1 1 30 0 0 0 = 10", "3 2 10 0 0 0 = 300"}});
  // The same with the operands swapped, and under division.
  Run({"descending, swapped", Routine::kMultiplyDivide, u'/',
       {{{5, 1, 30, 0, 0, 0}, 10}, {{5, 2, 10, 0, 0, 0}, 300}},
       {{{1, 0, 30, 0, 0, 0}, 1}, {{2, 0, 20, 0, 0, 0}, 2}, {{3, 0, 10, 0, 0, 0}, 3}},
       {5, O, O, 0, 0, 0}, {O, 0, O, 0, 0, 0}, kAllOpen, S_OK, {"1 1 30 0 0 0 = 10", "3 2 10 0 0 0 = 100"}});
}

TEST_F(OperatorsTest, AFailingReadIsPassedOnAndTheRoutinesRefuseBeforeInitialize) {
  const LONG left = Slot({{{1, 0, 10, 0, 0, 0}, 2}}), right = Constant(3), result = Empty();
  // Set after the slots are filled, so that the fault hits the routine's reads and not the
  // preparation.
  QxMemFailOperation("IQxvMDDataBuffer::GetRecord", E_OUTOFMEMORY);
  const CMDArrayIndex<6> open = Key6(kAllOpen);
  // The injected E_OUTOFMEMORY does not come through: the caller sees E_FAIL, and the same code is
  // the single one reported.
  EXPECT_HR(E_FAIL, m_rules->ApplyOperatorWithConstant(u'*', open, open, open, left, right, result));
  EXPECT_EQ(Codes(), std::vector<HRESULT>({E_FAIL}));
  EXPECT_EQ(Reports().back().flag1, 0);
  // The fault is still active here, which does no harm: with no items in the result, the loop in
  // Items reads none.
  EXPECT_TRUE(Items(result).empty());
  QxMemResetFaults();

  // This object never had Initialize called. The slots 0, 1 and 2 were not acquired from it
  // either, so E_UNEXPECTED must come before any slot is used, and without a report.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  ClearReports();
  EXPECT_HR(E_UNEXPECTED, fresh->ApplyOperatorWithConstant(u'*', open, open, open, 0, 1, 2));
  EXPECT_HR(E_UNEXPECTED, fresh->ApplyAddSubtract(u'+', open, open, open, 0, 1, 2));
  EXPECT_HR(E_UNEXPECTED, fresh->ApplyMultiplyDivide(u'*', open, open, open, 0, 1, 2));
  EXPECT_HR(E_UNEXPECTED, fresh->MultiplyDivideMatched(u'*', open, open, open, 0, 1, 2));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
