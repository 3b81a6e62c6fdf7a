// QxvHostDeclaredCells.cpp - reading back, printing and clearing the list of
// declared cells that a routine filled.
#include "QxvHostDeclaredCells.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MemModel.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvHostDataUnit.h"
#include "QxvHostOutput.h"
#include "QxvRuleFile.h"
#include "QxvRulesFunction.h"

namespace {

// A column of the read-back: its heading and the dimension of its IDs (-1: the formula text).
struct Column {
  const char* heading;
  // Used only to turn IDs into labels; ColumnTexts tells text from IDs by the array's type, not by
  // this field.
  LONG dim;
};

// The order must match the arguments of GetCalculatedCells and GetInputCells, because column k
// labels the VARIANT v[k]. Parent takes its labels from the entity dimension.
const std::vector<Column> kCellColumns = {
    {"Scenario", kMemDimScenario}, {"Year", kMemDimYear},       {"Period", kMemDimPeriod},
    {"Entity", kMemDimEntity},     {"Parent", kMemDimEntity},   {"Value", kMemDimValue},
    {"Account", kMemDimAccount},   {"ICP", kMemDimICP},         {"Custom1", kMemDimCustom1},
    {"Custom2", kMemDimCustom2},   {"Custom3", kMemDimCustom3}, {"Custom4", kMemDimCustom4}};
const std::vector<Column> kDynamicColumns = {{"View", kMemDimView}, {"Account", kMemDimAccount}, {"Formula", -1}};
// Eight columns in the argument order of GetICTransDetailCells; they have no period, parent, value
// or ICP.
const std::vector<Column> kTransactionColumns = {
    {"Scenario", kMemDimScenario}, {"Year", kMemDimYear},       {"Entity", kMemDimEntity},
    {"Account", kMemDimAccount},   {"Custom1", kMemDimCustom1}, {"Custom2", kMemDimCustom2},
    {"Custom3", kMemDimCustom3},   {"Custom4", kMemDimCustom4}};

// The column's elements as printed texts; none for a VARIANT without an array.
std::vector<std::string> ColumnTexts(const CMemApplication& app, const VARIANT& v, LONG dim) {
  std::vector<std::string> texts;
  if (!(v.vt & VT_ARRAY) || !v.parray) return texts;
  // The bounds come from the array itself, so it need not start at 0. An upper bound below the
  // lower one gives no texts.
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(v.parray, 1, &upper)))
    return texts;
  for (LONG i = lower; i <= upper; ++i) {
    if (v.vt == (VT_ARRAY | VT_BSTR)) {
      BSTR b = nullptr;
      // SafeArrayGetElement hands out a copy of the string, which has to be freed below once its
      // text is taken.
      SafeArrayGetElement(v.parray, &i, &b);
      texts.push_back(QxvRuleQuoted(QxToUtf8(b ? b : u"", SysStringLen(b))));
      SysFreeString(b);
    } else {
      // Any array that does not hold BSTRs is read as IDs, so its elements must be as wide as a
      // LONG. If the read fails, the -1 remains and is looked up as an ID.
      LONG id = -1;
      SafeArrayGetElement(v.parray, &i, &id);
      texts.push_back(QxvHostLabel(app, dim, id));
    }
  }
  return texts;
}

// The columns' elements as a table under "TITLE: N row(s)".
void PrintColumns(const CMemApplication& app, const char* title, const std::vector<Column>& columns,
                  const VARIANT* v) {
  std::vector<std::vector<std::string>> byColumn;
  size_t rows = 0;
  // Reads one VARIANT per column, so v must point to at least columns.size() of them.
  for (size_t k = 0; k < columns.size(); ++k) {
    byColumn.push_back(ColumnTexts(app, v[k], columns[k].dim));
    // The longest column sets the row count, so a column that came back short or empty does not
    // hide the rows of the others.
    rows = std::max(rows, byColumn.back().size());
  }
  std::printf("%s: %zu row(s)\n", title, rows);
  if (rows == 0) return;
  std::vector<std::vector<std::string>> table(1);
  for (const Column& c : columns) table[0].push_back(c.heading);
  for (size_t i = 0; i < rows; ++i) {
    std::vector<std::string> row;
    // With three scenarios but two years, the third row shows "?" under Year.
    for (const std::vector<std::string>& column : byColumn) row.push_back(i < column.size() ? column[i] : "?");
    table.push_back(std::move(row));
  }
  QxvHostPrintTable(table);
}

