// QxvHostConsolidation.cpp - the source records and the printed outcome of a consolidation of one node.
#include "QxvHostConsolidation.h"

#include <cstdio>

#include "MemServer.h"
#include "QxvDSData.h"
#include "QxvHostOutput.h"
#include "QxvRulesOMInterfaces.h"

namespace {

// Loads the source records a node's consolidation starts from, and prints what a consolidation
// left in the application. QxvHostNodeSourceRecords has the server make the entity's data unit in
// the parent's currency, fills its buffer through the currency cube, and copies out the records
// that pass a filter. QxvHostPrintConsolidation only reads the application, so the consolidation
// must have run before it. Both turn member ids into labels through the helpers here, which share
// one order of details: account, ICP, Custom1 to Custom4.
std::string Label(const CMemApplication& app, LONG dim, LONG id) { return QxvHostLabel(app, dim, id); }

// The labels of six details (account, ICP, Custom1 to Custom4) from `first`.
std::vector<std::string> DetailLabels(const CMemApplication& app, const LONG* first) {
  std::vector<std::string> labels{Label(app, kMemDimAccount, first[0]), Label(app, kMemDimICP, first[1])};
  // Relies on the four custom dimensions being numbered in a row: i = 2 pairs dimension
  // kMemDimCustom1 + 2 with first[4].
  for (int i = 0; i < 4; ++i) labels.push_back(Label(app, kMemDimCustom1 + i, first[2 + i]));
  return labels;
}

// The separator goes in once the text is non-empty, so leading empty parts leave no trace: {"",
// "A"} gives "A", while {"A", "", "B"} with ", " gives "A, , B".
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : separator) + p;
  return text;
}

// "West.France" for a node, "France" for an entity alone.
std::string NodeText(const CMemApplication& app, LONG parent, LONG entity) {
  const std::string e = Label(app, kMemDimEntity, entity);
  return parent == -1 ? e : Label(app, kMemDimEntity, parent) + "." + e;
}

// The status as a word, or while tracing as its raw bits in hex, at least two digits: 5 prints as
// 0x05.
std::string StatusText(LONG status) {
  if (!QxvHostTracing()) return QxvHostStatusWord(status);
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(status));
  return buf;
}

void PrintNodeCube(const CMemApplication& app, const QxvHostDataUnit& node) {
  CMemCellKey pattern = QxvHostDataUnitPattern(node);
  pattern[kV] = kMemOpen;  // every node value
  // The open Value slot matches more than node values, so the predicate narrows the cells to
  // those.
  const auto cells = app.FindCells(pattern, [](const CMemCellKey& k) { return QxMemIsNodeValue(k[kV]); });
  std::printf("Node cube of %s below %s: %zu cell(s)\n", Label(app, kMemDimEntity, node.entity).c_str(),
              Label(app, kMemDimEntity, node.parent).c_str(), cells.size());
  if (cells.empty()) return;
  std::vector<std::vector<std::string>> rows{
      {"Value", "View", "Account", "ICP", "Custom1", "Custom2", "Custom3", "Custom4", "Amount", "Status"}};
  for (const auto& [key, cell] : cells) {
    std::vector<std::string> row{Label(app, kMemDimValue, key[kV]), Label(app, kMemDimView, key[kW])};
    // Passes six ids in place, which needs the key to hold account, ICP and the customs side by
    // side from kA.
    for (std::string& l : DetailLabels(app, &key[kA])) row.push_back(std::move(l));
    row.push_back(QxvHostNumber(cell.value));
    row.push_back(StatusText(cell.status));
    rows.push_back(std::move(row));
  }
  QxvHostPrintTable(rows);
}

void PrintEliminations(const CMemApplication& app) {
  const std::vector<CMemElimination> eliminations = app.Eliminations();
  std::printf("Eliminations received by the elimination component: %zu\n", eliminations.size());
  if (eliminations.empty()) return;
  std::vector<std::vector<std::string>> rows{{"Entity", "Destination", "Account", "ICP", "Custom1", "Custom2",
                                              "Custom3", "Custom4", "Amount", "Arguments"}};
  for (const CMemElimination& e : eliminations) {
    // The elimination keeps its details in separate fields; they are gathered in the order
    // DetailLabels reads.
    const LONG details[6] = {e.account, e.icp, e.custom[0], e.custom[1], e.custom[2], e.custom[3]};
    std::vector<std::string> row{Label(app, kMemDimEntity, e.entity), Label(app, kMemDimEntity, e.destEntity)};
    for (std::string& l : DetailLabels(app, details)) row.push_back(std::move(l));
    row.push_back(QxvHostNumber(e.amount));
    row.push_back(std::to_string(e.reserved1) + ", " + std::to_string(e.reserved2));
    rows.push_back(std::move(row));
  }
  QxvHostPrintTable(rows);
}

