// QMRErrorHandler.h - the server's error-handler component, which receives
// every error, warning and information message of the component.
// ORDER: slots are fixed; never reorder.
#pragma once

#include "QxPlatform.h"

inline constexpr CLSID CLSID_QMRErrorHandler = QxGuid("6C3A28F0-B503-465E-A1AC-C0B4B84A79FF");

struct IQMRErrorHandler : IDispatch {
  // slot 7. kind: 0 error, 1 error through the caller's handler, 2 warning, 3 information.
  virtual HRESULT HandleError(LONG lKind, HRESULT hr, LONG lLine, LONG lFlag1, LONG lFlag2, BSTR bstrEmpty,
                              BSTR bstrText0, BSTR bstrSourceFile, BSTR bstrVersion, BSTR bstrMessage,
                              BSTR bstrParameter, LONG lReserved) = 0;
};
QX_DECLARE_IID(IQMRErrorHandler, "DCB8818C-36F9-4E06-8A6E-70580CBD66F9")
