// QxvHostRun.cpp - `qxvhost run RULEFILE`: run the statements of a rule
// file's routine for one data unit of the sample application.
//
// The host does what the server does around a compiled routine: it creates and initialises the rules
// object, sets the rules function the routine's name selects, sets up the data unit with InitMembers
// (the in-memory server's cubes, data buffer, temporary cube cache and error handler), runs the
// statements through the rules object's IDispatch as a script engine calls them, calls the matching
// post-processing and prints the cells the routine wrote or changed, the declared cells, the messages
// and a summary (--trace: every host call with its outcome and every cell of the data unit). The file is
// read whole first: one with a line the host cannot run is refused, and nothing runs.
//
// Like a script engine without `On Error Resume Next`, the routine stops at the first statement that
// fails, with no post-processing; the cells are printed as it left them.
//
// Exit codes: 0 every call succeeded; 1 the component refused a call (its rules object's creation
// among them); 2 usage, including a rule file the host refuses, an unknown label and an unreadable
// file; 3 a component library that cannot be loaded or registered.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostCommands.h"
#include "QxvHostCauses.h"
#include "QxvHostConsolidation.h"
#include "QxvHostDataUnit.h"
#include "QxvHostDeclaredCells.h"
#include "QxvHostFiles.h"
#include "QxvHostLoader.h"
#include "QxvHostMembers.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRuleCall.h"
#include "QMRRulesInfo.h"
#include "QxvRuleFile.h"
#include "QxvRulesFunction.h"
#include "QxvRulesOMInterfaces.h"

namespace {

struct RunOptions {
  std::string file;
  std::string routine;  // empty: the first routine named after a rules function
  std::string lists = QxMemSampleMemberListScript();  // the member-list script of the member-list service
  QxvHostDataUnitLabels unit;
  bool check = false;
  bool validate = false;  // bracket the run as a rules validation
  bool trace = false;     // print the protocol and the whole data unit
  std::string source;  // Consolidate: the source records to consolidate, as a POV of details
};

constexpr const char* kCommand = "run";

bool ParseOptions(const std::vector<std::string>& args, RunOptions* o, std::string* error) {
  std::vector<QxvHostOption> known{{"--check", nullptr, &o->check},
                                   {"--validate", nullptr, &o->validate},
                                   {"--trace", nullptr, &o->trace},
                                   {"--routine", &o->routine, nullptr, "a name"},
                                   {"--source", &o->source, nullptr, "a POV"},
                                   {"--lists", &o->lists, nullptr, "a member-list script"}};
  QxvHostAddDataUnitOptions(&o->unit, &known);
  o->unit.value.clear();  // its default depends on the routine
  std::vector<std::string> positional;
  if (!QxvHostParseArguments(args, known, 1, "rule file", &positional, error)) return false;
  if (positional.empty()) {
    *error = "no rule file given";
    return false;
  }
  o->file = positional[0];
  return true;
}

std::string Label(const CMemApplication& app, LONG dim, LONG id) { return QxvHostLabel(app, dim, id); }

using DataUnit = QxvHostDataUnit;

// ---- printing -------------------------------------------------------------------

std::vector<std::string> DetailLabels(const CMemApplication& app, const std::array<LONG, 13>& k) {
  return {Label(app, kMemDimView, k[kW]),     Label(app, kMemDimAccount, k[kA]), Label(app, kMemDimICP, k[kI]),
          Label(app, kMemDimCustom1, k[kC1]), Label(app, kMemDimCustom2, k[kC2]), Label(app, kMemDimCustom3, k[kC3]),
          Label(app, kMemDimCustom4, k[kC4])};
}

const std::vector<std::string> kHeader = {"View", "Account", "ICP", "Custom1", "Custom2", "Custom3", "Custom4",
                                          "Value", "Status"};

std::string StatusText(LONG status) {
  if (!QxvHostTracing()) return QxvHostStatusWord(status);
  if (status == 0) return "input";
  const char* word = (status & 0x30) ? "rules " : status == kQxvStatusNoData ? "cleared " : "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s0x%02X", word, static_cast<unsigned>(status));
  return buf;
}

using Cells = std::vector<std::pair<CMemCellKey, CMemCell>>;

Cells DataUnitCells(const CMemApplication& app, const DataUnit& du) {
  CMemCellKey pattern = QxvHostDataUnitPattern(du);
  if (!QxMemIsNodeValue(du.value)) pattern[kPar] = -1;
  return app.FindCells(pattern);
}

// Every cell of the application, in the store's order: a statement may name
// a data unit of its own (rules function 7), so a run compares them all.
Cells StoreCells(const CMemApplication& app) {
  CMemCellKey all;
  all.fill(kMemOpen);
  return app.FindCells(all);
}

bool InDataUnit(const CMemCellKey& key, const DataUnit& du) {
  const LONG parent = QxMemIsNodeValue(du.value) ? du.parent : -1;
  return key[kS] == du.scenario && key[kY] == du.year && key[kP] == du.period && key[kE] == du.entity &&
         key[kPar] == parent && key[kV] == du.value;
}

