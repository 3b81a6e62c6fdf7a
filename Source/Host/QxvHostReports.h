// QxvHostReports.h - printing what the error handler received.
#pragma once

#include <cstdio>
#include <string>

#include "QxPlatform.h"

// "S_OK", "QXV_E_BAD_YEAR (0x80042810)" or the number alone.
std::string QxvHostHrText(HRESULT hr);
// A refusal as the user reads it: the code's name and number with its
// one-line meaning from the code table, "E_INVALIDARG (0x80070057): an
// argument is not valid ...", the short form for a success, and the number
// alone for an unknown code.
std::string QxvHostRefusalText(HRESULT hr);
struct QxMemReport;
// One message as "error QXV_E_... (0x...) in FILE line N", with the flags when
// asked, and the parameter and message text when it has them.
std::string QxvHostReportText(const QxMemReport& report, bool withFlags);
// Every message the error handler has received, one line each, or a line saying there was none.
void QxvHostPrintReports(FILE* out);
// The messages the error handler has received, after the cells of a run:
// grouped by kind (errors of both error kinds, warnings, information), each
// group with its count and one line a message, its text first.
void QxvHostPrintReportsByKind(FILE* out);
