// CQxvDSRulesOM_Operators.cpp - the binary operators of expression
// statements: an operand with a constant, addition and subtraction,
// multiplication and division of two pooled caches into a third.
//
// Each routine reads the items of the two operand caches (never writing
// them) and writes the combined items into the empty result cache, keyed for
// the current data unit at the default view. No-data items are never
// combined, and a value within the routine's tolerance of zero counts as 0.0.
// Multiplication and division pair items by their comparison key (the
// dimensions both operands span) through a table of the right operand's
// items, so that the pairing does not depend on the order in which a cache
// hands out its items and stays linear. They run inside a statement, under
// m_csObject, and report what they raise before returning it.
#include "RulesObject/CQxvDSRulesOM.h"

#include <cstdint>
#include <vector>

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr LONG kOpen = kQxvAllMembers;
// The zero snaps: the broadcasting product tolerates more, its operands
// having been spread from other cells.
constexpr DOUBLE kZeroSnap = 1e-13;
constexpr DOUBLE kBroadcastZeroSnap = 1e-10;

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

DOUBLE Snap(DOUBLE v, DOUBLE tolerance) { return v >= -tolerance && v <= tolerance ? 0.0 : v; }

struct Item {
  CMDArrayIndex<6> key;
  DOUBLE value = 0.0;
  bool noData = false;
};

// Computes a op b into *out; false where nothing is written (a zero
// divisor). An operator other than those allowed raises 0x80042802.
bool Combine(OLECHAR op, DOUBLE a, DOUBLE b, DOUBLE* out, bool bProductsOnly = false) {
  switch (op) {
    case u'+':
    case u'-':
      if (bProductsOnly) break;
      *out = op == u'+' ? a + b : a - b;
      return true;
    case u'*': *out = a * b; return true;
    case u'/':
      if (b == 0.0) return false;
      *out = a / b;
      return true;
    default:
      break;
  }
  QX_RAISE(QXV_E_BAD_EXPRESSION, u"");
}

// The three caches of one operation and the reads and writes on them.
class COperation {
 public:
  COperation(CQxvDSRulesOM& rules, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot) : m_rules(rules) {
    Check(m_rules.GetDataCache(lLeftSlot, &m_left));
    Check(m_rules.GetDataCache(lRightSlot, &m_right));
    Check(m_rules.GetDataCache(lResultSlot, &m_result));
    if (!m_result) QX_RAISE(QXV_E_UNEXPECTED, u"");
    if (m_left) Check(m_left->GetNumItemsInCache(&m_lLeftCount));
    if (m_right) Check(m_right->GetNumItemsInCache(&m_lRightCount));
  }

  LONG LeftCount() const { return m_lLeftCount; }
  LONG RightCount() const { return m_lRightCount; }

  // Item i of the left or right cache; a no-data item is one flagged so or
  // holding the no-data value.
  void ReadLeft(LONG i, Item& item) { Read(m_left, i, item); }
  void ReadRight(LONG i, Item& item) { Read(m_right, i, item); }

  // One result item: the current data unit, the default view, the key.
  void Write(const CMDArrayIndex<6>& key, DOUBLE value, BOOL bAdd) {
    Check(m_result->SetData(m_rules.m_lScenario, m_rules.m_lYear, m_rules.m_lPeriod, m_rules.m_lDefaultView, m_rules.m_lEntity, m_rules.m_lParent,
                            m_rules.m_lValue, key.GetAt(0), key.GetAt(1), key.GetAt(2), key.GetAt(3), key.GetAt(4),
                            key.GetAt(5), value, bAdd));
  }

 private:
  void Read(IQxvRulesOMDataCache* cache, LONG i, Item& item) {
    VARIANT_BOOL noData = VARIANT_FALSE;
    Check(m_rules.GetCacheItemDetailKey(i, item.key, &item.value, &noData, cache));
    item.noData = noData != VARIANT_FALSE || QxIsNoData(item.value);
  }

  CQxvDSRulesOM& m_rules;
  IQxvRulesOMDataCache* m_left = nullptr;
  IQxvRulesOMDataCache* m_right = nullptr;
  IQxvRulesOMDataCache* m_result = nullptr;
  LONG m_lLeftCount = 0;
  LONG m_lRightCount = 0;
};

// The destination's member where it names one, else the item's.
CMDArrayIndex<6> ResultKey(const CMDArrayIndex<6>& destKey, const CMDArrayIndex<6>& itemKey) {
  CMDArrayIndex<6> key;
  for (USHORT d = 0; d < 6; ++d) key.SetAt(d, destKey.GetAt(d) != kOpen ? destKey.GetAt(d) : itemKey.GetAt(d));
  return key;
}