// The cells the routine wrote (`written`), each once, by data unit: the run's own first and always, the
// others in the store's order. Within a data unit: in the store's order, then those cleared, then those
// written and cleared that held nothing before; a cell written back to what it held is listed too. The
// store changes a cell only by writing it, so these are all that differ from `before`. *changed counts
// them; each data unit says how many cells it held before the routine or was written.
void PrintChangedCells(const CMemApplication& app, const DataUnit& du, const Cells& before, const Cells& after,
                       const std::vector<CMemCellKey>& written, size_t* changed) {
  struct Unit {
    DataUnit unit;
    size_t cells = 0;  // after the run
    std::vector<std::vector<std::string>> rows{{"View", "Account", "ICP", "Custom1", "Custom2", "Custom3", "Custom4",
                                                "Value", "Before", "Status"}};
  };
  std::vector<Unit> units(1);
  units[0].unit = du;
  auto unitOf = [&](const CMemCellKey& key) -> Unit& {
    if (InDataUnit(key, du)) return units[0];
    for (Unit& u : units)
      if (InDataUnit(key, u.unit)) return u;
    Unit& u = units.emplace_back();
    u.unit = DataUnit{key[kS], key[kY], key[kP], key[kE], key[kPar], key[kV]};
    return u;
  };
  const std::map<CMemCellKey, CMemCell> was(before.begin(), before.end());
  std::map<CMemCellKey, bool> listed;  // each cell written: whether it was listed yet
  for (const CMemCellKey& key : written) listed.emplace(key, false);
  auto add = [&](const CMemCellKey& key, const std::string& value, const std::string& old, LONG status) {
    auto row = DetailLabels(app, key);
    row.push_back(value);
    row.push_back(old);
    row.push_back(StatusText(status));
    unitOf(key).rows.push_back(std::move(row));
    listed[key] = true;
  };
  for (const auto& [key, cell] : after) {
    if (!listed.count(key)) continue;
    const auto it = was.find(key);
    add(key, QxvHostNumber(cell.value), it == was.end() ? "-" : QxvHostNumber(it->second.value), cell.status);
  }
  for (const auto& [key, cell] : before)
    if (const auto w = listed.find(key); w != listed.end() && !w->second)
      add(key, "-", QxvHostNumber(cell.value), kQxvStatusNoData);
  for (const CMemCellKey& key : written)
    if (!listed[key]) add(key, "-", "-", kQxvStatusNoData);
  // A data unit's cells are those it held before the routine and those the routine wrote into it (a
  // routine that clears the whole data unit changed all it held, not 14 of its 0).
  std::set<CMemCellKey> held;
  for (const auto& [key, cell] : before) held.insert(key);
  for (const CMemCellKey& key : written) held.insert(key);
  for (Unit& u : units)
    for (const CMemCellKey& key : held) u.cells += InDataUnit(key, u.unit);
  *changed = 0;
  for (const Unit& u : units) {
    const size_t n = u.rows.size() - 1;
    *changed += n;
    if (&u == &units[0]) {
      std::printf("Cells the routine wrote or changed: %zu of the data unit's %zu\n", n, u.cells);
    } else {
      const DataUnit& d = u.unit;
      std::printf("Cells the routine wrote or changed in scenario %s, year %s, period %s, entity %s, parent %s, "
                  "value %s: %zu of that data unit's %zu\n",
                  Label(app, kMemDimScenario, d.scenario).c_str(), Label(app, kMemDimYear, d.year).c_str(),
                  Label(app, kMemDimPeriod, d.period).c_str(), Label(app, kMemDimEntity, d.entity).c_str(),
                  Label(app, kMemDimEntity, d.parent).c_str(), Label(app, kMemDimValue, d.value).c_str(), n, u.cells);
    }
    if (n) QxvHostPrintTable(u.rows);
  }
}

void PrintCells(const CMemApplication& app, const DataUnit& du, const QxMemDataUnit& objects, const Cells& before,
                size_t* changed) {
  const Cells cells = DataUnitCells(app, du);
  const char* where = objects.currencyCube ? "currency cube" : objects.nodeCube ? "node cube" : "no cube";
  const bool trace = QxvHostTracing();
  if (trace) std::printf("Cells of the data unit (%s): %zu\n", where, cells.size());
  if (trace && !cells.empty()) {
    std::vector<std::vector<std::string>> rows{kHeader};
    for (const auto& [key, cell] : cells) {
      auto row = DetailLabels(app, key);
      row.push_back(QxvHostNumber(cell.value));
      row.push_back(StatusText(cell.status));
      rows.push_back(std::move(row));
    }
    QxvHostPrintTable(rows);
  }
  PrintChangedCells(app, du, before, StoreCells(app), app.WrittenCells(), changed);

  const auto records = objects.buffer ? objects.buffer->Records() : decltype(objects.buffer->Records()){};
  if (!trace) *changed += records.size();
  if (trace || !records.empty()) std::printf("Data buffer: %zu record(s)\n", records.size());
  if (records.empty()) return;
  std::vector<std::vector<std::string>> rows{kHeader};
  for (const auto& [key, record] : records) {
    auto row = DetailLabels(app, key);
    row.push_back(record.noData ? "no data" : QxvHostNumber(record.value));
    std::string status;
    if (key[kS] != du.scenario || key[kY] != du.year || key[kP] != du.period || key[kE] != du.entity ||
        key[kV] != du.value)
      status = "of " + Label(app, kMemDimScenario, key[kS]) + " " + Label(app, kMemDimYear, key[kY]) + " " +
               Label(app, kMemDimPeriod, key[kP]) + " " + Label(app, kMemDimEntity, key[kE]) + " " +
               Label(app, kMemDimValue, key[kV]);
    row.push_back(status);
    rows.push_back(std::move(row));
  }
  QxvHostPrintTable(rows);
}

