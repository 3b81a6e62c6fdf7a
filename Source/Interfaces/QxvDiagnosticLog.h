// QxvDiagnosticLog.h - the server's diagnostic logger, made in process for
// each message and released after it.
// ORDER: slots are fixed; never reorder.
#pragma once

#include "QxSiblingPlaceholders.h"

inline constexpr CLSID CLSID_QxvDiagnosticLog = QxGuid("FED96761-27E2-11D3-A09C-00104B3C99A7");

struct IQxvDiagnosticLog : IDispatch {
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  // slot 11, 12: category, source-file name, "Line %d", message, flag.
  virtual HRESULT LogWarning(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) = 0;
  virtual HRESULT LogError(LONG lCategory, BSTR bstrFile, BSTR bstrLine, BSTR bstrMessage, LONG lFlag) = 0;
};
QX_DECLARE_IID(IQxvDiagnosticLog, "FED96760-27E2-11D3-A09C-00104B3C99A7")