// The right operand's items grouped by comparison key, each group in the
// order the cache handed its items out. Open addressing over a power of two.
class CItemGroups {
 public:
  CItemGroups(std::vector<Item>&& items, const bool (&compared)[6]) : m_items(std::move(items)) {
    for (USHORT d = 0; d < 6; ++d) m_compared[d] = compared[d];
    size_t size = 16;
    while (size < 2 * m_items.size()) size *= 2;
    m_table.assign(size, Group{});
    m_next.assign(m_items.size(), kEnd);
    for (size_t i = 0; i < m_items.size(); ++i) {
      Group& g = Find(m_items[i].key);
      if (g.first == kEnd)
        g.first = static_cast<uint32_t>(i);
      else
        m_next[g.last] = static_cast<uint32_t>(i);
      g.last = static_cast<uint32_t>(i);
    }
  }

  // Calls f for every item whose comparison key is the one of key, in order.
  template <class F>
  void ForEachMatch(const CMDArrayIndex<6>& key, F&& f) const {
    const Group& g = const_cast<CItemGroups*>(this)->Find(key);
    for (uint32_t i = g.first; i != kEnd; i = m_next[i]) f(m_items[i]);
  }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;
  struct Group {
    uint32_t first = kEnd;
    uint32_t last = kEnd;
  };

  bool SameGroup(const CMDArrayIndex<6>& a, const CMDArrayIndex<6>& b) const {
    for (USHORT d = 0; d < 6; ++d)
      if (m_compared[d] && a.GetAt(d) != b.GetAt(d)) return false;
    return true;
  }
  // The group of key's comparison key: its slot, or the empty slot where it would stand.
  Group& Find(const CMDArrayIndex<6>& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (USHORT d = 0; d < 6; ++d)
      if (m_compared[d]) h = (h ^ static_cast<uint32_t>(key.GetAt(d))) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    const size_t mask = m_table.size() - 1;
    for (size_t s = static_cast<size_t>(h) & mask;; s = (s + 1) & mask) {
      Group& g = m_table[s];
      if (g.first == kEnd || SameGroup(m_items[g.first].key, key)) return g;
    }
  }

  std::vector<Item> m_items;
  bool m_compared[6] = {};
  std::vector<Group> m_table;
  std::vector<uint32_t> m_next;
};

// Multiplication or division of every left item with every right item of its
// comparison key (the dimensions both shapes span), in left order and, for
// each left item, in right order. Both values snap to zero within tolerance.
void MultiplyDivideByKey(COperation& op, OLECHAR chOperator, const CMDArrayIndex<6>& leftShape,
                         const CMDArrayIndex<6>& rightShape, const CMDArrayIndex<6>& destKey, DOUBLE tolerance) {
  bool compared[6];
  for (USHORT d = 0; d < 6; ++d) compared[d] = leftShape.GetAt(d) == kOpen && rightShape.GetAt(d) == kOpen;

  // An item without data pairs with nothing: the table leaves it out.
  std::vector<Item> rights;
  rights.reserve(static_cast<size_t>(op.RightCount()));
  Item item;
  for (LONG i = 0; i < op.RightCount(); ++i) {
    op.ReadRight(i, item);
    if (!item.noData) rights.push_back(item);
  }
  const CItemGroups groups(std::move(rights), compared);

  // Each result dimension: the destination's member, else the left item's
  // where the left spans it, else the right item's.
  enum Source : char { kDestination, kLeft, kRight };
  Source source[6];
  for (USHORT d = 0; d < 6; ++d)
    source[d] = destKey.GetAt(d) != kOpen     ? kDestination
                : leftShape.GetAt(d) == kOpen ? kLeft
                : rightShape.GetAt(d) == kOpen ? kRight
                                               : kLeft;
  Item left;
  CMDArrayIndex<6> key;
  for (LONG i = 0; i < op.LeftCount(); ++i) {
    op.ReadLeft(i, left);
    if (left.noData) continue;
    const DOUBLE a = Snap(left.value, tolerance);
    groups.ForEachMatch(left.key, [&](const Item& right) {
      DOUBLE value = 0.0;
      if (!Combine(chOperator, a, Snap(right.value, tolerance), &value, true)) return;
      for (USHORT d = 0; d < 6; ++d)
        key.SetAt(d, source[d] == kDestination ? destKey.GetAt(d)
                     : source[d] == kLeft      ? left.key.GetAt(d)
                                               : right.key.GetAt(d));
      op.Write(key, value, FALSE);
    });
  }
}

}  // namespace