// ---- running a statement ---------------------------------------------------------

// The objects that Set lines keep, by variable name in ASCII upper case.
using Variables = std::map<std::string, QxComPtr<IDispatch>>;

// The refusal of a statement, as the finder of causes takes it.
QxvHostRefusal RefusalOf(const QxvRuleStatement& st, HRESULT hr, IDispatch* qx, IDispatch* start) {
  QxvHostRefusal r;
  r.hr = hr;
  if (st.object.empty())
    for (const QxvRuleCall& link : st.chain) {
      r.call += (r.call.empty() ? "QX." : ".") + link.name;
      if (link.args.empty()) continue;  // QX.Node() is QX.Node: its empty () gives none
      r.args = link.args;
      break;
    }
  r.root = start, r.qx = qx, r.chain = st.chain;
  r.rootName = st.object.empty() ? "QX" : st.object;
  return r;
}

// The failure of a statement with its cause: a cause that says what is wrong stands where the code's
// general meaning would, a parameter given where the code's note of it would.
std::string WithCause(std::string failure, HRESULT hr, const QxvHostCause& c, const std::vector<QxvRuleArg>& args) {
  switch (c.kind) {
    case QxvHostCause::kNone: return failure;
    case QxvHostCause::kChain:
    case QxvHostCause::kSyntax: return QxvHostHrText(hr) + ": " + c.text;
    case QxvHostCause::kStatement:
      return "the statement could not be parsed (E_FAIL): " +
             (args.empty() ? std::string("no statement given") : QxvRuleQuoted(args[0].text) + ": " + c.text);
    case QxvHostCause::kWhy: return QxvHostRefusalText(hr) + ": " + c.text;
    case QxvHostCause::kParameter: return QxvHostWithoutParameterNote(failure) + c.text;
    case QxvHostCause::kArgument:
    case QxvHostCause::kNumber: break;
  }
  if (failure.rfind(QxvHostRefusalText(hr), 0) == 0) failure = QxvHostHrText(hr) + failure.substr(QxvHostRefusalText(hr).size());
  return failure + ": " + c.text;
}

