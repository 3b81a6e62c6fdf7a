// QX.Value: the resolver of the relative currency value members, the label
// shown for the current value, its currency, and the translated-currency tests.
#include <memory>
#include <string>
#include <vector>

#include "Dimensions/CQxvRulesOMValues.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);  // a sibling's own failure code
constexpr LONG kNoSuchEntity = 999;
// In the sample application: USD 15 total, 16 adjustments, 17 currency; EUR
// 18, 19, 20; GBP 21, 22, 23. West is in EUR, its parent Group in USD;
// Corporate is given the currency member 0 here.
constexpr LONG kZeroCurrency = kCorporate;

std::string Rep(HRESULT hr, LONG flags, const std::string& param) {
  return QxHrText(hr) + " flags " + std::to_string(flags) + "," + std::to_string(flags) + " [" + param + "]";
}

class ValuesTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    std::shared_ptr<CMemApplication> app = QxMemBuildSampleApp();
    app->Dim(kMemDimEntity).Find(kZeroCurrency)->entity.defaultCurrencyValue = 0;
    m_server = std::make_unique<QxMemServer>(app);
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_values = QxvMakeObject<CQxvRulesOMValues>();
    ASSERT_HR(S_OK, m_values->Initialize(m_metadata.Get()));
    m_values->m_pIUnkErrorHandler = m_server->ErrorHandler();
    ClearReports();
  }
  void TearDown() override {
    m_values.Reset();
    m_metadata.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  void Current(LONG value, LONG entity, LONG parent) {
    m_values->m_lCurrentMemberID = value;
    m_values->m_lEntity = entity;
    m_values->m_lParent = parent;
  }
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      EXPECT_EQ(U8(r.file), "CQxvRulesOMValues.cpp");
      lines.push_back(QxHrText(r.hr) + " flags " + std::to_string(r.flag1) + "," + std::to_string(r.flag2) + " [" +
                      U8(r.param) + "]");
    }
    ClearReports();
    return lines;
  }
  // A text result for comparison: "null" or the text in quotes; the BSTR is freed.
  static std::string Take(BSTR b) {
    std::string s = b ? "'" + U8Bstr(b) + "'" : "null";
    SysFreeString(b);
    return s;
  }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvRulesOMValues>> m_values;
};

TEST_F(ValuesTest, TheResolverOfRelativeValueMembers) {
  struct Row {
    LONG entity, parent, value;
    HRESULT hr;
    LONG resolved;
  };
  const Row rows[] = {
      // The entity's currency (EUR: 20, 19, 18) and the parent's (USD: 17, 16, 15).
      {kWest, kGroup, 14, S_OK, 20},
      {kWest, kGroup, 13, S_OK, 19},
      {kWest, kGroup, 12, S_OK, 18},
      {kWest, kGroup, 11, S_OK, 17},
      {kWest, kGroup, 10, S_OK, 16},
      {kWest, kGroup, 9, S_OK, 15},
      // Without a parent the parent's members are the node value 8.
      {kWest, -1, 11, S_OK, 8},
      {kWest, -1, 10, S_OK, 8},
      {kWest, -1, 9, S_OK, 8},
      {kWest, -1, 14, S_OK, 20},
      // Entity 0 ("NONE") makes every value 0.
      {0, kGroup, 5, S_OK, 0},
      {0, kGroup, 20, S_OK, 0},
      {0, kGroup, 14, S_OK, 0},
      {0, -1, -1, S_OK, 0},
      // Absolute members stay.
      {kWest, kGroup, 0, S_OK, 0},
      {kWest, kGroup, 8, S_OK, 8},
      {kWest, kGroup, 23, S_OK, 23},
      {kWest, kGroup, -1, S_OK, -1},
      {kNoSuchEntity, kGroup, 15, S_OK, 15},
      // A currency member 0 makes adjustments and total 0 too, for the parent and for the entity.
      {kWest, kZeroCurrency, 11, S_OK, 0},
      {kWest, kZeroCurrency, 10, S_OK, 0},
      {kWest, kZeroCurrency, 9, S_OK, 0},
      {kZeroCurrency, kGroup, 14, S_OK, 0},
      {kZeroCurrency, kGroup, 13, S_OK, 0},
      {kZeroCurrency, kGroup, 12, S_OK, 0},
      {kZeroCurrency, kGroup, 11, S_OK, 17},
      // A failing lookup leaves the value as it was.
      {kNoSuchEntity, kGroup, 13, E_FAIL, 13},
      {kWest, kNoSuchEntity, 10, E_FAIL, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("entity " + std::to_string(r.entity) + ", parent " + std::to_string(r.parent) + ", value " +
                 std::to_string(r.value));
    LONG value = r.value;
    EXPECT_HR(r.hr, QxResolveValueMember(m_values->m_pEntities.Get(), r.entity, r.parent, &value));
    EXPECT_EQ(value, r.resolved);
  }
  LONG value = 14;
  EXPECT_HR(E_FAIL, QxResolveValueMember(nullptr, kWest, kGroup, &value));
  EXPECT_EQ(value, 14);
  EXPECT_HR(E_FAIL, QxResolveValueMember(nullptr, 0, kGroup, &value)) << "no interface comes first";
  EXPECT_EQ(value, 14);
  EXPECT_TRUE(ReportLines().empty()) << "the resolver reports nothing";
}

TEST_F(ValuesTest, MemberShowsTheRelativeMemberItStandsFor) {
  struct Row {
    LONG value, parent;
    std::string label;
  };
  const Row rows[] = {
      {20, kGroup, "'<Entity Currency>'"},  // the entity's currency
      {17, kGroup, "'<Parent Currency>'"},  // the parent's
      {17, -1, "'USD'"},
      {19, kGroup, "'<Entity Curr Adjs>'"},
      {16, kGroup, "'<Parent Curr Adjs>'"},
      {18, kGroup, "'EUR Total'"},  // totals show their own label
      {15, kGroup, "'USD Total'"},
      {23, kGroup, "'GBP'"},
      {3, kGroup, "'[Proportion]'"},
      {14, kGroup, "'<Entity Currency>'"},
      {-1, kGroup, "''"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    Current(r.value, kWest, r.parent);
    BSTR label = nullptr;
    EXPECT_HR(S_OK, m_values->Member(&label));
    EXPECT_EQ(Take(label), r.label);
  }
  Current(20, kNoSuchEntity, kGroup);
  BSTR label = nullptr;
  EXPECT_HR(QXV_E_MEMBER, m_values->Member(&label));
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{Rep(QXV_E_MEMBER, 1, "")});
}

TEST_F(ValuesTest, TranslatedCurrencyAndItsAdjustments) {
  struct Row {
    LONG value;
    VARIANT_BOOL transCur, transCurAdj;
  };
  std::vector<Row> rows = {{20, VARIANT_FALSE, VARIANT_FALSE}, {17, VARIANT_TRUE, VARIANT_FALSE},
                           {23, VARIANT_TRUE, VARIANT_FALSE},  {19, VARIANT_FALSE, VARIANT_FALSE},
                           {16, VARIANT_FALSE, VARIANT_TRUE},  {22, VARIANT_FALSE, VARIANT_TRUE},
                           {18, VARIANT_FALSE, VARIANT_FALSE}, {-1, VARIANT_FALSE, VARIANT_FALSE}};
  for (LONG v = 0; v <= 14; ++v) rows.push_back({v, VARIANT_FALSE, VARIANT_FALSE});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    Current(r.value, kWest, kGroup);
    VARIANT_BOOL b = 77;
    EXPECT_HR(S_OK, m_values->IsTransCur(&b));
    EXPECT_EQ(b, r.transCur);
    b = 77;
    EXPECT_HR(S_OK, m_values->IsTransCurAdj(&b));
    EXPECT_EQ(b, r.transCurAdj);
  }

  // Only currency and adjustments members ask for the entity's currency.
  QxMemResetFaults();
  Current(5, kNoSuchEntity, kGroup);
  VARIANT_BOOL b = 77;
  EXPECT_HR(S_OK, m_values->IsTransCur(&b));
  EXPECT_HR(S_OK, m_values->IsTransCurAdj(&b));
  EXPECT_EQ(QxMemCallCount("IQxvDSEntities::GetDefaultCurrencyValueID"), 0u);
  Current(17, kNoSuchEntity, kGroup);
  b = 77;
  EXPECT_HR(QXV_E_ISTRANSCUR, m_values->IsTransCur(&b));
  EXPECT_EQ(b, VARIANT_FALSE);
  Current(16, kNoSuchEntity, kGroup);
  EXPECT_HR(QXV_E_ISTRANSCURADJ, m_values->IsTransCurAdj(&b));
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{Rep(QXV_E_ISTRANSCUR, 1, ""), Rep(QXV_E_ISTRANSCURADJ, 1, "")}));
}

