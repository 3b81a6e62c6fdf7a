// QxvHostOwnership.cpp - `qxvhost ownership --parent L`: build the statutory descendant information of
// one consolidation node of the sample application, as the server does before it consolidates the
// parent, and print every descendant's record.
//
// The object is made through the component's registered class, initialised against the in-memory
// server and built for the node; the table shows what its getters answer for each descendant the
// organisation by period gives the parent in the node's period: the immediate child, and the
// consolidation percentage, ownership, direct ownership and method for the node's period and the prior.
#include <cstdio>
#include <string>
#include <vector>

#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSOrgByPeriod.h"
#include "QxvHostCommands.h"
#include "QxvHostDataUnit.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRulesOMInterfaces.h"

namespace {

// A fraction as the table shows it: 1.0, 0.8, 0.0.
std::string Fraction(double d) {
  std::string s = QxvHostNumber(d);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// The descendants of the parent in the node's period, in hierarchy order.
std::vector<LONG> Descendants(const QxMemServer& server, LONG s, LONG y, LONG p, LONG parent) {
  std::vector<LONG> ids;
  QxComPtr<IQxvDSOrgByPeriod> org;
  if (FAILED(server.OrgByPeriod()->QueryInterface(IID_IQxvDSOrgByPeriod, org.PutVoid()))) return ids;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(org->GetDescendants(s, y, p, parent, 0, &v)) && v.vt == (VT_ARRAY | VT_I4)) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      LONG id = -1;
      if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &id))) ids.push_back(id);
    }
  }
  VariantClear(&v);
  return ids;
}

// The prior period the information answers for: the (year, period) other than the node's for which a
// descendant is found; false when there is none.
bool FindPriorPeriod(IQxvStatutoryDescendantInfo* info, const CMemApplication& app, const QxvHostDataUnit& node,
                     LONG entity, LONG* year, LONG* period) {
  for (const CMemMember& y : app.Dim(kMemDimYear).Members())
    for (const CMemMember& p : app.Dim(kMemDimPeriod).Members()) {
      if (y.id == node.year && p.id == node.period) continue;
      VARIANT_BOOL found = VARIANT_FALSE;
      DOUBLE d = 0.0;
      if (SUCCEEDED(info->GetPCon(node.scenario, y.id, p.id, node.parent, entity, &found, &d)) &&
          found == VARIANT_TRUE) {
        *year = y.id;
        *period = p.id;
        return true;
      }
    }
  return false;
}

// Why the information has no prior period. The component steps back to the period before in a periodic
// scenario, and to the prior year's last period in a year-to-date one and from a year's first period;
// before the first year there is none. Found nothing otherwise, the host says only that.
std::string NoPriorPeriod(const CMemApplication& app, const QxvHostDataUnit& node) {
  const auto& years = app.Dim(kMemDimYear).Members();
  if (years.empty() || years.front().id != node.year) return "none found";
  const CMemMember* scenario = app.Member(kMemDimScenario, node.scenario);
  const std::string year = QxvHostLabel(app, kMemDimYear, node.year);
  if (scenario && scenario->scenario.consolidateYTD)
    return "none: the scenario " + QxvHostLabel(app, kMemDimScenario, node.scenario) +
           " is year-to-date, whose prior period is the prior year's last period, and " + year +
           " is the application's first year; the prior columns show what the information answers without one";
  return "none: " + QxvHostLabel(app, kMemDimPeriod, node.period) + " is the first period of " + year +
         ", the application's first year; the prior columns show what the information answers without one";
}

// One descendant's row: the getters' answers, or the first refusal.
HRESULT DescendantRow(IQxvStatutoryDescendantInfo* info, const CMemApplication& app, const QxvHostDataUnit& node,
                      LONG entity, std::vector<std::string>* row) {
  LONG child = -1, method = -1, methodPrior = -1;
  DOUBLE pcon = 0, pown = 0, pdown = 0, pconPrior = 0, pownPrior = 0, pdownPrior = 0;
  VARIANT_BOOL found = VARIANT_FALSE;
  const LONG s = node.scenario, y = node.year, p = node.period, par = node.parent;
  HRESULT hr = info->GetImmediateChildOfConsolidationParent(entity, &child);
  if (SUCCEEDED(hr)) hr = info->GetPCon(s, y, p, par, entity, &found, &pcon);
  if (SUCCEEDED(hr)) hr = info->GetPOwn(s, y, p, par, entity, &found, &pown);
  if (SUCCEEDED(hr)) hr = info->GetPDirectOwn(s, y, p, par, entity, &found, &pdown);
  if (SUCCEEDED(hr)) hr = info->GetMethod(s, y, p, par, entity, &found, &method);
  if (SUCCEEDED(hr)) hr = info->GetPConPrior(entity, &pconPrior);
  if (SUCCEEDED(hr)) hr = info->GetPOwnPrior(entity, &pownPrior);
  if (SUCCEEDED(hr)) hr = info->GetPDirectOwnPrior(entity, &pdownPrior);
  if (SUCCEEDED(hr)) hr = info->GetMethodPrior(entity, &methodPrior);
  if (FAILED(hr)) return hr;
  *row = {QxvHostLabel(app, kMemDimEntity, entity), QxvHostLabel(app, kMemDimEntity, child),
          Fraction(pcon),         Fraction(pown),      Fraction(pdown), QxvHostLabel(app, kMemDimCustom1, method),
          Fraction(pconPrior),    Fraction(pownPrior), Fraction(pdownPrior),
          QxvHostLabel(app, kMemDimCustom1, methodPrior)};
  return S_OK;
}

}  // namespace