// Calls a statement's chain and prints its line and outcome; false when it failed. A chain that starts
// from a variable gets its arguments by reference, as script variables, so that outputs such as an
// item's labels are printed after the call; a Set line keeps the object the chain answers. Outside the
// trace a failure is one line FILE:LINE: error:, which an editor jumps to, with its cause, and its
// reports are not listed again (*folded collects their ranges). `unit` is the data unit a refused
// destination is judged against, null where a statement may write into another.
bool RunStatement(IDispatch* qx, Variables& variables, const QxvRuleStatement& st, const std::string& file,
                  const CMemApplication& app, const DataUnit* unit, size_t* reportsSeen,
                  std::vector<std::pair<size_t, size_t>>* folded) {
  const std::string text = QxvHostShown(QxvRuleStatementText(st));
  const bool byReference = !st.object.empty();
  QxComPtr<IDispatch> start = byReference ? variables[QxAsciiUpper(st.object)] : QxComPtr<IDispatch>::Share(qx);
  const std::string path = QxvRuleChainText(st.chain, byReference ? st.object : "QX");
  VARIANT result;
  VariantInit(&result);
  bool ok = static_cast<bool>(start);
  std::string failure = ok ? "" : st.object + " holds no object";
  std::string afterwards;  // the by-reference arguments after the last call
  HRESULT hr = S_OK;
  if (ok)
    ok = QxvCallChainFrom(qx, start.Get(), byReference ? st.object : "QX", byReference, st.chain, &result, &failure,
                          &hr, &afterwards);
  // Why the component refused, in the words `validate` uses for the same mistake.
  QxvHostRefusal refusal = RefusalOf(st, ok ? S_OK : hr, qx, start.Get());
  const size_t end = QxMemReportCount();
  if (!ok) {
    const std::vector<QxMemReport> reports = QxMemReports();
    refusal.reports.assign(reports.begin() + static_cast<std::ptrdiff_t>(std::min(*reportsSeen, reports.size())), reports.end());
  }
  const QxvHostCause cause = QxvHostCauseOf(refusal, &app, unit);
  if (ok && !st.setVariable.empty()) {
    if (result.vt == VT_DISPATCH && result.pdispVal) {
      variables[QxAsciiUpper(st.setVariable)] = QxComPtr<IDispatch>::Adopt(result.pdispVal);
      VariantInit(&result);  // the reference moved to the variable
    } else {
      failure = path + " answers " + QxvRuleValueText(result) + ", not an object to keep";
      ok = false;
    }
  }
  FILE* out = QxvHostStream(!ok);
  const bool trace = QxvHostTracing();
  const char* done = trace ? "S_OK" : "ok";
  if (!ok && trace) {
    // The trace lists the reports after the line: only a cause that stands for the code's text is said.
    const bool own = cause.kind != QxvHostCause::kArgument && cause.kind != QxvHostCause::kNumber &&
                     cause.kind != QxvHostCause::kParameter;
    std::fprintf(out, "line %d: %s failed: %s\n", st.line, text.c_str(),
                 QxvHostShown(own ? WithCause(failure, hr, cause, refusal.args) : failure).c_str());
  } else if (!ok) {
    std::fprintf(out, "%s:%d: error: %s failed: %s\n", QxvHostShown(file).c_str(), st.line, text.c_str(),
                 QxvHostShown(WithCause(failure, hr, cause, refusal.args)).c_str());
    folded->emplace_back(*reportsSeen, end);
    *reportsSeen = end;
  } else if (result.vt == VT_EMPTY && afterwards.empty())
    std::fprintf(out, "line %d: %s: %s\n", st.line, text.c_str(), done);
  else if (result.vt == VT_EMPTY)
    std::fprintf(out, "line %d: %s: %s; the arguments afterwards: %s\n", st.line, text.c_str(), done,
                 QxvHostShown(afterwards).c_str());
  else
    std::fprintf(out, "line %d: %s = %s\n", st.line, text.c_str(), QxvHostShown(QxvRuleValueText(result)).c_str());
  VariantClear(&result);
  // After a success the messages wait for the list at the end, unless the trace shows each call's.
  *reportsSeen = trace ? QxvHostPrintReportsFrom(*reportsSeen, out) : QxMemReportCount();
  return ok;
}

// The details a --source POV names (-2 where it names none), through the
// component's own parser; kQxvHostOk, or the exit code after saying why.
int SourceFilter(IQxvDSRulesOMInit* rules, const CMemApplication& app, const std::string& pov,
                 std::array<LONG, 6>* filter, size_t* reportsSeen) {
  constexpr LONG kUntouched = -9;  // left so where the POV names no data-unit member or view
  LONG id[13];
  for (LONG& i : id) i = kUntouched;
  const std::u16string text = QxFromUtf8(pov);
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const HRESULT hr = rules->GetIDsFromPOVString2(b, FALSE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6],
                                                 &id[7], &id[8], &id[9], &id[10], &id[11], &id[12]);
  SysFreeString(b);
  // A wrong prefix or label is the user's to mend: said as such, the call and its reports only in the trace.
  const std::string mistake = FAILED(hr) ? QxvHostPovMistake(pov, hr, *reportsSeen, &app) : "";
  if (!mistake.empty() && !QxvHostTracing()) *reportsSeen = QxMemReportCount();
  if (!mistake.empty() && !QxvHostTracing()) return QxvHostFail(kCommand, "--source: " + mistake, kQxvHostUsage);
  if (!QxvHostReportCall("GetIDsFromPOVString2(--source " + pov + ")", hr, reportsSeen))
    return mistake.empty() ? kQxvHostRefused : QxvHostFail(kCommand, "--source: " + mistake, kQxvHostUsage);
  for (int i = 0; i < kA; ++i)
    if (id[i] != kUntouched)
      return QxvHostUsageError(kCommand, "--source names the records by account, ICP and custom members only");
  for (int i = 0; i < 6; ++i) (*filter)[static_cast<size_t>(i)] = id[kA + i];
  return kQxvHostOk;
}

// What the server does after consolidating the node: it calculates the
// parent, whose post-processing hands the pending detail rows to the data component.
bool HandOverDetailRows(IQxvDSRulesOMInit* rules, const QxMemServer& server, const DataUnit& node,
                        size_t* reportsSeen) {
  const CMemApplication& app = *server.App();
  const LONG value = QxvHostCurrencyValueOf(app, node.parent);
  if (QxvHostTracing())
    std::printf("The detail rows wait for SubCalculatePostProcessing: the server calculates %s next\n",
                Label(app, kMemDimEntity, node.parent).c_str());
  const QxMemDataUnit parent = server.MakeDataUnit(node.scenario, node.year, node.parent, -1, value);
  return QxvHostReportCall("SetRulesFunction(0)", rules->SetRulesFunction(QXV_RF_CALCULATE), reportsSeen) &&
         QxvHostReportCall("InitMembers(" + Label(app, kMemDimEntity, node.parent) + ", " + Label(app, kMemDimValue, value) + ")",
                QxvHostInitMembers(rules, u"qxvhost", node.scenario, node.year, node.period, node.parent, -1, value,
                                   parent, server),
                reportsSeen) &&
         QxvHostReportCall("SubCalculatePostProcessing", rules->SubCalculatePostProcessing(), reportsSeen);
}

