// QX.Node as a rule script calls it by name: the ownership values, the
// consolidation method and the relations and counts of the organisation by
// period over the sample application in 2024 (France not yet below West) and
// 2025, without and with statutory descendant information (a test double of
// its interface); the cleanup of Method's private data buffer on every path;
// InitMembers, presets and guards.
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Dimensions/CQxvRulesOMNodes.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

constexpr LONG kProportion = 3;  // a node value: the data unit has a parent
constexpr LONG kConsolidate = 2;

std::string N(HRESULT hr, LONG flags = 1, const std::string& param = "") {
  return QxRepIn("CQxvRulesOMNodes.cpp", hr, flags, flags, param);
}

// The statutory descendant information of one consolidation parent in one
// period, as the Node object asks it: the percentages as fractions and the
// method of each entity it holds. Counts the getters' calls; fails them all
// with `failure` when set; answers a query with no interface when nullQuery.
// The test owns it; the references others take are counted in refs.
class StatutoryDouble final : public IQxvStatutoryDescendantInfo {
 public:
  struct Record {
    double pcon, pown, pdown;
    LONG method;
  };
  QX_BEGIN_INTERFACE_TABLE(StatutoryDouble)
  QX_INTERFACE(IQxvStatutoryDescendantInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvStatutoryDescendantInfo)
  QX_END_INTERFACE_TABLE()

