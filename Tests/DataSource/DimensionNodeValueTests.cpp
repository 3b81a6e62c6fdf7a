// The Node object's members and statutory information, and the Value object's
// relative currency members.
#include <memory>
#include <string>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Dimensions/CQxvRulesOMNodes.h"
#include "Dimensions/CQxvRulesOMValues.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// Answers IQxvStatutoryDescendantInfo with success and no interface.
class NullAnswering : public IUnknown {
 public:
  // The output is cleared before the interface is looked at, so the S_OK given for
  // IQxvStatutoryDescendantInfo comes with a null pointer. A caller that checks the HRESULT alone
  // would take that for an object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      return S_OK;
    }
    return IsEqualIID(riid, IID_IQxvStatutoryDescendantInfo) ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed because the test keeps this object on its stack: no Release may end its
  // life.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// Gives each test a server over the sample application, its metadata interface and a rules object.
// The rules object is created but not initialised here; the node test just passes it on.
class DimensionNodeValueTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
  }
  void TearDown() override {
    // The metadata interface came from the server, so it is let go before the server is destroyed.
    m_metadata.Reset();
    m_rules.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  IUnknown* Rules() { return static_cast<IQxvDSRulesOM*>(m_rules.Get()); }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
};

// Checks the five ids of the current node together. Five times -1 is the state with no current
// node.
void ExpectNode(const CQxvRulesOMNodes& node, LONG s, LONG y, LONG p, LONG e, LONG parent) {
  EXPECT_EQ(node.m_lScenario, s);
  EXPECT_EQ(node.m_lYear, y);
  EXPECT_EQ(node.m_lPeriod, p);
  EXPECT_EQ(node.m_lEntity, e);
  EXPECT_EQ(node.m_lParent, parent);
}