// A rules validation around the routine, as the server's rules editor runs one: BeginRulesValidation,
// the statements once (no data unit or source records, nothing read or written, no post-processing),
// EndRulesValidation, and the transaction cells QX.SupportsTran named, read back from the
// rules-information object the component hands over.
bool RunAsValidation(IQxvDSRulesOMInit* rules, const CMemApplication& app, const std::function<bool()>& runStatements,
                     size_t* seen) {
  QxComPtr<IQxvDSRulesOMValidate> validate;
  if (!QxvHostReportCall("QueryInterface(IQxvDSRulesOMValidate)",
              rules->QueryInterface(IID_IQxvDSRulesOMValidate, validate.PutVoid()), seen))
    return false;
  if (!QxvHostReportCall("BeginRulesValidation", validate->BeginRulesValidation(), seen)) return false;
  // The validation goes on after a failing statement, so that its cells are still handed over.
  const bool ran = runStatements();
  QxComPtr<IUnknown> unknown;
  if (!QxvHostReportCall("EndRulesValidation", validate->EndRulesValidation(unknown.Put()), seen)) return false;
  QxComPtr<IQMRRulesInfo> info;
  if (!unknown) {
    std::fprintf(QxvHostStream(true), "EndRulesValidation handed over no rules-information object\n");
    return false;
  }
  if (!QxvHostReportCall("QueryInterface(IQMRRulesInfo)", unknown->QueryInterface(IID_IQMRRulesInfo, info.PutVoid()), seen))
    return false;
  VARIANT columns[8];
  for (VARIANT& c : columns) VariantInit(&c);
  const bool read = QxvHostReportCall("IQMRRulesInfo::GetICTransDetailCells",
                           info->GetICTransDetailCells(&columns[0], &columns[1], &columns[2], &columns[3],
                                                       &columns[4], &columns[5], &columns[6], &columns[7]),
                           seen);
  if (read) QxvHostPrintTransactionCells(app, "Transaction cells handed over", columns);
  for (VARIANT& c : columns) VariantClear(&c);
  return ran && read;
}

// The rule file and the routine, first of what a run prints.
void PrintHeader(const RunOptions& o, const QxvRuleRoutine& routine, int rulesFunction) {
  if (QxvHostTracing()) {
    std::printf("Rule file: %s\n", QxvHostShown(o.file).c_str());
    std::printf("Sub %s (line %d): rules function %d\n", routine.name.c_str(), routine.line, rulesFunction);
  } else {
    std::printf("Sub %s of %s (line %d)\n", routine.name.c_str(), QxvHostShown(o.file).c_str(), routine.line);
  }
}

// One run of a routine against the sample application, in the steps the server takes: set up the rules
// object for the data unit, run the statements (once, once per source record, or as a rules
// validation), post-process, and summarise what the run wrote and said.
class RoutineRun {
 public:
  RoutineRun(const RunOptions& o, const QxvRuleRoutine& routine, int rulesFunction, std::shared_ptr<CMemApplication> app,
             const DataUnit& du, const std::string& component)
      : m_o(o), m_routine(routine), m_rulesFunction(rulesFunction), m_app(std::move(app)), m_du(du), m_loader(component) {}

  // kQxvHostOk, else the exit code after saying why; *ok false where a call of the host failed.
  int SetUp(bool* ok);
  bool Run();
  bool PostProcess();
  // The rules object and the variables go before the cells are read, as a script engine releases them.
  void Release() {
    m_variables.clear();
    m_qx = {};
    m_rules = {};
  }
  // The cells the rules declared (input, no input, dynamic), also after a failed routine, which leaves its
  // list empty rather than half filled.
  bool ReadDeclaredCells() {
    return !m_qx || m_o.validate ||
           QxvHostReadDeclaredCells(m_rules.Get(), *m_app, m_rulesFunction,
                                    [this](const std::string& call, HRESULT hr) { return Call(call, hr); });
  }
  int Summarise(bool ok);

 private:
  bool RunStatements();
  bool Call(const std::string& call, HRESULT hr) { return QxvHostReportCall(call, hr, &m_seen); }

  const RunOptions& m_o;
  const QxvRuleRoutine& m_routine;
  const int m_rulesFunction;
  std::shared_ptr<CMemApplication> m_app;
  const DataUnit m_du;
  QxvHostLoader m_loader;
  std::optional<QxMemServer> m_server;
  QxMemDataUnit m_objects;
  QxComPtr<IQxvDSRulesOMInit> m_rules;
  QxComPtr<IDispatch> m_qx;
  Variables m_variables;  // released with the rules object
  std::vector<QxvHostSourceRecord> m_records;  // Consolidate: the source records the routine runs for
  size_t m_seen = 0;                           // the reports said so far
  std::vector<std::pair<size_t, size_t>> m_folded;  // the reports of each failed statement, said with it
  QxvHostMessages m_messages;  // those listed after the cells, taken from the record after each statement
  size_t m_failures = 0;       // the statements that failed, each one error of the summary
  Cells m_before;              // the cells of the application before the routine
  size_t m_ran = 0;            // statements that succeeded, per source record under Consolidate
  int m_stoppedAt = 0;         // the line of the statement that failed
};

