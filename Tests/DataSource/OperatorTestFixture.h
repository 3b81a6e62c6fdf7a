// OperatorTestFixture.h - pooled caches filled by hand for the tests of the
// shape and operator routines: items written into slots of the rules
// object's pool, the routines called directly, and the result read back
// item by item as "account ICP C1 C2 C3 C4 = value" in the cache's order.
#pragma once

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "ExpTestFixture.h"

namespace qx_exp_test {

constexpr LONG O = kQxvAllMembers;  // open, in shapes and destination keys
constexpr LONG K = -5;              // a constant's members

struct TestItem {
  std::array<LONG, 6> key;
  double value;
};

inline CMDArrayIndex<6> Key6(const std::array<LONG, 6>& members) {
  CMDArrayIndex<6> key;
  for (USHORT i = 0; i < 6; ++i) key.SetAt(i, members[i]);
  return key;
}

class PooledCacheTest : public ExpTest {
 protected:
  void TearDown() override {
    if (m_rules) {
      EXPECT_HR(S_OK, m_rules->ReleaseAllDataCaches());
    }
    ExpTest::TearDown();
  }

  // A slot of the pool holding the items, keyed for the current data unit.
  LONG Slot(std::initializer_list<TestItem> items) { return Slot(std::vector<TestItem>(items)); }
  LONG Slot(const std::vector<TestItem>& items) {
    LONG slot = -1;
    EXPECT_HR(S_OK, m_rules->AcquireDataCache(nullptr, nullptr, nullptr, &slot));
    IQxvRulesOMDataCache* cache = CacheOf(slot);
    for (const TestItem& i : items)
      EXPECT_HR(S_OK, cache->SetData(kActual, k2025, kJan, kYTD, kEast, -1, kValueUSD, i.key[0], i.key[1], i.key[2],
                                     i.key[3], i.key[4], i.key[5], i.value, FALSE));
    return slot;
  }
  LONG Constant(double value) { return Slot({{{K, K, K, K, K, K}, value}}); }
  LONG Empty() { return Slot({}); }

  IQxvRulesOMDataCache* CacheOf(LONG slot) {
    IQxvRulesOMDataCache* cache = nullptr;
    EXPECT_HR(S_OK, m_rules->GetDataCache(slot, &cache));
    return cache;
  }
  // The items of a slot in its cache's order; a no-data item shows as "no data".
  std::vector<std::string> Items(LONG slot) {
    std::vector<std::string> out;
    IQxvRulesOMDataCache* cache = CacheOf(slot);
    if (!cache) return out;
    LONG count = 0;
    EXPECT_HR(S_OK, cache->GetNumItemsInCache(&count));
    for (LONG i = 0; i < count; ++i) {
      CMDArrayIndex<6> key;
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      EXPECT_HR(S_OK, m_rules->GetCacheItemDetailKey(i, key, &value, &noData, cache));
      std::string text;
      for (USHORT d = 0; d < 6; ++d) text += std::to_string(key.GetAt(d)) + " ";
      char number[64];
      std::snprintf(number, sizeof number, "%g", value);
      out.push_back(text + "= " + (noData || QxIsNoData(value) ? "no data" : number));
    }
    return out;
  }
};

}  // namespace qx_exp_test
