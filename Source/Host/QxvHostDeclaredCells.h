// QxvHostDeclaredCells.h - the host's read-back of the cells a routine declared: after the NoInput,
// Input, Dynamic and transactions routines the server reads the routine's list and empties it.
#pragma once

#include <functional>
#include <string>

#include "QxPlatform.h"

class CMemApplication;
struct IQxvDSRulesOMInit;

// Prints a host call with its outcome and the messages it caused; false when the call failed.
using QxvHostCallReport = std::function<bool(const std::string& call, HRESULT hr)>;

// Reads the list a rules function fills (3 NoInput, 17 Input, 18 Dynamic, 19 transactions; another
// fills none) with its Get... method, prints its rows as labels (a dynamic cell's formula as a quoted
// text), then empties it with its ClearVariablesForEnum... method; false when either call failed.
bool QxvHostReadDeclaredCells(IQxvDSRulesOMInit* rules, const CMemApplication& app, int rulesFunction,
                              const QxvHostCallReport& report);
// Prints eight transaction-cell columns (scenario, year, entity, account, Custom1 to Custom4;
// VT_ARRAY|VT_I4 or VT_EMPTY) as labels under the title.
void QxvHostPrintTransactionCells(const CMemApplication& app, const char* title, const VARIANT* columns);
