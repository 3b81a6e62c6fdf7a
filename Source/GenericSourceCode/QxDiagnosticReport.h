// QxDiagnosticReport.h - one message to the server's diagnostic logger and,
// with it, to the error-handler component.
//
// The heap holder and the array templates cannot raise their failures (they
// answer null or FALSE instead), so they leave a trace here: a log entry
// and a message report with the same file, line and text. A logger is made
// for each message and released after it; when none can be made, the
// message is dropped, the report included.
#pragma once

#include "QxPlatform.h"

enum class QxDiagnosticLevel { Warning, Error };

// Logs the message with category, file (the name without directory), the
// text "Line <line>", and flag; then reports it (a warning as kind 2 with
// HRESULT 0, an error as kind 0 with E_FAIL, flags 1 and 1) with
// reportMessage as its text. Never throws; every failure inside is swallowed.
void QxLogDiagnostic(QxDiagnosticLevel level, LONG category, const OLECHAR* file, LONG line, const OLECHAR* message,
                     LONG flag, const OLECHAR* reportMessage) noexcept;
