// QxvHostReports.h - printing what the error handler received.
#pragma once

#include <cstdio>
#include <string>

#include "QxPlatform.h"

// "S_OK", "QXV_E_BAD_YEAR (0x80042810)" or the number alone.
std::string QxvHostHrText(HRESULT hr);
// Every message the error handler has received, one line each, or a line saying there was none.
void QxvHostPrintReports(FILE* out);