  LONG scenario = kActual, year = k2025, period = kJan, parent = kWest;
  std::map<LONG, Record> records;
  HRESULT failure = S_OK;
  bool nullQuery = false;
  int calls = 0;
  ULONG refs = 0;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (nullQuery && ppv && IsEqualIID(riid, IID_IQxvStatutoryDescendantInfo)) {
      *ppv = nullptr;
      return S_OK;
    }
    return QxInternalQueryInterface(this, QxInterfaceTable(), riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*, IUnknown*, DOUBLE) override { return E_NOTIMPL; }
  HRESULT InitStatutoryDescendantArray(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetImmediateChildOfConsolidationParent(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetPConPrior(LONG, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT GetPOwnPrior(LONG, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT GetPDirectOwnPrior(LONG, DOUBLE*) override { return E_NOTIMPL; }
  HRESULT GetMethodPrior(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetPCon(LONG s, LONG y, LONG p, LONG par, LONG e, VARIANT_BOOL* found, DOUBLE* d) override {
    return Get(s, y, p, par, e, found, d, &Record::pcon);
  }
  HRESULT GetPOwn(LONG s, LONG y, LONG p, LONG par, LONG e, VARIANT_BOOL* found, DOUBLE* d) override {
    return Get(s, y, p, par, e, found, d, &Record::pown);
  }
  HRESULT GetPDirectOwn(LONG s, LONG y, LONG p, LONG par, LONG e, VARIANT_BOOL* found, DOUBLE* d) override {
    return Get(s, y, p, par, e, found, d, &Record::pdown);
  }
  HRESULT GetMethod(LONG s, LONG y, LONG p, LONG par, LONG e, VARIANT_BOOL* found, LONG* method) override {
    return Get(s, y, p, par, e, found, method, &Record::method);
  }

 private:
  template <class T>
  HRESULT Get(LONG s, LONG y, LONG p, LONG par, LONG e, VARIANT_BOOL* found, T* out, T Record::*field) {
    ++calls;
    *found = VARIANT_FALSE;
    *out = static_cast<T>(std::is_same_v<T, LONG> ? -1 : 0);
    if (FAILED(failure)) return failure;
    auto it = records.find(e);
    if (s != scenario || y != year || p != period || par != parent || it == records.end()) return S_OK;
    *found = VARIANT_TRUE;
    *out = it->second.*field;
    return S_OK;
  }
};

class NodesTest : public DimensionScriptTest {
 protected:
  void TearDown() override {
    DimensionScriptTest::TearDown();
    EXPECT_EQ(m_info.refs, 0u) << "references to the statutory information left";
  }
  // France below West in Jan of the year: the node of "@POV".
  void Unit(LONG year, bool withInfo = false) {
    ASSERT_HR(S_OK, m_rules->SetRulesFunction(withInfo ? kConsolidate : 0));
    ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion, year));
    if (withInfo) {
      m_info.year = year;
      ASSERT_HR(S_OK, m_rules->InitStatutoryMembers(m_server->PElims(), nullptr,
                                                    static_cast<IQxvStatutoryDescendantInfo*>(&m_info)));
    }
    ClearReports();
  }
  void RunYear(LONG year, const std::vector<QxScriptRow>& rows, bool withInfo = false) {
    SCOPED_TRACE(std::string(year == k2024 ? "2024" : "2025") + (withInfo ? ", with statutory information" : ""));
    Unit(year, withInfo);
    RunRows(u"Node", nullptr, rows);
  }

  StatutoryDouble m_info;
};

const char* const kOrgAndData[] = {"IQxvDSOrgByPeriod::IsDescendant", "IQxvDSData2::ReadCell",
                                   "IQxvDSData2::LoadDataToBuffer"};

TEST_F(NodesTest, OwnershipValuesFromTheParentsData) {
  const std::string badPOV = QxRepIn("CQxvRulesOMEntities.cpp", QXV_E_BAD_ENTITY, 1, 1, "NoSuch");
  const std::string parserPassesOn = QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_ENTITY, 0, 0, "");
  const std::vector<QxScriptRow> both = {
      // West owns all of Germany and Group all of West, in both years; Germany is West's holding.
      {u"PCon", {u"E#West.Germany"}, S_OK, "1", {}},
      {u"POwn", {u"e#west.germany"}, S_OK, "1", {}},
      {u"PDOwn", {u"E#West.Germany"}, S_OK, "1", {}},
      {u"DOwn", {u"E#Group.West"}, S_OK, "1", {}},
      {u"Method", {u"E#West.Germany"}, S_OK, "'Holding'", {}},
      {u"Method", {u"E#Group.West"}, S_OK, "'Global'", {}},
      // Nothing stored in Consol1 for Germany: a descendant counts whole.
      {u"Consol1", {u"E#West.Germany"}, S_OK, "1", {}},
      // East is no descendant of West: 0.0 and no method, without a read.
      {u"PCon", {u"E#West.East"}, S_OK, "0", {}, nullptr, {"IQxvDSData2::ReadCell"}},
      {u"Method", {u"E#West.East"}, S_OK, "''", {}, nullptr, {"IQxvDSData2::LoadDataToBuffer"}},
      // A relative year outside the application: the preset, without a call.
      {u"PCon", {u"Y#CUR+5"}, S_OK, "0", {}, nullptr, {kOrgAndData[0], kOrgAndData[1]}},
      {u"Method", {u"Y#CUR+5"}, S_OK, "null", {}, nullptr, {kOrgAndData[0], kOrgAndData[2]}},
      // A POV that resolves the parent to -1, or does not resolve.
      {u"PCon", {u"E#NOTUSED.France"}, QXV_E_PCON, "(empty)", {N(QXV_E_PCON)}},
      {u"Consol3", {u"E#NOTUSED.France"}, QXV_E_CONSOL3, "(empty)", {N(QXV_E_CONSOL3)}},
      {u"Method", {u"E#NOTUSED.France"}, QXV_E_METHOD, "(empty)", {N(QXV_E_METHOD)}},
      {u"POwn", {u"E#NoSuch"}, QXV_E_POWN, "(empty)", {badPOV, parserPassesOn, parserPassesOn, N(QXV_E_POWN)}},
      // Failing siblings.
      {u"PCon", {u"@POV"}, QXV_E_PCON, "(empty)", {N(QXV_E_PCON)}, "IQxvDSOrgByPeriod::IsDescendant"},
      {u"PDOwn", {u"E#West.Germany"}, QXV_E_PDOWN, "(empty)", {N(QXV_E_PDOWN)}, "IQxvDSData2::ReadCell"},
      {u"Consol2", {u"E#West.Germany"}, QXV_E_CONSOL2, "(empty)", {N(QXV_E_CONSOL2)}, "IQxvDSData2::ReadCell"},
      {u"Method", {u"E#West.Germany"}, QXV_E_METHOD, "(empty)", {N(QXV_E_METHOD)}, "IQxvDSData2::LoadDataToBuffer"},
      {u"Method", {u"E#West.Germany"}, QXV_E_METHOD, "(empty)", {N(QXV_E_METHOD)},
       "IQxvDSTreeInfo::GetItemLabel[Custom1]"},
  };
  // France is West's only from 2025, at 80 % (and 80 stored in Consol1).
  std::vector<QxScriptRow> in2024 = both, in2025 = both;
  for (const char16_t* value : {u"PCon", u"POwn", u"PDOwn", u"DOwn", u"Consol1", u"Consol2", u"Consol3"}) {
    in2024.push_back({value, {u"@POV"}, S_OK, "0", {}, nullptr, {"IQxvDSData2::ReadCell"}});
    const bool stored = std::u16string(value) != u"Consol2" && std::u16string(value) != u"Consol3";
    in2025.push_back({value, {u"@POV"}, S_OK, stored ? "0.8" : "1", {}});
  }
  in2024.push_back({u"Method", {u"@pov"}, S_OK, "''", {}});
  in2025.push_back({u"Method", {u"@pov"}, S_OK, "'Global'", {}});
  // A POV without an entity item is the current entity below the current parent.
  in2024.push_back({u"PCon", {u"P#Feb"}, S_OK, "0", {}});
  in2025.push_back({u"PCon", {u"P#Feb"}, S_OK, "0.8", {}});
  in2025.push_back({u"PCon", {u"Y#PRIOR"}, S_OK, "0", {}});  // 2024
  RunYear(k2024, in2024);
  RunYear(k2025, in2025);
}

TEST_F(NodesTest, EachOwnershipValueReadsItsOwnAccount) {
  // France below West in 2025 Jan with a different percentage in each system account.
  const std::pair<LONG, double> stored[] = {{kQxvAccountPCon, 80},    {kQxvAccountPOwn, 70},    {kQxvAccountDOwn, 60},
                                            {kQxvAccountConsol1, 50}, {kQxvAccountConsol2, 40}, {kQxvAccountConsol3, 30}};
  for (const auto& [account, percent] : stored)
    m_server->App()->SetCell({kActual, k2025, kJan, kMemViewYTD, kWest, -1, kMemValueNone, account, kFrance, 0, 0, 0, 0},
                  percent, 0, false);
  RunYear(k2025, {{u"PCon", {u"@POV"}, S_OK, "0.8", {}},
                  {u"POwn", {u"@POV"}, S_OK, "0.7", {}},
                  {u"PDOwn", {u"@POV"}, S_OK, "0.6", {}},
                  {u"DOwn", {u"@POV"}, S_OK, "0.6", {}},
                  {u"Consol1", {u"@POV"}, S_OK, "0.5", {}},
                  {u"Consol2", {u"@POV"}, S_OK, "0.4", {}},
                  {u"Consol3", {u"@POV"}, S_OK, "0.3", {}}});
}

TEST_F(NodesTest, ANodeWithoutAMethodRecordHasNoMethod) {
  // France's method cell holds 0 in Feb, and nothing of West is stored in Dec.
  m_server->App()->SetCell({kActual, k2025, kFeb, kMemViewYTD, kWest, -1, kMemValueNone, kQxvAccountMethod, kFrance, kGlobal, 0, 0, 0},
                0, 0, false);
  RunYear(k2025, {{u"Method", {u"@POV"}, S_OK, "'Global'", {}},
                  {u"Method", {u"P#Feb"}, S_OK, "''", {}},
                  {u"Method", {u"P#Dec"}, S_OK, "''", {}}});
}

TEST_F(NodesTest, CountsNeedNoParent) {
  // West's own data unit in its currency: no parent, and the counts still answer.
  ASSERT_HR(S_OK, InitMembers(kWest, -1, kValueUSD, k2025));
  ClearReports();
  RunRows(u"Node", nullptr,
          {{u"NumChild", {u"@POV"}, S_OK, "2", {}},
           {u"NumChild", {u"E#Group"}, S_OK, "3", {}},
           {u"NumBase", {u"P#Feb"}, S_OK, "2", {}},
           {u"NumDescendant", {u"Y#2025"}, S_OK, "2", {}}});
}

TEST_F(NodesTest, StatutoryInformationThatHoldsTheNodeComesFirst) {
  m_info.records[kFrance] = {0.6, 0.7, 0.55, kProportional};
  const std::vector<const char*> untouched(std::begin(kOrgAndData), std::end(kOrgAndData));
  const std::vector<QxScriptRow> both = {
      // The information's values, unchanged, without asking the organisation or the data.
      {u"PCon", {u"@POV"}, S_OK, "0.6", {}, nullptr, untouched},
      {u"POwn", {u"@POV"}, S_OK, "0.7", {}, nullptr, untouched},
      {u"PDOwn", {u"@POV"}, S_OK, "0.55", {}, nullptr, untouched},
      {u"DOwn", {u"@POV"}, S_OK, "0.55", {}, nullptr, untouched},
      {u"Method", {u"@POV"}, S_OK, "'Proportional'", {}, nullptr, untouched},
      // A node it does not hold comes from the data.
      {u"PCon", {u"E#West.Germany"}, S_OK, "1", {}},
      {u"Method", {u"E#West.Germany"}, S_OK, "'Holding'", {}},
  };
  std::vector<QxScriptRow> in2024 = both, in2025 = both;
  // Consol1 never asks the information: in 2024 France is no node of West.
  in2024.push_back({u"Consol1", {u"@POV"}, S_OK, "0", {}});
  in2025.push_back({u"Consol1", {u"@POV"}, S_OK, "0.8", {}});
  RunYear(k2024, in2024, true);
  RunYear(k2025, in2025, true);

  m_info.failure = kQxInjected;
  RunYear(k2025,
          {{u"PCon", {u"@POV"}, QXV_E_PCON, "(empty)", {N(QXV_E_PCON)}},
           {u"Method", {u"@POV"}, QXV_E_METHOD, "(empty)", {N(QXV_E_METHOD)}},
           {u"Consol1", {u"@POV"}, S_OK, "0.8", {}}},
          true);
  EXPECT_GT(m_info.calls, 0);
  // The next data unit's InitMembers lets the Node object's hold go.
  Unit(k2025);
  EXPECT_FALSE(m_rules->m_pNodeObj->m_pStatutoryDescendantInfo);
}

// The same questions answered by the component's own statutory information,
// built for West in 2025 Jan as the host builds it: France at 80 % in the
// node's period, and nothing of it in the prior period (2024 Dec, before it
// joined West), both from the information without a read.
TEST_F(NodesTest, TheComponentsStatutoryInformationAnswersTheNode) {
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  QxMemServer& s = *m_server;
  ASSERT_HR(S_OK, info->Initialize(s.Metadata(), s.Data(), s.OrgByPeriod(), s.ErrorHandler(), 0.0));
  ASSERT_HR(S_OK, info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
  ASSERT_HR(S_OK, m_rules->SetRulesFunction(kConsolidate));
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion, k2025));
  ASSERT_HR(S_OK, m_rules->InitStatutoryMembers(s.PElims(), nullptr,
                                                static_cast<IQxvStatutoryDescendantInfo*>(info.Get())));
  ClearReports();
  const std::vector<const char*> untouched(std::begin(kOrgAndData), std::end(kOrgAndData));
  RunRows(u"Node", nullptr,
          {{u"PCon", {u"@POV"}, S_OK, "0.8", {}, nullptr, untouched},
           {u"POwn", {u"@POV"}, S_OK, "0.8", {}, nullptr, untouched},
           {u"PDOwn", {u"@POV"}, S_OK, "0.8", {}, nullptr, untouched},
           {u"Method", {u"@POV"}, S_OK, "'Global'", {}, nullptr, untouched},
           {u"PCon", {u"E#West.Germany"}, S_OK, "1", {}, nullptr, untouched},
           {u"Method", {u"E#West.Germany"}, S_OK, "'Holding'", {}, nullptr, untouched},
           // The prior period, held by the information.
           {u"PCon", {u"Y#2024.P#Dec"}, S_OK, "0", {}, nullptr, untouched},
           {u"Method", {u"Y#2024.P#Dec"}, S_OK, "''", {}, nullptr, untouched},
           {u"PCon", {u"E#West.Germany.Y#2024.P#Dec"}, S_OK, "1", {}, nullptr, untouched},
           // Periods and nodes it does not hold come from the organisation and the data.
           {u"PCon", {u"P#Feb"}, S_OK, "0.8", {}},
           {u"PCon", {u"Y#PRIOR"}, S_OK, "0", {}},
           {u"DOwn", {u"E#Group.West"}, S_OK, "1", {}}});
  // A failed build leaves nothing found: the data answers.
  QxMemFailOperation("IQxvDSOrgByPeriod::GetChildren", kQxInjected);
  EXPECT_HR(kQxInjected, info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
  QxMemResetFaults();
  ClearReports();
  RunRows(u"Node", nullptr, {{u"PCon", {u"@POV"}, S_OK, "0.8", {}}, {u"PCon", {u"Y#2024.P#Dec"}, S_OK, "0", {}}});
}

TEST_F(NodesTest, RelationsAndCountsOfTheOrganisationByPeriod) {
  const std::vector<QxScriptRow> both = {
      {u"IsChild", {u"West", u"France", u"Y#2025"}, S_OK, "TRUE", {}},
      {u"IsChild", {u"West", u"France", u"Y#2024"}, S_OK, "FALSE", {}},
      {u"IsChild", {u"Group", u"West", u""}, S_OK, "TRUE", {}},
      {u"IsDescendant", {u"Group", u"Germany", u""}, S_OK, "TRUE", {}},
      {u"IsDescendant", {u"East", u"", u""}, S_OK, "FALSE", {}},
      // An empty parent label is looked up too, and no entity has it.
      {u"IsDescendant", {u"", u"France", u""}, QXV_E_ISDESCENDANT, "(empty)", {N(QXV_E_ISDESCENDANT)}},
      {u"IsChild", {u"West", u"NoSuch", u""}, QXV_E_ISCHILD, "(empty)", {N(QXV_E_ISCHILD)}},
      {u"IsChild", {u"West", u"France", u"S#NoSuch"}, QXV_E_ISCHILD, "(empty)",
       {QxRepIn("CQxvRulesOMScenarios.cpp", QXV_E_BAD_SCENARIO, 1, 1, "NoSuch"),
        QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_SCENARIO, 0, 0, ""),
        QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_SCENARIO, 0, 0, ""), N(QXV_E_ISCHILD)}},
      {u"IsDescendant", {u"Group", u"", u""}, QXV_E_ISDESCENDANT, "(empty)", {N(QXV_E_ISDESCENDANT)},
       "IQxvDSOrgByPeriod::IsDescendant"},
      // IsBase: a member with children is no base member, whatever the parent label says.
      {u"IsBase", {u"East", u"West", u""}, S_OK, "FALSE", {}, nullptr, {"IQxvDSOrgByPeriod::IsDescendant"}},
      {u"IsBase", {u"", u"France", u""}, S_OK, "TRUE", {}},
      {u"IsBase", {u"West", u"Germany", u""}, S_OK, "TRUE", {}},
      // A parent label that is no entity fails, never asking about the ID -1.
      {u"IsBase", {u"NoSuch", u"France", u""}, QXV_E_ISBASE, "(empty)", {N(QXV_E_ISBASE)}, nullptr,
       {"IQxvDSOrgByPeriod::IsDescendant"}},
      {u"IsBase", {u"West", u"NoSuch", u""}, QXV_E_ISBASE, "(empty)", {N(QXV_E_ISBASE)}},
      {u"IsBase", {u"West", u"", u""}, QXV_E_ISBASE, "(empty)", {N(QXV_E_ISBASE)}, "IQxvDSOrgByPeriod::HasChildren"},
      // Counts.
      {u"NumChild", {u"@POV"}, S_OK, "0", {}},
      {u"NumChild", {u"E#Group"}, S_OK, "3", {}},
      {u"NumChild", {u"E#West"}, QXV_E_NUMCHILD, "(empty)", {N(QXV_E_NUMCHILD), N(QXV_E_NUMCHILD, 0)},
       "IQxvDSOrgByPeriod::GetNumChildren"},
      {u"NumBase", {u"E#West"}, QXV_E_NUMBASE, "(empty)", {N(kQxInjected, 0), N(QXV_E_NUMBASE)},
       "IQxvDSOrgByPeriod::GetNumBase"},
      {u"NumDescendant", {u"E#NoSuch"}, QXV_E_NUMDESCENDANT, "(empty)",
       {QxRepIn("CQxvRulesOMEntities.cpp", QXV_E_BAD_ENTITY, 1, 1, "NoSuch"),
        QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_ENTITY, 0, 0, ""), QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_ENTITY, 0, 0, ""),
        N(QXV_E_BAD_ENTITY, 0), N(QXV_E_NUMDESCENDANT)}},
  };
  // France enters West in 2025: the node's own period decides.
  std::vector<QxScriptRow> in2024 = both, in2025 = both;
  in2024.insert(in2024.end(), {{u"IsChild", {u"West", u"", u""}, S_OK, "FALSE", {}},
                               {u"IsDescendant", {u"Group", u"", u""}, S_OK, "FALSE", {}},
                               {u"IsBase", {u"West", u"France", u""}, S_OK, "FALSE", {}},
                               {u"NumChild", {u"E#West"}, S_OK, "1", {}},
                               {u"NumBase", {u"E#Group"}, S_OK, "3", {}},
                               {u"NumDescendant", {u"E#Group"}, S_OK, "4", {}}});
  in2025.insert(in2025.end(), {{u"IsChild", {u"West", u"", u""}, S_OK, "TRUE", {}},
                               {u"IsDescendant", {u"Group", u"", u""}, S_OK, "TRUE", {}},
                               {u"IsBase", {u"West", u"France", u""}, S_OK, "TRUE", {}},
                               {u"NumChild", {u"E#West"}, S_OK, "2", {}},
                               {u"NumChild", {u"E#West.Y#PRIOR"}, S_OK, "1", {}},
                               {u"NumBase", {u"E#Group"}, S_OK, "4", {}},
                               {u"NumDescendant", {u"E#Group"}, S_OK, "5", {}}});
  RunYear(k2024, in2024);
  RunYear(k2025, in2025);
}