int RoutineRun::SetUp(bool* ok) {
  CMemApplication& app = *m_app;
  if (m_rulesFunction == QXV_RF_CONSOLIDATE && !QxMemIsNodeValue(m_du.value))
    return QxvHostUsageError(kCommand, "the Consolidate routine runs for a node: give --parent and a node value "
                                       "(the default is [Proportion])");
  PrintHeader(m_o, m_routine, m_rulesFunction);
  std::string value = Label(app, kMemDimValue, m_du.value);
  if (value != m_o.unit.value) value += " (" + m_o.unit.value + ")";
  std::printf("Data unit: scenario %s, year %s, period %s, entity %s, parent %s, value %s\n",
              Label(app, kMemDimScenario, m_du.scenario).c_str(), Label(app, kMemDimYear, m_du.year).c_str(),
              Label(app, kMemDimPeriod, m_du.period).c_str(), Label(app, kMemDimEntity, m_du.entity).c_str(),
              Label(app, kMemDimEntity, m_du.parent).c_str(), value.c_str());
  // The server calculates an entity before it translates it: the currency totals translation reads are filled.
  if (m_rulesFunction == QXV_RF_TRANSLATE)
    std::printf("Currency totals filled as the entities' calculation leaves them: %zu cell(s)\n",
                QxMemRollUpCurrencyTotals(app));
  CLSID clsid{};
  if (!m_loader.RegisterRulesObject(&clsid)) return kQxvHostNoComponent;
  QxMemClearReports();  // only what this run causes is printed
  QxMemServer& server = m_server.emplace(m_app);
  // The member-list service answers the lists of the member-list script.
  if (!QxvHostLoadMemberLists(server, clsid, m_o.lists, kCommand, &m_seen)) return kQxvHostRefused;
  m_objects = server.MakeDataUnit(m_du.scenario, m_du.year, m_du.entity, m_du.parent, m_du.value);
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvDSRulesOMInit, m_rules.PutVoid());
  if (!Call("CoCreateInstance(Tessarin.QxvDSRulesOM.1)", hr)) return kQxvHostRefused;
  *ok = Call("Initialize(" + QxToUtf8(app.Name().data(), app.Name().size()) + ")", server.InitializeRules(m_rules.Get())) &&
        Call("SetRulesFunction(" + std::to_string(m_rulesFunction) + ")", m_rules->SetRulesFunction(m_rulesFunction)) &&
        Call("InitMembers", QxvHostInitMembers(m_rules.Get(), u"qxvhost", m_du.scenario, m_du.year, m_du.period,
                                               m_du.entity, m_du.parent, m_du.value, m_objects, server));
  // The server builds the parent's statutory information before it consolidates a node.
  const bool consolidate = m_rulesFunction == QXV_RF_CONSOLIDATE && !m_o.validate;
  QxComPtr<IQxvStatutoryDescendantInfo> info;
  if (*ok && consolidate && m_du.parent != -1)
    *ok = SUCCEEDED(QxvHostBuildStatutoryInfo(m_loader, server, m_du.scenario, m_du.year, m_du.period, m_du.parent,
                                              [&](const std::string& call, HRESULT h) { Call(call, h); }, &info));
  if (*ok && consolidate)
    *ok = Call("InitStatutoryMembers", m_rules->InitStatutoryMembers(server.PElims(), nullptr, info.Get()));
  if (*ok && consolidate) {
    std::array<LONG, 6> filter;
    filter.fill(kMemOpen);
    if (!m_o.source.empty())
      if (const int parsed = SourceFilter(m_rules.Get(), app, m_o.source, &filter, &m_seen); parsed != kQxvHostOk)
        return parsed;
    const CMemMember* scenario = app.Member(kMemDimScenario, m_du.scenario);
    const LONG view = scenario && scenario->scenario.consolidateYTD ? kMemViewYTD : kMemViewPeriodic;
    std::string error;
    if (!QxvHostNodeSourceRecords(server, m_du, view, filter, &m_records, &error))
      return QxvHostFail(kCommand, error, kQxvHostRefused);
    std::printf("Source records of %s in %s (the parent's currency), view %s%s: %zu\n",
                Label(app, kMemDimEntity, m_du.entity).c_str(),
                Label(app, kMemDimValue, QxvHostCurrencyValueOf(app, m_du.parent)).c_str(),
                Label(app, kMemDimView, view).c_str(), m_o.source.empty() ? "" : (", " + m_o.source).c_str(),
                m_records.size());
  }
  if (*ok) *ok = Call("QueryInterface(IDispatch)", m_rules->QueryInterface(IID_IDispatch, m_qx.PutVoid()));
  m_before = StoreCells(app);
  app.WatchWrites(true);
  return kQxvHostOk;
}

