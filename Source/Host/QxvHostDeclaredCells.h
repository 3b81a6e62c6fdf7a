// QxvHostDeclaredCells.h - the host's read-back of the cells a routine
// declared: after the NoInput, Input, Dynamic and transactions routines the
// server reads the routine's list through IQxvDSRulesOMInit and empties it.
#pragma once

#include <functional>
#include <string>

#include "QxPlatform.h"

class CMemApplication;
struct IQxvDSRulesOMInit;

// Prints a host call with its outcome (and what the error handler received
// meanwhile); false when the call failed.
using QxvHostCallReport = std::function<bool(const std::string& call, HRESULT hr)>;

// Whether a rules function fills a list the host reads back (3 NoInput, 17
// Input, 18 Dynamic, 19 transactions).
bool QxvHostHasDeclaredCells(int rulesFunction);
// Reads that list with its Get... method, prints its rows as labels (the
// formula of a dynamic cell as a quoted text), then empties it with its
// ClearVariablesForEnum... method. False when either call failed.
bool QxvHostReadDeclaredCells(IQxvDSRulesOMInit* rules, const CMemApplication& app, int rulesFunction,
                              const QxvHostCallReport& report);
// Prints eight transaction-cell columns (scenario, year, entity, account,
// Custom1 to Custom4; VT_ARRAY|VT_I4 or VT_EMPTY) as labels under the title.
void QxvHostPrintTransactionCells(const CMemApplication& app, const char* title, const VARIANT* columns);