bool HasDeclaredCells(int rulesFunction) {
  return rulesFunction == QXV_RF_NOINPUT || rulesFunction == QXV_RF_INPUT || rulesFunction == QXV_RF_DYNAMIC ||
         rulesFunction == QXV_RF_TRANSACTIONS;
}

}  // namespace

// Reads eight VARIANTs and clears none of them; they remain the caller's to release.
void QxvHostPrintTransactionCells(const CMemApplication& app, const char* title, const VARIANT* columns) {
  PrintColumns(app, title, kTransactionColumns, columns);
}

bool QxvHostReadDeclaredCells(IQxvDSRulesOMInit* rules, const CMemApplication& app, int rulesFunction,
                              const QxvHostCallReport& report) {
  // A routine that fills no list counts as success, and no host call is made or reported for it.
  if (!HasDeclaredCells(rulesFunction)) return true;
  const std::vector<Column>& columns = rulesFunction == QXV_RF_DYNAMIC        ? kDynamicColumns
                                       : rulesFunction == QXV_RF_TRANSACTIONS ? kTransactionColumns
                                                                              : kCellColumns;
  // The chosen column set also fixes how many VARIANTs there are: 12, 3 or 8, which the indexes in
  // the switch below rely on.
  std::vector<VARIANT> v(columns.size());
  // Each VARIANT must be a valid empty one before the call, since all are cleared afterwards even
  // if the call fails and fills none.
  for (VARIANT& x : v) VariantInit(&x);
  const char* title = nullptr;
  const char* get = nullptr;
  const char* clear = nullptr;
  HRESULT hr = S_OK;
  switch (rulesFunction) {
    case QXV_RF_NOINPUT:
    case QXV_RF_INPUT:
      title = rulesFunction == QXV_RF_NOINPUT ? "Calculated cells" : "Input cells";
      get = rulesFunction == QXV_RF_NOINPUT ? "GetCalculatedCells" : "GetInputCells";
      clear = rulesFunction == QXV_RF_NOINPUT ? "ClearVariablesForEnumCalculatedCells"
                                              : "ClearVariablesForEnumInputCells";
      // Both methods take the same twelve output arguments, so a member pointer selects between
      // them and the argument list is written once.
      hr = (rules->*(rulesFunction == QXV_RF_NOINPUT ? &IQxvDSRulesOMInit::GetCalculatedCells
                                                     : &IQxvDSRulesOMInit::GetInputCells))(
          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
      break;
    case QXV_RF_DYNAMIC:
      title = "Dynamic cells";
      get = "GetDynamicCells";
      clear = "ClearVariablesForEnumDynamicCells";
      hr = rules->GetDynamicCells(&v[0], &v[1], &v[2]);
      break;
    // Only the transactions function gets here, because HasDeclaredCells has turned away the rest.
    // A function added there needs its own case here and its own branch in the column choice and
    // in the clear below.
    default:
      title = "Intercompany transaction cells";
      get = "GetICTransDetailCells";
      clear = "ClearVariablesForEnumICTransDetailCells";
      hr = rules->GetICTransDetailCells(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
      break;
  }
  bool ok = report(get, hr);
  if (ok) PrintColumns(app, title, columns, v.data());
  // Releases the arrays the call handed over, after printing has read them and also when the call
  // failed.
  for (VARIANT& x : v) VariantClear(&x);
  // Nothing but the host's clear empties a list: the server clears it after reading.
  hr = rulesFunction == QXV_RF_NOINPUT   ? rules->ClearVariablesForEnumCalculatedCells()
       : rulesFunction == QXV_RF_INPUT   ? rules->ClearVariablesForEnumInputCells()
       : rulesFunction == QXV_RF_DYNAMIC ? rules->ClearVariablesForEnumDynamicCells()
                                         : rules->ClearVariablesForEnumICTransDetailCells();
  // The clear is reported first and combined with ok second; the other way round, a failed read
  // would skip the report of the clear.
  return report(clear, hr) && ok;
}