// Method's private data buffer is made, emptied and released on every way out.
TEST_F(NodesTest, MethodCleansItsBufferOnEveryPath) {
  Unit(k2025);
  QxComPtr<IDispatch> node = Object(u"Node");
  const struct {
    const char* fault;
    HRESULT hr;
    std::string result;
    unsigned clears;           // emptied once its interface was obtained
    unsigned endEnumerations;  // the open enumeration ended
  } rows[] = {
      {nullptr, S_OK, "'Holding'", 1, 1},
      {"IQxvDSData2::LoadDataToBuffer", QXV_E_METHOD, "(empty)", 0, 0},
      {"IQxvMDDataBuffer::GetNumSubCubes", QXV_E_METHOD, "(empty)", 1, 0},
      {"IQxvMDDataBuffer::FindBlock", QXV_E_METHOD, "(empty)", 1, 1},
      {"IQxvMDDataBuffer::GetRecord", QXV_E_METHOD, "(empty)", 1, 1},
      {"IQxvMDDataBuffer::EndEnumeration", QXV_E_METHOD, "(empty)", 1, 2},
      {"IQxvDSTreeInfo::GetItemLabel[Custom1]", QXV_E_METHOD, "(empty)", 1, 1},
      // A buffer that cannot be emptied fails the call with its own code, unreported.
      {"IQxvMDDataBuffer::Clear", kQxInjected, "(empty)", 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fault ? r.fault : "no failure");
    const long live = QxMemLiveObjects();
    QxMemResetFaults();
    ClearReports();
    if (r.fault) QxMemFailOperation(r.fault, kQxInjected);
    QxScriptResult got = QxScriptCall(node.Get(), u"Method", {u"E#West.Germany"});
    EXPECT_HR(r.hr, got.hr);
    EXPECT_EQ(got.text, r.result);
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::Clear"), r.clears);
    EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::EndEnumeration"), r.endEnumerations);
    EXPECT_EQ(QxMemLiveObjects(), live) << "a data buffer left behind";
    EXPECT_EQ(ReportLines(nullptr).size(), r.hr == kQxInjected || r.hr == S_OK ? 0u : 1u);
  }

  // A buffer that cannot be made: its creation's code, no buffer to empty.
  QxMemResetFaults();
  ClearReports();
  QxTestFailCoCreateInstance(CLSID_QxvMDDataBuffer, kQxInjected);
  QxScriptResult got = QxScriptCall(node.Get(), u"Method", {u"E#West.Germany"});
  EXPECT_HR(kQxInjected, got.hr);
  EXPECT_EQ(ReportLines(nullptr), (std::vector<std::string>{N(kQxInjected)}));
  EXPECT_EQ(QxMemCallCount("IQxvMDDataBuffer::Clear"), 0u);
}