int QxvHostOwnership(const QxvHostOptions& options) {
  QxvHostDataUnitLabels labels;
  labels.parent.clear();
  bool trace = false;
  std::vector<QxvHostOption> known{{"--parent", &labels.parent, nullptr, "a label"},
                                   {"--scenario", &labels.scenario, nullptr, "a label"},
                                   {"--year", &labels.year, nullptr, "a label"},
                                   {"--period", &labels.period, nullptr, "a label"},
                                   {"--trace", nullptr, &trace}};
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, known, 0, "", &positional, &error))
    return QxvHostUsageError(options.command, error);
  if (labels.parent.empty()) return QxvHostUsageError(options.command, "no parent given: name it with --parent");
  QxvHostSetTrace(trace);

  QxMemClassRegistration classes;
  QxMemServer server(QxMemBuildSampleApp());
  const CMemApplication& app = *server.App();
  // The node's parent is resolved as a data unit's entity, in the application's own value.
  labels.entity = labels.parent;
  labels.parent = "none";
  labels.value = "[None]";
  QxvHostDataUnit node;
  if (!QxvHostResolveDataUnit(app, labels, &node, &error)) return QxvHostUsageError(options.command, error);
  node.parent = node.entity;

  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterClass(u"Tessarin.QxvStatutoryDescendantInfo.1", &clsid)) return kQxvHostNoComponent;

  const std::string parent = QxvHostLabel(app, kMemDimEntity, node.parent);
  std::printf("Node: scenario %s, year %s, period %s, parent %s\n",
              QxvHostLabel(app, kMemDimScenario, node.scenario).c_str(),
              QxvHostLabel(app, kMemDimYear, node.year).c_str(), QxvHostLabel(app, kMemDimPeriod, node.period).c_str(),
              parent.c_str());
  int result = kQxvHostOk;
  {
    QxComPtr<IQxvStatutoryDescendantInfo> info;
    const HRESULT hr = QxvHostBuildStatutoryInfo(
        loader, server, node.scenario, node.year, node.period, node.parent,
        [trace](const std::string& call, HRESULT h) {
          // The calls and their codes are protocol: shown under --trace, or when one fails.
          if (trace || FAILED(h))
            std::fprintf(QxvHostStream(FAILED(h)), "%s: %s\n", call.c_str(), QxvHostRefusalText(h).c_str());
        },
        &info);
    const std::vector<LONG> descendants =
        SUCCEEDED(hr) ? Descendants(server, node.scenario, node.year, node.period, node.parent) : std::vector<LONG>{};
    if (SUCCEEDED(hr) && descendants.empty()) std::printf("%s has no descendants in this period\n", parent.c_str());
    if (SUCCEEDED(hr) && !descendants.empty()) {
      LONG priorYear = -1, priorPeriod = -1;
      if (FindPriorPeriod(info.Get(), app, node, descendants.front(), &priorYear, &priorPeriod))
        std::printf("Prior period: year %s, period %s\n", QxvHostLabel(app, kMemDimYear, priorYear).c_str(),
                    QxvHostLabel(app, kMemDimPeriod, priorPeriod).c_str());
      else
        std::printf("Prior period: %s\n", NoPriorPeriod(app, node).c_str());
      std::vector<std::vector<std::string>> rows{{"Entity", "Immediate child", "PCon", "POwn", "PDOwn", "Method",
                                                  "PCon prior", "POwn prior", "PDOwn prior", "Method prior"}};
      for (LONG e : descendants) {
        std::vector<std::string> row;
        const HRESULT read = DescendantRow(info.Get(), app, node, e, &row);
        if (FAILED(read)) {
          std::fprintf(QxvHostStream(true), "the record of %s: %s\n", QxvHostLabel(app, kMemDimEntity, e).c_str(),
                       QxvHostRefusalText(read).c_str());
          result = kQxvHostRefused;
          break;
        }
        rows.push_back(std::move(row));
      }
      QxvHostPrintTable(rows);
    }
    if (FAILED(hr)) result = kQxvHostRefused;
  }
  QxvHostPrintMessages(result != kQxvHostOk);
  return result;
}
