// QxvHostPov.cpp - `qxvhost pov POV`: resolve a POV string against a data unit
// of the sample application through GetIDsFromPOVString2, as the server's
// member-list and node code do, and print the thirteen member IDs with their
// labels, or the failure and what the error handler received.
//
// The data unit is the sample application's first (Actual, 2025, Jan, East in
// its own currency) unless options name its members; the value defaults to
// the entity's own currency.
#include <cstdio>
#include <cstring>
#include <string>

#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostLoader.h"
#include "QxvHostReports.h"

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

// The data-unit options, in InitMembers order.
struct UnitOption {
  const char* option;
  LONG dim;
  const char* label;  // the first data unit's; null: none or derived
};
const UnitOption kUnitOptions[6] = {
    {"--scenario", kMemDimScenario, "Actual"}, {"--year", kMemDimYear, "2025"},
    {"--period", kMemDimPeriod, "Jan"},        {"--entity", kMemDimEntity, "East"},
    {"--parent", kMemDimEntity, nullptr},      {"--value", kMemDimValue, nullptr},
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
  return m ? U8(m->label) : "(unknown)";
}

int Usage(const char* what) {
  std::fprintf(stderr, "qxvhost pov: %s\n", what);
  std::fputs("usage: qxvhost pov [--scenario L] [--year L] [--period L] [--entity L] [--parent L] [--value L]\n"
             "                   [--no-defaults] [--] POV\n",
             stderr);
  return kQxvHostUsage;
}

}  // namespace

int QxvHostPov(const QxvHostOptions& options) {
  std::string labels[6];
  for (int i = 0; i < 6; ++i)
    if (kUnitOptions[i].label) labels[i] = kUnitOptions[i].label;
  bool defaults = true, havePov = false, optionsEnded = false;
  std::string pov;
  const std::vector<std::string>& args = options.arguments;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a == "--no-defaults") {
      defaults = false;
      continue;
    }
    bool unitOption = false;
    for (int k = 0; k < 6 && !optionsEnded; ++k) {
      if (a != kUnitOptions[k].option) continue;
      if (i + 1 >= args.size()) return Usage((a + " needs a label").c_str());
      labels[k] = args[++i];
      unitOption = true;
    }
    if (unitOption) continue;
    if (!optionsEnded && a.size() > 1 && a[0] == '-' && a[1] == '-')
      return Usage(("unknown option " + a).c_str());
    if (havePov) return Usage("one POV only");
    pov = a;
    havePov = true;
  }
  if (!havePov) return Usage("no POV given");

  QxMemClassRegistration classes;
  QxMemServer server(QxMemBuildSampleApp());
  const CMemApplication& app = *server.App();
  LONG unit[6] = {-1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 6; ++k) {
    if (labels[k].empty()) continue;
    unit[k] = app.Dim(kUnitOptions[k].dim).FindLabel(QxFromUtf8(labels[k]));
    if (unit[k] == -1)
      return Usage(("no " + std::string(kUnitOptions[k].option + 2) + " " + labels[k] + " in the sample application")
                       .c_str());
  }
  const LONG scenario = unit[0], year = unit[1], period = unit[2], entity = unit[3], parent = unit[4];
  LONG value = unit[5];
  if (value == -1) {
    const CMemMember* e = app.Member(kMemDimEntity, entity);
    value = e ? app.CurrencyValueMember(e->entity.currency) : -1;
  }

  QxvHostLoader loader(options.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostRefused;

  int result = kQxvHostOk;
  {
    QxComPtr<IQxvDSRulesOMInit> rules;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
    if (FAILED(hr)) {
      std::printf("CoCreateInstance(Tessarin.QxvDSRulesOM.1): %s\n", QxvHostHrText(hr).c_str());
      return kQxvHostRefused;
    }
    hr = QxvHostInitialize(rules.Get(), server);
    if (SUCCEEDED(hr)) hr = rules->SetRulesFunction(0);  // Calculate
    QxMemDataUnit cubes = server.MakeDataUnit(scenario, year, entity, parent, value);
    if (SUCCEEDED(hr))
      hr = QxvHostInitMembers(rules.Get(), u"admin", scenario, year, period, entity, parent, value, cubes, server);
    std::printf("Data unit: S#%s.Y#%s.P#%s.E#%s%s%s.V#%s\n", LabelOf(app, kMemDimScenario, scenario).c_str(),
                LabelOf(app, kMemDimYear, year).c_str(), LabelOf(app, kMemDimPeriod, period).c_str(),
                parent == -1 ? "" : LabelOf(app, kMemDimEntity, parent).c_str(), parent == -1 ? "" : ".",
                LabelOf(app, kMemDimEntity, entity).c_str(), LabelOf(app, kMemDimValue, value).c_str());
    if (FAILED(hr)) {
      std::printf("Setting up the rules object: %s\n", QxvHostHrText(hr).c_str());
      result = kQxvHostRefused;
    } else {
      LONG ids[13];
      for (LONG& id : ids) id = -1;
      BSTR text = SysAllocString(QxFromUtf8(pov).c_str());
      hr = rules->GetIDsFromPOVString2(text, defaults ? VARIANT_TRUE : VARIANT_FALSE, &ids[0], &ids[1], &ids[2],
                                       &ids[3], &ids[4], &ids[5], &ids[6], &ids[7], &ids[8], &ids[9], &ids[10],
                                       &ids[11], &ids[12]);
      SysFreeString(text);
      std::printf("GetIDsFromPOVString2(\"%s\", %s): %s\n", pov.c_str(), defaults ? "defaults" : "no defaults",
                  QxvHostHrText(hr).c_str());
      if (SUCCEEDED(hr)) {
        for (int i = 0; i < 13; ++i) {
          char id[16];
          // System members read better as the numbers the component fixes.
          if (ids[i] >= 0x7F000000)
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
  QxvHostPrintReports(stdout);
  return result;
}