TEST_F(DimensionNodeValueTest, NodeInitMembersTakesTheNodeAndHoldsTheStatutoryInformation) {
  auto node = QxvMakeObject<CQxvRulesOMNodes>();
  // Before Initialize even good ids are refused, and the members stay at -1 instead of taking
  // them.
  EXPECT_HR(E_UNEXPECTED, node->InitMembers(kActual, k2025, kJan, kGermany, kWest, nullptr));
  ExpectNode(*node.Get(), -1, -1, -1, -1, -1);
  ASSERT_HR(S_OK, node->Initialize(m_metadata.Get(), Rules(), m_server->OrgByPeriod(), m_server->Data()));
  node->m_pIUnkErrorHandler = m_server->ErrorHandler();

  // Without information.
  EXPECT_HR(S_OK, node->InitMembers(kActual, k2025, kJan, kGermany, kWest, nullptr));
  ExpectNode(*node.Get(), kActual, k2025, kJan, kGermany, kWest);
  EXPECT_EQ(node->m_pStatutoryDescendantInfo.Get(), nullptr);

  // With it: held with a reference until the next InitMembers.
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  IQxvStatutoryDescendantInfo* itf = info.Get();
  // COM shows a reference count only as the answer of AddRef or Release, so the pair reads it and
  // leaves it as it was: with one holder AddRef makes 2 and Release answers 1.
  auto refs = [&] {
    itf->AddRef();
    return itf->Release();
  };
  // Later counts are compared with this one, so the checks don't depend on how many references the
  // test itself holds.
  const ULONG before = refs();
  EXPECT_HR(S_OK, node->InitMembers(kActual, k2025, kFeb, kFrance, kWest, static_cast<IDispatch*>(itf)));
  ExpectNode(*node.Get(), kActual, k2025, kFeb, kFrance, kWest);
  EXPECT_EQ(node->m_pStatutoryDescendantInfo.Get(), itf);
  EXPECT_EQ(refs(), before + 1);
  EXPECT_HR(S_OK, node->InitMembers(kBudget, k2024, kMar, kEast, kGroup, nullptr));
  EXPECT_EQ(node->m_pStatutoryDescendantInfo.Get(), nullptr);
  EXPECT_EQ(refs(), before);
  EXPECT_TRUE(Reports().empty());

  // An object that is no statutory information: reported once, and no node is current.
  struct Row {
    const char* name;
    IUnknown* info;
    HRESULT hr;
    // The parameter text expected in the report. It is empty where the object itself refused, and
    // names the interface where the object answered success with null.
    const char* param;
  };
  CountingDispatch other;
  NullAnswering nullAnswering;
  for (const Row& r : {Row{"refuses the interface", &other, E_NOINTERFACE, ""},
                       Row{"answers null", &nullAnswering, QXV_E_NOINTERFACE, "IQxvStatutoryDescendantInfo"}}) {
    SCOPED_TRACE(r.name);
    // Each row starts from a node that holds information. The -1 ids and the null pointer below
    // therefore show that the failed call dropped the earlier state, not that nothing had been
    // set.
    EXPECT_HR(S_OK, node->InitMembers(kActual, k2025, kFeb, kFrance, kWest, static_cast<IDispatch*>(itf)));
    ClearReports();
    // A refusal keeps the object's own code, E_NOINTERFACE. Success with a null pointer has no
    // failure code to pass on and becomes QXV_E_NOINTERFACE.
    EXPECT_HR(r.hr, node->InitMembers(kActual, k2025, kJan, kGermany, kWest, r.info));
    ExpectNode(*node.Get(), -1, -1, -1, -1, -1);
    EXPECT_EQ(node->m_pStatutoryDescendantInfo.Get(), nullptr);
    EXPECT_EQ(refs(), before);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_HR(r.hr, reports[0].hr);
    EXPECT_EQ(reports[0].flag1, 1);
    EXPECT_EQ(reports[0].flag2, 1);
    EXPECT_EQ(U8(reports[0].param), r.param);
    EXPECT_EQ(U8(reports[0].file), "CQxvRulesOMNodes.cpp");
    EXPECT_EQ(reports[0].handlerId, m_server->ErrorHandlerId());
  }
  EXPECT_EQ(other.refs, 0);

  // The reset's Uninitialize lets the information go.
  EXPECT_HR(S_OK, node->InitMembers(kActual, k2025, kFeb, kFrance, kWest, static_cast<IDispatch*>(itf)));
  node->Uninitialize();
  EXPECT_EQ(refs(), before);
  EXPECT_HR(E_UNEXPECTED, node->InitMembers(kActual, k2025, kFeb, kFrance, kWest, nullptr));
  ExpectNode(*node.Get(), -1, -1, -1, -1, -1);
}

// Uses EXPECT_HR throughout because the fatal ASSERT macros return without a value and can't stand
// in a function that returns one.
QxComPtr<IQxvDSEntities> EntitiesOf(IQxvDSMetadata* metadata) {
  QxComPtr<IUnknown> object;
  EXPECT_HR(S_OK, metadata->GetEntities(object.Put()));
  QxComPtr<IQxvDSEntities> entities;
  EXPECT_HR(S_OK, object->QueryInterface(IID_IQxvDSEntities, entities.PutVoid()));
  return entities;
}

