// QxvHostPov.cpp - `qxvhost pov POV`: resolve a POV string against a data unit of the sample application
// through GetIDsFromPOVString2, as the server's member-list and node code do, and print the thirteen
// member IDs with their labels, or the failure and what the error handler received. The data unit is
// the sample's first (Actual, 2025, Jan, East) unless options name its members; the value defaults to
// the entity's own currency.
#include <cstdio>
#include <string>

#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostDataUnit.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"
#include "QxvHostCauses.h"
#include "QxvHostReports.h"
#include "QxvMemberIDs.h"
#include "QxvRulesFunction.h"

namespace {

// ORDER: the outputs of GetIDsFromPOVString2.
struct Output {
  const char* name;
  LONG dim;
};
const Output kOutputs[13] = {
    {"Scenario", kMemDimScenario}, {"Year", kMemDimYear},       {"Period", kMemDimPeriod},
    {"View", kMemDimView},         {"Entity", kMemDimEntity},   {"Parent", kMemDimEntity},
    {"Value", kMemDimValue},       {"Account", kMemDimAccount}, {"ICP", kMemDimICP},
    {"Custom1", kMemDimCustom1},   {"Custom2", kMemDimCustom2}, {"Custom3", kMemDimCustom3},
    {"Custom4", kMemDimCustom4},
};

std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }

std::string LabelOf(const CMemApplication& app, LONG dim, LONG id) {
  switch (id) {
    case -1: return "(none)";
    case -2: return "(open)";
    case -3: return "(anyone)";
    case -5: return "(not applicable)";
    default: break;
  }
  const CMemMember* m = app.Member(dim, id);
  return m ? QxvHostShown(U8(m->label)) : "(unknown)";
}

}  // namespace

int QxvHostPov(const QxvHostOptions& options) {
  QxvHostDataUnitLabels labels;
  bool noDefaults = false, trace = false;
  std::vector<QxvHostOption> known{{"--no-defaults", nullptr, &noDefaults}, {"--trace", nullptr, &trace}};
  QxvHostAddDataUnitOptions(&labels, &known);
  std::vector<std::string> positional;
  std::string error;
  if (!QxvHostParseArguments(options.arguments, known, 1, "POV", &positional, &error))
    return QxvHostUsageError(options.command, error);
  if (positional.empty()) return QxvHostUsageError(options.command, "no POV given");
  QxvHostSetTrace(trace);
  const std::string& pov = positional[0];
  const bool defaults = !noDefaults;

  QxMemClassRegistration classes;
  QxMemServer server(QxMemBuildSampleApp());
  const CMemApplication& app = *server.App();
  QxvHostDataUnit du;
  if (!QxvHostResolveDataUnit(app, labels, &du, &error)) return QxvHostUsageError(options.command, error);
  const LONG scenario = du.scenario, year = du.year, period = du.period, entity = du.entity, parent = du.parent,
             value = du.value;

  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;

  int result = kQxvHostOk;
  std::string mistake;  // a refusal of the user's POV, exit code 2
  {
    QxComPtr<IQxvDSRulesOMInit> rules;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
    if (FAILED(hr)) {
      std::fprintf(QxvHostStream(true), "CoCreateInstance(Tessarin.QxvDSRulesOM.1): %s\n",
                   QxvHostRefusalText(hr).c_str());
      return kQxvHostRefused;
    }
    hr = server.InitializeRules(rules.Get());
    if (SUCCEEDED(hr)) hr = rules->SetRulesFunction(QXV_RF_CALCULATE);
    QxMemDataUnit cubes = server.MakeDataUnit(scenario, year, entity, parent, value);
    if (SUCCEEDED(hr))
      hr = QxvHostInitMembers(rules.Get(), u"admin", scenario, year, period, entity, parent, value, cubes, server);
    std::printf("Data unit: S#%s.Y#%s.P#%s.E#%s%s%s.V#%s\n", LabelOf(app, kMemDimScenario, scenario).c_str(),
                LabelOf(app, kMemDimYear, year).c_str(), LabelOf(app, kMemDimPeriod, period).c_str(),
                parent == -1 ? "" : LabelOf(app, kMemDimEntity, parent).c_str(), parent == -1 ? "" : ".",
                LabelOf(app, kMemDimEntity, entity).c_str(), LabelOf(app, kMemDimValue, value).c_str());
    if (FAILED(hr)) {
      std::fprintf(QxvHostStream(true), "Setting up the rules object: %s\n", QxvHostRefusalText(hr).c_str());
      result = kQxvHostRefused;
    } else {
      LONG ids[13];
      for (LONG& id : ids) id = -1;
      BSTR text = SysAllocString(QxFromUtf8(pov).c_str());
      hr = rules->GetIDsFromPOVString2(text, defaults ? VARIANT_TRUE : VARIANT_FALSE, &ids[0], &ids[1], &ids[2],
                                       &ids[3], &ids[4], &ids[5], &ids[6], &ids[7], &ids[8], &ids[9], &ids[10],
                                       &ids[11], &ids[12]);
      SysFreeString(text);
      // A POV is the user's input: a wrong prefix or an unknown label is a mistake to mend, as an option's label is.
      if (FAILED(hr)) mistake = QxvHostPovMistake(pov, hr, 0, &app);
      // E_FAIL's meaning, a failure of a sibling, would mislead where the POV itself is wrong.
      const std::string outcome = hr == E_FAIL && !mistake.empty() ? QxvHostHrText(hr) : QxvHostRefusalText(hr);
      // The call and its code are protocol: shown under --trace, or when it fails for another
      // reason than a mistake in the POV, which the last line says alone.
      if (trace || (FAILED(hr) && mistake.empty()))
        std::fprintf(QxvHostStream(FAILED(hr)), "GetIDsFromPOVString2(\"%s\", %s): %s\n",
                     QxvHostShown(pov).c_str(), defaults ? "defaults" : "no defaults", outcome.c_str());
      if (SUCCEEDED(hr)) {
        for (int i = 0; i < 13; ++i) {
          char id[16];
          // System members read better as the numbers the component fixes.
          if (QxvIsSystemMember(ids[i]))
            std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(ids[i]));
          else
            std::snprintf(id, sizeof id, "%d", static_cast<int>(ids[i]));
          std::printf("  %-9s %10s  %s\n", kOutputs[i].name, id, LabelOf(app, kOutputs[i].dim, ids[i]).c_str());
        }
      } else {
        result = kQxvHostRefused;
      }
    }
  }
  if (trace || mistake.empty()) QxvHostPrintMessages(result != kQxvHostOk);
  if (!mistake.empty()) return QxvHostFail(options.command, mistake, kQxvHostUsage);
  return result;
}
