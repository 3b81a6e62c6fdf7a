// QxvHostLists.cpp - `qxvhost lists FILE`: run a member-list script for every dimension of the sample
// application and print each list with its members.
//
// The host does what the server does with an application's member-list script: through a rules object
// initialised against the sample application it sets each dimension, runs the routine that names the
// dimension's lists, then for each list sets its number and the dynamic point of view (the options;
// none without them, and a dynamic list then shows what it holds without one), runs the routine that
// adds the members and reads them back.
//
// Exit codes: 0 every list was made; 1 a call of the script's or the host's was refused; 2 usage, a
// script the host cannot read or run (a line it cannot run, a list without its routine) and an unknown
// label; 3 a component library that cannot be loaded or registered.
#include <cstdio>
#include <string>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvHostCommands.h"
#include "QxvHostDataUnit.h"
#include "QxvHostFiles.h"
#include "QxvHostLoader.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRuleFile.h"

namespace {

constexpr const char* kCommand = "lists";

struct ListsOptions {
  std::string file;
  std::string scenario, year, period, entity;  // the dynamic point of view; empty: none
  bool trace = false;                          // print the host's calls with their codes
};

bool ParseOptions(const std::vector<std::string>& args, ListsOptions* o, std::string* error) {
  const std::vector<QxvHostOption> known{{"--scenario", &o->scenario, nullptr, "a label"},
                                         {"--year", &o->year, nullptr, "a label"},
                                         {"--period", &o->period, nullptr, "a label"},
                                         {"--entity", &o->entity, nullptr, "a label"},
                                         {"--trace", nullptr, &o->trace}};
  std::vector<std::string> positional;
  if (!QxvHostParseArguments(args, known, 1, "member-list script", &positional, error)) return false;
  if (positional.empty()) {
    *error = "no member-list script given";
    return false;
  }
  o->file = positional[0];
  return true;
}

// The dimensions of the point of view's four members, and their names.
const LONG kPovDims[4] = {kMemDimScenario, kMemDimYear, kMemDimPeriod, kMemDimEntity};
const char* const kPovNames[4] = {"scenario", "year", "period", "entity"};

// The point of view's four members; a label not given is -1.
bool ResolvePOV(const CMemApplication& app, const ListsOptions& o, LONG (&pov)[4], std::string* error) {
  const std::string* labels[4] = {&o.scenario, &o.year, &o.period, &o.entity};
  for (int i = 0; i < 4; ++i) {
    pov[i] = -1;
    if (labels[i]->empty()) continue;
    pov[i] = app.Dim(kPovDims[i]).FindLabel(QxFromUtf8(*labels[i]));
    if (pov[i] == -1) {
      *error = QxvHostNoMember(kPovNames[i], *labels[i], QxvHostLabels(app, kPovDims[i]));
      return false;
    }
  }
  return true;
}

std::string POVText(const CMemApplication& app, const LONG (&pov)[4]) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    if (pov[i] != -1)
      text += (text.empty() ? "" : ", ") + std::string(kPovNames[i]) + " " + QxvHostLabel(app, kPovDims[i], pov[i]);
  return text.empty() ? "none" : text;
}

// A member as the list holds it: "Parent.Entity" for an entity with its parent.
std::string MemberText(const CMemApplication& app, LONG dim, LONG member, LONG parent) {
  const std::string label = QxvHostLabel(app, dim, member);
  return parent >= 0 ? QxvHostLabel(app, dim, parent) + "." + label : label;
}

std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }

// Runs the script for every dimension; the exit code.
int PrintLists(const ListsOptions& o, const QxvHostOptions& host, std::shared_ptr<const QxvRuleFile> file,
               const std::string& name) {
  QxMemClassRegistration classes;
  std::shared_ptr<CMemApplication> app;
  try {
    app = QxMemBuildSampleApp();
  } catch (const std::exception& e) {
    return QxvHostFail(kCommand, std::string("cannot build the sample application: ") + e.what(), kQxvHostRefused);
  }
  LONG pov[4];
  std::string error;
  if (!ResolvePOV(*app, o, pov, &error)) return QxvHostUsageError(kCommand, error);

  QxvHostLoader loader(host.component);
  CLSID clsid{};
  if (!loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;
  size_t seen = QxMemReportCount();
  QxMemServer server(app);
  QxComPtr<IQxvDSRulesOMInit> rules;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, rules.PutVoid());
  if (!QxvHostReportCall("CoCreateInstance(Tessarin.QxvDSRulesOM.1)", hr, &seen)) return kQxvHostRefused;
  if (!QxvHostReportCall("Initialize(" + U8(app->Name()) + ")", server.InitializeRules(rules.Get()), &seen))
    return kQxvHostRefused;

  std::printf("Member-list script: %s\n", QxvHostShown(o.file).c_str());
  std::printf("Dynamic point of view: %s\n", POVText(*app, pov).c_str());
  CMemMemberListScript script(file, name, rules.Get());
  size_t lists = 0, dimensions = 0;
  for (LONG dim = 0; dim < kMemNumDimensions; ++dim) {
    std::vector<std::u16string> names;
    std::u16string dimension;
    if (FAILED(hr = script.ListNames(dim, &names, &dimension, &error))) {
      seen = QxvHostPrintReportsFrom(seen, QxvHostStream(true));
      return QxvHostFail(kCommand, error, kQxvHostRefused);
    }
    if (names.empty()) {
      std::printf("%s: no lists\n", U8(dimension).c_str());
      continue;
    }
    std::printf("%s: %zu list%s\n", U8(dimension).c_str(), names.size(), names.size() == 1 ? "" : "s");
    ++dimensions;
    for (size_t k = 0; k < names.size(); ++k) {
      // A list without its routine is a script the host cannot run, not a refusal.
      const std::string routine = "EnumMembersInList_" + U8(dimension) + "_" + U8(names[k]);
      if (!QxvFindRoutine(*file, routine))
        return QxvHostFail(kCommand,
                           name + ": list " + std::to_string(k + 1) + " \"" + U8(names[k]) + "\" of the " +
                               U8(dimension) + " dimension has no Sub " + routine,
                           kQxvHostUsage);
      std::vector<LONG> members, parents;
      if (FAILED(hr = script.Members(dim, static_cast<LONG>(k + 1), names[k], pov[0], pov[1], pov[2], pov[3],
                                     &members, &parents, &error))) {
        seen = QxvHostPrintReportsFrom(seen, QxvHostStream(true));
        return QxvHostFail(kCommand, error, kQxvHostRefused);
      }
      std::string text;
      for (size_t i = 0; i < members.size(); ++i)
        text += (i ? ", " : "") + MemberText(*app, dim, members[i], i < parents.size() ? parents[i] : -1);
      std::printf("  %zu %s: %s\n", k + 1, U8(names[k]).c_str(), members.empty() ? "(no members)" : text.c_str());
      ++lists;
    }
  }
  std::printf("%zu list%s in %zu dimension%s\n", lists, lists == 1 ? "" : "s", dimensions, dimensions == 1 ? "" : "s");
  seen = QxvHostPrintReportsFrom(seen, stdout);
  return kQxvHostOk;
}

}  // namespace

int QxvHostLists(const QxvHostOptions& options) {
  ListsOptions o;
  std::string error;
  if (!ParseOptions(options.arguments, &o, &error)) return QxvHostUsageError(kCommand, error);
  QxvHostSetTrace(o.trace);
  std::string text;
  if (!QxvHostReadFile(o.file, kQxvRuleFileMaxBytes, &text, &error)) return QxvHostFail(kCommand, error, kQxvHostUsage);
  auto file = std::make_shared<const QxvRuleFile>(QxvReadRuleFile(text));
  bool refused = !file->errors.Empty();
  for (const QxvRuleRoutine& r : file->routines) refused = refused || !r.errors.Empty();
  if (refused) {
    QxvHostPrintRefusals(kCommand, o.file, file->errors);
    for (const QxvRuleRoutine& r : file->routines) QxvHostPrintRefusals(kCommand, o.file, r.errors);
    return QxvHostFail(kCommand, o.file + ": the host cannot run this file; nothing was run", kQxvHostUsage);
  }
  const std::string name = o.file.substr(o.file.find_last_of('/') + 1);
  return PrintLists(o, options, file, name);
}