// Method takes the Custom1 member of the first record with a value: records
// without data or with the value 0.0 do not count.
TEST_F(NodesTest, MethodSkipsRecordsWithoutAValue) {
  Unit(k2025);
  CMemApplication& app = *m_server->App();
  auto method = [&](LONG custom1, double value) {
    app.SetCell({kActual, k2025, kJan, 2, kWest, -1, 0, kQxvAccountMethod, kFrance, custom1, 0, 0, 0}, value, 0,
                false);
  };
  QxComPtr<IDispatch> node = Object(u"Node");
  // Global holds 1 in the sample; a record before it in the buffer's order without a value is passed over.
  method(kHolding, 0.0);
  EXPECT_EQ(QxScriptCall(node.Get(), u"Method", {u"@POV"}).text, "'Global'");
  method(kGlobal, QxNoData());
  EXPECT_EQ(QxScriptCall(node.Get(), u"Method", {u"@POV"}).text, "''");
  method(kEquity, 1.0);
  EXPECT_EQ(QxScriptCall(node.Get(), u"Method", {u"@POV"}).text, "'Equity'");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(NodesTest, InitMembersAndTheStatutoryInformationQuery) {
  Unit(k2025);
  CQxvRulesOMNodes& node = *m_rules->m_pNodeObj;
  // An object without the interface fails the call, reported with its own code; no node is current then.
  QxComPtr<IUnknown> noInfo;
  ASSERT_HR(S_OK, m_server->SQL()->QueryInterface(IID_IUnknown, noInfo.PutVoid()));
  EXPECT_HR(E_NOINTERFACE, node.InitMembers(kActual, k2025, kJan, kFrance, kWest, noInfo.Get()));
  EXPECT_EQ(node.m_lEntity, -1);
  EXPECT_EQ(node.m_lParent, -1);
  EXPECT_EQ(ReportLines(nullptr), (std::vector<std::string>{N(E_NOINTERFACE)}));
  // Without a node entity an empty member label is no member: the organisation is not asked.
  TestBstr group(u"Group"), none(u"");
  VARIANT_BOOL flag = VARIANT_TRUE;
  QxMemResetFaults();
  EXPECT_HR(QXV_E_ISDESCENDANT, node.IsDescendant(group.Get(), none.Get(), none.Get(), &flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(QxMemCallCount("IQxvDSOrgByPeriod::IsDescendant"), 0u);
  ClearReports();
  m_info.nullQuery = true;
  EXPECT_HR(QXV_E_NOINTERFACE,
            node.InitMembers(kActual, k2025, kJan, kFrance, kWest, static_cast<IQxvStatutoryDescendantInfo*>(&m_info)));
  EXPECT_EQ(ReportLines(nullptr), (std::vector<std::string>{N(QXV_E_NOINTERFACE, 1, "IQxvStatutoryDescendantInfo")}));
  m_info.nullQuery = false;
  EXPECT_HR(S_OK, node.InitMembers(kActual, k2025, kJan, kGermany, kWest, nullptr));
  DOUBLE value = -1;
  TestBstr pov(u"@POV");
  EXPECT_HR(S_OK, node.PCon(pov.Get(), &value));
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(m_info.refs, 0u);

  // The workers, called directly.
  EXPECT_HR(S_OK, node.GetPDOwn(CWideString(u"E#West.France"), &value));
  EXPECT_EQ(value, 0.8);
  EXPECT_HR(S_OK, node.GetConsolValue(CWideString(u"E#West.France"), kQxvAccountConsol1, &value));
  EXPECT_EQ(value, 0.8);
  EXPECT_HR(E_INVALIDARG, node.GetConsolValue(CWideString(u"E#West.France"), kQxvAccountPCon, &value));
  EXPECT_EQ(value, 0.0);
  LONG count = -1;
  EXPECT_HR(S_OK, node.GetNumBase(CWideString(u"E#Group"), &count, 0));
  EXPECT_EQ(count, 4);
}

TEST_F(NodesTest, PresetsAndGuards) {
  Unit(k2025);
  CQxvRulesOMNodes& node = *m_rules->m_pNodeObj;
  TestBstr pov(u"E#NOTUSED.France"), empty(u""), bad(u"NoSuch");
  DOUBLE value = 5;
  BSTR text = reinterpret_cast<BSTR>(1);
  VARIANT_BOOL flag = VARIANT_TRUE;
  LONG count = 5;
  EXPECT_HR(QXV_E_PCON, node.PCon(pov.Get(), &value));
  EXPECT_EQ(value, 0.0);
  EXPECT_HR(QXV_E_METHOD, node.Method(pov.Get(), &text));
  EXPECT_EQ(text, nullptr);
  EXPECT_HR(QXV_E_ISBASE, node.IsBase(bad.Get(), empty.Get(), empty.Get(), &flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_HR(QXV_E_NUMBASE, node.NumBase(bad.Get(), &count));
  EXPECT_EQ(count, 0);
  EXPECT_HR(E_POINTER, node.PCon(empty.Get(), nullptr));
  EXPECT_HR(E_POINTER, node.IsChild(empty.Get(), empty.Get(), empty.Get(), nullptr));

  // Before Initialize the values and Method refuse first, the relations and counts check the pointer first.
  auto fresh = QxvMakeObject<CQxvRulesOMNodes>();
  ClearReports();
  EXPECT_HR(E_UNEXPECTED, fresh->PCon(empty.Get(), nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->Method(empty.Get(), nullptr));
  EXPECT_HR(E_POINTER, fresh->IsChild(empty.Get(), empty.Get(), empty.Get(), nullptr));
  EXPECT_HR(E_POINTER, fresh->NumChild(empty.Get(), nullptr));
  value = 5;
  EXPECT_HR(E_UNEXPECTED, fresh->Consol2(empty.Get(), &value));
  EXPECT_EQ(value, 0.0);
  count = 5;
  EXPECT_HR(E_UNEXPECTED, fresh->NumDescendant(empty.Get(), &count));
  EXPECT_EQ(count, 0);
  EXPECT_HR(E_UNEXPECTED, fresh->InitMembers(kActual, k2025, kJan, kFrance, kWest, nullptr));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