// A detail row in two lines: the data unit, the destination and the amount written; the source cell,
// its value, the factor and the nature.
void PrintDetailRows(const CMemApplication& app) {
  const std::vector<CMemConsolDetailRow> rows = app.ConsolDetailRows();
  std::printf("Consolidation detail rows received by the data component: %zu\n", rows.size());
  size_t n = 0;
  for (const CMemConsolDetailRow& r : rows) {
    // The ids lie flat: 0-2 scenario, year and period, 3-4 parent and entity, 5-6 destination
    // entity and value, 7-12 destination details, 13-16 source scenario, year, period and view,
    // 17-18 source parent and entity, 19 source value, 20-25 source details.
    const LONG* id = r.ids.data();
    const std::string unit = Joined({Label(app, kMemDimScenario, id[0]), Label(app, kMemDimYear, id[1]),
                                     Label(app, kMemDimPeriod, id[2]),
                                     NodeText(app, id[3], id[4])},
                                    " ");
    std::vector<std::string> destination{Label(app, kMemDimEntity, id[5]), Label(app, kMemDimValue, id[6])};
    for (std::string& l : DetailLabels(app, id + 7)) destination.push_back(std::move(l));
    std::vector<std::string> source{Label(app, kMemDimScenario, id[13]), Label(app, kMemDimYear, id[14]),
                                    Label(app, kMemDimPeriod, id[15]), Label(app, kMemDimView, id[16]),
                                    NodeText(app, id[17], id[18]),
                                    Label(app, kMemDimValue, id[19])};
    for (std::string& l : DetailLabels(app, id + 20)) source.push_back(std::move(l));
    std::printf("  row %zu: %s -> %s = %s\n", ++n, unit.c_str(), Joined(destination, " ").c_str(),
                QxvHostNumber(r.amounts[0]).c_str());
    std::printf("         from %s: %s x %s, \"%s\"\n", Joined(source, " ").c_str(), QxvHostNumber(r.amounts[1]).c_str(),
                QxvHostNumber(r.amounts[2]).c_str(), QxToUtf8(r.nature.data(), r.nature.size()).c_str());
  }
}

}  // namespace

// On failure returns false with *error set and leaves *records as it was; on success replaces its
// contents, and finding none is still success. `server` must have an application.
bool QxvHostNodeSourceRecords(const QxMemServer& server, const QxvHostDataUnit& node, LONG view,
                              const std::array<LONG, 6>& filter, std::vector<QxvHostSourceRecord>* records,
                              std::string* error) {
  const CMemApplication& app = *server.App();
  const LONG value = QxvHostCurrencyValueOf(app, node.parent);
  if (value < kMemValueFirstCurrencyGroup) {
    *error = Label(app, kMemDimEntity, node.parent) + " has no currency to consolidate in";
    return false;
  }
  const QxMemDataUnit source = server.MakeDataUnit(node.scenario, node.year, node.entity, -1, value);
  QxComPtr<IQxvDSCurrencyCube2> cube;
  // A missing cube becomes a failure code, so it skips the load and ends in the same error as a
  // failed one.
  HRESULT hr = source.currencyCube ? source.currencyCube->QueryInterface(IID_IQxvDSCurrencyCube2, cube.PutVoid())
                                   : E_NOINTERFACE;
  if (SUCCEEDED(hr) && cube)
    hr = cube->LoadConsolidatableDataToBuffer(node.period, view, value, kMemOpen, kMemOpen, kMemOpen, kMemOpen,
                                              kMemOpen, kMemOpen, -1, source.dataBuffer.Get());
  if (FAILED(hr) || !cube || !source.buffer) {
    *error = "the source records of " + Label(app, kMemDimEntity, node.entity) + " cannot be loaded";
    return false;
  }
  records->clear();
  for (const auto& [ids, record] : source.buffer->Records()) {
    // The load left all six details open, so the filter applies here: kMemOpen accepts any member,
    // another id must match exactly. Records without data are dropped whatever the filter.
    bool keep = !record.noData;
    for (int i = 0; i < 6 && keep; ++i) keep = filter[i] == kMemOpen || filter[i] == ids[kA + i];
    if (keep) records->push_back({ids, record.value});
  }
  return true;
}

std::string QxvHostSourceRecordText(const CMemApplication& app, const QxvHostSourceRecord& record) {
  return Joined(DetailLabels(app, &record.ids[kA]), ", ") + " = " + QxvHostNumber(record.value);
}

// Only the node cube is limited to `node`; the eliminations and detail rows are all those the
// application returns.
void QxvHostPrintConsolidation(const CMemApplication& app, const QxvHostDataUnit& node) {
  PrintNodeCube(app, node);
  PrintEliminations(app);
  PrintDetailRows(app);
}