TEST_F(DimensionNodeValueTest, RelativeValueMembersResolveThroughTheDefaultCurrencies) {
  QxComPtr<IQxvDSEntities> entities = EntitiesOf(m_metadata.Get());
  // Corporate keeps GBP (23: adjustments 22, total 21); its parent Group keeps USD (17, 16, 15).
  struct Row {
    // The value id goes in and the resolved one comes out. 14, 13 and 12 follow the entity's
    // currency, so Corporate gives 23, 22 and 21; 11, 10 and 9 follow the parent's, so Group gives
    // 17, 16 and 15. Without a parent (-1) the latter three become 8. Ids that are not relative,
    // such as 23, come back unchanged.
    LONG entity, parent, in, out;
  } rows[] = {
      {kCorporate, kGroup, 14, kValueGBP},     {kCorporate, kGroup, 13, kValueGBP - 1},
      {kCorporate, kGroup, 12, kValueGBP - 2}, {kCorporate, kGroup, 11, kValueUSD},
      {kCorporate, kGroup, 10, kValueUSD - 1}, {kCorporate, kGroup, 9, kValueUSD - 2},
      {kCorporate, -1, 11, 8},                 {kCorporate, -1, 10, 8},
      {kCorporate, -1, 9, 8},                  {kCorporate, -1, 14, kValueGBP},
      {0, kGroup, 5, 0},                       {0, kGroup, 20, 0},
      {kCorporate, kGroup, 0, 0},              {kCorporate, kGroup, 8, 8},
      {kCorporate, kGroup, 23, 23},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.entity) + "/" + std::to_string(r.parent) + " value " + std::to_string(r.in));
    LONG v = r.in;
    EXPECT_HR(S_OK, QxResolveValueMember(entities.Get(), r.entity, r.parent, &v));
    EXPECT_EQ(v, r.out);
  }
  // The value is both input and output, so 14 must still be there after each failure. The injected
  // E_INVALIDARG is not passed on but answered as E_FAIL.
  LONG v = 14;
  EXPECT_HR(E_FAIL, QxResolveValueMember(nullptr, kCorporate, kGroup, &v));
  EXPECT_EQ(v, 14);
  QxMemFailOperation("IQxvDSEntities::GetDefaultCurrencyValueID", E_INVALIDARG);
  EXPECT_HR(E_FAIL, QxResolveValueMember(entities.Get(), kCorporate, kGroup, &v));
  EXPECT_EQ(v, 14);
  EXPECT_HR(E_POINTER, QxResolveValueMember(entities.Get(), kCorporate, kGroup, nullptr));
  // The resolver hands back its code without reporting it. The report comes from the calling
  // method, as the next test shows for Member.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DimensionNodeValueTest, ValueMemberShowsACurrencyMemberAsItsRelativeMember) {
  auto values = QxvMakeObject<CQxvRulesOMValues>();
  ASSERT_HR(S_OK, values->Initialize(m_metadata.Get()));
  values->m_pIUnkErrorHandler = m_server->ErrorHandler();
  struct Row {
    LONG value, entity, parent;
    const char* shown;
  } rows[] = {
      {kValueGBP, kCorporate, kGroup, "<Entity Currency>"},
      {kValueGBP - 1, kCorporate, kGroup, "<Entity Curr Adjs>"},
      {kValueGBP - 2, kCorporate, kGroup, "GBP Total"},  // totals show their own label
      {kValueUSD, kCorporate, kGroup, "<Parent Currency>"},
      {kValueUSD - 1, kCorporate, kGroup, "<Parent Curr Adjs>"},
      {kValueUSD, kCorporate, -1, "USD"},
      {kValueEUR, kCorporate, kGroup, "EUR"},
      {3, kCorporate, kGroup, "[Proportion]"},
      {14, kCorporate, kGroup, "<Entity Currency>"},
  };
  // The reverse of the resolution above: 23 is Corporate's own currency and shows as the entity's,
  // 17 is Group's and shows as the parent's. USD without a parent, and EUR, which neither uses,
  // keep their labels.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.value) + " for " + std::to_string(r.entity) + "/" + std::to_string(r.parent));
    values->m_lCurrentMemberID = r.value;
    values->m_lEntity = r.entity;
    values->m_lParent = r.parent;
    BSTR shown = nullptr;
    EXPECT_HR(S_OK, values->Member(&shown));
    EXPECT_EQ(U8Bstr(shown), r.shown);
    SysFreeString(shown);
  }

  // A resolution that fails is the method's failure.
  values->m_lCurrentMemberID = kValueGBP;
  QxMemFailOperation("IQxvDSEntities::GetDefaultCurrencyValueID", E_INVALIDARG);
  ClearReports();
  // A pointer that is not null, so that the null found afterwards proves that Member clears its
  // output on failure.
  BSTR shown = reinterpret_cast<BSTR>(1);
  EXPECT_HR(QXV_E_MEMBER, values->Member(&shown));
  EXPECT_EQ(shown, nullptr);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_HR(QXV_E_MEMBER, reports[0].hr);
  EXPECT_EQ(U8(reports[0].file), "CQxvRulesOMValues.cpp");
}

}  // namespace