// The routine's statements once, up to the first that fails.
bool RoutineRun::RunStatements() {
  // Under rules function 7 a statement names its own data unit, and a rules validation has none.
  const DataUnit* judged = m_rulesFunction == QXV_RF_STATEMENT_DATAUNIT || m_o.validate ? nullptr : &m_du;
  for (const QxvRuleStatement& st : m_routine.statements) {
    const bool succeeded = RunStatement(m_qx.Get(), m_variables, st, m_o.file, *m_app, judged, &m_seen, &m_folded);
    // What the run has said of the reports so far leaves the record for the list after the cells.
    m_messages.Take(m_folded);
    m_failures += m_folded.size();
    m_folded.clear();
    m_seen = 0;
    if (succeeded) {
      ++m_ran;
      continue;
    }
    m_stoppedAt = st.line;
    std::fprintf(QxvHostStream(true),
                 "The routine stops at line %d, as a script engine stops at a run-time error; no post-processing.\n",
                 st.line);
    return false;
  }
  return true;
}

bool RoutineRun::Run() {
  const bool trace = QxvHostTracing();
  const size_t count = m_routine.statements.size();
  const char* name = m_routine.name.c_str();
  if (m_o.validate) {
    if (trace) std::printf("Running %zu statement(s) of Sub %s as a rules validation\n", count, name);
    return RunAsValidation(m_rules.Get(), *m_app, [this] { return RunStatements(); }, &m_seen);
  }
  if (m_rulesFunction != QXV_RF_CONSOLIDATE) {
    if (trace) std::printf("Running %zu statement(s) of Sub %s\n", count, name);
    return RunStatements();
  }
  // The server runs the routine once per source record, each made the consolidation source cell first.
  if (trace) std::printf("Running %zu statement(s) of Sub %s for each source record\n", count, name);
  bool ok = true;
  for (size_t i = 0; i < m_records.size() && ok; ++i) {
    const auto& id = m_records[i].ids;
    const std::string record = "record " + std::to_string(i + 1) + " of " + std::to_string(m_records.size()) + ": " +
                               QxvHostSourceRecordText(*m_app, m_records[i]);
    if (!trace) std::printf("Source %s\n", record.c_str());
    ok = Call("InitConsolSourceMembers(" + record + ")",
              m_rules->InitConsolSourceMembers(id[kS], id[kY], id[kP], id[kW], id[kE], id[kPar], id[kV], id[kA],
                                               id[kI], id[kC1], id[kC2], id[kC3], id[kC4], m_records[i].value)) &&
         RunStatements();
  }
  return ok;
}

bool RoutineRun::PostProcess() {
  if (m_o.validate) return true;
  switch (m_rulesFunction) {
    case QXV_RF_CALCULATE: return Call("SubCalculatePostProcessing", m_rules->SubCalculatePostProcessing());
    case QXV_RF_TRANSLATE: return Call("SubTranslatePostProcessing", m_rules->SubTranslatePostProcessing());
    case QXV_RF_CONSOLIDATE:
      return Call("SubConsolidatePostProcessing", m_rules->SubConsolidatePostProcessing()) &&
             HandOverDetailRows(m_rules.Get(), *m_server, m_du, &m_seen);
    default:
      if (QxvHostTracing())
        std::printf("No post-processing under rules function %d (%s)\n", m_rulesFunction,
                    QxvRoutineOf(m_rulesFunction) ? QxvRoutineOf(m_rulesFunction) : "?");
      return true;
  }
}

int RoutineRun::Summarise(bool ok) {
  size_t changed = 0;  // cells written, changed or cleared, and data-buffer records
  if (m_o.validate)
    std::printf("A rules validation reads and writes no cells\n");
  else if (m_rulesFunction == QXV_RF_CONSOLIDATE)
    QxvHostPrintConsolidation(*m_app, m_du);
  else
    PrintCells(*m_app, m_du, m_objects, m_before, &changed);
  m_messages.Take(m_folded);
  m_failures += m_folded.size();
  m_messages.Print(stdout);
  if (!QxvHostTracing()) {
    // A failed statement counts once, whatever number of reports it caused.
    std::string what = std::to_string(m_ran) + " statement(s) of Sub " + m_routine.name + " ran";
    if (m_stoppedAt) what += ", then line " + std::to_string(m_stoppedAt) + " failed";
    else if (!ok) what += ", then a call of the host failed";
    if (!m_o.validate && m_rulesFunction != QXV_RF_CONSOLIDATE)
      what += "; " + std::to_string(changed) + " cell(s) written or changed";
    std::printf("%s: %s; %zu error(s), %zu warning(s), %zu information\n", ok ? "Done" : "Failed", what.c_str(),
                m_failures + m_messages.Count(0), m_messages.Count(1), m_messages.Count(2));
  }
  return ok ? kQxvHostOk : kQxvHostRefused;
}