HRESULT CQxvDSRulesOM::ApplyOperatorWithConstant(OLECHAR chOperator, CMDArrayIndex<6> leftShape,
                                                 CMDArrayIndex<6> rightShape, CMDArrayIndex<6> destKey,
                                                 LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)leftShape, (void)rightShape;  // the constant is told by its item, not its shape
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    COperation op(*this, lLeftSlot, lRightSlot, lResultSlot);
    Item item;
    // An operand is the constant when it is one item on account -5.
    bool leftConstant = false, rightConstant = false;
    DOUBLE left = 0.0, right = 0.0;  // an operand without items counts as 0.0
    if (op.LeftCount() == 1) {
      op.ReadLeft(0, item);
      leftConstant = item.key.GetAt(0) == kQxvConstant;
      left = Snap(item.value, kZeroSnap);
    }
    if (op.RightCount() == 1) {
      op.ReadRight(0, item);
      rightConstant = item.key.GetAt(0) == kQxvConstant;
      right = Snap(item.value, kZeroSnap);
      if (right == 0.0 && chOperator == u'/') return;
    }
    const bool multiplicative = chOperator == u'*' || chOperator == u'/';
    if (multiplicative && (op.LeftCount() == 0 || op.RightCount() == 0)) return;

    DOUBLE value = 0.0;
    if (!leftConstant) {
      if (!rightConstant) QX_RAISE(QXV_E_BAD_EXPRESSION, u"");
      if (op.LeftCount() > 0) {
        for (LONG i = 0; i < op.LeftCount(); ++i) {
          op.ReadLeft(i, item);
          if (item.noData) continue;
          if (Combine(chOperator, Snap(item.value, kZeroSnap), right, &value))
            op.Write(ResultKey(destKey, item.key), value, FALSE);
        }
        return;
      }
    } else if (!rightConstant && op.RightCount() > 0) {
      for (LONG i = 0; i < op.RightCount(); ++i) {
        op.ReadRight(i, item);
        if (item.noData) continue;
        if (Combine(chOperator, left, Snap(item.value, kZeroSnap), &value)) op.Write(ResultKey(destKey, item.key), value, FALSE);
      }
      return;
    }
    // Two constants, or a constant and an operand without items: again a constant.
    CMDArrayIndex<6> constant;
    for (USHORT d = 0; d < 6; ++d) constant.SetAt(d, kQxvConstant);
    if (Combine(chOperator, left, right, &value)) op.Write(constant, value, FALSE);
  });
}

HRESULT CQxvDSRulesOM::ApplyAddSubtract(OLECHAR chOperator, CMDArrayIndex<6> leftShape, CMDArrayIndex<6> rightShape,
                                        CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  (void)leftShape, (void)rightShape;  // items pair through their result keys
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    COperation op(*this, lLeftSlot, lRightSlot, lResultSlot);
    Item item;
    for (LONG i = 0; i < op.LeftCount(); ++i) {
      op.ReadLeft(i, item);
      if (!item.noData) op.Write(ResultKey(destKey, item.key), Snap(item.value, kZeroSnap), FALSE);
    }
    // The right side adds onto a key the left wrote, or stands alone there.
    const DOUBLE sign = chOperator == u'-' ? -1.0 : 1.0;
    for (LONG i = 0; i < op.RightCount(); ++i) {
      op.ReadRight(i, item);
      if (!item.noData) op.Write(ResultKey(destKey, item.key), sign * Snap(item.value, kZeroSnap), TRUE);
    }
  });
}

HRESULT CQxvDSRulesOM::ApplyMultiplyDivide(OLECHAR chOperator, CMDArrayIndex<6> leftShape,
                                           CMDArrayIndex<6> rightShape, CMDArrayIndex<6> destKey, LONG lLeftSlot,
                                           LONG lRightSlot, LONG lResultSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    COperation op(*this, lLeftSlot, lRightSlot, lResultSlot);
    if (op.LeftCount() == 0 || op.RightCount() == 0) return;
    bool broadcast = false;  // a dimension only one operand spans
    for (USHORT d = 0; d < 6; ++d) broadcast = broadcast || ((leftShape.GetAt(d) == kOpen) != (rightShape.GetAt(d) == kOpen));
    MultiplyDivideByKey(op, chOperator, leftShape, rightShape, destKey, broadcast ? kBroadcastZeroSnap : kZeroSnap);
  });
}

HRESULT CQxvDSRulesOM::MultiplyDivideMatched(OLECHAR chOperator, CMDArrayIndex<6> leftShape,
                                             CMDArrayIndex<6> rightShape, CMDArrayIndex<6> destKey, LONG lLeftSlot,
                                             LONG lRightSlot, LONG lResultSlot) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    COperation op(*this, lLeftSlot, lRightSlot, lResultSlot);
    if (op.LeftCount() == 0 || op.RightCount() == 0) return;
    MultiplyDivideByKey(op, chOperator, leftShape, rightShape, destKey, kZeroSnap);
  });
}