TEST_F(ValuesTest, TheCurrencyOfTheCurrentValue) {
  struct Row {
    LONG value, entity, parent;
    const char* fault;  // an operation made to fail
    HRESULT hr;
    std::string currency;
  };
  const Row rows[] = {
      // Node values are in the parent's currency; without a parent there is none.
      {3, kWest, -1, nullptr, S_OK, "''"},
      {3, kWest, kGroup, nullptr, S_OK, "'USD'"},
      {8, kGermany, kWest, nullptr, S_OK, "'EUR'"},
      // Other values: none without an entity, else the resolved member's currency.
      {0, -1, -1, nullptr, S_OK, "''"},
      {0, 0, -1, nullptr, S_OK, "''"},
      {-1, 0, -1, nullptr, S_OK, "''"},
      {14, kWest, kGroup, nullptr, S_OK, "'EUR'"},
      {12, kWest, kGroup, nullptr, S_OK, "'EUR'"},
      {10, kWest, kGroup, nullptr, S_OK, "'USD'"},
      {23, kWest, kGroup, nullptr, S_OK, "'GBP'"},
      {21, kWest, -1, nullptr, S_OK, "'GBP'"},
      // Failures.
      {3, kWest, kNoSuchEntity, nullptr, QXV_E_CURRENCY, "null"},
      {14, kNoSuchEntity, kGroup, nullptr, QXV_E_MEMBER, "null"},
      {-1, kWest, kGroup, nullptr, QXV_E_MEMBER, "null"},  // no currency for no value
      {20, kWest, kGroup, "IQxvDSValues::GetCurrencyOfValue", QXV_E_MEMBER, "null"},
      {20, kWest, kGroup, "IQxvDSCurrencies::GetCurrencyLabel", QXV_E_MEMBER, "null"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("value " + std::to_string(r.value) + ", entity " + std::to_string(r.entity) + ", parent " +
                 std::to_string(r.parent) + (r.fault ? std::string(", ") + r.fault + " failing" : ""));
    QxMemResetFaults();
    if (r.fault) QxMemFailOperation(r.fault, kInjected);
    Current(r.value, r.entity, r.parent);
    BSTR currency = nullptr;
    EXPECT_HR(r.hr, m_values->Currency(&currency));
    EXPECT_EQ(Take(currency), r.currency);
    EXPECT_EQ(ReportLines(), FAILED(r.hr) ? std::vector<std::string>{Rep(r.hr, 1, "")} : std::vector<std::string>{});
  }
}

}  // namespace