int RunRoutine(const RunOptions& o, const QxvHostOptions& host, const QxvRuleRoutine& routine, int rulesFunction) {
  QxMemClassRegistration classes;
  std::shared_ptr<CMemApplication> app;
  try {
    app = QxMemBuildSampleApp();
  } catch (const std::exception& e) {
    return QxvHostFail(kCommand, std::string("cannot build the sample application: ") + e.what(), kQxvHostRefused);
  }
  DataUnit du;
  std::string error;
  if (!QxvHostResolveDataUnit(*app, o.unit, &du, &error)) return QxvHostUsageError(kCommand, error);
  RoutineRun run(o, routine, rulesFunction, app, du, host.component);
  bool ok = false;
  if (const int code = run.SetUp(&ok); code != kQxvHostOk) return code;
  ok = ok && run.Run();
  ok = ok && run.PostProcess();
  ok = run.ReadDeclaredCells() && ok;
  run.Release();
  return run.Summarise(ok);
}

}  // namespace

void QxvHostPrintRefusals(const std::string& /*command*/, const std::string& file, const QxvRuleErrors& errors) {
  FILE* err = QxvHostStream(true);
  const std::string shown = QxvHostShown(file);
  for (const QxvRuleError& e : errors.kept)
    std::fprintf(err, "%s%s: error: %s\n", shown.c_str(), e.line > 0 ? (":" + std::to_string(e.line)).c_str() : "",
                 QxvHostShown(e.message).c_str());
  if (errors.dropped) std::fprintf(err, "%s: error: and %zu more\n", shown.c_str(), errors.dropped);
}

int QxvHostRun(const QxvHostOptions& options) {
  RunOptions o;
  std::string error;
  if (!ParseOptions(options.arguments, &o, &error)) return QxvHostUsageError(kCommand, error);
  QxvHostSetTrace(o.trace);
  QxvRuleFile file;
  {
    std::string text;
    if (!QxvHostReadFile(o.file, kQxvRuleFileMaxBytes, &text, &error))
      return QxvHostFail(kCommand, error, kQxvHostUsage);
    file = QxvReadRuleFile(text);
  }  // the bytes go: the routines keep the text of their statements
  const QxvRuleRoutine* routine = nullptr;
  if (!o.routine.empty()) {
    routine = QxvFindRoutine(file, o.routine);
    if (!routine && file.errors.Empty()) {
      std::vector<std::string> subs;
      for (const QxvRuleRoutine& r : file.routines)
        if (!r.isFunction) subs.push_back(r.name);
      std::string list;
      for (const std::string& sub : subs) list += (list.empty() ? "" : ", ") + sub;
      return QxvHostUsageError(kCommand, o.file + " has no routine " + o.routine + QxvHostDidYouMean(o.routine, subs) +
                                             (subs.empty() ? "; it has no Sub" : "; its Subs: " + list));
    }
  } else {
    for (const QxvRuleRoutine& r : file.routines)
      if (!r.isFunction && QxvRulesFunctionOf(r.name) >= 0) {
        routine = &r;
        break;
      }
    if (!routine && file.errors.Empty())
      return QxvHostUsageError(kCommand,
                               o.file + " has no Sub named after a rules function (" + QxvRulesFunctionNames() + ")");
  }
  if (routine && routine->isFunction)
    return QxvHostUsageError(kCommand, routine->name + " is a Function: the host runs a Sub");
  const int rulesFunction = routine ? QxvRulesFunctionOf(routine->name) : -1;
  if (routine && rulesFunction < 0)
    return QxvHostUsageError(kCommand,
                             "Sub " + routine->name + " names no rules function (" + QxvRulesFunctionNames() + ")");
  if (!file.errors.Empty() || (routine && !routine->errors.Empty())) {
    QxvHostPrintRefusals(kCommand, o.file, file.errors);
    if (routine) QxvHostPrintRefusals(kCommand, o.file, routine->errors);
    return QxvHostFail(kCommand, o.file + ": the host cannot run this file; nothing was run", kQxvHostUsage);
  }

  if (o.unit.value.empty()) o.unit.value = rulesFunction == QXV_RF_CONSOLIDATE ? "[Proportion]" : "<Entity Currency>";
  if (!o.source.empty() && (rulesFunction != QXV_RF_CONSOLIDATE || o.validate))
    return QxvHostUsageError(kCommand, "--source chooses the source records of the Consolidate routine");
  // A member-list script that cannot be read is the user's to mend, as a rule file is.
  if (std::string lists; !o.check && !QxvHostReadFile(o.lists, kQxvRuleFileMaxBytes, &lists, &error))
    return QxvHostFail(kCommand, "--lists: " + error, kQxvHostUsage);
  if (o.check) {
    PrintHeader(o, *routine, rulesFunction);
    for (const QxvRuleStatement& st : routine->statements)
      std::printf("line %d: %s\n", st.line, QxvHostShown(QxvRuleStatementText(st)).c_str());
    std::printf("%zu statement(s); nothing was run\n", routine->statements.size());
    return kQxvHostOk;
  }
  return RunRoutine(o, options, *routine, rulesFunction);
}
