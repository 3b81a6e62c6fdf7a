// ConTestFixture.h - the fixture of the consolidation tests: the sample
// application, a rules object set up as the host sets it up for one node
// under Consolidate (the node's [Proportion] data unit with its node cube, the
// parent's statutory descendant information, the elimination component), a
// source record of France made the consolidation source cell, and what the
// node cube, the elimination component and the data component received.
#pragma once

#include <optional>
#include <vector>

#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "RulesOMScriptTest.h"

namespace qx_con_test {

using namespace qx_sample;

constexpr LONG kProportion = 3;  // the node's data unit: the value the host runs Consolidate for
constexpr LONG kToNode = 5;      // what a destination without a value takes
constexpr LONG kElimination = 4;
constexpr LONG kYTD = kMemViewYTD;
constexpr const char* kHandOver = "IQxvDSData2::WriteConsolidationDetails";

class ConTest : public RulesOMScriptTest {
 protected:
  void SetUp() override {
    RulesOMScriptTest::SetUp();
    ASSERT_HR(S_OK, Node(kFrance, kWest));
  }
  void TearDown() override {
    m_info.Reset();
    RulesOMScriptTest::TearDown();
  }

  // The node entity below parent in 2025 Jan, as the host sets it up for the
  // Consolidate routine; elims and the statutory information may be left out.
  HRESULT Node(LONG entity, LONG parent, bool withElims = true, bool withInfo = true, LONG period = kJan) {
    HRESULT hr = Unit(2, entity, parent, kProportion, period);
    if (FAILED(hr)) return hr;
    m_info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
    hr = m_info->Initialize(m_server->Metadata(), m_server->Data(), m_server->OrgByPeriod(), m_server->ErrorHandler(),
                            0.0);
    if (SUCCEEDED(hr)) hr = m_info->InitStatutoryDescendantArray(kActual, k2025, period, parent);
    if (SUCCEEDED(hr))
      hr = m_rules->InitStatutoryMembers(withElims ? m_server->PElims() : nullptr, nullptr,
                                         withInfo ? static_cast<IQxvStatutoryDescendantInfo*>(m_info.Get()) : nullptr);
    QxMemResetFaults();
    ClearReports();
    return hr;
  }

  // A record of an entity's data in EUR made the consolidation source cell.
  void Source(LONG account, LONG icp, LONG c1, LONG c2, double value, LONG c3 = 0, LONG c4 = 0,
              LONG entity = kFrance) {
    ASSERT_HR(S_OK, m_rules->InitConsolSourceMembers(kActual, k2025, kJan, kYTD, entity, -1, kValueEUR, account, icp,
                                                     c1, c2, c3, c4, value));
  }
  void SalesWidgets(double value = 800) { Source(kSales, kQxvICPNone, kWidgets, 0, value); }

  // QX.Con as a script calls it.
  HRESULT Con(const char16_t* destination, double factor, const char16_t* nature = u"") {
    return Script(u"Con", {destination, factor, nature});
  }

  // A cell of the current node (scenario, year, period and view of 2025 Jan YTD).
  std::optional<CMemCell> NodeCell(LONG value, LONG account, LONG icp, LONG c1, LONG c2 = 0, LONG c3 = 0,
                                   LONG c4 = 0) const {
    const CQxvDSRulesOM& q = *m_rules;
    CMemCell cell;
    if (!m_server->App()->GetCell(
            {kActual, k2025, q.m_lPeriod, kYTD, q.m_lEntity, q.m_lParent, value, account, icp, c1, c2, c3, c4}, &cell))
      return std::nullopt;
    return cell;
  }
  size_t NodeCellCount() const {
    const CQxvDSRulesOM& q = *m_rules;
    return m_server->App()->CountCells([&](const qx_mem::SubCubeKey& k) {
      return k[2] == q.m_lEntity && k[3] == q.m_lParent && QxMemIsNodeValue(k[4]);
    });
  }
  std::vector<CMemElimination> Eliminations() const { return m_server->App()->Eliminations(); }
  std::vector<CMemConsolDetailRow> DetailRows() const { return m_server->App()->ConsolDetailRows(); }
  LONG Pending() const { return m_rules->m_lNumConDetails; }

  QxComPtr<CQxvObject<CQxvStatutoryDescendantInfo>> m_info;
};

}  // namespace qx_con_test
